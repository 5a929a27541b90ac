// SPDX-License-Identifier: GPL-3.0-or-later
// The original beside each text: the reference column and box, how rows pair
// (repeated StringIDs by occurrence, rows missing on either side), Copy
// reference to text, the marks of the checks with F8, the statuses of the
// filter that need a reference, and --reference on the command line.

#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QUndoStack>
#include <QtTest>

#include "CommandLine.h"
#include "FilterBar.h"
#include "MainWindowGrid.h"
#include "RowMarks.h"
#include "StringTableModel.h"
#include "TranslationTools.h"
#include "Unit1.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {

// The original: row 7 repeats StringID 1002; 1006 is missing from the translation.
const std::vector<DefString> Original = {
    {1001, "Open file"}, {1002, "Save %s as %d"}, {1003, "Hello"},      {1004, "EndOfFile!"},
    {1005, "Bye."},      {1006, "Only here"},     {1002, "Second two"},
};
// The translation: 1007 is missing from the original.
const std::vector<DefString> Translation = {
    {1001, "Ouvrir"},    {1002, "Enregistrer %s"}, {1003, "Hello"},     {1004, "EndOfFile!"},
    {1005, "Au revoir"}, {1007, "Nouveau"},        {1002, "Deux bis"},
};

// Each test builds its own Window, so the opened files, the undo history and the filter state
// start fresh every time. The destructor hides the form, and members are destroyed in reverse
// order, so the form goes before the script and the fixture directory.
struct Window {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    QString original;

    // The order matters here. The translation fr.def is opened first as the file being edited.
    // Then en.def is written and queued, so the file prompt raised by actionOpenReference is
    // answered with it. The script is cleared afterwards so a later prompt is not answered by a
    // leftover file. If a QVERIFY fails, it records the failure and returns from the constructor
    // before the grid gets focus.
    Window() {
        form.show();
        uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("fr.def"), Translation));
        original = dir.WriteDef(QStringLiteral("en.def"), Original);
        script.QueueFile(original);
        Action("actionOpenReference")->trigger();
        script.Clear();
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        // The form must be the active window with the grid focused, or the QTest::keyClick calls
        // in the tests would not reach StringGrid1.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.StringGrid1->setFocus();
    }
    ~Window() { form.hide(); }
    // Looks up an action by its object name. It returns nullptr when no child has that name, and
    // every caller uses the result without a check.
    QAction* Action(const char* name) { return form.findChild<QAction*>(QString::fromLatin1(name)); }
    // Row numbers are table rows, 1 to 7 here. ModelRowOf turns one into the model's row before
    // the index is built, so Cell(2, 4) reads the Reference cell of table row 2, which holds
    // StringID 1002.
    QVariant Cell(int row, int column, int role = Qt::DisplayRole) {
        return form.Model->index(form.Model->ModelRowOf(row), column).data(role);
    }
    // Reads the stored text straight from the table rather than through the model. This shows what
    // an edit or an undo actually wrote.
    std::string Text(int row) { return std::string(form.Table().Cells(TStringTable::ColText, row)); }
    QPlainTextEdit* Box() { return form.findChild<QPlainTextEdit*>(QStringLiteral("referenceBox")); }
    // Does the opposite mapping to Cell. It walks the model rows in order and records the table
    // row behind each one, so a filter that shows rows 1, 2, 5 and 7 yields {1, 2, 5, 7}.
    std::vector<int> ShownRows() {
        std::vector<int> rows;
        for (int m = 0; m < form.Model->rowCount(); ++m)
            rows.push_back(form.Model->TableRowAt(m));
        return rows;
    }
};

}  // namespace

class ReferenceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::EnsureRuntimeDir(); }
    void columnPairsRowsByStringIdAndOccurrence();
    void boxAndLabelShowTheOriginal();
    void copyReferenceToTextIsOneStep();
    void closeReferenceRestoresTheWindow();
    void marksTooltipsAndF8();
    void statusFiltersWithAReference_data();
    void statusFiltersWithAReference();
    void commandLineNamesAReference();
    void numbersFollowTheEdits();
};

// With a reference open the model has five columns. Column 4 is titled Reference but is shown at
// visual position 3, and the fixed view hides its own copy of it.
void ReferenceTest::columnPairsRowsByStringIdAndOccurrence() {
    Window w;
    QCOMPARE(w.form.Model->columnCount(), 5);
    QCOMPARE(w.form.Model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Reference"));
    // Read before the text, after the fixed columns.
    QCOMPARE(w.form.StringGrid1->horizontalHeader()->visualIndex(StringTableModel::ReferenceColumn), 3);
    QVERIFY(w.form.StringGrid1->FixedView()->isColumnHidden(StringTableModel::ReferenceColumn));
    // Rows pair by StringID and by occurrence. Row 2 is the first 1002 and gets "Save %s as %d".
    // Row 7 is the second 1002 and gets "Second two", the second 1002 in the original. Row 6
    // (1007) has no partner, so its cell is an empty string and only it gets a background.
    const struct {
        const char* name;
        int row;
        const char* original;  // nullptr: no partner
    } cases[] = {
        {"first of an ID", 2, "Save %s as %d"},
        {"second of a repeated ID", 7, "Second two"},
        {"same text", 3, "Hello"},
        {"missing from the original", 6, nullptr},
    };
    for (const auto& c : cases) {
        const QString shown = w.Cell(c.row, 4).toString();
        // A null original in the table above stands for an empty QString in the cell.
        QVERIFY2(shown == (c.original ? QString::fromLatin1(c.original) : QString()), c.name);
        // A row without a partner is greyed.
        QVERIFY2(w.Cell(c.row, 4, Qt::BackgroundRole).isValid() == (c.original == nullptr), c.name);
    }
    // The reference column is never editable; the text column stays so.
    QVERIFY(!(w.form.Model->flags(w.form.Model->index(0, 4)) & Qt::ItemIsEditable));
}

// The label naming en.def sits to the right of Label1. The read-only box follows the current row:
// row 7 shows "Second two", Up to row 6 (no partner) empties it, and Up again to row 5 shows
// "Bye.".
void ReferenceTest::boxAndLabelShowTheOriginal() {
    Window w;
    auto* label = w.form.findChild<QLabel*>(QStringLiteral("referenceLabel"));
    QVERIFY(label && label->isVisible());
    QVERIFY(label->text().contains(QStringLiteral("en.def")));
    QVERIFY(label->geometry().left() > w.form.Label1->geometry().right());
    QVERIFY(w.Box() && w.Box()->isVisible() && w.Box()->isReadOnly());
    w.form.SetRow(7);
    QCOMPARE(w.Box()->toPlainText(), QStringLiteral("Second two"));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Up);
    QCOMPARE(w.form.Row(), 6);
    QCOMPARE(w.Box()->toPlainText(), QString());
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Up);
    QCOMPARE(w.Box()->toPlainText(), QStringLiteral("Bye."));
}

// Ctrl+R writes the original into both the table and the memo as one history entry, so a single
// Undo restores both to "Enregistrer %s". On row 6, which has no partner, actionCopyReference
// leaves "Nouveau" as it is.
void ReferenceTest::copyReferenceToTextIsOneStep() {
    Window w;
    w.form.SetRow(2);
    QTest::keyClick(w.form.StringGrid1, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(w.Text(2), std::string("Save %s as %d"));
    QCOMPARE(w.form.MemoBytes(), std::string("Save %s as %d"));
    QCOMPARE(w.form.history->count(), 1);
    w.Action("actionUndo")->trigger();
    QCOMPARE(w.Text(2), std::string("Enregistrer %s"));
    QCOMPARE(w.form.MemoBytes(), std::string("Enregistrer %s"));
    // No partner: nothing to copy.
    w.form.SetRow(6);
    w.Action("actionCopyReference")->trigger();
    QCOMPARE(w.Text(6), std::string("Nouveau"));
}

void ReferenceTest::closeReferenceRestoresTheWindow() {
    Window w;
    // The widths of columns 3 and 4 are summed while the reference is open. After closing it,
    // column 3 is expected to take that combined width.
    const int textWidth = w.form.StringGrid1->ColumnWidth(3) + w.form.StringGrid1->ColumnWidth(4);
    w.Action("actionCloseReference")->trigger();
    QCOMPARE(w.form.Model->columnCount(), 4);
    QVERIFY(!w.form.findChild<QLabel*>(QStringLiteral("referenceLabel"))->isVisible());
    QVERIFY(!w.Box()->isVisible());
    QCOMPARE(w.form.StringGrid1->ColumnWidth(3), textWidth);
    QVERIFY(!w.Cell(2, 0, Qt::BackgroundRole).isValid());
    // With no reference there is nothing to check, so F8's action and Copy reference are disabled
    // along with the marks.
    QVERIFY(!w.Action("actionNextProblem")->isEnabled());
    QVERIFY(!w.Action("actionCopyReference")->isEnabled());
}

// Row 2 "Enregistrer %s" has lost the %d of "Save %s as %d", and row 5 "Au revoir" lacks the full
// stop of "Bye.". Rows 3 and 4 are equal to their originals, row 6 has no partner, and rows 1 and
// 7 differ without a problem, so none of these are marked.
void ReferenceTest::marksTooltipsAndF8() {
    Window w;
    // Row 2 lost a placeholder; row 5 its full stop.
    QVERIFY(w.Cell(2, 0, Qt::BackgroundRole).isValid());
    QVERIFY(w.Cell(2, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("placeholders")));
    QVERIFY(w.Cell(5, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("punctuation")));
    for (int row : {1, 3, 4, 6, 7})
        QVERIFY2(!w.Cell(row, 0, Qt::BackgroundRole).isValid(), qPrintable(QString::number(row)));
    // The mark takes no room: the number shows as before.
    QCOMPARE(w.Cell(2, 0).toString(), QStringLiteral("0002"));

    // F8 steps forward through marked rows only: 1 → 2 → 5, then wraps back to 2. Shift+F8 steps
    // backward, so from 2 it wraps to 5.
    w.form.SetRow(1);
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F8);
    QCOMPARE(w.form.Row(), 2);
    QVERIFY(w.form.StatusPanelText(1).contains(QStringLiteral("placeholders")));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F8);
    QCOMPARE(w.form.Row(), 5);
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F8);
    QCOMPARE(w.form.Row(), 2);  // round the end
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(w.form.Row(), 5);
    // Off a marked row, the panel says what it said before.
    const QString before = QStringLiteral("Darvel def file editor");
    // Down from row 5 lands on the unmarked row 6, where status panel 1 goes back to its ordinary
    // text.
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Down);
    QVERIFY(w.form.StatusPanelText(1).startsWith(before));

    // Fixing the text clears its mark at once.
    w.form.SetRow(2);
    // The restored %d is put into Memo1 and SpeedButton3 is clicked. The mark of row 2 must be
    // gone immediately, leaving row 5 as the only target for F8.
    w.form.Memo1->setPlainText(QStringLiteral("Enregistrer %s sous %d"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QVERIFY(!w.Cell(2, 0, Qt::BackgroundRole).isValid());
    QVERIFY(w.form.StatusPanelText(1).startsWith(before));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F8);
    QCOMPARE(w.form.Row(), 5);
    // A growth limit from the popup menu marks the texts that grew past it.
    QVERIFY(!w.Cell(7, 0, Qt::BackgroundRole).isValid());
    // Row 2 now has 22 characters against the original's 13, so choosing maxGrowth_10 marks it
    // with a growth tooltip. Row 7 "Deux bis" is shorter than "Second two", which is why it is
    // checked unmarked beforehand. maxGrowth_none removes the mark again.
    w.form.findChild<QAction*>(QStringLiteral("maxGrowth_10"))->trigger();
    QVERIFY(w.Cell(2, 0, Qt::ToolTipRole).toString().contains(QStringLiteral("growth")));
    w.form.findChild<QAction*>(QStringLiteral("maxGrowth_none"))->trigger();
    QVERIFY(!w.Cell(2, 0, Qt::BackgroundRole).isValid());
}

// Each Status value is used directly as the combo box index in the test below, so the order of the
// enum and the order of the combo entries must agree.
void ReferenceTest::statusFiltersWithAReference_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<std::vector<int>>("rows");
    using S = RowFilter::Status;
    QTest::newRow("same as the original") << int(S::SameAsOriginal) << std::vector<int>{3};
    QTest::newRow("different") << int(S::DifferentFromOriginal) << std::vector<int>{1, 2, 5, 7};
    QTest::newRow("missing from the original") << int(S::MissingFromOriginal) << std::vector<int>{6};
    // StringID 1006 exists only in the original, so it has no table row to show. The filter count
    // label reports it instead.
    QTest::newRow("missing from this file") << int(S::MissingFromFile) << std::vector<int>{};
    QTest::newRow("with a problem") << int(S::Problem) << std::vector<int>{2, 5};
}

// Ctrl+F opens the filter bar so that filterStatus exists and is shown before its index is set.
void ReferenceTest::statusFiltersWithAReference() {
    QFETCH(int, status);
    QFETCH(std::vector<int>, rows);
    Window w;
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F, Qt::ControlModifier);
    auto* choice = w.form.findChild<QComboBox*>(QStringLiteral("filterStatus"));
    choice->setCurrentIndex(status);
    QCOMPARE(w.ShownRows(), rows);
    if (status == int(RowFilter::Status::MissingFromFile)) {
        const QString count = w.form.findChild<QLabel*>(QStringLiteral("filterCount"))->text();
        QVERIFY2(count.contains(QStringLiteral("1 strings of the original")) && count.contains(QStringLiteral("1006")),
                 qPrintable(count));
    }
    // Closing the reference takes its statuses away.
    w.Action("actionCloseReference")->trigger();
    // After the reference closes, the chosen status stays selected only if it does not need a
    // reference. For example, "with a problem" is expected to be reset.
    QCOMPARE(choice->currentIndex() == status, !RowFilter::NeedsReference(RowFilter::Status(status)));
}

// Paths are compared with endsWith because the parsed value may carry a directory in front;
// "en.def" is expected to end as "/en.def". A reference without a file to edit still runs. An
// empty value or a missing value refuses to run with exit code 2, and only in those cases is the
// exit code checked.
void ReferenceTest::commandLineNamesAReference() {
    const struct {
        const char* name;
        QStringList arguments;
        QString reference;  // as it ends
        int exitCode;       // when refused
        bool run;
    } cases[] = {
        {"apart", {"DarvelEditor", "--reference", "en.def", "fr.def"}, "/en.def", 0, true},
        {"joined", {"DarvelEditor", "--reference=/x/en.def", "fr.def"}, "/x/en.def", 0, true},
        {"without a file", {"DarvelEditor", "--reference", "en.def"}, "/en.def", 0, true},
        {"empty", {"DarvelEditor", "--reference=", "fr.def"}, "", 2, false},
        {"missing its value", {"DarvelEditor", "fr.def", "--reference"}, "", 2, false},
    };
    for (const auto& c : cases) {
        const CommandLine::Outcome out = CommandLine::Parse(c.arguments);
        QVERIFY2(out.run == c.run, c.name);
        if (!c.run) {
            QVERIFY2(out.exitCode == c.exitCode, c.name);
            continue;
        }
        QVERIFY2(out.options.reference.endsWith(c.reference), c.name);
        QVERIFY2(QString::fromStdString(out.options.referenceName).endsWith(c.reference), c.name);
    }
    // The help names it.
    QVERIFY(CommandLine::Parse(QStringList{"DarvelEditor", "--help"}).output.contains(QStringLiteral("--reference")));
}

// The numbers of the popup menu's last line and of the filter count's
// tooltip, counted again after each edit.
void ReferenceTest::numbersFollowTheEdits() {
    Window w;
    auto* count = w.form.findChild<QLabel*>(QStringLiteral("filterCount"));
    QVERIFY(count);
    // Emitting aboutToShow refreshes the popup menu's numbers line, and a ToolTip help event makes
    // the count label set its tooltip. If the two texts differ, both are returned so the QCOMPARE
    // failure shows each one.
    const auto numbers = [&w, count] {
        emit w.form.PopupMenu1->aboutToShow();
        const QString line = w.form.findChild<QAction*>(QStringLiteral("numbersLine"))->text();
        QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), count->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(count, &tip);
        QApplication::processEvents();
        QToolTip::hideText();
        return count->toolTip() == line ? line : QStringLiteral("tooltip: ") + count->toolTip() + " menu: " + line;
    };
    const QString dot = QStringLiteral(" \u00b7 ");
    // At the start, row 3 is the only untranslated row, rows 1, 2, 5 and 7 differ, and rows 2 and
    // 5 hold one problem each.
    QCOMPARE(numbers(), "7 strings" + dot + "0 changed since opened" + dot + "1 untranslated" + dot + "4 different" +
                            dot + "2 problems in 2 rows");
    // Row 1 becomes its original: untranslated now.
    w.form.SetRow(1);
    // Copying "Open file" into row 1 makes it equal to its original. Untranslated rises to 2,
    // different falls to 3, and one row has changed since opening.
    QTest::keyClick(w.form.StringGrid1, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(numbers(), "7 strings" + dot + "1 changed since opened" + dot + "2 untranslated" + dot + "3 different" +
                            dot + "2 problems in 2 rows");
    // Row 2 gets its placeholders back with its original: one problem less.
    w.form.SetRow(2);
    // Copying the original into row 2 brings back its %d. That clears one problem and moves a row
    // from different to untranslated, giving 3 untranslated and 2 different.
    QTest::keyClick(w.form.StringGrid1, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(numbers(), "7 strings" + dot + "2 changed since opened" + dot + "3 untranslated" + dot + "2 different" +
                            dot + "1 problems in 1 rows");
}

DARVEL_TEST_MAIN(ReferenceTest)
#include "test_reference.moc"

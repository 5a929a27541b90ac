// SPDX-License-Identifier: GPL-3.0-or-later
// The filter bar above the main grid: which rows a typed text and a status
// show, and every command of the window while only some rows are shown: each
// acts on the row the user sees, never on a hidden one.

#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest>

#include "FilterBar.h"
#include "MainWindowGrid.h"
#include "ReplaceWindow.h"
#include "StringTableModel.h"
#include "TranslationTools.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {

// Twelve strings, StringIDs 1001..1012, texts "Text i" but for these.
std::vector<DefString> Strings() {
    std::vector<DefString> s = uitest::NumberedStrings(12);
    s[2].text = "Hello world";
    s[3].text = "EndOfFile!";
    s[4].text = "hello there";
    s[6].text = "";
    s[8].text = "Price %d";
    return s;
}

struct Window {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    TfrmSearch search{&form};
    TfrmImport import{&form};
    QString path;

    Window() {
        form.SetWindows(&search, nullptr, &import);
        form.show();
        path = dir.WriteDef(QStringLiteral("s.def"), Strings());
        uitest::OpenThroughWindow(form, script, path);
        script.Clear();
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.StringGrid1->setFocus();
    }
    ~Window() {
        search.hide();
        import.hide();
        form.hide();
    }
    QLineEdit* Edit() { return form.findChild<QLineEdit*>(QStringLiteral("filterEdit")); }
    QComboBox* Status() { return form.findChild<QComboBox*>(QStringLiteral("filterStatus")); }
    QToolButton* Option(const char* name) { return form.findChild<QToolButton*>(QString::fromLatin1(name)); }
    // Ctrl+F, then the text typed into the bar.
    void Filter(const QString& text) {
        QTest::keyClick(form.StringGrid1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Edit() && Edit()->isVisible());
        QCOMPARE(QApplication::focusWidget(), Edit());
        Edit()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(Edit(), Qt::Key_Delete);
        else
            QTest::keyClicks(Edit(), text);
    }
    std::vector<int> ShownRows() {
        std::vector<int> rows;
        for (int m = 0; m < form.Model->rowCount(); ++m)
            rows.push_back(form.Model->TableRowAt(m));
        return rows;
    }
    std::string Text(int row) { return std::string(form.Table().Cells(TStringTable::ColText, row)); }
};

}  // namespace

class FilterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { uitest::EnsureRuntimeDir(); }
    void filterShowsMatchingRows_data();
    void filterShowsMatchingRows();
    void changedSinceOpenedFollowsTheTexts();
    void escClearsAndHidesTheBar();
    void brokenExpressionKeepsTheRows();
    void editingCommandsActOnTheShownRow();
    void searchWindowSearchesShownRowsOnly();
    void replaceChangesShownRowsOnly();
    void anotherCodePageFiltersAgain();
    void commandsAimedAtHiddenRowsSaySo();
    void importAndHistoryFollowTheShownRow();
};

void FilterTest::filterShowsMatchingRows_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("options");  // r regex, c case, w whole words
    QTest::addColumn<int>("status");
    QTest::addColumn<std::vector<int>>("rows");
    using S = RowFilter::Status;
    QTest::newRow("plain text folds case") << "hello" << "" << int(S::All) << std::vector<int>{3, 5};
    QTest::newRow("match case") << "Hello" << "c" << int(S::All) << std::vector<int>{3};
    QTest::newRow("whole words") << "Text 1" << "w" << int(S::All) << std::vector<int>{1};
    QTest::newRow("part of a word") << "Text 1" << "" << int(S::All) << std::vector<int>{1, 10, 11, 12};
    QTest::newRow("regular expression") << "^Text 1[0-2]$" << "r" << int(S::All) << std::vector<int>{10, 11, 12};
    QTest::newRow("plain text takes ( literally") << "%d" << "" << int(S::All) << std::vector<int>{9};
    QTest::newRow("a number is a StringID") << "1006" << "" << int(S::All) << std::vector<int>{6};
    QTest::newRow("ID range") << "ID:1010-1012" << "" << int(S::All) << std::vector<int>{10, 11, 12};
    QTest::newRow("ID list, lower case prefix") << "id:1001, 1003" << "" << int(S::All) << std::vector<int>{1, 3};
    QTest::newRow("empty status") << "" << "" << int(S::Empty) << std::vector<int>{7};
    QTest::newRow("status and text combined") << "hello" << "" << int(S::Empty) << std::vector<int>{};
    QTest::newRow("nothing matches") << "zzz" << "" << int(S::All) << std::vector<int>{};
}

void FilterTest::filterShowsMatchingRows() {
    QFETCH(QString, typed);
    QFETCH(QString, options);
    QFETCH(int, status);
    QFETCH(std::vector<int>, rows);
    Window w;
    w.Option("filterRegex")->setChecked(options.contains(u'r'));
    w.Option("filterCase")->setChecked(options.contains(u'c'));
    w.Option("filterWords")->setChecked(options.contains(u'w'));
    w.Filter(typed);
    w.Status()->setCurrentIndex(status);
    QCOMPARE(w.ShownRows(), rows);
    QCOMPARE(w.form.StatusPanelText(0), QStringLiteral("shown %1 of 12").arg(rows.size()));
    // The current row is a shown one, and the box shows its text.
    if (rows.empty()) {
        QCOMPARE(w.form.Row(), 0);
        QVERIFY(!w.form.Memo1->isEnabled());
        QVERIFY(!w.form.SpeedButton3->isEnabled());
    } else {
        QVERIFY(w.form.RowShown(w.form.Row()));
        QCOMPARE(w.form.MemoBytes(), w.Text(w.form.Row()));
    }
}

void FilterTest::changedSinceOpenedFollowsTheTexts() {
    Window w;
    w.form.SetRow(6);
    w.form.Memo1->setPlainText(QStringLiteral("changed"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    w.form.SetRow(2);
    w.form.Memo1->setPlainText(QStringLiteral("Text 2 and more"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    w.Filter(QString());
    w.Status()->setCurrentIndex(int(RowFilter::Status::Changed));
    QCOMPARE(w.ShownRows(), (std::vector<int>{2, 6}));
    // Back to what it was when opened: no longer counted as changed.
    w.form.SetRow(2);
    w.form.Memo1->setPlainText(QStringLiteral("Text 2"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    w.Status()->setCurrentIndex(int(RowFilter::Status::All));
    w.Status()->setCurrentIndex(int(RowFilter::Status::Changed));
    QCOMPARE(w.ShownRows(), (std::vector<int>{6}));
}

void FilterTest::escClearsAndHidesTheBar() {
    Window w;
    w.form.SetRow(11);
    w.Filter(QStringLiteral("Text 1"));
    QCOMPARE(w.ShownRows(), (std::vector<int>{1, 10, 11, 12}));
    QCOMPARE(w.form.Row(), 11);
    QTest::keyClick(w.Edit(), Qt::Key_Escape);
    QVERIFY(w.form.isVisible());
    QVERIFY(!w.Edit()->isVisible());
    QCOMPARE(w.Edit()->text(), QString());
    QVERIFY(!w.form.Model->IsFiltered());
    QCOMPARE(w.form.Model->rowCount(), 12);
    QCOMPARE(w.form.Row(), 11);
    QCOMPARE(w.form.MemoBytes(), w.Text(11));
    QVERIFY(w.form.Memo1->isEnabled());
    // Esc outside the bar still closes the window.
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Escape);
    QVERIFY(!w.form.isVisible());
}

void FilterTest::brokenExpressionKeepsTheRows() {
    Window w;
    w.Option("filterRegex")->setChecked(true);
    w.Filter(QStringLiteral("Text ("));
    // "Text " matched everything but 3, 4, 5, 7 and 9; "(" does not compile.
    QCOMPARE(w.ShownRows(), (std::vector<int>{1, 2, 6, 8, 10, 11, 12}));
    QVERIFY(!w.Edit()->toolTip().isEmpty());
    QTest::keyClicks(w.Edit(), QStringLiteral("1[01])"));
    QCOMPARE(w.ShownRows(), (std::vector<int>{10, 11}));
}

void FilterTest::editingCommandsActOnTheShownRow() {
    Window w;
    w.form.SetRow(1);
    w.Filter(QStringLiteral("Text 1"));
    QCOMPARE(w.form.Row(), 1);
    w.form.StringGrid1->setFocus();
    // Down goes to the next shown row, not to table row 2.
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Down);
    QCOMPARE(w.form.Row(), 10);
    QCOMPARE(w.form.MemoBytes(), std::string("Text 10"));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w.form.Row(), 12);
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Up);
    QCOMPARE(w.form.Row(), 11);
    // Validate writes the box into the row shown.
    w.form.Memo1->setPlainText(QStringLiteral("Eleven"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QCOMPARE(w.Text(11), std::string("Eleven"));
    QCOMPARE(w.Text(3), std::string("Hello world"));
    // The row stays shown although it no longer matches, until the filter
    // changes: it does not vanish under the user.
    QVERIFY(w.form.RowShown(11));
    // A press on a cell, and the cell editor, act on the row drawn there.
    uitest::PressTextCell(w.form, 12);
    QCOMPARE(w.form.Row(), 12);
    QCOMPARE(w.form.MemoBytes(), std::string("Text 12"));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F2);
    QVERIFY(w.form.StringGrid1->Editor());
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("!"));
    QTest::keyClick(w.form.StringGrid1->Editor(), Qt::Key_Return);
    QCOMPARE(w.Text(12), std::string("Text 12!"));
    QCOMPARE(w.form.MemoBytes(), std::string("Text 12!"));
    QCOMPARE(w.Text(4), std::string("EndOfFile!"));
    // The Undo button gives row 12 its text back.
    QVERIFY(w.form.SpeedButton7->isEnabled());
    QTest::mouseClick(w.form.SpeedButton7, Qt::LeftButton);
    QCOMPARE(w.Text(12), std::string("Text 12"));
    QCOMPARE(w.form.Row(), 12);
}

void FilterTest::searchWindowSearchesShownRowsOnly() {
    Window w;
    w.form.SetRow(1);
    w.Filter(QStringLiteral("ID:1005-1012"));
    QCOMPARE(w.form.Row(), 5);
    w.search.Edit1->setText(QStringLiteral("Text"));
    // From the first line: row 1 and 2 match but are hidden.
    w.search.SpeedButton1Click();
    QCOMPARE(w.form.Row(), 6);
    w.search.SpeedButton4Click();
    QCOMPARE(w.form.Row(), 8);
    // Past the last row the search starts over, passing hidden row 1 by.
    w.search.Edit1->setText(QStringLiteral("Text 1"));
    w.search.SpeedButton1Click();
    QCOMPARE(w.form.Row(), 10);
    w.search.SpeedButton4Click();
    QCOMPARE(w.form.Row(), 11);
    w.search.SpeedButton4Click();
    QCOMPARE(w.form.Row(), 12);
    w.search.SpeedButton4Click();
    QCOMPARE(w.form.Row(), 10);
    QCOMPARE(w.script.CountText(QStringLiteral("No matches found in the string table")), 0);
    // A text only hidden rows hold is not found.
    w.search.Edit1->setText(QStringLiteral("world"));
    w.search.SpeedButton1Click();
    QCOMPARE(w.form.Row(), 10);
    QCOMPARE(w.script.CountText(QStringLiteral("No matches found in the string table")), 1);
}

void FilterTest::replaceChangesShownRowsOnly() {
    Window w;
    w.Filter(QStringLiteral("ID:1005-1012"));
    QTest::keyClick(w.form.StringGrid1, Qt::Key_H, Qt::ControlModifier);
    ReplaceWindow* rw = w.form.FindReplaceWindow();
    QVERIFY(rw && rw->isVisible());
    QTest::keyClicks(rw->findEdit, QStringLiteral("Text"));
    QTest::keyClicks(rw->replaceEdit, QStringLiteral("Line"));
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady(); }, 5000));
    // Rows 6, 8, 10, 11 and 12 hold "Text" among the shown ones; 1 and 2 are hidden.
    QCOMPARE(rw->CurrentPreview().changes.size(), std::size_t(5));
    QVERIFY(rw->summaryLabel->text().contains(QStringLiteral("Only the rows the filter shows")));
    QTest::mouseClick(rw->applyButton, Qt::LeftButton);
    QCOMPARE(w.Text(1), std::string("Text 1"));
    QCOMPARE(w.Text(2), std::string("Text 2"));
    QCOMPARE(w.Text(6), std::string("Line 6"));
    QCOMPARE(w.Text(12), std::string("Line 12"));

    // The filter gone, every row takes part again.
    QTest::keyClick(w.Edit(), Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady(); }, 5000));
    QCOMPARE(rw->CurrentPreview().changes.size(), std::size_t(2));
    QVERIFY(!rw->summaryLabel->text().contains(QStringLiteral("filter")));
    rw->close();
}

void FilterTest::anotherCodePageFiltersAgain() {
    Window w;
    // The byte 0xE9 is "\u00e9" in windows-1252 and "\u0439" in windows-1251.
    w.form.SetRow(2);
    w.form.Memo1->setPlainText(QStringLiteral("caf\u00e9"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QCOMPARE(w.Text(2), std::string("caf\xE9"));
    w.Filter(QStringLiteral("caf"));
    uitest::TypeText(w.Edit(), QStringLiteral("\u00e9"));
    QCOMPARE(w.ShownRows(), std::vector<int>{2});
    QMenu* codePages = w.form.PopupMenu1->findChild<QMenu*>(QStringLiteral("CodePage1"));
    QVERIFY(codePages);
    const auto western = qScopeGuard([codePages] {
        if (QAction* back = codePages->findChild<QAction*>(QStringLiteral("windows-1252")))
            back->trigger();
    });
    QAction* cyrillic = codePages->findChild<QAction*>(QStringLiteral("windows-1251"));
    QVERIFY(cyrillic);
    cyrillic->trigger();
    QVERIFY(w.ShownRows().empty());
    QTest::keyClick(w.Edit(), Qt::Key_Backspace);
    uitest::TypeText(w.Edit(), QStringLiteral("\u0439"));
    QCOMPARE(w.ShownRows(), std::vector<int>{2});
}

void FilterTest::commandsAimedAtHiddenRowsSaySo() {
    Window w;
    w.form.SetRow(2);
    // Typing in the box records what Undo gives back.
    w.form.Memo1->selectAll();
    QTest::keyClicks(w.form.Memo1, QStringLiteral("Two"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QCOMPARE(w.Text(2), std::string("Two"));
    w.Filter(QStringLiteral("hello"));
    QCOMPARE(w.ShownRows(), (std::vector<int>{3, 5}));
    QCOMPARE(w.form.Row(), 3);
    // Going to a hidden row does nothing but say so.
    w.form.SetRow(8);
    QCOMPARE(w.form.Row(), 3);
    QCOMPARE(w.form.StatusPanelText(0), QStringLiteral("Row 8 is hidden by the filter"));
    // The Undo button would write row 2, which is hidden.
    QVERIFY(w.form.SpeedButton7->isEnabled());
    QTest::mouseClick(w.form.SpeedButton7, Qt::LeftButton);
    QCOMPARE(w.Text(2), std::string("Two"));
    QCOMPARE(w.Text(3), std::string("Hello world"));
    QCOMPARE(w.form.StatusPanelText(0), QStringLiteral("Row 2 is hidden by the filter"));
    // The history is the whole table's: Ctrl+Z takes the Validate of row 2
    // back, but the current row stays a shown one and the status bar says
    // where the change was.
    w.form.SetStatusText({});
    w.form.StringGrid1->setFocus();
    QTest::keyClick(w.form.StringGrid1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.Text(2), std::string("Text 2"));
    QCOMPARE(w.form.Row(), 3);
    QCOMPARE(w.form.MemoBytes(), w.Text(3));
    QCOMPARE(w.form.StatusPanelText(0), QStringLiteral("Row 2 is hidden by the filter"));
}

void FilterTest::importAndHistoryFollowTheShownRow() {
    Window w;
    w.form.SetRow(5);
    w.Filter(QStringLiteral("hello"));
    QCOMPARE(w.form.Row(), 5);
    // An import writes rows 3 and 5 (by StringID); the box follows row 5.
    std::vector<DefString> imported = {{1003, "Bonjour le monde"}, {1005, "bonjour"}, {1008, "Huit"}};
    const QString importPath = w.dir.WriteDef(QStringLiteral("i.def"), imported);
    w.script.QueueFile(importPath);
    QTest::mouseClick(w.form.SpeedButton8, Qt::LeftButton);
    w.import.sgImport->selectAll();
    QTest::mouseClick(w.import.btnImport, Qt::LeftButton);
    QCOMPARE(w.Text(5), std::string("bonjour"));
    QCOMPARE(w.Text(8), std::string("Huit"));
    QCOMPARE(w.form.MemoBytes(), std::string("bonjour"));
    // Undo of the import: the current row stays shown and shows its text.
    w.form.activateWindow();
    w.form.StringGrid1->setFocus();
    w.form.findChild<QAction*>(QStringLiteral("actionUndo"))->trigger();
    QCOMPARE(w.Text(5), std::string("hello there"));
    QCOMPARE(w.Text(8), std::string("Text 8"));
    QVERIFY(w.form.RowShown(w.form.Row()));
    QCOMPARE(w.form.MemoBytes(), w.Text(w.form.Row()));
}

DARVEL_TEST_MAIN(FilterTest)
#include "test_filter.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Texts with line breaks in the main window: CR LF and lone CRs or LFs as
// the file holds them, shown in the grid on one row, in the editor box as
// lines and marks, in the one-line in-place editor as marks, and written back
// exactly, apart from what the user typed.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QtTest>

#include "CodePageInput.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {
const QChar CrLfMark(0x21B5);
const QChar CrMark(0x240D);
const QChar LfMark(0x240A);

// One text of the fixture: its bytes, and how the box and a line show it.
struct Case {
    const char* name;
    std::string bytes;
    QString box;   // the box's plain text, lines joined by "\n"
    QString line;  // the grid and the in-place editor
};

std::vector<Case> Cases() {
    const QString cr(CrMark), lf(LfMark), crlf(CrLfMark);
    return {
        {"CR LF", "first\r\nsecond", QStringLiteral("first\nsecond"), QStringLiteral("first") + crlf + "second"},
        {"lone CR", "first\rsecond", QStringLiteral("first") + cr + "second", QStringLiteral("first") + cr + "second"},
        {"lone LF", "first\nsecond", QStringLiteral("first") + lf + "second", QStringLiteral("first") + lf + "second"},
        {"CR CR LF", "a\r\r\nb", QStringLiteral("a") + cr + "\nb", QStringLiteral("a") + cr + crlf + "b"},
        {"LF CR", "a\n\rb", QStringLiteral("a") + lf + cr + "b", QStringLiteral("a") + lf + cr + "b"},
        {"ends with CR LF", "end\r\n", QStringLiteral("end\n"), QStringLiteral("end") + crlf},
        {"only line breaks", "\r\n\r\n\n", QStringLiteral("\n\n") + lf, crlf + crlf + lf},
        {"starts with a lone CR", "\rstart", cr + QStringLiteral("start"), cr + QStringLiteral("start")},
    };
}

// A main window with one row a case, row 1 being plain.
struct Window {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    std::vector<DefString> strings;

    Window() {
        strings.push_back({1, "plain"});
        int id = 2;
        for (const Case& c : Cases())
            strings.push_back({id++, c.bytes});
        form.show();
        uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("breaks.def"), strings));
        script.Clear();
    }
    std::string Cell(int row) { return std::string(form.Table().Cells(3, row)); }
    QLineEdit* Editor() const { return form.StringGrid1->Editor(); }
    void Validate() { QTest::mouseClick(form.SpeedButton3, Qt::LeftButton); }
    QString Shown(int row) {
        TStringGrid* grid = form.StringGrid1;
        auto* d = static_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(TStringGrid::TextColumn));
        return d->displayText(grid->model()->index(StringTableModel::ModelRow(row), 3).data(), QLocale());
    }
};
}  // namespace

class TestEditingLineBreaks : public QObject {
    Q_OBJECT
private slots:
    void shownAndWrittenBackUntouched();
    void typingKeepsEveryOtherLineBreak();
    void inPlaceEditorKeepsLineBreaks();
    void pastedLineBreaks();
    void searchFindsTextAcrossLineBreak();
};

// Every case reads as the file holds it; the grid shows it on one row with
// marks; the box shows CR LF as a line break and the lone ones as marks;
// Validate and the in-place editor, untouched, write back the same bytes; a
// save writes the file unchanged.
void TestEditingLineBreaks::shownAndWrittenBackUntouched() {
    Window w;
    const std::vector<Case> cases = Cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int row = int(i) + 2;
        QVERIFY2(w.Cell(row) == c.bytes, c.name);
        const QString shown = w.Shown(row);
        QVERIFY2(shown == c.line, c.name);
        QVERIFY2(!shown.contains(QChar::LineSeparator) && !shown.contains(QLatin1Char('\n')), c.name);

        w.form.SetRow(row);
        QVERIFY2(w.form.Memo1->toPlainText() == c.box, c.name);
        QVERIFY2(w.form.MemoBytes() == c.bytes, c.name);
        w.Validate();
        QVERIFY2(w.Cell(row) == c.bytes, c.name);

        QTest::keyClick(w.form.StringGrid1, Qt::Key_F2);
        QVERIFY2(w.Editor(), c.name);
        QVERIFY2(w.Editor()->text() == c.line, c.name);
        QTest::keyClick(w.Editor(), Qt::Key_Return);
        QTRY_VERIFY(!w.Editor());
        QVERIFY2(w.Cell(row) == c.bytes, c.name);
    }
    QVERIFY(!w.form.HasUnsavedChanges());
    QCOMPARE(w.form.StringGrid1->rowHeight(1), TStringGrid::RowHeight);

    const QString out = w.dir.Path(QStringLiteral("out.def"));
    w.script.QueueFile(out);
    QTest::mouseClick(w.form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(uitest::ReadFile(out), uitest::DefFileBytes(w.strings));
}

// Typing a line break in the box adds CR LF where it was typed and leaves
// the lone CR and LF elsewhere in the text as they were.
void TestEditingLineBreaks::typingKeepsEveryOtherLineBreak() {
    Window w;
    w.form.SetRow(5);  // "a\r\r\nb"
    QTest::keyClick(w.form.Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(w.form.Memo1, Qt::Key_Return);
    QTest::keyClicks(w.form.Memo1, "c");
    w.Validate();
    QCOMPARE(w.Cell(5), std::string("a\r\r\nb\r\nc"));

    // Deleting a mark deletes the byte it stands for, nothing else.
    w.form.SetRow(3);  // "first\rsecond"
    QTest::keyClick(w.form.Memo1, Qt::Key_Home, Qt::ControlModifier);
    for (int k = 0; k < 6; ++k)
        QTest::keyClick(w.form.Memo1, Qt::Key_Right);
    QTest::keyClick(w.form.Memo1, Qt::Key_Backspace);
    w.Validate();
    QCOMPARE(w.Cell(3), std::string("firstsecond"));
}

// The one-line editor: what the user types goes where it was typed; the line
// breaks around it stay as they were, marks included.
void TestEditingLineBreaks::inPlaceEditorKeepsLineBreaks() {
    Window w;
    w.form.SetRow(8);  // "\r\n\r\n\n"
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F2);
    QVERIFY(w.Editor());
    w.Editor()->setCursorPosition(1);
    QTest::keyClicks(w.Editor(), "x");
    QCOMPARE(w.Cell(8), std::string("\r\nx\r\n\n"));
    QTest::keyClick(w.Editor(), Qt::Key_Backspace);
    QTest::keyClick(w.Editor(), Qt::Key_Delete);  // the second CR LF, as one
    QCOMPARE(w.Cell(8), std::string("\r\n\n"));
    QTest::keyClick(w.Editor(), Qt::Key_Return);  // Enter ends the edit, types nothing
    QTRY_VERIFY(!w.Editor());
    QCOMPARE(w.Cell(8), std::string("\r\n\n"));
    QCOMPARE(w.form.MemoBytes(), std::string("\r\n\n"));  // the box followed
}

// Line breaks pasted into the one-line editor become marks and reach the
// cell as the bytes pasted; the box takes a pasted mark as its byte.
void TestEditingLineBreaks::pastedLineBreaks() {
    Window w;
    w.form.SetRow(1);
    QTest::keyClick(w.form.StringGrid1, Qt::Key_F2);
    QVERIFY(w.Editor());
    QApplication::clipboard()->setText(QStringLiteral("|x\r\ny\rz\n\u2603"));
    QTest::keyClick(w.Editor(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w.Cell(1), std::string("plain|x\r\ny\rz\n"));
    QCOMPARE(w.Editor()->text(), QStringLiteral("plain|x") + CrLfMark + "y" + CrMark + "z" + LfMark);
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.Editor());

    w.form.SetRow(2);
    w.form.Memo1->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("p") + LfMark + "q" + CrLfMark + "r");
    QTest::keyClick(w.form.Memo1, Qt::Key_V, Qt::ControlModifier);
    w.Validate();
    QCOMPARE(w.Cell(2), std::string("p\nq\r\nr"));
}

// The search field shows line breaks as the grid does, and a text pasted
// from a cell finds the row across its line break.
void TestEditingLineBreaks::searchFindsTextAcrossLineBreak() {
    Window w;
    TfrmSearch search(&w.form);
    w.form.SetWindows(&search, nullptr, nullptr);
    search.show();
    QApplication::clipboard()->setText(QStringLiteral("first\nsec"));
    search.Edit1->setFocus();
    QTest::keyClick(search.Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(search.Edit1->text(), QStringLiteral("first") + LfMark + "sec");
    auto* go = search.findChild<QToolButton*>(QStringLiteral("SpeedButton4"));
    QVERIFY(go);
    QTest::mouseClick(go, Qt::LeftButton);
    QCOMPARE(w.form.Row(), 4);  // "first\nsecond", not the CR LF or CR rows
    QCOMPARE(w.form.MemoBytes(), std::string("first\nsecond"));
}

DARVEL_TEST_MAIN(TestEditingLineBreaks)
#include "test_editing_linebreaks.moc"

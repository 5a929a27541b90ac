// SPDX-License-Identifier: GPL-3.0-or-later
// What a person types reaches the row they typed it for, whole: long texts in
// the in-place editor, keys that leave the editor, the "EndOfFile!" guard
// whatever put the text there, one warning per press, characters the code
// page lacks, and Open over edits not yet saved.

#include <optional>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {
const QString Warning =
    QStringLiteral("Do not edit the \"End of File\" string, or the def file wont work properly");

// Longer than a line edit takes by default (32,767 characters); every
// position differs from its neighbours, so a cut anywhere shows.
std::string LongText(size_t size) {
    std::string s;
    s.reserve(size);
    for (size_t i = 0; i < size; ++i)
        s.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    return s;
}

// A main window with ten strings open; row 4 is "EndOfFile!", row 9 a text
// of 40,000 bytes.
struct Editing {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    std::vector<DefString> strings;

    Editing() {
        strings = uitest::NumberedStrings(10);
        strings[3].text = "EndOfFile!";
        strings[8].text = LongText(40000);
        form.show();
        uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("s.def"), strings));
        script.Clear();
    }
    std::string Cell(int row) const { return std::string(const_cast<TForm1&>(form).Table().Cells(3, row)); }
    int Warnings() const { return script.CountText(Warning); }
    QLineEdit* Editor() const { return form.StringGrid1->Editor(); }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(form.StringGrid1, k, m); }
    void Validate() { QTest::mouseClick(form.SpeedButton3, Qt::LeftButton); }
    void Undo() { QTest::mouseClick(form.SpeedButton7, Qt::LeftButton); }
    // The second press of a double click, as the toolkit delivers it.
    void DoubleClick(int row) {
        TStringGrid* grid = form.StringGrid1;
        const QPoint at = grid->visualRect(grid->model()->index(StringTableModel::ModelRow(row), 3)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &dbl);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
};
}  // namespace

class TestEditingIntegrity : public QObject {
    Q_OBJECT
private slots:
    void longTextKeepsEveryByte_data();
    void longTextKeepsEveryByte();
    void keysInEditorNeverMoveRowBehindBox_data();
    void keysInEditorNeverMoveRowBehindBox();
    void tabLeavesEditorForBoxAndValidateHitsSameRow();
    void guardHoldsWhateverPutTextThere_data();
    void guardHoldsWhateverPutTextThere();
    void doubleClickOnGuardedRowWarnsOnce_data();
    void doubleClickOnGuardedRowWarnsOnce();
    void lackingCharacterLeavesSelectedTextAlone_data();
    void lackingCharacterLeavesSelectedTextAlone();
    void openOverUnsavedEditsAsks_data();
    void openOverUnsavedEditsAsks();
    void boxFollowsCellWhateverWroteIt_data();
    void boxFollowsCellWhateverWroteIt();
    void boxTypingSurvivesCodePageSwitch();
    void openShowsNewFileInBoxAndValidateWritesNothingOld();
};

// --- texts of any length ------------------------------------------------------

void TestEditingIntegrity::longTextKeepsEveryByte_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("want");
    const std::string text = LongText(40000);
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    QTest::newRow("F2, nothing typed, Enter") << QStringLiteral("open") << bytes(text);
    QTest::newRow("F2, Backspace") << QStringLiteral("backspace") << bytes(text.substr(0, text.size() - 1));
    QTest::newRow("F2, typed at the end") << QStringLiteral("type") << bytes(text + "xy");
    QTest::newRow("editor box, typed at the end, Validate") << QStringLiteral("memo") << bytes(text + "xy");
    QTest::newRow("Validate into the open editor, then typed")
        << QStringLiteral("validate into editor") << bytes(text + "z");
}

void TestEditingIntegrity::longTextKeepsEveryByte() {
    QFETCH(QString, how);
    QFETCH(QByteArray, want);
    Editing e;
    e.form.SetRow(9);
    QCOMPARE(e.form.MemoBytes().size(), size_t(40000));
    if (how == QLatin1String("memo")) {
        QTest::keyClick(e.form.Memo1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(e.form.Memo1, "xy");
        e.Validate();
    } else if (how == QLatin1String("validate into editor")) {
        e.Key(Qt::Key_F2);
        QVERIFY(e.Editor());
        e.Validate();  // the box holds the whole text; the editor takes it again
        QCOMPARE(CodePage::FromUnicode(e.Editor()->text()).size(), size_t(40000));
        e.Editor()->end(false);
        QTest::keyClicks(e.Editor(), "z");
    } else {
        e.Key(Qt::Key_F2);
        QVERIFY(e.Editor());
        QCOMPARE(CodePage::FromUnicode(e.Editor()->text()).size(), size_t(40000));
        if (how == QLatin1String("backspace"))
            QTest::keyClick(e.Editor(), Qt::Key_Backspace);
        else if (how == QLatin1String("type"))
            QTest::keyClicks(e.Editor(), "xy");
        QTest::keyClick(e.Editor(), Qt::Key_Return);
    }
    const std::string cell = e.Cell(9);
    QCOMPARE(cell.size(), size_t(want.size()));
    QVERIFY(cell == want.toStdString());
    QCOMPARE(e.Warnings(), 0);
}

// --- keys that leave the in-place editor -----------------------------------------

void TestEditingIntegrity::keysInEditorNeverMoveRowBehindBox_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Down") << int(Qt::Key_Down) << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0;
    QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier);
    QTest::newRow("Enter") << int(Qt::Key_Return) << 0;
}

// Whatever key the editor passes on, the current row either stays or moves
// with a refill; the current cell stays in the text column.
void TestEditingIntegrity::keysInEditorNeverMoveRowBehindBox() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Editing e;
    uitest::PressTextCell(e.form, 3);
    uitest::PressTextCell(e.form, 3);  // the second press starts the editor
    QVERIFY(e.Editor());
    e.Editor()->end(false);
    QTest::keyClicks(e.Editor(), "!");
    QCOMPARE(e.Cell(3), std::string("Text 3!"));
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3!"));  // the box follows the cell
    QTest::keyClick(e.Editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QApplication::processEvents();
    const int row = e.form.Row();
    QCOMPARE(e.form.StringGrid1->currentIndex().column(), 3);
    QCOMPARE(e.form.MemoBytes(), e.Cell(row));
    // The guarded row is never reached without its warning.
    QCOMPARE(e.Warnings(), row == 4 ? 1 : 0);
}

// Tab and Shift+Tab close the editor (its text is in the cell already) and
// move the focus on, as they do from the grid; the row stays, and the box
// shows what was typed, so Validate writes the edit, never the text before it.
void TestEditingIntegrity::tabLeavesEditorForBoxAndValidateHitsSameRow() {
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
        Editing e;
        uitest::PressTextCell(e.form, 3);
        uitest::PressTextCell(e.form, 3);
        QVERIFY(e.Editor());
        QTest::keyClicks(e.Editor(), "typed");
        QTest::keyClick(e.Editor(), k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        QVERIFY(!e.Editor());
        QCOMPARE(e.form.Row(), 3);
        QCOMPARE(e.form.StringGrid1->currentIndex().column(), 3);
        QCOMPARE(e.Cell(3), std::string("typed"));
        if (k == Qt::Key_Tab)
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e.form.Memo1));
        QCOMPARE(e.form.MemoBytes(), std::string("typed"));
        e.Validate();
        QCOMPARE(e.Cell(3), std::string("typed"));
        // Undo still brings back the text from before the editor.
        e.Undo();
        QCOMPARE(e.Cell(3), std::string("Text 3"));
        QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));
        QCOMPARE(e.Cell(4), std::string("EndOfFile!"));
        QCOMPARE(e.Warnings(), 0);
    }
}

// --- the guard --------------------------------------------------------------------

void TestEditingIntegrity::guardHoldsWhateverPutTextThere_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("the import writes the open cell") << QStringLiteral("import");
    QTest::newRow("Validate writes the open cell") << QStringLiteral("validate");
    QTest::newRow("typed into the editor itself") << QStringLiteral("typed");
}

void TestEditingIntegrity::guardHoldsWhateverPutTextThere() {
    QFETCH(QString, route);
    Editing e;
    e.form.SetRow(6);
    if (route == QLatin1String("validate")) {
        e.form.Memo1->setPlainText(QStringLiteral("EndOfFile!"));
        e.form.StringGrid1->setFocus();
    }
    e.Key(Qt::Key_F2);
    QVERIFY(e.Editor());
    if (route == QLatin1String("import")) {
        e.form.Table().SetCells(3, 6, "EndOfFile!");
        e.form.TextsChanged(6, 6);
    } else if (route == QLatin1String("validate")) {
        e.Validate();
    } else {
        e.Editor()->selectAll();
        QTest::keyClicks(e.Editor(), "EndOfFile!");
    }
    QCOMPARE(e.Cell(6), std::string("EndOfFile!"));
    QCOMPARE(e.Warnings(), 0);
    QLineEdit* ed = e.Editor();
    QVERIFY(ed);
    QTest::keyClicks(ed, "x");
    QCOMPARE(e.Cell(6), std::string("EndOfFile!"));
    QCOMPARE(e.Warnings(), 1);
    QTest::keyClick(ed, Qt::Key_Backspace);
    QCOMPARE(e.Cell(6), std::string("EndOfFile!"));
    QCOMPARE(e.Warnings(), 2);
    QCOMPARE(ed->text(), QStringLiteral("EndOfFile!"));  // the editor shows the cell as it is
}

void TestEditingIntegrity::doubleClickOnGuardedRowWarnsOnce_data() {
    QTest::addColumn<int>("from");
    QTest::newRow("another row current") << 2;
    QTest::newRow("the guarded row current") << 4;
}

void TestEditingIntegrity::doubleClickOnGuardedRowWarnsOnce() {
    QFETCH(int, from);
    Editing e;
    e.form.SetRow(from);
    e.script.Clear();
    e.DoubleClick(4);
    QCOMPARE(e.form.Row(), 4);
    QCOMPARE(e.Warnings(), 1);
    QVERIFY(!e.Editor());
    QCOMPARE(e.Cell(4), std::string("EndOfFile!"));
    // A double click elsewhere still starts the editor on its second press.
    e.DoubleClick(5);
    QVERIFY(e.Editor());
    QCOMPARE(e.Warnings(), 1);
}

// --- characters the code page lacks -----------------------------------------------

void TestEditingIntegrity::lackingCharacterLeavesSelectedTextAlone_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("want");
    for (const QString& editor : {QStringLiteral("in-place"), QStringLiteral("box")}) {
        const QByteArray e = editor.toLatin1();
        QTest::newRow(e + ": typed Greek Omega") << editor << "type" << QStringLiteral("\u03a9") << "Text 2";
        QTest::newRow(e + ": typed CJK character") << editor << "type" << QStringLiteral("\u4e2d") << "Text 2";
        QTest::newRow(e + ": pasted, none fits") << editor << "paste" << QStringLiteral("\u0394\u2603") << "Text 2";
        QTest::newRow(e + ": pasted, part fits") << editor << "paste" << QStringLiteral("\u0394ok\u2603") << "ok";
    }
}

void TestEditingIntegrity::lackingCharacterLeavesSelectedTextAlone() {
    QFETCH(QString, editor);
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, want);
    Editing e;
    uitest::PressTextCell(e.form, 2);
    QWidget* target = nullptr;
    if (editor == QLatin1String("in-place")) {
        e.Key(Qt::Key_Return);  // selects the whole text
        QVERIFY(e.Editor() && e.Editor()->hasSelectedText());
        target = e.Editor();
    } else {
        e.form.Memo1->setFocus();
        e.form.Memo1->selectAll();
        target = e.form.Memo1;
    }
    if (how == QLatin1String("type")) {
        uitest::TypeText(target, input);
    } else {
        QApplication::clipboard()->setText(input);
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
    }
    if (editor == QLatin1String("in-place")) {
        QCOMPARE(e.Editor()->text(), want);
        QCOMPARE(e.Cell(2), want.toStdString());
        QCOMPARE(e.Editor()->hasSelectedText(), want == QLatin1String("Text 2"));
    } else {
        QCOMPARE(e.form.Memo1->toPlainText(), want);
        QCOMPARE(e.form.Memo1->textCursor().hasSelection(), want == QLatin1String("Text 2"));
    }
}

// --- Open over edits not yet saved ---------------------------------------------------

void TestEditingIntegrity::openOverUnsavedEditsAsks_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("opened");
    QTest::newRow("Validate, keep editing (the default)") << "validate" << QString() << true << false;
    QTest::newRow("Validate, open without saving") << "validate" << "Open without saving" << true << true;
    QTest::newRow("in-place editor still open, keep editing") << "in-place" << QString() << true << false;
    QTest::newRow("in-place editor, open without saving") << "in-place" << "Open without saving" << true << true;
    QTest::newRow("typed in the box only: nothing changed") << "box only" << QString() << false << true;
    QTest::newRow("saved since") << "saved" << QString() << false << true;
}

void TestEditingIntegrity::openOverUnsavedEditsAsks() {
    QFETCH(QString, edit);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, opened);
    Editing e;
    uitest::PressTextCell(e.form, 2);
    if (edit == QLatin1String("in-place")) {
        e.Key(Qt::Key_F2);
        QTest::keyClicks(e.Editor(), "!");
    } else {
        QTest::keyClick(e.form.Memo1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(e.form.Memo1, "!");
        if (edit != QLatin1String("box only"))
            e.Validate();
        if (edit == QLatin1String("saved")) {
            e.script.QueueFile(e.dir.Path(QStringLiteral("saved.def")));
            QTest::mouseClick(e.form.SpeedButton2, Qt::LeftButton);
        }
    }
    const std::string before = e.Cell(2);
    e.script.Clear();
    if (!answer.isEmpty())
        e.script.QueueButton(answer);
    const QString other = e.dir.WriteDef(QStringLiteral("other.def"), {{7, "other"}, {8, "file"}});
    if (!asked || !answer.isEmpty())
        e.script.QueueFile(other);
    QTest::mouseClick(e.form.SpeedButton4, Qt::LeftButton);

    QCOMPARE(e.script.Count(QStringLiteral("UnsavedChangesBox")), asked ? 1 : 0);
    if (asked) {
        const uitest::ShownDialog& box = e.script.Shown().front();
        QCOMPARE(box.title, QStringLiteral("Darveleditor"));
        QCOMPARE(box.ownerName, QStringLiteral("Form1"));
        QVERIFY(box.text.contains(QLatin1String("not saved")));
        QCOMPARE(box.buttons.size(), size_t(2));
        // The question comes before the open dialog; keeping the edits shows no dialog at all.
        QCOMPARE(e.script.Shown().size(), size_t(opened ? 2 : 1));
    }
    if (opened) {
        QCOMPARE(e.form.Table().RowCount(), 3);
        QCOMPARE(e.Cell(2), std::string("file"));
        QVERIFY(!e.form.HasUnsavedChanges());
    } else {
        QCOMPARE(e.form.Table().RowCount(), 11);
        QCOMPARE(e.Cell(2), before);
        QCOMPARE(e.Cell(2), std::string("Text 2!"));
        QVERIFY(e.form.HasUnsavedChanges());
    }
}

// --- the editor box never holds a stale text ----------------------------------------

// Every route that writes the current row's text, other than the box itself,
// leaves the box showing the new text: Validate then writes what the user
// sees, and Undo still brings back the text from before.
void TestEditingIntegrity::boxFollowsCellWhateverWroteIt_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("want");
    QTest::newRow("F2, typed, Tab") << QStringLiteral("f2-tab") << QByteArray("Text 3xy");
    QTest::newRow("typed character, Enter") << QStringLiteral("type-enter") << QByteArray("q");
    QTest::newRow("press on the current cell, Backspace, press elsewhere and back")
        << QStringLiteral("press-backspace") << QByteArray("");
    QTest::newRow("the import writes the row") << QStringLiteral("import") << QByteArray("imported");
    QTest::newRow("Undo after an edit in the cell") << QStringLiteral("undo") << QByteArray("Text 3");
}

void TestEditingIntegrity::boxFollowsCellWhateverWroteIt() {
    QFETCH(QString, route);
    QFETCH(QByteArray, want);
    Editing e;
    e.form.SetRow(3);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));
    if (route == QLatin1String("f2-tab")) {
        e.Key(Qt::Key_F2);
        QTest::keyClicks(e.Editor(), "xy");
        QTest::keyClick(e.Editor(), Qt::Key_Tab);
    } else if (route == QLatin1String("type-enter")) {
        e.Key(Qt::Key_Q);
        QTest::keyClick(e.Editor(), Qt::Key_Return);
    } else if (route == QLatin1String("press-backspace")) {
        uitest::PressTextCell(e.form, 3);
        QVERIFY(e.Editor());
        e.Editor()->selectAll();
        QTest::keyClick(e.Editor(), Qt::Key_Backspace);
        QTest::keyClick(e.Editor(), Qt::Key_Return);
    } else if (route == QLatin1String("import")) {
        e.form.Table().SetCells(3, 3, "imported");
        e.form.TextsChanged(1, 10);
    } else {
        e.Key(Qt::Key_F2);
        QTest::keyClicks(e.Editor(), "zz");
        QTest::keyClick(e.Editor(), Qt::Key_Return);
        QCOMPARE(e.form.MemoBytes(), std::string("Text 3zz"));
        e.Undo();
    }
    QApplication::processEvents();
    QTRY_VERIFY(!e.Editor());
    QCOMPARE(e.form.Row(), 3);
    const std::string expected(want.constData(), size_t(want.size()));
    QCOMPARE(e.Cell(3), expected);
    QCOMPARE(e.form.MemoBytes(), expected);
    e.Validate();
    QCOMPARE(e.Cell(3), expected);
    QCOMPARE(e.Warnings(), 0);  // the box followed the row: no guard was touched
}

// A change of code page shows every cell anew but changes no byte: what was
// typed into the box and not yet validated stays.
void TestEditingIntegrity::boxTypingSurvivesCodePageSwitch() {
    Editing e;
    e.form.SetRow(2);
    QTest::keyClick(e.form.Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(e.form.Memo1, "abc");
    const std::optional<CodePage::Codec> cyrillic = CodePage::Codec::ByName(QStringLiteral("windows-1251"));
    QVERIFY(cyrillic);
    const CodePage::Codec before = CodePage::Current();
    CodePageMenu::Switch(*cyrillic);
    const std::string box = e.form.MemoBytes();
    CodePageMenu::Switch(before);
    QCOMPARE(box, std::string("Text 2abc"));
    QCOMPARE(e.form.MemoBytes(), std::string("Text 2abc"));
    e.Validate();
    QCOMPARE(e.Cell(2), std::string("Text 2abc"));
}

// After Open the box shows the new file's current row: the old file's text,
// however long, never reaches the new file through Validate.
void TestEditingIntegrity::openShowsNewFileInBoxAndValidateWritesNothingOld() {
    Editing e;
    e.form.SetRow(9);
    QCOMPARE(e.form.MemoBytes().size(), size_t(40000));
    std::vector<DefString> other = uitest::NumberedStrings(12);
    other[8].text = "ninth of the other file";
    uitest::OpenThroughWindow(e.form, e.script, e.dir.WriteDef(QStringLiteral("other.def"), other));
    QCOMPARE(e.form.Row(), 9);
    QCOMPARE(e.form.MemoBytes(), other[8].text);
    e.Validate();
    QCOMPARE(e.Cell(9), other[8].text);
    QVERIFY(!e.form.HasUnsavedChanges());

    // A shorter file moves the row up to its last one, which the box shows.
    uitest::OpenThroughWindow(e.form, e.script, e.dir.WriteDef(QStringLiteral("short.def"), uitest::NumberedStrings(5)));
    QCOMPARE(e.form.Row(), 5);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 5"));
    QCOMPARE(e.Warnings(), 0);
}

DARVEL_TEST_MAIN(TestEditingIntegrity)
#include "test_editing_integrity.moc"

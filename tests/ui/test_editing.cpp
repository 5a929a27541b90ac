// SPDX-License-Identifier: GPL-3.0-or-later
// Editing in the main window with real key and mouse events: the refill of
// the editor box, the "EndOfFile!" guard, Validate, the in-place editor, the
// undo record, and the code page from the file to the screen and back.

#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QRegularExpression>
#include <QtTest>

#include "CodePage.h"
#include "CodePageInput.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {
const QString Warning =
    QStringLiteral("Do not edit the \"End of File\" string, or the def file wont work properly");

// A main window with a file of ten strings open; row 4 is "EndOfFile!".
struct Editing {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    std::vector<DefString> strings;

    explicit Editing(std::vector<DefString> s = {}) : strings(std::move(s)) {
        if (strings.empty()) {
            strings = uitest::NumberedStrings(10);
            strings[3].text = "EndOfFile!";
            strings[5].text = "endoffile!";
            strings[6].text = "EndOfFile! ";
        }
        form.show();
        uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("s.def"), strings));
        script.Clear();
    }
    std::string Cell(int row) const { return std::string(const_cast<TForm1&>(form).Table().Cells(3, row)); }
    int Warnings() const { return script.CountText(Warning); }
    void Type(const QString& text) { uitest::TypeText(form.Memo1, text); }
    void ToEnd() { QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier); }
    void Validate() { QTest::mouseClick(form.SpeedButton3, Qt::LeftButton); }
    void Undo() { QTest::mouseClick(form.SpeedButton7, Qt::LeftButton); }
    QLineEdit* Editor() const { return form.StringGrid1->Editor(); }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(form.StringGrid1, k, m); }
    void Wheel(int delta) {
        QWidget* vp = form.StringGrid1->viewport();
        QWheelEvent e(QPointF(200, 40), vp->mapToGlobal(QPointF(200, 40)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    }
};
}  // namespace

class TestEditing : public QObject {
    Q_OBJECT
private slots:
    void pressOnTextCellRefills();
    void pressOnFixedColumnChangesNothing();
    void secondPressOfDoubleClickRefillsNothing();
    void keysMoveRowAndRefill_data();
    void keysMoveRowAndRefill();
    void keysThatCannotMoveRefillNothing();
    void wheelMovesOneRowPerNotch();
    void setRowContract();
    void shiftExtendsSelectionDragSelectsNothing();
    void tableWithoutStringsHasNoCurrentRow();

    void guardWarnsOnRefillValidateAndEachKeystroke();
    void guardIsExactText_data();
    void guardIsExactText();
    void validateWritesBoxTextExactly();
    void validateUnchangedTextLeavesCellAsIs();

    void undoAfterTwoEditsOfOneRow();
    void undoRestoresOnlyLastRowEdited();
    void undoAfterTypingWithoutValidate();
    void undoAgainAfterNewKeystroke();
    void tabDoesNotRecordUndo();
    void pressOnCurrentCellStartsEditorAndEnablesUndo();

    void inPlaceEditorStartsAndWritesStraightThrough();
    void inPlaceEditorTypedCharacterReplacesAndBackspaceEmpties();
    void inPlaceEditorClosesOnEnterAndRowMove();
    void inPlaceEditorTakesProgramWrites();
    void inPlaceEditorRefusesGuardedRow_data();
    void inPlaceEditorRefusesGuardedRow();
    void importWriteMarksChangedAndUpdatesEditor();
    void openClearsUndoRecord();

    void everyByteRoundTrips();
    void typedCodePageCharactersSaveByteExact();
};

// --- the refill ---------------------------------------------------------------

void TestEditing::pressOnTextCellRefills() {
    Editing e;
    uitest::PressTextCell(e.form, 3);
    QCOMPARE(e.form.Row(), 3);
    QCOMPARE(e.form.StringGrid1->currentIndex().column(), 3);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));
    QVERIFY(!e.Editor());  // a press on another cell only makes it current
    QVERIFY(!e.form.SpeedButton7->isEnabled());
}

void TestEditing::pressOnFixedColumnChangesNothing() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    uitest::PressIdCell(e.form, 5);
    QCOMPARE(e.form.Row(), 2);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 2"));
    QVERIFY(!e.Editor());
}

void TestEditing::secondPressOfDoubleClickRefillsNothing() {
    Editing e;
    uitest::PressTextCell(e.form, 3);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    TStringGrid* grid = e.form.StringGrid1;
    const QPoint at = grid->visualRect(grid->model()->index(2, 3)).center();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), grid->viewport()->mapToGlobal(QPointF(at)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &dbl);
    QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("scribble"));
    QVERIFY(e.Editor());  // on the current cell it starts the editor, as a press would
    QCOMPARE(e.form.UndoRow(), 3);
}

void TestEditing::keysMoveRowAndRefill_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    QTest::newRow("Down") << 2 << int(Qt::Key_Down) << 0 << 3;
    QTest::newRow("Up") << 2 << int(Qt::Key_Up) << 0 << 1;
    QTest::newRow("Ctrl+End") << 2 << int(Qt::Key_End) << int(Qt::ControlModifier) << 10;
    QTest::newRow("Ctrl+Home") << 9 << int(Qt::Key_Home) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Page Down clamps") << 2 << int(Qt::Key_PageDown) << 0 << 10;
    QTest::newRow("Page Up clamps") << 9 << int(Qt::Key_PageUp) << 0 << 1;
    QTest::newRow("Ctrl+Page Up: top row") << 5 << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 1;
}

void TestEditing::keysMoveRowAndRefill() {
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    Editing e;
    e.form.SetRow(from);
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    e.Key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(e.form.Row(), to);
    QCOMPARE(e.form.MemoBytes(), e.Cell(to));
    QCOMPARE(e.form.StringGrid1->currentIndex().column(), 3);
}

void TestEditing::keysThatCannotMoveRefillNothing() {
    Editing e;
    e.form.SetRow(1);
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    for (Qt::Key k : {Qt::Key_Up, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp})
        e.Key(k);
    e.Key(Qt::Key_Down, Qt::ControlModifier);  // scrolls, does not move
    QCOMPARE(e.form.Row(), 1);
    QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("scribble"));

    e.form.SetRow(10);
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    e.Key(Qt::Key_Down);
    QCOMPARE(e.form.Row(), 10);
    QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("scribble"));
    QCOMPARE(e.Warnings(), 0);
}

void TestEditing::wheelMovesOneRowPerNotch() {
    Editing e;
    e.form.SetRow(5);
    e.Wheel(-120);
    QCOMPARE(e.form.Row(), 6);
    QCOMPARE(e.form.MemoBytes(), e.Cell(6));
    e.Wheel(240);
    QCOMPARE(e.form.Row(), 4);
    QCOMPARE(e.Warnings(), 1);  // row 4 is "EndOfFile!": its refill is a change
    e.Wheel(60);                // half a notch: nothing yet
    QCOMPARE(e.form.Row(), 4);
    e.Wheel(60);
    QCOMPARE(e.form.Row(), 3);
}

void TestEditing::setRowContract() {
    Editing e;
    e.form.SetRow(8);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 8"));
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    e.form.SetRow(8);  // already current: nothing happens
    QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("scribble"));
    for (int bad : {0, -1, 11}) {
        try {
            e.form.SetRow(bad);
            QFAIL("no error");
        } catch (const std::out_of_range& err) {
            QCOMPARE(QString::fromLatin1(err.what()), QStringLiteral("Grid index out of range"));
        }
    }
    QCOMPARE(e.form.Row(), 8);
}

void TestEditing::shiftExtendsSelectionDragSelectsNothing() {
    Editing e;
    e.form.SetRow(2);
    e.Key(Qt::Key_Down, Qt::ShiftModifier);
    e.Key(Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(e.form.Row(), 4);
    QCOMPARE(e.form.StringGrid1->selectionModel()->selectedIndexes().size(), 3);
    e.form.SetRow(6);  // a move by the program shrinks the selection to the cell
    QCOMPARE(e.form.StringGrid1->selectionModel()->selectedIndexes().size(), 1);

    TStringGrid* grid = e.form.StringGrid1;
    const QRect from = grid->visualRect(grid->model()->index(6, 3));
    const QRect to = grid->visualRect(grid->model()->index(8, 3));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, from.center());
    QMouseEvent move(QEvent::MouseMove, QPointF(to.center()), grid->viewport()->mapToGlobal(QPointF(to.center())),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, to.center());
    QCOMPARE(e.form.Row(), 7);
    QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 1);
}

void TestEditing::tableWithoutStringsHasNoCurrentRow() {
    Editing e;
    e.form.SetRow(3);
    uitest::OpenThroughWindow(e.form, e.script, e.dir.WriteDef(QStringLiteral("none.def"), {}));
    QCOMPARE(e.form.StatusPanelText(0), QStringLiteral("File loaded"));
    QCOMPARE(e.form.Table().RowCount(), 1);
    QCOMPARE(e.form.Row(), 0);
    e.Key(Qt::Key_Down);
    e.Key(Qt::Key_F2);
    QVERIFY(!e.Editor());
    e.form.Memo1->setPlainText(QStringLiteral("text"));
    e.Validate();
    QCOMPARE(e.form.Table().RowCount(), 1);
    QCOMPARE(e.form.Table().Cells(3, 0), std::string("String Text"));
    QVERIFY(!e.form.HasUnsavedChanges());
    QVERIFY(e.script.Shown().size() == 1);  // only the open dialog
}

// --- the guard and Validate ---------------------------------------------------

void TestEditing::guardWarnsOnRefillValidateAndEachKeystroke() {
    Editing e;
    uitest::PressTextCell(e.form, 4);
    QCOMPARE(e.Warnings(), 1);
    QCOMPARE(e.script.Shown().back().title, QStringLiteral("Darveleditor"));
    QCOMPARE(e.script.Shown().back().icon, QMessageBox::NoIcon);
    e.Validate();
    QCOMPARE(e.Warnings(), 2);
    e.ToEnd();
    e.Type(QStringLiteral("ab"));
    QCOMPARE(e.Warnings(), 4);
    QCOMPARE(e.form.MemoBytes(), std::string("EndOfFile!ab"));
    e.Validate();
    QCOMPARE(e.Warnings(), 5);
    QCOMPARE(e.Cell(4), std::string("EndOfFile!"));
    QVERIFY(!e.form.HasUnsavedChanges());
}

void TestEditing::guardIsExactText_data() {
    QTest::addColumn<int>("row");
    QTest::newRow("lower case") << 6;
    QTest::newRow("trailing blank") << 7;
}

void TestEditing::guardIsExactText() {
    QFETCH(int, row);
    Editing e;
    uitest::PressTextCell(e.form, row);
    e.ToEnd();
    e.Type(QStringLiteral("x"));
    e.Validate();
    QCOMPARE(e.Warnings(), 0);
    QCOMPARE(e.Cell(row), e.strings[size_t(row - 1)].text + "x");
}

void TestEditing::validateWritesBoxTextExactly() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    e.ToEnd();
    e.Type(QStringLiteral("a"));
    QTest::keyClick(e.form.Memo1, Qt::Key_Return);
    e.Type(QStringLiteral("b"));
    QTest::keyClick(e.form.Memo1, Qt::Key_Return, Qt::ShiftModifier);
    e.Type(QStringLiteral("c"));
    e.Validate();
    QCOMPARE(e.Cell(2), std::string("Text 2a\r\nb\r\nc"));
    QVERIFY(e.form.HasUnsavedChanges());

    // A long line that only wraps adds nothing; nothing is added at the end.
    const std::string longText(400, 'w');
    e.form.Memo1->setPlainText(QString::fromLatin1(longText.c_str()));
    QVERIFY(e.form.Memo1->document()->documentLayout()->documentSize().height() > 1);
    e.Validate();
    QCOMPARE(e.Cell(2), longText);

    // The box shows CR LF as a line break and validates it back unchanged.
    uitest::PressTextCell(e.form, 3);
    e.form.SetRow(2);
    e.form.SetRow(3);
    e.form.Memo1->setPlainText(QStringLiteral("x\ny"));
    e.Validate();
    e.form.SetRow(2);
    e.form.SetRow(3);
    QCOMPARE(e.form.Memo1->document()->blockCount(), 2);
    e.Validate();
    QCOMPARE(e.Cell(3), std::string("x\r\ny"));
}

void TestEditing::validateUnchangedTextLeavesCellAsIs() {
    Editing e;
    uitest::PressTextCell(e.form, 5);
    e.Validate();
    QCOMPARE(e.Cell(5), std::string("Text 5"));
    QVERIFY(!e.form.HasUnsavedChanges());
    QCOMPARE(e.form.UndoRow(), 0);  // Validate does not touch the undo record
    QVERIFY(!e.form.SpeedButton7->isEnabled());
}

// --- undo -----------------------------------------------------------------------

void TestEditing::undoAfterTwoEditsOfOneRow() {
    Editing e;
    uitest::PressTextCell(e.form, 5);
    e.ToEnd();
    e.Type(QStringLiteral("X"));
    e.Validate();
    e.Type(QStringLiteral("Y"));
    e.Validate();
    QCOMPARE(e.Cell(5), std::string("Text 5XY"));
    QCOMPARE(e.form.UndoRow(), 5);
    QCOMPARE(e.form.UndoText(), std::string("Text 5"));
    e.form.SetRow(8);  // moving away does not change the record
    e.Undo();
    QCOMPARE(e.form.Row(), 5);
    QCOMPARE(e.Cell(5), std::string("Text 5"));
    QCOMPARE(e.form.MemoBytes(), std::string("Text 5"));
    QVERIFY(!e.form.SpeedButton7->isEnabled());
}

void TestEditing::undoRestoresOnlyLastRowEdited() {
    Editing e;
    uitest::PressTextCell(e.form, 5);
    e.ToEnd();
    e.Type(QStringLiteral("5"));
    e.Validate();
    uitest::PressTextCell(e.form, 7);
    e.ToEnd();
    e.Type(QStringLiteral("7"));
    e.Validate();
    e.Undo();
    QCOMPARE(e.Cell(7), std::string("EndOfFile! "));
    QCOMPARE(e.Cell(5), std::string("Text 55"));
}

void TestEditing::undoAfterTypingWithoutValidate() {
    Editing e;
    uitest::PressTextCell(e.form, 3);
    e.ToEnd();
    e.Type(QStringLiteral("lost"));
    QVERIFY(e.form.SpeedButton7->isEnabled());
    e.Undo();
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));
    QCOMPARE(e.Cell(3), std::string("Text 3"));
    QVERIFY(!e.form.HasUnsavedChanges());
}

void TestEditing::undoAgainAfterNewKeystroke() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    e.ToEnd();
    e.Type(QStringLiteral("1"));
    e.Validate();
    e.Undo();
    QCOMPARE(e.Cell(2), std::string("Text 2"));
    e.Type(QStringLiteral("2"));
    e.Validate();
    QVERIFY(e.form.SpeedButton7->isEnabled());
    e.Undo();  // the record was not cleared: the same text once more
    QCOMPARE(e.Cell(2), std::string("Text 2"));
}

void TestEditing::tabDoesNotRecordUndo() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    QTest::keyClick(e.form.Memo1, Qt::Key_Tab);
    QTest::keyClick(e.form.Memo1, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(!e.form.SpeedButton7->isEnabled());
    QCOMPARE(e.form.UndoRow(), 0);
    QTest::keyClick(e.form.Memo1, Qt::Key_Right);  // any other key records
    QCOMPARE(e.form.UndoRow(), 2);
    QVERIFY(e.form.SpeedButton7->isEnabled());
}

void TestEditing::pressOnCurrentCellStartsEditorAndEnablesUndo() {
    Editing e;
    e.form.Memo1->setPlainText(QStringLiteral("scribble"));
    QCOMPARE(e.form.Row(), 1);  // right after the first load
    uitest::PressTextCell(e.form, 1);
    QVERIFY(e.Editor());
    QCOMPARE(e.Editor()->text(), QStringLiteral("Text 1"));
    QVERIFY(e.form.SpeedButton7->isEnabled());
    QCOMPARE(e.form.UndoRow(), 1);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 1"));  // the press refilled the box
    QVERIFY(!e.form.HasUnsavedChanges());
}

// --- the in-place editor ----------------------------------------------------------

void TestEditing::inPlaceEditorStartsAndWritesStraightThrough() {
    Editing e;
    e.form.SetRow(2);
    e.Key(Qt::Key_F2);
    QLineEdit* ed = e.Editor();
    QVERIFY(ed);
    QVERIFY(!ed->hasSelectedText());
    QCOMPARE(ed->cursorPosition(), 6);  // caret at the end
    QCOMPARE(e.form.UndoRow(), 2);
    uitest::TypeText(ed, QStringLiteral("\u00e9\u2603!"));
    QCOMPARE(e.Cell(2), std::string("Text 2\xe9!"));  // every change at once, the snowman left out
    QVERIFY(e.form.HasUnsavedChanges());
    QCOMPARE(e.form.MemoBytes(), std::string("Text 2\xe9!"));  // the box follows the cell
    e.Undo();
    QCOMPARE(e.Cell(2), std::string("Text 2"));
}

void TestEditing::inPlaceEditorTypedCharacterReplacesAndBackspaceEmpties() {
    Editing e;
    e.form.SetRow(3);
    e.Key(Qt::Key_Q);
    QVERIFY(e.Editor());
    QCOMPARE(e.Cell(3), std::string("q"));
    QTest::keyClick(e.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!e.Editor());
    e.form.SetRow(5);
    e.Key(Qt::Key_Backspace);
    QCOMPARE(e.Cell(5), std::string());
    QCOMPARE(e.form.UndoRow(), 5);
    QCOMPARE(e.form.UndoText(), std::string("Text 5"));
}

void TestEditing::inPlaceEditorClosesOnEnterAndRowMove() {
    Editing e;
    e.form.SetRow(2);
    e.Key(Qt::Key_Return);
    QVERIFY(e.Editor());
    QVERIFY(e.Editor()->hasSelectedText());
    QTest::keyClick(e.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!e.Editor());
    QCOMPARE(e.Cell(2), std::string("Text 2"));  // closing changes nothing

    e.Key(Qt::Key_F2);
    QVERIFY(e.Editor());
    QTest::keyClick(e.Editor(), Qt::Key_Down);
    QVERIFY(!e.Editor());
    QCOMPARE(e.form.Row(), 3);
    QCOMPARE(e.form.MemoBytes(), std::string("Text 3"));

    e.Key(Qt::Key_F2);
    uitest::PressTextCell(e.form, 8);
    QVERIFY(!e.Editor());
    QCOMPARE(e.form.Row(), 8);

    // An Open ends it too, and the toolkit has nothing to complain about
    // (an editor left behind by the new table would be reported).
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    e.Key(Qt::Key_F2);
    QVERIFY(e.Editor());
    QTest::keyClicks(e.Editor(), "!");
    QCOMPARE(e.Cell(8), std::string("Text 8!"));
    e.script.QueueButton(QStringLiteral("Open without saving"));  // the edit is not saved
    uitest::OpenThroughWindow(e.form, e.script,
                              e.dir.WriteDef(QStringLiteral("other.def"), uitest::NumberedStrings(12)));
    QVERIFY(!e.Editor());
    QCOMPARE(e.Cell(8), std::string("Text 8"));
    QApplication::processEvents();
}

void TestEditing::inPlaceEditorTakesProgramWrites() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    e.ToEnd();
    e.Type(QStringLiteral("+"));
    e.form.StringGrid1->setFocus();
    e.Key(Qt::Key_F2);
    QVERIFY(e.Editor());
    e.Validate();
    QCOMPARE(e.Cell(2), std::string("Text 2+"));
    QCOMPARE(e.Editor()->text(), QStringLiteral("Text 2+"));
    QVERIFY(e.form.SpeedButton7->isEnabled());
    e.Undo();
    QCOMPARE(e.Editor()->text(), QStringLiteral("Text 2"));
    QVERIFY(!e.form.SpeedButton7->isEnabled());
}

void TestEditing::inPlaceEditorRefusesGuardedRow_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("F2") << QStringLiteral("F2");
    QTest::newRow("Enter") << QStringLiteral("Enter");
    QTest::newRow("typed character") << QStringLiteral("char");
    QTest::newRow("Backspace") << QStringLiteral("Backspace");
    QTest::newRow("press on the current cell") << QStringLiteral("press");
}

void TestEditing::inPlaceEditorRefusesGuardedRow() {
    QFETCH(QString, how);
    Editing e;
    e.form.SetRow(4);
    QCOMPARE(e.Warnings(), 1);  // the refill
    if (how == QLatin1String("F2"))
        e.Key(Qt::Key_F2);
    else if (how == QLatin1String("Enter"))
        e.Key(Qt::Key_Return);
    else if (how == QLatin1String("char"))
        e.Key(Qt::Key_Z);
    else if (how == QLatin1String("Backspace"))
        e.Key(Qt::Key_Backspace);
    else
        uitest::PressTextCell(e.form, 4);
    // One more warning (for the press: the one of its refill), no editor, no change.
    QCOMPARE(e.Warnings(), 2);
    QVERIFY(!e.Editor());
    QCOMPARE(e.Cell(4), std::string("EndOfFile!"));
    QVERIFY(!e.form.SpeedButton7->isEnabled());
    QVERIFY(!e.form.HasUnsavedChanges());
}

void TestEditing::importWriteMarksChangedAndUpdatesEditor() {
    Editing e;
    e.form.SetRow(6);
    e.Key(Qt::Key_F2);
    QVERIFY(e.Editor());
    e.form.Table().SetCells(3, 6, "imported");
    e.form.Table().SetCells(3, 8, "imported too");
    e.form.TextsChanged(5, 8);
    QCOMPARE(e.Editor()->text(), QStringLiteral("imported"));
    QCOMPARE(e.form.StringGrid1->model()->index(7, 3).data().toString(), QStringLiteral("imported too"));
    QVERIFY(e.form.HasUnsavedChanges());
    QCOMPARE(e.form.UndoRow(), 6);
    QCOMPARE(e.form.UndoText(), std::string("endoffile!"));  // recorded when the editor started
}

void TestEditing::openClearsUndoRecord() {
    Editing e;
    uitest::PressTextCell(e.form, 9);
    e.ToEnd();
    e.Type(QStringLiteral("!"));
    QVERIFY(e.form.SpeedButton7->isEnabled());
    uitest::OpenThroughWindow(e.form, e.script, e.dir.WriteDef(QStringLiteral("other.def"), uitest::NumberedStrings(3)));
    QVERIFY(!e.form.SpeedButton7->isEnabled());
    QCOMPARE(e.form.UndoRow(), 0);
    QVERIFY(e.form.UndoText().empty());
    QCOMPARE(e.form.Row(), 3);
}

// --- the code page ------------------------------------------------------------------

void TestEditing::everyByteRoundTrips() {
    // Every byte the reader keeps: 0x15 to 0xFF, then lone and paired line
    // breaks.
    std::string all;
    for (int b = 0x15; b <= 0xFF; ++b)
        all.push_back(static_cast<char>(b));
    all += "\r|\n|\r\n";
    std::vector<DefString> strings{{1, "before"}, {2, all}, {3, "after"}};
    Editing e(strings);
    QCOMPARE(e.Cell(2), all);

    // One character per byte, through the code page (the whole text: the
    // grid shows only what fits its cell).
    const QString shown = e.form.StringGrid1->model()->index(1, 3).data(Qt::EditRole).toString();
    QCOMPARE(shown.size(), qsizetype(all.size()));
    QCOMPARE(shown, CodePage::ToUnicode(all));
    QCOMPARE(shown.at(0x80 - 0x15), QChar(0x20AC));
    QCOMPARE(shown.at(0x81 - 0x15), QChar(0x0081));
    QCOMPARE(shown.at(0x9D - 0x15), QChar(0x009D));

    // In the box and back through Validate, byte for byte.
    uitest::PressTextCell(e.form, 2);
    QCOMPARE(e.form.MemoBytes(), all);
    e.Validate();
    QCOMPARE(e.Cell(2), all);
    // And through the in-place editor.
    e.Key(Qt::Key_F2);
    QCOMPARE(CodePage::FromUnicode(LineBreaks::FromLine(e.Editor()->text())), all);
    QTest::keyClick(e.Editor(), Qt::Key_Return);
    QTRY_VERIFY(!e.Editor());
    QCOMPARE(e.Cell(2), all);

    // Saved back byte for byte.
    const QString out = e.dir.Path(QStringLiteral("out.def"));
    e.script.QueueFile(out);
    QTest::mouseClick(e.form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(uitest::ReadFile(out), uitest::DefFileBytes(strings));
}

void TestEditing::typedCodePageCharactersSaveByteExact() {
    Editing e;
    uitest::PressTextCell(e.form, 2);
    e.form.Memo1->selectAll();
    e.Type(QStringLiteral("\u00c0\u20ac\u2603\u0153\u00ff\u4e2d"));
    QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("\u00c0\u20ac\u0153\u00ff"));
    e.Validate();
    const QString out = e.dir.Path(QStringLiteral("typed.def"));
    e.script.QueueFile(out);
    QTest::mouseClick(e.form.SpeedButton2, Qt::LeftButton);
    const std::string bytes = uitest::ReadFile(out);
    QVERIFY(bytes.find(std::string("\xc0\x80\x9c\xff\0", 5)) != std::string::npos);
}

DARVEL_TEST_MAIN(TestEditing)
#include "test_editing.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's history and find & replace, with real keys and clicks:
// every kind of change is one step that Ctrl+Z and Ctrl+Y take back and
// bring again byte for byte, the clean state of the last Open or Save as,
// the Undo button as it always was, and the keys of the text fields left to
// them.

#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest>

#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "ReplaceWindow.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"

using uitest::DefString;

namespace {

// Every cell of a table, row by row.
using Cells = std::vector<std::string>;
Cells cellsOf(const TStringTable& t) {
    Cells out;
    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < TStringTable::ColCount; ++c)
            out.emplace_back(t.Cells(c, r));
    return out;
}

// A main window (with its import window) and a file of twelve strings:
// "Text 1" .. "Text 12", row 4 "EndOfFile!", row 9 "Note 9".
struct Window {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    TfrmImport import{&form};
    QString path;
    std::vector<DefString> strings = uitest::NumberedStrings(12);

    Window() {
        strings[3].text = "EndOfFile!";
        strings[8].text = "Note 9";
        form.SetWindows(nullptr, nullptr, &import);
        form.show();
        path = dir.WriteDef(QStringLiteral("s.def"), strings);
        uitest::OpenThroughWindow(form, script, path);
        script.Clear();
        Activate();
    }
    // The main window active, the focus in the grid: where the window's keys
    // act.
    void Activate() {
        QApplication::setActiveWindow(&form);
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.StringGrid1->setFocus();
    }
    ~Window() {
        if (ReplaceWindow* w = form.FindReplaceWindow())
            w->hide();
        import.hide();
        form.hide();
    }

    QUndoStack* History() { return form.findChild<QUndoStack*>(QStringLiteral("history")); }
    Cells Now() { return cellsOf(form.Table()); }
    std::string Cell(int row) { return std::string(form.Table().Cells(TStringTable::ColText, row)); }
    // The keys, in the grid.
    void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form.StringGrid1, static_cast<Qt::Key>(key), m);
    }
    void CtrlZ() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void CtrlY() { Key(Qt::Key_Y, Qt::ControlModifier); }
    void CtrlShiftZ() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    ReplaceWindow* OpenReplace() {
        Key(Qt::Key_H, Qt::ControlModifier);
        return form.FindReplaceWindow();
    }
    // Find & replace through its window: the fields typed, Apply clicked once
    // the preview is ready.
    bool Replace(const QString& find, const QString& with, bool regex = false) {
        ReplaceWindow* w = OpenReplace();
        if (!w || !w->isVisible())
            return false;
        w->regexCheck->setChecked(regex);
        // Typed, as the window hears of typing.
        for (QLineEdit* field : {w->findEdit, w->replaceEdit}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, field == w->findEdit ? find : with);
        }
        if (!QTest::qWaitFor([w] { return w->PreviewReady() && w->applyButton->isEnabled(); }, 10000)) {
            qDebug() << w->summaryLabel->text() << w->findError->text();
            return false;
        }
        QTest::mouseClick(w->applyButton, Qt::LeftButton);
        return true;
    }
    void Validate(int row, const QString& text) {
        form.SetRow(row);
        form.Memo1->setFocus();
        QTest::keyClick(form.Memo1, Qt::Key_A, Qt::ControlModifier);
        uitest::TypeText(form.Memo1, text);
        QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
        form.StringGrid1->setFocus();
    }
    // F2 (the caret at the end), typed, a Backspace, "!" and Enter.
    void CellEdit(int row, const QString& typed) {
        form.SetRow(row);
        form.StringGrid1->setFocus();
        Key(Qt::Key_F2);
        QLineEdit* editor = form.StringGrid1->Editor();
        QVERIFY(editor);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, QStringLiteral("!"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!form.StringGrid1->Editor());
    }
    // Imports "Imported <i>" for StringIDs first..first+count-1.
    void Import(int firstId, int count) {
        std::vector<DefString> in;
        for (int i = 0; i < count; ++i)
            in.push_back({firstId + i, "Imported " + std::to_string(i)});
        script.QueueFile(dir.WriteDef(QStringLiteral("in.def"), in));
        QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
        QVERIFY(import.isVisible());
        import.sgImport->selectAll();
        QTest::mouseClick(import.btnImport, Qt::LeftButton);
        form.StringGrid1->setFocus();
    }
};

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void historyCommandsAndMenu();
    void replaceThenUndoAndRedoByteForByte();
    void eachKindOfChangeIsOneStep_data();
    void eachKindOfChangeIsOneStep();
    void undoingBackToOpenOrSaveIsClean();
    void openEmptiesTheHistory();
    void undoButtonKeepsItsWaysAndItsWriteIsAStep();
    void keysInTextFieldsStayTheirs();
    void cellEditorTypingIsOneStepAtClose();
    void replaceWindowFollowsTheTableAndActivatesRows();
};

void TestHistory::historyCommandsAndMenu() {
    uitest::ModalScript script;
    TForm1 form;
    auto* history = form.findChild<QUndoStack*>(QStringLiteral("history"));
    QVERIFY(history);
    QCOMPARE(history->undoLimit(), 0);
    auto* undo = form.findChild<QAction*>(QStringLiteral("actionUndo"));
    auto* redo = form.findChild<QAction*>(QStringLiteral("actionRedo"));
    auto* replace = form.findChild<QAction*>(QStringLiteral("actionFindReplace"));
    QVERIFY(undo && redo && replace);
    QCOMPARE(undo->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
    QCOMPARE(redo->shortcuts(), (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                                      QKeySequence(QStringLiteral("Ctrl+Y"))}));
    QCOMPARE(replace->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    // Only once a file is open.
    QVERIFY(!replace->isEnabled());
    form.show();
    QTest::keyClick(&form, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!form.FindReplaceWindow());

    // The popup menu's items keep their places; the new ones follow a
    // separator (the filter's, the reference's and spell checking's items
    // follow them: test_filter, test_reference, test_spelling).
    const QList<QAction*> items = form.PopupMenu1->actions();
    QVERIFY(items.size() >= 9);
    QCOMPARE(items[0], form.ShowStringNo1);
    QCOMPARE(items[1], form.ShowStringID1);
    QCOMPARE(items[2], form.ShowStringPos1);
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4]->menu()->objectName(), QStringLiteral("CodePage1"));
    QVERIFY(items[5]->isSeparator());
    QCOMPARE(items[6], undo);
    QCOMPARE(items[7], redo);
    QCOMPARE(items[8], replace);
    QCOMPARE(replace->text(), QStringLiteral("Find and replace\u2026"));
    form.hide();
}

void TestHistory::replaceThenUndoAndRedoByteForByte() {
    Window w;
    const Cells opened = w.Now();
    w.form.SetRow(11);
    QVERIFY(w.Replace(QStringLiteral("Text"), QStringLiteral("Line")));
    ReplaceWindow* rw = w.form.FindReplaceWindow();
    QCOMPARE(rw->objectName(), QStringLiteral("ReplaceWindow"));
    QVERIFY(rw->isWindow());
    QCOMPARE(rw->parentWidget(), &w.form);  // transient for the main window
    QVERIFY(!rw->isModal());

    // Ten rows: all but "EndOfFile!" and "Note 9". One step.
    QCOMPARE(w.Cell(1), std::string("Line 1"));
    QCOMPARE(w.Cell(4), std::string("EndOfFile!"));
    QCOMPARE(w.Cell(9), std::string("Note 9"));
    QCOMPARE(w.Cell(12), std::string("Line 12"));
    QCOMPARE(w.History()->count(), 1);
    QCOMPARE(w.form.actionUndo->text(), QStringLiteral("Undo replace of 10 texts"));
    QCOMPARE(w.form.StatusPanelText(0), QStringLiteral("10 texts changed"));
    QVERIFY(w.form.HasUnsavedChanges());
    QVERIFY(w.form.isWindowModified());
    // The current row stays; its box shows its new text.
    QCOMPARE(w.form.Row(), 11);
    QCOMPARE(w.form.MemoBytes(), std::string("Line 11"));
    const Cells replaced = w.Now();

    w.Activate();
    w.CtrlZ();
    QCOMPARE(w.Now(), opened);
    // The first changed row is current, its text in the box.
    QCOMPARE(w.form.Row(), 1);
    QCOMPARE(w.form.MemoBytes(), std::string("Text 1"));
    QVERIFY(!w.form.HasUnsavedChanges());
    QCOMPARE(w.form.actionRedo->text(), QStringLiteral("Redo replace of 10 texts"));

    w.CtrlY();
    QCOMPARE(w.Now(), replaced);
    QCOMPARE(w.form.MemoBytes(), std::string("Line 1"));
    w.CtrlZ();
    QCOMPARE(w.Now(), opened);
    w.CtrlShiftZ();
    QCOMPARE(w.Now(), replaced);

    // Undone and saved: the very bytes that were opened.
    w.CtrlZ();
    const QString out = w.dir.Path(QStringLiteral("out.def"));
    w.script.QueueFile(out);
    QTest::mouseClick(w.form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(uitest::ReadFile(out), uitest::ReadFile(w.path));
}

void TestHistory::eachKindOfChangeIsOneStep_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stepName");
    QTest::addColumn<int>("firstRow");
    QTest::newRow("validate") << "validate" << "validation of 1 text" << 7;
    QTest::newRow("cell editor") << "edit" << "edit of 1 text" << 6;
    QTest::newRow("import") << "import" << "import of 3 texts" << 2;
    QTest::newRow("replace") << "replace" << "replace of 2 texts" << 10;
    QTest::newRow("Undo button") << "undo button" << "restore of 1 text" << 5;
}

void TestHistory::eachKindOfChangeIsOneStep() {
    QFETCH(QString, kind);
    QFETCH(QString, stepName);
    QFETCH(int, firstRow);
    Window w;
    // A step before, so that each kind is undone to a state of its own.
    w.Validate(12, QStringLiteral("first"));
    QCOMPARE(w.History()->count(), 1);
    w.form.SetRow(3);
    const Cells before = w.Now();

    if (kind == QLatin1String("validate")) {
        w.Validate(7, QStringLiteral("seven"));
    } else if (kind == QLatin1String("edit")) {
        w.CellEdit(6, QStringLiteral("abc"));
        QCOMPARE(w.Cell(6), std::string("Text 6ab!"));
    } else if (kind == QLatin1String("import")) {
        w.Import(1002, 3);  // rows 2, 3 and 4 ("EndOfFile!" is overwritten, as ever)
        QCOMPARE(w.Cell(4), std::string("Imported 2"));
    } else if (kind == QLatin1String("replace")) {
        QVERIFY(w.Replace(QStringLiteral("1[01]$"), QStringLiteral("X"), true));
        QCOMPARE(w.Cell(10), std::string("Text X"));
        QCOMPARE(w.Cell(11), std::string("Text X"));
        w.Activate();
    } else {
        // Typing in the box of row 5 records it; Validate writes; the Undo
        // button puts the recorded text back.
        w.Validate(5, QStringLiteral("five"));
        QCOMPARE(w.History()->count(), 2);
        QVERIFY(w.form.SpeedButton7->isEnabled());
        w.form.SetRow(3);
        QTest::mouseClick(w.form.SpeedButton7, Qt::LeftButton);
        QCOMPARE(w.Cell(5), std::string("Text 5"));
        QVERIFY(!w.form.SpeedButton7->isEnabled());
        QVERIFY(w.script.Shown().empty());
    }
    const Cells after = w.Now();
    QVERIFY(after != before || kind == QLatin1String("undo button"));
    QCOMPARE(w.form.actionUndo->text(), QStringLiteral("Undo ") + stepName);
    const int count = w.History()->count();

    w.form.SetRow(1);
    w.CtrlZ();
    QCOMPARE(w.History()->index(), count - 1);
    if (kind != QLatin1String("undo button"))
        QCOMPARE(w.Now(), before);
    else
        QCOMPARE(w.Cell(5), std::string("five"));
    QCOMPARE(w.form.Row(), firstRow);
    QCOMPARE(w.form.MemoBytes(), w.Cell(firstRow));

    w.form.SetRow(1);
    w.CtrlY();
    QCOMPARE(w.Now(), after);
    QCOMPARE(w.form.Row(), firstRow);
    QCOMPARE(w.form.MemoBytes(), w.Cell(firstRow));

    // Everything undone: the file as opened.
    while (w.History()->canUndo())
        w.CtrlZ();
    Cells opened;
    {
        TStringTable t;
        TStringTable loaded;
        struct Quiet : ProgressDisplay {
            void ShowProgress(bool) override {}
            void SetGauge(int) override {}
            void SetStatus(const std::string&) override {}
            void RepaintStatus() override {}
            void RepaintGauge() override {}
        } quiet;
        LoadDefFile(QFile::encodeName(w.path).toStdString(), loaded, quiet);
        opened = cellsOf(loaded);
    }
    QCOMPARE(w.Now(), opened);
    QVERIFY(!w.form.HasUnsavedChanges());
}

void TestHistory::undoingBackToOpenOrSaveIsClean() {
    Window w;
    w.Validate(2, QStringLiteral("two"));
    QVERIFY(w.form.HasUnsavedChanges());
    w.CtrlZ();
    QVERIFY(!w.form.HasUnsavedChanges());
    QVERIFY(!w.form.isWindowModified());
    w.CtrlY();
    QVERIFY(w.form.HasUnsavedChanges());

    // Save as: the new clean state.
    w.script.QueueFile(w.dir.Path(QStringLiteral("saved.def")));
    QTest::mouseClick(w.form.SpeedButton2, Qt::LeftButton);
    QVERIFY(!w.form.HasUnsavedChanges());
    w.Validate(3, QStringLiteral("three"));
    QVERIFY(w.form.HasUnsavedChanges());
    w.CtrlZ();
    QVERIFY(!w.form.HasUnsavedChanges());
    w.CtrlZ();  // before the save: changed again
    QVERIFY(w.form.HasUnsavedChanges());
    w.CtrlY();

    // Clean: Open and Exit do not ask.
    QVERIFY(!w.form.HasUnsavedChanges());
    uitest::OpenThroughWindow(w.form, w.script, w.path);
    QCOMPARE(w.script.Count(QStringLiteral("UnsavedChangesBox")), 0);
    QVERIFY(w.form.close());
    QCOMPARE(w.script.Count(QStringLiteral("UnsavedChangesBox")), 0);

    // Typing in the cell editor undone by hand before it closes: no step,
    // nothing to save.
    w.form.show();
    w.Activate();
    const int steps = w.History()->count();
    w.Key(Qt::Key_F2);
    QVERIFY(w.form.StringGrid1->Editor());
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("x"));
    QVERIFY(w.form.HasUnsavedChanges());
    QTest::keyClick(w.form.StringGrid1->Editor(), Qt::Key_Backspace);
    QVERIFY(!w.form.HasUnsavedChanges());
    QTest::keyClick(w.form.StringGrid1->Editor(), Qt::Key_Return);
    QTRY_VERIFY(!w.form.StringGrid1->Editor());
    QCOMPARE(w.History()->count(), steps);
    QVERIFY(!w.form.HasUnsavedChanges());
}

void TestHistory::openEmptiesTheHistory() {
    Window w;
    w.Validate(2, QStringLiteral("two"));
    w.CellEdit(3, QStringLiteral("x"));
    QCOMPARE(w.History()->count(), 2);
    w.script.QueueButton(QStringLiteral("Open without saving"));
    uitest::OpenThroughWindow(w.form, w.script, w.path);
    QCOMPARE(w.script.Count(QStringLiteral("UnsavedChangesBox")), 1);
    QCOMPARE(w.History()->count(), 0);
    QVERIFY(!w.form.actionUndo->isEnabled());
    QVERIFY(!w.form.HasUnsavedChanges());
    w.CtrlZ();
    QCOMPARE(w.Cell(2), std::string("Text 2"));
    QCOMPARE(w.Cell(3), std::string("Text 3"));
}

void TestHistory::undoButtonKeepsItsWaysAndItsWriteIsAStep() {
    Window w;
    QVERIFY(!w.form.SpeedButton7->isEnabled());
    // Typing in the box records row 2's text before the first key.
    w.Validate(2, QStringLiteral("two"));
    QCOMPARE(w.form.UndoRow(), 2);
    QCOMPARE(w.form.UndoText(), std::string("Text 2"));
    QVERIFY(w.form.SpeedButton7->isEnabled());
    // History moves leave the button's record and enabling alone.
    w.CtrlZ();
    w.CtrlY();
    QCOMPARE(w.form.UndoRow(), 2);
    QCOMPARE(w.form.UndoText(), std::string("Text 2"));
    QVERIFY(w.form.SpeedButton7->isEnabled());

    w.form.SetRow(8);
    QTest::mouseClick(w.form.SpeedButton7, Qt::LeftButton);
    QCOMPARE(w.form.Row(), 2);
    QCOMPARE(w.Cell(2), std::string("Text 2"));
    QCOMPARE(w.form.MemoBytes(), std::string("Text 2"));
    QVERIFY(!w.form.SpeedButton7->isEnabled());
    QVERIFY(w.script.Shown().empty());
    QCOMPARE(w.History()->count(), 2);

    w.CtrlZ();
    QCOMPARE(w.Cell(2), std::string("two"));
    QCOMPARE(w.form.MemoBytes(), std::string("two"));
    QVERIFY(!w.form.SpeedButton7->isEnabled());
    w.CtrlZ();
    QCOMPARE(w.Cell(2), std::string("Text 2"));
    QVERIFY(!w.form.HasUnsavedChanges());
}

void TestHistory::keysInTextFieldsStayTheirs() {
    Window w;
    w.Validate(2, QStringLiteral("two"));
    QCOMPARE(w.History()->index(), 1);

    // The editor box: Ctrl+Z takes back its typing, the history stays.
    w.form.SetRow(5);
    w.form.Memo1->setFocus();
    QTest::keyClick(w.form.Memo1, Qt::Key_End, Qt::ControlModifier);
    uitest::TypeText(w.form.Memo1, QStringLiteral("abc"));
    QCOMPARE(w.form.MemoBytes(), std::string("Text 5abc"));
    QTest::keyClick(w.form.Memo1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.form.MemoBytes(), std::string("Text 5"));
    QCOMPARE(w.History()->index(), 1);
    QTest::keyClick(w.form.Memo1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.form.MemoBytes(), std::string("Text 5abc"));
    QTest::keyClick(w.form.Memo1, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(w.History()->index(), 1);
    QCOMPARE(w.Cell(2), std::string("two"));

    // The cell editor: the same.
    w.form.StringGrid1->setFocus();
    w.form.SetRow(6);
    w.Key(Qt::Key_F2);
    QLineEdit* editor = w.form.StringGrid1->Editor();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("xy"));
    QCOMPARE(w.Cell(6), std::string("Text 6xy"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.form.StringGrid1->Editor(), editor);
    QCOMPARE(editor->text(), QStringLiteral("Text 6"));
    QCOMPARE(w.History()->index(), 1);
    QCOMPARE(w.Cell(2), std::string("two"));
    QTest::keyClick(editor, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.History()->index(), 1);
    const std::string typed = w.Cell(6);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(!w.form.StringGrid1->Editor());

    // In the grid the keys are the history's: the edit, then Validate.
    QCOMPARE(w.History()->index(), typed == "Text 6" ? 1 : 2);
    w.CtrlZ();
    QCOMPARE(w.Cell(6), std::string("Text 6"));
    if (typed != "Text 6")
        w.CtrlZ();
    QCOMPARE(w.Cell(2), std::string("Text 2"));
}

void TestHistory::cellEditorTypingIsOneStepAtClose() {
    Window w;
    w.CellEdit(6, QStringLiteral("abc"));
    QCOMPARE(w.History()->count(), 1);
    QCOMPARE(w.form.actionUndo->text(), QStringLiteral("Undo edit of 1 text"));
    QCOMPARE(w.Cell(6), std::string("Text 6ab!"));

    // Closed by a move to another row, and by Undo from the popup menu while
    // still open: each closes the typing into a step first.
    w.form.SetRow(7);
    w.Key(Qt::Key_F2);
    QVERIFY(w.form.StringGrid1->Editor());
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("q"));
    QVERIFY(w.form.HasUnsavedChanges());
    QCOMPARE(w.History()->count(), 1);
    w.form.actionUndo->trigger();
    QVERIFY(!w.form.StringGrid1->Editor());
    QCOMPARE(w.History()->count(), 2);
    QCOMPARE(w.History()->index(), 1);
    QCOMPARE(w.Cell(7), std::string("Text 7"));
    QCOMPARE(w.form.MemoBytes(), std::string("Text 7"));

    w.form.SetRow(8);
    w.Key(Qt::Key_F2);
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("z"));
    w.form.SetRow(2);
    QVERIFY(!w.form.StringGrid1->Editor());
    QCOMPARE(w.History()->count(), 2);  // the redo of "q" is gone
    QCOMPARE(w.form.actionUndo->text(), QStringLiteral("Undo edit of 1 text"));
    w.CtrlZ();
    QCOMPARE(w.Cell(8), std::string("Text 8"));
    w.CtrlZ();
    QCOMPARE(w.Cell(6), std::string("Text 6"));
    QVERIFY(!w.form.HasUnsavedChanges());

    // A resize while the editor is open redraws every text of the column,
    // the edited one included: the typing before it stays one edit with the
    // text from before the editor opened.
    w.form.SetRow(9);
    w.Key(Qt::Key_F2);
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("k"));
    w.form.resize(w.form.width() + 200, w.form.height());
    QCoreApplication::processEvents();
    QVERIFY(w.form.StringGrid1->Editor());
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("m"));
    w.form.SetRow(2);
    QCOMPARE(w.Cell(9), std::string("Note 9km"));
    QCOMPARE(w.History()->index(), 1);
    w.CtrlZ();
    QCOMPARE(w.Cell(9), std::string("Note 9"));
    QVERIFY(!w.form.HasUnsavedChanges());

    // Another code page redraws the open editor with other characters for
    // the same bytes: the typing before it is not lost to the history.
    w.form.SetRow(10);
    w.Key(Qt::Key_F2);
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("p"));
    QMenu* codePages = w.form.PopupMenu1->findChild<QMenu*>(QStringLiteral("CodePage1"));
    QVERIFY(codePages);
    QAction* cyrillic = codePages->findChild<QAction*>(QStringLiteral("windows-1251"));
    QVERIFY(cyrillic);
    cyrillic->trigger();
    const auto western = qScopeGuard([&codePages] {
        if (QAction* back = codePages->findChild<QAction*>(QStringLiteral("windows-1252")))
            back->trigger();
    });
    QVERIFY(w.form.StringGrid1->Editor());
    QTest::keyClicks(w.form.StringGrid1->Editor(), QStringLiteral("r"));
    w.form.SetRow(2);
    QCOMPARE(w.Cell(10), std::string("Text 10pr"));
    w.CtrlZ();
    QCOMPARE(w.Cell(10), std::string("Text 10"));
    QVERIFY(!w.form.HasUnsavedChanges());
}

void TestHistory::replaceWindowFollowsTheTableAndActivatesRows() {
    Window w;
    ReplaceWindow* rw = w.OpenReplace();
    QVERIFY(rw);
    QVERIFY(rw->isVisible());
    QTest::keyClicks(rw->findEdit, QStringLiteral("Note"));
    QTest::keyClicks(rw->replaceEdit, QStringLiteral("Memo"));
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady(); }, 10000));
    QCOMPARE(rw->CurrentPreview().changes.size(), std::size_t(1));

    // Closing hides it; Ctrl+H shows the same window with its fields.
    rw->close();
    QVERIFY(!rw->isVisible());
    w.Activate();
    QCOMPARE(w.OpenReplace(), rw);
    QVERIFY(rw->isVisible());
    QCOMPARE(rw->findEdit->text(), QStringLiteral("Note"));

    // A change in the main window: the preview is made again.
    w.Activate();
    w.Validate(3, QStringLiteral("Note 3"));
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady() && rw->CurrentPreview().changes.size() == 2; }, 10000));
    w.CtrlZ();
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady() && rw->CurrentPreview().changes.size() == 1; }, 10000));
    // A switch of code page: the same bytes are other characters, so the
    // preview is made again.
    CodePageMenu::Switch(*CodePage::Codec::ByName(QStringLiteral("windows-1251")));
    QVERIFY(!rw->PreviewReady());
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady(); }, 10000));
    CodePageMenu::Switch(CodePage::Codec::Windows1252());
    QVERIFY(QTest::qWaitFor([rw] { return rw->PreviewReady() && rw->CurrentPreview().changes.size() == 1; }, 10000));

    // A row activated in the window becomes current, its text in the box.
    emit rw->RowActivated(9);
    QCOMPARE(w.form.Row(), 9);
    QCOMPARE(w.form.MemoBytes(), std::string("Note 9"));

    // Apply with nothing ticked changes nothing and makes no step.
    rw->SetAllTicked(false);
    QVERIFY(!rw->applyButton->isEnabled());
    QCOMPARE(w.History()->count(), 1);
}

DARVEL_TEST_MAIN(TestHistory)
#include "test_history.moc"

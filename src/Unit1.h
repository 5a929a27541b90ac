// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "CodePageInput.h"
#include "TextHistory.h"
#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

struct DroppedBytes;

class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QTimer;
class QToolButton;
class QUndoStack;
class ReplaceWindow;
class SpellingController;
class StringTableModel;
class TStringGrid;
class TGauge;
class TMainProgress;
class TranslationTools;

class TfrmSearch;
class TForm3;
class TfrmImport;

// The main window: the toolbar, the string grid, the editor box, the status
// bar with its clock, and the progress display the reader and writer use.
// It owns the main string table, the undo record, the history of changes and
// the splash flag.
class TForm1 : public QMainWindow, public TextTarget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    // The windows created after this one at start-up.
    void SetWindows(TfrmSearch* search, TForm3* about, TfrmImport* import);

    // --- what the other windows use ---------------------------------------
    // The main table shown in StringGrid1.
    TStringTable& Table() { return table_; }
    // The grid's current row (always a string row once a file is open; 0 when
    // the table has no string row).
    int Row() const;
    // Makes row the current row: scrolls to it, keeps column 3 current,
    // shrinks any selection to the cell and refills the editor box. Nothing
    // happens when it already is the current row. Throws
    // std::out_of_range("Grid index out of range") for a row that does not exist.
    void SetRow(int row);
    // The progress display (status panel 0, Panel3 and the gauge bar).
    ProgressDisplay& Progress();
    // Status panel 0.
    void SetStatusText(const std::string& text);
    // Runs OpenDialog1 (shared by Open and Import); empty when cancelled.
    QString RunOpenDialog();
    // Someone else (the import) is about to write column-3 cells: the texts
    // as they are now are kept until TextsChanged makes a step of the history
    // of what was written.
    void TextsAboutToChange();
    // Column-3 cells of rows first..last were written by someone else (the
    // import): the grid shows them, the table counts as changed, and an open
    // in-place editor showing one of them records the undo state. The rows
    // written since TextsAboutToChange are one step of the history, named
    // for action.
    void TextsChanged(int first, int last, const QString& action = QStringLiteral("import"));

    // A step of the history writes texts (TextTarget): the grid, an open
    // in-place editor and the editor box show them. On undo and redo the
    // first row written becomes current, so that the change is in sight.
    void SetTexts(const RowTexts& texts) override;
    // The find & replace window, made the first time it is asked for; null
    // until then.
    ReplaceWindow* FindReplaceWindow() const { return replaceWindow_; }

    // Open after the dialog: the extension check, the load, and the controls
    // a finished load enables.
    // fileName, when given, is the name's own bytes, which path may show
    // only in part (a name that is not valid UTF-8); the file is read by it.
    void OpenFile(const QString& path, const std::string& fileName = {});
    // Open of a file named at start: as OpenFile, except that a box it raises
    // comes after the start-up splash, and the open dialog then starts from
    // that file, as if it had been chosen there.
    void OpenNamedFile(const QString& path, const std::string& fileName = {});
    // What Open does once the file is read: the table read from path (by
    // fileName) takes the shown one's place, and the controls a finished
    // load enables are enabled.
    void ShowOpenedTable(const QString& path, const std::string& fileName, TStringTable& loaded,
                         const DroppedBytes& dropped);
    // A table recovered from an autosave, shown as the table of the file it
    // came from (path, read by fileName): as after Open of that file, except
    // that the table counts as changed.
    void OpenRecovered(const QString& path, const std::string& fileName, TStringTable& table);
    // Runs task once the start-up splash has come and gone: at once when it
    // has, or when the program has no splash window.
    void AfterSplash(std::function<void()> task);

    // Says in status panel 1 what a read of a def file left out (nothing
    // when it left out nothing, and the panel's usual line comes back).
    void ReportDroppedBytes(const DroppedBytes& dropped);

    // --- state, for the program's own use and its tests -------------------
    // The table holds changes not saved since the last Open or Save as (an
    // undo back to that state leaves none).
    bool HasUnsavedChanges() const { return unsaved_; }
    int UndoRow() const { return undoRow_; }
    const std::string& UndoText() const { return undoText_; }
    // The editor box's text as cell bytes (a line break is CR LF, the mark of
    // a lone CR or LF that byte).
    std::string MemoBytes() const;
    // Status bar panel 0..2.
    QString StatusPanelText(int panel) const;
    // The main window's W for the resize rules.
    int OuterWidth() const;

    // The warning of the "EndOfFile!" guard.
    static const QString EndOfFileWarning;

    // --- controls, named as in the window's definition -------------------
    QWidget* Panel1 = nullptr;
    QFrame* ToolBar1 = nullptr;
    QToolButton* SpeedButton4 = nullptr;  // Open
    QToolButton* SpeedButton2 = nullptr;  // Save as
    QWidget* Bevel4 = nullptr;
    QToolButton* SpeedButton8 = nullptr;  // Import
    QWidget* Bevel3 = nullptr;
    QToolButton* SpeedButton6 = nullptr;  // Search
    QToolButton* SpeedButton7 = nullptr;  // Undo
    QWidget* Bevel2 = nullptr;
    QToolButton* SpeedButton5 = nullptr;  // About
    QWidget* Bevel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;  // Exit
    QLabel* Label1 = nullptr;
    QWidget* Panel2 = nullptr;
    TStringGrid* StringGrid1 = nullptr;
    QFrame* Panel6 = nullptr;
    QLabel* Image1 = nullptr;
    QWidget* Panel3 = nullptr;
    TGauge* bar = nullptr;
    QWidget* Panel4 = nullptr;
    CodePageInput::PlainTextEdit* Memo1 = nullptr;
    QFrame* Panel5 = nullptr;
    QToolButton* SpeedButton3 = nullptr;  // Validate
    QWidget* sb = nullptr;
    QLabel* sbPanels[3] = {nullptr, nullptr, nullptr};
    QMenu* PopupMenu1 = nullptr;
    QAction* ShowStringNo1 = nullptr;
    QAction* ShowStringID1 = nullptr;
    QAction* ShowStringPos1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QTimer* Timer1 = nullptr;
    StringTableModel* Model = nullptr;
    // The history of changes to the main table, and its commands (Ctrl+Z;
    // Ctrl+Shift+Z and Ctrl+Y), in the window and in PopupMenu1.
    QUndoStack* history = nullptr;
    QAction* actionUndo = nullptr;
    QAction* actionRedo = nullptr;
    // Ctrl+H and PopupMenu1: the find & replace window.
    QAction* actionFindReplace = nullptr;
    // Spell checking: "Spelling" and "Check spelling of all texts…" in
    // PopupMenu1, the underline in Memo1 and the cell editor (off at first).
    SpellingController* SpellCheck = nullptr;
    // The filter bar, the reference column and the marks of the checks.
    TranslationTools* tools = nullptr;
    // Whether the grid shows the table row (a filter may hide it).
    bool RowShown(int row) const;

public slots:
    void SpeedButton4Click();  // Open
    void SpeedButton2Click();  // Save as
    void SpeedButton8Click();  // Import
    void SpeedButton6Click();  // Search window
    void SpeedButton7Click();  // Undo
    void SpeedButton5Click();  // About
    void SpeedButton1Click();  // Exit
    void SpeedButton3Click();  // Validate
    void ShowStringNo1Click();
    void ShowStringID1Click();
    void ShowStringPos1Click();
    void StringGrid1Click();  // the refill of the editor box
    void Memo1Change();
    void Timer1Timer();
    void FormResize();
    void FormActivate();
    void CreateUndo();
    void UndoStep();
    void RedoStep();
    void ShowReplaceWindow();

signals:
    // What the autosave follows. A file's table is shown (Open, or a
    // recovery); it was saved as a file (Save as); the table or whether it
    // holds unsaved changes may have changed; the window closes for good.
    void FileOpened(const QString& path, const QByteArray& fileName);
    void FileSaved(const QString& path, const QByteArray& fileName);
    void TableEdited();
    void Closing();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TranslationTools;
    // A command that fails ends in the default error box.
    void RunCommand(const std::function<void()>& command);
    void ConnectCommand(QToolButton* button, void (TForm1::*command)());
    void ConnectCommand(QAction* action, void (TForm1::*command)());
    void BuildToolBar();
    void BuildGridPanel();
    void BuildEditorPanel();
    void BuildStatusBar();
    void BuildDialogs();
    void LayOutToolBar();
    void LayOutStatusBar();
    void SetMemoBytes(std::string_view bytes);
    // The refill without the guard's warning: the box follows the current
    // row's text when something other than the box changed it.
    void FollowCurrentText();
    // Refills when the current row's text is no longer what the box was
    // filled from (or validated into).
    void FollowIfTextChanged(int firstRow, int lastRow);
    void ColumnSwitch(QAction* item, int column, int checkedWidth);
    bool EditGuard(int row, bool warn);
    // Asks whether the unsaved changes may go; true when the user lets them.
    bool AskDiscardChanges(const QString& question, const QString& discardCaption);
    // The table changed outside the history (it counts as changed until the
    // next Open or Save as).
    void MarkChanged();
    // The unsaved state, and the changed mark of the title with it.
    void SetUnsaved(bool unsaved);
    // The unsaved state from the history's clean state, typing in the cell
    // editor not yet made a step, and changes outside the history.
    void UpdateUnsaved();
    void BuildHistory();
    // Makes a step of a change already written to the table (it is not
    // written again).
    void RecordStep(RowTexts before, RowTexts after, const QString& action);
    void RecordRowChange(int row, std::string before, const QString& action);
    // Typing in the open cell editor since it took its text becomes a step
    // (the editor stays open).
    void FinishCellEdit();
    // The ticked rows of the replace window become one step.
    void ApplyReplace(const RowTexts& texts);
    // The title: the file's name, the changed mark, the program.
    void ShowFileInTitle(const QString& path);

    // The other windows may go first when they are torn down.
    QPointer<TfrmSearch> frmSearch_;
    QPointer<TForm3> form3_;
    QPointer<TfrmImport> frmImport_;
    TStringTable table_{2};
    TMainProgress* progress_ = nullptr;

    int undoRow_ = 0;
    std::string undoText_;
    bool unsaved_ = false;
    bool splashShown_ = false;
    bool splashShowing_ = false;
    std::vector<std::function<void()>> afterSplash_;
    bool firstShow_ = true;
    bool memoEmptying_ = false;
    // Set while the box follows its row's text: no warning then.
    bool memoFollowing_ = false;
    // The current row's text as the box was last filled with it or validated
    // it; the box follows the row when the row's text differs from it.
    std::string boxSource_;

    // The history: the cell editor's row and its text when it took it; the
    // texts before an import; whether the table changed outside the history.
    int editRow_ = 0;
    std::string editStartText_;
    bool editPending_ = false;
    std::optional<RowTexts> importBefore_;
    bool changedOutsideHistory_ = false;
    // Set while a step already written is pushed: its redo writes nothing.
    bool recording_ = false;
    // Set while a step is undone or redone: its first row becomes current.
    bool showingStep_ = false;
    ReplaceWindow* replaceWindow_ = nullptr;
    QString lastOpenPath_;
    QString lastSavePath_;
};

#pragma once

#include <string>

#include <QMainWindow>

#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

class TfrmSearch;
class TForm3;
class TfrmImport;

// The main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // The windows created after this one at start-up.
    void SetWindows(TfrmSearch* search, TForm3* about, TfrmImport* import);

    // --- what the other windows use ---------------------------------------
    // The main table shown in StringGrid1.
    TStringTable& Table() { return table_; }
    // The grid's current row (always a string row once a file is open).
    int Row() const { return row_; }
    // Makes row the current row: scrolls to it, keeps column 3 current,
    // shrinks any selection to the cell and refills the editor box. Nothing
    // happens when it already is the current row. Throws
    // std::out_of_range("Grid index out of range") for a row that does not exist.
    void SetRow(int row);
    // The progress display (status panel 0, Panel3 and the gauge bar).
    ProgressDisplay& Progress() { return progress_; }
    // Status panel 0.
    void SetStatusText(const std::string& text);
    // Runs OpenDialog1 (shared by Open and Import); empty when cancelled.
    QString RunOpenDialog();
    // Column-3 cells of rows first..last were written by someone else (the
    // import): the grid shows them, the table counts as changed, and an open
    // in-place editor showing one of them records the undo state.
    void TextsChanged(int first, int last);

private:
    TfrmSearch* frmSearch_ = nullptr;
    TForm3* form3_ = nullptr;
    TfrmImport* frmImport_ = nullptr;
    TStringTable table_{2};
    int row_ = 1;
    NullProgressDisplay progress_;
};

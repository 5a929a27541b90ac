// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "table/DefFile.h"

#include <string>

#include <QWidget>

#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

class QFrame;
class QTableView;
class QToolButton;
class TForm1;
class ImportGrid;
class ImportRowsModel;
class StringTableModel;

// The import window: shows the import table in sgImport; Import copies the
// texts of the selected rows into the main table wherever the StringIDs
// match. Shown without being modal; Cancel and the close control only hide it.
class TfrmImport : public QWidget {
    Q_OBJECT
public:
    explicit TfrmImport(TForm1* mainForm);
    ~TfrmImport() override;

    // The import table shown in sgImport.
    TStringTable& Table() { return table_; }
    const TStringTable& Table() const { return table_; }

    // Reads the def file into the import table (progress in the main window),
    // applies the selection rules, then shows the window or brings it to the
    // front. A failed read throws before the window shows and leaves the
    // import table and its selection as they were.
    // dropped, when given, learns what the read left out of the texts.
    void ReadImportFile(const std::string& fileName, ProgressDisplay& progress, DroppedBytes* dropped = nullptr);

    // The selection of sgImport as table rows (row 1 is the first string):
    // top..bottom, and the grid's current row (where the last selection was
    // begun with the mouse, or the row last reached with the keyboard).
    // All 0 while the table has no string rows.
    int SelectionTop() const;
    int SelectionBottom() const;
    int CurrentRow() const;

    QTableView* sgImport = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* btnImport = nullptr;
    QToolButton* btnCancel = nullptr;

public slots:
    void btnImportClick();
    void btnCancelClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Places the two buttons for the window's outer width.
    void FormResize();
    // Selects table rows top..bottom with current as the current row.
    void SelectRows(int top, int bottom, int current);

    TForm1* form1_;
    TStringTable table_{5};
    StringTableModel* model_ = nullptr;
    ImportRowsModel* rows_ = nullptr;
    ImportGrid* grid_ = nullptr;
    bool fileRead_ = false;  // a file has been read into the import table
    bool placed_ = false;    // centred on the desktop at its first showing
};

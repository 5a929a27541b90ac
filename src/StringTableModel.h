// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <QAbstractTableModel>

class QFontMetrics;
class QTableView;

#include "table/StringTable.h"

// Shows a TStringTable in a QTableView. The table's header row (row 0) is the
// view's horizontal header; model row r is table row r + 1. Cells hold bytes,
// shown through the code page. Only the text column can be edited, and an
// edit goes straight into the table.
//
// A text may be tens of thousands of characters long, and a view lays out
// all it is given to paint a cell: DisplayRole hands out only as many
// characters of a text as the view's text cells can show (ShownLength), while
// EditRole (the in-place editor, the editor box, copying) always hands out
// the whole text.
class StringTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringTableModel(TStringTable& table, QObject* parent = nullptr);

    TStringTable& Table() { return table_; }
    const TStringTable& Table() const { return table_; }

    static int TableRow(int modelRow) { return modelRow + 1; }
    static int ModelRow(int tableRow) { return tableRow - 1; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Text column only: the characters the code page lacks are left out.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Puts loaded in the place of the table (and the table's old rows in
    // loaded), telling the views: a load reads into a table of its own and
    // hands it over only once it has succeeded.
    void ReplaceTable(TStringTable& loaded) {
        beginResetModel();
        table_.swap(loaded);
        endResetModel();
    }

    // At most this many characters of a text cell go out as DisplayRole; a
    // CR LF at the cut is never split. Views repaint when it changes.
    int ShownLength() const { return shownLength_; }
    void SetShownLength(int characters);
    // Keeps ShownLength at what the text column of view can show: its width
    // over the narrowest character of its font, as it is resized.
    void FollowTextColumn(QTableView* view);
    // How many characters of the code page at most fit in pixels (and one
    // more, so that a text that does not fit still shows as cut).
    static int CharactersThatFit(int pixels, const QFontMetrics& metrics);
    // Before a view is followed: enough for a cell as wide as a large screen.
    static constexpr int DefaultShownLength = 4096;

    // Writes a text cell from the program (not through a view). Returns
    // whether the cell's bytes changed; views are told only then.
    bool SetText(int tableRow, std::string bytes);
    // The text cells of table rows first..last were written behind the
    // model's back: views repaint them.
    void TextsChanged(int firstTableRow, int lastTableRow);

signals:
    // A view's editor changed the text of this table row.
    void TextEdited(int tableRow);

private:
    TStringTable& table_;
    int shownLength_ = DefaultShownLength;
};

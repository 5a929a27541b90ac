// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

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
//
// The views may show only some rows (the filter above the main grid): model
// row r is then the r-th shown table row. TableRowAt and ModelRowOf map
// between the two whatever is shown; the static TableRow and ModelRow are the
// mapping with every row shown, for grids that never filter.
//
// A fifth column, after the text, shows an original's text beside each row
// while a reference is set; column 0 carries a row's problems (a tint and a
// tooltip) while a marker is set.
class StringTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StringTableModel(TStringTable& table, QObject* parent = nullptr);

    TStringTable& Table() { return table_; }
    const TStringTable& Table() const { return table_; }

    static int TableRow(int modelRow) { return modelRow + 1; }
    static int ModelRow(int tableRow) { return tableRow - 1; }

    // The table row of a model row, 0 outside the shown rows.
    int TableRowAt(int modelRow) const;
    // The model row of a table row, -1 when it is not shown (or not a row).
    int ModelRowOf(int tableRow) const;
    bool IsShown(int tableRow) const { return ModelRowOf(tableRow) >= 0; }
    // Whether only some rows are shown.
    bool IsFiltered() const { return filtered_; }
    // Shows only these table rows (ascending, each a string row), or every
    // row again; views are reset.
    void ShowRows(std::vector<int> tableRows);
    void ShowAllRows();

    // The reference column (column ReferenceColumn) while text is set: the
    // original's text of a table row, or nullopt where the row has no partner
    // (shown empty and greyed). Views are reset when it comes or goes.
    using ReferenceText = std::function<std::optional<std::string_view>(int tableRow)>;
    static constexpr int ReferenceColumn = TStringTable::ColCount;
    void SetReference(ReferenceText text);
    bool HasReference() const { return static_cast<bool>(reference_); }
    // Which table rows have a problem, and what it is: column 0 of such a
    // row is tinted and shows the messages as its tooltip (asked for only
    // then). Both empty: no marks.
    using RowMarked = std::function<bool(int tableRow)>;
    using RowProblems = std::function<QString(int tableRow)>;
    static const QColor ProblemTint;
    void SetRowProblems(RowMarked marked, RowProblems problems);
    // Column 0 (and the reference column) of table rows first..last are to
    // be drawn again.
    void RowMarksChanged(int firstTableRow, int lastTableRow);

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
        shown_.clear();
        modelRowOf_.clear();
        filtered_ = false;
        endResetModel();
        emit TableReplaced();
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
    // Another table took the place of the old one (every row shown again).
    void TableReplaced();
    // The texts of table rows first..last were written (through a view, by
    // SetText or as told by TextsChanged), whether they are shown or not.
    void TextsWritten(int firstTableRow, int lastTableRow);

private:
    // The model rows of table rows first..last, as a range; false when none
    // of them is shown.
    bool ShownRange(int firstTableRow, int lastTableRow, int& firstModelRow, int& lastModelRow) const;

    TStringTable& table_;
    int shownLength_ = DefaultShownLength;
    bool filtered_ = false;
    std::vector<int> shown_;       // model row -> table row, while filtered
    std::vector<int> modelRowOf_;  // table row -> model row or -1, while filtered
    ReferenceText reference_;
    RowMarked marked_;
    RowProblems problems_;
};

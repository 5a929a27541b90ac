// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringTableModel.h"

#include <algorithm>

#include <QBrush>
#include <QColor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QHeaderView>
#include <QTableView>

#include "CodePage.h"

// The background brush of column 0 in rows the marker reports.
const QColor StringTableModel::ProblemTint(255, 196, 120);

namespace {
// The first length characters of a cell's bytes (one byte a character),
// taking in the LF of a CR LF that the cut would split.
std::string_view ShownPart(std::string_view bytes, int length) {
    // A negative length counts as 0, so only an empty view of the cell, or a CR LF pair, comes
    // out.
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    if (bytes.size() <= n)
        return bytes;
    std::size_t cut = n;
    // bytes.size() > n here, so bytes[cut] exists. For "ab\r\ncd" and length 3, cut becomes 4 and
    // "ab\r\n" is returned, not "ab\r".
    if (cut > 0 && bytes[cut - 1] == '\r' && bytes[cut] == '\n')
        ++cut;
    return bytes.substr(0, cut);
}
}  // namespace

StringTableModel::StringTableModel(TStringTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int StringTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Unfiltered, the header row 0 is left out, so the model has one row fewer than the table.
    return filtered_ ? static_cast<int>(shown_.size()) : table_.RowCount() - 1;
}

int StringTableModel::columnCount(const QModelIndex& parent) const {
    // The extra column exists only while a reference is set.
    return parent.isValid() ? 0 : TStringTable::ColCount + (reference_ ? 1 : 0);
}

int StringTableModel::TableRowAt(int modelRow) const {
    // Row 0 is the header, never a string row, so callers can tell "not shown" from a real row.
    if (modelRow < 0 || modelRow >= rowCount())
        return 0;
    return filtered_ ? shown_[static_cast<std::size_t>(modelRow)] : TableRow(modelRow);
}

int StringTableModel::ModelRowOf(int tableRow) const {
    if (tableRow < 1 || tableRow >= table_.RowCount())
        return -1;
    if (!filtered_)
        return ModelRow(tableRow);
    // modelRowOf_ was sized in ShowRows to the table's row count at that time. A row past that
    // size counts as not shown.
    return static_cast<std::size_t>(tableRow) < modelRowOf_.size() ? modelRowOf_[static_cast<std::size_t>(tableRow)]
                                                                   : -1;
}

void StringTableModel::ShowRows(std::vector<int> tableRows) {
    beginResetModel();
    // Every table row, the header included, starts as not shown.
    modelRowOf_.assign(static_cast<std::size_t>(std::max(table_.RowCount(), 0)), -1);
    shown_.clear();
    shown_.reserve(tableRows.size());
    for (const int row : tableRows) {
        // Ascending string rows only: anything else would break the order
        // the views rely on.
        if (row < 1 || row >= table_.RowCount() || (!shown_.empty() && row <= shown_.back()))
            continue;
        modelRowOf_[static_cast<std::size_t>(row)] = static_cast<int>(shown_.size());
        shown_.push_back(row);
    }
    // Filtered even when nothing was kept: the views then show no rows at all.
    filtered_ = true;
    endResetModel();
}

void StringTableModel::ShowAllRows() {
    // Skips a needless reset of the views when every row is already shown.
    if (!filtered_)
        return;
    beginResetModel();
    filtered_ = false;
    shown_ = {};
    modelRowOf_ = {};
    endResetModel();
}

void StringTableModel::SetReference(ReferenceText text) {
    beginResetModel();
    // A reset, not dataChanged, because the column count changes when a reference comes or goes.
    reference_ = std::move(text);
    endResetModel();
}

void StringTableModel::SetRowProblems(RowMarked marked, RowProblems problems) {
    marked_ = std::move(marked);
    problems_ = std::move(problems);
    // Every string row may have changed its mark, so the whole range is repainted.
    RowMarksChanged(1, table_.RowCount() - 1);
}

bool StringTableModel::ShownRange(int firstTableRow, int lastTableRow, int& firstModelRow,
                                  int& lastModelRow) const {
    // Clamped to string rows: 1 up to the last row.
    firstTableRow = std::max(firstTableRow, 1);
    lastTableRow = std::min(lastTableRow, table_.RowCount() - 1);
    if (firstTableRow > lastTableRow || rowCount() == 0)
        return false;
    if (!filtered_) {
        firstModelRow = ModelRow(firstTableRow);
        lastModelRow = ModelRow(lastTableRow);
        return true;
    }
    // The shown rows ascend: the first shown at or after the first row, the
    // last shown at or before the last one.
    const auto from = std::lower_bound(shown_.begin(), shown_.end(), firstTableRow);
    const auto to = std::upper_bound(shown_.begin(), shown_.end(), lastTableRow);
    // For shown_ [2, 5, 9] and rows 3..8, from points at 5 and to at 9, which gives model rows
    // 1..1. For rows 6..8 both point at 9, so nothing is shown.
    if (from >= to)
        return false;
    firstModelRow = static_cast<int>(from - shown_.begin());
    lastModelRow = static_cast<int>(to - shown_.begin()) - 1;
    return true;
}

void StringTableModel::RowMarksChanged(int firstTableRow, int lastTableRow) {
    int first = 0, last = 0;
    if (!ShownRange(firstTableRow, lastTableRow, first, last))
        return;
    // Only column 0 is signalled, and only for the background and tooltip roles.
    emit dataChanged(index(first, TStringTable::ColNo), index(last, TStringTable::ColNo),
                     {Qt::BackgroundRole, Qt::ToolTipRole});
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int row = TableRowAt(index.row());
    if (index.column() == ReferenceColumn) {
        const std::optional<std::string_view> original = reference_(row);
        // Only rows without a partner get the greyed background. Every reference cell gets the
        // disabled text colour.
        if (role == Qt::BackgroundRole && !original)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Window);
        if (role == Qt::ForegroundRole)
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        // A row without a partner shows and edits as an empty string, and has nothing for the
        // other roles.
        if (!original)
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(QString()) : QVariant();
        if (role == Qt::DisplayRole)
            return CodePage::ToUnicode(ShownPart(*original, shownLength_));
        if (role == Qt::EditRole)
            return CodePage::ToUnicode(*original);
        return {};
    }
    // While a marker is set, the background and tooltip of column 0 never fall through to the
    // cell's own data.
    if (index.column() == TStringTable::ColNo && marked_ &&
        (role == Qt::BackgroundRole || role == Qt::ToolTipRole)) {
        if (!marked_(row))
            return {};
        // The messages are asked for only for marked rows.
        if (role == Qt::ToolTipRole)
            return problems_ ? problems_(row) : QString();
        return QBrush(ProblemTint);
    }
    const std::string_view cell = table_.Cells(index.column(), row);
    if (role == Qt::DisplayRole)
        return CodePage::ToUnicode(ShownPart(cell, shownLength_));
    if (role == Qt::EditRole)
        return CodePage::ToUnicode(cell);
    // Roles other than display and edit give nothing for table cells.
    return {};
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section == ReferenceColumn && reference_)
            return QStringLiteral("Reference");
        if (section < 0 || section >= TStringTable::ColCount)
            return {};
        // Column titles come from the table's row 0, read through the code page.
        return CodePage::ToUnicode(table_.Cells(section, 0));
    }
    if (section < 0 || section >= rowCount())
        return {};
    // The vertical header shows the table row number, so a filtered view keeps each row's own
    // number.
    return TableRowAt(section);
}

Qt::ItemFlags StringTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Only text cells are editable or selectable. The other columns can only be seen.
    if (index.column() == TStringTable::ColText)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool StringTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != TStringTable::ColText ||
        index.row() >= rowCount())
        return false;
    const int row = TableRowAt(index.row());
    std::string bytes = CodePage::FromUnicode(value.toString());
    // Same bytes: nothing is written or signalled, yet true is returned, so the editor's value
    // counts as taken.
    if (table_.Cells(TStringTable::ColText, row) != bytes) {
        table_.SetCells(TStringTable::ColText, row, std::move(bytes));
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        emit TextsWritten(row, row);
        // Only an edit through a view sends TextEdited. SetText and TextsChanged send only
        // TextsWritten.
        emit TextEdited(row);
    }
    return true;
}

bool StringTableModel::SetText(int tableRow, std::string bytes) {
    if (tableRow < 1 || tableRow >= table_.RowCount())
        return false;
    if (table_.Cells(TStringTable::ColText, tableRow) == bytes)
        return false;
    table_.SetCells(TStringTable::ColText, tableRow, std::move(bytes));
    // A row hidden by the filter gets no dataChanged, but TextsWritten still goes out for it.
    if (const int m = ModelRowOf(tableRow); m >= 0) {
        const QModelIndex i = index(m, TStringTable::ColText);
        emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    }
    emit TextsWritten(tableRow, tableRow);
    return true;
}

void StringTableModel::TextsChanged(int firstTableRow, int lastTableRow) {
    firstTableRow = std::max(firstTableRow, 1);
    lastTableRow = std::min(lastTableRow, table_.RowCount() - 1);
    if (firstTableRow > lastTableRow)
        return;
    int first = 0, last = 0;
    // TextsWritten goes out even when none of the rows is shown.
    if (ShownRange(firstTableRow, lastTableRow, first, last))
        emit dataChanged(index(first, TStringTable::ColText), index(last, TStringTable::ColText),
                         {Qt::DisplayRole, Qt::EditRole});
    emit TextsWritten(firstTableRow, lastTableRow);
}

void StringTableModel::SetShownLength(int characters) {
    // At least one character, so a text cell never goes fully blank.
    characters = std::max(characters, 1);
    if (characters == shownLength_)
        return;
    shownLength_ = characters;
    // Only DisplayRole depends on the length. EditRole always gives the whole text.
    if (rowCount() > 0)
        emit dataChanged(index(0, TStringTable::ColText), index(rowCount() - 1, TStringTable::ColText),
                         {Qt::DisplayRole});
}

int StringTableModel::CharactersThatFit(int pixels, const QFontMetrics& metrics) {
    // The narrowest character that takes any room: ASCII and the code page's
    // upper half. (A combining mark takes none; it shows with the letter
    // before it.)
    std::string bytes;
    // Bytes below 0x20 are control codes, so they are left out of the search.
    for (int b = 0x20; b <= 0xFF; ++b)
        bytes.push_back(static_cast<char>(b));
    const QString characters = CodePage::ToUnicode(bytes);
    int narrowest = 0;
    for (const QChar c : characters) {
        const int advance = metrics.horizontalAdvance(c);
        if (advance > 0 && (narrowest == 0 || advance < narrowest))
            narrowest = advance;
    }
    narrowest = std::max(narrowest, 1);
    // For 300 pixels and a narrowest advance of 5, this gives 300 / 5 + 1 = 61. A width of 0 still
    // gives 1.
    return std::max(pixels, 0) / narrowest + 1;
}

void StringTableModel::FollowTextColumn(QTableView* view) {
    const auto follow = [this, view] {
        SetShownLength(CharactersThatFit(view->columnWidth(TStringTable::ColText), QFontMetrics(view->font())));
    };
    // Only resizing the text column changes the length. Other columns leave it as it is.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [follow](int section) {
        if (section == TStringTable::ColText)
            follow();
    });
    // Called once now, so ShownLength matches the column before any resize happens.
    follow();
}

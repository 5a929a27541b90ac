// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringTableModel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include "CodePage.h"

namespace {
// The first length characters of a cell's bytes (one byte a character),
// taking in the LF of a CR LF that the cut would split.
std::string_view ShownPart(std::string_view bytes, int length) {
    const std::size_t n = static_cast<std::size_t>(std::max(length, 0));
    if (bytes.size() <= n)
        return bytes;
    std::size_t cut = n;
    if (cut > 0 && bytes[cut - 1] == '\r' && bytes[cut] == '\n')
        ++cut;
    return bytes.substr(0, cut);
}
}  // namespace

StringTableModel::StringTableModel(TStringTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

int StringTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.RowCount() - 1;
}

int StringTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TStringTable::ColCount;
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const std::string_view cell = table_.Cells(index.column(), TableRow(index.row()));
    if (role == Qt::DisplayRole)
        return CodePage::ToUnicode(ShownPart(cell, shownLength_));
    if (role == Qt::EditRole)
        return CodePage::ToUnicode(cell);
    return {};
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= columnCount())
            return {};
        return CodePage::ToUnicode(table_.Cells(section, 0));
    }
    if (section < 0 || section >= rowCount())
        return {};
    return TableRow(section);
}

Qt::ItemFlags StringTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == TStringTable::ColText)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

bool StringTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != TStringTable::ColText ||
        index.row() >= rowCount())
        return false;
    const int row = TableRow(index.row());
    std::string bytes = CodePage::FromUnicode(value.toString());
    if (table_.Cells(TStringTable::ColText, row) != bytes) {
        table_.SetCells(TStringTable::ColText, row, std::move(bytes));
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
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
    const QModelIndex i = index(ModelRow(tableRow), TStringTable::ColText);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void StringTableModel::TextsChanged(int firstTableRow, int lastTableRow) {
    firstTableRow = std::max(firstTableRow, 1);
    lastTableRow = std::min(lastTableRow, table_.RowCount() - 1);
    if (firstTableRow > lastTableRow)
        return;
    emit dataChanged(index(ModelRow(firstTableRow), TStringTable::ColText),
                     index(ModelRow(lastTableRow), TStringTable::ColText), {Qt::DisplayRole, Qt::EditRole});
}

void StringTableModel::SetShownLength(int characters) {
    characters = std::max(characters, 1);
    if (characters == shownLength_)
        return;
    shownLength_ = characters;
    if (rowCount() > 0)
        emit dataChanged(index(0, TStringTable::ColText), index(rowCount() - 1, TStringTable::ColText),
                         {Qt::DisplayRole});
}

int StringTableModel::CharactersThatFit(int pixels, const QFontMetrics& metrics) {
    // The narrowest character that takes any room: ASCII and the code page's
    // upper half. (A combining mark takes none; it shows with the letter
    // before it.)
    std::string bytes;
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
    return std::max(pixels, 0) / narrowest + 1;
}

void StringTableModel::FollowTextColumn(QTableView* view) {
    const auto follow = [this, view] {
        SetShownLength(CharactersThatFit(view->columnWidth(TStringTable::ColText), QFontMetrics(view->font())));
    };
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [follow](int section) {
        if (section == TStringTable::ColText)
            follow();
    });
    follow();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "StringTableModel.h"

#include <algorithm>

#include "CodePage.h"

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
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return CodePage::ToUnicode(table_.Cells(index.column(), TableRow(index.row())));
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

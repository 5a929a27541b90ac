#include "table/StringTable.h"

#include <charconv>
#include <cstdint>

namespace {
const std::string kEmpty;
}

TStringTable::TStringTable(int rowCount) : rows_(static_cast<size_t>(rowCount < 1 ? 1 : rowCount)) {}

const std::string& TStringTable::Cells(int col, int row) const {
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount())
        return kEmpty;
    return rows_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringTable::SetCells(int col, int row, std::string text) {
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount())
        return;
    rows_[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::move(text);
}

void TStringTable::SetRowCount(int rowCount) {
    rows_.resize(static_cast<size_t>(rowCount < 1 ? 1 : rowCount));
}

ConversionError::ConversionError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

bool TryStringIdOf(const std::string& cell, int& out) {
    const char* p = cell.data();
    const char* end = p + cell.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end)
        return false;
    std::int64_t value = 0;
    for (; p != end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit > 9)
            return false;
        value = value * 10 + digit;
        if (value > 2147483648LL)
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return false;
    out = static_cast<int>(value);
    return true;
}

int StringIdOf(const std::string& cell) {
    int value = 0;
    if (!TryStringIdOf(cell, value))
        throw ConversionError(cell);
    return value;
}

std::string PaddedOrdinal(int i) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
    (void)ec;
    std::string s(buf, end);
    if (s.size() < 4)
        s.insert(0, 4 - s.size(), '0');
    return s;
}

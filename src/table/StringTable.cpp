// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/StringTable.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "table/DefLayout.h"

namespace {

// Writes i in decimal, padded with '0' to at least 4 characters, at out (room
// for 11 characters); returns where it ends.
char* PutPaddedOrdinal(char* out, int i) {
    // Twelve bytes hold the longest int, "-2147483648" (11 characters); e.g. 7 gives "0007" and
    // 12345 stays "12345".
    char digits[12];
    const char* const end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    const std::size_t n = static_cast<std::size_t>(end - digits);
    for (std::size_t k = n; k < 4; ++k)
        *out++ = '0';
    std::memcpy(out, digits, n);
    return out + n;
}

}  // namespace

// A count below 1 still keeps row 0, the header row, so flags_ is never empty.
TStringTable::TStringTable(int rowCount) : flags_(static_cast<std::size_t>(rowCount < 1 ? 1 : rowCount)) {}

std::string_view TStringTable::Cells(int col, int row) const {
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount())
        return {};
    // A set bit means SetCells stored this cell; that text wins over the file's bytes.
    if (flags_[static_cast<std::size_t>(row)] & (1u << col))
        return ownCells_.find(OwnKey(col, row))->second;
    // Row 0 and rows past the adopted index entries have no file data and read as empty.
    if (row == 0 || static_cast<std::size_t>(row) > lengths_.size())
        return {};
    if (col == ColText) {
        // The reader hands over texts inside the block; should one reach
        // beyond it all the same, it reads as empty rather than past the end.
        const std::uint32_t pos = IndexValue(row, 4);
        const std::uint32_t length = lengths_[static_cast<std::size_t>(row) - 1];
        // Written as a subtraction so that pos + length cannot overflow.
        if (pos > fileSize_ || length > fileSize_ - pos)
            return {};
        return {reinterpret_cast<const char*>(fileBytes_.get()) + pos, length};
    }
    // The returned view points into the scratch slot of this row and column; it stays valid until
    // SetRowCount, AdoptFile or a change of row count reallocates the scratch.
    return FormattedNumber(col, row);
}

bool TStringTable::TryStringIdAt(int row, int& out) const {
    // Fast path: for a row the file still backs, the binary index value is read directly, with no
    // text formatted and parsed again; anything else goes through the cell's text, and an
    // out-of-range row gives an empty text, which fails.
    if (row > 0 && row < RowCount() && !(flags_[static_cast<std::size_t>(row)] & (1u << ColId)) &&
        static_cast<std::size_t>(row) <= lengths_.size()) {
        // FF FF FF FF is -1, as Cells shows it.
        out = static_cast<std::int32_t>(IndexValue(row, 0));
        return true;
    }
    return TryStringIdOf(Cells(ColId, row), out);
}

// Field 0 (the StringID) or 4 (the position) of the row's index entry.
std::uint32_t TStringTable::IndexValue(int row, std::size_t field) const {
    // Row 1 is the first index entry, hence row - 1.
    return DefLayout::LoadU32(fileBytes_.get() + indexOffset_ +
                              DefLayout::kIndexEntryBytes * (static_cast<std::size_t>(row) - 1) + field);
}

std::string_view TStringTable::FormattedNumber(int col, int row) const {
    char* const slot = numbers_.Slot(col, row, RowCount());
    char* const end = slot + NumberScratch::kSlot;
    std::to_chars_result done{};
    switch (col) {
    case ColNo:
        // The StringNo column is the row number itself, not file data.
        done.ptr = PutPaddedOrdinal(slot, row);
        break;
    case ColId:
        // FF FF FF FF shows as -1.
        done = std::to_chars(slot, end, static_cast<std::int32_t>(IndexValue(row, 0)));
        break;
    default:
        // The position is shown unsigned.
        done = std::to_chars(slot, end, IndexValue(row, 4));
        break;
    }
    return {slot, static_cast<std::size_t>(done.ptr - slot)};
}

char* TStringTable::NumberScratch::Slot(int col, int row, int rowCount) {
    if (!slots_ || rows_ != rowCount) {
        // Not zeroed: only the slots that are read get touched.
        slots_.reset(new char[static_cast<std::size_t>(rowCount) * 3 * kSlot]);
        rows_ = rowCount;
    }
    // One slot per row and number column (0..2): row 2, column 1 is slot 2*3+1 = 7.
    return slots_.get() + (static_cast<std::size_t>(row) * 3 + static_cast<std::size_t>(col)) * kSlot;
}

void TStringTable::SetCells(int col, int row, std::string text) {
    // A column or row outside the table is ignored without an error.
    if (col < 0 || col >= ColCount || row < 0 || row >= RowCount())
        return;
    ownCells_[OwnKey(col, row)] = std::move(text);
    flags_[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(1u << col);
}

void TStringTable::SetRowCount(int rowCount) {
    const std::size_t rows = static_cast<std::size_t>(rowCount < 1 ? 1 : rowCount);
    // Own cells of the rows that go are erased, so a later growth shows no stale text in them.
    for (std::size_t r = rows; r < flags_.size(); ++r)
        for (int col = 0; col < ColCount; ++col)
            if (flags_[r] & (1u << col))
                ownCells_.erase(OwnKey(col, static_cast<int>(r)));
    flags_.resize(rows);
    // Entries past the new last row go too: a count of 3 keeps entries for rows 1 and 2; growing
    // adds none, so new rows read empty.
    if (lengths_.size() > rows - 1)
        lengths_.resize(rows - 1);
    numbers_.Drop();
}

void TStringTable::AdoptFile(std::unique_ptr<unsigned char[]> bytes, std::size_t size, FileIndex index) {
    // Positions in the index are 32-bit, and Cells compares them with fileSize_.
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("A def file's bytes are limited to 4 GiB");
    const std::size_t entries = index.lengths.size();
    // Dividing rather than multiplying entries by the entry size avoids overflow; both checks run
    // before anything changes, so a throw leaves the table as it was.
    if (index.offset > size || (size - index.offset) / DefLayout::kIndexEntryBytes < entries)
        throw std::out_of_range("An index outside the file's bytes");

    // Every row but the header row goes; the header row keeps its cells.
    for (std::size_t r = 1; r < flags_.size(); ++r)
        for (int col = 0; col < ColCount; ++col)
            if (flags_[r] & (1u << col))
                ownCells_.erase(OwnKey(col, static_cast<int>(r)));
    const std::uint8_t header = flags_[0];
    // One flag per index entry plus the header row, all cleared.
    flags_.assign(entries + 1, 0);
    flags_[0] = header;
    fileBytes_ = std::move(bytes);
    fileSize_ = size;
    indexOffset_ = index.offset;
    lengths_ = std::move(index.lengths);
    numbers_.Drop();
}

void TStringTable::swap(TStringTable& other) noexcept {
    flags_.swap(other.flags_);
    fileBytes_.swap(other.fileBytes_);
    std::swap(fileSize_, other.fileSize_);
    std::swap(indexOffset_, other.indexOffset_);
    lengths_.swap(other.lengths_);
    ownCells_.swap(other.ownCells_);
    numbers_.swap(other.numbers_);
}

namespace {
std::string NotAnIntegerMessage(std::string_view text) {
    std::string message;
    message.reserve(text.size() + 32);
    message.append("'").append(text).append("' is not a valid integer value");
    return message;
}
}  // namespace

ConversionError::ConversionError(std::string_view text) : std::runtime_error(NotAnIntegerMessage(text)) {}

// Accepts an optional sign followed by at least one digit and nothing else, so "+7" gives 7, while
// "", "-" and " 7" fail.
bool TryStringIdOf(std::string_view cell, int& out) {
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
        // A byte below '0' wraps around to a large unsigned value, so a single test rejects every
        // non-digit.
        const unsigned digit = static_cast<unsigned char>(*p) - '0';
        if (digit > 9)
            return false;
        value = value * 10 + digit;
        // Stopping above 2^31 keeps the 64-bit sum from overflowing and still lets "-2147483648"
        // through; "2147483648" is then refused below.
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

int StringIdOf(std::string_view cell) {
    int value = 0;
    if (!TryStringIdOf(cell, value))
        throw ConversionError(cell);
    return value;
}

std::string PaddedOrdinal(int i) {
    char buf[16];
    return std::string(buf, PutPaddedOrdinal(buf, i));
}

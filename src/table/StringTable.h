#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The in-memory form of one def file: a rectangle of text cells, four columns,
// row 0 the header row, rows 1..RowCount()-1 the strings in file order.
// Cells hold bytes, one char per character, exactly as shown.
//
// A table read from a file keeps the file's bytes in one block and, per row,
// the StringID and the text's position as numbers and where the text lies in
// that block; so a loaded table costs little more than its file. The ordinal,
// StringID and position cells are formatted when they are read. A cell that
// is set (SetCells), whatever its column, holds a text of its own.
//
// A view returned by Cells() stays valid until the table is next changed
// (SetCells, SetRowCount, AppendFileRow, swap, assignment, a load into it) or
// destroyed. Reading cells formats numbers into the table's own scratch
// space: a table may not be read from two threads at once.
class TStringTable {
public:
    static constexpr int ColCount = 4;
    enum Column { ColNo = 0, ColId = 1, ColPos = 2, ColText = 3 };

    explicit TStringTable(int rowCount = 1);

    // "" for a row or column outside the table.
    std::string_view Cells(int col, int row) const;
    // Discarded for a row or column outside the table.
    void SetCells(int col, int row, std::string text);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Keeps the rows below both counts; new rows are empty. Never below 1.
    void SetRowCount(int rowCount);

    // Number of strings: RowCount() - 1.
    int StringCount() const { return RowCount() - 1; }

    // Filling by the reader. The table takes the block of a file's bytes
    // (at most 4 GiB, so that a position fits a row's 32 bits), then rows
    // appended after the last one show a StringID, a position and a text of
    // those bytes; the ordinal is the row's number. Throws std::length_error
    // for a larger block and std::out_of_range for a text outside the block.
    void AdoptFileBytes(std::unique_ptr<unsigned char[]> bytes, std::size_t size);
    void ReserveRows(int rowCount) { rows_.reserve(static_cast<std::size_t>(rowCount < 1 ? 1 : rowCount)); }
    void AppendFileRow(std::uint32_t id, std::uint32_t pos, std::size_t textStart, std::size_t textLength);

    void swap(TStringTable& other) noexcept;

private:
    struct Row {
        std::uint32_t id = 0;   // the StringID's 32 bits, shown signed
        std::uint32_t pos = 0;  // the text's position in the file it was read from
        std::uint32_t textStart = 0;  // in fileBytes_
        std::uint32_t textLength = 0;
        bool fromFile = false;        // the row shows the numbers and text above
        std::uint8_t ownCells = 0;    // bit c set: column c holds a text of its own
    };

    // Formatted numbers live here, one slot per number cell, allocated when a
    // number is first read and dropped when the rows change. Reformatting a
    // cell writes the same bytes at the same place, so earlier views stay good.
    class NumberScratch {
    public:
        static constexpr std::size_t kSlot = 11;  // "-2147483648"
        NumberScratch() = default;
        NumberScratch(const NumberScratch&) {}
        NumberScratch& operator=(const NumberScratch&) {
            Drop();
            return *this;
        }
        NumberScratch(NumberScratch&&) noexcept = default;
        NumberScratch& operator=(NumberScratch&&) noexcept = default;
        char* Slot(int col, int row, int rowCount);
        void Drop() {
            slots_.reset();
            rows_ = 0;
        }
        void swap(NumberScratch& other) noexcept {
            slots_.swap(other.slots_);
            std::swap(rows_, other.rows_);
        }

    private:
        std::unique_ptr<char[]> slots_;
        int rows_ = 0;
    };

    static std::uint64_t OwnKey(int col, int row) {
        return (static_cast<std::uint64_t>(row) << 2) | static_cast<std::uint64_t>(col);
    }
    std::string_view FormattedNumber(int col, int row) const;

    std::vector<Row> rows_;
    // Shared, never changed once adopted: a copy of the table shares it.
    std::shared_ptr<const unsigned char[]> fileBytes_;
    std::size_t fileSize_ = 0;
    std::unordered_map<std::uint64_t, std::string> ownCells_;
    mutable NumberScratch numbers_;
};

// Inline: the reader calls it once a row.
inline void TStringTable::AppendFileRow(std::uint32_t id, std::uint32_t pos, std::size_t textStart,
                                        std::size_t textLength) {
    if (textStart > fileSize_ || textLength > fileSize_ - textStart)
        throw std::out_of_range("A text outside the file's bytes");
    Row row;
    row.id = id;
    row.pos = pos;
    row.textStart = static_cast<std::uint32_t>(textStart);
    row.textLength = static_cast<std::uint32_t>(textLength);
    row.fromFile = true;
    rows_.push_back(row);
    numbers_.Drop();
}

inline void swap(TStringTable& a, TStringTable& b) noexcept { a.swap(b); }

// A text that is not a number where a number is needed.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view text);
};

// Reads a StringID cell as a signed 32-bit decimal integer: an optional sign
// followed by one or more digits, nothing else. Throws ConversionError
// "'<cell>' is not a valid integer value" otherwise.
int StringIdOf(std::string_view cell);

// Non-throwing form: true and the value in out when the cell is a number.
bool TryStringIdOf(std::string_view cell, int& out);

// The ordinal as column 0 shows it: decimal, padded with '0' to 4 characters.
std::string PaddedOrdinal(int i);

// SPDX-License-Identifier: GPL-3.0-or-later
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
// A table read from a file keeps the file's bytes in one block and reads its
// rows out of them: the StringID and the position from the file's index, the
// text from its position. Besides the block it keeps one text length and one
// byte of flags a row, so a loaded table costs little more than its file. The
// ordinal, StringID and position cells are formatted when they are read. A
// cell that is set (SetCells), whatever its column, holds a text of its own.
//
// A view returned by Cells() stays valid until the table is next changed
// (SetCells, SetRowCount, AdoptFile, swap, assignment, a load into it) or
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

    int RowCount() const { return static_cast<int>(flags_.size()); }
    // Keeps the rows below both counts; new rows are empty. Never below 1.
    void SetRowCount(int rowCount);

    // The row's StringID as a number: what TryStringIdOf reads from
    // Cells(ColId, row), without formatting a file's StringID first. False
    // for a row outside the table or a cell that is not a number.
    bool TryStringIdAt(int row, int& out) const;

    // Number of strings: RowCount() - 1.
    int StringCount() const { return RowCount() - 1; }

    // Where a file's rows lie in its bytes: one index entry of 8 bytes a row
    // from `offset`, a little-endian StringID and position; row i's text
    // starts at its position and is lengths[i - 1] bytes long.
    struct FileIndex {
        std::size_t offset = 0;
        std::vector<std::uint32_t> lengths;
    };

    // Filling by the reader: the table takes a file's bytes (at most 4 GiB, so
    // that a position fits 32 bits) and shows the index's entries as rows
    // 1..lengths.size(), in place of every row but the header row, whose
    // cells stay. Throws std::length_error for a larger block and
    // std::out_of_range for an index outside it; the table is then unchanged.
    // A text that would reach outside the block reads as empty.
    void AdoptFile(std::unique_ptr<unsigned char[]> bytes, std::size_t size, FileIndex index);

    void swap(TStringTable& other) noexcept;

private:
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

    // Where ownCells_ keeps the text of column col of row.
    static std::uint64_t OwnKey(int col, int row) {
        return (static_cast<std::uint64_t>(row) << 2) | static_cast<std::uint64_t>(col);
    }
    std::uint32_t IndexValue(int row, std::size_t field) const;
    std::string_view FormattedNumber(int col, int row) const;

    // One a row (RowCount() is its size): bit c set, column c holds a text of its own.
    std::vector<std::uint8_t> flags_;
    // Shared, never changed once adopted: a copy of the table shares it.
    std::shared_ptr<const unsigned char[]> fileBytes_;
    std::size_t fileSize_ = 0;
    std::size_t indexOffset_ = 0;
    std::vector<std::uint32_t> lengths_;  // rows 1..lengths_.size() show the file's entries
    std::unordered_map<std::uint64_t, std::string> ownCells_;
    mutable NumberScratch numbers_;
};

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

// The text a def file must keep as it stands for the file to work where it
// is used: the editor refuses to change it, and no import or replace ever
// writes over it. Case and length must match.
inline constexpr std::string_view kGuardedText = "EndOfFile!";

// The ordinal as column 0 shows it: decimal, padded with '0' to 4 characters.
std::string PaddedOrdinal(int i);

#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

// The in-memory form of one def file: a rectangle of text cells, four columns,
// row 0 the header row, rows 1..RowCount()-1 the strings in file order.
// Everything is kept as text (bytes, one char per character) exactly as shown.
class TStringTable {
public:
    static constexpr int ColCount = 4;
    enum Column { ColNo = 0, ColId = 1, ColPos = 2, ColText = 3 };

    explicit TStringTable(int rowCount = 1);

    // "" for a row or column outside the table.
    const std::string& Cells(int col, int row) const;
    // Discarded for a row or column outside the table.
    void SetCells(int col, int row, std::string text);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // Keeps the rows below both counts; new rows are empty. Never below 1.
    void SetRowCount(int rowCount);

    // Number of strings: RowCount() - 1.
    int StringCount() const { return RowCount() - 1; }

    using Row = std::array<std::string, ColCount>;
    // Direct access for the reader, which fills a fresh table row by row.
    Row& RowRef(int row) { return rows_[static_cast<size_t>(row)]; }
    const Row& RowRef(int row) const { return rows_[static_cast<size_t>(row)]; }

    void swap(TStringTable& other) noexcept { rows_.swap(other.rows_); }

private:
    std::vector<Row> rows_;
};

// A text that is not a number where a number is needed.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& text);
};

// Reads a StringID cell as a signed 32-bit decimal integer: an optional sign
// followed by one or more digits, nothing else. Throws ConversionError
// "'<cell>' is not a valid integer value" otherwise.
int StringIdOf(const std::string& cell);

// Non-throwing form: true and the value in out when the cell is a number.
bool TryStringIdOf(const std::string& cell, int& out);

// The ordinal as column 0 shows it: decimal, padded with '0' to 4 characters.
std::string PaddedOrdinal(int i);

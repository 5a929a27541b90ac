// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "table/StringTable.h"

// The search window's "search onward" step over the main table, free of any
// window: which row matches next, and where the following search goes on.

enum class SearchFrom { FirstLine = 0, Cursor = 1 };

struct SearchRequest {
    int column = TStringTable::ColText;  // 0 StringNo, 1 StringID, 2 StringPos, 3 String Value
    std::string text;                    // what the user typed, bytes of the code page
    bool wholeExpression = false;        // column 3 only
    bool caseSensitive = false;          // column 3 only
    SearchFrom from = SearchFrom::FirstLine;
};

struct SearchOutcome {
    std::string text;  // the text searched for: a StringNo text comes back padded to 4 characters
    int position = 0;  // the search position for the next step
    int row = 0;       // the matching row; 0 when nothing matched
    bool Found() const { return row > 0; }
};

// One press of "Search!". position is the search position left by the last
// step (0 at start); currentRow is the main grid's current row, read only when
// searching from the cursor. Rows are tried from just past the start up to the
// last string row; the outcome's position is the matching row, or
// StringCount() + 1 when nothing matched. Throws std::out_of_range for a
// column outside 0..3.
SearchOutcome SearchOnward(const TStringTable& table, const SearchRequest& request, int currentRow, int position);

// A StringNo text shorter than 4 characters with "0" put in front up to 4.
std::string PadStringNo(std::string text);

// Lower-cases the letters A to Z; every other byte stays as it is.
inline char FoldAsciiCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The test of one cell against the searched text, set up once per search so
// that walking the rows allocates nothing.
class CellMatcher {
public:
    CellMatcher(int column, std::string_view text, bool wholeExpression, bool caseSensitive);
    bool operator()(std::string_view cell) const;

private:
    enum class Mode { Exact, ExactFolded, Part, PartFolded };
    Mode mode_;
    std::string text_;  // lower-cased for the folded modes
};

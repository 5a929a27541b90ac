// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/Search.h"

namespace {

constexpr int ColNo = TStringTable::ColNo;
constexpr int ColId = TStringTable::ColId;
constexpr int ColPos = TStringTable::ColPos;
constexpr int ColText = TStringTable::ColText;

// A table laid out as the reader leaves it: padded ordinals, StringIDs,
// positions and the given texts.
TStringTable TableOf(const std::vector<std::string>& texts) {
    TStringTable t(static_cast<int>(texts.size()) + 1);
    t.SetCells(ColNo, 0, "Str.No");
    t.SetCells(ColId, 0, "StringID");
    t.SetCells(ColPos, 0, "StringPos");
    t.SetCells(ColText, 0, "String Text");
    for (int r = 1; r <= static_cast<int>(texts.size()); ++r) {
        t.SetCells(ColNo, r, PaddedOrdinal(r));
        t.SetCells(ColId, r, std::to_string(r * 11));
        t.SetCells(ColPos, r, std::to_string(100 + r * 10));
        t.SetCells(ColText, r, texts[static_cast<size_t>(r - 1)]);
    }
    return t;
}

SearchRequest TextSearch(std::string text, SearchFrom from = SearchFrom::FirstLine) {
    SearchRequest q;
    q.column = ColText;
    q.text = std::move(text);
    q.from = from;
    return q;
}

// The rows a run of presses of "Search!" stops at (0 for "no match").
std::vector<int> Presses(const TStringTable& t, const SearchRequest& q, int times, int& position, int currentRow = 1) {
    std::vector<int> rows;
    for (int i = 0; i < times; ++i) {
        const SearchOutcome o = SearchOnward(t, q, currentRow, position);
        position = o.position;
        rows.push_back(o.row);
    }
    return rows;
}

// Naive reference for the case-insensitive part search.
bool ReferenceContainsFolded(std::string hay, std::string needle) {
    for (char& c : hay)
        c = FoldAsciiCase(c);
    for (char& c : needle)
        c = FoldAsciiCase(c);
    return !needle.empty() && hay.find(needle) != std::string::npos;
}

}  // namespace

// Every comparison rule, one row each: column, text, the two check boxes, cell, result.
TEST(SearchCellMatch, ComparisonRules) {
    struct Case {
        int column;
        const char* text;
        bool whole;
        bool caseSensitive;
        const char* cell;
        bool want;
    };
    const Case cases[] = {
        // Number columns: whole text, case and all, whatever the check boxes say.
        {ColId, "077", false, false, "77", false},
        {ColId, "77", false, false, "77", true},
        {ColId, "7", false, false, "77", false},
        {ColId, "-1", true, true, "-1", true},
        {ColPos, "110", false, true, "110", true},
        {ColPos, "11", true, false, "110", false},
        {ColNo, "0007", false, false, "0007", true},
        {ColNo, "ab", false, false, "AB", false},
        // Text column, both on: exact.
        {ColText, "abc", true, true, "abc", true},
        {ColText, "abc", true, true, "ABC", false},
        {ColText, "abc", true, true, "xabcx", false},
        // Whole expression, case ignored: only A to Z fold.
        {ColText, "Elet", true, false, "eLET", true},
        {ColText, "\xC9LET", true, false, "\xE9let", false},  // ÉLET / élet
        {ColText, "\xC9LET", true, false, "\xC9let", true},
        {ColText, "abc", true, false, "xabcx", false},
        {ColText, "abc", true, false, "ab", false},
        // Part search, case counts.
        {ColText, "abc", false, true, "xabcx", true},
        {ColText, "abc", false, true, "xABCx", false},
        {ColText, "Elet", false, true, "Elet", true},
        // Part search, case ignored.
        {ColText, "abc", false, false, "xABCx", true},
        {ColText, "ABC", false, false, "xabcx", true},
        {ColText, "aBc", false, false, "AbC", true},
        {ColText, "\xC9", false, false, "\xE9t\xE9", false},
        {ColText, "\xE9t\xE9", false, false, "x\xE9T\xE9", true},
        {ColText, "abcd", false, false, "abc", false},
        {ColText, "line\r\nnext", false, false, "First LINE\r\nNEXT", true},
        // The neighbours of A and Z are not letters: @ ` and [ { stay apart.
        {ColText, "@", false, false, "`", false},
        {ColText, "[", false, false, "{", false},
        {ColText, "{", true, false, "[", false},
        // An empty text occurs nowhere but equals an empty cell.
        {ColText, "", false, false, "abc", false},
        {ColText, "", false, false, "", false},
        {ColText, "", false, true, "abc", false},
        {ColText, "", false, true, "", false},
        {ColText, "", true, false, "", true},
        {ColText, "", true, true, "", true},
        {ColText, "", true, false, "a", false},
        {ColId, "", false, false, "", true},
        {ColId, "", false, false, "5", false},
    };
    for (const Case& c : cases) {
        const CellMatcher m(c.column, c.text, c.whole, c.caseSensitive);
        EXPECT_EQ(m(c.cell), c.want) << "column " << c.column << " text '" << c.text << "' whole " << c.whole
                                     << " case " << c.caseSensitive << " cell '" << c.cell << "'";
    }
}

TEST(SearchCellMatch, FoldsOnlyAToZ) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const char want = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
        EXPECT_EQ(FoldAsciiCase(c), want) << b;
    }
}

// The case-insensitive part search screens 16 positions at a time: compare it
// with a plain search on texts of every length around the block size, with
// needles at every place, from a small alphabet so that near misses abound.
TEST(SearchCellMatch, PartSearchIgnoringCaseAgreesWithPlainSearch) {
    std::mt19937 rng(7);
    const std::string alphabet = "aAbB\xE1\xC1@`[{z";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    auto randomText = [&](size_t len) {
        std::string s(len, ' ');
        for (char& c : s)
            c = alphabet[pick(rng)];
        return s;
    };
    int found = 0;
    int missed = 0;
    for (size_t hayLen = 0; hayLen <= 70; ++hayLen) {
        for (int round = 0; round < 60; ++round) {
            const std::string hay = randomText(hayLen);
            const std::string needle = randomText(1 + static_cast<size_t>(round % 5));
            const bool want = ReferenceContainsFolded(hay, needle);
            (want ? found : missed) += 1;
            ASSERT_EQ(CellMatcher(ColText, needle, false, false)(hay), want)
                << "hay '" << hay << "' needle '" << needle << "'";
        }
    }
    // Both outcomes must have been exercised for the comparison to mean anything.
    EXPECT_GT(found, 500);
    EXPECT_GT(missed, 500);
}

TEST(SearchCellMatch, PartSearchFindsNeedleAtEveryOffsetOfALongText) {
    const std::string base(100, '.');
    for (size_t len : {1u, 2u, 3u, 16u, 17u, 40u}) {
        const std::string needle = std::string(len - 1, 'q') + "Z";
        for (size_t at = 0; at + len <= base.size(); ++at) {
            std::string hay = base;
            hay.replace(at, len, std::string(len - 1, 'Q') + "z");
            EXPECT_TRUE(CellMatcher(ColText, needle, false, false)(hay)) << len << " at " << at;
            EXPECT_FALSE(CellMatcher(ColText, needle, false, true)(hay)) << len << " at " << at;
            // One byte short of the whole needle at the very end finds nothing.
            const std::string cut = hay.substr(0, at + len - 1);
            EXPECT_FALSE(CellMatcher(ColText, needle, false, false)(cut)) << len << " at " << at;
        }
    }
}

TEST(SearchOnward, StringNoTextIsPaddedToFourCharacters) {
    std::vector<std::string> texts(12, "t");
    const TStringTable t = TableOf(texts);
    const struct {
        const char* typed;
        const char* searched;
        int row;
    } cases[] = {
        {"7", "0007", 7}, {"07", "0007", 7}, {"12", "0012", 12}, {"0012", "0012", 12},
        {"", "0000", 0},  {"00012", "00012", 0}, {"13", "0013", 0},
    };
    for (const auto& c : cases) {
        SearchRequest q;
        q.column = ColNo;
        q.text = c.typed;
        const SearchOutcome o = SearchOnward(t, q, 1, 0);
        EXPECT_EQ(o.text, c.searched) << c.typed;
        EXPECT_EQ(o.row, c.row) << c.typed;
        EXPECT_EQ(o.position, c.row ? c.row : 13) << c.typed;
    }
}

TEST(SearchOnward, OtherColumnsKeepTheTextAsTyped) {
    const TStringTable t = TableOf({"7", "x"});
    for (int column : {ColId, ColPos, ColText}) {
        SearchRequest q;
        q.column = column;
        q.text = "7";
        EXPECT_EQ(SearchOnward(t, q, 1, 0).text, "7") << column;
    }
    SearchRequest q;
    q.column = ColText;
    q.text = "7";
    EXPECT_EQ(SearchOnward(t, q, 1, 0).row, 1);
}

TEST(SearchOnward, ComparesTheChosenColumn) {
    const TStringTable t = TableOf({"a", "b", "c", "d"});  // ids 11, 22, 33, 44; positions 110 .. 140
    const struct {
        int column;
        const char* text;
        int row;
    } cases[] = {
        {ColId, "33", 3}, {ColId, "033", 0}, {ColPos, "140", 4}, {ColPos, "14", 0},
        {ColText, "b", 2}, {ColId, "b", 0}, {ColNo, "3", 3},
    };
    for (const auto& c : cases) {
        SearchRequest q;
        q.column = c.column;
        q.text = c.text;
        EXPECT_EQ(SearchOnward(t, q, 1, 0).row, c.row) << c.column << " " << c.text;
    }
}

TEST(SearchOnward, FirstLineWalksTheMatchesThenReportsNoneThenStartsAgain) {
    const TStringTable t = TableOf({"a", "xABCx", "b", "c", "abc", "d"});
    int position = 0;
    // Matches at 2 and 5; then nothing (position N + 1 = 7); then row 2 again.
    EXPECT_EQ(Presses(t, TextSearch("abc"), 5, position), (std::vector<int>{2, 5, 0, 2, 5}));
    EXPECT_EQ(position, 5);
    const SearchOutcome none = SearchOnward(t, TextSearch("abc"), 1, 5);
    EXPECT_FALSE(none.Found());
    EXPECT_EQ(none.position, 7);
}

TEST(SearchOnward, AfterAMatchInTheLastRowTheNextSearchStartsAtRowOne) {
    const TStringTable t = TableOf({"a", "hit", "b", "hit"});
    int position = 0;
    EXPECT_EQ(Presses(t, TextSearch("hit"), 4, position), (std::vector<int>{2, 4, 2, 4}));
    // A lone match in the last row is found on every press.
    const TStringTable lone = TableOf({"a", "b", "hit"});
    position = 0;
    EXPECT_EQ(Presses(lone, TextSearch("hit"), 3, position), (std::vector<int>{3, 3, 3}));
}

TEST(SearchOnward, APositionOfNOrMoreStartsFromRowOne) {
    const TStringTable t = TableOf({"hit", "b", "c"});
    for (int position : {3, 4, 1000}) {
        const SearchOutcome o = SearchOnward(t, TextSearch("hit"), 1, position);
        EXPECT_EQ(o.row, 1) << position;
        EXPECT_EQ(o.position, 1) << position;
    }
    // Below N it goes on from just past the position.
    EXPECT_FALSE(SearchOnward(t, TextSearch("hit"), 1, 2).Found());
}

TEST(SearchOnward, CursorStartsBelowTheCurrentRowAndNeverWraps) {
    const TStringTable t = TableOf({"hit", "b", "hit", "d", "hit"});
    const SearchRequest q = TextSearch("hit", SearchFrom::Cursor);
    // The search position plays no part; the current row does.
    EXPECT_EQ(SearchOnward(t, q, 1, 4).row, 3);
    EXPECT_EQ(SearchOnward(t, q, 3, 0).row, 5);
    EXPECT_EQ(SearchOnward(t, q, 4, 1).row, 5);
    // From the last row there is nothing below, though rows above match.
    const SearchOutcome fromLast = SearchOnward(t, q, 5, 0);
    EXPECT_FALSE(fromLast.Found());
    EXPECT_EQ(fromLast.position, 6);
    // And it stays that way while the current row stays there.
    EXPECT_FALSE(SearchOnward(t, q, 5, fromLast.position).Found());
}

TEST(SearchOnward, CursorBeyondTheTableFindsNothingAndANegativeStartMeansRowOne) {
    const TStringTable t = TableOf({"hit", "b"});
    const SearchOutcome beyond = SearchOnward(t, TextSearch("hit", SearchFrom::Cursor), 1 << 30, 0);
    EXPECT_FALSE(beyond.Found());
    EXPECT_EQ(beyond.position, 3);
    EXPECT_EQ(SearchOnward(t, TextSearch("hit", SearchFrom::Cursor), 0, 0).row, 1);
    EXPECT_EQ(SearchOnward(t, TextSearch("hit"), 1, -5).row, 1);
}

TEST(SearchOnward, EmptyTextFindsEmptyCellsOnlyInWholeSearches) {
    const TStringTable t = TableOf({"a", "", "b"});
    EXPECT_FALSE(SearchOnward(t, TextSearch(""), 1, 0).Found());
    SearchRequest whole = TextSearch("");
    whole.wholeExpression = true;
    EXPECT_EQ(SearchOnward(t, whole, 1, 0).row, 2);
    whole.caseSensitive = true;
    EXPECT_EQ(SearchOnward(t, whole, 1, 0).row, 2);
}

TEST(SearchOnward, HeaderRowIsNeverSearched) {
    const TStringTable t = TableOf({"a"});
    SearchRequest q;
    q.column = ColId;
    q.text = "StringID";
    EXPECT_FALSE(SearchOnward(t, q, 1, 0).Found());
}

TEST(SearchOnward, TableWithoutStrings) {
    const TStringTable t(1);
    for (SearchFrom from : {SearchFrom::FirstLine, SearchFrom::Cursor}) {
        SearchRequest q = TextSearch("", from);
        q.wholeExpression = true;
        const SearchOutcome o = SearchOnward(t, q, 1, 0);
        EXPECT_FALSE(o.Found());
        EXPECT_EQ(o.position, 1);
    }
}

TEST(SearchOnward, ColumnOutsideTheTableIsRefused) {
    const TStringTable t = TableOf({"a"});
    SearchRequest q;
    q.text = "a";
    for (int column : {-1, 4}) {
        q.column = column;
        EXPECT_THROW(SearchOnward(t, q, 1, 0), std::out_of_range) << column;
    }
}

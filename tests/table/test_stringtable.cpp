// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "table/StringTable.h"

// A table made with a row count holds that many rows, and every cell of each row reads as an empty
// text until it is set.
TEST(StringTable, StartsWithEmptyCells) {
    TStringTable t(2);
    EXPECT_EQ(t.RowCount(), 2);
    for (int c = 0; c < TStringTable::ColCount; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(t.Cells(c, r), "");
}

// Row 2 is the last of three rows, so the write to it is kept. Writes to row 3 or to columns 4 and
// -1 are dropped without growing the table. Reading any such cell, even row 100000, gives an empty
// text.
TEST(StringTable, CellsBeyondTheRowCountReadEmptyAndIgnoreWrites) {
    TStringTable t(3);
    t.SetCells(3, 2, "kept");
    t.SetCells(3, 3, "beyond");
    t.SetCells(4, 1, "no such column");
    t.SetCells(-1, 1, "no such column");
    EXPECT_EQ(t.Cells(3, 2), "kept");
    EXPECT_EQ(t.Cells(3, 3), "");
    EXPECT_EQ(t.Cells(3, 100000), "");
    EXPECT_EQ(t.Cells(4, 1), "");
    EXPECT_EQ(t.RowCount(), 3);
}

TEST(StringTable, RowCountKeepsRowsBelowBothCounts) {
    TStringTable t(501);
    for (int r = 0; r < 501; ++r)
        t.SetCells(3, r, "row" + std::to_string(r));
    // Shrinking from 501 to 11 rows keeps rows 0 to 10, so row 10 still reads "row10" while row 11
    // is already gone.
    t.SetRowCount(11);
    EXPECT_EQ(t.RowCount(), 11);
    EXPECT_EQ(t.Cells(3, 10), "row10");
    EXPECT_EQ(t.Cells(3, 11), "");
    t.SetRowCount(20);  // the rows that come back are empty
    EXPECT_EQ(t.Cells(3, 10), "row10");
    EXPECT_EQ(t.Cells(3, 11), "");
    EXPECT_EQ(t.Cells(3, 19), "");
}

// Ordinals get leading zeros up to four digits. From 10000 on they show all their digits, so 65535
// reads "65535".
TEST(StringTable, PaddedOrdinal) {
    const std::pair<int, const char*> cases[] = {
        {1, "0001"}, {42, "0042"}, {999, "0999"}, {9999, "9999"}, {10000, "10000"}, {65535, "65535"}};
    for (auto [i, want] : cases)
        EXPECT_EQ(PaddedOrdinal(i), want) << i;
}

TEST(StringIdConversion, AcceptsSignedDecimal32) {
    // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int, so negating it would give a wider type.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},
        {"77", 77},
        {"-1", -1},
        {"+5", 5},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(StringIdOf(text), want) << text;
}

TEST(StringIdConversion, RefusesEverythingElseWithTheCellInTheMessage) {
    // Refused are an empty or sign-only value, blanks on either side, trailing letters, hex, a
    // decimal point and any value outside the 32-bit range, however long. The thrown
    // ConversionError names the text in quotes.
    const char* cases[] = {"", "-", "+", " 1", "1 ", "1a", "0x10", "2147483648", "-2147483649",
                           "99999999999999999999", "1.0"};
    for (const char* text : cases) {
        try {
            StringIdOf(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const ConversionError& e) {
            std::string want = "'";
            want.append(text).append("' is not a valid integer value");
            EXPECT_EQ(std::string(e.what()), want);
        }
        // The output starts at 12345, so the check below proves that TryStringIdOf leaves it
        // untouched when it fails.
        int out = 12345;
        EXPECT_FALSE(TryStringIdOf(text, out));
        EXPECT_EQ(out, 12345);
    }
}

namespace {

// id and pos go into the block as four bytes each, lowest byte first. length never enters the
// block and is passed in FileIndex::lengths instead.
struct Entry {
    std::uint32_t id, pos, length;
};

// A table filled the way the reader fills one: a file's bytes in one block
// (here the texts first, then an index of the entries), rows read from it.
TStringTable FromFile(const std::string& texts, const std::vector<Entry>& entries) {
    // Each entry adds 8 bytes after the texts. With 14 bytes of texts and 10000 entries, the block
    // is 14 + 80000 = 80014 bytes and the index starts at offset 14.
    std::string block = texts;
    for (const Entry& e : entries)
        for (const std::uint32_t v : {e.id, e.pos})
            for (int k = 0; k < 4; ++k)
                block.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    // Row 0 is the header row. Its text cell is set before the block is adopted, and a later test
    // shows that AdoptFile keeps the header's cells.
    TStringTable t;
    t.SetCells(3, 0, "String Text");
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[block.size()]);
    std::memcpy(bytes.get(), block.data(), block.size());
    TStringTable::FileIndex index;
    index.offset = texts.size();
    for (const Entry& e : entries)
        index.lengths.push_back(e.length);
    // The table takes the byte buffer, its size and the index by move.
    t.AdoptFile(std::move(bytes), block.size(), std::move(index));
    return t;
}

}  // namespace

TEST(StringTable, RowsReadFromABlockShowTheirNumbersAndTexts) {
    const std::string texts("..Hello\0World\0", 14);
    // Every entry has StringID 7 at position 2 with length 5 by default, which is "Hello" in the
    // texts. rows[i] becomes table row i + 1, behind the header.
    std::vector<Entry> rows(10000, {7, 2, 5});
    // Position 4294967295 lies far beyond the block. The position cell still shows the full
    // unsigned value, while the text with length 0 reads empty.
    rows[0] = {0xFFFFFFFFu, 4294967295u, 0};
    rows[1] = {0x80000000u, 0, 0};
    rows[2] = {7, 8, 5};
    // Position 80012 with length 5 would run three bytes past the 80014-byte block, so the text
    // reads empty rather than partial.
    rows[3] = {7, 14 + 8 * 10000 - 2, 5};  // two bytes before the block's end
    const TStringTable t = FromFile(texts, rows);
    // 10000 entries plus the header row.
    ASSERT_EQ(t.RowCount(), 10001);
    struct Case {
        const char* what;
        int col, row;
        const char* want;
    } cases[] = {
        {"ordinal padded to four", 0, 1, "0001"},
        {"ordinal of four digits", 0, 9999, "9999"},
        {"ordinal of five digits", 0, 10000, "10000"},
        {"FF FF FF FF as -1", 1, 1, "-1"},
        {"lowest StringID", 1, 2, "-2147483648"},
        {"plain StringID", 1, 3, "7"},
        {"highest position", 2, 1, "4294967295"},
        {"position 0", 2, 2, "0"},
        {"position of a text", 2, 3, "8"},
        {"text from the block", 3, 3, "World"},
        {"text shared with another row", 3, 10000, "Hello"},
        {"empty text", 3, 2, ""},
        {"text beyond the block reads empty", 3, 1, ""},
        {"text reaching beyond the block reads empty", 3, 4, ""},
        {"header cell set", 3, 0, "String Text"},
        {"header cell never set", 0, 0, ""},
        {"beyond the last row", 1, 10001, ""},
        {"no such column", 4, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.Cells(c.col, c.row), c.want) << c.what;
}

TEST(StringTable, NumberViewsStayGoodWhileOtherCellsAreRead) {
    const TStringTable t = FromFile(std::string(400, 'x'), {{11, 100, 1}, {22, 200, 1}, {33, 300, 1}});
    // Cells returns string_views, and numeric cells are formatted text. These views must still
    // hold their text after every other cell has been read.
    const std::string_view id1 = t.Cells(1, 1), pos1 = t.Cells(2, 1), no1 = t.Cells(0, 1);
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < 4; ++c)
            (void)t.Cells(c, r);
    EXPECT_EQ(id1, "11");
    EXPECT_EQ(pos1, "100");
    EXPECT_EQ(no1, "0001");
    EXPECT_NE(t.Cells(1, 1), t.Cells(1, 2));
}

// The StringID as a number agrees with what its cell shows, whether the
// row is the file's or was set.
TEST(StringTable, StringIdAtReadsWhatTheCellShows) {
    // Rows 1 to 5 come from the block with IDs -1, the lowest int, 42, 7 and 8. Rows 4 and 5 are
    // then overwritten, and row 6 is added and set, so both sources of a StringID cell are
    // covered.
    TStringTable t = FromFile("abc", {{0xFFFFFFFFu, 0, 3}, {0x80000000u, 0, 3}, {42, 0, 3}, {7, 0, 3}, {8, 0, 3}});
    t.SetCells(1, 4, "not a number");
    t.SetCells(1, 5, "-12");
    t.SetRowCount(7);
    t.SetCells(1, 6, "99");
    // The loop runs from -1 to RowCount itself, so out-of-range rows and the header row 0 are
    // compared too. All of them read empty and must fail both ways.
    for (int row = -1; row <= t.RowCount(); ++row) {
        int fromCell = 0, direct = 0;
        const bool cellIsNumber = TryStringIdOf(t.Cells(1, row), fromCell);
        EXPECT_EQ(t.TryStringIdAt(row, direct), cellIsNumber) << row;
        if (cellIsNumber) {
            EXPECT_EQ(direct, fromCell) << row;
        }
    }
    int id = 0;
    ASSERT_TRUE(t.TryStringIdAt(1, id));
    EXPECT_EQ(id, -1);
    ASSERT_TRUE(t.TryStringIdAt(2, id));
    EXPECT_EQ(id, std::numeric_limits<std::int32_t>::min());
    ASSERT_TRUE(t.TryStringIdAt(5, id));
    EXPECT_EQ(id, -12);
    EXPECT_FALSE(t.TryStringIdAt(4, id));
    EXPECT_FALSE(t.TryStringIdAt(0, id));
}

TEST(StringTable, SetCellsTakesAnyTextInAnyColumnOfARowReadFromABlock) {
    // Row 1 reads "abc" (position 0, length 3) and row 2 reads "bc" (position 1, length 2).
    TStringTable t = FromFile("abc", {{5, 0, 3}, {6, 1, 2}});
    t.SetCells(1, 1, "not a number");
    t.SetCells(0, 2, "");
    t.SetCells(3, 2, "edited");
    EXPECT_EQ(t.Cells(1, 1), "not a number");
    // Overwriting row 1's StringID leaves its position and text still read from the block.
    EXPECT_EQ(t.Cells(2, 1), "0");
    EXPECT_EQ(t.Cells(3, 1), "abc");
    EXPECT_EQ(t.Cells(0, 2), "");
    EXPECT_EQ(t.Cells(1, 2), "6");
    EXPECT_EQ(t.Cells(3, 2), "edited");

    // A copy is a table of its own.
    TStringTable copy = t;
    copy.SetCells(3, 1, "copy");
    EXPECT_EQ(t.Cells(3, 1), "abc");
    EXPECT_EQ(copy.Cells(3, 1), "copy");
    EXPECT_EQ(copy.Cells(1, 2), "6");

    // Swapping exchanges everything, the block included.
    TStringTable other(5);
    other.SetCells(3, 4, "other");
    // After the swap, other holds the block together with the edits made before.
    t.swap(other);
    EXPECT_EQ(t.RowCount(), 5);
    EXPECT_EQ(t.Cells(3, 4), "other");
    EXPECT_EQ(other.Cells(3, 1), "abc");
    EXPECT_EQ(other.Cells(3, 2), "edited");
}

TEST(StringTable, RowsThatComeBackAfterALowerCountAreEmpty) {
    // Row 3's text comes from position 2 with length 1. Both it and its StringID are edited before
    // the table shrinks to three rows.
    TStringTable t = FromFile("abc", {{5, 0, 3}, {6, 1, 2}, {7, 2, 1}});
    t.SetCells(3, 3, "edited");
    t.SetCells(1, 3, "x");
    t.SetRowCount(3);
    EXPECT_EQ(t.Cells(3, 2), "bc");
    // Growing back to six rows brings rows 3 to 5 back empty in every column, the ordinal
    // included, while block row 2 still shows its ordinal.
    t.SetRowCount(6);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.Cells(c, 3), "") << c;
        EXPECT_EQ(t.Cells(c, 5), "") << c;
    }
    EXPECT_EQ(t.Cells(0, 2), "0002");
    t.SetCells(3, 5, "new");
    EXPECT_EQ(t.Cells(3, 5), "new");
    // A row set after the grow shows only the cell that was set.
    EXPECT_EQ(t.Cells(1, 5), "");
}

TEST(StringTable, AnIndexOutsideTheBlockIsRefusedAndLeavesTheTableAsItWas) {
    TStringTable t = FromFile("abc", {{5, 0, 3}});
    t.SetCells(0, 0, "Str.No");
    t.SetCells(3, 1, "edited");
    struct Case {
        const char* what;
        std::size_t size, offset, entries;
    } cases[] = {
        {"index starts beyond the block", 8, 9, 0},
        {"last entry cut short", 15, 0, 2},
        {"last entry one byte beyond", 16, 1, 2},
        {"offset near the top of size_t", 8, SIZE_MAX - 3, 1},
    };
    // Each index entry takes 8 bytes, so the index needs offset + 8 × entries bytes. 9 > 8, 0 + 16
    // > 15 and 1 + 16 > 16 are refused, and SIZE_MAX - 3 + 8 would wrap around to a small sum that
    // must still be refused.
    for (const Case& c : cases) {
        TStringTable::FileIndex index;
        index.offset = c.offset;
        index.lengths.assign(c.entries, 0);
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[c.size]());
        // A refused index throws std::out_of_range and leaves the row count, the edited text and
        // the block's StringID as they were.
        EXPECT_THROW(t.AdoptFile(std::move(bytes), c.size, std::move(index)), std::out_of_range) << c.what;
        EXPECT_EQ(t.RowCount(), 2) << c.what;
        EXPECT_EQ(t.Cells(3, 1), "edited") << c.what;
        EXPECT_EQ(t.Cells(1, 1), "5") << c.what;
    }

    // An index that ends exactly at the block's end is taken; the rows it
    // replaces lose their own cells, the header row keeps them.
    TStringTable::FileIndex index;
    // Offset 8 plus one 8-byte entry ends exactly at byte 16. Byte 8 is the lowest byte of the
    // entry's StringID, so row 1 reads 9. Its position and length are 0, so its text reads empty.
    index.offset = 8;
    index.lengths.assign(1, 0);
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[16]());
    bytes[8] = 9;
    t.AdoptFile(std::move(bytes), 16, std::move(index));
    EXPECT_EQ(t.RowCount(), 2);
    EXPECT_EQ(t.Cells(0, 0), "Str.No");
    EXPECT_EQ(t.Cells(1, 1), "9");
    EXPECT_EQ(t.Cells(3, 1), "");
}

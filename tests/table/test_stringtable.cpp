#include <gtest/gtest.h>

#include "table/StringTable.h"

TEST(StringTable, StartsWithEmptyCells) {
    TStringTable t(2);
    EXPECT_EQ(t.RowCount(), 2);
    for (int c = 0; c < TStringTable::ColCount; ++c)
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(t.Cells(c, r), "");
}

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
    t.SetRowCount(11);
    EXPECT_EQ(t.RowCount(), 11);
    EXPECT_EQ(t.Cells(3, 10), "row10");
    EXPECT_EQ(t.Cells(3, 11), "");
    t.SetRowCount(20);  // the rows that come back are empty
    EXPECT_EQ(t.Cells(3, 10), "row10");
    EXPECT_EQ(t.Cells(3, 11), "");
    EXPECT_EQ(t.Cells(3, 19), "");
}

TEST(StringTable, PaddedOrdinal) {
    const std::pair<int, const char*> cases[] = {
        {1, "0001"}, {42, "0042"}, {999, "0999"}, {9999, "9999"}, {10000, "10000"}, {65535, "65535"}};
    for (auto [i, want] : cases)
        EXPECT_EQ(PaddedOrdinal(i), want) << i;
}

TEST(StringIdConversion, AcceptsSignedDecimal32) {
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
        int out = 12345;
        EXPECT_FALSE(TryStringIdOf(text, out));
        EXPECT_EQ(out, 12345);
    }
}

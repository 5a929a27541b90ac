// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/Merge.h"
#include "table/StringTable.h"

namespace {

// A table as the reader leaves it: captions in row 0, one row per ID, texts
// "<prefix><row>" so every copy can be traced back to its import row.
TStringTable MakeTable(const std::vector<std::string>& ids, const std::string& prefix) {
    // One row more than there are IDs, because row 0 holds the captions; the calls give the column
    // first and the row second.
    TStringTable t(static_cast<int>(ids.size()) + 1);
    t.SetCells(0, 0, "Str.No");
    t.SetCells(1, 0, "StringID");
    t.SetCells(2, 0, "StringPos");
    t.SetCells(3, 0, "String Text");
    for (int r = 1; r <= static_cast<int>(ids.size()); ++r) {
        t.SetCells(0, r, PaddedOrdinal(r));
        t.SetCells(1, r, ids[static_cast<size_t>(r - 1)]);
        // StringPos values like 8, 16, 24 are never touched by the merge, so the check against a
        // freshly built table below proves that column 2 stayed as it was.
        t.SetCells(2, r, std::to_string(8 * r));
        t.SetCells(3, r, prefix + std::to_string(r));
    }
    return t;
}

// Collects column 3 from row 1 onward, skipping the caption row. A table with no strings yields an
// empty vector, which matches the empty expectation of the last case.
std::vector<std::string> Texts(const TStringTable& t) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(3, r));
    return out;
}

struct MergeCase {
    const char* name;
    std::vector<std::string> mainIds;
    std::vector<std::string> importIds;
    // top and bottom are the first and last selected rows of the import table, both included. When
    // top is greater than bottom, as in the "empty selection" case, nothing is selected.
    int top;
    int bottom;
    // steps is the expected loop count. It can differ from the number of copies: main 1,2,3,5
    // against import 3,5 takes 3 steps, and import rows 1 and 2 land in main rows 3 and 4.
    int steps;
    // The main table's texts afterwards: "M<row>" untouched, "I<row>" copied
    // from that import row.
    std::vector<std::string> texts;
};

}  // namespace

TEST(Merge, CasesByStringId) {
    // The signed cases work like this. Against main -1,0,1, the import 0,1,-1 copies only into
    // rows 2 and 3, because -1 comes after 1 in that import. The strictly descending import 5,3,1
    // copies only its first row into main row 5, after 6 steps.
    const MergeCase cases[] = {
        {"gap in the main table: 3 steps, 2 copies", {"1", "2", "3", "5"}, {"3", "5"}, 1, 2, 3,
         {"M1", "M2", "I1", "I2"}},
        {"second import row outside the selection", {"5"}, {"3", "5"}, 1, 1, 1, {"M1"}},
        {"one selected row copies at most that one", {"1", "2", "3"}, {"1", "2", "3"}, 2, 2, 1,
         {"M1", "I2", "M3"}},
        {"import IDs all above the main ones", {"1", "2"}, {"10", "20"}, 1, 2, 2, {"M1", "M2"}},
        {"strictly descending import copies its first row only", {"1", "2", "3", "4", "5"},
         {"5", "3", "1"}, 1, 3, 6, {"M1", "M2", "M3", "M4", "I1"}},
        {"-1 comes before 0", {"-1", "0", "1"}, {"-1", "0", "1"}, 1, 3, 3, {"I1", "I2", "I3"}},
        {"unsigned order misses -1", {"-1", "0", "1"}, {"0", "1", "-1"}, 1, 3, 3, {"M1", "I1", "I2"}},
        {"IDs compare as numbers, not as text", {"2", "10"}, {"10"}, 1, 1, 1, {"M1", "I1"}},
        {"the ends of the 32-bit range", {"-2147483648", "0", "2147483647"},
         {"-2147483648", "2147483647"}, 1, 2, 3, {"I1", "M2", "I2"}},
        {"rows outside the selection are never touched", {"1", "2", "3", "4", "5", "6"},
         {"1", "2", "3", "4", "5", "6"}, 2, 4, 3, {"M1", "I2", "I3", "I4", "M5", "M6"}},
        {"main rows below the first selected ID are passed one per step", {"1", "2", "3", "4", "9"},
         {"9"}, 1, 1, 4, {"M1", "M2", "M3", "M4", "I1"}},
        {"import ID missing from the main table is skipped", {"1", "3", "5"}, {"1", "2", "5"}, 1, 3, 4,
         {"I1", "M2", "I3"}},
        {"same number written differently: no match, and the merge moves on", {"7", "8"}, {"+7", "8"},
         1, 2, 2, {"M1", "I2"}},
        {"empty selection", {"1", "2"}, {"1", "2"}, 2, 1, 0, {"M1", "M2"}},
        {"main table without strings", {}, {"1", "2"}, 1, 2, 0, {}},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStringTable main = MakeTable(c.mainIds, "M");
        const TStringTable import = MakeTable(c.importIds, "I");
        // Kept as a copy so the import table can be compared afterwards. This shows the merge only
        // reads it.
        const TStringTable importBefore = import;

        const MergeResult r = MergeByStringId(main, import, c.top, c.bottom);

        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(Texts(main), c.texts);
        int copied = 0, first = 0, last = 0;
        for (int row = 1; row < main.RowCount(); ++row) {
            // Copied rows are found by the "I" prefix that MakeTable gives every import text.
            // Reading [0] assumes the text is not empty, which holds for all texts built here.
            if (main.Cells(3, row)[0] == 'I') {
                ++copied;
                // A first of 0 means no copy has been seen yet. Rows start at 1, so 0 is never a
                // real row, and a result of 0 for firstRow and lastRow means nothing was copied.
                if (first == 0)
                    first = row;
                last = row;
            }
        }
        EXPECT_EQ(r.copied, copied);
        EXPECT_EQ(r.firstRow, first);
        EXPECT_EQ(r.lastRow, last);
        // Only column 3 of the main table is written; the import table is read only.
        for (int row = 0; row < main.RowCount(); ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(main.Cells(col, row), MakeTable(c.mainIds, "M").Cells(col, row));
        EXPECT_EQ(Texts(import), Texts(importBefore));
        // The merge only overwrites cells and never adds or removes rows.
        EXPECT_EQ(main.RowCount(), static_cast<int>(c.mainIds.size()) + 1);
    }
}

// The status line reports texts copied, not steps: 1,2,3,5 against 3,5 takes
// three steps and copies two texts.
TEST(Merge, StatusCountsCopiesNotSteps) {
    TStringTable main = MakeTable({"1", "2", "3", "5"}, "M");
    const TStringTable import = MakeTable({"3", "5"}, "I");
    const MergeResult r = MergeByStringId(main, import, 1, 2);
    EXPECT_EQ(r.steps, 3);
    EXPECT_EQ(r.copied, 2);
    // The status is built from the copy count, so a merge that takes steps but copies nothing
    // still reports 0.
    EXPECT_EQ(ImportResultStatus(r.copied), "2 strings imported.");
    EXPECT_EQ(ImportResultStatus(0), "0 strings imported.");
}

// A repeated import ID writes the same main row again; each copy counts.
TEST(Merge, RepeatedImportIdCopiesAgainIntoTheSameRow) {
    TStringTable main = MakeTable({"1", "2"}, "M");
    // Both import rows carry ID 2, so the second copy overwrites the first in main row 2. copied
    // is 2 even though only one main row changed.
    const TStringTable import = MakeTable({"2", "2"}, "I");
    const MergeResult r = MergeByStringId(main, import, 1, 2);
    EXPECT_EQ(Texts(main), (std::vector<std::string>{"M1", "I2"}));
    EXPECT_EQ(r.copied, 2);
    EXPECT_EQ(r.firstRow, 2);
    EXPECT_EQ(r.lastRow, 2);
}

TEST(Merge, CopiesTextsByteForByte) {
    TStringTable main = MakeTable({"7"}, "M");
    TStringTable import = MakeTable({"7"}, "I");
    // The explicit length keeps the embedded NUL and the bytes after it. A C-string constructor
    // would stop right after "B". The CR/LF pair and the bytes above 0x7F must also survive
    // unchanged.
    const std::string text("A\r\nB\0C\xFF\x81 long enough to need its own buffer on the heap", 52);
    import.SetCells(3, 1, text);
    MergeByStringId(main, import, 1, 1);
    EXPECT_EQ(main.Cells(3, 1), text);
}

TEST(Merge, CaptionEveryHundredSteps) {
    // One import ID above all main IDs: one step per main row.
    const std::pair<int, std::vector<int>> cases[] = {
        {1, {0}}, {100, {0}}, {101, {0, 100}}, {200, {0, 100}}, {201, {0, 100, 200}}, {250, {0, 100, 200}},
    };
    // The callback gets the step count at every hundredth step. With 101 rows the calls are 0 and
    // 100, but with 100 rows only 0, so a call for n happens only when another step follows it.
    for (const auto& [rows, want] : cases) {
        std::vector<std::string> ids;
        for (int i = 1; i <= rows; ++i)
            ids.push_back(std::to_string(i));
        TStringTable main = MakeTable(ids, "M");
        const TStringTable import = MakeTable({"100000"}, "I");
        std::vector<int> calls;
        const MergeResult r = MergeByStringId(main, import, 1, 1, [&](int n) { calls.push_back(n); });
        EXPECT_EQ(r.steps, rows);
        EXPECT_EQ(calls, want) << rows << " steps";
    }
}

TEST(Merge, CaptionTexts) {
    // The caption has three spaces before the dash, and the count is printed as is, with no
    // padding.
    EXPECT_EQ(ImportProgressCaption(0), "Import strings   - 0 strings examined...");
    EXPECT_EQ(ImportProgressCaption(100), "Import strings   - 100 strings examined...");
    EXPECT_EQ(ImportProgressCaption(200), "Import strings   - 200 strings examined...");
}

// A StringID cell that is not a number stops the merge; what was copied stays
// and the result says how far it got.
TEST(Merge, ConversionErrorKeepsEarlierCopies) {
    struct ErrorCase {
        const char* name;
        std::vector<std::string> mainIds;
        std::vector<std::string> importIds;
        int top, bottom;
        const char* message;
        int steps, copied, first, last;
        std::vector<std::string> texts;
    };
    // "2147483648" is one past the largest 32-bit int, so the conversion fails before any step. A
    // top of 0 reads the caption "StringID" as an ID. A bottom past the last import row reads an
    // empty cell.
    const ErrorCase cases[] = {
        {"empty main cell", {"1", "2", "", "4"}, {"1", "2", "3", "4"}, 1, 4,
         "'' is not a valid integer value", 3, 2, 1, 2, {"I1", "I2", "M3", "M4"}},
        {"empty import cell (a row no read has filled)", {"1", "2", "3"}, {"1", "", "3"}, 1, 3,
         "'' is not a valid integer value", 1, 1, 1, 1, {"I1", "M2", "M3"}},
        {"not a number", {"1", "x7"}, {"1", "2"}, 1, 2, "'x7' is not a valid integer value", 2, 1, 1, 1,
         {"I1", "M2"}},
        {"out of the 32-bit range", {"2147483648"}, {"1"}, 1, 1,
         "'2147483648' is not a valid integer value", 0, 0, 0, 0, {"M1"}},
        {"selection takes in the header row", {"1"}, {"1"}, 0, 1, "'StringID' is not a valid integer value",
         0, 0, 0, 0, {"M1"}},
        {"selection past the import table's end", {"1", "2"}, {"1"}, 1, 2, "'' is not a valid integer value",
         1, 1, 1, 1, {"I1", "M2"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStringTable main = MakeTable(c.mainIds, "M");
        const TStringTable import = MakeTable(c.importIds, "I");
        // A result declared outside the try lets the partial counts survive the exception.
        MergeResult r;
        r.steps = 999;  // overwritten by the merge
        try {
            // This overload fills r as it goes, so steps, copies and first and last rows reflect
            // the progress made up to the failing row.
            MergeByStringId(main, import, c.top, c.bottom, r);
            // Every case here must throw, so reaching this line is a test failure.
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(r.copied, c.copied);
        EXPECT_EQ(r.firstRow, c.first);
        EXPECT_EQ(r.lastRow, c.last);
        EXPECT_EQ(Texts(main), c.texts);
    }
}

// Two full-size tables with every ID matching: one text per main row, and
// about one step per row.
TEST(Merge, FullSizeTablesAllMatching) {
    std::vector<std::string> ids;
    for (int i = 0; i < 65535; ++i)
        ids.push_back(std::to_string(i * 3 - 90000));
    TStringTable main = MakeTable(ids, "M");
    const TStringTable import = MakeTable(ids, "I");
    std::vector<int> calls;
    const MergeResult r = MergeByStringId(main, import, 1, 65535, [&](int n) { calls.push_back(n); });
    EXPECT_EQ(r.copied, 65535);
    EXPECT_EQ(r.steps, 65535);
    EXPECT_EQ(r.firstRow, 1);
    EXPECT_EQ(r.lastRow, 65535);
    EXPECT_EQ(Texts(main), Texts(import));
    // The calls come at 0, 100, …, 65500, which is 65500 / 100 + 1 = 656 calls. The 35 steps after
    // 65500 do not reach the next hundred.
    ASSERT_EQ(calls.size(), 656u);
    EXPECT_EQ(calls.back(), 65500);
}

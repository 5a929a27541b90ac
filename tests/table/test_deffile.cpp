// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <csignal>
#include <sys/wait.h>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "DefBytes.h"
#include "table/DefFile.h"

namespace {

// Logs every progress call as a short line, so sequences can be compared.
class RecordingProgress : public ProgressDisplay {
public:
    std::vector<std::string> log;
    // visible keeps the last ShowProgress value, so a test can see whether a failed load or save
    // left the display shown.
    bool visible = false;
    void ShowProgress(bool v) override {
        visible = v;
        log.push_back(v ? "show" : "hide");
    }
    void SetGauge(int p) override { log.push_back("gauge " + std::to_string(p)); }
    void SetStatus(const std::string& t) override { log.push_back("status " + t); }
    void RepaintStatus() override { log.push_back("repaint status"); }
    void RepaintGauge() override { log.push_back("repaint gauge"); }
};

using testdef::defBytes;
using testdef::Entry;
using testdef::putU32;

// Ids are i × 10 and texts are "text i". With their NULs, "text 1" to "text 9" take 7 bytes each
// and "text 10" to "text 99" take 8.
std::string numbered(int n) {
    std::vector<Entry> e;
    for (int i = 1; i <= n; ++i)
        e.push_back({static_cast<std::uint32_t>(i * 10), "text " + std::to_string(i)});
    return defBytes(e);
}

class DefFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/darvel-test.XXXXXX";
        // Each test gets its own fresh directory from mkdtemp, so entries() sees only what that
        // test made.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The write hook is reset here as well. A test that fails while failingWrite is installed
        // then does not pass it on to the next test.
        deffile_testing::SetWriteFunction(nullptr);
        // Read-only files and folders a test made are given write permission first, so that rm -rf
        // can remove them.
        std::string cmd = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed back for loading.
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Lists the test directory without "." and "..". This lets a test show that a failed save left
    // no temporary file beside its target.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }
    // Returns the message of a DefFileError, or "" when the load succeeds. Any other exception
    // passes on to the test.
    std::string loadError(const std::string& p, TStringTable& t) {
        try {
            LoadDefFile(p, t, progress);
        } catch (const DefFileError& e) {
            return e.what();
        }
        return "";
    }
    // Catches std::runtime_error rather than only DefFileError. The save tests expect messages
    // from this for open errors, write errors, size refusals and bad cells.
    std::string saveError(const std::string& p, const TStringTable& t) {
        try {
            SaveToFile(p, t, progress);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    std::string dir;
    RecordingProgress progress;
};

// Parses bytes straight from memory, with no file and no progress shown, for tests that only need
// the resulting table.
TStringTable loaded(const std::string& bytes) {
    NullProgressDisplay none;
    TStringTable t;
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, none);
    return t;
}

}  // namespace

TEST_F(DefFileTest, LoadFillsHeaderOrdinalsIdsPositionsAndTexts) {
    // Ids 0xFFFFFFFF and 0x80000000 come back as -1 and -2147483648, so the StringID column shows
    // the word as a signed 32-bit value.
    const std::string p = write("a.def", defBytes({{7, "Hello"}, {0xFFFFFFFFu, ""}, {0x80000000u, "EndOfFile!"}}));
    TStringTable t;
    LoadDefFile(p, t, progress);
    ASSERT_EQ(t.RowCount(), 4);
    const char* header[] = {"Str.No", "StringID", "StringPos", "String Text"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(t.Cells(c, 0), header[c]);
    // Cells takes the column first, then the row. Row 0 is the header, and the ordinal is padded
    // to four digits.
    EXPECT_EQ(t.Cells(0, 1), "0001");
    EXPECT_EQ(t.Cells(1, 1), "7");
    // Three entries put the texts at 8 + 8 × 3 = 32. "Hello" and its NUL take 6 bytes, so the
    // empty text sits at 38 and the last text at 39.
    EXPECT_EQ(t.Cells(2, 1), "32");
    EXPECT_EQ(t.Cells(3, 1), "Hello");
    EXPECT_EQ(t.Cells(1, 2), "-1");
    EXPECT_EQ(t.Cells(2, 2), "38");
    EXPECT_EQ(t.Cells(3, 2), "");
    EXPECT_EQ(t.Cells(0, 3), "0003");
    EXPECT_EQ(t.Cells(1, 3), "-2147483648");
    EXPECT_EQ(t.Cells(3, 3), "EndOfFile!");
    // LoadDefFile brackets the parse: it shows the display and sets the gauge to 0 first, and sets
    // "File loaded" just before hiding the display.
    EXPECT_EQ(progress.log.front(), "show");
    EXPECT_EQ(progress.log[1], "gauge 0");
    EXPECT_EQ(progress.log[progress.log.size() - 2], "status File loaded");
    EXPECT_EQ(progress.log.back(), "hide");
}

TEST_F(DefFileTest, CountOfZeroLeavesOnlyTheHeaderRow) {
    // The table starts with 501 rows. A count of 0 must cut it down to the header row alone, not
    // just empty the cells and keep the rows.
    TStringTable t(501);
    LoadDefFile(write("zero.def", std::string(8, '\0')), t, progress);
    EXPECT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.Cells(3, 0), "String Text");
    EXPECT_EQ(t.Cells(3, 1), "");
    EXPECT_EQ(progress.log[progress.log.size() - 2], "status File loaded");
}

TEST_F(DefFileTest, ShorterFileAfterLongerOneLeavesNoOldRows) {
    TStringTable t;
    LoadDefFile(write("500.def", numbered(500)), t, progress);
    LoadDefFile(write("10.def", numbered(10)), t, progress);
    // Rows beyond the new count are removed, not just emptied. RowCount falls to 11, and cells
    // past the last row read as "".
    EXPECT_EQ(t.RowCount(), 11);
    EXPECT_EQ(t.Cells(3, 10), "text 10");
    EXPECT_EQ(t.Cells(3, 11), "");
    EXPECT_EQ(t.Cells(3, 400), "");
}

TEST(DefFileParse, ByteFilterDropsControlBytesButKeepsLineBreaksAndFF) {
    // Every byte value 0x01..0xFF in one text: LF, CR and 0x15..0xFF survive.
    std::string all;
    for (int b = 1; b <= 0xFF; ++b)
        all.push_back(static_cast<char>(b));
    // LF (0x0A) comes before CR (0x0D), as in the input, followed by every byte from 0x15 to 0xFF.
    std::string kept = "\n\r";
    for (int b = 0x15; b <= 0xFF; ++b)
        kept.push_back(static_cast<char>(b));
    const TStringTable t = loaded(defBytes({{1, "A\r\nB\rC\nD"}, {2, all}, {3, "\x14\x15\xFE\xFF"}}));
    EXPECT_EQ(t.Cells(3, 1), "A\r\nB\rC\nD");
    EXPECT_EQ(t.Cells(3, 2), kept);
    // 0x14 is the highest dropped byte and 0x15 the lowest kept one.
    EXPECT_EQ(t.Cells(3, 3), "\x15\xFE\xFF");
}

TEST(DefFileParse, TellsHowManyBytesInHowManyTextsItDropped) {
    // 18 of 0x01..0x14 are dropped (not LF, not CR); a shared text counts for
    // each entry that shows it.
    std::string all;
    for (int b = 1; b <= 0x14; ++b)
        all.push_back(static_cast<char>(b));
    // Three entries put the texts at 8 + 24 = 32. Entries 1 and 2 both point at "a\x01b" at 32,
    // and entry 3 points at "\r\n\xFF" at 36.
    std::string shared;
    putU32(shared, 3);
    putU32(shared, 0);
    for (std::uint32_t i = 1; i <= 3; ++i) {
        putU32(shared, i);
        putU32(shared, i == 3 ? 36 : 32);
    }
    shared += std::string("a\x01" "b\0", 4) + std::string("\r\n\xFF\0", 4);
    // The first text of the second case loses 18 of its 20 bytes, and the third text loses 0x14
    // and 0x01, giving 20 bytes in 2 texts. The shared 0x01 counts once per entry, giving 2 bytes
    // in 2 texts. The Cyrillic text's bytes of 0x80 and above, and 0xFF, are kept.
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t bytesDropped;
        int textsDropped;
    } cases[] = {
        {"nothing dropped", defBytes({{1, "plain"}, {2, "Нова\xFF"}, {3, "two\r\nlines"}}), 0, 0},
        {"control bytes in two texts", defBytes({{1, all}, {2, "x"}, {3, "\x14y\x01"}}), 20, 2},
        {"a shared text counts per entry", shared, 2, 2},
        {"in a later block of many texts", defBytes([] {
             // Only row 650 holds dropped bytes, two of them, far past the first rows.
             std::vector<Entry> e;
             for (int i = 1; i <= 700; ++i)
                 e.push_back({static_cast<std::uint32_t>(i), i == 650 ? "z\x02z\x03" : "t"});
             return e;
         }()),
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStringTable t;
        NullProgressDisplay none;
        // The prefilled values show that the parse replaces the counts rather than adding to them.
        DroppedBytes dropped{99, 99};  // whatever it held is replaced
        ParseDefFile(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), t, none, &dropped);
        EXPECT_EQ(dropped.bytes, c.bytesDropped);
        EXPECT_EQ(dropped.texts, c.textsDropped);
    }
}

TEST(DefFileParse, BackToBackTextsWithSurprisesInside) {
    // The usual layout, texts back to back, but with something a quick pass
    // over all texts could miss: each case must read as a text-by-text reader
    // would.
    const std::string longText(5000, 'x');  // longer than one pass's counters hold
    // More rows than one block of the quick pass checks, with the surprise
    // in a later block.
    auto many = [](int surpriseAt, const std::string& surprise) {
        // Row surpriseAt holds the given text and every other row holds "i t", 700 rows in all.
        std::vector<Entry> e;
        for (int i = 1; i <= 700; ++i)
            e.push_back({static_cast<std::uint32_t>(i), i == surpriseAt ? surprise : std::to_string(i).append(" t")});
        return e;
    };
    // The rows as the reader should show them, with the surprise row as it reads back.
    auto manyWant = [](int surpriseAt, const std::string& read) {
        std::vector<std::string> w;
        for (int i = 1; i <= 700; ++i)
            w.push_back(i == surpriseAt ? read : std::to_string(i).append(" t"));
        return w;
    };
    // A NUL inside a text ends it there. The next entry's offset still points past every byte
    // defBytes wrote, so "ab\0cd" reads as "ab" and the next row still reads "ef".
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::vector<std::string> want;
    } cases[] = {
        {"NUL inside the first text", {{1, std::string("ab\0cd", 5)}, {2, "ef"}}, {"ab", "ef"}},
        {"NUL inside a middle text", {{1, "a"}, {2, std::string("b\0\0c", 4)}, {3, "d"}}, {"a", "b", "d"}},
        {"dropped byte only in the last text", {{1, longText}, {2, "y\x01z"}}, {longText, "yz"}},
        {"dropped byte after a long text", {{1, longText + "\x13"}, {2, "q"}}, {longText, "q"}},
        {"line breaks and 0xFF are kept", {{1, longText + "\r\n\xFF"}, {2, "\n"}, {3, "\r"}},
         {longText + "\r\n\xFF", "\n", "\r"}},
        {"empty texts", {{1, ""}, {2, ""}, {3, "r"}}, {"", "", "r"}},
        {"long clean texts", {{1, longText}, {2, longText}, {3, ""}}, {longText, longText, ""}},
        {"NUL inside a text of a later block", many(600, std::string("u\0v", 3)), manyWant(600, "u")},
        {"dropped byte in a text of a later block", many(513, "w\x02x"), manyWant(513, "wx")},
        {"dropped byte in the last of many texts", many(700, "\x11y"), manyWant(700, "y")},
        {"0xFF, CR and LF in a text of a later block", many(600, "\xFF\r\n"), manyWant(600, "\xFF\r\n")},
    };
    for (const Case& c : cases) {
        const TStringTable t = loaded(defBytes(c.entries));
        // Each case must give one row per entry plus the header row.
        ASSERT_EQ(t.RowCount(), static_cast<int>(c.want.size()) + 1) << c.what;
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(t.Cells(3, static_cast<int>(i) + 1), c.want[i]) << c.what << ", row " << i + 1;
    }
}

TEST(DefFileParse, EntriesMayShareATextAndPointAnywhere) {
    // Texts out of order, two entries on one offset, a gap of junk between.
    std::string s;
    // The texts lie at 32 ("second" and its NUL, 32 to 38), with a junk byte at 39 and "first" at
    // 40. Entries 1 and 3 both point at 40.
    putU32(s, 3);
    putU32(s, 0);
    putU32(s, 1);
    putU32(s, 40);
    putU32(s, 2);
    putU32(s, 32);
    putU32(s, 3);
    putU32(s, 40);
    s += "second";
    s.push_back('\0');
    s.push_back('X');  // 39: never read
    s += "first";
    s.push_back('\0');
    const TStringTable t = loaded(s);
    EXPECT_EQ(t.Cells(3, 1), "first");
    EXPECT_EQ(t.Cells(3, 2), "second");
    EXPECT_EQ(t.Cells(3, 3), "first");
    // Row 3 keeps the offset of 40 it was read from.
    EXPECT_EQ(t.Cells(2, 3), "40");
    // Written back, the shared text is stored twice, back to back.
    NullProgressDisplay none;
    // The writer lays the texts out again in row order, one copy per row. That gives 8 + 24 bytes
    // for the header and index, then "first", "second" and "first" with their NULs: 6 + 7 + 6.
    const std::string out = BuildDefFile(t, none);
    EXPECT_EQ(out.size(), 8u + 24 + 6 + 7 + 6);
    EXPECT_EQ(out.substr(32), std::string("first\0second\0first\0", 19));
}

TEST_F(DefFileTest, RoundTripKeepsTextsAndIdsAndLaysOutPositionsAfresh) {
    // Five rows: the header row 0 and four data rows. ids[0] and texts[0] are never used.
    TStringTable t(5);
    const char* ids[] = {"", "-1", "0", "2147483647", "-2147483648"};
    const char* texts[] = {"", "", "x", "line one\r\nline two", "\xE9l\xE9t \x80 \xFE"};
    for (int r = 1; r < 5; ++r) {
        t.SetCells(0, r, PaddedOrdinal(r));
        t.SetCells(1, r, ids[r]);
        t.SetCells(2, r, "999");  // stale positions play no part
        t.SetCells(3, r, texts[r]);
    }
    const std::string p = path("out.def");
    SaveToFile(p, t, progress);
    const std::string bytes = read(p);
    // 8 + 8N + sum(len + 1)
    std::size_t want = 8 + 8 * 4;
    for (int r = 1; r < 5; ++r)
        want += std::string(texts[r]).size() + 1;
    EXPECT_EQ(bytes.size(), want);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x04\0\0\0\0\0\0\0", 8));
    // The first index entry holds id -1 and offset 0x28, which is 40, just past the 4-entry index.
    EXPECT_EQ(bytes.substr(8, 8), std::string("\xFF\xFF\xFF\xFF\x28\0\0\0", 8));  // -1 back as FF FF FF FF, first text at 40
    EXPECT_EQ(progress.log.back(), "status File saved successfull");

    TStringTable back;
    LoadDefFile(p, back, progress);
    ASSERT_EQ(back.RowCount(), 5);
    // Positions are laid out afresh from 40: 40, 41, 43 and 62. Whatever stood in column 2 before
    // plays no part.
    std::size_t pos = 40;
    for (int r = 1; r < 5; ++r) {
        EXPECT_EQ(back.Cells(1, r), t.Cells(1, r));
        EXPECT_EQ(back.Cells(2, r), std::to_string(pos));
        pos += std::string(texts[r]).size() + 1;
    }
    EXPECT_EQ(back.Cells(3, 3), texts[3]);  // the line break the editor writes comes back
    EXPECT_EQ(back.Cells(3, 4), texts[4]);
}

TEST_F(DefFileTest, ACyrillicFileOpensAndSavesUnchanged) {
    // "Новая игра" in windows-1251: its "я" is the byte 0xFF.
    const std::string newGame = "\xCD\xEE\xE2\xE0\xFF \xE8\xE3\xF0\xE0";
    // A text of 0xFF bytes is read as text like any other. The layout is the writer's and nothing
    // is dropped, so a save must give the same bytes back.
    const std::string original = defBytes({{1, newGame}, {2, "\xFF\xFF"}, {3, "две\r\nстроки"}});
    const std::string p = write("ru.def", original);
    TStringTable t;
    // Both counts must be reset to 0 when nothing is dropped.
    DroppedBytes dropped{1, 1};
    LoadDefFile(p, t, progress, &dropped);
    EXPECT_EQ(t.Cells(3, 1), newGame);
    EXPECT_EQ(dropped.bytes, 0u);
    EXPECT_EQ(dropped.texts, 0);
    SaveToFile(p, t, progress);
    EXPECT_EQ(read(p), original);
}

TEST_F(DefFileTest, ReportingWhatWasDroppedLeavesTheProgressAsItWas) {
    // The same calls, in the same order, with or without asking what was
    // dropped, for a file the quick pass reads and for one it cannot.
    for (const std::string& bytes : {numbered(250), defBytes({{1, "a\x01"}, {2, "b"}})}) {
        const std::string p = write("p.def", bytes);
        TStringTable t;
        progress.log.clear();
        LoadDefFile(p, t, progress);
        const std::vector<std::string> without = progress.log;
        progress.log.clear();
        DroppedBytes dropped;
        LoadDefFile(p, t, progress, &dropped);
        EXPECT_EQ(progress.log, without);
    }
    // A load that fails leaves what the caller had.
    TStringTable t;
    // A failed load leaves DroppedBytes as it was. "abc" is too short even for the 8-byte header.
    DroppedBytes dropped{5, 1};
    EXPECT_THROW(LoadDefFile(write("short.def", "abc"), t, progress, &dropped), DefFileError);
    EXPECT_EQ(dropped.bytes, 5u);
    EXPECT_EQ(dropped.texts, 1);
}

TEST(DefFileProgress, ReadingAndWritingTwoHundredFiftyStrings) {
    RecordingProgress rec;
    TStringTable t;
    const std::string bytes = numbered(250);
    // ParseDefFile alone never shows or hides the display; only LoadDefFile does.
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, rec);
    // There is a status and a gauge every 100 rows. 100 of 250 gives 40 and 200 of 250 gives 80,
    // and the last 50 rows report nothing.
    const std::vector<std::string> reading = {
        "status Reading string : 0100", "repaint status", "gauge 40", "repaint gauge",
        "status Reading string : 0200", "repaint status", "gauge 80", "repaint gauge"};
    EXPECT_EQ(rec.log, reading);

    rec.log.clear();
    BuildDefFile(t, rec);
    // The writer's gauges run 20 and 40 before the rows, then 70 and 90, with a status at rows 100
    // and 200 and no status repaint.
    const std::vector<std::string> writing = {
        "gauge 20", "repaint gauge", "gauge 40", "repaint gauge",
        "status Saving string : 100", "gauge 70", "repaint gauge",
        "status Saving string : 200", "gauge 90", "repaint gauge"};
    EXPECT_EQ(rec.log, writing);
}

TEST(DefFileProgress, LargeFileReadsEveryRowAndReportsInOrder) {
    // Every row of large files, a few with dropped bytes, and the progress
    // every 100 rows in order, whether or not the count is a multiple of 100.
    for (int n : {20050, 20100, 65535}) {
        std::vector<Entry> e;
        for (int i = 1; i <= n; ++i)
            e.push_back({static_cast<std::uint32_t>(i * 7 - 1000), (i % 97 == 0 ? "x\x01y " : "text ") + std::to_string(i)});
        const std::string bytes = defBytes(e);
        RecordingProgress rec;
        TStringTable t(3);
        ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, rec);
        ASSERT_EQ(t.RowCount(), n + 1) << n;
        // The texts start right after the index, and each next position adds the previous text's
        // length plus its NUL.
        std::size_t pos = 8 + 8 * static_cast<std::size_t>(n);
        for (int i = 1; i <= n; ++i) {
            ASSERT_EQ(t.Cells(0, i), PaddedOrdinal(i)) << n << ", row " << i;
            ASSERT_EQ(t.Cells(1, i), std::to_string(i * 7 - 1000)) << n << ", row " << i;
            ASSERT_EQ(t.Cells(2, i), std::to_string(pos)) << n << ", row " << i;
            ASSERT_EQ(t.Cells(3, i), (i % 97 == 0 ? "xy " : "text ") + std::to_string(i)) << n << ", row " << i;
            pos += e[static_cast<std::size_t>(i - 1)].text.size() + 1;
        }
        std::vector<std::string> want;
        // For 20,050 the last report is at row 20,000, and the 50 rows after it report nothing.
        for (int i = 100; i <= n; i += 100) {
            want.push_back("status Reading string : " + PaddedOrdinal(i));
            want.push_back("repaint status");
            want.push_back("gauge " + std::to_string(RoundedShare(i, n, 100)));
            want.push_back("repaint gauge");
        }
        EXPECT_EQ(rec.log, want) << n;
    }
}

TEST(DefFileProgress, EachHundredthStringIsReportedOnceWhereverTheFastReadGivesUp) {
    // The back-to-back read reports a block of rows at a time; when it gives
    // up (a dropped byte, texts out of order), the general read goes on from
    // the last string reported, not from the first.
    const int n = 20050;
    struct Case {
        const char* what;
        int oddRow;        // the row laid out so that the fast read gives up there
        bool outOfOrder;   // texts swapped with the next row's instead of a dropped byte
    };
    for (const Case& c : {Case{"dropped byte in the first block", 1, false},
                          Case{"dropped byte at a block's last row", 256, false},
                          Case{"dropped byte late", 19999, false},
                          Case{"dropped byte in the last row", n, false},
                          Case{"texts out of order late", 15001, true}}) {
        std::vector<Entry> e;
        for (int i = 1; i <= n; ++i)
            e.push_back({static_cast<std::uint32_t>(i), (i == c.oddRow && !c.outOfOrder ? "x\x02" : "t ") + std::to_string(i)});
        std::string bytes = defBytes(e);
        if (c.outOfOrder) {
            // Swap the positions of two neighbouring rows in the index.
            const std::size_t at = 8 + 8 * static_cast<std::size_t>(c.oddRow - 1) + 4;
            const std::string mine = bytes.substr(at, 4);
            bytes.replace(at, 4, bytes.substr(at + 8, 4));
            bytes.replace(at + 8, 4, mine);
        }
        RecordingProgress rec;
        TStringTable t;
        ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, rec);
        ASSERT_EQ(t.RowCount(), n + 1) << c.what;
        std::vector<std::string> want;
        for (int i = 100; i <= n; i += 100) {
            want.push_back("status Reading string : " + PaddedOrdinal(i));
            want.push_back("repaint status");
            want.push_back("gauge " + std::to_string(RoundedShare(i, n, 100)));
            want.push_back("repaint gauge");
        }
        EXPECT_EQ(rec.log, want) << c.what;
        const int odd = c.oddRow;
        // After the swap, row oddRow + 1 shows "t " and oddRow's number. With a dropped 0x02, the
        // row shows "x" followed by its number.
        EXPECT_EQ(t.Cells(3, c.outOfOrder ? odd + 1 : odd), c.outOfOrder ? "t " + std::to_string(odd)
                                                                           : "x" + std::to_string(odd))
            << c.what;
    }
}

TEST(DefFileProgress, GaugeRoundsHalvesToEven) {
    // RoundedShare(a, b, s) gives a × s / b rounded to nearest, with halves to even: 12.5 → 12,
    // 37.5 → 38, 33.3 → 33, 66.7 → 67.
    EXPECT_EQ(RoundedShare(100, 800, 100), 12);  // 12.5
    EXPECT_EQ(RoundedShare(300, 800, 100), 38);  // 37.5
    EXPECT_EQ(RoundedShare(100, 300, 100), 33);
    EXPECT_EQ(RoundedShare(200, 300, 100), 67);
    EXPECT_EQ(RoundedShare(100, 400, 50), 12);   // 12.5
}

TEST_F(DefFileTest, BrokenFilesFailCleanlyAndLeaveTheTableAsItWas) {
    std::string noNul = defBytes({{1, "abc"}});
    // The file now ends before the last text's NUL.
    noNul.pop_back();
    std::string offsetAtEnd = defBytes({{1, "abc"}});
    // Byte 12 is the low byte of the first entry's offset. The file is 20 bytes (an 8-byte header,
    // an 8-byte index, "abc" and its NUL), so the offset becomes 20, the very end.
    offsetAtEnd[12] = static_cast<char>(offsetAtEnd.size());
    std::string offsetFar = defBytes({{1, "abc"}});
    offsetFar.replace(12, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    std::string indexTooLong = numbered(3);
    // A count of 50 over numbered(3): the file is 8 + 24 + 21 = 53 bytes. Entries 4 and 5 still
    // fit in those bytes, but entry 6 needs bytes 48 to 55, so the error names row 6 and offset
    // 48.
    indexTooLong[0] = 50;
    std::string over16Bits = numbered(2);
    // Byte 2 is the third byte of the count, so the count becomes 2 + 65,536 = 65,538.
    over16Bits[2] = 1;
    // 300 texts cut short after 351 of their bytes: texts 1-9 take 7 bytes,
    // 10-45 take 8, so text 46 would begin at the very end.
    const std::string cutInTheTexts = numbered(300).substr(0, 8 + 8 * 300 + 39 * 9);
    // 8 + 2,400 + 9 × 7 + 36 × 8 = 2,759, exactly what the cut leaves, so text 46's offset equals
    // the file size.
    const std::size_t text46At = 8 + 8 * 300 + 9 * 7 + 36 * 8;

    using Cause = DefFileError::Cause;
    struct Case {
        const char* what;
        std::string bytes;
        Cause cause;
        int row;
        std::uint64_t offset;
    };
    const Case cases[] = {
        {"empty file", "", Cause::HeaderCutShort, 0, 0},
        {"3 bytes of a header", std::string("\x01\0\0", 3), Cause::HeaderCutShort, 0, 3},
        {"7 bytes of a header", std::string(7, '\0'), Cause::HeaderCutShort, 0, 7},
        {"last text without its 0x00", noNul, Cause::TextWithoutEnd, 1, 16},
        {"text position at the end", offsetAtEnd, Cause::TextOffsetPastEnd, 1, offsetAtEnd.size()},
        {"text position far past the end", offsetFar, Cause::TextOffsetPastEnd, 1, 0x7FFFFFFF},
        {"count of 50 over an index of 3", indexTooLong, Cause::IndexCutShort, 6, 8 + 8 * 5},
        {"cut short among the texts", cutInTheTexts, Cause::TextOffsetPastEnd, 46, text46At},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStringTable t;
        // Each case starts from a good 100-row table, which the failed load must leave exactly as
        // it was.
        LoadDefFile(write("good.def", numbered(100)), t, progress);
        const TStringTable before = t;
        progress.log.clear();
        try {
            LoadDefFile(write("bad.def", c.bytes), t, progress);
            ADD_FAILURE() << "loaded";
        } catch (const DefFileError& e) {
            // Every cause here shares one message; the cause, row and offset tell them apart.
            EXPECT_STREQ(e.what(), "Read beyond end of file");
            EXPECT_EQ(e.cause(), c.cause);
            EXPECT_EQ(e.row(), c.row);
            EXPECT_EQ(e.offset(), c.offset);
        }
        EXPECT_EQ(t.RowCount(), before.RowCount());
        for (int r = 0; r < before.RowCount(); ++r)
            for (int col = 0; col < 4; ++col)
                ASSERT_EQ(t.Cells(col, r), before.Cells(col, r));
        EXPECT_FALSE(progress.visible);
        // Even a failed load ends by hiding the display.
        EXPECT_EQ(progress.log.back(), "hide");
    }

    // A count beyond 16 bits is refused, never cut down to its low bits.
    TStringTable t(3);
    // The refusal names the 65535 limit, and the 3-row table stays as it was.
    const std::string msg = loadError(write("big.def", over16Bits), t);
    EXPECT_NE(msg.find("65535"), std::string::npos) << msg;
    EXPECT_EQ(t.RowCount(), 3);
}

namespace {

// What a plain, entry-by-entry reading of def file bytes gives, row by row.
std::vector<std::array<std::string, 4>> readPlainly(const std::string& bytes) {
    // Reads the little-endian 32-bit word at pos.
    auto u32 = [&](std::size_t pos) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<unsigned char>(bytes[pos + static_cast<std::size_t>(k)]);
        return v;
    };
    // This is the reference reader: the count from the header, each entry's offset from its second
    // word, texts read to their NUL through the same byte filter, and ids printed as signed.
    std::vector<std::array<std::string, 4>> rows;
    const std::uint32_t n = u32(0);
    for (std::uint32_t i = 1; i <= n; ++i) {
        // Entry i, counted from 1, starts at 8i, so its offset is at 8i + 4.
        const std::uint32_t offset = u32(8 * i + 4);
        std::string text;
        for (std::size_t p = offset; bytes[p] != '\0'; ++p) {
            const auto b = static_cast<unsigned char>(bytes[p]);
            // Keeps exactly what the reader keeps: bytes above 0x14, plus CR and LF.
            if (b > 0x14 || b == '\r' || b == '\n')
                text.push_back(bytes[p]);
        }
        rows.push_back({PaddedOrdinal(static_cast<int>(i)), std::to_string(static_cast<std::int32_t>(u32(8 * i))),
                        std::to_string(offset), text});
    }
    return rows;
}

// 20,000 strings of 40 to 100 bytes: over a megabyte.
std::vector<Entry> largeEntries(unsigned seed) {
    std::vector<Entry> e;
    unsigned x = seed;
    for (int i = 1; i <= 20000; ++i) {
        // A linear congruential step. x also becomes the entry's id, so ids with the top bit set
        // occur and read back as negative.
        x = x * 1103515245u + 12345u;
        // Lengths are 40 plus 0 to 60, so 40 to 100 bytes. 20,000 of them come to about 1.4 MB,
        // plus the 160 KB index.
        std::string text(40 + (x >> 16) % 61, ' ');
        for (std::size_t k = 0; k < text.size(); ++k)
            text[k] = static_cast<char>('a' + (i + static_cast<int>(k)) % 26);
        e.push_back({x, text});
    }
    return e;
}

// Writes v little-endian over the four bytes already at pos.
void setU32(std::string& s, std::size_t pos, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        s[pos + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

TEST_F(DefFileTest, LargeFilesReadTheSameWhereverTheirSurprisesSit) {
    // Whatever a large file holds, and wherever, the table must come out as
    // a plain reading gives it, whether read into a new table or over another.
    const std::vector<Entry> base = largeEntries(7);
    auto with = [&](auto change) {
        std::vector<Entry> e = base;
        change(e);
        return defBytes(e);
    };
    std::string sharedAcross = defBytes(base);
    // The texts start at 8 + 8 × 20,000, where row 1's text lies. Row 15,001's offset word is at 8
    // + 8 × 15,000 + 4.
    setU32(sharedAcross, 8 + 8 * 15000 + 4, static_cast<std::uint32_t>(8 + 8 * base.size()));  // row 15001 -> row 1's text
    std::string sharedBack = defBytes(base);
    std::string pointer(sharedBack, 8 + 8 * 19999 + 4, 4);
    // Row 5,000 takes row 20,000's offset word, so both rows show the last text.
    sharedBack.replace(8 + 8 * 4999 + 4, 4, pointer);  // row 5000 -> the last text
    const std::pair<const char*, std::string> cases[] = {
        {"clean", defBytes(base)},
        {"dropped byte in the first half", with([](auto& e) { e[300].text[5] = '\x07'; })},
        {"dropped byte in the second half", with([](auto& e) { e[17000].text[9] = '\x10'; })},
        {"CR, LF and 0xFF in the second half", with([](auto& e) { e[17000].text.replace(2, 3, "\r\n\xFF"); })},
        {"dropped byte in the very last text", with([](auto& e) { e.back().text[0] = '\x14'; })},
        {"NUL inside a text of the second half", with([](auto& e) { e[12345].text[3] = '\0'; })},
        {"NUL inside the text at the halfway mark", with([](auto& e) { e[9999].text[1] = '\0'; })},
        {"second half points into the first", sharedAcross},
        {"first half points at the last text", sharedBack},
        {"negative StringIDs", with([](auto& e) { e[19000].id = 0xFFFFFFFFu; e[10].id = 0x80000000u; })},
    };
    TStringTable reused;
    for (const auto& [what, bytes] : cases) {
        // Each case must really be a large file, at least 1 MiB.
        ASSERT_GE(bytes.size(), std::size_t{1} << 20) << what;
        const auto want = readPlainly(bytes);
        TStringTable fresh;
        LoadDefFile(write("large.def", bytes), fresh, progress);
        // Loading over the previous case's table checks that nothing from it carries over.
        LoadDefFile(write("large.def", bytes), reused, progress);  // over the case before
        for (const TStringTable* t : {&fresh, &reused}) {
            ASSERT_EQ(t->RowCount(), static_cast<int>(want.size()) + 1) << what;
            EXPECT_EQ(t->Cells(3, 0), "String Text") << what;
            for (int r = 1; r < t->RowCount(); ++r)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(t->Cells(c, r), want[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)])
                        << what << ", row " << r << ", column " << c;
        }
    }
}

TEST_F(DefFileTest, LargeLoadsAtTheSameTimeBothComeOutRight) {
    // Loads share nothing: two at once, on two threads into tables of their
    // own, or one inside the other's progress, each come out right.
    const std::string files[2] = {write("a.def", defBytes(largeEntries(21))), write("b.def", defBytes(largeEntries(22)))};
    const auto wantA = readPlainly(read(files[0]));
    const auto wantB = readPlainly(read(files[1]));
    // Each thread writes only its own slot, and each loop stops at its first mismatch.
    std::string failures[2];
    auto loadOften = [&](int k) {
        NullProgressDisplay none;
        const auto& want = k == 0 ? wantA : wantB;
        for (int round = 0; round < 20 && failures[k].empty(); ++round) {
            TStringTable t;
            LoadDefFile(files[k], t, none);
            for (int r = 1; r < t.RowCount() && failures[k].empty(); ++r)
                for (int c = 0; c < 4; ++c)
                    if (t.Cells(c, r) != want[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)])
                        failures[k] = "round " + std::to_string(round) + ", row " + std::to_string(r);
            if (t.RowCount() != static_cast<int>(want.size()) + 1)
                failures[k] = "row count in round " + std::to_string(round);
        }
    };
    // One load runs on a second thread while this thread runs the other. The join comes before
    // either result is read.
    std::thread other(loadOften, 1);
    loadOften(0);
    other.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");

    // A load started from inside another one's progress, on the same thread.
    struct LoadingProgress : ProgressDisplay {
        std::string file;
        TStringTable inner;
        int loads = 0;
        void ShowProgress(bool) override {}
        void SetGauge(int) override {}
        void SetStatus(const std::string&) override {
            // loads is raised before the nested load starts. The nested load's own status calls
            // then see 1 and do not start a third load.
            if (loads++ == 0)
                LoadDefFile(file, inner, *this);
        }
        void RepaintStatus() override {}
        void RepaintGauge() override {}
    } progress;
    progress.file = files[1];
    TStringTable outer;
    // The outer load's first status call comes mid-load, and the inner load runs to its end inside
    // that call.
    LoadDefFile(files[0], outer, progress);
    ASSERT_EQ(outer.RowCount(), static_cast<int>(wantA.size()) + 1);
    ASSERT_EQ(progress.inner.RowCount(), static_cast<int>(wantB.size()) + 1);
    for (int r = 1; r < outer.RowCount(); ++r)
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(outer.Cells(c, r), wantA[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)]) << r;
            ASSERT_EQ(progress.inner.Cells(c, r), wantB[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c)])
                << r;
        }
}

TEST_F(DefFileTest, BrokenLargeFilesFailCleanlyWhereverTheyBreak) {
    const std::string good = defBytes(largeEntries(11));
    // The cases: the last text loses its NUL (row 20,000); row 101's offset equals the file size;
    // row 18,001's offset is 0xFFFFFFF0; and cutting at 8 + 8 × 15,000 removes the index from row
    // 15,001 on.
    std::string lastWithoutNul = good;
    lastWithoutNul.pop_back();
    std::string firstHalfOffsetPastEnd = good;
    setU32(firstHalfOffsetPastEnd, 8 + 8 * 100 + 4, static_cast<std::uint32_t>(good.size()));
    std::string secondHalfOffsetPastEnd = good;
    setU32(secondHalfOffsetPastEnd, 8 + 8 * 18000 + 4, 0xFFFFFFF0u);
    std::string indexCut = good.substr(0, 8 + 8 * 15000);

    using Cause = DefFileError::Cause;
    struct Case {
        const char* what;
        // bytes refers to strings that stay alive for the whole test.
        const std::string& bytes;
        Cause cause;
        int row;
    };
    const Case cases[] = {
        {"the last text without its 0x00", lastWithoutNul, Cause::TextWithoutEnd, 20000},
        {"a text position past the end in the first half", firstHalfOffsetPastEnd, Cause::TextOffsetPastEnd, 101},
        {"a text position past the end in the second half", secondHalfOffsetPastEnd, Cause::TextOffsetPastEnd, 18001},
        {"the index cut short", indexCut, Cause::IndexCutShort, 15001},
    };
    auto failure = [&](const std::string& p, TStringTable& t) {
        try {
            LoadDefFile(p, t, progress);
        } catch (const DefFileError& e) {
            // The cause is printed as its number, so the whole outcome compares as one string.
            return std::string(e.what()) + " / cause " + std::to_string(static_cast<int>(e.cause())) + " / row " +
                   std::to_string(e.row());
        }
        return std::string("loaded");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string want = "Read beyond end of file / cause " + std::to_string(static_cast<int>(c.cause)) +
                                 " / row " + std::to_string(c.row);
        TStringTable t;
        LoadDefFile(write("before.def", defBytes(largeEntries(5))), t, progress);
        // The edited cell shows that a failed load keeps the user's edits, not just what the
        // earlier load gave.
        t.SetCells(3, 2, "edited");
        const TStringTable before = t;
        EXPECT_EQ(failure(write("broken.def", c.bytes), t), want);
        ASSERT_EQ(t.RowCount(), before.RowCount());
        for (int r = 0; r < before.RowCount(); ++r)
            for (int col = 0; col < 4; ++col)
                ASSERT_EQ(t.Cells(col, r), before.Cells(col, r)) << "row " << r;
        // A table with fewer rows than the file gets none of them.
        TStringTable small(3);
        // A table with fewer rows than the file must not be partly filled either.
        EXPECT_EQ(failure(path("broken.def"), small), want);
        EXPECT_EQ(small.RowCount(), 3);
    }
}

namespace {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes.
long long StatusBytes(const std::string& field) {
    // /proc/self/status gives these fields in kB. stoll reads the number and stops at the unit, so
    // the result is multiplied by 1024. The function returns -1 if the field is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    return -1;
}

// Starts the peak of resident memory (VmHWM) afresh from what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// count entries, entry i pointing at offsetOf(i), then the bytes of rest.
std::string indexed(int count, const std::function<std::uint32_t(int)>& offsetOf, const std::string& rest) {
    // Ids run from 0 to count - 1.
    std::string s;
    putU32(s, static_cast<std::uint32_t>(count));
    putU32(s, 0);
    for (int i = 0; i < count; ++i) {
        putU32(s, static_cast<std::uint32_t>(i));
        putU32(s, offsetOf(i));
    }
    return s + rest;
}

}  // namespace

TEST_F(DefFileTest, OddLayoutsAreRefusedInBoundedTimeAndMemory) {
    const int n = 65535;
    // 8 + 8 × 65,535 = 524,288, where the texts begin.
    const std::uint32_t textsAt = 8 + 8 * n;
    auto shared = [&](int) { return textsAt; };
    // 2 << 20 rounds of two bytes give 4 MiB, half of them dropped.
    std::string dropped;  // 4 MB of 'a' and 0x01 taking turns
    for (int k = 0; k < (2 << 20); ++k)
        dropped += "a\x01";
    struct Case {
        const char* what;
        std::string bytes;
        int stopsAtRow;
    } cases[] = {
        // Each text on its own is fine; counted once per entry they would
        // take 64 GB and 256 GB as cells.
        {"65,535 entries on one text of 1 MB", indexed(n, shared, std::string(1 << 20, 'a') + '\0'), 257},
        {"65,535 entries on one 4 MB text with dropped bytes", indexed(n, shared, dropped + '\0'), 65},
    };
    for (const Case& c : cases) {
        const std::string p = write("odd.def", c.bytes);
        TStringTable t(2);
        t.SetCells(3, 1, "kept");
        // The resident size before the load, and the peak reset just after it, bound what the load
        // itself took.
        const long long before = StatusBytes("VmRSS");
        ResetPeakMemory();
        DefFileError::Cause cause = DefFileError::Cause::Unspecified;
        int row = 0;
        try {
            LoadDefFile(p, t, progress);
        } catch (const DefFileError& e) {
            cause = e.cause();
            row = e.row();
        }
        const long long grew = StatusBytes("VmHWM") - before;
        // The work is bounded by the limit, not by entries x length: the load
        // stops at the first entry whose text passes 256 MB in all, having
        // looked at no more than that.
        EXPECT_EQ(cause, DefFileError::Cause::TextsTooLarge) << c.what;
        // The limit is 268,435,456 bytes. With 1 MiB per entry, 256 entries reach it exactly, so
        // row 257 is the first past it. With 4 MiB per entry, 64 entries reach it, so row 65 is.
        // That shows each text is counted by its bytes before the filter.
        EXPECT_EQ(row, c.stopsAtRow) << c.what;
        EXPECT_EQ(t.Cells(3, 1), "kept") << c.what;
        EXPECT_EQ(t.RowCount(), 2) << c.what;
        // Growth under 64 MiB shows the load never built the repeated texts.
        EXPECT_LT(grew, 64 << 20) << c.what << ": the process grew by " << grew / (1 << 20) << " MB";
        ::unlink(p.c_str());
    }
}

TEST_F(DefFileTest, TextsUpToTheLimitLoad) {
    // 65,535 entries sharing two texts that, counted per entry, come to the
    // limit exactly; one byte more is refused.
    const int n = 65535;
    const std::uint32_t textsAt = 8 + 8 * n;
    // 268,435,456 / 65,535 rounds down to 4,096.
    const std::size_t each = kMaxDefFileBytes / n;
    auto file = [&](std::size_t extra) {
        // 268,435,456 - 4,096 × 65,534 = 8,192, so 8,192 + 65,534 × 4,096 is exactly the limit.
        // extra pushes the total over.
        const std::size_t first = kMaxDefFileBytes - each * (n - 1) + extra;
        // The second text begins just past the first one and its NUL.
        const auto second = static_cast<std::uint32_t>(textsAt + first + 1);
        return indexed(n, [&](int i) { return i == 0 ? textsAt : second; },
                       std::string(first, 'z') + '\0' + std::string(each, 'w') + '\0');
    };
    TStringTable t;
    LoadDefFile(write("limit.def", file(0)), t, progress);
    ASSERT_EQ(t.RowCount(), n + 1);
    // Row 1 holds the 8,192-byte text.
    EXPECT_EQ(t.Cells(3, 1).size(), kMaxDefFileBytes - each * (n - 1));
    EXPECT_EQ(t.Cells(3, n), std::string(each, 'w'));

    const std::string msg = loadError(write("over.def", file(1)), t);
    EXPECT_NE(msg.find("256 MB"), std::string::npos) << msg;
    // The refused load leaves the last row of the good load in place.
    EXPECT_EQ(t.Cells(3, n), std::string(each, 'w'));
}

TEST_F(DefFileTest, AFailedLoadGivesBackWhatItTook) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine";
#else
    // A text of 100 MB, then an entry that points past the end.
    std::string bytes;
    // Two entries put the texts at 24, and entry 2's offset of 0xFFFFFFF0 lies far past the end.
    putU32(bytes, 2);
    putU32(bytes, 0);
    putU32(bytes, 1);
    putU32(bytes, 24);
    putU32(bytes, 2);
    putU32(bytes, 0xFFFFFFF0u);
    const std::string p = write("big.def", bytes);
    {
        std::ofstream out(p, std::ios::binary | std::ios::app);
        // The text is appended 1 MiB at a time, so the test never holds all 100 MiB itself.
        const std::string mb(1 << 20, 'a');
        for (int k = 0; k < 100; ++k)
            out << mb;
        out << '\0';
    }
    TStringTable t = loaded(numbered(100));
    const TStringTable before = t;
    const long long rss = StatusBytes("VmRSS");
    ResetPeakMemory();
    EXPECT_EQ(loadError(p, t), "Read beyond end of file");
    // The load did take the memory, and gave it all back.
    EXPECT_GT(StatusBytes("VmHWM") - rss, 90ll << 20);
    EXPECT_LT(StatusBytes("VmRSS") - rss, 16ll << 20);
    ASSERT_EQ(t.RowCount(), before.RowCount());
    for (int r = 0; r < t.RowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(t.Cells(c, r), before.Cells(c, r)) << r;
#endif
}

TEST_F(DefFileTest, AChildForkedAfterALargeLoadLoadsALargeFileAndExits) {
    const std::string big = write("big.def", defBytes(largeEntries(3)));
    TStringTable t;
    // The parent loads first, so the child starts as a copy of a process that has already done a
    // large load.
    LoadDefFile(big, t, progress);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        // The child sends 'y' if its rows match, 'n' if they do not, and 'e' if the load threw.
        // _exit then ends it without running the test framework's teardown in the child.
        char result = 'e';
        try {
            NullProgressDisplay none;
            TStringTable child;
            LoadDefFile(big, child, none);
            result = child.RowCount() == 20001 && child.Cells(3, 20000) == t.Cells(3, 20000) ? 'y' : 'n';
        } catch (...) {
        }
        (void)!::write(fds[1], &result, 1);
        ::_exit(0);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    // A limit that turns a hang into a failure.
    const int got = ::poll(&ready, 1, 30000);
    char result = 0;
    // A child still running after 30 s is killed, and waitpid reaps it in either case.
    if (got == 1)
        (void)!::read(fds[0], &result, 1);
    else
        ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    EXPECT_EQ(got, 1) << "the child's load did not end within 30 s";
    EXPECT_EQ(result, 'y');
}

namespace {
// A table whose rows all begin at one text held once: the text, then an
// index whose every entry points at it, each row as long as `lengths` says.
TStringTable SharingOneText(const std::string& text, const std::vector<std::uint32_t>& lengths) {
    // The block is the text followed by 8 zeroed bytes per row.
    const std::size_t size = text.size() + 8 * lengths.size();
    std::unique_ptr<unsigned char[]> block(new unsigned char[size]());
    std::memcpy(block.get(), text.data(), text.size());
    TStringTable::FileIndex index;
    index.offset = text.size();
    index.lengths = lengths;
    TStringTable t;
    // The moved unique_ptr hands the block to the table.
    t.AdoptFile(std::move(block), size, std::move(index));
    return t;
}
}  // namespace

TEST_F(DefFileTest, SaveRefusesAFileTheReaderWouldRefuse) {
    // 65,535 entries sharing one 4,096-byte text: a file of 528 KB that opens,
    // and would be saved as 269,021,183 bytes, over the reader's 256 MB.
    const int n = 65535;
    // 65,535 entries on one 4,096-byte text take 524,288 + 4,097 = 528,385 bytes on disk.
    const std::string opened = write("shared.def", indexed(n, [](int) { return 8 + 8 * 65535; },
                                                           std::string(4096, 's') + '\0'));
    TStringTable t;
    LoadDefFile(opened, t, progress);
    ASSERT_EQ(t.RowCount(), n + 1);
    const std::string before = read(opened);
    progress.log.clear();
    // Saved, each row gets its own copy: 524,288 + 65,535 × 4,097 = 269,021,183 bytes. That is
    // 256.6 MiB, shown as 257, so sizes are rounded up.
    EXPECT_EQ(saveError(opened, t),
              "Too large to save as a def file: it would take 257 MB (269,021,183 bytes), and a def file may take "
              "at most 256 MB");
    // The refusal comes before anything is written or shown: the file is unchanged, no temporary
    // file is left, and the log stays empty.
    EXPECT_EQ(read(opened), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"shared.def"});
    EXPECT_TRUE(progress.log.empty());
    NullProgressDisplay none;
    try {
        // BuildDefFile refuses as well, with SaveTooLarge and the would-be size as its offset.
        BuildDefFile(t, none);
        ADD_FAILURE() << "built";
    } catch (const DefFileError& e) {
        EXPECT_EQ(e.cause(), DefFileError::Cause::SaveTooLarge);
        EXPECT_EQ(e.offset(), 269021183u);
    }

    // Far beyond: 65,535 rows of 70,000 bytes, a file of 4.6 GB held in 70 KB.
    const TStringTable huge = SharingOneText(std::string(70000, 'x'), std::vector<std::uint32_t>(65535, 70000));
    EXPECT_EQ(saveError(path("huge.def"), huge),
              "Too large to save as a def file: it would take 4376 MB (4,588,039,823 bytes), and a def file may take "
              "at most 256 MB");
    EXPECT_EQ(entries(), std::vector<std::string>{"shared.def"});
}

TEST(DefFileSize, AFileMayReachButNotPassTheReadersLimit) {
    // Rows whose file comes to exactly the limit, then to one byte more, which
    // reads as over it.
    const int n = 65535;
    // 268,435,456 - 524,288 = 267,911,168 bytes are left for the texts and their NULs.
    const std::uint64_t texts = kMaxDefFileBytes - (8 + 8 * std::uint64_t{n});
    // 267,911,168 / 65,535 rounds down to 4,088, so each row takes 4,087 bytes plus its NUL.
    const std::size_t each = static_cast<std::size_t>(texts / n) - 1;
    // The last row takes the rest: 267,911,168 - 65,534 × 4,088 - 1 = 8,175 bytes. The total is
    // then exactly 268,435,456.
    const std::size_t last = static_cast<std::size_t>(texts - std::uint64_t{n - 1} * (each + 1)) - 1;
    for (const std::size_t extra : {0, 1}) {
        std::vector<std::uint32_t> lengths(n - 1, static_cast<std::uint32_t>(each));
        lengths.push_back(static_cast<std::uint32_t>(last + extra));
        const TStringTable t = SharingOneText(std::string(last + extra, '\0'), lengths);
        if (extra == 0) {
            // A file of exactly the limit is allowed.
            EXPECT_EQ(DefFileSize(t), kMaxDefFileBytes);
        } else {
            try {
                DefFileSize(t);
                ADD_FAILURE() << "measured";
            } catch (const DefFileError& e) {
                // One byte more gives 268,435,457, which rounds up to 257 MB.
                EXPECT_STREQ(e.what(), "Too large to save as a def file: it would take 257 MB (268,435,457 bytes), "
                                       "and a def file may take at most 256 MB");
            }
        }
    }
}

TEST_F(DefFileTest, ManyEntriesSharingAModestTextStillLoad) {
    // Sharing texts is part of the format: 65,535 entries on one 100-byte text.
    const int n = 65535;
    std::string s;
    // 65,535 entries of 101 bytes each come to about 6.6 MB counted per entry, far under the
    // limit.
    putU32(s, n);
    putU32(s, 0);
    for (int i = 0; i < n; ++i) {
        putU32(s, static_cast<std::uint32_t>(i));
        putU32(s, 8 + 8 * n);
    }
    s.append(100, 'b');
    s.push_back('\0');
    TStringTable t;
    LoadDefFile(write("shared.def", s), t, progress);
    EXPECT_EQ(t.RowCount(), n + 1);
    EXPECT_EQ(t.Cells(3, n), std::string(100, 'b'));
    // Ordinals wider than four digits are not cut, so row 65,535 reads "65535".
    EXPECT_EQ(t.Cells(0, n), "65535");
}

TEST_F(DefFileTest, OpenErrorsNameTheirKind) {
    ASSERT_EQ(::mkdir(path("folder.def").c_str(), 0755), 0);
    TStringTable t(2);
    EXPECT_EQ(loadError(path("missing.def"), t), "File not found");
    // A missing parent folder and a path through a regular file both read as an invalid filename.
    // A folder read as a file is access denied.
    EXPECT_EQ(loadError(path("no-such-folder/x.def"), t), "Invalid filename");
    EXPECT_EQ(loadError(write("plain", "x") + "/x.def", t), "Invalid filename");
    EXPECT_EQ(loadError(path("folder.def"), t), "File access denied");
    EXPECT_EQ(t.RowCount(), 2);
    // An errno with no message of its own shows as "I/O error" and its number.
    EXPECT_EQ(FileErrorFromErrno(EIO, "").what(), std::string("I/O error 5"));
    EXPECT_EQ(FileErrorFromErrno(ENOSPC, "").what(), std::string("Disk full"));
}

TEST_F(DefFileTest, TooManyOpenFiles) {
    const std::string p = write("a.def", numbered(1));
    // The file loads while a descriptor is left, and a load can fail then.
    // (This also lets the sanitizers' runtime meet the types involved: it
    // needs a descriptor of its own to check a type the first time.)
    TStringTable t(2);
    // One good load and one failed load run before the limit is tightened.
    LoadDefFile(p, t, progress);
    ASSERT_EQ(t.RowCount(), 2);
    ASSERT_EQ(loadError(path("missing.def"), t), "File not found");
    const std::string text(t.Cells(3, 1));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // dup returns the lowest free descriptor. A soft limit equal to that number leaves no
    // descriptor the load can open, since new descriptors must be below the limit.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The old limit is restored right after this call, before any check can stop the test.
    const std::string msg = loadError(p, t);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(msg, "Too many open files");
    // The failed open leaves the table as it was.
    EXPECT_EQ(t.Cells(3, 1), text);
}

TEST_F(DefFileTest, ReadOnlyFileLoads) {
    const std::string p = write("ro.def", numbered(3));
    // Loading needs only read permission.
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    TStringTable t;
    LoadDefFile(p, t, progress);
    EXPECT_EQ(t.RowCount(), 4);
}

namespace {
// Number of write calls that go through before the failure.
int g_writesBeforeFailure = 0;
int g_failErrno = ENOSPC;
ssize_t failingWrite(int fd, const void* buf, size_t count) {
    // The check uses post-decrement. With 3, three calls each write at most 7 bytes, and the
    // fourth fails with g_failErrno, so the save meets short writes before the error.
    if (g_writesBeforeFailure-- > 0)
        return ::write(fd, buf, count < 7 ? count : 7);  // short writes first
    errno = g_failErrno;
    return -1;
}
}  // namespace

TEST_F(DefFileTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    const std::string original = numbered(5);
    const std::string p = write("keep.def", original);
    TStringTable good = loaded(numbered(300));

    struct Case {
        int errnoValue;
        int writesBefore;
        const char* want;
    };
    // The cases fail on the first write, after three short writes, and with EIO after one.
    const Case cases[] = {{ENOSPC, 0, "Disk full"}, {ENOSPC, 3, "Disk full"}, {EIO, 1, "I/O error 5"}};
    for (const Case& c : cases) {
        g_failErrno = c.errnoValue;
        g_writesBeforeFailure = c.writesBefore;
        deffile_testing::SetWriteFunction(failingWrite);
        progress.log.clear();
        EXPECT_EQ(saveError(p, good), c.want);
        // The hook is cleared before the checks, so reading the file back is not affected.
        deffile_testing::SetWriteFunction(nullptr);
        EXPECT_EQ(read(p), original);
        // No temporary file is left beside the kept one.
        EXPECT_EQ(entries(), std::vector<std::string>{"keep.def"});
        EXPECT_FALSE(progress.visible);
    }

    // A StringID cell that is not a number stops the save the same way.
    TStringTable broken = loaded(numbered(300));
    broken.SetCells(1, 101, "");
    // The message quotes the cell's text, here empty.
    EXPECT_EQ(saveError(p, broken), "'' is not a valid integer value");
    EXPECT_EQ(read(p), original);
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.def"});
    EXPECT_FALSE(progress.visible);
}

TEST_F(DefFileTest, SaveRefusesWhatMayNotBeWritten) {
    TStringTable t = loaded(numbered(2));
    const std::string ro = write("ro.def", "old");
    ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
    // A read-only target is refused, not replaced, so its bytes stay "old".
    EXPECT_EQ(saveError(ro, t), "File access denied");
    EXPECT_EQ(read(ro), "old");
    ASSERT_EQ(::mkdir(path("sub.def").c_str(), 0755), 0);
    EXPECT_EQ(saveError(path("sub.def"), t), "File access denied");
    EXPECT_EQ(saveError(path("nowhere/x.def"), t), "Invalid filename");
    // Only ro.def and sub.def remain, so the refused saves left no temporary file.
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(DefFileTest, SaveKeepsPermissionsAndFollowsLinks) {
    TStringTable t = loaded(numbered(2));
    const std::string p = write("perm.def", "old");
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    SaveToFile(p, t, progress);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Saving over an existing file keeps its 0640 mode.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(::symlink("perm.def", path("link.def").c_str()), 0);
    TStringTable three = loaded(numbered(3));
    // Saving through the link rewrites its target. The link stays a link, and perm.def now holds 3
    // rows.
    SaveToFile(path("link.def"), three, progress);
    struct stat lst {};
    ASSERT_EQ(::lstat(path("link.def").c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(loaded(read(p)).RowCount(), 4);

    // A new file gets the usual permissions for the user's umask.
    const mode_t oldMask = ::umask(022);
    SaveToFile(path("new.def"), t, progress);
    ::umask(oldMask);
    ASSERT_EQ(::stat(path("new.def").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

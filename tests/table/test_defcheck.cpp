// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DefBytes.h"
#include "table/DefCheck.h"
#include "table/DefFile.h"

namespace {

using testdef::putU32;
using Text = testdef::Entry;

// Laid out as the writer lays it out.
const auto& canonical = testdef::defBytes;

// An index of (id, offset) over given text bytes placed right after it.
std::string withIndex(const std::vector<std::pair<std::int32_t, std::uint32_t>>& index, const std::string& texts,
                      std::uint32_t countField = 0) {
    // The header is the entry count, then a reserved word, then one (id, offset) pair per entry,
    // each a little-endian 32-bit word. The texts follow at 8 + 8 × entries, so one entry puts
    // them at 16 and two at 24. The cases below use those offsets.
    std::string out;
    // A countField of 0 stands for the real number of entries. Any other value is written as the
    // count while the index stays as given, so a count of 0x10001 can sit over an index of one
    // entry.
    putU32(out, countField ? countField : static_cast<std::uint32_t>(index.size()));
    putU32(out, 0);
    for (const auto& [id, off] : index) {
        putU32(out, static_cast<std::uint32_t>(id));
        putU32(out, off);
    }
    return out + texts;
}

// A literal's bytes, NULs included.
template <std::size_t N>
std::string raw(const char (&s)[N]) {
    // N includes the literal's closing NUL, which N - 1 leaves out, while inner NULs stay. For
    // example, raw("\0x\0") gives three bytes.
    return std::string(s, N - 1);
}

DefCheckReport check(const std::string& bytes) {
    return CheckDefBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(DefCheck, AFileAsTheWriterLaysItOut) {
    const std::string bytes = canonical({{1, "one"}, {2, ""}, {-1, "EndOfFile!"}});
    const DefCheckReport r = check(bytes);
    EXPECT_EQ(r.fileSize, bytes.size());
    EXPECT_TRUE(r.headerComplete);
    EXPECT_TRUE(r.indexComplete);
    EXPECT_EQ(r.stringCount, 3);
    EXPECT_TRUE(r.repeatedIds.empty());
    // Rows count from 1, so the third entry, "EndOfFile!", is row 3.
    EXPECT_EQ(r.endOfFileRows, std::vector<int>{3});
    EXPECT_TRUE(r.dropped.empty());
    EXPECT_EQ(r.droppedTotal, 0u);
    EXPECT_TRUE(r.canonicalLayout);
    EXPECT_EQ(r.textsOutsideFile, 0);

    // And that is what the writer really writes.
    TStringTable t;
    NullProgressDisplay progress;
    // Parsing these bytes and building them again must give the same bytes. This ties what
    // canonical lays out to what BuildDefFile writes.
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, progress);
    EXPECT_EQ(BuildDefFile(t, progress), bytes);
}

TEST(DefCheck, RepeatedIdsInOrderOfFirstAppearance) {
    // Id 7 stands at rows 1, 3 and 6, and -1 stands at rows 2 and 5. Id 3 appears once and is not
    // listed. Id 7 comes first because its first row, 1, is earlier.
    const DefCheckReport r = check(canonical({{7, "a"}, {-1, "b"}, {7, "c"}, {3, ""}, {-1, ""}, {7, ""}}));
    ASSERT_EQ(r.repeatedIds.size(), 2u);
    EXPECT_EQ(r.repeatedIds[0].id, 7);
    EXPECT_EQ(r.repeatedIds[0].rows, (std::vector<int>{1, 3, 6}));
    EXPECT_EQ(r.repeatedIds[1].id, -1);
    EXPECT_EQ(r.repeatedIds[1].rows, (std::vector<int>{2, 5}));
}

// The reader drops 0x01..0x14 but for LF and CR, and keeps all else; the
// check counts exactly those, per text, wherever texts lie and however they
// overlap.
TEST(DefCheck, DroppedBytesPerText) {
    // droppedByRow holds a (row, count) pair only for rows that lose a byte. In these cases
    // canonical is expected to be false whenever anything is dropped.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::pair<int, std::uint64_t>> droppedByRow;
        std::uint64_t total;
        bool canonical;
    };
    // Bytes 1 to 255 include the 20 values 0x01..0x14. Less LF (0x0A) and CR (0x0D), that leaves
    // the 18 dropped bytes the first case expects.
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    // In the withIndex cases two entries put the texts at 24. A shared "a\x01\x02b" costs 2 for
    // each entry, 4 in all. An entry at 26, inside "\x01x\x02y\x03", sees only "\x02y\x03", so the
    // two rows lose 3 and 2. Offsets 27 and 24 over "\x05\x06\0\x07\0" give 1 and 2.
    const Case cases[] = {
        {"every byte", canonical({{1, everyByte}}), {{1, 18}}, 18, false},
        {"the bounds", canonical({{1, "\x15\xFE\xFF"}, {2, "\x14\x01"}}), {{2, 2}}, 2, false},
        {"CR LF, lone CR and LF, 0xFF are kept", canonical({{1, "A\r\nB\rC\nD\xFF"}}), {}, 0, true},
        {"next to the kept line breaks", canonical({{1, "\x09\n\x0B\x0C\r\x0E"}}), {{1, 4}}, 4, false},
        {"a shared text counts for each entry", withIndex({{1, 24}, {2, 24}}, raw("a\x01\x02" "b\0")),
         {{1, 2}, {2, 2}}, 4, false},
        {"a text starting inside another", withIndex({{1, 24}, {2, 26}}, raw("\x01x\x02y\x03\0")),
         {{1, 3}, {2, 2}}, 5, false},
        {"texts in reverse order", withIndex({{1, 27}, {2, 24}}, raw("\x05\x06\0\x07\0")), {{1, 1}, {2, 2}}, 3, false},
    };
    for (const Case& c : cases) {
        const DefCheckReport r = check(c.file);
        std::vector<std::pair<int, std::uint64_t>> got;
        for (const auto& d : r.dropped)
            got.emplace_back(d.row, d.count);
        EXPECT_EQ(got, c.droppedByRow) << c.what;
        EXPECT_EQ(r.droppedTotal, c.total) << c.what;
        EXPECT_EQ(r.canonicalLayout, c.canonical) << c.what;
    }
    // values lists a text's dropped bytes in the order they stand. CR, LF, the second CR and 0xFF
    // are kept, which leaves 0x01 and 0x14.
    const DefCheckReport crlf = check(canonical({{1, "A\r\n\r\x01\x14\xFF"}}));
    ASSERT_EQ(crlf.dropped.size(), 1u);
    EXPECT_EQ(crlf.dropped[0].values, (std::vector<unsigned char>{0x01, 0x14}));
}

TEST(DefCheck, WhereEndOfFileStands) {
    EXPECT_EQ(check(canonical({{1, "EndOfFile!"}, {2, "x"}, {3, "EndOfFile!"}})).endOfFileRows, (std::vector<int>{1, 3}));
    // Only the exact ten bytes "EndOfFile!" count. A missing "!", an extra one or lower case does
    // not.
    EXPECT_TRUE(check(canonical({{1, "EndOfFile"}, {2, "EndOfFile!!"}, {3, "endoffile!"}})).endOfFileRows.empty());
    // A text whose bytes the reader would turn into "EndOfFile!" is not that text in the file.
    EXPECT_TRUE(check(canonical({{1, "EndOf\x01" "File!"}})).endOfFileRows.empty());
}

TEST(DefCheck, AReservedWordThatIsNotZeroIsNamed) {
    // A save writes 0 in bytes 4 to 7: the same bytes back is not promised.
    std::string bytes = canonical({{1, "one"}, {2, "two"}});
    EXPECT_EQ(DescribeLayout(check(bytes)), "as the writer lays it out (saving it unchanged gives the same bytes)");
    // Bytes 4 to 7 hold the reserved word little-endian, so 78 56 34 12 reads as 0x12345678.
    bytes.replace(4, 4, std::string("\x78\x56\x34\x12", 4));
    const DefCheckReport r = check(bytes);
    EXPECT_EQ(r.reservedField, 0x12345678u);
    EXPECT_FALSE(r.canonicalLayout);
    EXPECT_EQ(DescribeLayout(r), "as the writer lays it out, but its reserved word is 0x12345678 (saving it "
                                 "unchanged writes 0 there)");
    // What a save really writes.
    TStringTable t;
    NullProgressDisplay progress;
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), t, progress);
    // A save writes 0 back into the reserved word and leaves every byte from 8 on as it was.
    const std::string saved = BuildDefFile(t, progress);
    EXPECT_EQ(saved.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(saved.substr(8), bytes.substr(8));

    // Laid out otherwise as well: the reserved word is not the only change.
    std::string gapped = withIndex({{1, 17}}, raw("\0x\0"));
    gapped[4] = 1;
    // With the layout also off, the description names only that, not the reserved word.
    EXPECT_EQ(DescribeLayout(check(gapped)), "not as the writer lays it out (saving it unchanged gives other bytes)");
}

TEST(DefCheck, LayoutsTheWriterWouldChange) {
    struct Case {
        const char* what;
        std::string file;
    };
    // Offsets 26 then 24 put the texts in the reverse of row order. A count field of 0x10001
    // claims 65,537 entries over an index of one.
    const Case cases[] = {
        {"a gap before the first text", withIndex({{1, 17}}, raw("\0x\0"))},
        {"texts in another order", withIndex({{1, 26}, {2, 24}}, raw("b\0a\0"))},
        {"trailing bytes", canonical({{1, "a"}}) + "junk"},
        {"count above 65,535", withIndex({{1, 16}}, raw("a\0"), 0x10001)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(check(c.file).canonicalLayout) << c.what;
}

// Never reads outside the bytes, whatever they claim.
TEST(DefCheck, BrokenFilesAreDescribedNotTrusted) {
    struct Case {
        const char* what;
        std::string file;
        bool header;
        bool index;
        // outside counts the entries whose text, NUL included, does not lie wholly inside the
        // bytes.
        int outside;
    };
    // Cutting the 16-byte one-entry file to 12 bytes leaves the header whole but not its index
    // entry. An offset of 16 in a 16-byte file points at the very end. "abc" at 16 reaches the end
    // with no NUL. Each of these last three counts as one text outside.
    const Case cases[] = {
        {"empty", "", false, false, 0},
        {"short header", std::string("\x01\x00\x00", 3), false, false, 0},
        {"index cut short", withIndex({{1, 16}}, "").substr(0, 12), true, false, 0},
        {"offset past the end", withIndex({{1, 0xFFFFFFF0u}}, ""), true, true, 1},
        {"text without its NUL", withIndex({{1, 16}}, "abc"), true, true, 1},
        {"offset at the very end", withIndex({{1, 16}}, ""), true, true, 1},
    };
    for (const Case& c : cases) {
        const DefCheckReport r = check(c.file);
        EXPECT_EQ(r.headerComplete, c.header) << c.what;
        EXPECT_EQ(r.indexComplete, c.index) << c.what;
        EXPECT_EQ(r.textsOutsideFile, c.outside) << c.what;
        EXPECT_FALSE(r.canonicalLayout) << c.what;
    }
}

// 65,535 entries sharing one long text full of dropped bytes: linear work,
// not entries x length (the test's time limit turns a quadratic walk into a
// failure).
TEST(DefCheck, ManyEntriesOverOneLongText) {
    const std::uint32_t n = 65535;
    std::vector<std::pair<std::int32_t, std::uint32_t>> index;
    // The text starts at 8 + 8 × 65,535 = 524,288. Odd-numbered entries point one byte further in.
    const std::uint32_t textAt = 8 + 8 * n;
    for (std::uint32_t i = 0; i < n; ++i)
        index.emplace_back(static_cast<std::int32_t>(i), textAt + (i % 2));
    // 4 MiB of 0x01, all of which are dropped, then the closing NUL.
    std::string text(4u << 20, '\x01');
    text.push_back('\0');
    const DefCheckReport r = check(withIndex(index, text));
    // Every entry drops something, so every entry gets its own item in dropped.
    EXPECT_EQ(r.dropped.size(), n);
    // Entries 0, 2, …, 65,534 number 32,768 (n/2 + 1) and each see all 4 MiB. The 32,767 odd
    // entries start a byte in and see 4 MiB - 1. The total, about 2.7 × 10^11, needs 64 bits.
    EXPECT_EQ(r.droppedTotal, (std::uint64_t{n} / 2 + 1) * (4u << 20) + (std::uint64_t{n} / 2) * ((4u << 20) - 1));
}

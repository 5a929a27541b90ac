// SPDX-License-Identifier: GPL-3.0-or-later
// The matcher shared by find & replace, the filter and darvel-def: what it
// matches, what a replacement makes of a match, the StringID lists, and the
// preview over a table with its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePage.h"
#include "TableReplace.h"
#include "TextMatcher.h"
#include "TableRows.h"

namespace {

using TextMatch::FindOptions;
using TextMatch::Matcher;
using TextMatch::Replacement;

// Builds a QString from a UTF-8 literal, so the Cyrillic and accented literals reach the matcher
// as the user would type them.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct MatchCase {
    const char* name;
    const char* find;
    bool regex, matchCase, wholeWords;
    const char* text;
    bool matches;
};

// Each row gives a find text, its three options and whether the text matches. Whole words look
// only at the ends of the find text that are word characters, so "stop!" still matches "stop!go"
// but not "nonstop!".
const MatchCase kMatchCases[] = {
    {"plain dot is literal", "a.b", false, false, false, "axb", false},
    {"plain dot matches dot", "a.b", false, false, false, "xa.by", true},
    {"plain brackets literal", "[x]", false, false, false, "a [x] b", true},
    {"case folded latin", "HELLO", false, false, false, "say hello", true},
    {"case folded cyrillic", "ПРИВЕТ", false, false, false, "скажи привет", true},
    {"case kept cyrillic", "ПРИВЕТ", false, true, false, "скажи привет", false},
    {"case kept matches same case", "Привет", false, true, false, "Привет!", true},
    {"whole word cyrillic inside word", "кот", false, false, true, "котик", false},
    {"whole word cyrillic alone", "кот", false, false, true, "мой кот.", true},
    {"whole word accented neighbour", "cafe", false, false, true, "cafeé", false},
    {"whole word ending in punctuation", "stop!", false, false, true, "now stop! go", true},
    {"whole word ending in punctuation, word after", "stop!", false, false, true, "stop!go", true},
    {"whole word ending in punctuation, inside before", "stop!", false, false, true, "nonstop!", false},
    {"whole word starting with punctuation", "(x)", false, false, true, "a(x)b", true},
    {"whole word digit neighbour", "10", false, false, true, "100", false},
    {"regex unicode word class", "^\\w+$", true, false, false, "Съешь", true},
    {"regex unicode boundary", "\\bшь\\b", true, false, false, "Съешь", false},
    {"regex alternation whole word", "cat|dog", true, false, true, "hotdog cat", true},
    {"regex alternation whole word, none", "cat|dog", true, false, true, "hotdog cats", false},
    {"regex \\Q without \\E, whole word", "\\Qa+b", true, false, true, "x a+b y", true},
    {"regex (?x) comment at the end, whole word", "(?x) a b # the word", true, false, true, "x ab y", true},
    {"regex anchors the whole text", "^b", true, false, false, "a\r\nb", false},
    {"empty find matches nothing", "", false, false, false, "abc", false},
};

TEST(TextMatcher, MatchesAsTheUserSeesIt) {
    for (const MatchCase& c : kMatchCases) {
        // The fields are, in order, the find text, regex, match case and whole words.
        const Matcher m(FindOptions{U(c.find), c.regex, c.matchCase, c.wholeWords});
        // The streamed message, including the Error dereference, is evaluated only when the
        // assertion fails, so a valid matcher never reaches it.
        ASSERT_TRUE(m.IsValid()) << c.name << ": " << m.Error()->message.toStdString();
        EXPECT_EQ(m.Matches(U(c.text)), c.matches) << c.name;
    }
}

// Each bad expression must give its error at the given offset in the text the user typed. "ab(c"
// reports offset 4, the end of the pattern, with or without whole words.
TEST(TextMatcher, InvalidExpressionSaysWhatAndWhere) {
    struct Case {
        const char* name;
        const char* find;
        bool wholeWords;
        qsizetype offset;
    } cases[] = {
        {"unclosed group", "ab(c", false, 4},
        {"unclosed group, whole words", "ab(c", true, 4},
        {"nothing to repeat", "*a", false, 0},
        {"unclosed class", "x[abc", false, 5},
    };
    for (const Case& c : cases) {
        const Matcher m(FindOptions{U(c.find), true, false, c.wholeWords});
        ASSERT_FALSE(m.IsValid()) << c.name;
        EXPECT_FALSE(m.IsActive()) << c.name;
        EXPECT_FALSE(m.Error()->message.isEmpty()) << c.name;
        EXPECT_EQ(m.Error()->offset, c.offset) << c.name << ": " << m.Error()->message.toStdString();
        // An invalid matcher matches nothing, even text that contains its own pattern.
        EXPECT_FALSE(m.Matches(U("ab(c x[abc *a"))) << c.name;
    }
    // The same text as plain text is fine.
    EXPECT_TRUE(Matcher(FindOptions{U("ab(c"), false, false, false}).Matches(U("xab(cx")));
}

struct ReplaceCase {
    const char* name;
    const char* find;
    bool regex, matchCase, wholeWords;
    const char* replacement;
    const char* text;
    const char* result;
    int count;
};

// Each row gives a find, a replacement, the text, the result and the number of matches. In "jja0",
// \10 reads as group 1 followed by a literal 0. In "-a-b--d-", x* matches empty before a and b,
// then "x", then empty before d and at the end, which makes 5.
const ReplaceCase kReplaceCases[] = {
    {"plain", "cat", false, false, false, "dog", "cat Cat CAT", "dog dog dog", 3},
    {"plain keeps case", "cat", false, true, false, "dog", "cat Cat", "dog Cat", 1},
    {"plain replacement is literal", "x", false, false, false, "\\1$1\\n", "axb", "a\\1$1\\nb", 1},
    {"regex groups backslash", "(\\w+)@(\\w+)", true, false, false, "\\2 at \\1", "me@home", "home at me", 1},
    {"regex groups dollar", "(\\w+)@(\\w+)", true, false, false, "$2 at $1", "me@home", "home at me", 1},
    {"regex whole match", "\\d+", true, false, false, "<\\0|$0>", "a12b3", "a<12|12>b<3|3>", 2},
    {"regex named group", "(?<word>\\w+)!", true, false, false, "\\g<word>? ${word}.", "hi!", "hi? hi.", 1},
    {"regex group 10 through \\g", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", true, false, false, "\\g<10>${10}\\10",
     "abcdefghij", "jja0", 1},
    {"regex escapes", "-", true, false, false, "\\\\\\t$$\\r\\n", "a-b", "a\\\t$\r\nb", 1},
    {"regex lone dollar", "x", true, false, false, "$ and $a", "x", "$ and $a", 1},
    {"regex -ing to -ed, cyrillic untouched", "\\b(\\w+)ing\\b", true, false, false, "\\1ed",
     "Running and singing, ждущing", "Runned and singed, ждущed", 3},
    {"regex empty matches", "x*", true, false, false, "-", "abxd", "-a-b--d-", 5},
    {"regex unmatched group is empty", "(a)|(b)", true, false, false, "[\\1\\2]", "ab", "[a][b]", 2},
    {"whole words cyrillic", "кот", false, false, true, "пёс", "кот котик Кот", "пёс котик пёс", 2},
    {"no match leaves text", "zzz", false, false, false, "y", "abc", "abc", 0},
};

TEST(TextMatcher, ReplacesEveryMatch) {
    for (const ReplaceCase& c : kReplaceCases) {
        const Matcher m(FindOptions{U(c.find), c.regex, c.matchCase, c.wholeWords});
        ASSERT_TRUE(m.IsValid()) << c.name;
        // A replacement is parsed against its matcher, so it knows which groups exist and whether
        // backslash and dollar references apply at all.
        const Replacement r(U(c.replacement), m);
        ASSERT_TRUE(r.IsValid()) << c.name << ": " << r.Error()->message.toStdString();
        const QString text = U(c.text);
        // ReplaceAll writes into result and returns the number of matches. result starts as the
        // text, so the no-match case also checks that it stays unchanged.
        QString result = text;
        EXPECT_EQ(TextMatch::ReplaceAll(m, r, text, result), c.count) << c.name;
        EXPECT_EQ(result, U(c.result)) << c.name;
    }
}

// matchStart is an offset in the original text, and insertStart is an offset in the result. In
// "foo boooo", the second match starts at 5, but its "0" lands at 4 in "f0 b0" because the first
// match shrank the text by one.
TEST(TextMatcher, SpansMarkTheMatchAndWhatTookItsPlace) {
    const Matcher m(FindOptions{U("o+"), true, false, false});
    const Replacement r(U("0"), m);
    std::vector<TextMatch::ReplacedSpan> spans;
    QString result;
    ASSERT_EQ(TextMatch::ReplaceAll(m, r, U("foo boooo"), result, &spans), 2);
    EXPECT_EQ(result, U("f0 b0"));
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].matchStart, 1);
    EXPECT_EQ(spans[0].matchLength, 2);
    EXPECT_EQ(spans[0].insertStart, 1);
    EXPECT_EQ(spans[0].insertLength, 1);
    EXPECT_EQ(spans[1].matchStart, 5);
    EXPECT_EQ(spans[1].matchLength, 4);
    EXPECT_EQ(spans[1].insertStart, 4);
    EXPECT_EQ(spans[1].insertLength, 1);
}

// The matcher has one group, named word, so \3, $2 and \g<nope> name groups that do not exist.
TEST(TextMatcher, InvalidReplacementSaysWhatAndWhere) {
    struct Case {
        const char* name;
        const char* replacement;
        qsizetype offset;
        const char* says;
    } cases[] = {
        {"group beyond the expression's", "x\\3", 1, "no group 3"},
        {"dollar group beyond", "$2", 0, "no group 2"},
        {"unknown name", "\\g<nope>", 0, "no group named"},
        {"unclosed \\g", "ab\\g<1", 4, "not closed"},
        {"unknown escape", "a\\q", 1, "unknown escape \\q"},
        {"trailing backslash", "ab\\", 2, "ends in a backslash"},
    };
    const Matcher m(FindOptions{U("(?<word>a)"), true, false, false});
    for (const Case& c : cases) {
        const Replacement r(U(c.replacement), m);
        ASSERT_FALSE(r.IsValid()) << c.name;
        EXPECT_EQ(r.Error()->offset, c.offset) << c.name;
        EXPECT_TRUE(r.Error()->message.contains(U(c.says))) << c.name << ": " << r.Error()->message.toStdString();
    }
}

// A blank list takes every ID. A range includes both ends, may use an en dash, and may run between
// negative numbers as in "-20--10". Overlapping ranges join, so 5 to 20 and 21 are all in.
TEST(TextMatcher, StringIdLists) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<int> in, out;
    } cases[] = {
        {"empty takes all", "  ", {0, -5, 2147483647}, {}},
        {"one id", "2500", {2500}, {2499, 2501}},
        {"range and id", "1000-1999, 2500", {1000, 1500, 1999, 2500}, {999, 2000, 2499}},
        {"blanks around the dash", "10 - 20", {10, 20}, {9, 21}},
        {"en dash", "10\u201320", {15}, {21}},
        {"negative range", "-20--10", {-20, -10}, {-21, -9}},
        {"semicolons", "1;3;5", {1, 3, 5}, {2, 4}},
        {"overlapping ranges merge", "5-10, 8-20, 21", {5, 20, 21}, {4, 22}},
        {"extremes", "-2147483648, 2147483647", {-2147483648, 2147483647}, {0}},
    };
    for (const Case& c : cases) {
        TextMatch::InputError error;
        const auto f = TextMatch::StringIdFilter::Parse(QString::fromUtf8(c.list), &error);
        ASSERT_TRUE(f) << c.name << ": " << error.message.toStdString();
        for (int id : c.in)
            EXPECT_TRUE(f->Contains(id)) << c.name << " " << id;
        for (int id : c.out)
            EXPECT_FALSE(f->Contains(id)) << c.name << " " << id;
    }
}

// The offset points at the piece at fault. In "1000, abc" it is 6, where abc starts. In "10 20" it
// is 3, the second number that lacks a comma before it. In "10," it is 3, the end of the text.
TEST(TextMatcher, StringIdListErrors) {
    struct Case {
        const char* name;
        const char* list;
        qsizetype offset;
        const char* says;
    } cases[] = {
        {"word", "1000, abc", 6, "\"abc\" is not a StringID"},
        {"backwards", "7, 20-10", 3, "runs backwards"},
        {"too large", "2147483648", 0, "outside the range"},
        {"no comma", "10 20", 3, "comma is missing"},
        {"trailing comma", "10,", 3, "missing at the end"},
        {"open range", "10-", 3, "missing at the end"},
        {"leading comma", ",5", 0, "is not a StringID"},
    };
    for (const Case& c : cases) {
        TextMatch::InputError error;
        EXPECT_FALSE(TextMatch::StringIdFilter::Parse(QString::fromUtf8(c.list), &error)) << c.name;
        EXPECT_EQ(error.offset, c.offset) << c.name;
        EXPECT_TRUE(error.message.contains(U(c.says))) << c.name << ": " << error.message.toStdString();
    }
}

// --- over a table --------------------------------------------------------------

using testdef::tableOf;

// Encodes the UTF-8 literal to windows-1251 bytes. The codec is looked up and dereferenced without
// a test, and an encoding failure fails the current test.
std::string cp1251(const char* utf8) {
    std::string bytes;
    EXPECT_TRUE(CodePage::Codec::ByName(U("windows-1251"))->Encode(U(utf8), bytes));
    return bytes;
}

// Searches without matching case and without whole words. The ID list is parsed and dereferenced
// without a test, so it must be valid. lossy is passed on to PreviewAll.
TableReplace::Preview preview(const TStringTable& t, const char* find, const char* replacement, bool regex,
                              const CodePage::Codec& codec, const char* ids = "", bool lossy = false) {
    const Matcher m(FindOptions{U(find), regex, false, false});
    const Replacement r(U(replacement), m);
    return TableReplace::PreviewAll(t, m, r, *TextMatch::StringIdFilter::Parse(U(ids)), codec, lossy);
}

// Row 10 holds a byte that windows-1251 does not define, and the expected result keeps that byte
// as it was after the replacement.
TEST(TableReplace, WorksOnTheCodePagesCharactersAndKeepsOtherBytes) {
    const CodePage::Codec cp = *CodePage::Codec::ByName(U("windows-1251"));
    // 0x98 is the byte windows-1251 leaves undefined: it must come back as it was.
    const TStringTable t = tableOf({{10, cp1251("Кот и котик") + "\x98"}, {11, cp1251("котенок")}, {12, "cat"}});
    // Without matching case, "Кот" and "кот" both match, giving 2 replacements in row 10 and 1 in
    // row 11, while "cat" in row 12 has no match.
    const TableReplace::Preview p = preview(t, "кот", "пёс", false, cp);
    ASSERT_EQ(p.changes.size(), 2u);
    EXPECT_EQ(p.changes[0].row, 1);
    EXPECT_EQ(p.changes[0].before, t.Cells(TStringTable::ColText, 1));
    EXPECT_EQ(p.changes[0].after, cp1251("пёс и пёсик") + "\x98");
    EXPECT_EQ(p.changes[1].after, cp1251("пёсенок"));
    EXPECT_EQ(p.replacements, 3);
    EXPECT_EQ(p.rowsSearched, 3);
    EXPECT_TRUE(p.refusals.empty());
    // All spans sit in one list, and each change points into it through firstSpan and spanCount.
    // Row 1's two spans come first, so row 2's span starts at index 2.
    ASSERT_EQ(p.spans.size(), 3u);
    EXPECT_EQ(p.changes[0].spanCount, 2u);
    EXPECT_EQ(p.changes[1].firstSpan, 2u);
    // In "Кот и котик" the second match starts at index 6. "пёс" is as long as "кот", so it is
    // inserted at 6 too.
    EXPECT_EQ(p.spans[1].matchStart, 6);
    EXPECT_EQ(p.spans[1].insertStart, 6);
}

// Three kinds of refusal are shown: a row whose text is guarded, characters Windows-1252 cannot
// hold, and characters the reader drops. The last block shows that lossy writing turns the latter
// two into a change.
TEST(TableReplace, RefusesWhatCannotBeWritten) {
    const CodePage::Codec cp = CodePage::Codec::Windows1252();
    const TStringTable t = tableOf({{1, "EndOfFile!"}, {2, "File end"}, {3, "none"}});
    {
        const TableReplace::Preview p = preview(t, "File", "Data", false, cp);
        ASSERT_EQ(p.changes.size(), 1u);
        EXPECT_EQ(p.changes[0].row, 2);
        ASSERT_EQ(p.refusals.size(), 1u);
        EXPECT_EQ(p.refusals[0].row, 1);
        EXPECT_EQ(p.refusals[0].reason, TableReplace::Refusal::Reason::Guarded);
        // A refusal still carries the text the row would have become.
        EXPECT_EQ(p.refusals[0].after, U("EndOfData!"));
    }
    {
        const TableReplace::Preview p = preview(t, "end", "Ж→", false, cp);
        EXPECT_TRUE(p.changes.empty());
        // "end" matches both row 1 and row 2, since case is not matched. Row 1 is refused first,
        // so row 2's refusal is the second, naming Ж and → as the missing characters.
        ASSERT_EQ(p.refusals.size(), 2u);
        EXPECT_EQ(p.refusals[1].row, 2);
        EXPECT_EQ(p.refusals[1].reason, TableReplace::Refusal::Reason::LackingCharacter);
        EXPECT_EQ(p.refusals[1].characters, U("Ж→"));
        EXPECT_EQ(p.refusals[1].after, U("File Ж→"));
        EXPECT_EQ(TableReplace::DescribeCharacters(p.refusals[1].characters), U("U+0416 'Ж' U+2192 '→'"));
    }
    {
        // A tab is a byte the reader drops: the text would lose it on reading.
        const TableReplace::Preview p = preview(t, " ", "\\t", true, cp);
        ASSERT_EQ(p.refusals.size(), 1u);
        EXPECT_EQ(p.refusals[0].row, 2);
        EXPECT_EQ(p.refusals[0].reason, TableReplace::Refusal::Reason::DroppedCharacter);
        EXPECT_EQ(p.refusals[0].characters, U("\t"));
    }
    {
        // With lossy on, both Ж and the tab come out as "?", so row 2 changes. Row 1 is refused as
        // before.
        const TableReplace::Preview p = preview(t, "end", "Ж\t", true, cp, "", true);
        ASSERT_EQ(p.changes.size(), 1u);
        EXPECT_EQ(p.changes[0].after, "File ??");
        EXPECT_EQ(p.refusals.size(), 1u);  // "EndOfFile!" still
    }
}

TEST(TableReplace, TakesOnlyTheListedRowsAndSkipsNoChange) {
    const CodePage::Codec cp = CodePage::Codec::Windows1252();
    const TStringTable t = tableOf({{999, "a"}, {1000, "a"}, {1500, "a"}, {2000, "a"}, {2500, "a"}});
    // The list takes IDs 1000, 1500 and 2500, which are rows 2, 3 and 5. IDs 999 and 2000 are
    // skipped and not counted as searched.
    const TableReplace::Preview p = preview(t, "a", "b", false, cp, "1000-1999, 2500");
    EXPECT_EQ(p.rowsSearched, 3);
    ASSERT_EQ(p.changes.size(), 3u);
    EXPECT_EQ(p.changes[0].row, 2);
    EXPECT_EQ(p.changes[1].row, 3);
    EXPECT_EQ(p.changes[2].row, 5);
    // A replacement by the same text changes nothing.
    EXPECT_TRUE(preview(t, "a", "a", false, cp).changes.empty());
}

// Step(7) keeps returning true while rows remain after it. Seven calls cover 49 rows, and the
// eighth takes the last row and returns false, so steps ends at 7.
TEST(TableReplace, RunsInSlicesToTheSameResult) {
    const CodePage::Codec cp = CodePage::Codec::Windows1252();
    std::vector<testdef::Row> rows;
    for (int i = 0; i < 50; ++i)
        rows.push_back({i, i % 3 ? "going home" : "EndOfFile!"});
    const TStringTable t = tableOf(rows);
    const Matcher m(FindOptions{U("(\\w)o"), true, false, false});
    const Replacement r(U("o\\1"), m);
    // The empty filter takes every StringID.
    TableReplace::Run run(t, m, r, {}, cp);
    int steps = 0;
    while (run.Step(7))
        ++steps;
    EXPECT_EQ(steps, 7);
    EXPECT_TRUE(run.Done());
    EXPECT_EQ(run.RowsDone(), 50);
    const TableReplace::Preview sliced = run.TakeResult();
    // The sliced run must give the same changes as a single PreviewAll over the whole table.
    const TableReplace::Preview whole = TableReplace::PreviewAll(t, m, r, {}, cp);
    ASSERT_EQ(sliced.changes.size(), whole.changes.size());
    EXPECT_EQ(sliced.changes.size(), 33u);
    EXPECT_EQ(sliced.refusals.size(), 17u);
    for (std::size_t i = 0; i < whole.changes.size(); ++i) {
        EXPECT_EQ(sliced.changes[i].row, whole.changes[i].row);
        EXPECT_EQ(sliced.changes[i].after, "oging ohme");
    }
}

}  // namespace

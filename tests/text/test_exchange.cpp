// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CodePage.h"
#include "CsvFormat.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "XliffFormat.h"
#include "table/DefLayout.h"
#include "table/FileAccess.h"
#include "TableRows.h"

namespace {

namespace fs = std::filesystem;

using testdef::Row;
using testdef::tableOf;

// The same table with every text empty but "EndOfFile!".
TStringTable blanked(const TStringTable& t) {
    // Row 0 is the header and is skipped. "EndOfFile!" texts stay because the import never
    // replaces them and counts them in keptEndOfFile instead, so a blanked target still matches
    // the source there.
    TStringTable b = t;
    for (int r = 1; r < b.RowCount(); ++r)
        if (std::string_view(b.Cells(TStringTable::ColText, r)) != Exchange::kEndOfFile)
            b.SetCells(TStringTable::ColText, r, "");
    return b;
}

// The text column of every row after the header, in row order.
std::vector<std::string> textsOf(const TStringTable& t) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(TStringTable::ColText, r));
    return out;
}

// ByName's result is dereferenced unchecked, so only names from the code page list may be passed.
CodePage::Codec codec(const char* name) { return *CodePage::Codec::ByName(QString::fromLatin1(name)); }

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string. It
        // returns the path of the folder it created.
        std::string pattern = (fs::temp_directory_path() / "darvel-exchange.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // Removes the folder and every file the test wrote into it.
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::string p = (fs::path(path_) / name).string();
        // Binary mode keeps CR and LF bytes as given. The temporary stream is closed at the end of
        // this statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

struct Format {
    const char* name;
    const char* extension;
    // write gets the table, the translations (null for none) and the code page, and returns the
    // file's bytes. read takes a path and returns the units in file order.
    std::function<std::string(const TStringTable&, const std::vector<std::optional<std::string>>*,
                              const CodePage::Codec&)>
        write;
    std::function<std::vector<Exchange::Unit>(const std::string&)> read;
};

const std::vector<Format>& formats() {
    // Built once and shared by every test. PO and XLIFF Write take a fourth argument, which is
    // left empty here.
    static const std::vector<Format> all = {
        {"po", "po",
         [](const TStringTable& t, const auto* tr, const CodePage::Codec& c) {
             return PoFormat::Write(t, tr, c, {});
         },
         PoFormat::Read},
        {"xliff", "xlf",
         [](const TStringTable& t, const auto* tr, const CodePage::Codec& c) {
             return XliffFormat::Write(t, tr, c, {});
         },
         XliffFormat::Read},
        {"csv", "csv",
         [](const TStringTable& t, const auto* tr, const CodePage::Codec& c) { return CsvFormat::Write(t, tr, c); },
         CsvFormat::Read},
    };
    return all;
}

std::string everyByte() {
    std::string s;
    for (int b = 1; b < 256; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

}  // namespace

TEST(ExchangeKeys, FirstOccurrenceIsTheIdLaterOnesCarryTheirOrdinal) {
    // ID 7 appears in rows 1, 3 and 5, and -1 in rows 2 and 6. The second and third 7 become 7_2
    // and 7_3, and the second -1 becomes -1_2, because the ordinal counts occurrences of that ID,
    // not rows.
    const TStringTable t = tableOf({{7, ""}, {-1, ""}, {7, ""}, {0, ""}, {7, ""}, {-1, ""}, {2147483647, ""}});
    const std::vector<std::string> expected = {"7", "-1", "7_2", "0", "7_3", "-1_2", "2147483647"};
    EXPECT_EQ(Exchange::KeysOf(t), expected);
}

// The texts that put line breaks, 0xFF and the other hard cases through the
// formats: CR LF, a lone CR, a lone LF, at either end and in the middle, and
// windows-1251's "я" (0xFF) in "Новая игра".
std::vector<Row> lineBreakRows() {
    return {{20, "two\r\nlines"}, {21, "lone\rCR"}, {22, "lone\nLF"}, {23, "\r\n"}, {24, "\r"}, {25, "\n"},
            {26, "\r\nat the start"}, {27, "at the end\r\n"}, {28, "mixed\r\n\n\r\r\n"},
            {29, "\xCD\xEE\xE2\xE0\xFF \xE8\xE3\xF0\xE0"}, {30, "\xFF"}, {31, "a\r\nb\x15\xFF"}};
}

// Every byte a text may hold (also the ones the reader drops, which only an
// edit can put there), empty texts, repeated and negative IDs, line breaks:
// each format writes them so that its reader gives back the same characters,
// in every code page.
TEST(ExchangeFormats, EveryTextSurvivesTheFormatInEveryCodePage) {
    TempDir dir;
    // ID 1 appears twice and ID -5 is negative. The texts hold XML and CSV specials, literal
    // character references, the end marker and blanks at both ends.
    std::vector<Row> rows = {{1, everyByte()}, {2, ""}, {1, "twice & <xml> \"quoted\" \\ back"},
                             {-5, "line\r\nbreak\ttab\x15\x1f"}, {3, "literal &#x15; and &#x26; and &#x1A;"},
                             {4, "EndOfFile!"}, {5, "  blanks  "}, {6, "\n"}, {7, "a\nb\n"}};
    for (const Row& r : lineBreakRows())
        rows.push_back(r);
    // One row per single byte, with IDs 1001 to 1255, so a failure points at the byte.
    for (int b = 1; b < 256; ++b)
        rows.push_back({1000 + b, std::string(1, static_cast<char>(b))});
    // gettext refuses 0x04 in every form; the def reader never yields it.
    std::vector<Row> noEot = rows;
    // Both the lone 0x04 row and the 0x04 inside the every-byte text of the first row are removed,
    // so the PO run never sees that byte.
    noEot.erase(std::remove_if(noEot.begin(), noEot.end(), [](const Row& r) { return r.text == "\x04"; }), noEot.end());
    noEot[0].text.erase(noEot[0].text.find('\x04'), 1);

    for (const QString& name : CodePage::AvailableNames()) {
        const CodePage::Codec cp = *CodePage::Codec::ByName(name);
        for (const Format& f : formats()) {
            SCOPED_TRACE(name.toStdString() + " " + f.name);
            const TStringTable source = tableOf(std::string(f.name) == "po" ? noEot : rows);
            // Using the source as its own translations makes each written unit carry its text as
            // the translation.
            const std::vector<std::optional<std::string>> self = Exchange::TranslationsFor(source, source);
            const std::string file = dir.File(std::string("t.") + f.extension, f.write(source, &self, cp));
            const std::vector<Exchange::Unit> units = f.read(file);
            const std::vector<std::string> keys = Exchange::KeysOf(source);
            // A reader yields one unit per table row, in row order, keyed the way KeysOf keys
            // them.
            ASSERT_EQ(units.size(), keys.size());
            for (std::size_t i = 0; i < units.size(); ++i) {
                const std::string_view text = source.Cells(TStringTable::ColText, static_cast<int>(i) + 1);
                EXPECT_EQ(units[i].key, keys[i]);
                // An empty text reads back as untranslated. Any other text reads back as the code
                // page's decoding of the row's bytes.
                EXPECT_EQ(units[i].translated, !text.empty()) << keys[i];
                EXPECT_EQ(units[i].text, cp.ToUnicode(text)) << keys[i];
            }
        }
    }
}

// What a def file keeps (every byte but the ones the reader drops) comes back
// into an emptied copy byte for byte, through each format and the import.
TEST(ExchangeFormats, EveryKeptTextSurvivesTheImportInEveryCodePage) {
    TempDir dir;
    // Row 2 holds the end marker and row 4 holds low bytes that the reader keeps.
    std::vector<Row> rows = {{1, ""}, {2, "EndOfFile!"}, {3, "  blanks  "}, {4, "tail\x15\x1f"}};
    for (const Row& r : lineBreakRows())
        rows.push_back(r);
    std::string kept;
    // Every byte from 1 to 255 that the def reader keeps, gathered into one text.
    for (int b = 1; b < 256; ++b)
        if (!IsDroppedByte(static_cast<unsigned char>(b)))
            kept.push_back(static_cast<char>(b));
    rows.push_back({5, kept});
    const TStringTable source = tableOf(rows);
    const std::vector<std::optional<std::string>> self = Exchange::TranslationsFor(source, source);

    for (const QString& name : CodePage::AvailableNames()) {
        const CodePage::Codec cp = *CodePage::Codec::ByName(name);
        for (const Format& f : formats()) {
            SCOPED_TRACE(name.toStdString() + " " + f.name);
            const std::string file = dir.File(std::string("t.") + f.extension, f.write(source, &self, cp));
            TStringTable target = blanked(source);
            // The units go back into a copy with every text emptied. The import must refuse
            // nothing, restore every text byte for byte and keep the one end marker.
            const Exchange::ImportSummary s = Exchange::ApplyTranslations(target, f.read(file), cp);
            EXPECT_TRUE(s.lacking.empty());
            EXPECT_TRUE(s.dropped.empty());
            EXPECT_TRUE(s.unknownKeys.empty());
            EXPECT_EQ(textsOf(target), textsOf(source));
            EXPECT_EQ(s.keptEndOfFile, 1);
        }
    }
}

TEST(ExchangeFormats, APoRefusesTheByteGettextReserves) {
    // A 0x04 in a text of the table is refused.
    const TStringTable t = tableOf({{1, "ok"}, {2, "a\x04" "b"}});
    EXPECT_THROW(PoFormat::Write(t, nullptr, codec("windows-1252"), {}), Exchange::FormatError);
    const TStringTable fine = tableOf({{1, "ok"}, {2, "ab"}});
    // Translations of fine taken from t give row 2 the translation "a\x04b", which the writer
    // refuses just the same.
    const auto tr = Exchange::TranslationsFor(fine, t);
    EXPECT_THROW(PoFormat::Write(fine, &tr, codec("windows-1252"), {}), Exchange::FormatError);
    // With clean texts and no translations, the same call writes.
    EXPECT_NO_THROW(PoFormat::Write(fine, nullptr, codec("windows-1252"), {}));
}

TEST(ExchangeFormats, WithoutTranslationsNothingIsImportedButCsvCarriesTheText) {
    TempDir dir;
    const TStringTable source = tableOf({{1, "one"}, {2, "two"}});
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
        // Without translations, PO and XLIFF write units that read back untranslated. CSV carries
        // the text itself, so both rows are replaced in the blanked target.
        const std::string file = dir.File(std::string("t.") + f.extension, f.write(source, nullptr, codec("windows-1252")));
        TStringTable target = blanked(source);
        const Exchange::ImportSummary s = Exchange::ApplyTranslations(target, f.read(file), codec("windows-1252"));
        if (std::string(f.name) == "csv") {
            EXPECT_EQ(s.replaced, 2);
        } else {
            EXPECT_EQ(s.replaced, 0);
            EXPECT_EQ(s.untranslated, 2);
        }
    }
}

TEST(XliffEscape, ControlCharactersAndLiteralSequences) {
    struct Case {
        const char* what;
        QString text;
        QString escaped;
    };
    // Controls other than tab, LF and CR become hex references in lower case without leading
    // zeros. A literal "&#x" with hex digits and ';' gets its ampersand written as &#x26; so
    // unescaping gives it back. "&amp;", a bare "&" and "&#x;" pass unchanged.
    const Case cases[] = {
        {"plain", QStringLiteral("abc"), QStringLiteral("abc")},
        {"control", QStringLiteral("a\x15z"), QStringLiteral("a&#x15;z")},
        {"low control, no leading zero", QStringLiteral("\x01"), QStringLiteral("&#x1;")},
        {"hex letters in lower case", QStringLiteral("\x1a"), QStringLiteral("&#x1a;")},
        {"tab, LF, CR stay", QStringLiteral("\t\n\r"), QStringLiteral("\t\n\r")},
        {"literal escape", QStringLiteral("&#x15;"), QStringLiteral("&#x26;#x15;")},
        {"literal ampersand escape", QStringLiteral("&#x26;"), QStringLiteral("&#x26;#x26;")},
        {"other references", QStringLiteral("&#x41; & &amp; &#x;"), QStringLiteral("&#x26;#x41; & &amp; &#x;")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XliffFormat::EscapeControls(c.text), c.escaped) << c.what;
        EXPECT_EQ(XliffFormat::UnescapeControls(c.escaped), c.text) << c.what;
    }
    // What other tools may write is read too.
    EXPECT_EQ(XliffFormat::UnescapeControls(QStringLiteral("&#X15;&#x015;&#x1A;")), QStringLiteral("&#X15;\x15\x1a"));
    EXPECT_EQ(XliffFormat::UnescapeControls(QStringLiteral("&#x41;")), QStringLiteral("&#x41;"));
}

TEST(ExchangeApply, CountsEachKindAndNeverReplacesEndOfFile) {
    // ID 1 is in rows 1 and 5, so its keys are 1 and 1_2, and 1_3 names no row.
    TStringTable t = tableOf({{1, "one"}, {2, "two"}, {3, "EndOfFile!"}, {4, "four"}, {1, "again"}});
    std::vector<Exchange::Unit> units = {
        {"1", true, QStringLiteral("eins"), 0},  {"2", true, QStringLiteral("two"), 0},
        {"3", true, QStringLiteral("Ende"), 0},  {"4", false, QString(), 0},
        {"99", true, QStringLiteral("x"), 0},    {"1_3", false, QString(), 0},
    };
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    // Unit 1 replaces "one". Unit 2 equals the current text and is only counted unchanged. Unit 3
    // would replace the end marker, so the marker is kept. Unit 4 has no usable translation, and
    // 99 and 1_3 are listed as unknown in unit order.
    EXPECT_EQ(s.replaced, 1);
    EXPECT_EQ(s.unchanged, 1);
    EXPECT_EQ(s.untranslated, 2);  // 4 (no usable translation) and 1_2 (none at all)
    EXPECT_EQ(s.keptEndOfFile, 1);
    EXPECT_EQ(s.unknownKeys, (std::vector<std::string>{"99", "1_3"}));
    EXPECT_EQ(textsOf(t), (std::vector<std::string>{"eins", "two", "EndOfFile!", "four", "again"}));
}

TEST(ExchangeApply, CharactersTheCodePageLacksChangeNothingUnlessLossy) {
    const TStringTable before = tableOf({{1, "one"}, {2, "two"}, {3, "three"}});
    // Row 2's translation lacks Zhe twice and the snowman once, and row 3's lacks one emoji.
    const std::vector<Exchange::Unit> units = {
        {"1", true, QStringLiteral("fine"), 0},
        {"2", true, QStringLiteral("Ж and ☃ and Ж"), 0},
        {"3", true, QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), 0},
    };
    TStringTable t = before;
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    // There is one entry per refused key, with each character listed once. Once any entry exists,
    // no text is replaced, not even row 1's.
    ASSERT_EQ(s.lacking.size(), 2u);
    EXPECT_EQ(s.lacking[0].key, "2");
    EXPECT_EQ(s.lacking[0].characters, QStringLiteral("Ж☃"));
    EXPECT_EQ(s.lacking[1].key, "3");
    EXPECT_EQ(textsOf(t), textsOf(before));
    EXPECT_EQ(s.replaced, 0);

    Exchange::ImportOptions lossy;
    lossy.lossy = true;
    // With lossy, each lacking character becomes one '?', the emoji too although it takes two
    // UTF-16 units, and every text is replaced.
    const Exchange::ImportSummary l = Exchange::ApplyTranslations(t, units, codec("windows-1252"), lossy);
    EXPECT_TRUE(l.lacking.empty());
    EXPECT_EQ(textsOf(t), (std::vector<std::string>{"fine", "? and ? and ?", "a?b"}));

    // The same characters are no loss where the code page has them.
    TStringTable cyr = before;
    // windows-1251 has these letters, so the same kind of text imports without anything lacking.
    const std::vector<Exchange::Unit> cyrillic = {{"2", true, QStringLiteral("Жук"), 0}};
    EXPECT_TRUE(Exchange::ApplyTranslations(cyr, cyrillic, codec("windows-1251")).lacking.empty());
    EXPECT_EQ(std::string(cyr.Cells(TStringTable::ColText, 2)), "\xC6\xF3\xEA");
}

TEST(ExchangeApply, ANulWouldEndTheTextAndIsRefused) {
    TStringTable t = tableOf({{1, "one"}});
    const std::vector<Exchange::Unit> units = {{"1", true, QString::fromUtf8("a\0b", 3), 0}};
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    // A NUL in a translation is listed as lacking, and the row keeps its text.
    ASSERT_EQ(s.lacking.size(), 1u);
    EXPECT_EQ(s.lacking[0].characters, QString(QChar(0)));
    EXPECT_EQ(std::string(t.Cells(TStringTable::ColText, 1)), "one");
}

// A translation is refused when the def file could not keep it as it is:
// the code page lacks a character, or the reader would drop its byte at the
// next read. --lossy writes '?' for the first and leaves the second out.
TEST(ExchangeApply, TranslationsTheDefFileCannotKeep) {
    struct Case {
        const char* what;
        const char* codePage;
        QString translation;
        QString lacking;      // expected in summary.lacking
        QString dropped;      // expected in summary.dropped
        std::string bytes;    // with lossy (or without, when nothing is refused)
        int questionMarks = 0;  // with lossy: characters written as '?'
        int leftOut = 0;        // with lossy: characters left out
    };
    // questionMarks counts every occurrence written as '?', and leftOut counts every byte left
    // out. Two tabs give leftOut 2, and the control case leaves out 0x01 twice and 0x14 once, 3 in
    // all, while dropped lists 0x01 and 0x14 once each.
    const Case cases[] = {
        {"CR LF, lone CR and LF are kept", "windows-1252", QStringLiteral("a\r\nb\rc\nd"), {}, {}, "a\r\nb\rc\nd"},
        {"0xFF is a letter in windows-1251", "windows-1251", QStringLiteral("Новая"), {}, {},
         "\xCD\xEE\xE2\xE0\xFF"},
        {"0xFF is a letter in windows-1252", "windows-1252", QStringLiteral("\u00FF"), {}, {}, "\xFF"},
        {"tab", "windows-1252", QStringLiteral("a\tb\tc"), {}, QStringLiteral("\t"), "abc", 0, 2},
        {"controls the reader drops", "windows-1252", QStringLiteral("\x01x\x14\x01"), {}, QStringLiteral("\x01\x14"),
         "x", 0, 3},
        {"0x15 and up are kept", "windows-1252", QStringLiteral("\x15\x1f"), {}, {}, "\x15\x1f"},
        {"NUL", "windows-1252", QString::fromUtf8("a\0b", 3), QString(QChar(0)), {}, "a?b", 1, 0},
        {"outside the BMP", "windows-1251", QString::fromUtf8("\xF0\x9F\x98\x80!"), QString::fromUtf8("\xF0\x9F\x98\x80"),
         {}, "?!", 1, 0},
        {"both at once", "windows-1252", QStringLiteral("Ж\tЖ"), QStringLiteral("Ж"), QStringLiteral("\t"), "??", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TStringTable before = tableOf({{1, "one"}, {2, "two"}});
        const std::vector<Exchange::Unit> units = {{"1", true, c.translation, 0}, {"2", true, QStringLiteral("zwei"), 0}};
        TStringTable t = before;
        // Row 2's "zwei" needs nothing replaced or left out, so any entry in the summary names key
        // 1.
        const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec(c.codePage));
        const bool refused = !c.lacking.isEmpty() || !c.dropped.isEmpty();
        EXPECT_EQ(s.lacking.size(), c.lacking.isEmpty() ? 0u : 1u);
        EXPECT_EQ(s.dropped.size(), c.dropped.isEmpty() ? 0u : 1u);
        if (!s.lacking.empty()) {
            EXPECT_EQ(s.lacking[0].key, "1");
            EXPECT_EQ(s.lacking[0].characters, c.lacking);
        }
        if (!s.dropped.empty()) {
            EXPECT_EQ(s.dropped[0].key, "1");
            EXPECT_EQ(s.dropped[0].characters, c.dropped);
        }
        // A refused import is run again with lossy on the same table, which must then report one
        // lossy text and the case's counts.
        if (refused) {
            EXPECT_EQ(textsOf(t), textsOf(before)) << "a refused import changes nothing";
            Exchange::ImportOptions lossy;
            lossy.lossy = true;
            const Exchange::ImportSummary l = Exchange::ApplyTranslations(t, units, codec(c.codePage), lossy);
            EXPECT_TRUE(l.lacking.empty());
            EXPECT_TRUE(l.dropped.empty());
            EXPECT_EQ(l.lossyTexts, 1);
            EXPECT_EQ(l.lossyCharacters, c.questionMarks);
            EXPECT_EQ(l.lossyDroppedBytes, c.leftOut);
        }
        // After a refusal the lossy run has written the row, and otherwise the first run has, so
        // every case ends with its bytes and with "zwei".
        EXPECT_EQ(std::string(t.Cells(TStringTable::ColText, 1)), c.bytes);
        EXPECT_EQ(std::string(t.Cells(TStringTable::ColText, 2)), "zwei");
    }
}

TEST(PoRead, EntriesThatCarryNoTranslation) {
    TempDir dir;
    // The file holds a header entry, a plain entry, a fuzzy one, one with an empty msgstr, one
    // named only by a #: reference, and an obsolete #~ entry.
    const std::string po = dir.File("t.po",
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
        "#, fuzzy\nmsgctxt \"2\"\nmsgid \"b\"\nmsgstr \"B\"\n\n"
        "msgctxt \"3\"\nmsgid \"c\"\nmsgstr \"\"\n\n"
        "#: 4\nmsgid \"d\"\nmsgstr \"D\\n\\t\\\"\\\\\"\n\n"
        "#~ msgctxt \"5\"\n#~ msgid \"e\"\n#~ msgstr \"E\"\n");
    const std::vector<Exchange::Unit> units = PoFormat::Read(po);
    // The header and the obsolete entry yield no unit. Fuzzy and empty entries yield units marked
    // untranslated.
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].key, "1");
    EXPECT_TRUE(units[0].translated);
    EXPECT_FALSE(units[1].translated) << "fuzzy";
    EXPECT_FALSE(units[2].translated) << "empty";
    EXPECT_EQ(units[3].key, "4") << "the reference names the string when msgctxt is gone";
    EXPECT_EQ(units[3].text, QStringLiteral("D\n\t\"\\"));
}

namespace {

// A file a reader must refuse, and a piece of the one-line message it must give.
struct Refusal {
    const char* what;
    const char* content;
    // A piece the message must contain, not the whole message.
    const char* expected;
};

// Each case is refused both from a file and from the same bytes in memory.
template <typename Read, typename ReadBytes, std::size_t N>
void ExpectRefusals(TempDir& dir, const char* fileName, Read read, ReadBytes readBytes, const Refusal (&cases)[N]) {
    for (const Refusal& c : cases) {
        const std::string file = dir.File(fileName, c.content);
        // Both ways must throw FormatError with a message that holds the expected piece and has no
        // line break.
        const std::function<void()> ways[] = {[&] { read(file); }, [&] { readBytes(std::string_view(c.content)); }};
        for (const auto& way : ways) {
            try {
                way();
                ADD_FAILURE() << c.what << ": no error";
            } catch (const Exchange::FormatError& e) {
                EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.what;
            }
        }
    }
}

}  // namespace

TEST(PoRead, RefusalsNameTheFault) {
    TempDir dir;
    // Syntax errors name their line. Duplicate keys, a charset other than UTF-8, an entry with
    // neither msgctxt nor reference, and invalid UTF-8 are refused. So is every escape whose value
    // ends in a zero byte: \400 is 256, \x1A00 ends in 00, and the short \0 counts too.
    const Refusal cases[] = {
        {"syntax error", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\n", "line "},
        {"duplicate", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgctxt \"1\"\nmsgid \"a\"\nmsgstr \"B\"\n",
         "duplicate"},
        {"another charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n", "KOI8-R"},
        {"no name", "msgid \"a\"\nmsgstr \"A\"\n", "names no string"},
        {"not UTF-8", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xFF\"\n", "UTF-8"},
        {"same msgctxt, another msgid",
         "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgctxt \"2\"\nmsgid \"b\"\nmsgstr \"\"\n\n"
         "msgctxt \"1\"\nmsgid \"c\"\nmsgstr \"C\"\n",
         "a second entry for 1 (msgid \"c\", the first has \"a\")"},
        {"same reference, another msgid", "#: 7\nmsgid \"a\"\nmsgstr \"A\"\n\n#: 7\nmsgid \"b\"\nmsgstr \"B\"\n",
         "a second entry for 7"},
        {"octal NUL in msgstr", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"a\\000b\"\n", "line 3: an escape stands for a NUL"},
        {"short octal NUL", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\"\n\"b\\0\"\n", "line 4: an escape stands for a NUL"},
        {"hex NUL", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\\x00\"\n", "NUL"},
        {"octal that wraps to NUL", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\\400\"\n", "NUL"},
        {"hex that wraps to NUL", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\\x1A00\"\n", "NUL"},
        {"NUL in msgid", "msgctxt \"1\"\nmsgid \"a\\0\"\nmsgstr \"A\"\n", "line 2: an escape stands for a NUL"},
        {"NUL in msgctxt", "msgctxt \"1\\0\"\nmsgid \"a\"\nmsgstr \"A\"\n", "line 1: an escape stands for a NUL"},
    };
    ExpectRefusals(dir, "bad.po", PoFormat::Read, PoFormat::ReadBytes, cases);
    // A missing file gives DefFileError rather than FormatError.
    EXPECT_THROW(PoFormat::Read(dir.File("x", "") + ".missing"), DefFileError);
}

// What only looks like a NUL escape is read as what it is.
TEST(PoRead, EscapesThatAreNoNul) {
    // In comments and obsolete entries, an escaped backslash before "000", a
    // hex escape whose low byte is 0x0B, an octal 1, a quote before a "0".
    const std::vector<Exchange::Unit> units = PoFormat::ReadBytes(
        "# a comment may say \"\\0\"\n"
        "#~ msgctxt \"9\"\n#~ msgid \"x\"\n#~ msgstr \"obsolete \\0\"\n\n"
        "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\\\\000 \\x100b \\01 \\\"0\"\n");
    ASSERT_EQ(units.size(), 1u) << "the obsolete entry is passed over";
    EXPECT_EQ(units[0].text, QStringLiteral("\\000 \x0b \x01 \"0"));
}

TEST(XliffRead, HowUnitsAreNamedAndWhatCounts) {
    TempDir dir;
    // The header unit, marked by its restype, gives no unit, and alt-trans targets are ignored.
    // resname names a unit before its id, and a unit without resname takes its key from the
    // po-reference context before its id.
    const std::string xlf = dir.File("t.xlf", R"(<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2"><file original="x" source-language="en" datatype="plaintext"><body>
<trans-unit id="2" restype="x-gettext-domain-header"><source>h</source><target>h</target></trans-unit>
<trans-unit id="u1" resname="10"><source>a</source><target>A<ph id="1">&amp;#x15;</ph><g id="2">b</g><x id="3"/>&#13;</target>
  <alt-trans><target>not this</target></alt-trans></trans-unit>
<group><trans-unit id="3"><source>b</source><target>B</target>
  <context-group name="po-reference" purpose="location"><context context-type="sourcefile">11_2</context></context-group></trans-unit></group>
<trans-unit id="12"><source>c</source><target></target></trans-unit>
<trans-unit id="13"><source>d</source></trans-unit>
</body></file></xliff>)");
    const std::vector<Exchange::Unit> units = XliffFormat::Read(xlf);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].key, "10");
    // Inline ph content is read as text and then unescaped, so &amp;#x15; gives 0x15. g keeps its
    // content, x adds nothing, and &#13; gives CR.
    EXPECT_EQ(units[0].text, QStringLiteral("A\x15" "b\r"));
    EXPECT_EQ(units[1].key, "11_2");
    EXPECT_EQ(units[1].text, QStringLiteral("B"));
    EXPECT_EQ(units[2].key, "12");
    // An empty target and a missing target both read as untranslated.
    EXPECT_FALSE(units[2].translated);
    EXPECT_FALSE(units[3].translated);
}

TEST(XliffRead, RefusalsNameTheFault) {
    TempDir dir;
    // Errors in well-formedness name their line, an empty file included, and a second trans-unit
    // with the same key is refused. A DOCTYPE is refused in any form, so both entity cases fail
    // with the DOCTYPE message.
    const Refusal cases[] = {
        {"not well-formed", "<xliff version=\"1.2\"><file><body>\n<trans-unit id=\"1\"></body></file></xliff>", "line 2"},
        {"not XLIFF", "<html/>", "not an XLIFF file"},
        {"empty", "", "line 1"},
        {"twice", "<xliff><file><body><trans-unit id=\"1\"/><trans-unit id=\"1\"/></body></file></xliff>",
         "a second trans-unit for 1"},
        {"any DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff>\n<xliff><file><body/></file></xliff>",
         "line 2: a DOCTYPE"},
        {"external entity",
         "<!DOCTYPE xliff [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
         "<xliff><file><body><trans-unit id=\"1\"><target>&x;</target></trans-unit></body></file></xliff>",
         "DOCTYPE"},
        {"entity bomb",
         "<!DOCTYPE xliff [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<xliff><file><body><trans-unit id=\"1\"><target>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</target></trans-unit>"
         "</body></file></xliff>",
         "DOCTYPE"},
    };
    ExpectRefusals(dir, "bad.xlf", XliffFormat::Read, XliffFormat::ReadBytes, cases);
}

TEST(CsvRead, ColumnsByHeaderBlankLinesAndByteOrderMark) {
    TempDir dir;
    // The byte order mark is skipped. The header finds columns by name, ignoring case and
    // surrounding blanks, and the extra column is ignored. A quoted field holds a comma, doubled
    // quotes and CR LF. The blank line is skipped, an unquoted field keeps its blanks, and the
    // last line ends in LF alone.
    const std::string csv = dir.File("t.csv",
        "\xEF\xBB\xBF" "Text,Extra, stringid \r\n\"a, \"\"b\"\"\r\nc\",x,5\r\n\r\n  spaced  ,y,5\r\n,z,6\n");
    const std::vector<Exchange::Unit> units = CsvFormat::Read(csv);
    ASSERT_EQ(units.size(), 3u);
    // The second row with ID 5 gets key 5_2, and the empty text of ID 6 reads as untranslated.
    EXPECT_EQ(units[0].key, "5");
    EXPECT_EQ(units[0].text, QStringLiteral("a, \"b\"\r\nc"));
    EXPECT_EQ(units[1].key, "5_2");
    EXPECT_EQ(units[1].text, QStringLiteral("  spaced  "));
    EXPECT_EQ(units[2].key, "6");
    EXPECT_FALSE(units[2].translated);
}

// What every reader refuses before reading a byte: a file over the limit for
// translation files (sparse, so the test takes no room), a folder, a FIFO
// (never waited on), each with the same message in every format.
TEST(ExchangeRead, FilesRefusedUnreadAlikeInEveryFormat) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<std::string(const std::string& extension)> make;
        const char* expected;
    };
    const Case cases[] = {
        {"over the limit",
         [&](const std::string& ext) {
             const std::string p = dir.File("big." + ext, "");
             // Truncating to one byte over the limit makes a sparse file of that size without
             // writing its data.
             EXPECT_EQ(::truncate(p.c_str(), static_cast<off_t>(Exchange::kMaxTranslationFileBytes + 1)), 0);
             return p;
         },
         "File too large (the limit is 1920 MB)"},
        {"a folder",
         [&](const std::string& ext) {
             const std::string p = dir.File("folder." + ext, "");
             // The empty file is replaced by a folder with the same name.
             fs::remove(p);
             fs::create_directory(p);
             return p;
         },
         "File access denied"},
        {"a FIFO",
         [&](const std::string& ext) {
             const std::string p = dir.File("fifo." + ext, "");
             fs::remove(p);
             // Opening a FIFO for reading blocks until a writer opens it, so the reader must
             // refuse it by its type alone.
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         "Not a regular file"},
    };
    for (const Case& c : cases) {
        for (const Format& f : formats()) {
            SCOPED_TRACE(std::string(c.what) + " " + f.name);
            const std::string file = c.make(f.extension);
            try {
                f.read(file);
                ADD_FAILURE() << "no error";
            } catch (const DefFileError& e) {
                // The message is compared whole, so every format must give the same text.
                EXPECT_EQ(std::string(e.what()), c.expected);
            }
        }
    }
    // The limit is the one the readers and the documentation name.
    EXPECT_EQ(Exchange::kMaxTranslationFileBytes, std::size_t{1920} << 20);
}

// A text a spreadsheet would run as a formula gets an apostrophe in front;
// the reader takes exactly that apostrophe off again.
TEST(CsvFormula, GuardedOnWriteAndTakenOffOnRead) {
    struct Case {
        const char* what;
        std::string text;
        std::string field;  // as the Text field stands in the file
    };
    // A leading =, +, -, @, tab or CR gets an apostrophe, and so does a leading apostrophe, so the
    // reader can take off exactly one. A leading LF or a sign inside the text gets none. Fields
    // with quotes, CR or LF are quoted, with their quotes doubled.
    const Case cases[] = {
        {"equals", "=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"plus", "+1", "'+1"},
        {"minus", "-1", "'-1"},
        {"at", "@SUM(A1)", "'@SUM(A1)"},
        {"tab", "\tx", "'\tx"},
        {"carriage return", "\r\nx", "\"'\r\nx\""},
        {"a real apostrophe", "'quoted'", "''quoted'"},
        {"two apostrophes", "''", "'''"},
        {"a lone apostrophe", "'", "''"},
        {"equals alone", "=", "'="},
        {"inside the text", "a=b-c", "a=b-c"},
        {"plain", "plain", "plain"},
        {"a line feed first", "\nx", "\"\nx\""},
    };
    TempDir dir;
    std::vector<Row> rows;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({static_cast<int>(i) + 1, cases[i].text});
    const TStringTable t = tableOf(rows);
    const CodePage::Codec cp = codec("windows-1252");
    const std::string csv = CsvFormat::Write(t, nullptr, cp);
    const std::vector<Exchange::Unit> units = CsvFormat::ReadBytes(csv);
    ASSERT_EQ(units.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Without translations, each row is the StringID followed by the same Text field twice,
        // ending in CR LF.
        std::string line = std::to_string(i + 1) + "," + c.field + "," + c.field + "\r\n";
        EXPECT_NE(csv.find(line), std::string::npos) << c.what << ": no line " << line << " in\n" << csv;
        // Reading back gives every text as it was, with the guard apostrophe removed.
        EXPECT_EQ(units[i].text, cp.ToUnicode(c.text)) << c.what;
    }
    // Another tool's apostrophe before anything else is the text's own.
    const std::vector<Exchange::Unit> theirs = CsvFormat::ReadBytes("StringID,Text\n1,'hello\n2,'\n3,''=x\n");
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_EQ(theirs[0].text, QStringLiteral("'hello"));
    EXPECT_EQ(theirs[1].text, QStringLiteral("'"));
    EXPECT_EQ(theirs[2].text, QStringLiteral("'=x"));
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "CodePage.h"
#include "CsvFormat.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "XliffFormat.h"
#include "table/FileAccess.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    int id;
    std::string text;
};

TStringTable tableOf(const std::vector<Row>& rows) {
    TStringTable t(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.SetCells(TStringTable::ColNo, r, PaddedOrdinal(r));
        t.SetCells(TStringTable::ColId, r, std::to_string(rows[i].id));
        t.SetCells(TStringTable::ColPos, r, "0");
        t.SetCells(TStringTable::ColText, r, rows[i].text);
    }
    return t;
}

// The same table with every text empty but "EndOfFile!".
TStringTable blanked(const TStringTable& t) {
    TStringTable b = t;
    for (int r = 1; r < b.RowCount(); ++r)
        if (std::string_view(b.Cells(TStringTable::ColText, r)) != Exchange::kEndOfFile)
            b.SetCells(TStringTable::ColText, r, "");
    return b;
}

std::vector<std::string> textsOf(const TStringTable& t) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(TStringTable::ColText, r));
    return out;
}

CodePage::Codec codec(const char* name) { return *CodePage::Codec::ByName(QString::fromLatin1(name)); }

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "darvel-exchange.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::string p = (fs::path(path_) / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

struct Format {
    const char* name;
    const char* extension;
    std::function<std::string(const TStringTable&, const std::vector<std::optional<std::string>>*,
                              const CodePage::Codec&)>
        write;
    std::function<std::vector<Exchange::Unit>(const std::string&)> read;
};

const std::vector<Format>& formats() {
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
    const TStringTable t = tableOf({{7, ""}, {-1, ""}, {7, ""}, {0, ""}, {7, ""}, {-1, ""}, {2147483647, ""}});
    const std::vector<std::string> expected = {"7", "-1", "7_2", "0", "7_3", "-1_2", "2147483647"};
    EXPECT_EQ(Exchange::KeysOf(t), expected);
}

// Every byte a text may hold (the reader's 0x15..0xFE and the ones only an
// edit can put there), empty texts, repeated and negative IDs: through each
// format and back into an emptied copy, in every code page.
TEST(ExchangeFormats, EveryTextSurvivesTheRoundTripInEveryCodePage) {
    TempDir dir;
    std::vector<Row> rows = {{1, everyByte()}, {2, ""}, {1, "twice & <xml> \"quoted\" \\ back"},
                             {-5, "line\r\nbreak\ttab\x15\x1f"}, {3, "literal &#x15; and &#x26; and &#x1A;"},
                             {4, "EndOfFile!"}, {5, "  blanks  "}, {6, "\n"}, {7, "a\nb\n"}};
    for (int b = 1; b < 256; ++b)
        rows.push_back({1000 + b, std::string(1, static_cast<char>(b))});
    const TStringTable withEot = tableOf(rows);
    // gettext refuses 0x04 in every form; the def reader never yields it.
    std::vector<Row> noEot = rows;
    noEot.erase(std::remove_if(noEot.begin(), noEot.end(), [](const Row& r) { return r.text == "\x04"; }), noEot.end());
    noEot[0].text.erase(noEot[0].text.find('\x04'), 1);
    const TStringTable withoutEot = tableOf(noEot);

    for (const QString& name : CodePage::AvailableNames()) {
        const CodePage::Codec cp = *CodePage::Codec::ByName(name);
        for (const Format& f : formats()) {
            SCOPED_TRACE(name.toStdString() + " " + f.name);
            const TStringTable& source = std::string(f.name) == "po" ? withoutEot : withEot;
            const std::vector<std::optional<std::string>> self = Exchange::TranslationsFor(source, source);
            const std::string file = dir.File(std::string("t.") + f.extension, f.write(source, &self, cp));
            TStringTable target = blanked(source);
            const Exchange::ImportSummary s = Exchange::ApplyTranslations(target, f.read(file), cp);
            EXPECT_TRUE(s.lacking.empty());
            EXPECT_TRUE(s.unknownKeys.empty());
            EXPECT_EQ(textsOf(target), textsOf(source));
            // "", "EndOfFile!" and the lone NUL-free empties stay as they were.
            EXPECT_EQ(s.keptEndOfFile, 1);
        }
    }
}

TEST(ExchangeFormats, APoRefusesTheByteGettextReserves) {
    const TStringTable t = tableOf({{1, "ok"}, {2, "a\x04" "b"}});
    EXPECT_THROW(PoFormat::Write(t, nullptr, codec("windows-1252"), {}), Exchange::FormatError);
    const TStringTable fine = tableOf({{1, "ok"}, {2, "ab"}});
    const auto tr = Exchange::TranslationsFor(fine, t);
    EXPECT_THROW(PoFormat::Write(fine, &tr, codec("windows-1252"), {}), Exchange::FormatError);
    EXPECT_NO_THROW(PoFormat::Write(fine, nullptr, codec("windows-1252"), {}));
}

TEST(ExchangeFormats, WithoutTranslationsNothingIsImportedButCsvCarriesTheText) {
    TempDir dir;
    const TStringTable source = tableOf({{1, "one"}, {2, "two"}});
    for (const Format& f : formats()) {
        SCOPED_TRACE(f.name);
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
    TStringTable t = tableOf({{1, "one"}, {2, "two"}, {3, "EndOfFile!"}, {4, "four"}, {1, "again"}});
    std::vector<Exchange::Unit> units = {
        {"1", true, QStringLiteral("eins"), 0},  {"2", true, QStringLiteral("two"), 0},
        {"3", true, QStringLiteral("Ende"), 0},  {"4", false, QString(), 0},
        {"99", true, QStringLiteral("x"), 0},    {"1_3", false, QString(), 0},
    };
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    EXPECT_EQ(s.replaced, 1);
    EXPECT_EQ(s.unchanged, 1);
    EXPECT_EQ(s.untranslated, 2);  // 4 (no usable translation) and 1_2 (none at all)
    EXPECT_EQ(s.keptEndOfFile, 1);
    EXPECT_EQ(s.unknownKeys, (std::vector<std::string>{"99", "1_3"}));
    EXPECT_EQ(textsOf(t), (std::vector<std::string>{"eins", "two", "EndOfFile!", "four", "again"}));
}

TEST(ExchangeApply, CharactersTheCodePageLacksChangeNothingUnlessLossy) {
    const TStringTable before = tableOf({{1, "one"}, {2, "two"}, {3, "three"}});
    const std::vector<Exchange::Unit> units = {
        {"1", true, QStringLiteral("fine"), 0},
        {"2", true, QStringLiteral("Ж and ☃ and Ж"), 0},
        {"3", true, QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), 0},
    };
    TStringTable t = before;
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    ASSERT_EQ(s.lacking.size(), 2u);
    EXPECT_EQ(s.lacking[0].key, "2");
    EXPECT_EQ(s.lacking[0].characters, QStringLiteral("Ж☃"));
    EXPECT_EQ(s.lacking[1].key, "3");
    EXPECT_EQ(textsOf(t), textsOf(before));
    EXPECT_EQ(s.replaced, 0);

    Exchange::ImportOptions lossy;
    lossy.lossy = true;
    const Exchange::ImportSummary l = Exchange::ApplyTranslations(t, units, codec("windows-1252"), lossy);
    EXPECT_TRUE(l.lacking.empty());
    EXPECT_EQ(textsOf(t), (std::vector<std::string>{"fine", "? and ? and ?", "a?b"}));

    // The same characters are no loss where the code page has them.
    TStringTable cyr = before;
    const std::vector<Exchange::Unit> cyrillic = {{"2", true, QStringLiteral("Жук"), 0}};
    EXPECT_TRUE(Exchange::ApplyTranslations(cyr, cyrillic, codec("windows-1251")).lacking.empty());
    EXPECT_EQ(std::string(cyr.Cells(TStringTable::ColText, 2)), "\xC6\xF3\xEA");
}

TEST(ExchangeApply, ANulWouldEndTheTextAndIsRefused) {
    TStringTable t = tableOf({{1, "one"}});
    const std::vector<Exchange::Unit> units = {{"1", true, QString::fromUtf8("a\0b", 3), 0}};
    const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, codec("windows-1252"));
    ASSERT_EQ(s.lacking.size(), 1u);
    EXPECT_EQ(s.lacking[0].characters, QString(QChar(0)));
    EXPECT_EQ(std::string(t.Cells(TStringTable::ColText, 1)), "one");
}

TEST(PoRead, EntriesThatCarryNoTranslation) {
    TempDir dir;
    const std::string po = dir.File("t.po",
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
        "#, fuzzy\nmsgctxt \"2\"\nmsgid \"b\"\nmsgstr \"B\"\n\n"
        "msgctxt \"3\"\nmsgid \"c\"\nmsgstr \"\"\n\n"
        "#: 4\nmsgid \"d\"\nmsgstr \"D\\n\\t\\\"\\\\\"\n\n"
        "#~ msgctxt \"5\"\n#~ msgid \"e\"\n#~ msgstr \"E\"\n");
    const std::vector<Exchange::Unit> units = PoFormat::Read(po);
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
    const char* expected;
};

template <typename Read, std::size_t N>
void ExpectRefusals(TempDir& dir, const char* fileName, Read read, const Refusal (&cases)[N]) {
    for (const Refusal& c : cases) {
        const std::string file = dir.File(fileName, c.content);
        try {
            read(file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Exchange::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.what;
        }
    }
}

}  // namespace

TEST(PoRead, RefusalsNameTheFault) {
    TempDir dir;
    const Refusal cases[] = {
        {"syntax error", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\n", "line "},
        {"duplicate", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"A\"\n\nmsgctxt \"1\"\nmsgid \"a\"\nmsgstr \"B\"\n",
         "duplicate"},
        {"another charset", "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=KOI8-R\\n\"\n", "KOI8-R"},
        {"no name", "msgid \"a\"\nmsgstr \"A\"\n", "names no string"},
        {"not UTF-8", "msgctxt \"1\"\nmsgid \"a\"\nmsgstr \"\xFF\"\n", "UTF-8"},
    };
    ExpectRefusals(dir, "bad.po", PoFormat::Read, cases);
    EXPECT_THROW(PoFormat::Read(dir.File("x", "") + ".missing"), DefFileError);
}

TEST(XliffRead, HowUnitsAreNamedAndWhatCounts) {
    TempDir dir;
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
    EXPECT_EQ(units[0].text, QStringLiteral("A\x15" "b\r"));
    EXPECT_EQ(units[1].key, "11_2");
    EXPECT_EQ(units[1].text, QStringLiteral("B"));
    EXPECT_EQ(units[2].key, "12");
    EXPECT_FALSE(units[2].translated);
    EXPECT_FALSE(units[3].translated);
}

TEST(XliffRead, RefusalsNameTheFault) {
    TempDir dir;
    const Refusal cases[] = {
        {"not well-formed", "<xliff version=\"1.2\"><file><body>\n<trans-unit id=\"1\"></body></file></xliff>", "line 2"},
        {"not XLIFF", "<html/>", "not an XLIFF file"},
        {"empty", "", "line 1"},
        {"twice", "<xliff><file><body><trans-unit id=\"1\"/><trans-unit id=\"1\"/></body></file></xliff>",
         "a second trans-unit for 1"},
        {"entity bomb",
         "<!DOCTYPE xliff [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<xliff><file><body><trans-unit id=\"1\"><target>&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;</target></trans-unit>"
         "</body></file></xliff>",
         "line 1"},
    };
    ExpectRefusals(dir, "bad.xlf", XliffFormat::Read, cases);
}

TEST(CsvRead, ColumnsByHeaderBlankLinesAndByteOrderMark) {
    TempDir dir;
    const std::string csv = dir.File("t.csv",
        "\xEF\xBB\xBF" "Text,Extra, stringid \r\n\"a, \"\"b\"\"\r\nc\",x,5\r\n\r\n  spaced  ,y,5\r\n,z,6\n");
    const std::vector<Exchange::Unit> units = CsvFormat::Read(csv);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].key, "5");
    EXPECT_EQ(units[0].text, QStringLiteral("a, \"b\"\r\nc"));
    EXPECT_EQ(units[1].key, "5_2");
    EXPECT_EQ(units[1].text, QStringLiteral("  spaced  "));
    EXPECT_EQ(units[2].key, "6");
    EXPECT_FALSE(units[2].translated);
}

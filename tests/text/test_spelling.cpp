// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CodePage.h"
#include "Spelling.h"

// PrintTo is declared inside Qt's namespace so that GoogleTest, which finds PrintTo by the
// argument's type, uses it for QString values.
QT_BEGIN_NAMESPACE
// Failures show texts, not their code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

using Spelling::Dictionary;
using Spelling::Speller;
using Spelling::WordSpan;

namespace {

// Throws rather than returning an empty optional, so a code page missing from CodePage stops the
// test with its name instead of dereferencing nothing.
CodePage::Codec CodecNamed(const char* name) {
    auto c = CodePage::Codec::ByName(QString::fromLatin1(name));
    if (!c)
        throw std::runtime_error(std::string("no code page ") + name);
    return *c;
}

// The installed dictionary whose code is one of codes, or null.
std::unique_ptr<Dictionary> Installed(std::initializer_list<const char*> codes) {
    // All installed dictionaries are listed once. The codes are tried in the order given and the
    // first match wins; a heap copy is returned so callers can test for null and skip.
    const std::vector<Dictionary> all = Spelling::InstalledDictionaries();
    for (const char* code : codes)
        if (const std::optional<Dictionary> d = Spelling::FindDictionary(all, QString::fromLatin1(code)))
            return std::make_unique<Dictionary>(*d);
    return nullptr;
}

// Turns each span back into its text so cases compare words; start and length count QString code
// units.
QStringList Words(const QString& text) {
    QStringList out;
    for (const WordSpan& w : Spelling::SplitWords(text))
        out << text.mid(w.start, w.length);
    return out;
}

}  // namespace

TEST(Spelling, SplitsTextsIntoTheWordsToCheck) {
    struct Case {
        const char* name;
        QString text;
        QStringList words;
    };
    // A word keeps apostrophes and hyphens inside it but not at its ends. Tokens with digits or
    // underscores are dropped whole, as are printf, numbered, Qt and braced placeholders. A lone
    // percent sign or an unclosed brace does not swallow the word after it.
    const Case cases[] = {
        {"plain words and punctuation", QStringLiteral("Hello, world!"), {"Hello", "world"}},
        {"apostrophe inside", QStringLiteral("don't stop"), {"don't", "stop"}},
        {"typographic apostrophe inside", QStringLiteral("l\u2019homme"), {"l\u2019homme"}},
        {"quotes around a word are not part of it", QStringLiteral("'quoted' \u2019x\u2019"), {"quoted", "x"}},
        {"hyphen inside, hyphens at the ends", QStringLiteral("well-known -dash- end-"), {"well-known", "dash", "end"}},
        {"French accents and hyphen", QStringLiteral("peut-\u00eatre \u00e9t\u00e9"),
         {"peut-\u00eatre", "\u00e9t\u00e9"}},
        {"numbers and words with digits", QStringLiteral("3rd mp3 x86 2024 1.5 ok"), {"ok"}},
        {"identifiers with underscores", QStringLiteral("snake_case word"), {"word"}},
        {"printf placeholders", QStringLiteral("%s files, %d items, %-5.2f%% and %ls"), {"files", "items", "and"}},
        {"numbered and Qt placeholders", QStringLiteral("%1 of %L2 (%2$s)"), {"of"}},
        {"braced placeholders", QStringLiteral("{0} and {name}, {count:d}"), {"and"}},
        {"a percent sign before a word is no placeholder", QStringLiteral("50% off"), {"off"}},
        {"an unclosed brace leaves the word", QStringLiteral("{open"), {"open"}},
        {"line breaks", QStringLiteral("Line\r\nbreak"), {"Line", "break"}},
        {"Cyrillic", QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
         {"\u043f\u0440\u0438\u0432\u0435\u0442", "\u043c\u0438\u0440"}},
        {"nothing", QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Words(c.text), c.words) << c.name;

    // Where each word lies: the underline needs the places, not only the words.
    const std::vector<WordSpan> spans = Spelling::SplitWords(u"Ab %s cd-ef");
    // Traced: "Ab" is at 0 with length 2, "%s" at 3 is skipped, and "cd-ef" starts at 6 with
    // length 5, hyphen included.
    EXPECT_EQ(spans, (std::vector<WordSpan>{{0, 2}, {6, 5}}));
}

TEST(Spelling, ListsInstalledDictionariesOnceEachByName) {
    // Two folders are searched in the order passed, to check which copy of a duplicate is kept.
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    // Only the names matter to the listing, so an empty file is enough.
    auto touch = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    // en_US in both folders (the first wins); fr with a link fr_FR to it
    // (one entry, named for the file itself); a .dic without its .aff.
    for (const char* name : {"en_US.dic", "en_US.aff", "fr.dic", "fr.aff", "xx.dic"})
        ASSERT_TRUE(touch(first.filePath(QString::fromLatin1(name))));
    for (const char* name : {"en_US.dic", "en_US.aff", "de_DE.dic", "de_DE.aff"})
        ASSERT_TRUE(touch(second.filePath(QString::fromLatin1(name))));
    // The link targets are relative, so they resolve against the link's own folder, where fr.dic
    // lies.
    ASSERT_TRUE(QFile::link(QStringLiteral("fr.dic"), first.filePath(QStringLiteral("fr_FR.dic"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("fr.aff"), first.filePath(QStringLiteral("fr_FR.aff"))));

    // The folders are passed explicitly, so the result does not depend on what the machine has
    // installed.
    const std::vector<Dictionary> found = Spelling::InstalledDictionaries({first.path(), second.path()});
    QStringList codes, names;
    for (const Dictionary& d : found) {
        codes << d.code;
        names << d.name;
    }
    // The list comes sorted by code: xx is absent for lack of its .aff, fr_FR does not appear
    // beside fr, and en_US appears once.
    EXPECT_EQ(codes, (QStringList{"de_DE", "en_US", "fr"}));
    EXPECT_EQ(names, (QStringList{"Deutsch (Deutschland)", "English (United States)", "Fran\u00e7ais"}));
    // The duplicate en_US is taken from the folder listed first.
    EXPECT_EQ(Spelling::FindDictionary(found, QStringLiteral("en_US"))->dicPath, first.filePath("en_US.dic"));
    EXPECT_FALSE(Spelling::FindDictionary(found, QStringLiteral("xx")));
    // A folder that does not exist yields an empty list, not an error.
    EXPECT_TRUE(Spelling::InstalledDictionaries({QDir(first.path()).filePath("none")}).empty());
}

TEST(Spelling, NamesLanguagesAndTheirPackages) {
    struct Case {
        const char* code;
        const char* name;
        const char* package;
    };
    const Case cases[] = {
        {"en_US", "English (United States)", "hunspell-en-us"},
        {"en_GB", "English (United Kingdom)", "hunspell-en-gb"},
        {"fr", "Fran\u00e7ais", "hunspell-fr"},
        {"fr_FR", "Fran\u00e7ais (France)", "hunspell-fr"},
        {"de_DE_frami", "Deutsch (Deutschland)", "hunspell-de-de"},
        {"pt_BR", "Portugu\u00eas (Brasil)", "hunspell-pt-br"},
        {"ru_RU", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439 (\u0420\u043e\u0441\u0441\u0438\u044f)", "hunspell-ru"},
        {"qqq", "qqq", "hunspell-qqq"},
    };
    // Names are in the language itself, and an unknown code such as "qqq" is its own name. A
    // suffix after the country, like "_frami", is dropped. Packages use lower case with hyphens,
    // but for fr_FR and ru_RU the country is left out of the package name.
    for (const Case& c : cases) {
        EXPECT_EQ(Spelling::LanguageName(QString::fromLatin1(c.code)), QString::fromUtf8(c.name)) << c.code;
        EXPECT_EQ(Spelling::PackageFor(QString::fromLatin1(c.code)), QString::fromLatin1(c.package)) << c.code;
    }
}

TEST(Spelling, PersonalListsLiveInTheUsersDataFolder) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The variable is saved and restored straight after the call, so later tests see the
    // environment they started with.
    const QByteArray was = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString folder = Spelling::PersonalFolder();
    qputenv("XDG_DATA_HOME", was);
    EXPECT_EQ(folder, data.path() + QStringLiteral("/Darvel/DarvelEditor/spelling"));
}

// Known, unknown, personal and ignored words against the system's English
// dictionary (hunspell-en-us).
TEST(Spelling, JudgesEnglishWordsWithThePersonalListAndIgnoredWords) {
    // Skips rather than fails, since the judgement below depends on a system dictionary.
    const auto english = Installed({"en_US"});
    if (!english)
        GTEST_SKIP() << "no en_US dictionary: install hunspell-en-us";
    QTemporaryDir personal;
    ASSERT_TRUE(personal.isValid());
    // This folder does not exist yet; the list is found inside it later, so adding a word must
    // create it.
    const QString folder = personal.filePath(QStringLiteral("spelling"));
    {
        // The braces end both spellers before the file is read back, so the second run starts from
        // disk alone.
        Speller speller(*english, folder);
        struct Case {
            const char* word;
            bool known;
        };
        // The typographic apostrophe is judged like the ASCII one, a trailing apostrophe is not
        // part of a known word, and British "colour" is unknown under en_US.
        const Case cases[] = {
            {"hello", true},           {"Hello", true},          {"helo", false},
            {"don't", true},           {"don\u2019t", true},     {"dont'", false},
            {"well-known", true},      {"well-knwon", false},    {"Darvelish", false},
            {"\u00e9t\u00e9", false},  {"colour", false},        {"color", true},
        };
        for (const Case& c : cases)
            EXPECT_EQ(speller.IsKnown(QString::fromUtf8(c.word)), c.known) << c.word;

        EXPECT_TRUE(speller.Suggestions(QStringLiteral("helo")).contains(QStringLiteral("hello")));
        // An unknown word must still not yield more than MaxSuggestions.
        EXPECT_LE(speller.Suggestions(QStringLiteral("aaaaaaaa")).size(), Speller::MaxSuggestions);

        // Another editor running beside this one adds a word first: both
        // words stay in the list.
        Speller beside(*english, folder);
        // beside writes Zorblat first. speller's later add must keep it, so adding merges with
        // what is on disk instead of writing only its own words.
        EXPECT_TRUE(beside.AddToPersonal(QStringLiteral("Zorblat")));
        EXPECT_TRUE(speller.AddToPersonal(QStringLiteral("Darvelish")));
        EXPECT_TRUE(speller.IsKnown(QStringLiteral("Darvelish")));
        // Ignoring lasts only for this speller; unlike adding, it writes nothing.
        speller.Ignore(QStringLiteral("frobnicatorz"));
        EXPECT_TRUE(speller.IsKnown(QStringLiteral("frobnicatorz")));
        // A word added is offered as a suggestion too.
        EXPECT_TRUE(speller.Suggestions(QStringLiteral("Darvelsh")).contains(QStringLiteral("Darvelish")));
    }
    // The next run: the personal list is read back, what was ignored is not.
    QFile list(folder + QStringLiteral("/en_US.txt"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The list holds one word per line, Darvelish before Zorblat, though Zorblat was added first;
    // the ignored word is absent.
    EXPECT_EQ(list.readAll(), QByteArray("Darvelish\nZorblat\n"));
    Speller again(*english, folder);
    EXPECT_TRUE(again.IsKnown(QStringLiteral("Darvelish")));
    EXPECT_TRUE(again.IsKnown(QStringLiteral("Zorblat")));
    EXPECT_FALSE(again.IsKnown(QStringLiteral("frobnicatorz")));
}

// French under windows-1252: the words are the bytes decoded through the code
// page, and a suggestion is offered only when the code page can hold it.
TEST(Spelling, ReadsTextsThroughTheCodePageAndOffersWhatItCanHold) {
    // Either a generic or a France-specific French dictionary will do.
    const auto french = Installed({"fr", "fr_FR"});
    if (!french)
        GTEST_SKIP() << "no French dictionary: install hunspell-fr";
    QTemporaryDir personal;
    ASSERT_TRUE(personal.isValid());
    Speller speller(*french, personal.path());
    const CodePage::Codec cp1252 = CodecNamed("windows-1252");
    const CodePage::Codec cp1251 = CodecNamed("windows-1251");

    TStringTable table(5);
    // The escaped bytes are accented letters only when decoded as windows-1252.
    const char* texts[] = {"L'\xe9t\xe9 est beau", "Une ecole, peut-\xeatre %s fois", "Bonjour {0}"};
    const std::string guarded(kGuardedText);
    for (int row = 1; row <= 4; ++row) {
        // Ids run from 501 to 504, so id 502 in a problem means row 2.
        table.SetCells(TStringTable::ColId, row, std::to_string(500 + row));
        // Row 4 holds kGuardedText, and the expected list below has nothing from it.
        table.SetCells(TStringTable::ColText, row, row == 4 ? guarded : std::string(texts[row - 1]));
    }
    const std::vector<Spelling::SpellProblem> problems = Spelling::MisspeltWords(table, cp1252, speller);
    // Only "ecole" is reported: the accented words are known, "%s" and "{0}" are placeholders, so
    // the rows give no other problem.
    EXPECT_EQ(problems, (std::vector<Spelling::SpellProblem>{{2, 502, QStringLiteral("ecole")}}));

    // The same bytes through windows-1251 are other letters: every accented
    // word becomes unknown.
    const std::vector<Spelling::SpellProblem> through1251 = Spelling::MisspeltWords(table, cp1251, speller);
    ASSERT_FALSE(through1251.empty());
    EXPECT_EQ(through1251.front().row, 1);

    const QStringList all = speller.Suggestions(QStringLiteral("ecole"));
    // If the dictionary itself does not suggest école, the filtering below would prove nothing, so
    // this is an ASSERT.
    ASSERT_TRUE(all.contains(QStringLiteral("\u00e9cole"))) << all.join(u',').toStdString();
    EXPECT_TRUE(speller.SuggestionsFor(QStringLiteral("ecole"), cp1252).contains(QStringLiteral("\u00e9cole")));
    // windows-1251 has no é: that suggestion is left out, the others stay.
    const QStringList for1251 = speller.SuggestionsFor(QStringLiteral("ecole"), cp1251);
    EXPECT_FALSE(for1251.contains(QStringLiteral("\u00e9cole")));
    // Every suggestion kept for windows-1251 must encode in it.
    for (const QString& s : for1251) {
        std::string bytes;
        EXPECT_TRUE(cp1251.Encode(s, bytes)) << s.toStdString();
    }
}

TEST(Spelling, ChecksCyrillicUnderWindows1251) {
    // Either Russian code will do; the first one installed is used.
    const auto russian = Installed({"ru_RU", "ru"});
    if (!russian)
        GTEST_SKIP() << "no Russian dictionary installed (hunspell-ru): the French row covers a second language";
    QTemporaryDir personal;
    ASSERT_TRUE(personal.isValid());
    Speller speller(*russian, personal.path());
    TStringTable table(2);
    table.SetCells(TStringTable::ColId, 1, "7");
    // "привет приввет" in windows-1251.
    table.SetCells(TStringTable::ColText, 1, "\xef\xf0\xe8\xe2\xe5\xf2 \xef\xf0\xe8\xe2\xe2\xe5\xf2");
    // Only the second word is reported, with row 1 and the id 7 read from the table.
    const std::vector<Spelling::SpellProblem> problems =
        Spelling::MisspeltWords(table, CodecNamed("windows-1251"), speller);
    const QString misspelt = QStringLiteral("\u043f\u0440\u0438\u0432\u0432\u0435\u0442");
    EXPECT_EQ(problems, (std::vector<Spelling::SpellProblem>{{1, 7, misspelt}}));
}

TEST(Spelling, RefusesADictionaryThatCannotBeRead) {
    QTemporaryDir personal;
    ASSERT_TRUE(personal.isValid());
    // Both paths name files that were never created.
    const Dictionary missing{QStringLiteral("zz"), QStringLiteral("zz"), personal.filePath("zz.aff"),
                             personal.filePath("zz.dic")};
    // Construction throws std::runtime_error instead of yielding a speller with no dictionary.
    EXPECT_THROW(Speller(missing, personal.path()), std::runtime_error);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QTimeZone>

#include "CodePage.h"
#include "PoFormat.h"

namespace {

// Each case pins one rule: the language is the last dot-separated part before ".po", or the whole
// stem when there is no dot. It is accepted only as a lower-case code, optionally with a known
// country or an @ variant. Otherwise the result is the empty string, and so is anything in a
// template, under another extension or in a folder name.
TEST(PoHeader, LanguageComesFromTheNameByGettextsHabit) {
    struct Case {
        const char* name;
        const char* language;
    };
    const std::vector<Case> cases = {
        {"fr.po", "fr"},
        {"menu.fr.po", "fr"},
        {"pt_BR.po", "pt_BR"},
        {"sr@latin.po", "sr@latin"},
        {"fil_PH.po", "fil_PH"},
        {"some.folder/menu.de.po", "de"},
        {"menu.po", ""},          // a word, not a language
        {"new.po", ""},           // three letters alone: too often a word
        {"ui.po", ""},            // two letters that are no language
        {"fr.pot", ""},           // a template has no language
        {"FR.po", ""},            // gettext's codes are lower case
        {"pt_XY.po", ""},         // no such country
        {"de/menu.po", ""},       // the folder does not count
        {"menu.fr.xlf", ""},
    };
    // The file name is streamed after a failed check so the report says which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(PoFormat::LanguageOfFileName(c.name), c.language) << c.name;
}

TEST(PoHeader, DatesAreWrittenAsGettextWritesThem) {
    // QTimeZone(3600) is a fixed offset one hour east of UTC, so the zone prints as +0100; 9:05
    // checks that hour and minute are padded to two digits.
    const QDateTime ahead(QDate(2026, 12, 13), QTime(9, 5), QTimeZone(3600));
    EXPECT_EQ(PoFormat::HeaderDate(ahead), "2026-12-13 09:05+0100");
    // -(4 * 3600 + 30 * 60) is -16200 seconds, which must print as -0430: the sign comes first and
    // the half hour shows in the last two digits.
    const QDateTime behind(QDate(2026, 1, 2), QTime(23, 59), QTimeZone(-(4 * 3600 + 30 * 60)));
    EXPECT_EQ(PoFormat::HeaderDate(behind), "2026-01-02 23:59-0430");
    // UTC is written as +0000, not as a letter, and midnight as 00:00.
    EXPECT_EQ(PoFormat::HeaderDate(QDateTime(QDate(2026, 6, 1), QTime(0, 0), QTimeZone::utc())), "2026-06-01 00:00+0000");
}

// A PO is a translation that has begun: its own date, the language, no
// placeholders. A POT keeps gettext's placeholders for whoever starts one.
TEST(PoHeader, APoAndATemplateCarryEveryFieldGettextWrites) {
    // Only the header before the first blank line is compared, so one entry is enough; it just has
    // to exist.
    TStringTable table(2);
    table.SetCells(TStringTable::ColId, 1, "7");
    table.SetCells(TStringTable::ColText, 1, "Yes");
    // Set in one initialiser: GCC 12 at -O3 takes a field assigned after a
    // default construction for one read uninitialised.
    PoFormat::WriteOptions options{.project = "menu.def", .language = "fr", .date = "2026-12-13 09:05+0100"};
    // The code page passed is Windows-1252, yet the expected header declares UTF-8: the charset
    // line does not follow the code page given here.
    const std::string po = PoFormat::Write(table, nullptr, CodePage::Codec::Windows1252(), options);
    // Both dates come from options.date unchanged, Language from options.language, and the
    // translator and team stay empty, as the comment above the test asks for a PO.
    EXPECT_EQ(po.substr(0, po.find("\n\n")), "# Texts of a def file, written by darvel-def.\n"
                                             "msgid \"\"\n"
                                             "msgstr \"\"\n"
                                             "\"Project-Id-Version: menu.def\\n\"\n"
                                             "\"Report-Msgid-Bugs-To: \\n\"\n"
                                             "\"POT-Creation-Date: 2026-12-13 09:05+0100\\n\"\n"
                                             "\"PO-Revision-Date: 2026-12-13 09:05+0100\\n\"\n"
                                             "\"Last-Translator: \\n\"\n"
                                             "\"Language-Team: \\n\"\n"
                                             "\"Language: fr\\n\"\n"
                                             "\"MIME-Version: 1.0\\n\"\n"
                                             "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                             "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                                             "\"X-Generator: darvel-def\\n\"");
    // Only this flag changes. options.language is still "fr", yet the template's Language line is
    // empty, so the flag alone decides which fields become placeholders.
    options.templateFile = true;
    const std::string pot = PoFormat::Write(table, nullptr, CodePage::Codec::Windows1252(), options);
    // The template keeps POT-Creation-Date from options.date but gains a "#, fuzzy" line above the
    // empty msgid, and its revision date, translator and team become gettext's placeholder text.
    EXPECT_EQ(pot.substr(0, pot.find("\n\n")), "# Texts of a def file, written by darvel-def.\n"
                                               "#, fuzzy\n"
                                               "msgid \"\"\n"
                                               "msgstr \"\"\n"
                                               "\"Project-Id-Version: menu.def\\n\"\n"
                                               "\"Report-Msgid-Bugs-To: \\n\"\n"
                                               "\"POT-Creation-Date: 2026-12-13 09:05+0100\\n\"\n"
                                               "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
                                               "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
                                               "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
                                               "\"Language: \\n\"\n"
                                               "\"MIME-Version: 1.0\\n\"\n"
                                               "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                                               "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                                               "\"X-Generator: darvel-def\\n\"");
}

}  // namespace

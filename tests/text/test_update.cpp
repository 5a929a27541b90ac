// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "CodePage.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "Update.h"
#include "XliffFormat.h"
#include "TableRows.h"

namespace {

using testdef::Row;
using testdef::tableOf;

// Reads rows from 1 onward, skipping row 0, as (StringID, text) pairs so that a whole table can be
// compared with EXPECT_EQ against a list of Row values.
std::vector<Row> rowsOf(const TStringTable& t) {
    std::vector<Row> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.push_back({StringIdOf(t.Cells(TStringTable::ColId, r)), std::string(t.Cells(TStringTable::ColText, r))});
    return out;
}

// One line a string of the new original, then the removed ones: what the
// comparison says of each, by key.
std::vector<std::string> statusLines(const Update::Comparison& c, const TStringTable& oldOriginal,
                                     const TStringTable& newOriginal) {
    // names.at throws for a status missing from this map, so a status the test does not know fails
    // the test instead of printing an empty word.
    static const std::map<Update::Status, std::string> names = {{Update::Status::Kept, "kept"},
                                                               {Update::Status::Changed, "changed"},
                                                               {Update::Status::New, "new"},
                                                               {Update::Status::Untranslated, "untranslated"}};
    const std::vector<std::string> keys = Exchange::KeysOf(newOriginal);
    const std::vector<std::string> oldKeys = Exchange::KeysOf(oldOriginal);
    std::vector<std::string> out;
    // c.status is indexed in step with the new original's keys, so it must hold exactly one status
    // for each string of the new original, in table order.
    for (std::size_t i = 0; i < keys.size(); ++i)
        out.push_back(names.at(c.status[i]) + " " + keys[i]);
    // removedRows are table rows of the old original, counted from 1, while KeysOf is counted from
    // 0; so removed row 2 in the "new ID" case reads oldKeys[1], the key "2".
    for (const int row : c.removedRows)
        out.push_back("removed " + oldKeys[static_cast<std::size_t>(row - 1)]);
    return out;
}

// One row of the table-driven test: the three input tables, the keepChanged option, the table
// Apply should produce, and the lines statusLines should produce for the comparison.
struct Case {
    const char* name;
    std::vector<Row> oldOriginal;
    std::vector<Row> oldTranslation;
    std::vector<Row> newOriginal;
    bool keepChanged;
    std::vector<Row> expected;                // the new translation
    std::vector<std::string> expectedStatus;  // statusLines
};

const std::vector<Case>& cases() {
    // Built once on first call. A repeated ID is keyed by occurrence: the second 5 of a table
    // shows as "5_2", the third as "5_3".
    static const std::vector<Case> all = {
        {"unchanged texts keep their translation",
         {{1, "Yes"}, {2, "No"}, {9, "EndOfFile!"}},
         {{1, "Oui"}, {2, "Non"}, {9, "EndOfFile!"}},
         {{1, "Yes"}, {2, "No"}, {9, "EndOfFile!"}},
         false,
         {{1, "Oui"}, {2, "Non"}, {9, "EndOfFile!"}},
         {"kept 1", "kept 2", "kept 9"}},
        {"a changed text takes the new original",
         {{1, "Yes"}, {2, "Load game"}},
         {{1, "Oui"}, {2, "Charger"}},
         {{1, "Yes"}, {2, "Load a game"}},
         false,
         {{1, "Oui"}, {2, "Load a game"}},
         {"kept 1", "changed 2"}},
        {"--keep-changed keeps the old translation",
         {{1, "Yes"}, {2, "Load game"}},
         {{1, "Oui"}, {2, "Charger"}},
         {{1, "Yes"}, {2, "Load a game"}},
         true,
         {{1, "Oui"}, {2, "Charger"}},
         {"kept 1", "changed 2"}},
        {"a new ID takes the new original, a removed one is listed",
         {{1, "Yes"}, {2, "Tutorial"}},
         {{1, "Oui"}, {2, "Didacticiel"}},
         {{1, "Yes"}, {3, "Credits"}},
         true,
         {{1, "Oui"}, {3, "Credits"}},
         {"kept 1", "new 3", "removed 2"}},
        {"an ID moved to another position is paired by ID",
         {{1, "One"}, {2, "Two"}, {3, "Three"}},
         {{1, "Un"}, {2, "Deux"}, {3, "Trois"}},
         {{3, "Three"}, {1, "One"}, {2, "Two"}},
         false,
         {{3, "Trois"}, {1, "Un"}, {2, "Deux"}},
         {"kept 3", "kept 1", "kept 2"}},
        {"a repeated ID pairs by its occurrence",
         {{5, "first"}, {5, "second"}, {6, "x"}},
         {{5, "premier"}, {5, "second (fr)"}, {6, "x (fr)"}},
         {{5, "first"}, {6, "x"}, {5, "second, changed"}, {5, "third"}},
         false,
         {{5, "premier"}, {6, "x (fr)"}, {5, "second, changed"}, {5, "third"}},
         {"kept 5", "kept 6", "changed 5_2", "new 5_3"}},
        {"\"EndOfFile!\" moved stays where the new original has it, never carried elsewhere",
         {{1, "Yes"}, {9, "EndOfFile!"}},
         {{1, "Oui"}, {9, "EndOfFile!"}},
         {{1, "Yes"}, {9, "Goodbye"}, {10, "EndOfFile!"}},
         true,
         {{1, "Oui"}, {9, "Goodbye"}, {10, "EndOfFile!"}},
         {"kept 1", "changed 9", "new 10"}},
        {"a translation that lacks a string leaves it untranslated",
         {{1, "Yes"}, {2, "No"}},
         {{1, "Oui"}},
         {{1, "Yes"}, {2, "No"}},
         false,
         {{1, "Oui"}, {2, "No"}},
         {"kept 1", "untranslated 2"}},
        {"empty old files: everything is new",
         {},
         {},
         {{1, "Yes"}},
         false,
         {{1, "Yes"}},
         {"new 1"}},
        {"an empty new original: everything is removed",
         {{1, "Yes"}},
         {{1, "Oui"}},
         {},
         false,
         {},
         {"removed 1"}},
        {"an empty text is a text like any other",
         {{1, ""}, {2, "x"}},
         {{1, "vide"}, {2, ""}},
         {{1, ""}, {2, "x"}},
         false,
         {{1, "vide"}, {2, ""}},
         {"kept 1", "kept 2"}},
    };
    return all;
}

// All cases run inside one test body, so each step is labelled with the case name and the same
// counting rules are checked for every case.
TEST(Update, TableOfCases) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.name);
        const TStringTable oldOriginal = tableOf(k.oldOriginal);
        const TStringTable oldTranslation = tableOf(k.oldTranslation);
        const TStringTable newOriginal = tableOf(k.newOriginal);
        // Apply works from the Comparison, not from the old original, so it also takes the old
        // translation and the new original to fetch the texts it copies.
        const Update::Comparison c = Update::Compare(oldOriginal, oldTranslation, newOriginal);
        Update::Options options;
        options.keepChanged = k.keepChanged;
        const TStringTable out = Update::Apply(c, oldTranslation, newOriginal, options);
        EXPECT_EQ(rowsOf(out), k.expected);
        EXPECT_EQ(statusLines(c, oldOriginal, newOriginal), k.expectedStatus);

        // The counts add up to both versions' strings.
        EXPECT_EQ(c.kept + c.changed + c.untranslated + c.added, newOriginal.StringCount());
        // Each old string is kept, changed, untranslated or removed; in the "new ID" case that is
        // 1 + 0 + 0 + 1 = 2 old strings, while the new side is 1 kept + 1 added = 2.
        EXPECT_EQ(c.kept + c.changed + c.untranslated + c.removed(), oldOriginal.StringCount());
        // Nothing lost: every translation of a removed string is at hand.
        for (std::size_t i = 0; i < c.removedRows.size(); ++i) {
            // removedTranslationRows runs parallel to removedRows, with 0 standing for no
            // translation row; ASSERT returns from the whole test, so a failure here also stops
            // the cases that follow.
            const int tr = c.removedTranslationRows[i];
            ASSERT_NE(tr, 0);
            // The translation row paired with a removed string must carry the same StringID as the
            // removed row of the old original.
            EXPECT_EQ(oldTranslation.Cells(TStringTable::ColId, tr), oldOriginal.Cells(TStringTable::ColId, c.removedRows[i]));
        }
    }
}

// The translation holds ID 7, which the old original lacks, and a second ID 1, while the old
// original has only one; neither has a string of the old original to pair with.
TEST(Update, TranslationsOfIdsTheOldOriginalLacksAreReportedNotDropped) {
    const TStringTable oldOriginal = tableOf({{1, "Yes"}});
    const TStringTable oldTranslation = tableOf({{1, "Oui"}, {7, "orphelin"}, {1, "Oui encore"}});
    const TStringTable newOriginal = tableOf({{1, "Yes"}, {7, "Orphan"}});
    const Update::Comparison c = Update::Compare(oldOriginal, oldTranslation, newOriginal);
    // Translation rows 2 ({7, "orphelin"}) and 3 ({1, "Oui encore"}) are the ones left unpaired,
    // listed by their table row.
    EXPECT_EQ(c.unpairedTranslationRows, (std::vector<int>{2, 3}));
    // A new ID takes the new original's text even where a stray translation has it.
    EXPECT_EQ(rowsOf(Update::Apply(c, oldTranslation, newOriginal, {})), (std::vector<Row>{{1, "Oui"}, {7, "Orphan"}}));
}

TEST(Update, ReviewEntriesAreTheStringsThatNeedAPerson) {
    const TStringTable oldOriginal = tableOf({{1, "Yes"}, {2, "Load game"}, {3, "No"}, {9, "EndOfFile!"}});
    const TStringTable oldTranslation = tableOf({{1, "Oui"}, {2, "Charger"}, {9, "EndOfFile!"}});
    const TStringTable newOriginal = tableOf({{1, "Yes"}, {2, "Load a game"}, {3, "No"}, {4, "Credits"}, {9, "Goodbye"},
                                              {10, "EndOfFile!"}});
    const Update::Comparison c = Update::Compare(oldOriginal, oldTranslation, newOriginal);
    Update::Options keep;
    keep.keepChanged = true;
    const TStringTable out = Update::Apply(c, oldTranslation, newOriginal, keep);

    // With false, the entries hold only strings needing review: row 2 changed, row 3 ("No")
    // untranslated because the translation lacks ID 3, row 4 new, row 5 (ID 9) changed; row 1 is
    // kept and row 6 is "EndOfFile!" under new ID 10.
    const std::vector<Update::Entry> review = Update::EntriesFor(c, oldOriginal, oldTranslation, newOriginal, out, false);
    std::vector<int> rows;
    for (const Update::Entry& e : review)
        rows.push_back(e.row);
    EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5}));  // not the kept string, not "EndOfFile!"
    EXPECT_EQ(review[0].previousOriginal, "Load game");
    EXPECT_EQ(review[0].previousTranslation, "Charger");
    // current is the text in out; with keepChanged the changed string still reads the old
    // translation.
    EXPECT_EQ(review[0].current, "Charger");
    EXPECT_EQ(review[1].status, Update::Status::Untranslated);
    // The old "EndOfFile!" is no translation of the text that replaced it.
    EXPECT_EQ(review[3].previousOriginal, "EndOfFile!");
    EXPECT_FALSE(review[3].previousTranslation.has_value());
    EXPECT_EQ(review[3].current, "Goodbye");

    // With true, every string of the new original gets an entry, all six rows.
    EXPECT_EQ(Update::EntriesFor(c, oldOriginal, oldTranslation, newOriginal, out, true).size(), 6u);
}

// A unique scratch folder for the files the formats are read back from, deleted with all its
// contents when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "darvel-update.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, so it needs the writable data() of a
        // local copy of the pattern.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name, const std::string& bytes) const {
        const std::string p = (std::filesystem::path(path_) / name).string();
        // Binary mode writes the bytes unchanged; the temporary stream is closed at the end of the
        // statement, so the file is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

// The review files read back as the import reads them: nothing that needs a
// person counts as a translation until someone says so, so importing a file
// nobody reviewed leaves the new translation as it is.
TEST(Update, AnUnreviewedReviewFileImportsToNoChange) {
    // Texts with a newline exercise the multi-line layout of previous msgids checked further down.
    const TStringTable oldOriginal = tableOf({{1, "Yes"}, {2, "Load game"}, {3, "Two\nlines"}});
    const TStringTable oldTranslation = tableOf({{1, "Oui"}, {2, "Charger"}, {3, "Deux\nlignes"}});
    const TStringTable newOriginal = tableOf({{1, "Yes"}, {2, "Load a game"}, {3, "Two\nnew lines"}, {4, "Credits"}});
    const Update::Comparison c = Update::Compare(oldOriginal, oldTranslation, newOriginal);
    // The same codec writes and reads back both formats, so any difference in the round trip comes
    // from the formats themselves.
    const CodePage::Codec codec = CodePage::Codec::Windows1252();
    TempDir dir;
    // Both option settings are run because they give different current texts in out, and the round
    // trip must change nothing either way.
    for (const bool keepChanged : {false, true}) {
        SCOPED_TRACE(keepChanged ? "--keep-changed" : "default");
        Update::Options options;
        options.keepChanged = keepChanged;
        const TStringTable out = Update::Apply(c, oldTranslation, newOriginal, options);
        const std::vector<Update::Entry> entries = Update::EntriesFor(c, oldOriginal, oldTranslation, newOriginal, out, false);

        // The block checked below must appear in both modes: the fuzzy flag, the previous context
        // and msgid, then the new msgid with msgstr "Charger".
        const std::string po = PoFormat::WriteUpdate(newOriginal, entries, codec, {});
        EXPECT_NE(po.find("#, fuzzy\n#| msgctxt \"2\"\n#| msgid \"Load game\"\nmsgctxt \"2\"\nmsgid \"Load a game\"\n"
                          "msgstr \"Charger\"\n"),
                  std::string::npos)
            << po;
        // A previous msgid of several lines is laid out as gettext lays it out.
        EXPECT_NE(po.find("#| msgid \"\"\n#| \"Two\\n\"\n#| \"lines\"\n"), std::string::npos) << po;
        const std::string xliff = XliffFormat::WriteUpdate(newOriginal, entries, codec, {});
        // A changed string is written as needing review of its translation, and a new string as an
        // empty target in state "new".
        EXPECT_NE(xliff.find("state=\"needs-review-translation\""), std::string::npos);
        EXPECT_NE(xliff.find("<target state=\"new\"/>"), std::string::npos);

        // Each format is written to a file and read back through its own reader; the pairs hold
        // the format name and the units read.
        for (const auto& [name, units] :
             {std::pair{"po", PoFormat::Read(dir.File("r.po", po))}, std::pair{"xlf", XliffFormat::Read(dir.File("r.xlf", xliff))}}) {
            SCOPED_TRACE(name);
            // Three units, matching the three strings that need review (IDs 2, 3 and 4); kept ID 1
            // is not written.
            ASSERT_EQ(units.size(), 3u);
            // The import works on a copy so that out stays at hand to compare against.
            TStringTable imported = out;
            const Exchange::ImportSummary s = Exchange::ApplyTranslations(imported, units, codec);
            // No unit replaces a text: fuzzy, needs-review and new units count as no translation
            // on import.
            EXPECT_EQ(s.replaced, 0);
            EXPECT_EQ(rowsOf(imported), rowsOf(out));
        }
    }
}

}  // namespace

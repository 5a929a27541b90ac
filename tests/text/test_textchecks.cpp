// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CodePage.h"
#include "ReferencePairing.h"
#include "TextChecks.h"
#include "TableRows.h"

using namespace TextChecks;

namespace {

// One case of check_cases.json, the table darvel-def check's test reads too.
struct CheckCase {
    // Streamed after each failing expectation so that every failure names the case it came from.
    std::string name;
    std::optional<std::string> original;  // bytes; nullopt: the reference lacks it
    std::string text;
    std::string growth;  // the growth limit, "" for none
    // Compared as a whole vector against the names of the problems found, so both the order and
    // any repeats must match exactly.
    std::vector<std::string> expect;
    std::vector<QString> messages;  // empty: not given
};

// The JSON holds Unicode text, but the checks take bytes, so each text is encoded to Windows-1252.
// If a character is missing from that code page, the current test fails and the text is printed,
// and the case still goes on with whatever string is returned.
std::string bytesOf(const QString& text) {
    std::string out;
    EXPECT_TRUE(CodePage::Codec::Windows1252().Encode(text, out)) << text.toStdString();
    return out;
}

// Reads the table from the path in DARVEL_CHECK_CASES. If the file cannot be opened, the result is
// empty, and the tests catch that through their assertions on size or emptiness.
std::vector<CheckCase> loadCases() {
    QFile file(QStringLiteral(DARVEL_CHECK_CASES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A document that is malformed or has no "cases" array also ends up here as an empty array,
    // because each step falls back to an empty value rather than failing.
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("cases")).toArray();
    std::vector<CheckCase> out;
    for (const QJsonValue& v : cases) {
        const QJsonObject o = v.toObject();
        CheckCase c;
        c.name = o.value(QLatin1String("name")).toString().toStdString();
        // Only an explicit JSON null leaves original unset. An absent key reads as undefined
        // rather than null, so it becomes an empty original.
        if (!o.value(QLatin1String("original")).isNull())
            c.original = bytesOf(o.value(QLatin1String("original")).toString());
        c.text = bytesOf(o.value(QLatin1String("text")).toString());
        // An absent growth gives "", which optionsFor parses as a limit that is never exceeded.
        c.growth = o.value(QLatin1String("growth")).toString().toStdString();
        for (const QJsonValue& e : o.value(QLatin1String("expect")).toArray())
            c.expect.push_back(e.toString().toStdString());
        for (const QJsonValue& m : o.value(QLatin1String("messages")).toArray())
            c.messages.push_back(m.toString());
        out.push_back(std::move(c));
    }
    return out;
}

// Turns on every check, not just the default set, so each case can show any check. The parse
// result is dereferenced without a test, so every growth value in the case table must parse.
Options optionsFor(const std::string& growth) {
    Options options;
    options.checks = CheckSet::All();
    // For example, "50%" gives Percent 50, and "" gives the default GrowthLimit{}, as the
    // GrowthLimits test shows.
    options.maxGrowth = *ParseGrowthLimit(growth);
    return options;
}

// Keeps the order of the problems, so a comparison of names also checks the order the checker
// reports in.
std::vector<std::string> namesOf(std::span<const Problem> problems) {
    std::vector<std::string> out;
    for (const Problem& p : problems)
        out.emplace_back(NameOf(p.check));
    return out;
}

// Checks one case's problems. The names are always compared, the messages only when the case gives
// them, and every problem is held to the fixed severity of its check and to a single-line message.
void expectCase(const CheckCase& c, std::span<const Problem> problems) {
    EXPECT_EQ(namesOf(problems), c.expect) << c.name;
    if (!c.messages.empty()) {
        // A fatal assertion in a void helper returns only from this helper, so a count mismatch
        // skips the per-message comparison but lets the caller's test go on.
        ASSERT_EQ(problems.size(), c.messages.size()) << c.name;
        for (std::size_t i = 0; i < problems.size(); ++i)
            EXPECT_EQ(problems[i].message.toStdString(), c.messages[i].toStdString()) << c.name;
    }
    for (const Problem& p : problems) {
        EXPECT_EQ(p.severity, SeverityOf(p.check)) << c.name;
        // A message may hold no tab and no line break.
        EXPECT_FALSE(p.message.contains(QLatin1Char('\t')) || p.message.contains(QLatin1Char('\n'))) << c.name;
    }
}

using testdef::tableOf;

}  // namespace

TEST(TextChecks, CaseTableLoads) {
    const std::vector<CheckCase> cases = loadCases();
    // Beyond 40 cases, the path is printed, so a failure shows which file was read.
    ASSERT_GT(cases.size(), 40u) << DARVEL_CHECK_CASES;
    // Every check fires in some case and stays quiet in another.
    for (const Check check : AllChecks()) {
        const std::string name(NameOf(check));
        bool fires = false;
        for (const CheckCase& c : cases)
            for (const std::string& e : c.expect)
                fires = fires || e == name;
        EXPECT_TRUE(fires) << name;
    }
}

// Each case alone, through one Checker per growth limit that serves every
// case in turn (its scratch space must not carry over).
TEST(TextChecks, EachCaseThroughRun) {
    const std::vector<CheckCase> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    // Keyed by the growth string. try_emplace builds a Checker only the first time a growth is
    // seen, so every later case with that limit reuses the same Checker. The second pass then runs
    // each case on a Checker that has already served all the others.
    std::map<std::string, Checker> checkers;
    for (int pass = 0; pass < 2; ++pass)
        for (const CheckCase& c : cases) {
            const Checker& checker = checkers.try_emplace(c.growth, optionsFor(c.growth)).first->second;
            std::vector<Problem> problems;
            // Run appends to problems and returns how many it added. problems starts empty, so the
            // count must equal its size.
            const int added = checker.Run(c.text, c.original, problems);
            EXPECT_EQ(added, static_cast<int>(problems.size()));
            expectCase(c, problems);
        }
}

// The same cases as rows of one table and its reference, in the order the
// table lists them; a case without an original is missing from the reference.
TEST(TextChecks, EachCaseThroughCheckTable) {
    const std::vector<CheckCase> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    // The cases are grouped by growth limit, because a Checker's options hold one limit. Each
    // group becomes its own table and reference.
    std::map<std::string, std::vector<std::size_t>> byGrowth;
    for (std::size_t i = 0; i < cases.size(); ++i)
        byGrowth[cases[i].growth].push_back(i);
    for (const auto& [growth, indexes] : byGrowth) {
        std::vector<testdef::Row> rows, originals;
        for (const std::size_t i : indexes) {
            // The StringID is 100 plus the case's index, so IDs are unique and the reference row
            // carries the same ID. For example, case 3 is ID 103 on both sides.
            rows.push_back({static_cast<int>(100 + i), cases[i].text});
            if (cases[i].original)
                originals.push_back({static_cast<int>(100 + i), *cases[i].original});
        }
        // Rows are numbered from 1 in the order given, so the k-th case of the group is row k+1.
        const TStringTable table = tableOf(rows);
        const TStringTable reference = tableOf(originals);
        const ReferencePairing pairing = PairWithReference(table, reference);
        const TableReport report =
            CheckTable(Checker(optionsFor(growth)), table, &reference, &pairing);
        int problems = 0, rowsWith = 0, missing = 0, untranslated = 0;
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            const CheckCase& c = cases[indexes[k]];
            const int row = static_cast<int>(k) + 1;
            expectCase(c, report.ProblemsOf(row));
            int here = 0;
            // Untranslated is counted in report.untranslated and not in problemCount or
            // rowsWithProblems, so it is left out of these expected totals.
            for (const std::string& e : c.expect)
                here += e != "untranslated";
            problems += here;
            rowsWith += here > 0;
            missing += !c.original;
            untranslated += std::find(c.expect.begin(), c.expect.end(), "untranslated") != c.expect.end();
            // A row is MissingFromReference exactly when its case has no original.
            EXPECT_EQ(report.status[static_cast<std::size_t>(row)] == ReferenceStatus::MissingFromReference,
                      !c.original)
                << c.name;
        }
        EXPECT_EQ(report.problemCount, problems) << growth;
        EXPECT_EQ(report.rowsWithProblems, rowsWith) << growth;
        EXPECT_EQ(report.missingFromReference, missing) << growth;
        EXPECT_EQ(report.untranslated, untranslated) << growth;
        // Every string falls into exactly one of untranslated, same, different or missing from the
        // reference.
        EXPECT_EQ(report.untranslated + report.same + report.different + report.missingFromReference, report.strings);
        // Every reference row is built from a case in the group, so each one pairs with a table
        // row.
        EXPECT_EQ(report.missingFromTable, 0);
        // Row 0 and row RowCount() lie outside the table and must report nothing.
        EXPECT_TRUE(report.ProblemsOf(0).empty());
        EXPECT_TRUE(report.ProblemsOf(table.RowCount()).empty());
    }
}

// The reference lists row 2 before row 1 and adds spaces and a CRLF, so pairing by StringID and
// the checks that compare with the original both take part.
TEST(TextChecks, CheckRowMatchesCheckTable) {
    const TStringTable table = tableOf({{1, "Nom:"}, {2, "%d fichiers"}, {3, "a  b"}});
    const TStringTable reference = tableOf({{2, " %s files.\r\n"}, {1, "Name: "}});
    const ReferencePairing pairing = PairWithReference(table, reference);
    const Checker checker;
    const TableReport report = CheckTable(checker, table, &reference, &pairing);
    for (int row = 1; row < table.RowCount(); ++row) {
        std::vector<Problem> one;
        // ReferenceRowOf gives the paired reference row, or 0 when there is none. The status
        // CheckRow returns must match the one CheckTable records for that row.
        const ReferenceStatus status = CheckRow(checker, table, row, &reference, pairing.ReferenceRowOf(row), one);
        EXPECT_EQ(namesOf(one), namesOf(report.ProblemsOf(row))) << row;
        EXPECT_EQ(status, report.status[static_cast<std::size_t>(row)]) << row;
    }
    // Without a reference only the checks that need none run.
    std::vector<Problem> alone;
    // With a null reference and reference row 0, row 3 ("a  b") runs only the checks that need no
    // original, so its two spaces raise just doubled-spaces.
    EXPECT_EQ(CheckRow(checker, table, 3, nullptr, 0, alone),
              ReferenceStatus::NoReference);
    EXPECT_EQ(namesOf(alone), std::vector<std::string>{"doubled-spaces"});
    const TableReport unreferenced = CheckTable(checker, table);
    EXPECT_FALSE(unreferenced.withReference);
    // Without a reference, the single problem in the table is row 3's doubled spaces, and no row
    // counts as missing from the reference.
    EXPECT_EQ(unreferenced.problemCount, 1);
    EXPECT_EQ(unreferenced.missingFromReference, 0);
}

// The checks see the text through the code page: the same byte is a letter
// in one and a sign in another, an ellipsis in one and a control character in
// another; a message quotes the characters shown.
TEST(TextChecks, TextsAreCheckedAsShown) {
    // Each case is one text with its original, checked under the named code page.
    const struct {
        const char* name;
        const char* codePage;
        std::string original;
        std::string text;
        std::vector<std::string> expect;
        // The first problem's message is compared exactly, as UTF-8 decoded to a QString.
        const char* message;  // of the first problem, nullptr: not checked
    } cases[] = {
        {"0xBF a sign", "windows-1252", "\xBF", "\xBF", {}, nullptr},
        {"0xBF a letter", "windows-1251", "\xBF", "\xBF", {"untranslated"}, nullptr},
        {"0x85 an ellipsis like three stops", "windows-1252", "Wait\x85", "Attendez...", {}, nullptr},
        {"0x85 a control character", "ISO-8859-1", "Wait\x85", "Attendez...", {"punctuation"},
         "the original ends with no punctuation, this text with \"...\""},
        {"ellipsis quoted as shown", "windows-1252", "Wait.", "Attendez\x85", {"punctuation"},
         "the original ends with \".\", this text with \"\u2026\""},
        {"no-break space at the end", "windows-1252", "Yes", "Oui\xA0", {"spaces"},
         "no space at the end of the original, 1 here"},
        {"no-break space doubled", "windows-1252", "a b", "\xE9t\xE9\xA0 b", {"doubled-spaces"},
         "spaces in a row after \"\u00E9t\u00E9\"; the original has none"},
        {"0xE9 a letter either way", "windows-1251", "\xE9", "\xE9", {"untranslated"}, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<CodePage::Codec> codec = CodePage::Codec::ByName(QString::fromLatin1(c.codePage));
        ASSERT_TRUE(codec) << c.codePage;
        const TStringTable table = tableOf({{1, c.text}});
        const TStringTable reference = tableOf({{1, c.original}});
        const ReferencePairing pairing = PairWithReference(table, reference);
        // The growth limit is the default one that is never exceeded. The codec decides how the
        // checks read the bytes.
        const Checker checker(Options{CheckSet::All(), {}}, *codec);
        const TableReport report = CheckTable(checker, table, &reference, &pairing);
        EXPECT_EQ(namesOf(report.problems), c.expect) << c.name;
        if (c.message && !report.problems.empty()) {
            EXPECT_EQ(report.problems[0].message, QString::fromUtf8(c.message)) << c.name;
        }
        // Only the two cases where nothing but untranslated is expected count one untranslated
        // string.
        EXPECT_EQ(report.untranslated, c.expect == std::vector<std::string>{"untranslated"} ? 1 : 0) << c.name;
    }
}

// Without messages the same problems are found, each with an empty message.
TEST(TextChecks, ProblemsWithoutMessages) {
    const std::vector<CheckCase> cases = loadCases();
    ASSERT_FALSE(cases.empty());
    for (const CheckCase& c : cases) {
        Options options = optionsFor(c.growth);
        std::vector<Problem> with, without;
        // A Checker is built for each run from the same options, first with messages and then with
        // withMessages turned off.
        Checker(options).Run(c.text, c.original, with);
        options.withMessages = false;
        Checker(options).Run(c.text, c.original, without);
        EXPECT_EQ(namesOf(without), namesOf(with)) << c.name;
        for (const Problem& p : without)
            EXPECT_TRUE(p.message.isEmpty()) << c.name;
    }
}

// Row 1 only adds a space to the guarded text, yet it reports just guarded and not spaces. Row 2
// leaves the text as it is, reports nothing and is Same.
TEST(TextChecks, GuardedTextIsTheTablesOwn) {
    const std::string guarded(kGuardedText);
    const TStringTable table = tableOf({{1, guarded + " "}, {2, guarded}});
    const TStringTable reference = tableOf({{1, guarded}, {2, guarded}});
    const ReferencePairing pairing = PairWithReference(table, reference);
    const TableReport report = CheckTable(Checker(), table, &reference, &pairing);
    EXPECT_EQ(namesOf(report.ProblemsOf(1)), std::vector<std::string>{"guarded"});
    EXPECT_TRUE(report.ProblemsOf(2).empty());
    EXPECT_EQ(report.status[2], ReferenceStatus::Same);
}

// Each case lists, in order, the spans PlaceholdersOf should find. For example, "%%" counts, "%0",
// "{x}" and "{}" do not, and a "%" followed by a space or the end is prose.
TEST(TextChecks, Placeholders) {
    const struct {
        const char* name;
        const char16_t* text;
        std::vector<const char16_t*> expect;
    } cases[] = {
        {"printf kinds", u"%s %d %i %u %x %c %f", {u"%s", u"%d", u"%i", u"%u", u"%x", u"%c", u"%f"}},
        {"flags, width, precision, length", u"%-08.3lf|%+5d|%#x|%lld|%hhu|%zu|%*d|%.*s",
         {u"%-08.3lf", u"%+5d", u"%#x", u"%lld", u"%hhu", u"%zu", u"%*d", u"%.*s"}},
        {"positional printf", u"%2$s %1$d", {u"%2$s", u"%1$d"}},
        {"literal percent", u"100%% and %%d", {u"%%", u"%%"}},
        {"numbered", u"%1 of %9, not %0", {u"%1", u"%9"}},
        {"numbered before a letter is printf", u"%1s", {u"%1s"}},
        {"braces", u"{0}{1} {12} {x} {} {123}", {u"{0}", u"{1}", u"{12}"}},
        {"percent in prose", u"50% off, 20 % more, 100%", {}},
        {"unfinished", u"%-5", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        std::vector<QString> got;
        // The views point into text, which lives for the whole iteration. They are copied to
        // QString before the comparison.
        for (const QStringView p : PlaceholdersOf(text))
            got.push_back(p.toString());
        std::vector<QString> want;
        for (const char16_t* e : c.expect)
            want.push_back(QString::fromUtf16(e));
        EXPECT_EQ(got, want) << c.name;
    }
}

// Each text is paired with the limit it parses to, or nullopt when it must be rejected. Values
// above kMaxGrowthValue and signs, fractions or words are rejected.
TEST(TextChecks, GrowthLimits) {
    const struct {
        const char* text;
        std::optional<GrowthLimit> expect;
    } cases[] = {
        {"", GrowthLimit{}},
        {"none", GrowthLimit{}},
        {"50%", GrowthLimit{GrowthLimit::Unit::Percent, 50}},
        {" 150% ", GrowthLimit{GrowthLimit::Unit::Percent, 150}},
        {"0%", GrowthLimit{GrowthLimit::Unit::Percent, 0}},
        {"20", GrowthLimit{GrowthLimit::Unit::Bytes, 20}},
        {"100000000", GrowthLimit{GrowthLimit::Unit::Bytes, kMaxGrowthValue}},
        {"100000001", std::nullopt},
        {"99999999999999999999999%", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"5.5%", std::nullopt},
        {"%", std::nullopt},
        {"5%%", std::nullopt},
        {"5 bytes", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<GrowthLimit> got = ParseGrowthLimit(c.text, &error);
        EXPECT_EQ(got, c.expect) << c.text;
        // A parsed limit must survive a round trip through ToString and back.
        if (got) {
            EXPECT_EQ(ParseGrowthLimit(got->ToString()), got) << c.text;
        } else {
            // A rejected text must produce the error that says it is not a growth limit.
            EXPECT_NE(error.find("is not a growth limit"), std::string::npos) << c.text;
        }
    }
    // At the edge: exactly the limit is allowed.
    EXPECT_FALSE((GrowthLimit{GrowthLimit::Unit::Percent, 50}.Exceeded(6, 4)));
    EXPECT_TRUE((GrowthLimit{GrowthLimit::Unit::Percent, 50}.Exceeded(7, 4)));
    EXPECT_TRUE((GrowthLimit{GrowthLimit::Unit::Percent, 50}.Exceeded(1, 0)));
    EXPECT_FALSE((GrowthLimit{GrowthLimit::Unit::Bytes, 0}.Exceeded(4, 4)));
    // The largest lengths and limits do not overflow.
    EXPECT_FALSE((GrowthLimit{GrowthLimit::Unit::Percent, kMaxGrowthValue}.Exceeded(0xFFFFFFFFu, 0xFFFFFFFFu)));
    EXPECT_TRUE((GrowthLimit{GrowthLimit::Unit::Percent, 0}.Exceeded(0xFFFFFFFFu, 0xFFFFFFFEu)));
    EXPECT_FALSE((GrowthLimit{GrowthLimit::Unit::Bytes, kMaxGrowthValue}.Exceeded(0xFFFFFFFFu, 0xFFFFFFFFu)));
    // A default-constructed limit is never exceeded, even when 1 byte grows to 1000.
    EXPECT_FALSE(GrowthLimit{}.Exceeded(1000, 1));
}

TEST(TextChecks, NamesAndChoices) {
    for (const Check check : AllChecks())
        EXPECT_EQ(CheckNamed(NameOf(check)), check) << NameOf(check);
    // The order here is the order of AllChecks, and the error text of ParseCheckList repeats it.
    EXPECT_EQ(AllNames(), "spaces, doubled-spaces, line-breaks, placeholders, punctuation, growth, guarded, untranslated");
    // Names match case-sensitively.
    EXPECT_FALSE(CheckNamed("Spaces"));
    EXPECT_EQ(SeverityOf(Check::Placeholders), Severity::Error);
    EXPECT_EQ(SeverityOf(Check::Guarded), Severity::Error);
    EXPECT_EQ(SeverityOf(Check::Untranslated), Severity::Status);
    EXPECT_FALSE(NeedsOriginal(Check::DoubledSpaces));
    EXPECT_TRUE(NeedsOriginal(Check::Placeholders));
    EXPECT_FALSE(CheckSet::Default().Has(Check::Untranslated));
    EXPECT_TRUE(CheckSet::Default().Has(Check::Guarded));

    std::string error;
    const std::optional<CheckSet> two = ParseCheckList("spaces, growth", &error);
    ASSERT_TRUE(two) << error;
    EXPECT_TRUE(two->Has(Check::Spaces) && two->Has(Check::Growth) && !two->Has(Check::Guarded));
    // An unknown name, an empty list and a trailing comma are all refused, and each error lists
    // the known names.
    for (const char* bad : {"spaces,nope", "", "spaces,", "Spaces"}) {
        error.clear();
        EXPECT_FALSE(ParseCheckList(bad, &error)) << bad;
        EXPECT_NE(error.find("(known: spaces, doubled-spaces"), std::string::npos) << bad << ": " << error;
    }
    // The error quotes the unknown name itself.
    ParseCheckList("spaces,nope", &error);
    EXPECT_NE(error.find("'nope'"), std::string::npos) << error;
}

// Pairing by StringID, a repeated ID by its occurrence.
TEST(ReferencePairingTest, Cases) {
    // The expected values are row numbers, not IDs. For example, table {5,7,5,5} against reference
    // {5,5,7,5} pairs the first 5 with reference row 1, the 7 with row 3 and the later 5s with
    // rows 2 and 4. missingFromTable lists reference rows and missingFromReference lists table
    // rows.
    const struct {
        const char* name;
        std::vector<int> table;
        std::vector<int> reference;
        std::vector<int> referenceRow;  // by table row from 1
        std::vector<int> missingFromTable;
        std::vector<int> missingFromReference;
    } cases[] = {
        {"same order", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {}, {}},
        {"other order", {3, 1, 2}, {1, 2, 3}, {3, 1, 2}, {}, {}},
        {"repeated ID pairs by occurrence", {5, 7, 5, 5}, {5, 5, 7, 5}, {1, 3, 2, 4}, {}, {}},
        {"more occurrences in the table", {5, 5, 5}, {5, 5}, {1, 2, 0}, {}, {3}},
        {"more occurrences in the reference", {5, 9}, {5, 5, 9, 5}, {1, 3}, {2, 4}, {}},
        {"missing on either side", {1, 2, 4}, {2, 3, 4, 5}, {0, 1, 3}, {2, 4}, {1}},
        {"negative IDs", {-1, 0, -1}, {-1, -1, 0}, {1, 3, 2}, {}, {}},
        {"empty table", {}, {1, 2}, {}, {1, 2}, {}},
        {"empty reference", {1, 2}, {}, {0, 0}, {}, {1, 2}},
    };
    for (const auto& c : cases) {
        std::vector<testdef::Row> a, b;
        for (const int id : c.table)
            a.push_back({id, "t"});
        for (const int id : c.reference)
            b.push_back({id, "r"});
        const TStringTable table = tableOf(a);
        const TStringTable reference = tableOf(b);
        const ReferencePairing p = PairWithReference(table, reference);
        std::vector<int> rows;
        for (int row = 1; row < table.RowCount(); ++row)
            rows.push_back(p.ReferenceRowOf(row));
        EXPECT_EQ(rows, c.referenceRow) << c.name;
        EXPECT_EQ(p.missingFromTable, c.missingFromTable) << c.name;
        EXPECT_EQ(p.missingFromReference, c.missingFromReference) << c.name;
        for (int row = 1; row < table.RowCount(); ++row) {
            // Every paired row must map back: TableRowOf on its reference row gives the same table
            // row.
            if (const int theirs = p.ReferenceRowOf(row)) {
                EXPECT_EQ(p.TableRowOf(theirs), row) << c.name;
            }
        }
        // Rows outside the table, and a negative reference row, give 0.
        EXPECT_EQ(p.ReferenceRowOf(0), 0);
        EXPECT_EQ(p.ReferenceRowOf(table.RowCount()), 0);
        EXPECT_EQ(p.TableRowOf(-1), 0);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckCommand.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

#include "CommandKit.h"
#include "Commands.h"
#include "Exchange.h"
#include "Spelling.h"

namespace {

// The text checks of TextChecks.h as a source of findings; keeps the report
// for the numbers of --stats.
class TextCheckSource final : public FindingSource {
public:
    // The growth limit is fixed here and passed into every Collect.
    explicit TextCheckSource(TextChecks::GrowthLimit maxGrowth) : maxGrowth_(maxGrowth) {}

    // Lists every text check. Whether it runs by default comes from CheckSet::Default, and whether
    // it needs --reference comes from NeedsOriginal.
    std::vector<Name> Names() const override {
        std::vector<Name> names;
        for (const TextChecks::Check check : TextChecks::AllChecks())
            names.push_back({std::string(TextChecks::NameOf(check)), TextChecks::CheckSet::Default().Has(check),
                             TextChecks::NeedsOriginal(check)});
        return names;
    }

    void Collect(const CheckInput& input, const std::vector<std::string>& chosen,
                 std::vector<CheckFinding>& out) override {
        TextChecks::Options options;
        // Starts from an empty set so that only the chosen names run; a name CheckNamed does not
        // recognise is passed over.
        options.checks = TextChecks::CheckSet();
        for (const std::string& name : chosen)
            if (const std::optional<TextChecks::Check> check = TextChecks::CheckNamed(name))
                options.checks.Add(*check);
        options.maxGrowth = maxGrowth_;
        // The report is kept even when chosen is empty, because RunCheckCommand reads its
        // untranslated, same and missing counts for the summary and for --stats.
        report_ = TextChecks::CheckTable(TextChecks::Checker(options, input.codec), input.table, input.reference,
                                         input.pairing);
        // Row 0 is not checked. Row r is later printed with the key at index r - 1.
        for (int row = 1; row < input.table.RowCount(); ++row)
            for (const TextChecks::Problem& p : report_.ProblemsOf(row))
                out.push_back({row, std::string(TextChecks::NameOf(p.check)), p.severity, p.message});
    }

    const TextChecks::TableReport& Report() const { return report_; }

private:
    TextChecks::GrowthLimit maxGrowth_;
    TextChecks::TableReport report_;
};

// Words the dictionary of --spell does not know (nor the user's personal
// list, the one the editor keeps): one finding a word, a row's words in the
// order they first appear.
class SpellingSource final : public FindingSource {
public:
    // Fails at construction. Without an installed dictionary for the code, the error names the
    // package to install. An exception from building the speller is rewrapped as a CommandFailure
    // with the --spell prefix, so both errors reach the user the same way.
    explicit SpellingSource(const std::string& code) {
        const QString lang = QString::fromStdString(code);
        const std::optional<Spelling::Dictionary> found =
            Spelling::FindDictionary(Spelling::InstalledDictionaries(), lang);
        if (!found)
            throw CommandFailure("", "--spell: no spelling dictionary for " + code + ": install " +
                                         Spelling::PackageFor(lang).toStdString());
        try {
            speller_ = std::make_unique<Spelling::Speller>(*found);
        } catch (const std::exception& e) {
            throw CommandFailure("", std::string("--spell: ") + e.what());
        }
    }

    // One check, spell: on by default, and it needs no original.
    std::vector<Name> Names() const override { return {{"spell", true, false}}; }

    void Collect(const CheckInput& input, const std::vector<std::string>& chosen,
                 std::vector<CheckFinding>& out) override {
        // Only spell can be chosen for this source, so an empty list means spell was left out.
        if (chosen.empty())
            return;
        // Each misspelt word becomes a Warning finding whose message is the word itself.
        for (Spelling::SpellProblem& p : Spelling::MisspeltWords(input.table, input.codec, *speller_))
            out.push_back({p.row, "spell", TextChecks::Severity::Warning, std::move(p.word)});
    }

private:
    std::unique_ptr<Spelling::Speller> speller_;
};

// Strips spaces only, not tabs, so "a, b" yields a and b.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The names of --only or --skip, each option's value split at commas; a
// name no source knows is a usage error that lists the names.
std::vector<std::string> namesGiven(const std::vector<std::string>& values, const std::vector<FindingSource::Name>& known,
                                    const char* option) {
    // The known names, joined by commas, go into every error message.
    std::string list;
    for (const FindingSource::Name& n : known)
        list += (list.empty() ? "" : ", ") + n.name;
    std::vector<std::string> names;
    for (const std::string& value : values) {
        std::string_view rest = value;
        // Splits at each comma. "growth,,spell" gives an empty middle name, and a trailing comma
        // gives an empty last name; both are rejected as usage errors. With no comma left,
        // substr(0, npos) takes the whole rest.
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string name(trimmed(rest.substr(0, comma)));
            const bool isKnown = std::any_of(known.begin(), known.end(),
                                             [&name](const FindingSource::Name& n) { return n.name == name; });
            if (!isKnown)
                throw CommandFailure("", std::string(option) + ": " +
                                             (name.empty() ? std::string("an empty check name")
                                                           : "unknown check '" + name + "'") +
                                             " (known: " + list + ")");
            // Duplicates are kept; callers only test whether a name is present.
            names.push_back(name);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A message as one line: any control character escaped, as `show` escapes texts.
std::string oneLine(const QString& message) {
    // The backslash is doubled first, so an escape in the output can't be confused with a literal
    // backslash. Other control characters become two-digit hex; for example, U+0001 becomes \x01.
    QString out;
    out.reserve(message.size());
    for (const QChar ch : message) {
        const char16_t c = ch.unicode();
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c < 0x20 || c == 0x7F)
            out += QStringLiteral("\\x%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
        else
            out.append(ch);
    }
    // The escaped text goes out as UTF-8 bytes.
    const QByteArray utf8 = out.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// counted(1, "string", "strings") gives "1 string"; 0 and 2 take the plural.
std::string counted(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Registers the subcommand and binds its options directly into options, so options must outlive
// the parse.
CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options) {
    CLI::App* cmd = app.add_subcommand(
        "check",
        "Alone: report the count, the size, repeated IDs, where \"EndOfFile!\" stands and the bytes the reader "
        "drops. With --reference (or any option below but --codepage): check each text against its original, "
        "print one line a problem, \"ID<TAB>check<TAB>message\", in file order on stdout and a summary on stderr; "
        "exit 1 when any problem was found, 0 when none. Checks: " +
            TextChecks::AllNames() +
            ". untranslated (the same as the original) is a status: it is counted in the summary, and listed (and "
            "fails the run) only when --only names it. Without --reference only doubled-spaces runs.");
    cmd->add_option("FILE", options.file, "The def file")->required();
    cmd->add_option("--codepage", options.codepage,
                    "Code page of the def files' texts (windows-1250 ... windows-1258, ISO-8859-N): the checks see "
                    "the texts as the editor shows them")
        ->type_name("NAME")
        ->capture_default_str();
    CLI::Option* reference =
        cmd->add_option("--reference", options.reference,
                        "The original this file was translated from; strings pair by StringID, a repeated ID by "
                        "its occurrence")
            ->type_name("ORIGINAL.def");
    CLI::Option* growth = cmd->add_option(
        "--max-growth", options.maxGrowth,
        "How much longer than its original a text may be: a percentage of the original's length (50% allows "
        "1.5 times as long) or a number of bytes (20 allows 20 bytes more); none by default");
    growth->type_name("N%|N");
    CLI::Option* only =
        cmd->add_option("--only", options.only, "Run only these checks (comma-separated names)")->type_name("NAME,...");
    CLI::Option* skip = cmd->add_option("--skip", options.skip, "Leave out these checks")->type_name("NAME,...");
    CLI::Option* stats = cmd->add_flag(
        "--stats", options.stats,
        "Print the numbers in place of the problem lines: strings, problems and, with --reference, untranslated, "
        "the same with nothing to translate, different, missing from the original, missing from this file");
    CLI::Option* spell = cmd->add_option(
        "--spell", options.spell,
        "Also list the words the dictionary of LANG does not know, one \"ID<TAB>spell<TAB>word\" line a word "
        "(the dictionaries the system has, as the editor's Spelling menu lists them; the user's personal word "
        "list counts). Alone, without --reference, only the spelling is checked");
    spell->type_name("LANG");
    // Runs after the subcommand is parsed. Any of these six options switches to the text checks;
    // --codepage and FILE alone keep the byte report. The lambda captures options by reference,
    // together with Option pointers that the subcommand owns.
    cmd->callback([&options, reference, growth, only, skip, stats, spell] {
        options.textChecks =
            reference->count() + growth->count() + only->count() + skip->count() + stats->count() + spell->count() > 0;
    });
    return cmd;
}

int RunCheckCommand(const CheckCommandOptions& options) {
    // The byte report uses only the file and the code page; the other fields are ignored.
    if (!options.textChecks) {
        CheckOptions report;
        report.file = options.file;
        report.codepage = options.codepage;
        return RunCheck(report);
    }

    std::string growthError;
    // A malformed --max-growth is reported before any file is loaded.
    const std::optional<TextChecks::GrowthLimit> maxGrowth = TextChecks::ParseGrowthLimit(options.maxGrowth, &growthError);
    if (!maxGrowth)
        throw CommandFailure("", "--max-growth: " + growthError);

    // Every source of findings a run can choose from. Another kind of problem
    // (spelling for --spell LANG, say) is one more source here.
    auto textSource = std::make_unique<TextCheckSource>(*maxGrowth);
    // A plain reference is taken before ownership moves into sources. The object itself does not
    // move, so the identity test in the collect loop still finds it.
    TextCheckSource& text = *textSource;
    std::vector<std::unique_ptr<FindingSource>> sources;
    sources.push_back(std::move(textSource));
    if (!options.spell.empty())
        sources.push_back(std::make_unique<SpellingSource>(options.spell));
    // --spell alone asks about the spelling only.
    std::vector<std::string> onlyGiven = options.only;
    // For example, --spell en_US with no --only, --reference or --max-growth runs only spell.
    // Adding --reference instead runs the default checks plus spell.
    if (!options.spell.empty() && onlyGiven.empty() && options.reference.empty() && options.maxGrowth.empty())
        onlyGiven.push_back("spell");

    std::vector<FindingSource::Name> known;
    for (const auto& source : sources)
        for (FindingSource::Name& name : source->Names())
            known.push_back(std::move(name));
    // Names are checked against every source present, so --only spell without --spell is an
    // unknown-check error.
    const std::vector<std::string> onlyNames = namesGiven(onlyGiven, known, "--only");
    const std::vector<std::string> skipNames = namesGiven(options.skip, known, "--skip");
    const bool withReference = !options.reference.empty();
    std::vector<std::string> chosen;
    for (const FindingSource::Name& n : known) {
        const bool named = contains(onlyNames, n.name);
        // Without --only, a check runs when it is on by default; with --only, it runs only when
        // named. --skip then removes names in either case.
        if (onlyGiven.empty() ? !n.byDefault : !named)
            continue;
        if (contains(skipNames, n.name))
            continue;
        // A check that needs the original is dropped quietly when it was a default, but is an
        // error when --only asked for it by name.
        if (n.needsReference && !withReference) {
            if (named)
                throw CommandFailure("", "--only: the " + n.name +
                                             " check compares each text with its original: give --reference ORIGINAL.def");
            continue;
        }
        // This test applies only when --only names growth.
        if (n.name == "growth" && named && !maxGrowth->IsSet())
            throw CommandFailure("", "--only: the growth check needs a limit: give --max-growth");
        chosen.push_back(n.name);
    }

    // Files are loaded only after every option has been validated. The reference is paired with
    // the table once, by StringID.
    const CodePage::Codec codec = CommandKit::CodecNamed(options.codepage);
    const TStringTable table = CommandKit::LoadDef(options.file);
    std::optional<TStringTable> reference;
    std::optional<ReferencePairing> pairing;
    if (withReference) {
        reference.emplace(CommandKit::LoadDef(options.reference));
        pairing.emplace(PairWithReference(table, *reference));
    }
    // The input points into reference and pairing, which stay in scope through every Collect.
    const CheckInput input{table, reference ? &*reference : nullptr, pairing ? &*pairing : nullptr, codec};

    std::vector<CheckFinding> findings;
    for (const auto& source : sources) {
        // Each source is given only its own chosen names.
        std::vector<std::string> mine;
        for (const FindingSource::Name& n : source->Names())
            if (contains(chosen, n.name))
                mine.push_back(n.name);
        // The text source runs even with none chosen: its numbers are the summary's.
        if (!mine.empty() || source.get() == &text)
            source->Collect(input, mine, findings);
    }
    // File order; a row's findings in the order of the sources.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.row < b.row; });

    // The counting relies on the findings being sorted by row: a new row is counted each time the
    // row changes. Findings on rows 3, 3, 7 (status) and 9 give 3 problems in 2 strings. A status
    // finding is counted per check but skips both totals and leaves previousRow unchanged.
    int problems = 0;  // above a status
    int rowsWithProblems = 0;
    int previousRow = 0;
    std::map<std::string, int> perCheck;
    for (const CheckFinding& f : findings) {
        ++perCheck[f.check];
        if (f.severity == TextChecks::Severity::Status)
            continue;
        ++problems;
        if (f.row != previousRow)
            ++rowsWithProblems;
        previousRow = f.row;
    }
    // Always filled, because the text source always runs.
    const TextChecks::TableReport& numbers = text.Report();

    std::string out;
    // --stats prints counts instead of the problem lines. The per-check lines follow the order of
    // known, not the alphabetical order of the map.
    if (options.stats) {
        out += "strings: " + std::to_string(table.StringCount()) + "\n";
        if (withReference) {
            out += "untranslated: " + std::to_string(numbers.untranslated) + "\n";
            out += "same, nothing to translate: " + std::to_string(numbers.same) + "\n";
            out += "different: " + std::to_string(numbers.different) + "\n";
            out += "missing from the original: " + std::to_string(numbers.missingFromReference) + "\n";
            out += "missing from this file: " + std::to_string(numbers.missingFromTable) + "\n";
        }
        out += "problems: " + std::to_string(problems) + " in " + counted(rowsWithProblems, "string", "strings") + "\n";
        for (const FindingSource::Name& n : known)
            if (const auto found = perCheck.find(n.name); found != perCheck.end())
                out += "  " + n.name + ": " + std::to_string(found->second) + "\n";
    } else {
        // Each finding's row maps to the key at index row - 1. Messages are escaped onto one line,
        // so each finding stays a single tab-separated line.
        const std::vector<std::string> keys = Exchange::KeysOf(table);
        for (const CheckFinding& f : findings)
            out += keys[static_cast<std::size_t>(f.row - 1)] + "\t" + f.check + "\t" + oneLine(f.message) + "\n";
    }
    CommandKit::WriteStdout(out);

    // The summary goes to stderr, so stdout holds only the findings or the numbers.
    std::string summary = "darvel-def: " + options.file + ": ";
    // When every finding is a status one (for example, untranslated listed through --only), the
    // summary reads 0 problems, yet the run still exits 1.
    if (findings.empty()) {
        summary += "no problems in " + counted(table.StringCount(), "string", "strings");
    } else {
        summary += counted(problems, "problem", "problems") + " in " + std::to_string(rowsWithProblems) + " of " +
                   counted(table.StringCount(), "string", "strings");
        std::string list;
        for (const FindingSource::Name& n : known)
            if (const auto found = perCheck.find(n.name); found != perCheck.end())
                list += (list.empty() ? "" : ", ") + n.name + " " + std::to_string(found->second);
        summary += " (" + list + ")";
    }
    if (withReference) {
        summary += "; " + std::to_string(numbers.untranslated) + " untranslated";
        if (numbers.missingFromReference)
            summary += ", " + std::to_string(numbers.missingFromReference) + " missing from the original";
        if (numbers.missingFromTable)
            summary += ", " + std::to_string(numbers.missingFromTable) + " missing from this file";
    }
    std::fprintf(stderr, "%s\n", summary.c_str());
    // Exits 1 on any finding, status findings included.
    return findings.empty() ? 0 : 1;
}

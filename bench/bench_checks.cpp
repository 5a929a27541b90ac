// SPDX-License-Identifier: GPL-3.0-or-later
// The text checks at the format's limit: a def file of 65,535 strings (texts
// of about 80 bytes: words, placeholders, line breaks, ending punctuation) and
// its translated twin with the same StringIDs, a few texts untranslated and a
// few with problems. Beside it, in the same run, the baseline the bar is set
// against: loading both files with LoadDefFile. Measured: every check (the
// untranslated status and a growth limit included) with the pairing by
// StringID, over the loaded tables, as the window runs them (no messages) and
// as darvel-def check does (every message); and the whole of what darvel-def
// check does but print: load both, pair, check. The ratios are printed at the
// end.
#include <benchmark/benchmark.h>

#include "BenchKit.h"
#include "RatioReporter.h"

#include <random>
#include <string>

#include "CodePage.h"
#include "ReferencePairing.h"
#include "TextChecks.h"
#include "table/DefFile.h"

namespace {

constexpr int kStrings = 65535;

struct Fixture {
    ScratchDir scratch{"checks"};
    std::string dir = scratch.Path();
    std::string original;
    std::string translation;

    Fixture() {
        original = dir + "/en.def";
        translation = dir + "/fr.def";
        std::mt19937 rng(21);
        std::uniform_int_distribution<int> percent(0, 99);
        const char* const english[] = {"open", "the", "file", "save", "all", "changes", "before", "you", "quit",
                                       "new", "game", "level", "score", "player", "options", "sound", "music"};
        const char* const french[] = {"ouvrir", "le", "fichier", "enregistrer", "toutes", "modifications", "avant",
                                      "de", "quitter", "nouvelle", "partie", "niveau", "joueur", "r\xE9glages", "son"};
        const char* const placeholders[] = {"%s", "%d", "%5.2f", "{0}", "%1", "%%"};
        const char* const endings[] = {".", "!", "?", ":", "...", ""};
        std::uniform_int_distribution<std::size_t> en(0, std::size(english) - 1);
        std::uniform_int_distribution<std::size_t> fr(0, std::size(french) - 1);
        std::uniform_int_distribution<std::size_t> ph(0, std::size(placeholders) - 1);
        std::uniform_int_distribution<std::size_t> end(0, std::size(endings) - 1);
        std::uniform_int_distribution<int> words(8, 16);

        TStringTable a(kStrings + 1);
        TStringTable b(kStrings + 1);
        for (int r = 1; r <= kStrings; ++r) {
            const std::string id = std::to_string(r * 2);
            const int n = words(rng);
            const bool withPlaceholder = percent(rng) < 40;
            const bool withBreak = percent(rng) < 15;
            const char* ending = endings[end(rng)];
            const char* placeholder = placeholders[ph(rng)];
            std::string s, t;
            for (int w = 0; w < n; ++w) {
                if (w) {
                    s += withBreak && w == n / 2 ? "\r\n" : " ";
                    t += withBreak && w == n / 2 ? "\r\n" : " ";
                }
                s += english[en(rng)];
                t += french[fr(rng)];
                if (withPlaceholder && w == 2) {
                    s += std::string(" ") + placeholder;
                    t += std::string(" ") + placeholder;
                }
            }
            s += ending;
            t += ending;
            const int roll = percent(rng);
            if (roll < 3)
                t = s;  // untranslated
            else if (roll < 5)
                t += " ";  // a trailing space the original lacks
            else if (roll < 7 && withPlaceholder)
                t.erase(t.find(placeholder), 1);  // a placeholder broken
            a.SetCells(TStringTable::ColId, r, id);
            a.SetCells(TStringTable::ColText, r, s);
            b.SetCells(TStringTable::ColId, r, id);
            b.SetCells(TStringTable::ColText, r, t);
        }
        a.SetCells(TStringTable::ColText, kStrings, std::string(kGuardedText));
        b.SetCells(TStringTable::ColText, kStrings, std::string(kGuardedText));
        NullProgressDisplay none;
        SaveToFile(original, a, none);
        SaveToFile(translation, b, none);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Every check (the untranslated status and a growth limit included), with
// or without the messages: the window's marks need none (it makes them for
// the row a person asks about), darvel-def check prints them all.
TextChecks::Checker everyCheck(bool withMessages) {
    TextChecks::Options options;
    options.checks = TextChecks::CheckSet::All();
    options.maxGrowth = *TextChecks::ParseGrowthLimit("50%");
    options.withMessages = withMessages;
    return TextChecks::Checker(options, CodePage::Codec::Windows1252());
}

void BM_LoadBoth(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable table, reference;
        LoadDefFile(f.translation, table, none);
        LoadDefFile(f.original, reference, none);
        benchmark::DoNotOptimize(table.RowCount() + reference.RowCount());
    }
}
BENCHMARK(BM_LoadBoth)->Unit(benchmark::kMillisecond);

// The window's work when a reference opens: pair, then check every row for
// its marks and standing.
void BM_PairAndCheckAll(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    TStringTable table, reference;
    LoadDefFile(f.translation, table, none);
    LoadDefFile(f.original, reference, none);
    const TextChecks::Checker checker = everyCheck(state.range(0) != 0);
    int problems = 0;
    for (auto _ : state) {
        const ReferencePairing pairing = PairWithReference(table, reference);
        const TextChecks::TableReport report = TextChecks::CheckTable(checker, table, &reference, &pairing);
        problems = report.problemCount;
        benchmark::DoNotOptimize(report.problems.data());
    }
    state.counters["problems"] = problems;
}
BENCHMARK(BM_PairAndCheckAll)->ArgName("messages")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole of what darvel-def check does but print: load both, pair, check
// with every message.
void BM_LoadPairAndCheckAll(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    const TextChecks::Checker checker = everyCheck(true);
    for (auto _ : state) {
        TStringTable table, reference;
        LoadDefFile(f.translation, table, none);
        LoadDefFile(f.original, reference, none);
        const ReferencePairing pairing = PairWithReference(table, reference);
        const TextChecks::TableReport report = TextChecks::CheckTable(checker, table, &reference, &pairing);
        benchmark::DoNotOptimize(report.problems.data());
    }
}
BENCHMARK(BM_LoadPairAndCheckAll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, "BM_LoadBoth",
                         "Time over loading both files (bar: every check with the pairing <= 10x)");
}

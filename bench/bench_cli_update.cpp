// SPDX-License-Identifier: GPL-3.0-or-later
// darvel-def update at the format's limit: three def files of 65,535 strings
// (texts of 80 bytes on average), the new original with about 10% of the
// texts changed, 2% of the strings removed and as many new ones. Beside it, in
// the same run, the baseline the bar is set against: reading the three files
// and saving one. Each measured step is what the command does: read the
// three files, compare, write the new translation (and, in the second form,
// the review PO). With DARVEL_DEF set to the program, the whole command is
// also run as a process, report and all. The ratios are printed at the end.
#include <benchmark/benchmark.h>

#include "BenchKit.h"
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

#include "CodePage.h"
#include "PoFormat.h"
#include "Update.h"
#include "table/DefFile.h"
#include "table/FileAccess.h"

namespace {

constexpr int kStrings = 65535;

struct Fixture {
    ScratchDir scratch{"update"};
    std::string dir = scratch.Path();
    std::string oldOriginal;
    std::string oldTranslation;
    std::string newOriginal;
    std::string out;
    int changed = 0;
    int added = 0;

    Fixture() {
        oldOriginal = dir + "/old.def";
        oldTranslation = dir + "/old.fr.def";
        newOriginal = dir + "/new.def";
        out = dir + "/out";
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> len(40, 120);
        std::uniform_int_distribution<int> ch(0x20, 0xFE);
        std::uniform_int_distribution<int> percent(0, 99);
        const auto text = [&] {
            std::string t(static_cast<std::size_t>(len(rng)), ' ');
            for (char& c : t) {
                const int v = ch(rng);
                c = static_cast<char>(v == 0x7F ? 'x' : v);
            }
            return t;
        };
        TStringTable before(kStrings + 1);
        TStringTable translated(kStrings + 1);
        TStringTable after(kStrings + 1);
        int nextId = 3 * kStrings;
        int newRow = 0;
        for (int r = 1; r <= kStrings; ++r) {
            const std::string id = std::to_string(r * 3);
            const std::string original = text();
            before.SetCells(TStringTable::ColId, r, id);
            before.SetCells(TStringTable::ColText, r, original);
            translated.SetCells(TStringTable::ColId, r, id);
            translated.SetCells(TStringTable::ColText, r, text());
            const int roll = percent(rng);
            if (roll < 2)
                continue;  // removed, and a new string in its place
            ++newRow;
            after.SetCells(TStringTable::ColId, newRow, id);
            if (roll < 12) {
                after.SetCells(TStringTable::ColText, newRow, original + " (changed)");
                ++changed;
            } else {
                after.SetCells(TStringTable::ColText, newRow, original);
            }
        }
        while (newRow < kStrings) {
            ++newRow;
            after.SetCells(TStringTable::ColId, newRow, std::to_string(++nextId));
            after.SetCells(TStringTable::ColText, newRow, text());
            ++added;
        }
        NullProgressDisplay none;
        SaveToFile(oldOriginal, before, none);
        SaveToFile(oldTranslation, translated, none);
        SaveToFile(newOriginal, after, none);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadThreeSaveOne(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable a, b, c;
        LoadDefFile(f.oldOriginal, a, none);
        LoadDefFile(f.oldTranslation, b, none);
        LoadDefFile(f.newOriginal, c, none);
        SaveToFile(f.out + ".def", c, none);
    }
}
BENCHMARK(BM_LoadThreeSaveOne)->Unit(benchmark::kMillisecond);

template <bool Review>
void BM_Update(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable oldOriginal, oldTranslation, newOriginal;
        LoadDefFile(f.oldOriginal, oldOriginal, none);
        LoadDefFile(f.oldTranslation, oldTranslation, none);
        LoadDefFile(f.newOriginal, newOriginal, none);
        const Update::Comparison c = Update::Compare(oldOriginal, oldTranslation, newOriginal);
        const TStringTable out = Update::Apply(c, oldTranslation, newOriginal, {});
        SaveToFile(f.out + ".def", out, none);
        if (Review) {
            const auto entries = Update::EntriesFor(c, oldOriginal, oldTranslation, newOriginal, out, false);
            FileReplacement review(f.out + ".po");
            review.Write(PoFormat::WriteUpdate(newOriginal, entries, CodePage::Codec::Windows1252(), {}));
            review.Commit();
        }
        if (c.changed != f.changed || c.added != f.added)
            state.SkipWithError("the comparison does not find the fixture's changes");
    }
}
BENCHMARK(BM_Update<false>)->Name("BM_Update")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update<true>)->Name("BM_UpdateWithReviewPo")->Unit(benchmark::kMillisecond);

// The steps apart, over tables already read: where the time goes.
struct Loaded {
    TStringTable oldOriginal, oldTranslation, newOriginal;
    Loaded() {
        Fixture& f = fixture();
        NullProgressDisplay none;
        LoadDefFile(f.oldOriginal, oldOriginal, none);
        LoadDefFile(f.oldTranslation, oldTranslation, none);
        LoadDefFile(f.newOriginal, newOriginal, none);
    }
};

void BM_StepCompare(benchmark::State& state) {
    static Loaded l;
    for (auto _ : state)
        benchmark::DoNotOptimize(Update::Compare(l.oldOriginal, l.oldTranslation, l.newOriginal).kept);
}
BENCHMARK(BM_StepCompare)->Unit(benchmark::kMillisecond);

void BM_StepApply(benchmark::State& state) {
    static Loaded l;
    const Update::Comparison c = Update::Compare(l.oldOriginal, l.oldTranslation, l.newOriginal);
    for (auto _ : state)
        benchmark::DoNotOptimize(Update::Apply(c, l.oldTranslation, l.newOriginal, {}).RowCount());
}
BENCHMARK(BM_StepApply)->Unit(benchmark::kMillisecond);

void BM_StepSave(benchmark::State& state) {
    static Loaded l;
    const TStringTable out =
        Update::Apply(Update::Compare(l.oldOriginal, l.oldTranslation, l.newOriginal), l.oldTranslation, l.newOriginal, {});
    NullProgressDisplay none;
    for (auto _ : state)
        SaveToFile(fixture().out + ".step.def", out, none);
}
BENCHMARK(BM_StepSave)->Unit(benchmark::kMillisecond);

// The program itself, started once an iteration: process start, the report
// on stdout (to /dev/null) and all.
void BM_UpdateCommand(benchmark::State& state) {
    const char* program = std::getenv("DARVEL_DEF");
    if (!program) {
        state.SkipWithError("set DARVEL_DEF to the darvel-def program to run it");
        return;
    }
    Fixture& f = fixture();
    const std::string command = std::string("'") + program + "' update '" + f.oldOriginal + "' '" + f.oldTranslation +
                                "' '" + f.newOriginal + "' -o '" + f.out + ".cmd.def' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("darvel-def update failed");
}
BENCHMARK(BM_UpdateCommand)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, "BM_LoadThreeSaveOne", "Ratio to loading the three files and saving one (bar: 5x)");
}

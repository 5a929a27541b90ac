// SPDX-License-Identifier: GPL-3.0-or-later
// The import merge of two tables at the format's limit (65,535 strings, texts
// of 80 bytes on average, every StringID matching, all import rows selected),
// beside the pass it cannot beat: converting every StringID cell of both
// tables once. Smaller sizes show that the merge grows linearly.
//
//   BM_ConvertAllIds/N     the baseline: StringIdOf over both tables' ID cells
//   BM_Merge/N             merges, alternating between two import tables with
//                          different texts, so every copy writes new bytes
//   BM_MergeIntoFresh/N    each merge into a fresh copy of the main table as
//                          the reader leaves it (texts sized to fit exactly),
//                          so longer import texts need new buffers
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

#include "table/Merge.h"

namespace {

TStringTable MakeTable(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(40, 120);
    std::uniform_int_distribution<int> ch(0x20, 0x7E);
    TStringTable t(n + 1);
    t.SetCells(0, 0, "Str.No");
    t.SetCells(1, 0, "StringID");
    t.SetCells(2, 0, "StringPos");
    t.SetCells(3, 0, "String Text");
    for (int r = 1; r <= n; ++r) {
        t.SetCells(0, r, PaddedOrdinal(r));
        // Signed and spread out, as real StringIDs are.
        t.SetCells(1, r, std::to_string(r * 30011LL - 1000000000LL));
        t.SetCells(2, r, std::to_string(8 * (n + 1) + 81 * (r - 1)));
        std::string text(static_cast<size_t>(len(rng)), ' ');
        for (char& c : text)
            c = static_cast<char>(ch(rng));
        text.shrink_to_fit();
        t.SetCells(3, r, std::move(text));
    }
    return t;
}

struct Tables {
    TStringTable main;
    TStringTable importA;
    TStringTable importB;
};

Tables& TablesOf(int n) {
    static std::map<int, std::unique_ptr<Tables>> cache;
    auto& slot = cache[n];
    if (!slot)
        slot = std::make_unique<Tables>(Tables{MakeTable(n, 1), MakeTable(n, 2), MakeTable(n, 3)});
    return *slot;
}

void BM_ConvertAllIds(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Tables& t = TablesOf(n);
    for (auto _ : state) {
        long long sum = 0;
        for (int r = 1; r <= n; ++r)
            sum += StringIdOf(t.main.Cells(TStringTable::ColId, r));
        for (int r = 1; r <= n; ++r)
            sum += StringIdOf(t.importA.Cells(TStringTable::ColId, r));
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(n);
}

void BM_Merge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tables& t = TablesOf(n);
    TStringTable main = t.main;
    bool useA = true;
    int lastSeen = 0;
    for (auto _ : state) {
        const MergeResult r =
            MergeByStringId(main, useA ? t.importA : t.importB, 1, n, [&](int steps) { lastSeen = steps; });
        if (r.copied != n)
            state.SkipWithError("not every text was copied");
        benchmark::DoNotOptimize(lastSeen);
        useA = !useA;
    }
    state.SetComplexityN(n);
}

void BM_MergeIntoFresh(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tables& t = TablesOf(n);
    for (auto _ : state) {
        state.PauseTiming();
        TStringTable main = t.main;
        state.ResumeTiming();
        const MergeResult r = MergeByStringId(main, t.importA, 1, n);
        if (r.copied != n)
            state.SkipWithError("not every text was copied");
        state.PauseTiming();
        main = TStringTable();  // freeing the copy is not the merge's cost
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ConvertAllIds)->Arg(16383)->Arg(32767)->Arg(65535)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Merge)->Arg(16383)->Arg(32767)->Arg(65535)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeIntoFresh)->Arg(16383)->Arg(32767)->Arg(65535)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

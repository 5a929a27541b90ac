// SPDX-License-Identifier: GPL-3.0-or-later
// A search that walks every row of a table at the format's limit (65,535
// strings of 80 bytes) and finds nothing, beside what it cannot beat: folding
// every text byte to lower case once, into one reused buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "table/Search.h"

namespace {

constexpr int Strings = 65535;
constexpr size_t TextBytes = 80;
// Common letters, so the first byte is met often and the search has to look.
const char* const Needle = "Sentence";

struct Fixture {
    TStringTable table;

    Fixture() : table(Strings + 1) {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> ch(0x20, 0x7E);
        for (int r = 1; r <= Strings; ++r) {
            table.SetCells(TStringTable::ColNo, r, PaddedOrdinal(r));
            table.SetCells(TStringTable::ColId, r, std::to_string(r * 3));
            std::string text(TextBytes, ' ');
            for (char& c : text)
                c = static_cast<char>(ch(rng));
            table.SetCells(TStringTable::ColText, r, std::move(text));
        }
        // The measurement is of a walk over every row: make sure it is one.
        for (bool caseSensitive : {false, true}) {
            SearchRequest q;
            q.text = Needle;
            q.caseSensitive = caseSensitive;
            if (SearchOnward(table, q, 1, 0).Found()) {
                std::fprintf(stderr, "the benchmark table contains the needle\n");
                std::abort();
            }
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Branch-free, so the compiler can fold 16 bytes at a time; the buffer is
// sized once and reused for every text.
void FoldInto(const char* __restrict from, size_t n, char* __restrict to) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        to[i] = static_cast<char>(c | (static_cast<unsigned char>(c - 'A') < 26 ? 0x20 : 0));
    }
}

void BM_FoldEveryTextByte(benchmark::State& state) {
    const TStringTable& t = fixture().table;
    std::string buf(4096, '\0');
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int r = 1; r <= Strings; ++r) {
            const std::string_view text = t.Cells(TStringTable::ColText, r);
            if (text.size() > buf.size())
                buf.resize(text.size());
            FoldInto(text.data(), text.size(), buf.data());
            benchmark::DoNotOptimize(buf.data());
            bytes += text.size();
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FoldEveryTextByte)->Unit(benchmark::kMicrosecond);

void SearchAll(benchmark::State& state, bool wholeExpression, bool caseSensitive) {
    const TStringTable& t = fixture().table;
    SearchRequest q;
    q.text = Needle;
    q.wholeExpression = wholeExpression;
    q.caseSensitive = caseSensitive;
    for (auto _ : state) {
        const SearchOutcome o = SearchOnward(t, q, 1, 0);
        benchmark::DoNotOptimize(o.position);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Strings * TextBytes));
}

// The bar: within 3x of BM_FoldEveryTextByte.
void BM_SearchPartIgnoringCase(benchmark::State& state) { SearchAll(state, false, false); }
BENCHMARK(BM_SearchPartIgnoringCase)->Unit(benchmark::kMicrosecond);

// The other text modes, for comparison.
void BM_SearchPartCaseSensitive(benchmark::State& state) { SearchAll(state, false, true); }
BENCHMARK(BM_SearchPartCaseSensitive)->Unit(benchmark::kMicrosecond);

void BM_SearchWholeIgnoringCase(benchmark::State& state) { SearchAll(state, true, false); }
BENCHMARK(BM_SearchWholeIgnoringCase)->Unit(benchmark::kMicrosecond);

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing a def file at the format's limit (65,535 strings,
// texts of 80 bytes on average), each beside the plain I/O it cannot beat:
// one fread of the whole file (into a reused buffer, and into a new one as a
// first load needs), one fwrite of the same bytes (with the same flush to
// disk that a save does).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "BenchKit.h"
#include "table/DefFile.h"

namespace {

struct Fixture {
    ScratchDir scratch{"deffile"};
    std::string dir = scratch.Path();
    std::string file;
    TStringTable table;
    std::string bytes;

    Fixture() {
        file = dir + "/big.def";
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> len(40, 120);
        std::uniform_int_distribution<int> ch(0x20, 0x7E);
        const int n = 65535;
        table.SetRowCount(n + 1);
        for (int r = 1; r <= n; ++r) {
            table.SetCells(1, r, std::to_string(r * 3));
            std::string text(static_cast<size_t>(len(rng)), ' ');
            for (char& c : text)
                c = static_cast<char>(ch(rng));
            table.SetCells(3, r, std::move(text));
        }
        NullProgressDisplay none;
        SaveToFile(file, table, none);
        bytes = BuildDefFile(table, none);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FreadWholeFile(benchmark::State& state) {
    Fixture& f = fixture();
    std::string buf(f.bytes.size() + 1, '\0');
    for (auto _ : state) {
        FILE* fp = std::fopen(f.file.c_str(), "rb");
        const size_t n = std::fread(buf.data(), 1, buf.size(), fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_FreadWholeFile)->Unit(benchmark::kMillisecond);

// What the first load of a session is held against: one fread of the whole
// file into a buffer made for it (given back untimed, as the new table is).
void BM_FreadIntoNewBuffer(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> buf(new unsigned char[f.bytes.size() + 1]);
        FILE* fp = std::fopen(f.file.c_str(), "rb");
        const size_t n = std::fread(buf.get(), 1, f.bytes.size() + 1, fp);
        std::fclose(fp);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf.get());
        state.PauseTiming();
        buf.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_FreadIntoNewBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadDefFile(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    TStringTable t;
    for (auto _ : state) {
        LoadDefFile(f.file, t, none);
        benchmark::DoNotOptimize(t.RowCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LoadDefFile)->Unit(benchmark::kMillisecond);

// The first load of a session: into a table of one row, so every row and
// every text is made anew (and the old table's teardown is not timed).
void BM_LoadDefFileIntoNewTable(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable t;
        LoadDefFile(f.file, t, none);
        benchmark::DoNotOptimize(t.RowCount());
        state.PauseTiming();
        t = TStringTable();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_LoadDefFileIntoNewTable)->Unit(benchmark::kMillisecond);

// What a load over a loaded table pays besides the load itself: giving
// back the old table (its block of bytes and its rows).
void BM_FreeLoadedTable(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TStringTable>();
        LoadDefFile(f.file, *t, none);
        state.ResumeTiming();
        t.reset();
        benchmark::DoNotOptimize(t.get());
    }
}
BENCHMARK(BM_FreeLoadedTable)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_FwriteSameBytes(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string out = f.dir + "/fwrite.def";
    for (auto _ : state) {
        FILE* fp = std::fopen(out.c_str(), "wb");
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), fp);
        std::fflush(fp);
        ::fsync(::fileno(fp));
        std::fclose(fp);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_SaveToFile(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    const std::string out = f.dir + "/save.def";
    for (auto _ : state)
        SaveToFile(out, f.table, none);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The reader's share without the file system: parsing bytes already in memory.
void BM_ParseInMemory(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    TStringTable t;
    for (auto _ : state) {
        ParseDefFile(reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size(), t, none);
        benchmark::DoNotOptimize(t.RowCount());
    }
}
BENCHMARK(BM_ParseInMemory)->Unit(benchmark::kMillisecond);
}  // namespace

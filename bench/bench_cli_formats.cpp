// SPDX-License-Identifier: GPL-3.0-or-later
// darvel-def's export and import of a def file at the format's limit (65,535
// strings, texts of 80 bytes on average) through PO and XLIFF, each beside a
// LoadDefFile + SaveToFile of the same table in the same run. Each measured
// step is what the command does: read the def file, convert, write the file
// (import: read the def file and the translations, apply, save). The ratios
// are printed at the end.
#include <benchmark/benchmark.h>

#include "BenchKit.h"
#include "RatioReporter.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "CodePage.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "XliffFormat.h"
#include "table/DefFile.h"
#include "table/FileAccess.h"

namespace {

struct Fixture {
    ScratchDir scratch{"cli"};
    std::string dir = scratch.Path();
    std::string def;
    std::string po;
    std::string xliff;
    std::string out;

    Fixture() {
        def = dir + "/big.def";
        po = dir + "/big.po";
        xliff = dir + "/big.xlf";
        out = dir + "/out";
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> len(40, 120);
        std::uniform_int_distribution<int> ch(0x20, 0xFE);
        const int n = 65535;
        TStringTable table(n + 1);
        for (int r = 1; r <= n; ++r) {
            table.SetCells(TStringTable::ColId, r, std::to_string(r * 3));
            std::string text(static_cast<size_t>(len(rng)), ' ');
            for (char& c : text) {
                const int v = ch(rng);
                c = static_cast<char>(v == 0x7F ? 'x' : v);
            }
            table.SetCells(TStringTable::ColText, r, std::move(text));
        }
        NullProgressDisplay none;
        SaveToFile(def, table, none);
        TStringTable loaded;
        LoadDefFile(def, loaded, none);
        const auto self = Exchange::TranslationsFor(loaded, loaded);
        write(po, PoFormat::Write(loaded, &self, CodePage::Codec::Windows1252(), {}));
        write(xliff, XliffFormat::Write(loaded, &self, CodePage::Codec::Windows1252(), {}));
    }
    static void write(const std::string& name, const std::string& bytes) {
        FileReplacement f(name);
        f.Write(bytes);
        f.Commit();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadAndSave(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable t;
        LoadDefFile(f.def, t, none);
        SaveToFile(f.out + ".def", t, none);
    }
}
BENCHMARK(BM_LoadAndSave)->Unit(benchmark::kMillisecond);

template <bool Xliff>
void BM_Export(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable t;
        LoadDefFile(f.def, t, none);
        // With the file itself as translation: every msgstr and target filled.
        const auto self = Exchange::TranslationsFor(t, t);
        if (Xliff)
            Fixture::write(f.out + ".xlf", XliffFormat::Write(t, &self, CodePage::Codec::Windows1252(), {}));
        else
            Fixture::write(f.out + ".po", PoFormat::Write(t, &self, CodePage::Codec::Windows1252(), {}));
    }
}
BENCHMARK(BM_Export<false>)->Name("BM_ExportPo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export<true>)->Name("BM_ExportXliff")->Unit(benchmark::kMillisecond);

template <bool Xliff>
void BM_Import(benchmark::State& state) {
    Fixture& f = fixture();
    NullProgressDisplay none;
    for (auto _ : state) {
        TStringTable t;
        LoadDefFile(f.def, t, none);
        const std::vector<Exchange::Unit> units = Xliff ? XliffFormat::Read(f.xliff) : PoFormat::Read(f.po);
        const Exchange::ImportSummary s = Exchange::ApplyTranslations(t, units, CodePage::Codec::Windows1252());
        benchmark::DoNotOptimize(s.unchanged);
        SaveToFile(f.out + ".def", t, none);
    }
}
BENCHMARK(BM_Import<false>)->Name("BM_ImportPo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import<true>)->Name("BM_ImportXliff")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, "BM_LoadAndSave", "Ratio to LoadDefFile + SaveToFile (bar: 10x)");
}

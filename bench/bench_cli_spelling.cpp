// SPDX-License-Identifier: GPL-3.0-or-later
// The spell check of a whole table at the format's limit (65,535 texts of
// about 12 words, one word in twenty a made-up one), beside the decoding and
// splitting of the same texts in the same run: what "Check spelling of all
// texts" and the command line's check cost over merely reading the words.
// Each run starts from a speller that has judged nothing yet. Needs the
// hunspell-en-us dictionary.
#include <benchmark/benchmark.h>

#include "RatioReporter.h"

#include <memory>
#include <random>
#include <string>

#include <QTemporaryDir>

#include "CodePage.h"
#include "Spelling.h"

namespace {

const char* const Vocabulary[] = {
    "the",     "road",    "to",       "harbor",  "is",      "closed",  "open",    "gate",    "you",
    "found",   "a",       "silver",   "key",     "talk",    "master",  "your",    "ship",    "ready",
    "sail",    "save",    "game",     "quit",    "main",    "menu",    "press",   "any",     "continue",
    "welcome", "aboard",  "traveler", "north",   "south",   "east",    "west",    "castle",  "village",
    "sword",   "shield",  "gold",     "coins",   "buy",     "sell",    "merchant", "quest",  "complete",
    "new",     "load",    "options",  "sound",   "music",   "volume",  "health",  "mana",    "level",
    "up",      "enemy",   "defeated", "victory", "lost",    "try",     "again",   "don't",   "well-known",
};

struct Fixture {
    TStringTable table{65536};
    Spelling::Dictionary english;

    Fixture() {
        std::mt19937 rng(7);
        std::uniform_int_distribution<std::size_t> word(0, std::size(Vocabulary) - 1);
        std::uniform_int_distribution<int> count(6, 18), made(0, 19), letter('a', 'z'), length(4, 9);
        for (int r = 1; r < table.RowCount(); ++r) {
            table.SetCells(TStringTable::ColId, r, std::to_string(r));
            std::string text;
            for (int w = count(rng); w > 0; --w) {
                if (!text.empty())
                    text += ' ';
                if (made(rng) == 0)
                    for (int k = length(rng); k > 0; --k)
                        text += static_cast<char>(letter(rng));
                else
                    text += Vocabulary[word(rng)];
            }
            table.SetCells(TStringTable::ColText, r, text + (r % 3 == 0 ? " %s." : "."));
        }
        if (const std::optional<Spelling::Dictionary> d =
                Spelling::FindDictionary(Spelling::InstalledDictionaries(), QStringLiteral("en_US")))
            english = *d;
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void BM_DecodeAndSplit(benchmark::State& state) {
    const TStringTable& table = Data().table;
    const CodePage::Codec& codec = CodePage::Codec::Windows1252();
    for (auto _ : state) {
        std::size_t words = 0;
        for (int r = 1; r < table.RowCount(); ++r)
            words += Spelling::SplitWords(codec.ToUnicode(table.Cells(TStringTable::ColText, r))).size();
        benchmark::DoNotOptimize(words);
    }
}
BENCHMARK(BM_DecodeAndSplit)->Unit(benchmark::kMillisecond);

void BM_MisspeltWords(benchmark::State& state) {
    Fixture& f = Data();
    if (f.english.code.isEmpty()) {
        state.SkipWithError("no en_US dictionary: install hunspell-en-us");
        return;
    }
    QTemporaryDir personal;
    for (auto _ : state) {
        state.PauseTiming();
        auto speller = std::make_unique<Spelling::Speller>(f.english, personal.path());
        state.ResumeTiming();
        benchmark::DoNotOptimize(Spelling::MisspeltWords(f.table, CodePage::Codec::Windows1252(), *speller).size());
        state.PauseTiming();
        speller.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MisspeltWords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv, "BM_DecodeAndSplit", "Ratio to decoding and splitting the texts");
}

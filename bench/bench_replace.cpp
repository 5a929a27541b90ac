// SPDX-License-Identifier: GPL-3.0-or-later
// Find & replace at the format's limit: 65,535 texts of 40 to 120 bytes made
// of words, every one holding words in -ing. The preview of \b(\w+)ing\b ->
// \1ed (case folded) is held against what it cannot beat: a bare
// QRegularExpression::globalMatch pass of the same expression over the same
// texts already decoded to QString, walking every match. So are the three
// moves of the history step that replace makes: apply (the step built from
// the preview and written into the table), undo and redo. The ratios, and the
// memory one step keeps against the size of the texts, are printed at the end.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QUndoStack>

#include "BenchKit.h"
#include "CodePage.h"
#include "TableReplace.h"
#include "TextHistory.h"
#include "TextMatcher.h"

namespace {

constexpr int kStrings = 65535;
const char* const kFind = "\\b(\\w+)ing\\b";
const char* const kReplacement = "\\1ed";

struct Fixture {
    TStringTable table{kStrings + 1};
    std::vector<QString> decoded;
    TextMatch::Matcher matcher{TextMatch::FindOptions{QString::fromLatin1(kFind), true, false, false}};
    TextMatch::Replacement replacement{QString::fromLatin1(kReplacement), matcher};
    std::size_t textBytes = 0;

    Fixture() {
        static const char* const words[] = {"the",    "Running", "quick",  "brown",  "singing", "over",
                                            "lazy",   "dog",     "Playing", "text",  "string",  "going",
                                            "home",   "editor",  "a",      "morning", "of",     "READING"};
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> len(40, 120);
        std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
        for (int r = 1; r <= kStrings; ++r) {
            table.SetCells(TStringTable::ColNo, r, PaddedOrdinal(r));
            table.SetCells(TStringTable::ColId, r, std::to_string(r * 3));
            const std::size_t target = static_cast<std::size_t>(len(rng));
            std::string text = "Testing";
            while (text.size() < target) {
                text += ' ';
                text += words[word(rng)];
            }
            textBytes += text.size();
            decoded.push_back(CodePage::Codec::Windows1252().ToUnicode(text));
            table.SetCells(TStringTable::ColText, r, std::move(text));
        }
        if (!matcher.IsActive() || !replacement.IsValid()) {
            std::fprintf(stderr, "the benchmark's expression does not compile\n");
            std::abort();
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The same expression, compiled on its own, over the decoded texts.
void BM_BareGlobalMatch(benchmark::State& state) {
    Fixture& f = fixture();
    const QRegularExpression re(f.matcher.Expression().pattern(), f.matcher.Expression().patternOptions());
    re.optimize();
    for (auto _ : state) {
        qsizetype ends = 0;
        for (const QString& text : f.decoded) {
            QRegularExpressionMatchIterator it = re.globalMatch(text);
            while (it.hasNext())
                ends += it.next().capturedEnd();
        }
        benchmark::DoNotOptimize(ends);
    }
}
BENCHMARK(BM_BareGlobalMatch)->Unit(benchmark::kMillisecond);

void BM_Preview(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t changed = 0;
    for (auto _ : state) {
        TableReplace::Preview p =
            TableReplace::PreviewAll(f.table, f.matcher, f.replacement, {}, CodePage::Codec::Windows1252());
        changed = p.changes.size();
        benchmark::DoNotOptimize(p.replacements);
        state.PauseTiming();  // giving the preview back is not part of it
        {
            const TableReplace::Preview gone = std::move(p);
        }
        state.ResumeTiming();
    }
    if (changed != kStrings)
        state.SkipWithError("the preview did not change every text");
}
BENCHMARK(BM_Preview)->Unit(benchmark::kMillisecond);

// The main window's part of a step, without the window: the texts go into
// the table.
class TableTarget : public TextTarget {
public:
    explicit TableTarget(TStringTable& table) : table_(table) {}
    void SetTexts(const RowTexts& texts) override { WriteTexts(table_, texts); }

private:
    TStringTable& table_;
};

// What Apply hands over: the new texts of the ticked rows (all of them).
RowTexts newTexts(const TableReplace::Preview& p) {
    RowTexts texts;
    std::size_t bytes = 0;
    for (const TableReplace::Change& c : p.changes)
        bytes += c.after.size();
    texts.Reserve(p.changes.size(), bytes);
    for (const TableReplace::Change& c : p.changes)
        texts.Add(c.row, c.after);
    return texts;
}

const TableReplace::Preview& preview() {
    static const TableReplace::Preview p = TableReplace::PreviewAll(
        fixture().table, fixture().matcher, fixture().replacement, {}, CodePage::Codec::Windows1252());
    return p;
}

std::unique_ptr<TextChangeStep> makeStep(TableTarget& target) {
    return TextChangeStep::Make(fixture().table, newTexts(preview()), target,
                                StepName(QStringLiteral("replace"), preview().changes.size()));
}

enum class Move { Apply, Undo, Redo };

template <Move move>
void BM_History(benchmark::State& state) {
    Fixture& f = fixture();
    const TableReplace::Preview& p = preview();
    const std::string firstBefore(f.table.Cells(TStringTable::ColText, 1));
    TableTarget target(f.table);
    for (auto _ : state) {
        state.PauseTiming();
        QUndoStack history;
        if (move != Move::Apply)
            history.push(makeStep(target).release());
        if (move == Move::Redo)
            history.undo();
        state.ResumeTiming();
        switch (move) {
        case Move::Apply: history.push(makeStep(target).release()); break;
        case Move::Undo: history.undo(); break;
        case Move::Redo: history.redo(); break;
        }
        state.PauseTiming();
        if (move != Move::Undo)
            history.undo();
        state.ResumeTiming();
    }
    if (f.table.Cells(TStringTable::ColText, 1) != firstBefore || p.changes.size() != kStrings)
        state.SkipWithError("the table is not back as it was");
}
BENCHMARK(BM_History<Move::Apply>)->Name("BM_Apply")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History<Move::Undo>)->Name("BM_Undo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History<Move::Redo>)->Name("BM_Redo")->Unit(benchmark::kMillisecond);

// The memory one step of the whole-table replace keeps, against the texts'
// size: what the step counts itself, what the heap grew by, and what the
// process's resident set grew by.
void reportStepMemory() {
    Fixture& f = fixture();
    const TableReplace::Preview& p = preview();
    TableTarget target(f.table);
    const RowTexts texts = newTexts(p);
    std::size_t beforeBytes = 0, afterBytes = 0;
    for (const TableReplace::Change& c : p.changes) {
        beforeBytes += c.before.size();
        afterBytes += c.after.size();
    }
    malloc_trim(0);
    const std::size_t heap0 = mallinfo2().uordblks;
    const long long rss0 = ResidentBytes();
    const std::unique_ptr<TextChangeStep> step =
        TextChangeStep::Make(f.table, texts, target, StepName(QStringLiteral("replace"), p.changes.size()));
    const std::size_t heap1 = mallinfo2().uordblks;
    const long long rss1 = ResidentBytes();
    const double mib = 1024.0 * 1024.0;
    std::printf("\nMemory of one step \"%s\"\n", qPrintable(step->text()));
    std::printf("  texts before + after: %7.2f MiB (%.2f + %.2f)\n",
                static_cast<double>(beforeBytes + afterBytes) / mib, static_cast<double>(beforeBytes) / mib,
                static_cast<double>(afterBytes) / mib);
    std::printf("  the step counts:      %7.2f MiB\n", static_cast<double>(step->MemoryBytes()) / mib);
    std::printf("  heap grew by:         %7.2f MiB\n", static_cast<double>(heap1 - heap0) / mib);
    std::printf("  resident set grew by: %7.2f MiB\n", static_cast<double>(rss1 - rss0) / mib);

    // What the window holds while it shows that preview, for comparison.
    malloc_trim(0);
    const std::size_t heap2 = mallinfo2().uordblks;
    const TableReplace::Preview shown =
        TableReplace::PreviewAll(f.table, f.matcher, f.replacement, {}, CodePage::Codec::Windows1252());
    const std::size_t heap3 = mallinfo2().uordblks;
    std::printf("Memory of the preview of it (%zu rows, %d replacements): heap grew by %.2f MiB\n",
                shown.changes.size(), shown.replacements, static_cast<double>(heap3 - heap2) / mib);
}

// Prints each run as usual, then every step's time over the bare pass's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions, the median of the repetitions.
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if ((r.run_type == Run::RT_Iteration && r.iterations > 0) || median)
                seconds_[r.run_name.function_name] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = seconds_.find("BM_BareGlobalMatch");
        if (base == seconds_.end() || base->second.first <= 0 || base->second.second <= 0)
            return;
        // CPU time too: on a shared machine the wall clock also counts others' work.
        std::printf("\nRatio to the bare globalMatch pass (bars: preview 2x, apply/undo/redo 1x)\n");
        std::printf("  %-22s %7s %7s\n", "", "real", "cpu");
        for (const auto& [name, t] : seconds_)
            if (name != base->first)
                std::printf("  %-22s %6.2fx %6.2fx\n", name.c_str(), t.first / base->second.first,
                            t.second / base->second.second);
    }

private:
    std::map<std::string, std::pair<double, double>> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reportStepMemory();
    benchmark::Shutdown();
    return 0;
}

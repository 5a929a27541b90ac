// SPDX-License-Identifier: GPL-3.0-or-later
// The filter above the main grid over a file at the format's limit (65,535
// strings, texts of 40 to 120 bytes), offscreen:
//   keystroke        a text typed into filterEdit: every row matched again,
//                    the grid's rows replaced, the current row kept
//   bare matcher     the same matcher (plain text, case folded) over the
//                    texts already decoded, nothing else (bar: keystroke at
//                    most 2x)
// and the same two for a regular expression against a bare QRegularExpression
// pass (bar: at most 2x). It also prints what opening the original of the
// file as its reference adds to resident memory (bar: at most 1.5x its file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include "BenchKit.h"
#include "CodePage.h"
#include "FilterBar.h"
#include "ReferenceColumn.h"
#include "StringTableModel.h"
#include "TranslationTools.h"
#include "Unit1.h"
#include "table/DefFile.h"
#include "text/TextMatcher.h"

namespace {

// A file of sentences and its translated twin: the same StringIDs, the same
// punctuation, spaces and placeholders, other letters (rot13), so that the
// checks find what they find in a translation, not in noise.
struct Fixture {
    QTemporaryDir dir;
    QString path, reference;
    std::vector<QString> decoded;
    Fixture() {
        path = dir.path() + QStringLiteral("/translated.def");
        reference = dir.path() + QStringLiteral("/original.def");
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> words(6, 18), letters(2, 9), letter('a', 'z'), pick(0, 9);
        const int n = 65535;
        TStringTable original(n + 1), translated(n + 1);
        for (int r = 1; r <= n; ++r) {
            std::string text;
            for (int w = words(rng); w > 0; --w) {
                if (!text.empty())
                    text += pick(rng) == 0 ? ", " : " ";
                if (pick(rng) == 0)
                    text += "%d";
                else
                    for (int l = letters(rng); l > 0; --l)
                        text += static_cast<char>(letter(rng));
            }
            text += pick(rng) < 2 ? "?" : ".";
            std::string twin = text;
            for (std::size_t i = 0; i < twin.size(); ++i)
                if (twin[i] >= 'a' && twin[i] <= 'z' && (i == 0 || twin[i - 1] != '%'))
                    twin[i] = static_cast<char>('a' + (twin[i] - 'a' + 13) % 26);
            for (TStringTable* t : {&original, &translated})
                t->SetCells(1, r, std::to_string(r * 3));
            original.SetCells(3, r, std::move(text));
            translated.SetCells(3, r, std::move(twin));
        }
        NullProgressDisplay none;
        SaveToFile(path.toStdString(), translated, none);
        SaveToFile(reference.toStdString(), original, none);
        TStringTable table;
        LoadDefFile(path.toStdString(), table, none);
        for (int r = 1; r <= table.StringCount(); ++r)
            decoded.push_back(CodePage::ToUnicode(table.Cells(TStringTable::ColText, r)));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

TForm1& form() {
    static TForm1* f = [] {
        auto* w = new TForm1;
        w->show();
        w->OpenFile(fixture().path);
        w->tools->actionFilter->trigger();
        QCoreApplication::processEvents();
        return w;
    }();
    return *f;
}

// Two texts typed in turn, so that every keystroke changes the filter.
const QString PlainTexts[2] = {QStringLiteral("kq"), QStringLiteral("kz")};
const QString RegexTexts[2] = {QStringLiteral("k[q-s] \\w"), QStringLiteral("k[t-v], \\w")};

void Keystrokes(benchmark::State& state, bool regex) {
    TForm1& f = form();
    QLineEdit* edit = f.tools->Bar()->Edit();
    f.findChild<QToolButton*>(QStringLiteral("filterRegex"))->setChecked(regex);
    int turn = 0;
    for (auto _ : state) {
        edit->setText((regex ? RegexTexts : PlainTexts)[turn ^= 1]);
        benchmark::DoNotOptimize(f.Model->rowCount());
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_KeystrokePlain(benchmark::State& state) { Keystrokes(state, false); }
BENCHMARK(BM_KeystrokePlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_KeystrokeRegex(benchmark::State& state) { Keystrokes(state, true); }
BENCHMARK(BM_KeystrokeRegex)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareMatcher(benchmark::State& state) {
    const std::vector<QString>& texts = fixture().decoded;
    int turn = 0;
    for (auto _ : state) {
        TextMatch::FindOptions o;
        o.find = PlainTexts[turn ^= 1];
        const TextMatch::Matcher matcher(o);
        int n = 0;
        for (const QString& t : texts)
            n += matcher.Matches(t) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareMatcher)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BareRegularExpression(benchmark::State& state) {
    const std::vector<QString>& texts = fixture().decoded;
    int turn = 0;
    for (auto _ : state) {
        QRegularExpression re(RegexTexts[turn ^= 1], QRegularExpression::CaseInsensitiveOption |
                                                        QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        int n = 0;
        for (const QString& t : texts)
            n += re.match(t).hasMatch() ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BareRegularExpression)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median of each benchmark, then prints the two ratios, by the
// time on the clock and by the CPU time of the window's thread (the one to go
// by on a machine that other work keeps busy: all of the filter's work is on
// that thread).
class FilterReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                real_[r.run_name.function_name] = r.GetAdjustedRealTime();
                cpu_[r.run_name.function_name] = r.GetAdjustedCPUTime();
            }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto ratio = [](std::map<std::string, double>& t, const char* a, const char* b) {
            return t.count(a) && t.count(b) && t[b] > 0 ? t[a] / t[b] : 0.0;
        };
        std::printf("\nFilter keystroke, plain text: %.2fx (CPU %.2fx) a bare pass of the matcher (bar: 2x)\n",
                    ratio(real_, "BM_KeystrokePlain", "BM_BareMatcher"),
                    ratio(cpu_, "BM_KeystrokePlain", "BM_BareMatcher"));
        std::printf("Filter keystroke, regular expression: %.2fx (CPU %.2fx) a bare QRegularExpression pass "
                    "(bar: 2x)\n",
                    ratio(real_, "BM_KeystrokeRegex", "BM_BareRegularExpression"),
                    ratio(cpu_, "BM_KeystrokeRegex", "BM_BareRegularExpression"));
    }

private:
    std::map<std::string, double> real_, cpu_;
};

// What opening the reference adds, against its file's size.
void ReportReferenceMemory() {
    TForm1& f = form();
    QCoreApplication::processEvents();
    ::malloc_trim(0);
    const long long before = ResidentBytes();
    f.tools->OpenReference(fixture().reference);
    QCoreApplication::processEvents();
    ::malloc_trim(0);
    const long long after = ResidentBytes();
    const double size = static_cast<double>(QFileInfo(fixture().reference).size());
    {
        // The reference's table alone, for comparison: what the reader keeps.
        ::malloc_trim(0);
        const long long bare = ResidentBytes();
        TStringTable table;
        NullProgressDisplay none;
        LoadDefFile(fixture().reference.toStdString(), table, none);
        ::malloc_trim(0);
        std::printf("(the reader's table of it alone: %.2fx)\n", (ResidentBytes() - bare) / size);
    }
    std::printf("Opening a reference of %.1f MB adds %.1f MB resident: %.2fx its file (bar: 1.5x)\n\n", size / 1e6,
                (after - before) / 1e6, (after - before) / size);
    f.tools->Reference()->Close();
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReportReferenceMemory();
    FilterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

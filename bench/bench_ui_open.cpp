// SPDX-License-Identifier: GPL-3.0-or-later
// Open of a def file at the format's limit (65,535 strings, texts of 80 bytes
// on average) through the main window, offscreen, split into its parts:
//   reader      LoadDefFile with a progress display that shows nothing
//   reader+655  LoadDefFile with the main window's progress display (655
//               reports, their repaints folded to one a frame of the screen)
//   window      the whole Open after the dialog (extension check, model
//               reset, current row, enabling)
//   open+show   the whole Open until the window has painted the new rows,
//               against the reader with no progress, the model reset and the
//               first paint of the rows on view (bar: at most 2x)
// and one progress step of the main window (status text, status bar repaint,
// gauge value, gauge repaint) beside the same step on a lone QProgressBar and
// QLabel of the same sizes. The ratios the bars ask for are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "BenchKit.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "table/DefFile.h"

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path;
    Fixture() {
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> len(40, 120);
        std::uniform_int_distribution<int> ch(0x20, 0x7E);
        const int n = 65535;
        TStringTable table(n + 1);
        for (int r = 1; r <= n; ++r) {
            table.SetCells(1, r, std::to_string(r * 3));
            std::string text(static_cast<size_t>(len(rng)), ' ');
            for (char& c : text)
                c = static_cast<char>(ch(rng));
            table.SetCells(3, r, std::move(text));
        }
        path = dir.path() + QStringLiteral("/big.def");
        NullProgressDisplay none;
        SaveToFile(path.toStdString(), table, none);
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
        QCoreApplication::processEvents();
        return w;
    }();
    return *f;
}

// Between two timed Opens the window handles its pending events (layout,
// paints) untimed, as it does between two Opens of a person.
void Settle(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_Reader(benchmark::State& state) {
    const std::string path = fixture().path.toStdString();
    TStringTable table;
    NullProgressDisplay none;
    for (auto _ : state) {
        LoadDefFile(path, table, none);
        benchmark::DoNotOptimize(table.RowCount());
    }
}
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_ReaderWithWindowProgress(benchmark::State& state) {
    const std::string path = fixture().path.toStdString();
    TForm1& f = form();
    TStringTable table;
    for (auto _ : state) {
        LoadDefFile(path, table, f.Progress());
        benchmark::DoNotOptimize(table.RowCount());
        Settle(state);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ReaderWithWindowProgress)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The reader into a table of its own, then handed to the window's model as
// Open does.
void BM_ReaderInsideReset(benchmark::State& state) {
    const std::string path = fixture().path.toStdString();
    TForm1& f = form();
    for (auto _ : state) {
        TStringTable loaded;
        LoadDefFile(path, loaded, f.Progress());
        f.Model->ReplaceTable(loaded);
        Settle(state);
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ReaderInsideReset)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_WindowOpen(benchmark::State& state) {
    TForm1& f = form();
    const QString path = fixture().path;
    for (auto _ : state) {
        f.OpenFile(path);
        benchmark::DoNotOptimize(f.Table().RowCount());
        Settle(state);
    }
    QCoreApplication::processEvents();
    if (f.Table().RowCount() != 65536)
        state.SkipWithError("the window did not load the file");
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The same, until the window has laid out and painted the new table.
void BM_WindowOpenAndShow(benchmark::State& state) {
    TForm1& f = form();
    const QString path = fixture().path;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        f.OpenFile(path);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowOpenAndShow)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// What an Open cannot do without: the reader with a progress display that
// shows nothing, the model reset, and the views' layout and paint of the rows
// on view.
void BM_ReaderResetAndPaint(benchmark::State& state) {
    const std::string path = fixture().path.toStdString();
    TForm1& f = form();
    NullProgressDisplay none;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        TStringTable loaded;
        LoadDefFile(path, loaded, none);
        f.Model->ReplaceTable(loaded);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ReaderResetAndPaint)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The two above in turn, round by round, so that a machine whose load
// changes over the run weighs on both alike: the bar is the median of the
// rounds' ratios.
struct OpenAgainstItsParts {
    std::vector<double> openMs, partsMs, ratios;
    // The same on the processor time of this thread, which other programs on
    // a busy machine do not lengthen (offscreen, all of the work is here).
    std::vector<double> openCpuMs, partsCpuMs, cpuRatios;
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
OpenAgainstItsParts& openAgainstItsParts() {
    static OpenAgainstItsParts r;
    return r;
}

void BM_OpenAgainstItsParts(benchmark::State& state) {
    const QString path = fixture().path;
    const std::string name = path.toStdString();
    TForm1& f = form();
    NullProgressDisplay none;
    OpenAgainstItsParts& r = openAgainstItsParts();
    QCoreApplication::processEvents();
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto start = Clock::now();
        const double startCpu = ThreadCpuMs();
        {
            TStringTable loaded;
            LoadDefFile(name, loaded, none);
            f.Model->ReplaceTable(loaded);
            QCoreApplication::processEvents();
        }
        const auto partsDone = Clock::now();
        const double partsDoneCpu = ThreadCpuMs();
        f.OpenFile(path);
        QCoreApplication::processEvents();
        const auto openDone = Clock::now();
        const double openDoneCpu = ThreadCpuMs();
        r.partsMs.push_back(ms(partsDone - start));
        r.openMs.push_back(ms(openDone - partsDone));
        r.ratios.push_back(r.openMs.back() / r.partsMs.back());
        r.partsCpuMs.push_back(partsDoneCpu - startCpu);
        r.openCpuMs.push_back(openDoneCpu - partsDoneCpu);
        r.cpuRatios.push_back(r.openCpuMs.back() / r.partsCpuMs.back());
    }
}
BENCHMARK(BM_OpenAgainstItsParts)->Unit(benchmark::kMillisecond)->Iterations(41);

// The model reset both grid views go through with 65,535 rows: with the
// views' delayed layout and the paint of the rows they show, and on its own
// (the window's own share; the layout and paint are left to the event loop,
// one pending whatever the resets).
template <bool LayoutAndPaint>
void BM_ModelReset(benchmark::State& state) {
    TForm1& f = form();
    f.OpenFile(fixture().path);
    for (auto _ : state) {
        state.PauseTiming();
        TStringTable same = f.Table();
        state.ResumeTiming();
        f.Model->ReplaceTable(same);
        if (LayoutAndPaint)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ModelReset<true>)->Name("BM_ModelReset")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelReset<false>)->Name("BM_ModelResetOnly")->Unit(benchmark::kMillisecond);

void BM_ProgressStepWindow(benchmark::State& state) {
    TForm1& f = form();
    ProgressDisplay& p = f.Progress();
    p.ShowProgress(true);
    int i = 0;
    for (auto _ : state) {
        p.SetStatus("Reading string : " + PaddedOrdinal(i));
        p.RepaintStatus();
        p.SetGauge(i % 101);
        p.RepaintGauge();
        ++i;
    }
    p.ShowProgress(false);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_ProgressStepWindow)->Unit(benchmark::kMicrosecond);

void BM_ProgressStepBare(benchmark::State& state) {
    QWidget window;
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    bar->setGeometry(30, 65, 512, 26);
    auto* label = new QLabel(&window);
    label->setGeometry(0, 300, 150, 18);
    window.resize(572, 349);
    window.show();
    QCoreApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        label->setText(QStringLiteral("Reading string : ") + QString::fromStdString(PaddedOrdinal(i)));
        label->repaint();
        bar->setValue(i % 101);
        bar->repaint();
        ++i;
    }
}
BENCHMARK(BM_ProgressStepBare)->Unit(benchmark::kMicrosecond);

// The repaints alone, nothing changed: the window's status bar and gauge
// beside a lone QLabel and QProgressBar of the same sizes.
void BM_RepaintWindow(benchmark::State& state) {
    TForm1& f = form();
    ProgressDisplay& p = f.Progress();
    p.ShowProgress(true);
    p.SetStatus("Reading string : 0100");
    p.SetGauge(40);
    for (auto _ : state) {
        p.RepaintStatus();
        p.RepaintGauge();
    }
    p.ShowProgress(false);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMicrosecond);

void BM_RepaintBare(benchmark::State& state) {
    QWidget window;
    auto* bar = new QProgressBar(&window);
    bar->setRange(0, 100);
    bar->setValue(40);
    bar->setGeometry(30, 65, 512, 26);
    auto* label = new QLabel(QStringLiteral("Reading string : 0100"), &window);
    label->setGeometry(0, 300, 150, 18);
    window.resize(572, 349);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        label->repaint();
        bar->repaint();
    }
}
BENCHMARK(BM_RepaintBare)->Unit(benchmark::kMicrosecond);

// Prints what the console reporter prints, and keeps each run's time per
// iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && (r.iterations > 0 || r.run_type == Run::RT_Aggregate))
                ns[r.benchmark_name()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1e3);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Memory with the file open, above the empty window's own, against the file's size.
void ReportMemory() {
    const QString path = fixture().path;
    ::malloc_trim(0);
    TForm1& f = form();
    QCoreApplication::processEvents();
    ::malloc_trim(0);
    const long long empty = ResidentBytes();
    f.OpenFile(path);
    QCoreApplication::processEvents();
    const long long open = ResidentBytes();
    const double size = static_cast<double>(QFileInfo(path).size());
    std::printf("Memory with the file open: %.1f MB above the empty window's %.1f MB; the file is %.1f MB: %.2fx "
                "(bar: under 2x)\n\n",
                (open - empty) / 1e6, empty / 1e6, size / 1e6, (open - empty) / size);
}

// When the reader reports, as a share of its time: reports made as the work
// goes have their first near the start, a replay after the work has all of
// them at the end.
void ReportWhenTheReaderReports() {
    const std::string path = fixture().path.toStdString();
    std::vector<double> firsts;
    for (int round = 0; round < 9; ++round) {
        struct Recorder final : public ProgressDisplay {
            std::vector<std::chrono::steady_clock::time_point> at;
            void ShowProgress(bool) override {}
            void SetGauge(int) override {}
            void SetStatus(const std::string&) override { at.push_back(std::chrono::steady_clock::now()); }
            void RepaintStatus() override {}
            void RepaintGauge() override {}
        } rec;
        TStringTable table;
        const auto start = std::chrono::steady_clock::now();
        LoadDefFile(path, table, rec);
        const auto end = std::chrono::steady_clock::now();
        if (rec.at.size() < 2)
            return;
        firsts.push_back(std::chrono::duration<double>(rec.at.front() - start).count() /
                         std::chrono::duration<double>(end - start).count());
    }
    std::sort(firsts.begin(), firsts.end());
    std::printf("The reader's first progress report comes at %.0f%% of its time (median of %zu loads)\n\n",
                100 * firsts[firsts.size() / 2], firsts.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReportMemory();
    ReportWhenTheReaderReports();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // The median of repeated runs where there are several: the window's own
    // share is a small difference of two larger times.
    auto get = [&](const char* name) {
        const std::string plain(name);
        for (const auto& [key, value] : reporter.ns)
            if (key.rfind(plain + "/repeats:", 0) == 0 && key.size() > 7 && key.substr(key.size() - 7) == "_median")
                return value;
        auto it = reporter.ns.find(plain);
        return it == reporter.ns.end() ? 0.0 : it->second;
    };
    const double reader = get("BM_Reader");
    const double withProgress = get("BM_ReaderWithWindowProgress");
    const double open = get("BM_WindowOpen");
    const double stepWindow = get("BM_ProgressStepWindow");
    const double stepBare = get("BM_ProgressStepBare");
    if (reader > 0 && withProgress > 0 && open > 0) {
        const double progress = withProgress - reader;
        const double rest = open - withProgress;
        std::printf("\nOpen of 65,535 strings through the window: %.1f ms\n", open / 1e6);
        std::printf("  reader's own time       %.1f ms\n", reader / 1e6);
        std::printf("  655 progress steps      %.1f ms (%.1f us each)\n", progress / 1e6, progress / 655 / 1e3);
        std::printf("  the rest (reset, enable) %.1f ms = %.2fx the reader's time (bar: under 1x)\n", rest / 1e6,
                    rest / reader);
        const double inside = get("BM_ReaderInsideReset");
        if (inside > 0)
            std::printf("  (of which the reset around the load %.1f ms)\n", (inside - withProgress) / 1e6);
        // The rest is the difference of two times some forty times its size,
        // and the reader fills rows while the window repaints its progress:
        // it can come out below zero. The reset measured on its own is firm.
        const double resetOnly = get("BM_ModelResetOnly");
        if (resetOnly > 0)
            std::printf("  the model reset measured on its own: %.3f ms = %.3fx the reader's time (bar: under 1x)\n",
                        resetOnly / 1e6, resetOnly / reader);
        const double reset = get("BM_ModelReset");
        if (reset > 0)
            std::printf("  the reset with the views' layout and first paint: %.2f ms = %.2fx the reader's time\n",
                        reset / 1e6, reset / reader);
    }
    if (stepWindow > 0 && stepBare > 0)
        std::printf("One progress step: window %.1f us, bare bar+label %.1f us, ratio %.2f (bar: at most 1.5)\n",
                    stepWindow / 1e3, stepBare / 1e3, stepWindow / stepBare);
    const double openShown = get("BM_WindowOpenAndShow");
    if (openShown > 0 && withProgress > 0 && reader > 0)
        std::printf("Open until the new table is painted: %.1f ms; beyond the reader with its progress %.1f ms = %.2fx "
                    "the reader's time\n",
                    openShown / 1e6, (openShown - withProgress) / 1e6, (openShown - withProgress) / reader);
    const double needed = get("BM_ReaderResetAndPaint");
    if (openShown > 0 && needed > 0)
        std::printf("Open until painted %.1f ms against the reader, reset and first paint %.1f ms: %.2fx (bar: at "
                    "most 2x)\n",
                    openShown / 1e6, needed / 1e6, openShown / needed);
    OpenAgainstItsParts& turns = openAgainstItsParts();
    if (!turns.ratios.empty()) {
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("The same in turn over %zu rounds: Open until painted %.1f ms, the reader, reset and first paint "
                    "%.1f ms (medians); median ratio %.2fx (bar: at most 2x)\n",
                    turns.ratios.size(), median(turns.openMs), median(turns.partsMs), median(turns.ratios));
        std::printf("  on this thread's processor time: Open until painted %.1f ms, the reader, reset and first paint "
                    "%.1f ms; median ratio %.2fx\n",
                    median(turns.openCpuMs), median(turns.partsCpuMs), median(turns.cpuRatios));
    }
    const double repaintWindow = get("BM_RepaintWindow");
    const double repaintBare = get("BM_RepaintBare");
    if (repaintWindow > 0 && repaintBare > 0)
        std::printf("Repaints alone: window %.1f us, bare bar+label %.1f us, ratio %.2f (bar: at most 1.5)\n",
                    repaintWindow / 1e3, repaintBare / 1e3, repaintWindow / repaintBare);
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Page Down through the main window's grid, offscreen: the key, the scroll and
// the paint of the new page, over 500 rows whose texts are 80 bytes long and
// over 500 rows whose texts are 40,000 bytes long (words, with a line break
// now and then). Long texts show only what fits their cells, so the two cost
// nearly the same; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <QApplication>
#include <QKeyEvent>

#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"

namespace {

constexpr int Rows = 500;

// Words of 2 to 9 letters between blanks; a CR LF now and then.
std::string Text(std::mt19937& rng, std::size_t length) {
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> word(2, 9);
    std::uniform_int_distribution<int> breakEvery(0, 40);
    std::string text;
    text.reserve(length);
    while (text.size() < length) {
        const int n = word(rng);
        for (int i = 0; i < n && text.size() < length; ++i)
            text.push_back(static_cast<char>(letter(rng)));
        if (text.size() + 2 <= length && breakEvery(rng) == 0)
            text += "\r\n";
        else if (text.size() < length)
            text.push_back(' ');
    }
    return text;
}

TForm1& form() {
    static TForm1* f = [] {
        auto* w = new TForm1;
        w->resize(800, 600);
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return *f;
}

void Load(std::size_t textLength) {
    std::mt19937 rng(7);
    TStringTable table(Rows + 1);
    for (int r = 1; r <= Rows; ++r) {
        table.SetCells(TStringTable::ColId, r, std::to_string(1000 + r));
        table.SetCells(TStringTable::ColText, r, Text(rng, textLength));
    }
    TForm1& f = form();
    f.Model->ReplaceTable(table);
    f.StringGrid1->setEnabled(true);
    f.StringGrid1->MoveTo(1);
    f.StringGrid1->setFocus();
    QCoreApplication::processEvents();
}

void Press(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(w, &release);
}

// One press: the key goes to the grid as a person's would, and the page it
// scrolled to is painted before the next.
void BM_PageDown(benchmark::State& state) {
    Load(static_cast<std::size_t>(state.range(0)));
    TStringGrid* grid = form().StringGrid1;
    for (auto _ : state) {
        if (grid->CurrentRow() >= Rows) {
            state.PauseTiming();
            Press(grid, Qt::Key_Home, Qt::ControlModifier);
            grid->viewport()->repaint();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        Press(grid, Qt::Key_PageDown);
        QCoreApplication::processEvents();
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_PageDown)->Arg(80)->Arg(40000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::pair<double, double>> ms;  // median real and CPU time
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ms[r.run_name.str()] = {r.GetAdjustedRealTime(), r.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::pair<double, double> shortRows, longRows;
    for (const auto& [name, value] : reporter.ms) {
        if (name.find("BM_PageDown/80/") == 0)
            shortRows = value;
        if (name.find("BM_PageDown/40000/") == 0)
            longRows = value;
    }
    if (shortRows.first > 0 && longRows.first > 0 && shortRows.second > 0)
        std::printf("\nPage Down, rows of 40,000 bytes against rows of 80 bytes (bar: at most 2):\n"
                    "  real time %.2f ms against %.2f ms, ratio %.2f\n"
                    "  CPU time  %.2f ms against %.2f ms, ratio %.2f\n",
                    longRows.first, shortRows.first, longRows.first / shortRows.first, longRows.second,
                    shortRows.second, longRows.second / shortRows.second);
    benchmark::Shutdown();
    return 0;
}

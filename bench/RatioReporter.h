// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

// Prints each run as usual, then every benchmark's time over the baseline's,
// measured in the same run: the figures the speed bars are stated in.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::string baseline, std::string title)
        : baseline_(std::move(baseline)), title_(std::move(title)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = seconds_.find(baseline_);
        if (base == seconds_.end() || base->second <= 0)
            return;
        std::printf("\n%s\n", title_.c_str());
        for (const auto& [name, t] : seconds_)
            if (name != base->first)
                std::printf("  %-22s %6.2fx\n", name.c_str(), t / base->second);
    }

private:
    std::string baseline_;
    std::string title_;
    std::map<std::string, double> seconds_;
};

// Runs the benchmarks given on the command line and prints their ratios.
inline int RunWithRatios(int argc, char** argv, const char* baseline, const char* title) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(baseline, title);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

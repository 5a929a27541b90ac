// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// How the reader and the writer report progress: the main window provides it
// with its progress panel, gauge and status line.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void ShowProgress(bool visible) = 0;
    virtual void SetGauge(int percent) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void RepaintStatus() = 0;
    virtual void RepaintGauge() = 0;
};

// A display that shows nothing (benchmarks, tools).
class NullProgressDisplay final : public ProgressDisplay {
public:
    void ShowProgress(bool) override {}
    void SetGauge(int) override {}
    void SetStatus(const std::string&) override {}
    void RepaintStatus() override {}
    void RepaintGauge() override {}
};

// Whole-number percentage num/den*scale, rounded to the nearest, halves to even.
inline int RoundedShare(long long num, long long den, long long scale) {
    if (den <= 0)
        return 0;
    const long long p = num * scale;
    long long q = p / den;
    const long long twice = 2 * (p % den);
    if (twice > den || (twice == den && (q & 1)))
        ++q;
    return static_cast<int>(q);
}

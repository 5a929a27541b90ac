// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>

#include <QLocale>
#include <QWidget>
#include <QString>

#include "table/ProgressDisplay.h"

class QLabel;
class QWidget;

// The progress gauge: white with a thin border, filled in navy in proportion
// to its value, the value written in the middle ("40%"), in navy over the
// white part and in white over the navy part.
// Setting the value only schedules a paint; the reader's explicit repaint
// draws it.
class TGauge : public QWidget {
    Q_OBJECT
public:
    explicit TGauge(QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 0;
};

// The main window's progress display: the progress panel with its gauge and
// status panel 0. The gauge's value and the status text are set at once; the
// repaints the reader and the writer ask for are immediate and touch only the
// gauge or the status text, but at most one a frame of the screen: one asked
// for sooner than kFrame after the last is folded into the next, and what is
// still unpainted is painted when the progress is hidden. No events are
// processed.
class TMainProgress final : public ProgressDisplay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kFrame{16};

    TMainProgress(QWidget* panel, TGauge* gauge, QWidget* statusBar, QLabel* statusPanel0,
                  Clock clock = std::chrono::steady_clock::now)
        : panel_(panel), gauge_(gauge), statusBar_(statusBar), status_(statusPanel0), clock_(std::move(clock)) {}

    void ShowProgress(bool visible) override;
    void SetGauge(int percent) override;
    void SetStatus(const std::string& text) override;
    void RepaintStatus() override;
    void RepaintGauge() override;

private:
    // Paints what is waiting when a frame has passed since the last paint.
    void PaintWhenDue();
    void PaintWaiting();

    QWidget* panel_;
    TGauge* gauge_;
    QWidget* statusBar_;
    QLabel* status_;
    Clock clock_;
    bool statusWaiting_ = false;
    bool gaugeWaiting_ = false;
    bool paintedBefore_ = false;
    std::chrono::steady_clock::time_point lastPaint_{};
};

// The locale's long time format limited to hours, minutes and seconds (and
// the AM/PM marker where the locale uses one): the time zone is left out.
QString LongTimeFormatWithoutZone(const QLocale& locale);

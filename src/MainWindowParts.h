// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
// status panel 0. Repaints are immediate and touch only the gauge or the
// status bar; no events are processed.
class TMainProgress final : public ProgressDisplay {
public:
    TMainProgress(QWidget* panel, TGauge* gauge, QWidget* statusBar, QLabel* statusPanel0)
        : panel_(panel), gauge_(gauge), statusBar_(statusBar), status_(statusPanel0) {}

    void ShowProgress(bool visible) override;
    void SetGauge(int percent) override;
    void SetStatus(const std::string& text) override;
    void RepaintStatus() override;
    void RepaintGauge() override;

private:
    QWidget* panel_;
    TGauge* gauge_;
    QWidget* statusBar_;
    QLabel* status_;
};

// The locale's long time format limited to hours, minutes and seconds (and
// the AM/PM marker where the locale uses one): the time zone is left out.
QString LongTimeFormatWithoutZone(const QLocale& locale);

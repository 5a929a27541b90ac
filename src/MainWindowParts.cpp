// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowParts.h"

#include <algorithm>

#include <QLabel>
#include <QPainter>

#include "CodePage.h"

TGauge::TGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TGauge::setValue(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == value_)
        return;
    value_ = percent;
    update();
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(r.adjusted(0, 0, -1, -1));

    const QRect inner = r.adjusted(1, 1, -1, -1);
    const int filled = inner.width() * value_ / 100;
    const QRect done(inner.left(), inner.top(), filled, inner.height());
    const QColor navy(0, 0, 128);
    p.fillRect(done, navy);

    const QString label = QString::asprintf("%d%%", value_);
    p.setFont(font());
    p.save();
    p.setClipRect(inner.adjusted(filled, 0, 0, 0));
    p.setPen(navy);
    p.drawText(inner, Qt::AlignCenter, label);
    p.restore();
    if (filled > 0) {
        p.setClipRect(done);
        p.setPen(Qt::white);
        p.drawText(inner, Qt::AlignCenter, label);
    }
}

void TMainProgress::ShowProgress(bool visible) {
    // While the progress shows, the status text and the gauge are painted
    // only here: the paint each new text or value would schedule is left
    // out (it would only be folded), which saves most of a report's cost.
    // Updates come back on before what waits is painted, so that the paint
    // their return schedules is the same one, not a second after it.
    status_->setUpdatesEnabled(!visible);
    gauge_->setUpdatesEnabled(!visible);
    if (!visible)
        PaintWaiting();
    if (visible)
        panel_->raise();
    panel_->setVisible(visible);
}

void TMainProgress::SetGauge(int percent) { gauge_->setValue(percent); }

void TMainProgress::SetStatus(const std::string& text) { status_->setText(CodePage::ToUnicode(text)); }

void TMainProgress::RepaintStatus() {
    statusWaiting_ = true;
    PaintWhenDue();
}

void TMainProgress::RepaintGauge() {
    gaugeWaiting_ = true;
    PaintWhenDue();
}

void TMainProgress::PaintWhenDue() {
    if (paintedBefore_ && clock_() - lastPaint_ < kFrame)
        return;
    PaintWaiting();
}

void TMainProgress::PaintWaiting() {
    if (!statusWaiting_ && !gaugeWaiting_)
        return;
    const bool held = !status_->updatesEnabled();
    if (statusWaiting_) {
        status_->setUpdatesEnabled(true);
        // Only where the status text lies: the status bar's other panels
        // have not changed.
        statusBar_->repaint(status_->geometry());
        status_->setUpdatesEnabled(!held);
    }
    if (gaugeWaiting_) {
        gauge_->setUpdatesEnabled(true);
        gauge_->repaint();
        gauge_->setUpdatesEnabled(!held);
    }
    statusWaiting_ = gaugeWaiting_ = false;
    // Counted from the end of the paint: a slow paint (a round trip to the
    // display server) leaves the work a whole frame before the next.
    lastPaint_ = clock_();
    paintedBefore_ = true;
}

QString LongTimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            continue;
        }
        out.append(c);
    }
    return out.simplified();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include "AutosaveStore.h"

class QTimer;
class TForm1;

// Autosave and recovery for the main window.
//
// While the table holds changes not saved, it is written to an autosave
// (AutosaveStore.h) every Interval, and Settle after the last change when the
// last autosave is older than Interval: an edit after a quiet spell is safe
// within seconds, and steady typing is kept at least every Interval. Writing
// waits while a modal box or a load runs. Save as, opening another file, an
// undo back to the saved state and a normal Exit remove the autosave: it only
// ever holds changes that exist nowhere else. The file the table came from is
// never written here.
//
// Autosaves left by a run that did not end cleanly are offered back, one box
// each ("Recover", "Discard", "Later"): all of them at start, and those of a
// file when it is opened.
//
// The intervals come from DARVEL_AUTOSAVE_INTERVAL_MS and
// DARVEL_AUTOSAVE_SETTLE_MS when set (for tests), else 60 s and 5 s.
class AutosaveKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 60000;
    static constexpr int kDefaultSettleMs = 5000;

    explicit AutosaveKeeper(TForm1& form, QString folder = Autosave::DefaultFolder());
    // The autosave stays as it is: a run that ends without the window
    // closing has not ended cleanly.
    ~AutosaveKeeper() override;

    void SetIntervals(int intervalMs, int settleMs);
    int IntervalMs() const { return intervalMs_; }
    int SettleMs() const { return settleMs_; }

    // Offers every autosave left by an earlier run (the program calls it
    // once the splash has gone).
    void OfferLeftovers();

    // Writes the autosave now when the table holds unsaved changes; true
    // when it was written.
    bool WriteNow();
    // This run's autosave table file; empty while there is none.
    QString CurrentTablePath() const;

    // The object name of the question.
    static const QString QuestionName;

private:
    void FileOpened(const QString& path, const QByteArray& fileName);
    void FileSaved(const QString& path, const QByteArray& fileName);
    void TableEdited();
    void Closing();
    void Due();
    void RemoveOwn();
    // Claims the leftovers (of one file, or all) and asks about them once
    // the splash has gone.
    void Offer(const std::optional<std::string>& canonical);
    void AskNext();
    // Puts a leftover's table in the window; false when it cannot be read.
    bool Recover(Autosave::AutosaveFile& leftover);
    void ReleasePending();
    bool Busy() const;

    TForm1& form_;
    QString folder_;
    int intervalMs_ = kDefaultIntervalMs;
    int settleMs_ = kDefaultSettleMs;
    QTimer* every_ = nullptr;
    QTimer* settle_ = nullptr;
    QElapsedTimer sinceWrite_;  // invalid until this run's first write
    bool dirty_ = false;        // changes since the last write
    bool failing_ = false;      // the last write failed (said once)
    std::optional<Autosave::Origin> origin_;
    std::unique_ptr<Autosave::AutosaveFile> own_;
    std::deque<std::unique_ptr<Autosave::AutosaveFile>> pending_;
    bool asking_ = false;
    bool recovering_ = false;
};

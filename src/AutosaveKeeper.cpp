// SPDX-License-Identifier: GPL-3.0-or-later
#include "AutosaveKeeper.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include "Application.h"
#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowParts.h"
#include "Modal.h"
#include "Unit1.h"
#include "table/DefFile.h"
#include "table/ProgressDisplay.h"

using Autosave::AutosaveFile;

namespace {

int IntervalFromEnvironment(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QString ShownTime(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), LongTimeFormatWithoutZone(locale));
}

// The same strings by the same StringIDs in the same order: the texts of one
// can be put into the other.
bool SameStrings(const TStringTable& a, const TStringTable& b) {
    if (a.RowCount() != b.RowCount())
        return false;
    for (int row = 1; row < a.RowCount(); ++row)
        if (a.Cells(TStringTable::ColId, row) != b.Cells(TStringTable::ColId, row))
            return false;
    return true;
}

}  // namespace

const QString AutosaveKeeper::QuestionName = QStringLiteral("AutosaveRecoveryBox");

AutosaveKeeper::AutosaveKeeper(TForm1& form, QString folder) : form_(form), folder_(std::move(folder)) {
    intervalMs_ = IntervalFromEnvironment("DARVEL_AUTOSAVE_INTERVAL_MS", kDefaultIntervalMs);
    settleMs_ = IntervalFromEnvironment("DARVEL_AUTOSAVE_SETTLE_MS", kDefaultSettleMs);
    every_ = new QTimer(this);
    every_->setObjectName(QStringLiteral("AutosaveTimer"));
    connect(every_, &QTimer::timeout, this, &AutosaveKeeper::Due);
    settle_ = new QTimer(this);
    settle_->setObjectName(QStringLiteral("AutosaveSettleTimer"));
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, &AutosaveKeeper::Due);
    every_->start(intervalMs_);

    connect(&form_, &TForm1::FileOpened, this, &AutosaveKeeper::FileOpened);
    connect(&form_, &TForm1::FileSaved, this, &AutosaveKeeper::FileSaved);
    connect(&form_, &TForm1::TableEdited, this, &AutosaveKeeper::TableEdited);
    connect(&form_, &TForm1::Closing, this, &AutosaveKeeper::Closing);
}

AutosaveKeeper::~AutosaveKeeper() = default;

void AutosaveKeeper::SetIntervals(int intervalMs, int settleMs) {
    intervalMs_ = std::max(intervalMs, 1);
    settleMs_ = std::max(settleMs, 1);
    every_->start(intervalMs_);
}

QString AutosaveKeeper::CurrentTablePath() const { return own_ ? own_->TablePath() : QString(); }

// --- writing -------------------------------------------------------------

void AutosaveKeeper::TableEdited() {
    if (!form_.HasUnsavedChanges()) {
        // Back to what the file holds (an undo to the saved state): there is
        // nothing left to keep.
        RemoveOwn();
        dirty_ = false;
        settle_->stop();
        return;
    }
    dirty_ = true;
    if (!sinceWrite_.isValid() || sinceWrite_.elapsed() >= intervalMs_)
        settle_->start(settleMs_);
}

void AutosaveKeeper::Due() {
    if (!dirty_ || !form_.HasUnsavedChanges())
        return;
    if (Busy()) {
        settle_->start(settleMs_);
        return;
    }
    WriteNow();
}

bool AutosaveKeeper::Busy() const {
    // A modal box runs an event loop of its own: the table may be half-way
    // through a command. A load shows the progress panel (and processes no
    // events, so this is a guard, not a wait).
    return QApplication::activeModalWidget() != nullptr || (form_.Panel3 && form_.Panel3->isVisible());
}

bool AutosaveKeeper::WriteNow() {
    if (!origin_ || !form_.HasUnsavedChanges())
        return false;
    try {
        if (!own_)
            own_ = AutosaveFile::Create(folder_, *origin_);
        own_->Write(form_.Table(), CodePage::Current().Name());
    } catch (const std::exception& e) {
        // Said once in the status bar, never in a box that would stop the
        // typing; the next turn of the timer tries again.
        if (!failing_)
            form_.SetStatusText(std::string("Autosave failed: ") + e.what());
        failing_ = true;
        return false;
    }
    failing_ = false;
    dirty_ = false;
    sinceWrite_.start();
    return true;
}

void AutosaveKeeper::RemoveOwn() {
    if (own_) {
        own_->Remove();
        own_.reset();
    }
}

void AutosaveKeeper::FileOpened(const QString& path, const QByteArray& fileName) {
    // The table shown before is gone (it was saved, or the user let its
    // changes go), and with it what its autosave kept.
    RemoveOwn();
    origin_ = Autosave::OriginOf(path, fileName.toStdString());
    dirty_ = false;
    settle_->stop();
    sinceWrite_.invalidate();
    if (!recovering_)
        Offer(origin_->canonical);
}

void AutosaveKeeper::FileSaved(const QString& path, const QByteArray& fileName) {
    RemoveOwn();
    origin_ = Autosave::OriginOf(path, fileName.toStdString());
    dirty_ = false;
    settle_->stop();
    sinceWrite_.invalidate();
}

void AutosaveKeeper::Closing() {
    // A normal Exit: whatever was unsaved, the user has let it go.
    RemoveOwn();
    ReleasePending();
    origin_.reset();
    every_->stop();
    settle_->stop();
}

// --- recovery ------------------------------------------------------------

void AutosaveKeeper::OfferLeftovers() { Offer(std::nullopt); }

void AutosaveKeeper::Offer(const std::optional<std::string>& canonical) {
    std::vector<std::unique_ptr<AutosaveFile>> claimed = AutosaveFile::ClaimLeftovers(folder_, canonical);
    if (claimed.empty())
        return;
    for (std::unique_ptr<AutosaveFile>& file : claimed)
        pending_.push_back(std::move(file));
    // Asked once the command that found them is over, and after the splash.
    QTimer::singleShot(0, this, [this] {
        form_.AfterSplash([self = QPointer<AutosaveKeeper>(this)] {
            if (self)
                self->AskNext();
        });
    });
}

void AutosaveKeeper::ReleasePending() {
    for (std::unique_ptr<AutosaveFile>& file : pending_)
        file->Release();
    pending_.clear();
}

void AutosaveKeeper::AskNext() {
    if (asking_)
        return;
    asking_ = true;
    const auto done = qScopeGuard([this] { asking_ = false; });
    while (!pending_.empty()) {
        // Never asked over changes of this run: a recovery would replace
        // them. What is left is offered the next time.
        if (form_.HasUnsavedChanges()) {
            ReleasePending();
            return;
        }
        std::unique_ptr<AutosaveFile> file = std::move(pending_.front());
        pending_.pop_front();
        const Autosave::Info& info = file->Details();

        QString text = QStringLiteral("Unsaved changes of \"%1\" from %2 were found.\n%3")
                           .arg(QFileInfo(info.origin.path).fileName(), ShownTime(info.written), info.origin.path);
        switch (Autosave::CompareWithDisk(info.origin)) {
        case Autosave::DiskState::Changed:
            text += QStringLiteral("\n\nThe file has changed on disk since then. Recover puts these changes "
                                   "over what it holds now; only Save as writes the file.");
            break;
        case Autosave::DiskState::Missing:
            text += QStringLiteral("\n\nThe file is not there any more. Recover shows the table as it was "
                                   "autosaved; Save as writes it.");
            break;
        case Autosave::DiskState::Unchanged:
            break;
        }
        QStringList others;
        for (const std::unique_ptr<AutosaveFile>& other : pending_)
            if (other->Details().origin.canonical == info.origin.canonical)
                others << ShownTime(other->Details().written);
        if (!others.isEmpty())
            text += QStringLiteral("\n\nThis file has other unsaved changes too, from %1: they are offered next.")
                        .arg(others.join(QStringLiteral(", ")));

        QMessageBox box(QMessageBox::Question, Msg::ApplicationTitle(), text, QMessageBox::NoButton, &form_);
        box.setObjectName(QuestionName);
        QPushButton* recover = box.addButton(QStringLiteral("&Recover"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
        QPushButton* later = box.addButton(QStringLiteral("&Later"), QMessageBox::RejectRole);
        box.setDefaultButton(recover);
        box.setEscapeButton(later);
        Modal::Exec(box);

        if (box.clickedButton() == recover) {
            if (Recover(*file)) {
                // The window now holds changes of its own: the rest wait.
                ReleasePending();
                return;
            }
            file->Release();
        } else if (box.clickedButton() == discard) {
            file->Remove();
        } else {
            file->Release();
        }
    }
}

bool AutosaveKeeper::Recover(AutosaveFile& leftover) {
    recovering_ = true;
    const auto done = qScopeGuard([this] { recovering_ = false; });
    const Autosave::Info& info = leftover.Details();
    NullProgressDisplay quiet;
    TStringTable saved;
    try {
        LoadDefFile(QFile::encodeName(leftover.TablePath()).toStdString(), saved, quiet);
    } catch (...) {
        DarvelApplication::ShowCurrentError(&form_);
        return false;
    }
    // Shown as they were typed.
    if (const std::optional<CodePage::Codec> codec = CodePage::Codec::ByName(info.codePage);
        codec && codec->Name() != CodePage::Current().Name())
        CodePageMenu::Switch(*codec);

    // The file as it is now, with the autosaved texts put in as one step of
    // the history (Undo shows the file's own texts); when the file is gone,
    // or no longer holds the same strings, the autosaved table as it is.
    TStringTable original;
    DroppedBytes dropped;
    bool fromFile = false;
    if (Autosave::CompareWithDisk(info.origin) != Autosave::DiskState::Missing) {
        try {
            LoadDefFile(info.origin.fileName, original, quiet, &dropped);
            fromFile = SameStrings(original, saved);
        } catch (...) {
            fromFile = false;
        }
    }
    if (fromFile) {
        form_.ShowOpenedTable(info.origin.path, info.origin.fileName, original, dropped);
        TStringTable& table = form_.Table();
        form_.TextsAboutToChange();
        int first = 0;
        int last = 0;
        for (int row = 1; row < table.RowCount(); ++row) {
            const std::string_view text = saved.Cells(TStringTable::ColText, row);
            if (table.Cells(TStringTable::ColText, row) == text)
                continue;
            table.SetCells(TStringTable::ColText, row, std::string(text));
            first = first ? first : row;
            last = row;
        }
        form_.TextsChanged(first ? first : 1, first ? last : 1, QStringLiteral("recovery"));
    } else {
        form_.OpenRecovered(info.origin.path, info.origin.fileName, saved);
    }
    form_.SetStatusText("File loaded (recovered)");
    // This run's own autosave keeps the table from here on.
    if (WriteNow() || !form_.HasUnsavedChanges())
        leftover.Remove();
    else
        leftover.Release();
    return true;
}

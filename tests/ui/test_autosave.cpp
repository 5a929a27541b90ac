// SPDX-License-Identifier: GPL-3.0-or-later
// Autosave and recovery in the real main window: what is written while the
// table holds unsaved changes, when it goes, and what a later run offers
// back. Leftovers come from another process of this very program (this test
// started with --leave-autosave), which writes an autosave and is then killed
// with SIGKILL, as a crash would end it; while it runs, its lock keeps its
// autosave from being offered.
//
// Every autosave goes to a data folder of the test's own (XDG_DATA_HOME).

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <QtTest>

#include "AutosaveKeeper.h"
#include "AutosaveStore.h"
#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowParts.h"
#include "Unit1.h"
#include "Unit3.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"
#include "table/ProgressDisplay.h"

using uitest::DefString;

namespace {

// The object name of the question, as the issue gives it.
const QString Question = QStringLiteral("AutosaveRecoveryBox");

// The strings of the file every test opens; the "EndOfFile!" row last.
std::vector<DefString> FileStrings() {
    std::vector<DefString> s = uitest::NumberedStrings(6);
    s.push_back({2000, "EndOfFile!"});
    return s;
}

// Rows count from 1, as in the table: {2, "First"} replaces the text of strings[1]. Every row
// given must lie between 1 and strings.size(), and a later pair for the same row overwrites an
// earlier one.
std::vector<DefString> WithTexts(std::vector<DefString> strings, const std::vector<std::pair<int, std::string>>& set) {
    for (const auto& [row, text] : set)
        strings[static_cast<std::size_t>(row - 1)].text = text;
    return strings;
}

// Row 0 is skipped because the table's strings start at row 1, so RowCount() is one more than the
// number of strings; the result lines up with the list overload below.
std::vector<std::string> TextsOf(const TStringTable& t) {
    std::vector<std::string> out;
    for (int row = 1; row < t.RowCount(); ++row)
        out.emplace_back(t.Cells(TStringTable::ColText, row));
    return out;
}

// Gives the texts in list order, so a table read by the overload above can be compared with an
// expected list of strings.
std::vector<std::string> TextsOf(const std::vector<DefString>& strings) {
    std::vector<std::string> out;
    for (const DefString& s : strings)
        out.push_back(s.text);
    return out;
}

// Lists the plain files of the autosave folder, hidden ones included, sorted by name. It is empty
// both when the folder is empty and when init() has removed it and nothing has been written since.
QStringList FolderFiles() {
    return QDir(Autosave::DefaultFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The time as the question shows it.
QString ShownTime(const QDateTime& when) {
    // Builds the same string the question uses for a time: the local date in the default locale's
    // short format, a space, then the long time without a zone. The test searches each question
    // for exactly this text.
    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), LongTimeFormatWithoutZone(locale));
}

// Another run of the program that wrote an autosave of original with the
// given texts, and still runs (its autosave is its own) until Kill().
class OtherRun {
public:
    // Starts this same test binary with "--leave-autosave", the original path and the code page,
    // then a row number and the hex of its text for each change. For example, {2, "Left over"}
    // adds "2" and "4c656674206f766572". Hex lets any byte travel as a plain argument.
    OtherRun(const QString& original, const std::vector<std::pair<int, std::string>>& texts,
             const QString& codePage = QStringLiteral("windows-1252")) {
        QStringList args{QStringLiteral("--leave-autosave"), original, codePage};
        for (const auto& [row, text] : texts)
            args << QString::number(row) << QString::fromLatin1(QByteArray::fromStdString(text).toHex());
        // applicationFilePath() is this test program, so main() of the child sees the flag and
        // runs LeaveAutosave.
        process_.start(QCoreApplication::applicationFilePath(), args);
        // The child prints only after its autosave is written, so the first output means the files
        // exist. Start must come within 10 s and that output within 20 s, or Ok() stays false.
        ok_ = process_.waitForStarted(10000) && process_.waitForReadyRead(20000);
        stem_ = QString::fromUtf8(process_.readLine().trimmed());
        // Only an absolute path counts as a stem; any other first line leaves Ok() false.
        ok_ = ok_ && stem_.startsWith(QLatin1Char('/'));
    }
    // Leaving the scope of an OtherRun kills the child, so a block around it leaves a leftover for
    // the code after the block.
    ~OtherRun() { Kill(); }
    bool Ok() const { return ok_; }
    const QString& Stem() const { return stem_; }
    // Ends it as a crash would: no chance to tidy anything.
    void Kill() {
        // After an explicit Kill() the process is no longer running, so the destructor's second
        // call does nothing.
        if (process_.state() != QProcess::NotRunning) {
            // On Unix QProcess::kill() sends SIGKILL, so the child cannot remove its files.
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
    // Stays false until the child has started and printed an absolute stem.
    bool ok_ = false;
    QString stem_;
};

// The main window with the autosave, as the program has it, and a file of
// strings to edit. The timers are slow unless a test makes them quick.
struct Editor {
    // Declared first so it is built before the window and destroyed after it; members are
    // destroyed in reverse order.
    uitest::ModalScript script;
    TForm1 form;
    // Members are initialised in declaration order, so the form exists when the keeper is built
    // from it, and the keeper is destroyed first.
    AutosaveKeeper keeper{form};

    Editor() {
        // Both intervals are an hour (3600 × 1000 ms), so no timer writes during a test unless the
        // test shortens them.
        keeper.SetIntervals(3600 * 1000, 3600 * 1000);
        form.show();
    }
    ~Editor() { form.hide(); }

    // Clicks the window's open button, with the script answering the file dialog with this path.
    void Open(const QString& path) { uitest::OpenThroughWindow(form, script, path); }
    // Validate of a text typed into the editor box.
    void Edit(int row, const QString& text) {
        // The row is chosen first so that Validate stores the new text into that row and not into
        // the one shown before.
        form.SetRow(row);
        form.Memo1->setPlainText(text);
        QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    }
    void SaveAs(const QString& path) {
        // Queued before the click because the file dialog is modal; the script answers it when it
        // shows.
        script.QueueFile(path);
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    }
    std::string Written() const {
        // Gives an empty string while no autosave is held, so a QTRY_COMPARE against expected
        // bytes keeps polling until the file exists and is complete.
        return keeper.CurrentTablePath().isEmpty() ? std::string() : uitest::ReadFile(keeper.CurrentTablePath());
    }
    QString LastQuestion() const {
        // Walks the shown dialogs from newest to oldest and returns the text of the latest
        // recovery question, or an empty string if none was asked.
        for (auto it = script.Shown().rbegin(); it != script.Shown().rend(); ++it)
            if (it->objectName == Question)
                return it->text;
        return {};
    }
};

}  // namespace

class TestAutosave : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    // Holds menu.def and every file the tests save as.
    uitest::FixtureDir files_;
    QString path_;
    // The bytes of menu.def as written by init(), used to check that no autosave or recovery ever
    // writes to the file itself.
    std::string original_;

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        // The variables are set before the first Autosave::DefaultFolder() call, so autosaves and
        // settings land under the temporary folder. The QVERIFY below checks that the folder
        // follows them.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path() + QStringLiteral("/config")));
        QVERIFY(Autosave::DefaultFolder().startsWith(home_.path()));
    }

    void init() {
        // Clears autosaves a test kept, such as those answered Later, so they are not offered in
        // the next test. The file is written afresh because some rows of theFileChangedSinceThen
        // change or remove it. The code page is reset because recovery can switch it.
        QDir(Autosave::DefaultFolder()).removeRecursively();
        path_ = files_.WriteDef(QStringLiteral("menu.def"), FileStrings());
        original_ = uitest::ReadFile(path_);
        CodePage::SetCurrent(CodePage::Codec::Windows1252());
    }

    // --- writing ---------------------------------------------------------

    void editWritesTheTableAsSaveAsWould() {
        Editor e;
        // A 20 ms second interval makes the first write follow the edit almost at once, while the
        // hour-long first interval keeps later writes back.
        e.keeper.SetIntervals(3600 * 1000, 20);
        e.Open(path_);
        // The file's metadata is read before any edit, so the size and modification time recorded
        // in the side file can be checked against the file as opened.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path_).constData(), &st), 0);
        QVERIFY(e.keeper.CurrentTablePath().isEmpty());
        QVERIFY(FolderFiles().isEmpty());

        e.Edit(2, QStringLiteral("Changed text"));
        QTRY_VERIFY(!e.keeper.CurrentTablePath().isEmpty());
        const std::string expected = uitest::DefFileBytes(WithTexts(FileStrings(), {{2, "Changed text"}}));
        QTRY_COMPARE(e.Written(), expected);

        // chopped(4) removes ".def" from the autosaved table's path, giving the stem shared by the
        // table, ".json" and ".lock" files.
        const QString stem = e.keeper.CurrentTablePath().chopped(4);
        QVERIFY(QFileInfo(stem).fileName().startsWith(QStringLiteral("menu.def.")));
        QVERIFY(QFileInfo::exists(stem + QStringLiteral(".lock")));
        const std::optional<Autosave::Info> info =
            Autosave::InfoFromJson(QByteArray::fromStdString(uitest::ReadFile(stem + QStringLiteral(".json"))));
        QVERIFY(info);
        QCOMPARE(info->origin.path, path_);
        QCOMPARE(info->origin.fileName, QFile::encodeName(path_).toStdString());
        QCOMPARE(info->origin.size, static_cast<std::int64_t>(original_.size()));
        // The side file keeps the modification time in nanoseconds: seconds × 10⁹ plus the
        // nanosecond part. For example, 12 s and 345 ns give 12000000345.
        QCOMPARE(info->origin.modifiedNs, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
        QCOMPARE(info->codePage, QStringLiteral("windows-1252"));
        QCOMPARE(info->pid, QCoreApplication::applicationPid());
        // Six numbered strings plus the "EndOfFile!" row make seven.
        QCOMPARE(info->strings, 7);
        // The time written is in UTC and is allowed up to a minute from now.
        QVERIFY(qAbs(info->written.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // Save as writes the same bytes, and the autosave is no longer needed.
        const QString out = files_.Path(QStringLiteral("saved.def"));
        e.SaveAs(out);
        QCOMPARE(uitest::ReadFile(out), expected);
        QVERIFY(e.keeper.CurrentTablePath().isEmpty());
        // A successful Save as removes the table, the side file and the lock alike.
        QCOMPARE(FolderFiles(), QStringList());
        // Save as went to another path, so the opened file still holds its original bytes.
        QCOMPARE(uitest::ReadFile(path_), original_);
        QCOMPARE(e.script.Count(Question), 0);
    }

    void laterChangesWaitForTheInterval() {
        Editor e;
        e.keeper.SetIntervals(3600 * 1000, 20);
        e.Open(path_);
        e.Edit(2, QStringLiteral("First"));
        const std::string first = uitest::DefFileBytes(WithTexts(FileStrings(), {{2, "First"}}));
        QTRY_COMPARE(e.Written(), first);
        // Within the interval of the last write, another change is kept by
        // the next turn of the interval, not a moment after it.
        e.Edit(3, QStringLiteral("Second"));
        // 300 ms is well past the 20 ms delay but far within the hour, so the autosave still holds
        // only the first edit.
        QTest::qWait(300);
        QCOMPARE(e.Written(), first);
        // Shortening the first interval to 50 ms lets its next turn write both edits.
        e.keeper.SetIntervals(50, 20);
        QTRY_COMPARE(e.Written(), uitest::DefFileBytes(WithTexts(FileStrings(), {{2, "First"}, {3, "Second"}})));
    }

    void noWriteWhileAModalBoxRuns() {
        Editor e;
        e.keeper.SetIntervals(50, 20);
        e.Open(path_);
        // A modal dialog owned by the main window, standing for any box the program shows.
        QDialog box(&e.form);
        box.setModal(true);
        box.show();
        // The test waits until Qt reports the box as the active modal widget, so the edit surely
        // happens behind it.
        QTRY_VERIFY(QApplication::activeModalWidget() == &box);
        e.Edit(2, QStringLiteral("Typed behind a box"));
        // With 50 ms and 20 ms timers, 300 ms gives several turns, yet none of them may write.
        QTest::qWait(300);
        QVERIFY(e.keeper.CurrentTablePath().isEmpty());
        box.hide();
        // Once the box is hidden, the change made behind it is written on a later turn.
        QTRY_COMPARE(e.Written(), uitest::DefFileBytes(WithTexts(FileStrings(), {{2, "Typed behind a box"}})));
    }

    void changesLetGoRemoveTheAutosave_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("removed");
        // "removed" means the autosave's files are gone; "unsaved" is checked even after exit,
        // since hiding the window does not reset the table.
        QTest::addColumn<bool>("unsaved");  // the window's table, afterwards
        QTest::newRow("save as") << "save as" << true << false;
        QTest::newRow("another file opened without saving") << "open" << true << false;
        QTest::newRow("open answered keep editing") << "open, keep editing" << false << true;
        QTest::newRow("open without saving, dialog cancelled") << "open, cancelled" << false << true;
        QTest::newRow("exit without saving") << "exit" << true << true;
        QTest::newRow("exit answered keep editing") << "exit, keep editing" << false << true;
        QTest::newRow("undo back to the saved state") << "undo" << true << false;
    }

    void changesLetGoRemoveTheAutosave() {
        QFETCH(QString, how);
        QFETCH(bool, removed);
        QFETCH(bool, unsaved);
        // Only the "open" row uses this file, as the answer to the open dialog.
        const QString other = files_.WriteDef(QStringLiteral("other.def"), uitest::NumberedStrings(3));
        Editor e;
        e.Open(path_);
        e.Edit(2, QStringLiteral("Unsaved"));
        // WriteNow() writes at once instead of waiting for the hour-long timers, and returns
        // whether the write succeeded.
        QVERIFY(e.keeper.WriteNow());
        const QString written = e.keeper.CurrentTablePath();
        QVERIFY(QFileInfo::exists(written));

        if (how == QLatin1String("save as")) {
            e.SaveAs(files_.Path(QStringLiteral("saved.def")));
        } else if (how.startsWith(QLatin1String("open"))) {
            // Answers are queued in the order their dialogs show: the unsaved-changes question,
            // then, if it is passed, the file dialog.
            if (how == QLatin1String("open, keep editing")) {
                e.script.QueueButton(QStringLiteral("Keep editing"));
            } else {
                e.script.QueueButton(QStringLiteral("Open without saving"));
                if (how == QLatin1String("open"))
                    e.script.QueueFile(other);
                else
                    e.script.QueueCancel();
            }
            // The open button: the question comes first, and the file dialog follows only after
            // "Open without saving".
            QTest::mouseClick(e.form.SpeedButton4, Qt::LeftButton);
        } else if (how.startsWith(QLatin1String("exit"))) {
            // The exit button asks the same question, with "Quit without saving" instead.
            e.script.QueueButton(how == QLatin1String("exit") ? QStringLiteral("Quit without saving")
                                                              : QStringLiteral("Keep editing"));
            QTest::mouseClick(e.form.SpeedButton1, Qt::LeftButton);
        } else {
            // Undoing the one edit returns to the saved state, which lets the autosave go without
            // any dialog.
            e.form.history->undo();
        }
        QCOMPARE(e.form.HasUnsavedChanges(), unsaved);
        // Only a completed exit hides the window; every other way, including "keep editing",
        // leaves it shown.
        QCOMPARE(e.form.isVisible(), how != QLatin1String("exit"));
        QCOMPARE(QFileInfo::exists(written), !removed);
        QCOMPARE(e.keeper.CurrentTablePath().isEmpty(), removed);
        if (removed)
            QCOMPARE(FolderFiles(), QStringList());
        QCOMPARE(uitest::ReadFile(path_), original_);
    }

    void twoRunsOnOneFileKeepTheirOwn() {
        // The other run autosaves row 3 and keeps running, so its lock is held throughout the
        // first half of the test.
        OtherRun run(path_, {{3, "Other run"}});
        QVERIFY(run.Ok());
        Editor e;
        e.Open(path_);
        e.Edit(2, QStringLiteral("This run"));
        QVERIFY(e.keeper.WriteNow());
        // Each run gets its own autosave file, even for the same original.
        QVERIFY(e.keeper.CurrentTablePath() != run.Stem() + QStringLiteral(".def"));
        QCOMPARE(uitest::ReadFile(run.Stem() + QStringLiteral(".def")),
                 uitest::DefFileBytes(WithTexts(FileStrings(), {{3, "Other run"}})));
        QCOMPARE(e.Written(), uitest::DefFileBytes(WithTexts(FileStrings(), {{2, "This run"}})));
        // Neither is offered while both run: not the other run's, not its own.
        e.keeper.OfferLeftovers();
        QTest::qWait(50);
        QCOMPARE(e.script.Count(Question), 0);
        // Once the other run is gone, its autosave is a leftover.
        run.Kill();
        // Undo takes this run back to the saved state, which removes its own autosave as in the
        // undo row above. Only the killed run's autosave remains to offer.
        e.form.history->undo();
        QVERIFY(!e.form.HasUnsavedChanges());
        e.keeper.OfferLeftovers();
        // The answer is queued after OfferLeftovers() has returned; this works because the
        // question shows only once QTRY_COMPARE lets the event loop run.
        e.script.QueueButton(QStringLiteral("&Later"));
        QTRY_COMPARE(e.script.Count(Question), 1);
        QVERIFY(e.LastQuestion().startsWith(QStringLiteral("Unsaved changes of \"menu.def\" from ")));
    }

    // --- recovery ----------------------------------------------------------

    void noLeftoverNoQuestion() {
        Editor e;
        e.keeper.OfferLeftovers();
        e.Open(path_);
        QTest::qWait(50);
        // The only dialog shown is the file dialog used by Open.
        QCOMPARE(e.script.Shown().size(), std::size_t{1});  // the open dialog
        QCOMPARE(e.form.Label1->text(), path_);
    }

    void askedOnlyAfterTheSplash() {
        {
            // The run is killed at the closing brace, leaving its autosave as a leftover.
            OtherRun run(path_, {{2, "After the splash"}});
            QVERIFY(run.Ok());
        }
        uitest::ModalScript script;
        TForm1 form;
        TForm3 splash(&form, 10 * 60000);
        // Only the splash window is given; the other two are null.
        form.SetWindows(nullptr, &splash, nullptr);
        AutosaveKeeper keeper(form);
        script.QueueButton(QStringLiteral("&Later"));
        keeper.OfferLeftovers();
        // The window is not shown yet, so after 100 ms nothing may have been asked.
        QTest::qWait(100);
        QCOMPARE(script.Shown().size(), std::size_t{0});
        // The splash comes on the first activation; the question after it.
        form.show();
        // The activation is sent by hand, so the test does not rely on the window system
        // activating the window.
        QEvent activated(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &activated);
        QTRY_COMPARE(script.Count(Question), 1);
        // The splash shows first and the recovery question last.
        QCOMPARE(script.Shown().front().objectName, QStringLiteral("Form3"));
        QCOMPARE(script.Shown().back().objectName, Question);
        form.hide();
    }

    void recoverPutsTheTextsBack() {
        const std::vector<std::pair<int, std::string>> changes{{2, "Recovered two"}, {5, "Recovered five"}};
        const std::vector<DefString> recovered = WithTexts(FileStrings(), changes);
        QString stem;
        {
            OtherRun run(path_, changes);
            QVERIFY(run.Ok());
            stem = run.Stem();
        }
        Editor e;
        e.keeper.OfferLeftovers();
        QTRY_COMPARE(e.script.Count(Question), 1);
        const uitest::ShownDialog& asked = e.script.Shown().back();
        QCOMPARE(asked.ownerName, QStringLiteral("Form1"));
        std::vector<QString> buttons = asked.buttons;
        // Sorted so that only the set of buttons is checked, not their order.
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(buttons, (std::vector<QString>{QStringLiteral("&Discard"), QStringLiteral("&Later"),
                                                QStringLiteral("&Recover")}));
        QVERIFY(asked.text.startsWith(QStringLiteral("Unsaved changes of \"menu.def\" from ")));
        QVERIFY(asked.text.contains(path_));
        QVERIFY(!asked.text.contains(QStringLiteral("changed on disk")));

        // Recover (the default button): the file's table with the autosaved
        // texts, changed, under the file's name.
        QCOMPARE(TextsOf(e.form.Table()), TextsOf(recovered));
        // A recovered table counts as unsaved, under the original path, even though nothing was
        // typed.
        QVERIFY(e.form.HasUnsavedChanges());
        QCOMPARE(e.form.Label1->text(), path_);
        QVERIFY(e.form.windowTitle().startsWith(QStringLiteral("menu.def")));
        QCOMPARE(e.form.StatusPanelText(0), QStringLiteral("File loaded (recovered)"));
        // One step: Undo shows the file's own texts.
        QCOMPARE(e.form.history->count(), 1);
        // The leftover is gone; this run's own autosave keeps the table now.
        QVERIFY(!QFileInfo::exists(stem + QStringLiteral(".def")));
        QVERIFY(!QFileInfo::exists(stem + QStringLiteral(".json")));
        // This run autosaves the recovered table straight away, although both timers are an hour.
        QCOMPARE(e.Written(), uitest::DefFileBytes(recovered));
        QCOMPARE(uitest::ReadFile(path_), original_);

        // Exit asks; Save as writes the recovered table.
        e.script.QueueButton(QStringLiteral("Keep editing"));
        // Closing asks the unsaved-changes box, and "Keep editing" keeps the window open for the
        // Save as below.
        e.form.close();
        QCOMPARE(e.script.Count(QStringLiteral("UnsavedChangesBox")), 1);
        const QString out = files_.Path(QStringLiteral("recovered.def"));
        e.SaveAs(out);
        QCOMPARE(uitest::ReadFile(out), uitest::DefFileBytes(recovered));
        QCOMPARE(FolderFiles(), QStringList());
        // After the save, undoing the one recovery step gives back the texts of the file on disk.
        e.form.history->undo();
        QCOMPARE(TextsOf(e.form.Table()), TextsOf(FileStrings()));
    }

    void discardAndLater_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("kept");
        // "kept" is whether the leftover's table and side file survive the answer.
        QTest::newRow("discard removes it") << "&Discard" << false;
        QTest::newRow("later keeps it for the next run") << "&Later" << true;
    }

    void discardAndLater() {
        QFETCH(QString, button);
        QFETCH(bool, kept);
        QString stem;
        {
            OtherRun run(path_, {{2, "Left over"}});
            QVERIFY(run.Ok());
            stem = run.Stem();
        }
        {
            Editor e;
            e.script.QueueButton(button);
            e.keeper.OfferLeftovers();
            QTRY_COMPARE(e.script.Count(Question), 1);
            QVERIFY(!e.form.HasUnsavedChanges());
            // The label still shows the prompt of an empty window, so neither answer loaded
            // anything.
            QCOMPARE(e.form.Label1->text(), QStringLiteral("Click \"open\" to load a new def file..."));
            QCOMPARE(QFileInfo::exists(stem + QStringLiteral(".def")), kept);
            QCOMPARE(QFileInfo::exists(stem + QStringLiteral(".json")), kept);
            // Not held by this run any more either way.
            QVERIFY(!QFileInfo::exists(stem + QStringLiteral(".lock")));
        }
        // The next run is asked again only when it was kept.
        Editor next;
        // Queued in case the question shows; after Discard nothing is left to ask about, so the
        // count stays 0.
        next.script.QueueButton(QStringLiteral("&Later"));
        next.keeper.OfferLeftovers();
        QTest::qWait(50);
        QCOMPARE(next.script.Count(Question), kept ? 1 : 0);
        QCOMPARE(uitest::ReadFile(path_), original_);
    }

    void offeredWhenTheFileIsOpenedAgain() {
        const QString other = files_.WriteDef(QStringLiteral("other.def"), uitest::NumberedStrings(3));
        {
            OtherRun run(path_, {{4, "Four again"}});
            QVERIFY(run.Ok());
        }
        Editor e;
        // A leftover of menu.def is not offered when another file is opened.
        e.Open(other);
        QTest::qWait(50);
        QCOMPARE(e.script.Count(Question), 0);
        e.Open(path_);
        // Opening the file the leftover came from asks, and the autosaved texts replace the
        // file's.
        QTRY_COMPARE(e.script.Count(Question), 1);
        QCOMPARE(TextsOf(e.form.Table()), TextsOf(WithTexts(FileStrings(), {{4, "Four again"}})));
        QVERIFY(e.form.HasUnsavedChanges());
    }

    void theFileChangedSinceThen_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("said");
        // oneStep is the expected undo count: 1 when the recovery is one undoable step over the
        // file's strings, 0 when the file has other strings or is gone.
        QTest::addColumn<bool>("oneStep");
        QTest::newRow("unchanged") << "none" << QString() << true;
        // Only row 3's text differs, so the string count stays the same and recovery is still one
        // step.
        QTest::newRow("other texts, same strings") << "texts" << "The file has changed on disk since then." << true;
        // Two strings instead of seven, so nothing is left to undo back to.
        QTest::newRow("other strings") << "strings" << "The file has changed on disk since then." << false;
        // The bytes are the same, yet the modification time no longer matches the one recorded,
        // and that alone is reported.
        QTest::newRow("same bytes, touched") << "touched" << "The file has changed on disk since then." << true;
        QTest::newRow("removed") << "removed" << "The file is not there any more." << false;
    }

    void theFileChangedSinceThen() {
        QFETCH(QString, change);
        QFETCH(QString, said);
        QFETCH(bool, oneStep);
        const std::vector<DefString> recovered = WithTexts(FileStrings(), {{1, "Autosaved one"}});
        {
            OtherRun run(path_, {{1, "Autosaved one"}});
            QVERIFY(run.Ok());
        }
        if (change == QLatin1String("texts")) {
            uitest::WriteFile(path_, uitest::DefFileBytes(WithTexts(FileStrings(), {{3, "Changed on disk"}})));
        } else if (change == QLatin1String("strings")) {
            uitest::WriteFile(path_, uitest::DefFileBytes(uitest::NumberedStrings(2)));
        } else if (change == QLatin1String("touched")) {
            // Five seconds ahead, so the new time differs from the recorded one even on a file
            // system with coarse timestamps.
            const QDateTime later = QDateTime::currentDateTime().addSecs(5);
            QFile f(path_);
            // setFileTime() needs the file open, so it is opened read-write.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(later, QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path_));
        }
        Editor e;
        e.keeper.OfferLeftovers();
        QTRY_COMPARE(e.script.Count(Question), 1);
        const QString text = e.LastQuestion();
        if (said.isEmpty()) {
            QVERIFY2(!text.contains(QStringLiteral("on disk")) && !text.contains(QStringLiteral("any more")),
                     qPrintable(text));
        } else {
            QVERIFY2(text.contains(said), qPrintable(text));
        }
        // Recovered all the same: the autosaved texts, under the file's name.
        QCOMPARE(TextsOf(e.form.Table()), TextsOf(recovered));
        QVERIFY(e.form.HasUnsavedChanges());
        QCOMPARE(e.form.Label1->text(), path_);
        // Whatever was said, recovery still gives the autosaved texts; only the undo history
        // differs.
        QCOMPARE(e.form.history->count(), oneStep ? 1 : 0);
        const QString out = files_.Path(QStringLiteral("out.def"));
        e.SaveAs(out);
        QCOMPARE(uitest::ReadFile(out), uitest::DefFileBytes(recovered));
    }

    void severalLeftoversAreListedWithTheirTimes() {
        QString first, second;
        {
            OtherRun a(path_, {{2, "From run A"}});
            QVERIFY(a.Ok());
            // The two runs start 20 ms apart, so b's written time comes after a's, as checked
            // below.
            QTest::qWait(20);
            OtherRun b(path_, {{2, "From run B"}});
            QVERIFY(b.Ok());
            first = a.Stem();
            second = b.Stem();
        }
        auto writtenAt = [](const QString& stem) {
            // Reads each side file and takes its written time, which requires that the file
            // parses.
            return Autosave::InfoFromJson(QByteArray::fromStdString(uitest::ReadFile(stem + QStringLiteral(".json"))))
                ->written;
        };
        const QDateTime a = writtenAt(first), b = writtenAt(second);
        QVERIFY(b > a);
        Editor e;
        // The answers are used in order: the first question gets Later, the second gets Discard.
        e.script.QueueButton(QStringLiteral("&Later"));
        e.script.QueueButton(QStringLiteral("&Discard"));
        e.keeper.OfferLeftovers();
        QTRY_COMPARE(e.script.Count(Question), 2);
        // The newest first, naming the other; then the other.
        const QString firstAsked = e.script.Shown()[0].text;
        // The first question is about the newest autosave, b, and names a's time as another one
        // found.
        QVERIFY2(firstAsked.contains(QStringLiteral(" from ") + ShownTime(b) + QStringLiteral(" were found")),
                 qPrintable(firstAsked));
        QVERIFY2(firstAsked.contains(QStringLiteral("other unsaved changes too, from ") + ShownTime(a)),
                 qPrintable(firstAsked));
        QVERIFY(e.script.Shown()[1].text.contains(QStringLiteral(" from ") + ShownTime(a) +
                                                  QStringLiteral(" were found")));
        // Later kept b's table; Discard removed a's.
        QVERIFY(QFileInfo::exists(second + QStringLiteral(".def")));
        QVERIFY(!QFileInfo::exists(first + QStringLiteral(".def")));
    }

    void recoverTakesTheCodePageOfTheAutosave() {
        {
            // The other run records windows-1251 as the code page of its autosave.
            OtherRun run(path_, {{2, "\xcf\xf0\xe8\xe2\xe5\xf2"}}, QStringLiteral("windows-1251"));
            QVERIFY(run.Ok());
        }
        Editor e;
        e.keeper.OfferLeftovers();
        QTRY_COMPARE(e.script.Count(Question), 1);
        // Recovering switches the program's current code page to the one recorded in the side
        // file.
        QCOMPARE(CodePage::Current().Name(), QStringLiteral("windows-1251"));
        // Selecting row 2 puts its text into the editor box, decoded with the current code page.
        e.form.SetRow(2);
        QCOMPARE(e.form.Memo1->toPlainText(), QStringLiteral("Привет"));
    }

    // --- the side file ---------------------------------------------------------

    void sideFileRoundTripsAndRefusesOthers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("read");
        Autosave::Info info;
        // The path is a QString with non-ASCII letters, while the file name and the canonical name
        // are raw bytes, so the round trip must keep both kinds.
        info.origin = {QStringLiteral("/tmp/\u00e9t\u00e9.def"), std::string("/tmp/\xe9t\xe9.def"),
                       std::string("/real/\xe9t\xe9.def"), 1234, 1765000000123456789};
        info.codePage = QStringLiteral("windows-1251");
        info.written = QDateTime(QDate(2026, 12, 13), QTime(12, 30, 5, 250), Qt::UTC);
        info.pid = 4321;
        info.strings = 7;
        // The broken rows are made by replacing text in this output, which relies on InfoToJson
        // writing "format": 1 with one space, and the size as the quoted string "1234".
        const QByteArray good = Autosave::InfoToJson(info);
        QTest::newRow("as written") << good << true;
        QTest::newRow("not JSON") << QByteArray("{\"format\": 1,") << false;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
        QTest::newRow("another format") << QByteArray(good).replace("\"format\": 1", "\"format\": 2") << false;
        // The size is kept as a quoted string, so a value that is not a number inside the quotes
        // must be refused.
        QTest::newRow("size not a number") << QByteArray(good).replace("\"1234\"", "\"12x4\"") << false;
        // Renaming the key leaves the side file without a written time.
        QTest::newRow("no time") << QByteArray(good).replace("\"written\"", "\"whenever\"") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void sideFileRoundTripsAndRefusesOthers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, read);
        const std::optional<Autosave::Info> info = Autosave::InfoFromJson(json);
        QCOMPARE(info.has_value(), read);
        if (!read)
            return;
        QCOMPARE(info->origin.path, QStringLiteral("/tmp/\u00e9t\u00e9.def"));
        QCOMPARE(info->origin.fileName, std::string("/tmp/\xe9t\xe9.def"));
        QCOMPARE(info->origin.canonical, std::string("/real/\xe9t\xe9.def"));
        QCOMPARE(info->origin.size, std::int64_t{1234});
        QCOMPARE(info->origin.modifiedNs, std::int64_t{1765000000123456789});
        QCOMPARE(info->codePage, QStringLiteral("windows-1251"));
        QCOMPARE(info->written, QDateTime(QDate(2026, 12, 13), QTime(12, 30, 5, 250), Qt::UTC));
        QCOMPARE(info->pid, qint64{4321});
        QCOMPARE(info->strings, 7);
    }

    void brokenLeftoversAreTidiedAway() {
        QString stem;
        {
            OtherRun run(path_, {{2, "Half written"}});
            QVERIFY(run.Ok());
            stem = run.Stem();
        }
        // As if the run had died between its table and its side file.
        QVERIFY(QFile::remove(stem + QStringLiteral(".json")));
        Editor e;
        e.keeper.OfferLeftovers();
        QTest::qWait(50);
        QCOMPARE(e.script.Count(Question), 0);
        // Such a leftover is not offered, and all of its files are removed, lock and table
        // included.
        QCOMPARE(FolderFiles(), QStringList());
    }
};

namespace {

// The other run: writes an autosave of ORIGINAL with the given texts (hex)
// put in, prints its stem, and waits to be killed.
int LeaveAutosave(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The arguments are [0] the program, [1] the flag, [2] the original path, [3] the code page,
    // and from [4] pairs of row and hex text.
    const QString original = args.value(2);
    TStringTable table;
    // A progress display that shows nothing, since this process has no windows.
    NullProgressDisplay quiet;
    LoadDefFile(QFile::encodeName(original).toStdString(), table, quiet);
    // The i + 1 < size condition makes a trailing argument without a partner be ignored. For
    // example, with 8 arguments the pairs are 4–5 and 6–7.
    for (qsizetype i = 4; i + 1 < args.size(); i += 2)
        table.SetCells(TStringTable::ColText, args[i].toInt(),
                       QByteArray::fromHex(args[i + 1].toLatin1()).toStdString());
    std::unique_ptr<Autosave::AutosaveFile> file =
        Autosave::AutosaveFile::Create(Autosave::DefaultFolder(), Autosave::OriginOf(original, {}));
    file->Write(table, args.value(3));
    // The stem goes out as one line; OtherRun reads it as its first line.
    std::printf("%s\n", QFile::encodeName(file->Stem()).constData());
    // stdout is a pipe here and so fully buffered, so without the flush the parent would wait in
    // vain.
    std::fflush(stdout);
    // pause() returns after any caught signal, so it loops; only an uncatchable kill ends the
    // process.
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    // The child mode is checked before any application object is built, because LeaveAutosave
    // builds its own QCoreApplication.
    if (argc > 1 && std::string(argv[1]) == "--leave-autosave")
        return LeaveAutosave(argc, argv);
    // Tests need a runtime folder before the GUI application starts.
    uitest::EnsureRuntimeDir();
    DarvelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DarvelEditor"));
    TestAutosave tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_autosave.moc"

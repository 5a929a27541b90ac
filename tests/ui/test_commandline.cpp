// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: DarvelEditor [--codepage NAME] [FILE]. What it accepts and
// refuses, the code page of the run, and the file opened once the window runs,
// exactly as Open opens it.

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include "CodePage.h"
#include "CodePageMenu.h"
#include "CommandLine.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit3.h"
#include "helpers/UiTestHelpers.h"

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void parse_data();
    void parse();
    void helpListsTheCodePages();
    void toolkitOptions_data();
    void toolkitOptions();
    void codePageOfTheRun();
    void fileOpensAsOpenWould();
    void fileErrorsShowInTheProgramsBoxes_data();
    void fileErrorsShowInTheProgramsBoxes();
    void fileErrorsComeAfterTheSplash_data();
    void fileErrorsComeAfterTheSplash();
    void fileNamesKeepTheirBytes_data();
    void fileNamesKeepTheirBytes();
    void fileNotValidUtf8Opens();

private:
    QTemporaryDir config_;
};

void TestCommandLine::initTestCase() {
    uitest::EnsureRuntimeDir();
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestCommandLine::cleanup() { CodePage::SetCurrent(CodePage::Codec::Windows1252()); }

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("run");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("file");      // relative to the current folder
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("errorHas");  // part of the one error line

    const QString none;
    QTest::newRow("nothing") << QStringList{} << true << 0 << none << none << none;
    QTest::newRow("a file") << QStringList{"texts.def"} << true << 0 << "texts.def" << none << none;
    QTest::newRow("an address from a file manager")
        << QStringList{"file://" + QDir::current().absoluteFilePath("my%20texts.def")} << true << 0
        << "my texts.def" << none << none;
    QTest::newRow("code page, case and alias") << QStringList{"--codepage", "CP1251", "a.def"} << true << 0
                                               << "a.def" << "windows-1251" << none;
    QTest::newRow("code page with =") << QStringList{"--codepage=iso-8859-5"} << true << 0 << none
                                      << "ISO-8859-5" << none;
    QTest::newRow("a file named like an option") << QStringList{"--", "--codepage"} << true << 0 << "--codepage"
                                                 << none << none;
    QTest::newRow("unknown code page") << QStringList{"--codepage", "utf-8"} << false << 2 << none << none
                                       << "unknown code page 'utf-8'";
    QTest::newRow("code page without a name") << QStringList{"--codepage"} << false << 2 << none << none
                                              << "--codepage";
    QTest::newRow("two files") << QStringList{"a.def", "b.def"} << false << 2 << none << none
                               << "only one file";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << 2 << none << none << "frobnicate";
    QTest::newRow("version") << QStringList{"--version"} << false << 0 << none << none << none;
}

void TestCommandLine::parse() {
    QFETCH(QStringList, args);
    QFETCH(bool, run);
    QFETCH(int, exitCode);
    QFETCH(QString, file);
    QFETCH(QString, codePage);
    QFETCH(QString, errorHas);
    args.prepend(QStringLiteral("DarvelEditor"));
    const CommandLine::Outcome out = CommandLine::Parse(args);
    QCOMPARE(out.run, run);
    QCOMPARE(out.exitCode, exitCode);
    QCOMPARE(out.options.file, file.isEmpty() ? QString() : QDir::current().absoluteFilePath(file));
    QCOMPARE(out.options.codePage, codePage);
    if (errorHas.isEmpty()) {
        QCOMPARE(out.error, QString());
    } else {
        QVERIFY2(out.error.startsWith(QStringLiteral("DarvelEditor: ")), qPrintable(out.error));
        QVERIFY2(out.error.contains(errorHas), qPrintable(out.error));
        QVERIFY(out.output.isEmpty());
    }
}

void TestCommandLine::helpListsTheCodePages() {
    const CommandLine::Outcome out = CommandLine::Parse({QStringLiteral("DarvelEditor"), QStringLiteral("--help")});
    QVERIFY(!out.run);
    QCOMPARE(out.exitCode, 0);
    QVERIFY(out.output.contains(QStringLiteral("--codepage <NAME>")));
    QVERIFY(out.output.startsWith(QStringLiteral("Usage: DarvelEditor [options] [FILE]\n")));
    for (const QString& name : CodePage::AvailableNames())
        QVERIFY2(out.output.contains(name), qPrintable(name));
}

// A wrong command line is answered before the application (and a display)
// exists, unless the toolkit's own options may be in it.
void TestCommandLine::toolkitOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("may");
    QTest::newRow("none") << QStringList{"a.def"} << false;
    QTest::newRow("ours") << QStringList{"-h", "-v", "--codepage", "x", "--version"} << false;
    QTest::newRow("platform") << QStringList{"-platform", "offscreen", "a.def"} << true;
    QTest::newRow("style with =") << QStringList{"-style=fusion"} << true;
    QTest::newRow("after --, a file") << QStringList{"--", "-platform"} << false;
}

void TestCommandLine::toolkitOptions() {
    QFETCH(QStringList, args);
    QFETCH(bool, may);
    args.prepend(QStringLiteral("DarvelEditor"));
    QCOMPARE(CommandLine::MayHoldToolkitOptions(args), may);
}

void TestCommandLine::codePageOfTheRun() {
    // Nothing remembered, nothing named: windows-1252.
    CodePage::SetCurrent(*CodePage::Codec::ByName(QStringLiteral("windows-1250")));
    CommandLine::UseCodePage({});
    QCOMPARE(CodePage::Current().Name(), QStringLiteral("windows-1252"));

    // The one chosen last in the menu...
    CodePageMenu::Remember(*CodePage::Codec::ByName(QStringLiteral("windows-1254")));
    CommandLine::UseCodePage({});
    QCOMPARE(CodePage::Current().Name(), QStringLiteral("windows-1254"));

    // ...unless the command line names another, which is not remembered.
    CommandLine::Options named;
    named.codePage = QStringLiteral("windows-1251");
    CommandLine::UseCodePage(named);
    QCOMPARE(CodePage::Current().Name(), QStringLiteral("windows-1251"));
    QCOMPARE(CodePageMenu::Remembered()->Name(), QStringLiteral("windows-1254"));

    // A remembered name the system no longer offers falls back.
    QSettings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor"))
        .setValue(QStringLiteral("codePage"), QStringLiteral("no-such-page"));
    CommandLine::UseCodePage({});
    QCOMPARE(CodePage::Current().Name(), QStringLiteral("windows-1252"));
}

void TestCommandLine::fileOpensAsOpenWould() {
    uitest::ModalScript dialogs;
    uitest::FixtureDir dir;
    const QString path = dir.WriteDef(QStringLiteral("start.def"), uitest::NumberedStrings(3));
    TForm1 form;
    form.show();
    const CommandLine::Outcome out = CommandLine::Parse({QStringLiteral("DarvelEditor"), path});
    CommandLine::OpenWhenRunning(form, out.options);
    // Not before the event loop runs.
    QCOMPARE(form.Table().RowCount(), 2);
    QTRY_COMPARE(form.Table().RowCount(), 4);
    QCOMPARE(form.StringGrid1->model()->index(0, TStringTable::ColText).data().toString(),
             QStringLiteral("Text 1"));
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(form.Panel6->isHidden());
    QVERIFY(form.StringGrid1->isEnabled());
    QVERIFY(form.SpeedButton2->isEnabled());
    QVERIFY(form.SpeedButton8->isEnabled());
    QCOMPARE(dialogs.Shown().size(), size_t{0});

    // The open dialog then starts from that file, as after choosing it there.
    QString started;
    dialogs.Queue([&started](QDialog& d) {
        started = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        return int(QDialog::Rejected);
    });
    form.SpeedButton4Click();
    QVERIFY2(path.endsWith(started) && !started.isEmpty(), qPrintable(started));
    form.hide();
}

void TestCommandLine::fileErrorsShowInTheProgramsBoxes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::newRow("not a def file") << "texts.txt" << "Error" << "This is not a def file!";
    QTest::newRow("upper-case extension") << "TEXTS.DEF" << "Error" << "This is not a def file!";
    QTest::newRow("missing") << "missing.def" << "Darveleditor" << "File not found.";
}

void TestCommandLine::fileErrorsShowInTheProgramsBoxes() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    uitest::ModalScript dialogs;
    uitest::FixtureDir dir;
    // The wrongly named files exist and hold a good table: only the name is wrong.
    if (!name.startsWith(QLatin1String("missing")))
        QVERIFY(uitest::WriteFile(dir.Path(name), uitest::DefFileBytes(uitest::NumberedStrings(2))));
    TForm1 form;
    form.show();
    CommandLine::OpenWhenRunning(form, CommandLine::Parse({QStringLiteral("DarvelEditor"), dir.Path(name)}).options);
    QTRY_COMPARE(dialogs.Shown().size(), size_t{1});
    QCOMPARE(dialogs.Shown()[0].title, caption);
    QCOMPARE(dialogs.Shown()[0].text, text);
    // Nothing was opened: the window is as at start.
    QCOMPARE(form.Label1->text(), QStringLiteral("Click \"open\" to load a new def file..."));
    QVERIFY(!form.StringGrid1->isEnabled());
    form.hide();
}

// The splash comes first, as over a file that opened, with its timer still
// to run; the error box follows once it has closed. (Shown first, the box held
// the splash back until the user answered it, by then its timer had passed,
// and the splash never closed by itself.)
void TestCommandLine::fileErrorsComeAfterTheSplash_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing.def" << "File not found.";
    QTest::newRow("not a def file") << "texts.txt" << "This is not a def file!";
}

void TestCommandLine::fileErrorsComeAfterTheSplash() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    uitest::ModalScript dialogs;
    uitest::FixtureDir dir;
    if (!name.startsWith(QLatin1String("missing")))
        QVERIFY(uitest::WriteFile(dir.Path(name), uitest::DefFileBytes(uitest::NumberedStrings(2))));
    TForm1 form;
    TForm3 splash(&form, 60000);
    form.SetWindows(nullptr, &splash, nullptr);
    size_t boxesBeforeSplash = 99;
    bool timerRunning = false;
    dialogs.Queue([&](QDialog& d) {
        boxesBeforeSplash = dialogs.Shown().size() - 1;
        timerRunning = splash.Timer2->isActive();
        d.accept();
        return int(QDialog::Accepted);
    });
    CommandLine::OpenWhenRunning(form, CommandLine::Parse({QStringLiteral("DarvelEditor"), dir.Path(name)}).options);
    form.show();
    QApplication::setActiveWindow(&form);
    QTRY_COMPARE(dialogs.Shown().size(), size_t{2});
    QCOMPARE(dialogs.Shown()[0].objectName, QStringLiteral("Form3"));
    QCOMPARE(boxesBeforeSplash, size_t{0});
    QVERIFY(timerRunning);
    QCOMPARE(dialogs.Shown()[1].text, text);
    QCOMPARE(dialogs.Shown()[1].ownerName, QStringLiteral("Form1"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Click \"open\" to load a new def file..."));
    // Later activations bring neither the splash nor the box again.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&form);
    QTest::qWait(200);
    QCOMPARE(dialogs.Shown().size(), size_t{2});
    form.hide();
}

// A name is bytes on Linux and need not be valid UTF-8; the shown path says
// what it can, the bytes stay exact. Paths relative to the current folder.
void TestCommandLine::fileNamesKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("name");  // relative to the current folder
    QTest::newRow("valid UTF-8") << QByteArray("caf\xc3\xa9.def") << QByteArray("caf\xc3\xa9.def");
    QTest::newRow("windows-1252, not UTF-8") << QByteArray("caf\xe9.def") << QByteArray("caf\xe9.def");
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80\x80" "b.def") << QByteArray("a\x80\x80" "b.def");
    QTest::newRow("an address whose escapes are not UTF-8")
        << QByteArray("file://") + QFile::encodeName(QDir::currentPath()) + "/caf%E9%20x.def"
        << QByteArray("caf\xe9 x.def");
    QTest::newRow("after --") << QByteArray("--") << QByteArray();
}

void TestCommandLine::fileNamesKeepTheirBytes() {
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, name);
    QList<QByteArray> args{"DarvelEditor", argument};
    if (argument == "--") {
        args.append("-\xff.def");
        name = "-\xff.def";
    }
    const CommandLine::Outcome out = CommandLine::Parse(args);
    QVERIFY(out.run);
    const QByteArray want = QFile::encodeName(QDir::currentPath()) + '/' + name;
    QCOMPARE(QByteArray::fromStdString(out.options.fileName), want);
    QCOMPARE(out.options.file, QFile::decodeName(want));
}

// Such a file opens from the command line, and the window shows its name as
// far as it can.
void TestCommandLine::fileNotValidUtf8Opens() {
    uitest::ModalScript dialogs;
    uitest::FixtureDir dir;
    const QByteArray name = QFile::encodeName(dir.Path(QStringLiteral("caf"))) + "\xe9.def";
    const std::string bytes = uitest::DefFileBytes(uitest::NumberedStrings(3));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    // The name as the program shows it names no file: only its bytes open it.
    QVERIFY(!QFile::exists(QFile::decodeName(name)));

    TForm1 form;
    form.show();
    const CommandLine::Outcome out = CommandLine::Parse(QList<QByteArray>{"DarvelEditor", name});
    CommandLine::OpenWhenRunning(form, out.options);
    QTRY_COMPARE(form.Table().RowCount(), 4);
    QCOMPARE(dialogs.Shown().size(), size_t{0});
    QCOMPARE(form.Label1->text(), QFile::decodeName(name));
    QVERIFY(form.Label1->text().contains(QChar(0xFFFD)));
    ::unlink(name.constData());
    form.hide();
}

DARVEL_TEST_MAIN(TestCommandLine)
#include "test_commandline.moc"

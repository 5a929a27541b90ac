// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include <QSettings>

#include "Application.h"
#include "AutosaveKeeper.h"
#include "CommandLine.h"
#include "SpellingController.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

namespace {
int Finish(const CommandLine::Outcome& outcome) {
    std::fputs(outcome.output.toLocal8Bit().constData(), stdout);
    std::fputs(outcome.error.toLocal8Bit().constData(), stderr);
    return outcome.exitCode;
}
}  // namespace

int main(int argc, char** argv) {
    // --help, --version and a wrong command line are answered without a
    // display. Only when the toolkit's own options (-platform, -style ...)
    // may be among the arguments is the line read again once the application
    // has taken those out.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine::Outcome early = CommandLine::Parse(raw);
    if (!early.run && (early.exitCode == 0 || !CommandLine::MayHoldToolkitOptions(raw)))
        return Finish(early);

    DarvelApplication app(argc, argv);
    // The application has taken its own options out of argv; what remains is
    // read as bytes, so that a file name that is not valid UTF-8 is opened by
    // its own bytes.
    QList<QByteArray> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine::Outcome command = CommandLine::Parse(arguments);
    if (!command.run)
        return Finish(command);
    CommandLine::UseCodePage(command.options);

    // Created in this order and kept for the whole run; only the main window
    // is shown. Closing it ends the program.
    TForm1 form1;
    TfrmSearch frmSearch(&form1);
    TForm3 form3(&form1);
    TfrmImport frmImport(&form1);
    form1.SetWindows(&frmSearch, &form3, &frmImport);
    // The language chosen in an earlier run (spelling is off until then).
    form1.SpellCheck->Restore();

    // Unsaved changes are kept in an autosave while the program runs; those
    // an earlier run left behind are offered once the splash has gone.
    AutosaveKeeper autosave(form1);
    autosave.OfferLeftovers();

    form1.show();
    CommandLine::OpenWhenRunning(form1, command.options);
    const int exitCode = app.exec();
    // The run is over once the main window has closed, but tearing the
    // windows down would now have the toolkit's file dialogs write their own
    // state (view mode, sidebar, history) into the toolkit's settings file,
    // which every program of the toolkit shares: under a lock file, waiting
    // with growing pauses for as long as another program holds that lock,
    // then flushed to disk, once for each dialog. Our dialogs start from the
    // folder and name the program gives them each time, so that state is not
    // ours to keep: from here on those settings go to a folder that cannot
    // exist, and the process ends at once. (The program's own settings are
    // written when they are chosen.)
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    return exitCode;
}

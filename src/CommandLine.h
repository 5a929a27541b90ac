// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TForm1;

// The program's command line: DarvelEditor [--codepage NAME] [--reference ORIGINAL] [FILE].
namespace CommandLine {

struct Options {
    QString file;          // an absolute path as shown, or empty
    QString codePage;      // the code page's own name (e.g. "windows-1251"), or empty
    std::string fileName;  // file in its own bytes, by which the file is opened
    QString reference;          // the original to show beside the texts, as file is shown, or empty
    std::string referenceName;  // reference in its own bytes
};

struct Outcome {
    bool run = true;   // false: print what is below and end with exitCode
    int exitCode = 0;  // 0 for --help and --version, 2 for a wrong command line
    QString output;    // for stdout (--help, --version)
    QString error;     // for stderr, one line naming the program
    Options options;
};

// Reads the arguments (the first is the program). Never prints, never exits.
// A file name keeps the bytes it was given, whether or not they are valid
// UTF-8 (file names on Linux are bytes); the shown path may then hold
// U+FFFD for what it cannot show.
Outcome Parse(const QList<QByteArray>& arguments);
Outcome Parse(const QStringList& arguments);

// Whether an argument looks like one of the toolkit's own options, which
// start with a single dash and a word (-platform, -style); ours are -h, -v
// and --words.
bool MayHoldToolkitOptions(const QStringList& arguments);

// The code page of the run: the one named on the command line, else the one
// last chosen in the menu, else windows-1252. Call before the windows exist.
void UseCodePage(const Options& options);

// Opens the file named on the command line once the event loop runs, exactly
// as Open would after the dialog, and then the reference named; their errors
// show in the program's boxes.
void OpenWhenRunning(TForm1& form, const Options& options);

}  // namespace CommandLine

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "Application.h"
#include "CodePage.h"
#include "CodePageMenu.h"
#include "TranslationTools.h"
#include "Unit1.h"

namespace CommandLine {
namespace {

const QString ProgramName = QStringLiteral("DarvelEditor");

Outcome Refused(const QString& reason) {
    Outcome out;
    out.run = false;
    out.exitCode = 2;
    out.error = ProgramName + QStringLiteral(": ") + reason + QLatin1Char('\n') +
                QStringLiteral("Try '%1 --help' for more information.\n").arg(ProgramName);
    return out;
}

bool IsAddress(const QByteArray& argument) { return argument.startsWith("file://"); }

// A file manager may hand over a file:// address; everything else is a path,
// made absolute so that the window shows the file's full path.
QString LocalPath(const QString& argument) {
    QString path = argument;
    if (argument.startsWith(QLatin1String("file://"))) {
        const QUrl url(argument);
        if (url.isLocalFile())
            path = url.toLocalFile();
    }
    return QFileInfo(path).absoluteFilePath();
}

// The same file as LocalPath, in bytes: an address's escapes (%FF) are bytes
// of the name, and a path's bytes are taken as they are.
std::string LocalPathBytes(const QByteArray& argument) {
    QByteArray path = argument;
    if (IsAddress(argument)) {
        bool ascii = true;
        for (const char c : argument)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        const QUrl url = QUrl::fromEncoded(argument, QUrl::StrictMode);
        if (ascii && url.isValid() && url.isLocalFile())
            path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        else
            return QFile::encodeName(LocalPath(QFile::decodeName(argument))).toStdString();
    }
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    return path.toStdString();
}

// The names, a few to a line under a heading.
QString CodePageList() {
    QString out = QStringLiteral("\nCode pages (for --codepage):\n");
    QString line;
    for (const QString& name : CodePage::AvailableNames()) {
        if (!line.isEmpty() && line.size() + name.size() + 2 > 76) {
            out += QStringLiteral("  ") + line + QStringLiteral(",\n");
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(", ")) + name;
    }
    return out + QStringLiteral("  ") + line + QLatin1Char('\n');
}

}  // namespace

bool MayHoldToolkitOptions(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--"))
            return false;
        if (a.size() > 2 && a.startsWith(QLatin1Char('-')) && a.at(1) != QLatin1Char('-'))
            return true;
    }
    return false;
}

Outcome Parse(const QStringList& arguments) {
    QList<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.append(QFile::encodeName(a));
    return Parse(bytes);
}

Outcome Parse(const QList<QByteArray>& rawArguments) {
    QStringList arguments;
    for (const QByteArray& a : rawArguments)
        arguments.append(QFile::decodeName(a));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Edits the texts of Darvel def files."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help and ends."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Shows the program's version and ends."));
    const QCommandLineOption codePage(
        QStringLiteral("codepage"),
        QStringLiteral("Shows and types texts in the single-byte code page NAME for this run "
                       "(the default is the one last chosen in the grid's menu, else windows-1252)."),
        QStringLiteral("NAME"));
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("Shows the texts of the def file ORIGINAL (read-only) beside those of FILE, paired by "
                       "StringID, and checks each text against its original."),
        QStringLiteral("ORIGINAL"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(codePage);
    parser.addOption(reference);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A def file to open at start."),
                                 QStringLiteral("[FILE]"));

    if (!parser.parse(arguments))
        return Refused(parser.errorText());
    Outcome out;
    if (parser.isSet(help)) {
        out.run = false;
        // The parser names the program after the file it runs from, or not
        // at all before the application exists: the usage line names it here.
        QString text = parser.helpText();
        const QString usage = QStringLiteral("Usage: ");
        const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
        if (text.startsWith(usage) && end > 0)
            text.replace(usage.size(), end - usage.size(), ProgramName);
        out.output = text + CodePageList();
        return out;
    }
    if (parser.isSet(version)) {
        out.run = false;
        out.output = ProgramName + QStringLiteral(" " DARVEL_VERSION "\n");
        return out;
    }
    if (parser.isSet(codePage)) {
        const QString name = parser.value(codePage);
        const std::optional<CodePage::Codec> codec = CodePage::Codec::ByName(name);
        if (!codec)
            return Refused(QStringLiteral("unknown code page '%1'; --help lists those offered").arg(name));
        out.options.codePage = codec->Name();
    }
    if (parser.isSet(reference)) {
        const QString original = parser.value(reference);
        if (original.isEmpty())
            return Refused(QStringLiteral("the reference's file name is empty"));
        out.options.reference = LocalPath(original);
        // Its own bytes: the argument after --reference, or after the "=".
        const QString joined = QStringLiteral("--reference=");
        for (qsizetype i = 1; i < arguments.size(); ++i) {
            if (arguments[i] == QLatin1String("--reference") && i + 1 < arguments.size())
                out.options.referenceName = LocalPathBytes(rawArguments[i + 1]);
            else if (arguments[i].startsWith(joined))
                out.options.referenceName = LocalPathBytes(rawArguments[i].mid(joined.size()));
        }
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return Refused(QStringLiteral("only one file can be opened, %1 were given").arg(files.size()));
    if (!files.isEmpty()) {
        if (files.front().isEmpty())
            return Refused(QStringLiteral("the file name is empty"));
        out.options.file = LocalPath(files.front());
        // The argument it came from: the last that reads as it. (Two that
        // read alike but differ in their bytes could only both be files,
        // which is refused above.)
        for (qsizetype i = arguments.size() - 1; i > 0; --i)
            if (arguments[i] == files.front()) {
                out.options.fileName = LocalPathBytes(rawArguments[i]);
                break;
            }
    }
    return out;
}

void UseCodePage(const Options& options) {
    const std::optional<CodePage::Codec> codec = options.codePage.isEmpty()
                                                     ? CodePageMenu::Remembered()
                                                     : CodePage::Codec::ByName(options.codePage);
    CodePage::SetCurrent(codec ? *codec : CodePage::Codec::Windows1252());
}

void OpenWhenRunning(TForm1& form, const Options& options) {
    if (options.file.isEmpty() && options.reference.isEmpty())
        return;
    // Queued behind the window's first showing: the file loads in the shown
    // window, before the splash comes up over it; a box it raises comes
    // after the splash.
    QTimer::singleShot(0, &form, [form = QPointer<TForm1>(&form), options] {
        if (!form)
            return;
        try {
            if (!options.file.isEmpty())
                form->OpenNamedFile(options.file, options.fileName);
        } catch (...) {
            DarvelApplication::ShowCurrentError(form.data());
        }
        if (!options.reference.isEmpty())
            form->tools->OpenNamedReference(options.reference, options.referenceName);
    });
}

}  // namespace CommandLine

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CodePage.h"
#include "CommandKit.h"
#include "CsvFormat.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "UpdateCommand.h"
#include "XliffFormat.h"
#include "table/DefCheck.h"
#include "table/DefFile.h"
#include "table/FileAccess.h"

namespace {

// An unknown name fails with an empty file, so main names no file, and the message lists every
// name CodePage knows.
CodePage::Codec codecNamed(const std::string& name) {
    std::optional<CodePage::Codec> codec = CodePage::Codec::ByName(QString::fromStdString(name));
    if (!codec)
        throw CommandFailure("", "unknown code page '" + name + "' (known: " +
                                     CodePage::AvailableNames().join(QLatin1String(", ")).toStdString() + ")");
    return *codec;
}

// Runs work on the named file; a failure of it, a lack of memory included,
// becomes the command's failure on that file.
template <typename Work>
void onFile(const std::string& fileName, Work work) {
    // A CommandFailure thrown inside work is a std::exception too, so it is rethrown with this
    // fileName and its own reason.
    try {
        work();
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before std::exception, which it derives from, so the reason reads
        // "out of memory" and not the library's what() text.
        throw CommandFailure(fileName, "out of memory");
    } catch (const std::exception& e) {
        throw CommandFailure(fileName, e.what());
    }
}

TStringTable loadDef(const std::string& fileName) {
    TStringTable table;
    // The command line shows no progress, so the reader and writer get a display that does
    // nothing.
    NullProgressDisplay progress;
    onFile(fileName, [&] { LoadDefFile(fileName, table, progress); });
    return table;
}

void saveDef(const std::string& fileName, const TStringTable& table) {
    NullProgressDisplay progress;
    onFile(fileName, [&] { SaveToFile(fileName, table, progress); });
}

void writeFile(const std::string& fileName, std::string_view bytes) {
    onFile(fileName, [&] {
        // Commit runs only after Write has returned, so a Write that throws never reaches it and
        // the failure names fileName.
        FileReplacement out(fileName);
        out.Write(bytes);
        out.Commit();
    });
}

void writeStdout(std::string_view bytes) {
    // A short write and a failed flush both count, so an error that only shows when the buffer is
    // flushed is still reported.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        throw CommandFailure("standard output", "write failed");
}

using Format = CommandKit::Format;

std::optional<Format> formatOf(const std::string& fileName) {
    // The extension is what follows the last dot, and only if no slash comes after it:
    // "dir.v2/out" finds the slash after the dot at 3 and gives no format, and "out." gives an
    // empty extension and so none.
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string ext = fileName.substr(dot + 1);
    // The char goes through unsigned char before tolower, which is only defined for values an
    // unsigned char can hold; this lowercasing makes "OUT.PO" a Po.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    if (ext == "po")
        return Format::Po;
    if (ext == "pot")
        return Format::Pot;
    if (ext == "xlf" || ext == "xliff")
        return Format::Xliff;
    if (ext == "csv")
        return Format::Csv;
    return std::nullopt;
}

std::string baseName(const std::string& path) {
    // Only '/' separates: "a/b/c.def" gives "c.def", and a path ending in '/' gives an empty name.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text as one line of UTF-8: backslash, tab, line breaks and every other
// control character escaped.
std::string escapedLine(std::string_view bytes, const CodePage::Codec& codec) {
    // The bytes are decoded with the chosen code page first, so the escapes below work on
    // characters, not on raw bytes.
    const QString text = codec.ToUnicode(bytes);
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        // The backslash itself is doubled, so an escape in the output can always be told apart
        // from text that held a backslash.
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += QStringLiteral("\\x%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
            else if (c >= 0x80 && c < 0xA0)
                out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
            else
                out.append(ch);
        }
    }
    const QByteArray utf8 = out.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string jsonString(std::string_view bytes, const CodePage::Codec& codec) {
    const QString text = codec.ToUnicode(bytes);
    QString out = QStringLiteral("\"");
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029)
                out += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
            else
                out.append(ch);
        }
    }
    // The closing quote is added after the loop, so an empty text gives "" with both quotes.
    out += QLatin1Char('"');
    const QByteArray utf8 = out.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// A character for a message: its code point, and the character itself where
// it shows as one ("U+041F 'П'", "U+0009", "U+1F600 '😀'").
std::string namedCharacter(char32_t c) {
    // toUpper acts on the whole string, so the hex digits are upper case while "U+" is unchanged;
    // width 4 pads but never cuts: 0x9 gives U+0009, 0x1F600 gives U+1F600.
    std::string out = QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper().toStdString();
    // Space and below, DEL and the C1 range are shown by code point alone, so "U+0020" carries no
    // quoted blank.
    const bool shows = c > 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
    if (shows) {
        // fromUcs4 builds the character from one code point, a surrogate pair when it is above
        // U+FFFF, so it converts to UTF-8 whole.
        const QString one = QString::fromUcs4(&c, 1);
        out += " '" + one.toStdString() + "'";
    }
    return out;
}

// The strings of a refused import and their characters, on one line: the
// first kListed of them, and how many more.
std::string listed(const std::vector<Exchange::Lacking>& strings) {
    // With 25 strings the first 20 are listed, then ", and 5 more".
    constexpr std::size_t kListed = 20;
    std::string out;
    for (std::size_t i = 0; i < strings.size() && i < kListed; ++i) {
        if (i)
            out += ", ";
        out += strings[i].key + " (";
        bool first = true;
        // toUcs4 yields one code point per character, so a character above U+FFFF is named once
        // and not as two surrogate halves.
        for (const char32_t c : strings[i].characters.toUcs4()) {
            if (!first)
                out += ' ';
            first = false;
            out += namedCharacter(c);
        }
        out += ")";
    }
    if (strings.size() > kListed)
        out += ", and " + std::to_string(strings.size() - kListed) + " more";
    return out;
}

}  // namespace

int RunShow(const ShowOptions& options) {
    // The code page is resolved before the file is read, so an unknown name fails without touching
    // the file.
    const CodePage::Codec codec = codecNamed(options.codepage);
    const TStringTable table = loadDef(options.file);
    std::string out;
    // The reservation guesses about 100 bytes per string plus the header; it only spares
    // reallocations and never limits the output.
    out.reserve(static_cast<std::size_t>(table.StringCount()) * 100 + 64);
    const bool json = options.format == "json";
    const bool csv = options.format == "csv";
    const bool positions = options.positions;
    if (json)
        out += "[\n";
    else if (csv)
        out += positions ? "StringNo,StringID,StringPos,Text\r\n" : "StringID,Text\r\n";
    else
        out += positions ? "StringNo\tStringID\tStringPos\tText\n" : "StringID\tText\n";
    // Rows 1 through RowCount() minus 1 are listed; row 0 is never read.
    for (int row = 1; row < table.RowCount(); ++row) {
        const std::string_view no = table.Cells(TStringTable::ColNo, row);
        const std::string_view id = table.Cells(TStringTable::ColId, row);
        const std::string_view pos = table.Cells(TStringTable::ColPos, row);
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        if (json) {
            out += "{";
            if (positions) {
                out += "\"StringNo\": ";
                // In JSON the StringNo is the row number itself, where the CSV and tab forms print
                // the row's ColNo cell.
                out += std::to_string(row);
                out += ", ";
            }
            out += "\"StringID\": ";
            // The ID and position cells go in unquoted, as JSON numbers, so the line holds as JSON
            // only while those cells are digits.
            out += id;
            if (positions) {
                out += ", \"StringPos\": ";
                out += pos;
            }
            out += ", \"Text\": ";
            out += jsonString(text, codec);
            // Every row but the last ends with a comma; a table with no rows gives "[\n]\n".
            out += row + 1 < table.RowCount() ? "},\n" : "}\n";
        } else if (csv) {
            if (positions)
                (out += no) += ',';
            out += id;
            if (positions)
                (out += ',') += pos;
            out += ',';
            // The text is escaped to one line before CSV quoting, so a line break in a text shows
            // as \n inside a single field and each record stays on one line.
            CsvFormat::AppendTextField(out, escapedLine(text, codec));
            out += "\r\n";
        } else {
            if (positions)
                (out += no) += '\t';
            out += id;
            if (positions)
                (out += '\t') += pos;
            out += '\t';
            // escapedLine turns tabs and line breaks into escapes, so the Text column cannot split
            // into more columns or rows.
            out += escapedLine(text, codec);
            out += '\n';
        }
    }
    if (json)
        out += "]\n";
    writeStdout(out);
    return 0;
}

int RunExport(const ExportOptions& options) {
    // With a previous original the whole export is handed over, and none of the steps below run.
    if (!options.previous.empty())
        return RunExportWithPrevious(options);
    const std::optional<Format> format = formatOf(options.output);
    // The output name is checked before any file is read, so a bad extension fails at once.
    if (!format)
        throw CommandFailure(options.output, "unknown format: the name must end in .po, .pot, .xlf, .xliff or .csv");
    const CodePage::Codec codec = codecNamed(options.codepage);
    const TStringTable table = loadDef(options.file);

    std::vector<std::optional<std::string>> translations;
    const bool withTranslation = !options.translation.empty();
    if (withTranslation)
        translations = Exchange::TranslationsFor(table, loadDef(options.translation));
    const auto* given = withTranslation ? &translations : nullptr;

    std::string bytes;
    bool withoutLanguage = false;
    try {
        switch (*format) {
        case Format::Po:
        case Format::Pot: {
            PoFormat::WriteOptions po;
            po.templateFile = *format == Format::Pot;
            po.project = baseName(options.file);
            // A template carries no language, so withoutLanguage stays false for .pot.
            if (!po.templateFile) {
                po.language = CommandKit::PoLanguage(options.output, options.targetLanguage);
                withoutLanguage = po.language.empty();
            }
            bytes = PoFormat::Write(table, given, codec, po);
            break;
        }
        case Format::Xliff: {
            XliffFormat::WriteOptions xliff;
            xliff.original = baseName(options.file);
            xliff.sourceLanguage = options.sourceLanguage;
            xliff.targetLanguage = options.targetLanguage;
            bytes = XliffFormat::Write(table, given, codec, xliff);
            break;
        }
        case Format::Csv:
            bytes = CsvFormat::Write(table, given, codec);
            break;
        }
    } catch (const Exchange::FormatError& e) {
        // Only a format error becomes a failure on the output file; any other exception leaves
        // this block as it is.
        throw CommandFailure(options.output, e.what());
    }
    writeFile(options.output, bytes);
    // The note comes after the file is written, so it is only printed for a PO that exists.
    if (withoutLanguage)
        CommandKit::NoteNoLanguage(options.output);
    // The count goes to stderr, leaving stdout with nothing from export.
    std::fprintf(stderr, "darvel-def: %d strings written to %s\n", table.StringCount(), options.output.c_str());
    return 0;
}

int RunImport(const ImportOptions& options) {
    const std::optional<Format> format = formatOf(options.translations);
    // A .pot is refused as a source of translations, so the Pot case in the switch below is never
    // reached here; it is listed so that every format has a case.
    if (!format || *format == Format::Pot)
        throw CommandFailure(options.translations, "unknown format: the name must end in .po, .xlf, .xliff or .csv");
    const CodePage::Codec codec = codecNamed(options.codepage);
    TStringTable table = loadDef(options.file);

    std::vector<Exchange::Unit> units;
    // Reading runs inside onFile, so a parse error in the translations file names that file and
    // not the def file.
    onFile(options.translations, [&] {
        switch (*format) {
        case Format::Po:
        case Format::Pot: units = PoFormat::Read(options.translations); break;
        case Format::Xliff: units = XliffFormat::Read(options.translations); break;
        case Format::Csv: units = CsvFormat::Read(options.translations); break;
        }
    });

    Exchange::ImportOptions importOptions;
    importOptions.lossy = options.lossy;
    // ApplyTranslations changes the table in place and returns the counts and the refused strings
    // used below.
    const Exchange::ImportSummary summary = Exchange::ApplyTranslations(table, units, codec, importOptions);
    // The texts are in the table now; the file about to be laid out needs the room.
    std::vector<Exchange::Unit>().swap(units);
    // Any lacking or dropped character refuses the whole import: the throw comes before saveDef,
    // so no output is written.
    if (!summary.lacking.empty() || !summary.dropped.empty()) {
        std::string reason;
        if (!summary.lacking.empty())
            reason = "the code page " + codec.Name().toStdString() + " cannot hold " +
                     std::to_string(summary.lacking.size()) + " translation(s): " + listed(summary.lacking);
        if (!summary.dropped.empty()) {
            if (!reason.empty())
                reason += "; ";
            reason += std::to_string(summary.dropped.size()) +
                      " translation(s) hold characters whose byte the def reader drops: " + listed(summary.dropped);
        }
        reason += "; nothing written (--lossy writes '?' for characters the code page lacks and leaves out the ones "
                  "the reader drops)";
        throw CommandFailure(options.translations, reason);
    }

    // Only a fully accepted import reaches this save, which writes to options.output and leaves
    // options.file as read.
    saveDef(options.output, table);
    std::string report = std::to_string(summary.replaced) + " replaced, " + std::to_string(summary.unchanged) +
                         " unchanged, " + std::to_string(summary.untranslated) + " without translation";
    if (summary.keptEndOfFile)
        report += ", " + std::to_string(summary.keptEndOfFile) + " \"EndOfFile!\" kept";
    report += "\n";
    if (summary.lossyTexts > 0)
        report += "lost (--lossy): " + std::to_string(summary.lossyCharacters) +
                  " character(s) the code page lacks written as '?', " + std::to_string(summary.lossyDroppedBytes) +
                  " character(s) the reader drops left out, in " + std::to_string(summary.lossyTexts) + " text(s)\n";
    if (summary.unknownKeys.empty()) {
        report += "IDs not in " + baseName(options.file) + ": none\n";
    } else {
        report += std::to_string(summary.unknownKeys.size()) + " IDs not in " + baseName(options.file) + ":";
        for (const std::string& key : summary.unknownKeys)
            report += " " + key;
        report += "\n";
    }
    writeStdout(report);
    return 0;
}

int RunDiff(const DiffOptions& options) {
    const CodePage::Codec codec = codecNamed(options.codepage);
    const TStringTable a = loadDef(options.oldFile);
    const TStringTable b = loadDef(options.newFile);
    const std::vector<std::string> keysA = Exchange::KeysOf(a);
    const std::vector<std::string> keysB = Exchange::KeysOf(b);
    // The map's string_view keys point into keysB, which outlives it; index i in keysB is row i +
    // 1 in b.
    std::unordered_map<std::string_view, int> rowInB;
    rowInB.reserve(keysB.size());
    for (std::size_t i = 0; i < keysB.size(); ++i)
        rowInB.emplace(keysB[i], static_cast<int>(i) + 1);

    std::string out;
    int removed = 0, added = 0, changed = 0;
    // One element more than keysB, so it is indexed by row number, from 1.
    std::vector<bool> matchedInB(keysB.size() + 1, false);
    std::vector<int> orderInB;  // B's rows of the common keys, in A's order
    for (std::size_t i = 0; i < keysA.size(); ++i) {
        const int rowA = static_cast<int>(i) + 1;
        const std::string_view textA = a.Cells(TStringTable::ColText, rowA);
        const auto it = rowInB.find(keysA[i]);
        if (it == rowInB.end()) {
            ++removed;
            out += "removed\t" + keysA[i] + "\t" + escapedLine(textA, codec) + "\n";
            continue;
        }
        matchedInB[static_cast<std::size_t>(it->second)] = true;
        orderInB.push_back(it->second);
        const std::string_view textB = b.Cells(TStringTable::ColText, it->second);
        // Texts are compared as raw bytes, so a change shows even where both texts decode to the
        // same characters.
        if (textA != textB) {
            ++changed;
            out += "changed\t" + keysA[i] + "\t" + escapedLine(textA, codec) + "\t" + escapedLine(textB, codec) + "\n";
        }
    }
    // Added strings are listed in b's order, after all removed and changed ones.
    for (std::size_t i = 0; i < keysB.size(); ++i) {
        if (matchedInB[i + 1])
            continue;
        ++added;
        out += "added\t" + keysB[i] + "\t" +
               escapedLine(b.Cells(TStringTable::ColText, static_cast<int>(i) + 1), codec) + "\n";
    }
    // Moved: the common strings outside a longest run that keeps its order.
    std::vector<int> tails;
    // tails[k] holds the smallest last row of an increasing run of length k + 1, so tails ends as
    // long as the longest run; for rows 1, 3, 2, 4 it goes [1], [1,3], [1,2], [1,2,4], a run of 3,
    // and one string counts as moved.
    for (const int r : orderInB) {
        // lower_bound replaces an equal row, so the run is strictly increasing and one b row
        // reached twice adds nothing.
        const auto at = std::lower_bound(tails.begin(), tails.end(), r);
        if (at == tails.end())
            tails.push_back(r);
        else
            *at = r;
    }
    const int moved = static_cast<int>(orderInB.size() - tails.size());
    out += std::to_string(added) + " added, " + std::to_string(removed) + " removed, " + std::to_string(changed) +
           " changed, " + std::to_string(moved) + " moved\n";
    writeStdout(out);
    // Exit code 1 as soon as any count is non-zero, 0 when the files agree.
    return added + removed + changed + moved > 0 ? 1 : 0;
}

int RunCheck(const CheckOptions& options) {
    // Called only so that an unknown code page fails; the codec itself is not used by check.
    codecNamed(options.codepage);
    // Read once: the reader's view and the raw look are of the same bytes.
    FileBytes bytes;
    TStringTable table;
    onFile(options.file, [&] {
        // The read is capped at kMaxDefFileBytes; the parse and the raw check both use these same
        // bytes.
        bytes = ReadWholeFile(options.file, kMaxDefFileBytes);
        NullProgressDisplay progress;
        ParseDefFile(bytes.data.get(), bytes.size, table, progress);
    });
    // The raw check runs outside onFile, after a successful parse.
    const DefCheckReport r = CheckDefBytes(bytes.data.get(), bytes.size);

    std::string out = "file: " + options.file + "\n";
    out += "size: " + std::to_string(r.fileSize) + " bytes\n";
    out += "strings: " + std::to_string(table.StringCount()) + "\n";

    if (r.repeatedIds.empty()) {
        out += "repeated IDs: none\n";
    } else {
        out += "repeated IDs: " + std::to_string(r.repeatedIds.size()) + ":";
        for (std::size_t i = 0; i < r.repeatedIds.size(); ++i) {
            // Each ID is written with the rows it appears in, e.g. "repeated IDs: 1: 7 (rows 3
            // 9)".
            out += (i ? "; " : " ") + std::to_string(r.repeatedIds[i].id) + " (rows";
            for (const int row : r.repeatedIds[i].rows) {
                out += ' ';
                out += std::to_string(row);
            }
            out += ")";
        }
        out += "\n";
    }

    if (r.endOfFileRows.empty()) {
        out += "EndOfFile!: none\n";
    } else {
        out += "EndOfFile!: row";
        for (const int row : r.endOfFileRows) {
            out += ' ';
            out += std::to_string(row);
        }
        out += " of " + std::to_string(table.StringCount());
        // "(the last)" is added only when EndOfFile! appears exactly once and on the row of the
        // final string.
        if (r.endOfFileRows.size() == 1 && r.endOfFileRows.front() == table.StringCount())
            out += " (the last)";
        out += "\n";
    }

    if (r.dropped.empty()) {
        out += "dropped bytes: none\n";
    } else {
        out += "dropped bytes: " + std::to_string(r.droppedTotal) + " in " + std::to_string(r.dropped.size()) +
               " texts\n";
        // At most 20 texts are detailed; a line then gives how many more.
        constexpr std::size_t kListed = 20;
        for (std::size_t i = 0; i < r.dropped.size() && i < kListed; ++i) {
            const DefCheckReport::Dropped& d = r.dropped[i];
            out += "  row " + std::to_string(d.row) + " (ID " + std::to_string(d.id) + "): " +
                   std::to_string(d.count) + " byte(s)";
            for (const unsigned char v : d.values) {
                char hex[8];
                // Eight bytes hold " 0xFF" and its terminating zero, the longest a byte can print
                // here.
                std::snprintf(hex, sizeof hex, " 0x%02X", v);
                out += hex;
            }
            out += "\n";
        }
        if (r.dropped.size() > kListed)
            out += "  and " + std::to_string(r.dropped.size() - kListed) + " more texts\n";
    }
    out += "layout: " + DescribeLayout(r) + "\n";
    writeStdout(out);
    return 0;
}

// The helpers above, for the subcommands written in files of their own.
namespace CommandKit {

CodePage::Codec CodecNamed(const std::string& name) { return codecNamed(name); }
TStringTable LoadDef(const std::string& fileName) { return loadDef(fileName); }
void SaveDef(const std::string& fileName, const TStringTable& table) { saveDef(fileName, table); }
void WriteStdout(std::string_view bytes) { writeStdout(bytes); }
std::string BaseName(const std::string& path) { return baseName(path); }
std::string EscapedLine(std::string_view bytes, const CodePage::Codec& codec) { return escapedLine(bytes, codec); }
// The std::function is itself callable, so the onFile template takes it as its Work and the same
// catching applies.
void OnFile(const std::string& fileName, const std::function<void()>& work) { onFile(fileName, work); }

std::optional<Format> FormatOf(const std::string& fileName) { return formatOf(fileName); }

}  // namespace CommandKit

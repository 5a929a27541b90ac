// SPDX-License-Identifier: GPL-3.0-or-later
#include "PoFormat.h"

#include <array>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gettext-po.h>

#include "table/FileAccess.h"

namespace PoFormat {
namespace {

// gettext keeps this byte for itself (it joins msgctxt and msgid) and refuses
// it in any string, escaped or not.
constexpr char kContextSeparator = '\x04';

// The escape gettext writes for a byte, or nullptr for a byte written as is.
const char* EscapeOf(char c) {
    switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\v': return "\\v";
    default: return nullptr;
    }
}

// One PO string literal, "..." with gettext's escapes; the bytes between two
// escapes are appended as one run.
void appendQuoted(std::string& out, std::string_view utf8) {
    // Which bytes have an escape, looked up rather than compared: most bytes
    // have none, and a lookup keeps the loop free of hard-to-guess branches.
    static const std::array<bool, 256> escaped = [] {
        std::array<bool, 256> table{};
        for (int b = 0; b < 256; ++b)
            table[static_cast<std::size_t>(b)] = EscapeOf(static_cast<char>(b)) != nullptr;
        return table;
    }();
    out.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (escaped[static_cast<unsigned char>(utf8[i])]) {
            out.append(utf8.data() + run, i - run);
            out += EscapeOf(utf8[i]);
            run = i + 1;
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out.push_back('"');
}

// A keyword and its string; a text with line breaks inside gets one line per
// line of text, as gettext lays them out.
// `prefix` starts every line ("#| " for the previous msgctxt and msgid).
void appendField(std::string& out, std::string_view keyword, std::string_view utf8, std::string_view prefix = {}) {
    out += prefix;
    out += keyword;
    out.push_back(' ');
    const std::size_t firstBreak = utf8.find('\n');
    if (firstBreak == std::string_view::npos || firstBreak + 1 == utf8.size()) {
        appendQuoted(out, utf8);
        out.push_back('\n');
        return;
    }
    out += "\"\"\n";
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        end = end == std::string_view::npos ? utf8.size() : end + 1;
        out += prefix;
        appendQuoted(out, utf8.substr(start, end - start));
        out.push_back('\n');
        start = end;
    }
}

// Messages from gettext's parser. gettext's reader reports the errors of a
// file one by one and then, once it has read to the end, one fatal "found N
// fatal errors"; that one comes back here and the read ends normally, so
// gettext closes its stream and we free its catalog. A fatal error anywhere
// else must not return into the parser: it jumps back to the read, which owns
// nothing at that point that needs a destructor (what gettext held then is
// lost, as its interface leaves no way to free it).
struct ReadErrors {
    std::string first;
    std::jmp_buf fatal;
};
thread_local ReadErrors* tCurrentErrors = nullptr;

void record(int severity, const char* fileName, std::size_t lineno, const char* text) {
    ReadErrors& errors = *tCurrentErrors;
    if (severity != PO_SEVERITY_WARNING && errors.first.empty()) {
        std::string message = text ? text : "not a PO file";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        if (lineno != static_cast<std::size_t>(-1) && lineno != 0)
            message = "line " + std::to_string(lineno) + ": " + message;
        errors.first = message;
    }
    const bool endOfParse = fileName == nullptr && lineno == static_cast<std::size_t>(-1);
    if (severity == PO_SEVERITY_FATAL_ERROR && !endOfParse)
        std::longjmp(errors.fatal, 1);
}

void onError(int severity, po_message_t, const char* fileName, size_t lineno, size_t, int, const char* text) {
    record(severity, fileName, lineno, text);
}

void onError2(int severity, po_message_t, const char* fileName, size_t lineno1, size_t, int, const char* text1,
              po_message_t, const char*, size_t, size_t, int, const char*) {
    record(severity, fileName, lineno1, text1);
}

const po_xerror_handler kHandler = {onError, onError2};

// po_file_read behind a jump target; nothing with a destructor lives here.
po_file_t readCatalog(const char* fileName, ReadErrors& errors) {
    tCurrentErrors = &errors;
    if (setjmp(errors.fatal) != 0) {
        tCurrentErrors = nullptr;
        return nullptr;
    }
    po_file_t file = po_file_read(fileName, &kHandler);
    tCurrentErrors = nullptr;
    return file;
}

struct PoFileFree {
    void operator()(po_file_t f) const { po_file_free(f); }
};
struct CFree {
    void operator()(char* p) const { std::free(p); }
};
struct IteratorFree {
    void operator()(po_message_iterator_t it) const { po_message_iterator_free(it); }
};

QString fromUtf8Checked(const char* text, const char* what) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString out = decoder.decode(QByteArrayView(text));
    if (decoder.hasError())
        throw Exchange::FormatError(std::string(what) + " is not valid UTF-8");
    return out;
}

// The line of the first escape in a string of the file that stands for a NUL
// byte ("\0", "\000", "\x00", and what gettext wraps to 0, such as "\400"),
// or 0 when there is none. gettext keeps such a byte but hands its strings
// out NUL-terminated, so the text would silently end there. Comment lines
// (previous and obsolete entries among them) are passed over.
std::size_t lineOfNulEscape(std::string_view po) {
    std::size_t line = 1;
    bool inString = false;
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < po.size(); ++i) {
        const char c = po[i];
        if (c == '\n') {
            ++line;
            inString = false;
            continue;
        }
        if (!inString) {
            if (c == '#') {
                const std::size_t nl = po.find('\n', i);
                i = (nl == std::string_view::npos ? po.size() : nl) - 1;
            } else if (c == '"') {
                inString = true;
            }
            continue;
        }
        if (c == '"') {
            inString = false;
            continue;
        }
        if (c != '\\' || i + 1 >= po.size())
            continue;
        const char e = po[++i];
        unsigned value = 1;
        if (isOctal(e)) {
            value = 0;
            for (std::size_t k = 0; k < 3 && i < po.size() && isOctal(po[i]); ++k, ++i)
                value = value * 8 + static_cast<unsigned>(po[i] - '0');
            --i;
        } else if (e == 'x' && i + 1 < po.size() && std::isxdigit(static_cast<unsigned char>(po[i + 1]))) {
            value = 0;
            for (++i; i < po.size() && std::isxdigit(static_cast<unsigned char>(po[i])); ++i) {
                const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(po[i])));
                value = (value * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10)) & 0xFF;
            }
            --i;
        }
        if ((value & 0xFF) == 0)
            return line;
    }
    return 0;
}

// A file in memory holding the given bytes, with no name in any folder:
// gettext opens a catalog only by name, and this one it can open as
// /proc/self/fd/N without anyone swapping another file in. Its room is
// memory, so a failure to fill it is a lack of memory.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("darvel-po", MFD_CLOEXEC)) {
        if (fd_ < 0)
            throw std::bad_alloc();
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd_);
                throw std::bad_alloc();
            }
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Name() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// Refuses what gettext's parser would take silently: a string holding a NUL.
void refuseNulEscapes(std::string_view bytes) {
    if (const std::size_t line = lineOfNulEscape(bytes))
        throw Exchange::FormatError("line " + std::to_string(line) +
                                    ": an escape stands for a NUL byte, which would end the text there");
}

std::vector<Exchange::Unit> unitsOf(std::unique_ptr<MemoryFile> memory);

}  // namespace

namespace {

void appendHeader(std::string& out, const WriteOptions& options) {
    out += "# Texts of a def file, written by darvel-def.\n";
    if (options.templateFile)
        out += "#, fuzzy\n";
    out += "msgid \"\"\nmsgstr \"\"\n";
    std::string project = options.project.empty() ? std::string("PACKAGE VERSION") : options.project;
    const std::string date = options.date.empty() ? HeaderDate(QDateTime::currentDateTime()) : options.date;
    const auto headerLine = [&out](std::string_view field, std::string_view value) {
        std::string line(field);
        line += ": ";
        line += value;
        line += "\n";
        appendQuoted(out, line);
        out.push_back('\n');
    };
    headerLine("Project-Id-Version", project);
    headerLine("Report-Msgid-Bugs-To", "");
    headerLine("POT-Creation-Date", date);
    if (options.templateFile) {
        headerLine("PO-Revision-Date", "YEAR-MO-DA HO:MI+ZONE");
        headerLine("Last-Translator", "FULL NAME <EMAIL@ADDRESS>");
        headerLine("Language-Team", "LANGUAGE <LL@li.org>");
        headerLine("Language", "");
    } else {
        headerLine("PO-Revision-Date", date);
        headerLine("Last-Translator", "");
        headerLine("Language-Team", "");
        headerLine("Language", options.language);
    }
    headerLine("MIME-Version", "1.0");
    headerLine("Content-Type", "text/plain; charset=UTF-8");
    headerLine("Content-Transfer-Encoding", "8bit");
    headerLine("X-Generator", "darvel-def");
}

// What an entry says besides its key and text.
struct EntryParts {
    const std::string_view* translation = nullptr;       // the msgstr, empty when null
    const std::string_view* previousOriginal = nullptr;  // fuzzy, with this as the previous msgid
};

// One entry. `utf8` is scratch room, reused from entry to entry.
void appendEntry(std::string& out, std::string& utf8, const std::string& key, std::string_view text,
                 const EntryParts& parts, const CodePage::Codec& codec) {
    const auto holdsSeparator = [](const std::string_view* bytes) {
        return bytes && bytes->find(kContextSeparator) != std::string_view::npos;
    };
    if (holdsSeparator(&text) || holdsSeparator(parts.translation) || holdsSeparator(parts.previousOriginal))
        throw Exchange::FormatError("the text of " + key + " holds the byte 0x04, which a PO file cannot carry");
    out.push_back('\n');
    if (text == Exchange::kEndOfFile)
        out += "#. Must stay \"EndOfFile!\": the import never replaces it.\n";
    out.append("#: ").append(key).push_back('\n');
    if (parts.previousOriginal) {
        out += "#, fuzzy\n";
        appendField(out, "msgctxt", key, "#| ");
        utf8.clear();
        codec.AppendUtf8(utf8, *parts.previousOriginal);
        appendField(out, "msgid", utf8, "#| ");
    }
    appendField(out, "msgctxt", key);
    utf8.clear();
    codec.AppendUtf8(utf8, text);
    appendField(out, "msgid", utf8);
    if (parts.translation) {
        utf8.clear();
        codec.AppendUtf8(utf8, *parts.translation);
        appendField(out, "msgstr", utf8);
    } else {
        out += "msgstr \"\"\n";
    }
}

}  // namespace

std::string HeaderDate(const QDateTime& time) {
    const int offset = time.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    char zone[8];
    std::snprintf(zone, sizeof zone, "%c%02d%02d", offset < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString() + zone;
}

std::string LanguageOfFileName(const std::string& fileName) {
    QString name = QString::fromStdString(fileName);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (!name.endsWith(QLatin1String(".po"), Qt::CaseInsensitive))
        return {};
    name.chop(3);
    name = name.mid(name.lastIndexOf(u'.') + 1);
    static const QRegularExpression code(QStringLiteral("^([a-z]{2,3})(?:_([A-Z]{2}))?(?:@[a-z]+)?$"));
    const QRegularExpressionMatch m = code.match(name);
    if (!m.hasMatch())
        return {};
    const QString language = m.captured(1);
    const QString country = m.captured(2);
    // A three-letter word alone is too often not a language ("new", "old").
    if (language.size() == 3 && country.isEmpty())
        return {};
    if (QLocale::codeToLanguage(language, QLocale::AnyLanguageCode) == QLocale::AnyLanguage)
        return {};
    if (!country.isEmpty() && QLocale::codeToTerritory(country) == QLocale::AnyTerritory)
        return {};
    return name.toStdString();
}

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec, const WriteOptions& options) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.StringCount()) * 160 + 512);
    appendHeader(out, options);

    const std::vector<std::string> keys = Exchange::KeysOf(table);
    std::string utf8;  // one text at a time, reusing its room
    for (int row = 1; row < table.RowCount(); ++row) {
        const std::optional<std::string>* translation =
            translations && !options.templateFile ? &(*translations)[static_cast<std::size_t>(row - 1)] : nullptr;
        std::string_view translated;
        EntryParts parts;
        if (translation && *translation) {
            translated = **translation;
            parts.translation = &translated;
        }
        appendEntry(out, utf8, keys[static_cast<std::size_t>(row - 1)], table.Cells(TStringTable::ColText, row),
                    parts, codec);
    }
    return out;
}

std::string WriteUpdate(const TStringTable& newOriginal, const std::vector<Update::Entry>& entries,
                        const CodePage::Codec& codec, const WriteOptions& options) {
    std::string out;
    out.reserve(entries.size() * 200 + 512);
    appendHeader(out, options);

    const std::vector<std::string> keys = Exchange::KeysOf(newOriginal);
    std::string utf8;
    for (const Update::Entry& entry : entries) {
        const std::string_view text = newOriginal.Cells(TStringTable::ColText, entry.row);
        std::string_view translated;
        std::string_view previous;
        EntryParts parts;
        if (text == Exchange::kEndOfFile || entry.status == Update::Status::Kept) {
            translated = entry.current;
            parts.translation = &translated;
        } else if (entry.status == Update::Status::Changed) {
            previous = *entry.previousOriginal;
            parts.previousOriginal = &previous;
            if (entry.previousTranslation) {
                translated = *entry.previousTranslation;
                parts.translation = &translated;
            }
        }
        appendEntry(out, utf8, keys[static_cast<std::size_t>(entry.row - 1)], text, parts, codec);
    }
    return out;
}

std::vector<Exchange::Unit> ReadBytes(std::string_view bytes) {
    refuseNulEscapes(bytes);
    return unitsOf(std::make_unique<MemoryFile>(bytes));
}

std::vector<Exchange::Unit> Read(const std::string& fileName) {
    FileBytes file = ReadWholeFile(fileName, Exchange::kMaxTranslationFileBytes);
    const std::string_view bytes(reinterpret_cast<const char*>(file.data.get()), file.size);
    refuseNulEscapes(bytes);
    auto memory = std::make_unique<MemoryFile>(bytes);
    file = FileBytes();  // gettext reads its own copy
    return unitsOf(std::move(memory));
}

namespace {

std::vector<Exchange::Unit> unitsOf(std::unique_ptr<MemoryFile> memory) {
    ReadErrors errors;
    std::unique_ptr<po_file, PoFileFree> file(readCatalog(memory->Name().c_str(), errors));
    memory.reset();  // the catalog holds what was read
    if (!errors.first.empty())
        throw Exchange::FormatError(errors.first);
    if (!file)
        throw Exchange::FormatError("not a PO file");

    // The header comes back as a fresh copy for the caller to free, though
    // declared const.
    std::unique_ptr<char, CFree> header(const_cast<char*>(po_file_domain_header(file.get(), nullptr)));
    if (header) {
        std::unique_ptr<char, CFree> contentType(po_header_field(header.get(), "Content-Type"));
        if (contentType) {
            std::string value(contentType.get());
            const auto at = value.find("charset=");
            if (at != std::string::npos) {
                std::string charset = value.substr(at + 8);
                charset = charset.substr(0, charset.find_first_of(" ;\t"));
                const QString name = QString::fromStdString(charset).toUpper();
                if (name != "UTF-8" && name != "UTF8" && name != "ASCII" && name != "US-ASCII" &&
                    name != "CHARSET")
                    throw Exchange::FormatError("charset " + charset +
                                                " is not read; convert it with msgconv --to-code=UTF-8");
            }
        }
    }

    std::vector<Exchange::Unit> units;
    std::unordered_map<std::string, const char*> msgidOfKey;  // msgids held by the catalog
    const std::unique_ptr<struct po_message_iterator, IteratorFree> it(po_message_iterator(file.get(), nullptr));
    while (po_message_t message = po_next_message(it.get())) {
        const char* msgctxt = po_message_msgctxt(message);
        const char* msgid = po_message_msgid(message);
        if (po_message_is_obsolete(message) || (!msgctxt && msgid[0] == '\0'))
            continue;
        Exchange::Unit unit;
        const po_filepos_t pos = po_message_filepos(message, 0);
        if (msgctxt)
            unit.key = msgctxt;
        else if (pos)
            unit.key = po_filepos_file(pos);
        else
            throw Exchange::FormatError("an entry without msgctxt names no string (msgid \"" +
                                        std::string(msgid).substr(0, 40) + "\")");
        if (unit.key.empty())
            throw Exchange::FormatError("an entry names no string: its msgctxt or reference is empty (msgid \"" +
                                        std::string(msgid).substr(0, 40) + "\")");
        // gettext itself refuses an entry repeated whole; one that names the
        // same string with another msgid would replace it silently.
        if (const auto [at, added] = msgidOfKey.emplace(unit.key, msgid); !added)
            throw Exchange::FormatError("a second entry for " + unit.key + " (msgid \"" +
                                        std::string(msgid).substr(0, 40) + "\", the first has \"" +
                                        std::string(at->second).substr(0, 40) + "\")");
        const char* msgstr = po_message_msgstr(message);
        unit.translated = !po_message_is_fuzzy(message) && msgstr && msgstr[0] != '\0' &&
                          !po_message_msgid_plural(message);
        if (unit.translated)
            unit.text = fromUtf8Checked(msgstr, ("the msgstr of " + unit.key).c_str());
        units.push_back(std::move(unit));
    }
    return units;
}

}  // namespace

}  // namespace PoFormat

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvFormat.h"

#include <algorithm>
#include <unordered_map>

#include <QStringDecoder>

#include <csv.h>

#include "table/FileAccess.h"

namespace CsvFormat {

// Quotes the field only when it must: when it starts or ends with a space or tab, or holds a
// comma, quote, CR or LF. Inside the quotes each quote is doubled, so a"b becomes "a""b". An empty
// field is written as nothing.
void AppendField(std::string& out, std::string_view field) {
    const bool blankEdge = !field.empty() && (field.front() == ' ' || field.front() == '\t' ||
                                              field.back() == ' ' || field.back() == '\t');
    if (!blankEdge && field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

bool IsFormulaGuarded(std::string_view text) {
    return !text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos;
}

// Puts kFormulaGuard in front of a text whose first character is one of kFormulaStarts;
// WithoutFormulaGuard takes it off again when the file is read.
void AppendTextField(std::string& out, std::string_view text) {
    if (!IsFormulaGuarded(text)) {
        AppendField(out, text);
        return;
    }
    std::string guarded;
    guarded.reserve(text.size() + 1);
    guarded.push_back(kFormulaGuard);
    guarded += text;
    AppendField(out, guarded);
}

// Strips the guard only when the rest would itself need one, which is just what AppendTextField
// adds, so a text that merely begins with the guard character keeps it.
std::string_view WithoutFormulaGuard(std::string_view field) {
    if (field.size() >= 2 && field.front() == kFormulaGuard && IsFormulaGuarded(field.substr(1)))
        field.remove_prefix(1);
    return field;
}

namespace {

// Header names match after trimming spaces and tabs on both sides, ignoring case, so " stringid "
// finds StringID; the first match wins and -1 means none.
int columnOf(const std::vector<std::string>& header, std::string_view name) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        std::string_view h = header[i];
        while (!h.empty() && (h.front() == ' ' || h.front() == '\t'))
            h.remove_prefix(1);
        while (!h.empty() && (h.back() == ' ' || h.back() == '\t'))
            h.remove_suffix(1);
        if (h.size() == name.size() &&
            std::equal(h.begin(), h.end(), name.begin(), [](char a, char b) { return tolower(a) == tolower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

// Turns the records libcsv hands over into units as they come, keeping of
// each row only the two fields it needs. libcsv is C: a fault found in a
// callback is kept (and the rest of the file passed over) rather than thrown
// through it.
struct RowReader {
    std::vector<Exchange::Unit> units;
    std::string error;
    bool haveHeader = false;
    std::vector<std::string> header;
    int idColumn = -1;
    int textColumn = -1;
    std::size_t record = 0;      // of the row being read, 1 for the header
    std::size_t fields = 0;      // fields of the row so far
    bool blank = true;           // the row so far is one empty field
    std::string id;
    QString text;           // decoded as it comes: the field's bytes are libcsv's
    bool textIsUtf8 = true;
    // Rows seen so far for each StringID, so a repeated StringID gets occurrence numbers 1, 2, ...
    // in its key.
    std::unordered_map<int, int> seen;

    // idColumn and textColumn are -1 until the header is taken, so the header row's fields only
    // fill header. Once an error is kept, fields are still counted but their values are ignored.
    void field(std::string_view value) {
        if (error.empty()) {
            const int index = static_cast<int>(fields);
            if (!haveHeader)
                header.emplace_back(value);
            if (index == idColumn)
                id.assign(value);
            if (index == textColumn) {
                const std::string_view bytes = WithoutFormulaGuard(value);
                QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
                text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
                textIsUtf8 = !decoder.hasError();
            }
            // True only after a first field that is empty; a second field makes fields nonzero, so
            // fields == 1 with blank marks an empty line.
            blank = blank && fields == 0 && value.empty();
        }
        ++fields;
    }

    void rowEnd() {
        ++record;
        if (error.empty()) {
            if (!haveHeader)
                takeHeader();
            else if (!(fields == 1 && blank))  // a blank line
                takeRow();
        }
        // Per-row state is reset whether or not the row was taken.
        fields = 0;
        blank = true;
        id.clear();
        text = QString();
        textIsUtf8 = true;
    }

    void takeHeader() {
        haveHeader = true;
        idColumn = columnOf(header, "StringID");
        textColumn = columnOf(header, "Text");
        header.clear();
        if (idColumn < 0)
            error = "no StringID column in the header row";
        else if (textColumn < 0)
            error = "no Text column in the header row";
    }

    void takeRow() {
        const std::string where = "row " + std::to_string(record) + ": ";
        // fields must exceed the higher column index: with StringID at 1 and Text at 3, a row of 3
        // fields reports the Text column missing, and a row of 1 field the StringID column.
        if (static_cast<int>(fields) <= std::max(idColumn, textColumn)) {
            error = where + "missing the " + (static_cast<int>(fields) <= idColumn ? "StringID" : "Text") + " column";
            return;
        }
        int stringId = 0;
        if (!TryStringIdOf(id, stringId)) {
            error = where + "'" + id + "' is not a StringID";
            return;
        }
        Exchange::Unit unit;
        unit.key = Exchange::KeyOf(stringId, ++seen[stringId]);
        unit.line = static_cast<int>(record);
        if (!textIsUtf8) {
            error = where + "the Text is not valid UTF-8";
            return;
        }
        unit.text = std::move(text);
        // An empty Text counts as untranslated.
        unit.translated = !unit.text.isEmpty();
        units.push_back(std::move(unit));
    }
};

void onField(void* data, size_t size, void* reader) {
    static_cast<RowReader*>(reader)->field(std::string_view(static_cast<const char*>(data), size));
}

void onRowEnd(int, void* reader) { static_cast<RowReader*>(reader)->rowEnd(); }

constexpr std::size_t kFieldBufferStep = std::size_t{1} << 20;

struct CsvParser {
    csv_parser parser{};
    CsvParser() {
        // CSV_STRICT makes malformed quoting an error, and CSV_STRICT_FINI an unclosed quote at
        // the end of the input.
        if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw std::bad_alloc();
        // libcsv trims blanks around fields unless told that nothing is one;
        // a text's own blanks are part of it.
        csv_set_space_func(&parser, [](unsigned char) { return 0; });
        // libcsv grows its field buffer by this much at a time (128 bytes
        // unless told): a long field would otherwise take millions of reallocs.
        csv_set_blk_size(&parser, kFieldBufferStep);
    }
    ~CsvParser() { csv_free(&parser); }
    CsvParser(const CsvParser&) = delete;
    CsvParser& operator=(const CsvParser&) = delete;
};

}  // namespace

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec) {
    std::string out = "StringNo,StringID,Source,Text\r\n";
    // About 200 bytes a row are reserved up front, only to spare regrowth.
    out.reserve(static_cast<std::size_t>(table.StringCount()) * 200 + out.size());
    for (int row = 1; row < table.RowCount(); ++row) {
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        const std::string source = codec.ToUtf8(text);
        // translations, when given, is indexed by row - 1 and must hold an entry for every string;
        // an empty entry, like a null list, writes the source again as Text.
        const std::optional<std::string>* translation =
            translations ? &(*translations)[static_cast<std::size_t>(row - 1)] : nullptr;
        AppendField(out, table.Cells(TStringTable::ColNo, row));
        out.push_back(',');
        AppendField(out, table.Cells(TStringTable::ColId, row));
        out.push_back(',');
        AppendTextField(out, source);
        out.push_back(',');
        AppendTextField(out, translation && *translation ? codec.ToUtf8(**translation) : source);
        out += "\r\n";
    }
    return out;
}

std::vector<Exchange::Unit> Read(const std::string& fileName) {
    const FileBytes file = ReadWholeFile(fileName, Exchange::kMaxTranslationFileBytes);
    return ReadBytes(std::string_view(reinterpret_cast<const char*>(file.data.get()), file.size));
}

std::vector<Exchange::Unit> ReadBytes(std::string_view bytes) {
    // A spreadsheet may put a byte order mark in front.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);

    RowReader reader;
    CsvParser p;
    // csv_parse returns how many bytes it consumed, fewer on a parse error; csv_fini, called only
    // when all were consumed, delivers a last row that lacks a line break.
    const bool parsed = csv_parse(&p.parser, bytes.data(), bytes.size(), onField, onRowEnd, &reader) == bytes.size() &&
                        csv_fini(&p.parser, onField, onRowEnd, &reader) == 0;
    // An error kept by the reader comes first, since it stopped rows from being taken while
    // parsing went on.
    if (!reader.error.empty())
        throw Exchange::FormatError(reader.error);
    if (!parsed) {
        if (csv_error(&p.parser) == CSV_ENOMEM)
            throw std::bad_alloc();
        throw Exchange::FormatError(std::string("not a valid CSV file: ") + csv_strerror(csv_error(&p.parser)));
    }
    // An input with no record at all, such as one that is empty after the byte order mark, gets
    // here.
    if (!reader.haveHeader)
        throw Exchange::FormatError("no header row");
    return std::move(reader.units);
}

}  // namespace CsvFormat

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CsvFormat.h"

#include <unordered_map>

#include <QStringDecoder>

#include <csv.h>

#include "table/FileAccess.h"

namespace CsvFormat {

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

namespace {

// Larger than any CSV of a def file (see XliffFormat.cpp).
constexpr std::size_t kMaxCsvBytes = std::size_t{16} << 30;

struct Parsed {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> current;
};

void onField(void* data, size_t size, void* parsed) {
    static_cast<Parsed*>(parsed)->current.emplace_back(static_cast<const char*>(data), size);
}

void onRowEnd(int, void* parsed) {
    Parsed& p = *static_cast<Parsed*>(parsed);
    p.rows.push_back(std::move(p.current));
    p.current.clear();
}

struct CsvParser {
    csv_parser parser{};
    CsvParser() {
        if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
            throw std::bad_alloc();
        // libcsv trims blanks around fields unless told that nothing is one;
        // a text's own blanks are part of it.
        csv_set_space_func(&parser, [](unsigned char) { return 0; });
    }
    ~CsvParser() { csv_free(&parser); }
    CsvParser(const CsvParser&) = delete;
    CsvParser& operator=(const CsvParser&) = delete;
};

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

}  // namespace

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec) {
    std::string out = "StringNo,StringID,Source,Text\r\n";
    out.reserve(static_cast<std::size_t>(table.StringCount()) * 200 + out.size());
    for (int row = 1; row < table.RowCount(); ++row) {
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        const std::string source = codec.ToUtf8(text);
        const std::optional<std::string>* translation =
            translations ? &(*translations)[static_cast<std::size_t>(row - 1)] : nullptr;
        AppendField(out, table.Cells(TStringTable::ColNo, row));
        out.push_back(',');
        AppendField(out, table.Cells(TStringTable::ColId, row));
        out.push_back(',');
        AppendField(out, source);
        out.push_back(',');
        AppendField(out, translation && *translation ? codec.ToUtf8(**translation) : source);
        out += "\r\n";
    }
    return out;
}

std::vector<Exchange::Unit> Read(const std::string& fileName) {
    const FileBytes file = ReadWholeFile(fileName, kMaxCsvBytes);
    const char* data = reinterpret_cast<const char*>(file.data.get());
    std::size_t size = file.size;
    // A spreadsheet may put a byte order mark in front.
    if (size >= 3 && std::string_view(data, 3) == "\xEF\xBB\xBF") {
        data += 3;
        size -= 3;
    }

    Parsed parsed;
    CsvParser p;
    if (csv_parse(&p.parser, data, size, onField, onRowEnd, &parsed) != size ||
        csv_fini(&p.parser, onField, onRowEnd, &parsed) != 0)
        throw Exchange::FormatError(std::string("not a valid CSV file: ") + csv_strerror(csv_error(&p.parser)));
    if (parsed.rows.empty())
        throw Exchange::FormatError("no header row");

    const std::vector<std::string>& header = parsed.rows.front();
    const int idColumn = columnOf(header, "StringID");
    const int textColumn = columnOf(header, "Text");
    if (idColumn < 0)
        throw Exchange::FormatError("no StringID column in the header row");
    if (textColumn < 0)
        throw Exchange::FormatError("no Text column in the header row");

    std::vector<Exchange::Unit> units;
    units.reserve(parsed.rows.size() - 1);
    std::unordered_map<int, int> seen;
    for (std::size_t r = 1; r < parsed.rows.size(); ++r) {
        const std::vector<std::string>& row = parsed.rows[r];
        const std::string where = "row " + std::to_string(r + 1) + ": ";
        if (row.size() == 1 && row[0].empty())
            continue;  // a blank line
        if (static_cast<int>(row.size()) <= std::max(idColumn, textColumn))
            throw Exchange::FormatError(where + "missing the " +
                                        (static_cast<int>(row.size()) <= idColumn ? "StringID" : "Text") +
                                        " column");
        int id = 0;
        if (!TryStringIdOf(row[static_cast<std::size_t>(idColumn)], id))
            throw Exchange::FormatError(where + "'" + row[static_cast<std::size_t>(idColumn)] +
                                        "' is not a StringID");
        Exchange::Unit unit;
        unit.key = Exchange::KeyOf(id, ++seen[id]);
        unit.line = static_cast<int>(r + 1);
        const std::string& text = row[static_cast<std::size_t>(textColumn)];
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        unit.text = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        if (decoder.hasError())
            throw Exchange::FormatError(where + "the Text is not valid UTF-8");
        unit.translated = !unit.text.isEmpty();
        units.push_back(std::move(unit));
    }
    return units;
}

}  // namespace CsvFormat

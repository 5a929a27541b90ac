// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exchange.h"

#include <cstdint>
#include <unordered_map>

namespace Exchange {

std::string KeyOf(int stringId, int occurrence) {
    std::string key = std::to_string(stringId);
    if (occurrence > 1) {
        key += '_';
        key += std::to_string(occurrence);
    }
    return key;
}

std::vector<std::string> KeysOf(const TStringTable& table) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(table.StringCount()));
    std::unordered_map<int, int> seen;
    for (int row = 1; row < table.RowCount(); ++row) {
        // Not a number only in a table no reader produced; its cell stands as is.
        const std::string cell(table.Cells(TStringTable::ColId, row));
        int id = 0;
        if (!TryStringIdOf(cell, id)) {
            keys.push_back(cell);
            continue;
        }
        keys.push_back(KeyOf(id, ++seen[id]));
    }
    return keys;
}

std::vector<int> PairedRows(const std::vector<std::string>& keys, const std::vector<std::string>& otherKeys) {
    std::unordered_map<std::string_view, int> rowOf;
    rowOf.reserve(otherKeys.size());
    for (std::size_t i = 0; i < otherKeys.size(); ++i)
        rowOf.emplace(otherKeys[i], static_cast<int>(i) + 1);
    std::vector<int> rows;
    rows.reserve(keys.size());
    for (const std::string& key : keys) {
        const auto it = rowOf.find(key);
        rows.push_back(it == rowOf.end() ? 0 : it->second);
    }
    return rows;
}

std::vector<std::optional<std::string>> TranslationsFor(const TStringTable& table,
                                                        const TStringTable& translated) {
    const std::vector<int> rows = PairedRows(KeysOf(table), KeysOf(translated));
    std::vector<std::optional<std::string>> out;
    out.reserve(rows.size());
    for (const int row : rows) {
        if (row == 0)
            out.emplace_back();
        else
            out.emplace_back(translated.Cells(TStringTable::ColText, row));
    }
    return out;
}

namespace {

// The byte of every UTF-16 code unit in one code page (-1: none), looked up
// once per import instead of searched for each character of each text. NUL
// has none: it would end the text early in the file.
class ByteTable {
public:
    explicit ByteTable(const CodePage::Codec& codec) : bytes_(0x10000) {
        for (std::size_t c = 0; c < bytes_.size(); ++c)
            bytes_[c] = static_cast<std::int16_t>(c == 0 ? -1 : codec.ByteOf(static_cast<char16_t>(c)));
    }
    int operator[](char16_t c) const { return bytes_[c]; }

private:
    std::vector<std::int16_t> bytes_;
};

// The bytes for a translation; false (and the characters in `lacking`) when
// the code page cannot hold it.
bool encodeTranslation(const QString& text, const CodePage::Codec& codec, const ByteTable& table, bool lossy,
                       std::string& out, QString& lacking) {
    out.resize(static_cast<std::size_t>(text.size()));
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    bool complete = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = table[chars[i]];
        if (b < 0) {
            complete = false;
            break;
        }
        out[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    if (complete)
        return true;

    QString bad;
    codec.Encode(text, out, &bad);
    if (text.contains(QChar(0)) && !bad.contains(QChar(0)))
        bad.prepend(QChar(0));
    if (!lossy) {
        lacking = bad;
        return false;
    }
    out.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int b = table[c.unicode()];
        if (b >= 0) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.push_back('?');
    }
    return true;
}

}  // namespace

ImportSummary ApplyTranslations(TStringTable& table, const std::vector<Unit>& units,
                                const CodePage::Codec& codec, const ImportOptions& options) {
    ImportSummary summary;
    const std::vector<std::string> keys = KeysOf(table);
    std::unordered_map<std::string_view, int> rowOf;
    rowOf.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        rowOf.emplace(keys[i], static_cast<int>(i) + 1);

    // Encode everything first, so that a failure changes nothing.
    const ByteTable byteOf(codec);
    std::vector<std::optional<std::string>> bytesFor(keys.size());
    for (const Unit& unit : units) {
        const auto it = rowOf.find(unit.key);
        if (it == rowOf.end()) {
            summary.unknownKeys.push_back(unit.key);
            continue;
        }
        if (!unit.translated)
            continue;
        const int row = it->second;
        if (std::string_view(table.Cells(TStringTable::ColText, row)) == kEndOfFile)
            continue;
        std::string bytes;
        QString lacking;
        if (!encodeTranslation(unit.text, codec, byteOf, options.lossy, bytes, lacking)) {
            summary.lacking.push_back({unit.key, lacking});
            continue;
        }
        bytesFor[static_cast<std::size_t>(row - 1)] = std::move(bytes);
    }
    if (!summary.lacking.empty())
        return summary;

    for (int row = 1; row < table.RowCount(); ++row) {
        const std::string_view current = table.Cells(TStringTable::ColText, row);
        std::optional<std::string>& bytes = bytesFor[static_cast<std::size_t>(row - 1)];
        if (current == kEndOfFile) {
            ++summary.keptEndOfFile;
        } else if (!bytes) {
            ++summary.untranslated;
        } else if (*bytes == current) {
            ++summary.unchanged;
        } else {
            table.SetCells(TStringTable::ColText, row, std::move(*bytes));
            ++summary.replaced;
        }
    }
    return summary;
}

}  // namespace Exchange

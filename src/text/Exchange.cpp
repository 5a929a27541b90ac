// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exchange.h"

#include <cstdint>
#include <unordered_map>

#include "table/DefLayout.h"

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

std::vector<std::optional<std::string>> TranslationsFor(const TStringTable& table,
                                                        const TStringTable& translated) {
    const std::vector<std::string> theirKeys = KeysOf(translated);
    std::unordered_map<std::string_view, int> rowOf;
    rowOf.reserve(theirKeys.size());
    for (std::size_t i = 0; i < theirKeys.size(); ++i)
        rowOf.emplace(theirKeys[i], static_cast<int>(i) + 1);

    std::vector<std::optional<std::string>> out;
    const std::vector<std::string> keys = KeysOf(table);
    out.reserve(keys.size());
    for (const std::string& key : keys) {
        const auto it = rowOf.find(key);
        if (it == rowOf.end())
            out.emplace_back();
        else
            out.emplace_back(translated.Cells(TStringTable::ColText, it->second));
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

// What a translation becomes in a def file.
struct Encoded {
    std::string bytes;
    QString lacking;  // characters the code page lacks (NUL among them)
    QString dropped;  // characters whose byte the reader drops
    int lossyCharacters = 0;
    int lossyDroppedBytes = 0;
};

void noteOnce(QString& list, QStringView character) {
    if (!list.contains(character))
        list.append(character);
}

// The bytes for a translation. Characters the code page lacks become '?' and
// characters whose byte the reader drops are left out; both are listed, so
// that the caller refuses the text unless it was asked to lose them.
Encoded encodeTranslation(const QString& text, const ByteTable& table) {
    Encoded e;
    e.bytes.resize(static_cast<std::size_t>(text.size()));
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const int b = table[chars[i]];
        if (b < 0 || IsDroppedByte(static_cast<unsigned char>(b)))
            break;
        e.bytes[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    if (i == text.size())
        return e;

    e.bytes.resize(static_cast<std::size_t>(i));
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // No single-byte code page holds a character outside the BMP.
            noteOnce(e.lacking, QStringView(text).mid(i, 2));
            e.bytes.push_back('?');
            ++e.lossyCharacters;
            ++i;
            continue;
        }
        const int b = table[c.unicode()];
        if (b < 0) {
            noteOnce(e.lacking, QStringView(&c, 1));
            e.bytes.push_back('?');
            ++e.lossyCharacters;
        } else if (IsDroppedByte(static_cast<unsigned char>(b))) {
            noteOnce(e.dropped, QStringView(&c, 1));
            ++e.lossyDroppedBytes;
        } else {
            e.bytes.push_back(static_cast<char>(b));
        }
    }
    return e;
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
        Encoded e = encodeTranslation(unit.text, byteOf);
        if (!e.lacking.isEmpty() || !e.dropped.isEmpty()) {
            if (!options.lossy) {
                if (!e.lacking.isEmpty())
                    summary.lacking.push_back({unit.key, e.lacking});
                if (!e.dropped.isEmpty())
                    summary.dropped.push_back({unit.key, e.dropped});
                continue;
            }
            summary.lossyCharacters += e.lossyCharacters;
            summary.lossyDroppedBytes += e.lossyDroppedBytes;
            ++summary.lossyTexts;
        }
        bytesFor[static_cast<std::size_t>(row - 1)] = std::move(e.bytes);
    }
    if (!summary.lacking.empty() || !summary.dropped.empty())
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Exchange.h"

#include <algorithm>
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

KeyOrder::KeyOrder(const TStringTable& table) {
    const int strings = table.StringCount();
    numbered_.reserve(static_cast<std::size_t>(strings));
    occurrences_.assign(static_cast<std::size_t>(strings), 0);
    bool ordered = true;
    for (int row = 1; row <= strings; ++row) {
        // Not a number only in a table no reader produced; its cell stands as is.
        int id = 0;
        if (!table.TryStringIdAt(row, id)) {
            unnumbered_.emplace_back(std::string(table.Cells(TStringTable::ColId, row)), row);
            continue;
        }
        if (!numbered_.empty() && id < numbered_.back().id)
            ordered = false;
        numbered_.push_back({id, row});
    }
    // Def files are mostly in order of their StringIDs already.
    if (!ordered)
        std::sort(numbered_.begin(), numbered_.end(),
                  [](const Numbered& a, const Numbered& b) { return a.id != b.id ? a.id < b.id : a.row < b.row; });
    // Rows of one StringID now stand in file order: the k-th is occurrence k.
    for (std::size_t i = 0; i < numbered_.size(); ++i) {
        const bool repeats = i > 0 && numbered_[i - 1].id == numbered_[i].id;
        occurrences_[static_cast<std::size_t>(numbered_[i].row - 1)] =
            repeats ? occurrences_[static_cast<std::size_t>(numbered_[i - 1].row - 1)] + 1 : 1;
    }
}

std::vector<int> PairedRows(const KeyOrder& table, const KeyOrder& other) {
    std::vector<int> rows(table.occurrences_.size(), 0);
    // Both in order of StringID and occurrence: one walk pairs the k-th
    // string of an ID in one with the k-th in the other.
    const std::vector<KeyOrder::Numbered>& a = table.numbered_;
    const std::vector<KeyOrder::Numbered>& b = other.numbered_;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].id < b[j].id) {
            ++i;
        } else if (b[j].id < a[i].id) {
            ++j;
        } else {
            rows[static_cast<std::size_t>(a[i].row - 1)] = b[j].row;
            ++i;
            ++j;
        }
    }
    // A cell that is not a number is its own key; the first such row pairs.
    for (const auto& [cell, row] : table.unnumbered_) {
        for (const auto& [theirs, theirRow] : other.unnumbered_) {
            if (theirs == cell) {
                rows[static_cast<std::size_t>(row - 1)] = theirRow;
                break;
            }
        }
    }
    return rows;
}

std::vector<std::string> KeysOf(const TStringTable& table) {
    const KeyOrder order(table);
    std::vector<std::string> keys;
    keys.reserve(order.Occurrences().size());
    for (int row = 1; row < table.RowCount(); ++row) {
        const int occurrence = order.Occurrences()[static_cast<std::size_t>(row - 1)];
        const std::string_view cell = table.Cells(TStringTable::ColId, row);
        if (occurrence == 0)
            keys.emplace_back(cell);
        else
            keys.push_back(KeyOf(StringIdOf(cell), occurrence));
    }
    return keys;
}

std::vector<std::optional<std::string>> TranslationsFor(const TStringTable& table,
                                                        const TStringTable& translated) {
    const std::vector<int> rows = PairedRows(KeyOrder(table), KeyOrder(translated));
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

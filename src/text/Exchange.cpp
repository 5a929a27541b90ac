#include "Exchange.h"

#include <unordered_map>

namespace Exchange {

std::string KeyOf(int stringId, int occurrence) {
    std::string key = std::to_string(stringId);
    if (occurrence > 1)
        key += "_" + std::to_string(occurrence);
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
            out.emplace_back(std::string(std::string_view(translated.Cells(TStringTable::ColText, it->second))));
    }
    return out;
}

namespace {

// The bytes for a translation; false (and the characters in `lacking`) when
// the code page cannot hold it. A NUL can never be held: it would end the text.
bool encodeTranslation(const QString& text, const CodePage::Codec& codec, bool lossy, std::string& out,
                       QString& lacking) {
    QString bad;
    const bool complete = codec.Encode(text, out, &bad) && !text.contains(QChar(0));
    if (complete)
        return true;
    if (text.contains(QChar(0)) && !bad.contains(QChar(0)))
        bad.prepend(QChar(0));
    if (!lossy) {
        lacking = bad;
        return false;
    }
    out.clear();
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const int b = c.unicode() == 0 ? -1 : codec.ByteOf(c.unicode());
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
        if (!encodeTranslation(unit.text, codec, options.lossy, bytes, lacking)) {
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

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "CodePage.h"
#include "table/DefFile.h"
#include "table/StringTable.h"

// What the exchange formats (PO, XLIFF, CSV) share: how a string of a def file
// is named outside it, and how translations read from another tool are put
// back into a table.
//
// A string is named by its key: the StringID in decimal ("1200", "-1") for the
// first string of that ID in file order, and "ID_k" for the k-th (k >= 2)
// where an ID repeats ("1200_2"). Keys stay the same when unrelated strings
// are added or removed, and they are made of characters that every tool here
// carries unchanged (no space, '#', ':' or quote).
namespace Exchange {

// The keys of the table's strings, index 0 for row 1.
std::vector<std::string> KeysOf(const TStringTable& table);

// The key of the occurrence-th (from 1) string with this StringID.
std::string KeyOf(int stringId, int occurrence);

// The strings of a table ordered by key, for pairing them with another
// table's without spelling the keys out (a sort of the StringIDs, no hashing
// of texts).
class KeyOrder {
public:
    explicit KeyOrder(const TStringTable& table);
    // Each string's occurrence of its StringID (from 1) in file order, index 0
    // for row 1; 0 where the StringID cell is not a number (its key is then
    // the cell as it stands).
    const std::vector<int>& Occurrences() const { return occurrences_; }

private:
    friend std::vector<int> PairedRows(const KeyOrder& table, const KeyOrder& other);
    struct Numbered {
        int id;
        int row;
    };
    std::vector<Numbered> numbered_;  // by StringID, then row
    std::vector<std::pair<std::string, int>> unnumbered_;  // cells that are not numbers, and their rows
    std::vector<int> occurrences_;
};

// For each string of `table` (index 0 for row 1), the row of `other` holding
// the string of the same key, 0 where there is none: how two tables pair up.
std::vector<int> PairedRows(const KeyOrder& table, const KeyOrder& other);

// The largest translation file (PO, XLIFF, CSV) read, checked on the opened
// file before anything is read. Such a file carries each text of a def file
// at most twice (source and translation), each byte of it as at most three
// bytes of UTF-8: for the largest def file read that is 6 x 256 MB. A quarter
// more covers the lines around each entry and the escapes and markup of
// ordinary texts. A larger file could only be imported into a def file too
// large to be read again, and reading it would take several times its size in
// memory.
inline constexpr std::size_t kTextCopiesInTranslationFile = 2;
inline constexpr std::size_t kMaxUtf8BytesPerTextByte = 3;
inline constexpr std::size_t kMaxTranslationFileBytes =
    kTextCopiesInTranslationFile * kMaxUtf8BytesPerTextByte * kMaxDefFileBytes / 4 * 5;

// The text a def file must keep unchanged; the import never replaces it.
inline constexpr std::string_view kEndOfFile = kGuardedText;

// One unit of a translation file: the key it names and, when it carries a
// usable translation, that text.
struct Unit {
    std::string key;
    bool translated = false;
    QString text;
    int line = 0;  // where it stands in its file, for messages (0: unknown)
};

// A translation that a def file cannot keep as it is: characters the code
// page lacks (or a NUL, which would end the text early), or characters whose
// byte the def reader drops (see IsDroppedByte).
struct Lacking {
    std::string key;
    QString characters;  // each such character once, in order of appearance
};

struct ImportSummary {
    int replaced = 0;      // texts that changed
    int unchanged = 0;     // translated to the text they already had
    int untranslated = 0;  // strings for which the file holds no usable translation
    int keptEndOfFile = 0; // "EndOfFile!" strings, left as they are
    std::vector<std::string> unknownKeys;  // keys of units the table lacks, in file order
    std::vector<Lacking> lacking;          // non-empty: nothing was changed
    std::vector<Lacking> dropped;          // non-empty: nothing was changed
    // With lossy: the characters written as '?' and the bytes left out.
    int lossyCharacters = 0;
    int lossyDroppedBytes = 0;
    int lossyTexts = 0;                    // texts that lost any of them
};

struct ImportOptions {
    // Characters the code page lacks become '?', and characters whose byte
    // the reader drops are left out, instead of failing the import.
    bool lossy = false;
};

// Replaces the text of every string that a unit translates. When a
// translation holds a character the code page cannot hold (or a NUL, which
// would end the text early in the file), or one whose byte the def reader
// drops (so that the text would change at the next read), and options.lossy
// is off, the table is left untouched and summary.lacking and summary.dropped
// list each such string.
ImportSummary ApplyTranslations(TStringTable& table, const std::vector<Unit>& units,
                                const CodePage::Codec& codec, const ImportOptions& options = {});

// The texts of a second table by key, to export as translations beside the
// first table's texts: index 0 for row 1, nullopt where the second table
// lacks the key.
std::vector<std::optional<std::string>> TranslationsFor(const TStringTable& table,
                                                        const TStringTable& translated);

// A failure to read a translation file: what() is one line for the user
// (the program puts the file's name in front).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Exchange

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "table/StringTable.h"

// Carrying a translation over to a new version of its original.
//
// Three def files meet: the old original, its translation, and the new
// original. Strings are paired by key (the StringID, a repeated ID by its
// occurrence; see Exchange.h), never by position. Each string of the new
// original is then
//   kept         its original is the same in both versions and the old
//                translation has it: the translation carries over;
//   changed      its original differs between the versions;
//   new          the old original lacks it;
//   untranslated its original is the same, but the old translation lacks it;
// and each string of the old original that the new one lacks is removed.
// So kept + changed + untranslated + new is the new original's count, and
// kept + changed + untranslated + removed the old one's.
namespace Update {

enum class Status : std::uint8_t { Kept, Changed, New, Untranslated };

struct Comparison {
    // One of each per string of the new original (index 0 for row 1).
    std::vector<Status> status;
    std::vector<int> oldRow;          // its row in the old original, 0 for a new string
    std::vector<int> translationRow;  // its row in the old translation, 0 where that lacks it
    // Rows of the old original whose strings the new one lacks, in file order,
    // and for each the row of its translation (0 where there is none).
    std::vector<int> removedRows;
    std::vector<int> removedTranslationRows;
    // Rows of the old translation whose key the old original lacks: texts that
    // no string of either version pairs with.
    std::vector<int> unpairedTranslationRows;

    int kept = 0;
    int changed = 0;
    int added = 0;
    int untranslated = 0;
    int removed() const { return static_cast<int>(removedRows.size()); }
};

Comparison Compare(const TStringTable& oldOriginal, const TStringTable& oldTranslation,
                   const TStringTable& newOriginal);

struct Options {
    // A changed string keeps its old translation instead of taking the new original.
    bool keepChanged = false;
};

// The new translation: the new original's strings in its order, each with
// the kept translation, or the new original's text where a person must
// translate it (changed without keepChanged, new, untranslated). A string
// whose new original is "EndOfFile!" stays "EndOfFile!", and "EndOfFile!" is
// never carried over as the translation of anything else.
TStringTable Apply(const Comparison& comparison, const TStringTable& oldTranslation, const TStringTable& newOriginal,
                   const Options& options);

// One entry of a file written for the translator (a review file, or an
// export that shows what changed): a string of the new original, how it
// stands, and the texts around it as def bytes.
struct Entry {
    int row = 0;  // in the new original
    Status status = Status::New;
    std::string current;                              // the text the new translation holds
    std::optional<std::string> previousOriginal;      // changed: the old original
    std::optional<std::string> previousTranslation;   // kept and changed: the old translation, when there is one
};

// Entries for the strings that need a person (changed, new, untranslated),
// or for every string when `all`. "EndOfFile!" is only ever listed with `all`.
std::vector<Entry> EntriesFor(const Comparison& comparison, const TStringTable& oldOriginal,
                              const TStringTable& oldTranslation, const TStringTable& newOriginal,
                              const TStringTable& newTranslation, bool all);

}  // namespace Update

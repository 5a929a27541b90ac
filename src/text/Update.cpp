// SPDX-License-Identifier: GPL-3.0-or-later
#include "Update.h"

#include <string_view>

#include "Exchange.h"

namespace Update {
namespace {

std::string_view textOf(const TStringTable& table, int row) { return table.Cells(TStringTable::ColText, row); }

// Rows are numbered from 1 while the Comparison vectors start at 0, so row 1 maps to index 0.
std::size_t at(int row) { return static_cast<std::size_t>(row - 1); }

}  // namespace

Comparison Compare(const TStringTable& oldOriginal, const TStringTable& oldTranslation,
                   const TStringTable& newOriginal) {
    const Exchange::KeyOrder oldKeys(oldOriginal);
    const Exchange::KeyOrder translationKeys(oldTranslation);
    const Exchange::KeyOrder newKeys(newOriginal);

    Comparison c;
    // PairedRows gives, for each row of the first table in order, its row in the second or 0, so
    // oldRow and translationRow are indexed like the new original's rows.
    c.oldRow = Exchange::PairedRows(newKeys, oldKeys);
    c.translationRow = Exchange::PairedRows(newKeys, translationKeys);
    // Per row of the old original, its translation row or 0; used below to find the translations
    // of removed strings and the translation rows nothing pairs with.
    const std::vector<int> translationOfOld = Exchange::PairedRows(oldKeys, translationKeys);
    const int newStrings = newOriginal.StringCount();
    const int oldStrings = oldOriginal.StringCount();
    const int translationStrings = oldTranslation.StringCount();

    c.status.reserve(static_cast<std::size_t>(newStrings));
    // Sized one past the count so a 1-based row indexes it directly; an old row is marked once
    // some new string pairs with it.
    std::vector<bool> oldPaired(static_cast<std::size_t>(oldStrings) + 1, false);
    for (int row = 1; row <= newStrings; ++row) {
        const int oldRow = c.oldRow[at(row)];
        Status status;
        // The tests run in this order, so a string whose text differs counts as Changed even when
        // the old translation lacks it, and only an unchanged text can be Untranslated.
        if (oldRow == 0) {
            status = Status::New;
            ++c.added;
        } else if (textOf(oldOriginal, oldRow) != textOf(newOriginal, row)) {
            status = Status::Changed;
            ++c.changed;
        } else if (c.translationRow[at(row)] == 0) {
            status = Status::Untranslated;
            ++c.untranslated;
        } else {
            status = Status::Kept;
            ++c.kept;
        }
        if (oldRow != 0)
            oldPaired[static_cast<std::size_t>(oldRow)] = true;
        c.status.push_back(status);
    }

    std::vector<bool> translationPaired(static_cast<std::size_t>(translationStrings) + 1, false);
    for (int row = 1; row <= oldStrings; ++row) {
        const int translationRow = translationOfOld[at(row)];
        // A 0 from the pairing lands on the unused slot 0, so no check is needed here.
        translationPaired[static_cast<std::size_t>(translationRow)] = true;
        // An old row that no new string claimed is removed; its translation row, possibly 0, is
        // recorded at the same index of the parallel vector.
        if (!oldPaired[static_cast<std::size_t>(row)]) {
            c.removedRows.push_back(row);
            c.removedTranslationRows.push_back(translationRow);
        }
    }
    for (int row = 1; row <= translationStrings; ++row)
        if (!translationPaired[static_cast<std::size_t>(row)])
            c.unpairedTranslationRows.push_back(row);
    return c;
}

namespace {

// Whether an old translation may stand in the new translation: "EndOfFile!"
// only where the new original ends the file.
bool mayCarry(std::string_view translation, std::string_view newOriginal) {
    return translation != Exchange::kEndOfFile || newOriginal == Exchange::kEndOfFile;
}

}  // namespace

TStringTable Apply(const Comparison& comparison, const TStringTable& oldTranslation, const TStringTable& newOriginal,
                   const Options& options) {
    // A copy shares the new original's bytes; only the texts that differ get
    // storage of their own.
    TStringTable out = newOriginal;
    for (int row = 1; row < newOriginal.RowCount(); ++row) {
        const std::string_view original = textOf(newOriginal, row);
        if (original == Exchange::kEndOfFile)
            continue;
        const Status status = comparison.status[at(row)];
        // New and Untranslated strings never carry, nor Changed ones unless keepChanged; they keep
        // the new original's text from the copy.
        const bool carry = status == Status::Kept || (status == Status::Changed && options.keepChanged);
        const int translationRow = comparison.translationRow[at(row)];
        if (!carry || translationRow == 0)
            continue;
        const std::string_view text = textOf(oldTranslation, translationRow);
        // Past the end-of-file check the original is never "EndOfFile!", so mayCarry here only
        // rejects an old "EndOfFile!" translation; a text equal to the original is skipped so the
        // row keeps sharing the copy's bytes.
        if (mayCarry(text, original) && text != original)
            out.SetCells(TStringTable::ColText, row, std::string(text));
    }
    return out;
}

std::vector<Entry> EntriesFor(const Comparison& comparison, const TStringTable& oldOriginal,
                              const TStringTable& oldTranslation, const TStringTable& newOriginal,
                              const TStringTable& newTranslation, bool all) {
    std::vector<Entry> entries;
    for (int row = 1; row < newOriginal.RowCount(); ++row) {
        const Status status = comparison.status[at(row)];
        const bool endOfFile = textOf(newOriginal, row) == Exchange::kEndOfFile;
        if (!all && (status == Status::Kept || endOfFile))
            continue;
        Entry entry;
        entry.row = row;
        entry.status = status;
        // newTranslation is read at the new original's row, so it must share that row order, as
        // Apply's result does.
        entry.current = std::string(textOf(newTranslation, row));
        if (status == Status::Changed)
            entry.previousOriginal = std::string(textOf(oldOriginal, comparison.oldRow[at(row)]));
        const int translationRow = comparison.translationRow[at(row)];
        if ((status == Status::Kept || status == Status::Changed) && translationRow != 0) {
            const std::string_view text = textOf(oldTranslation, translationRow);
            if (mayCarry(text, textOf(newOriginal, row)))
                entry.previousTranslation = std::string(text);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace Update

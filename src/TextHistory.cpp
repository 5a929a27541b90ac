// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextHistory.h"

#include <utility>

// Only a capacity hint: Make passes the exact row and byte totals, so the Add calls that follow
// never reallocate.
void RowTexts::Reserve(std::size_t rows, std::size_t bytes) {
    rows_.reserve(rows);
    ends_.reserve(rows);
    bytes_.reserve(bytes);
}

// The bytes of all texts are packed back to back, and ends_ keeps each text's cumulative end
// offset; Text(i) reads from ends_[i-1] (0 for the first text) up to ends_[i]. For example,
// Add(4,"ab") then Add(9,"cde") gives bytes "abcde" and ends {2,5}, so Text(1) is substr(2,3) =
// "cde".
void RowTexts::Add(int row, std::string_view text) {
    rows_.push_back(row);
    bytes_.append(text);
    ends_.push_back(bytes_.size());
}

void RowTexts::ShrinkToFit() {
    rows_.shrink_to_fit();
    ends_.shrink_to_fit();
    bytes_.shrink_to_fit();
}

// Capacities are counted, not sizes, so reserved but unused space is included; RecordStep calls
// ShrinkToFit before pushing so that the two agree.
std::size_t RowTexts::MemoryBytes() const {
    return sizeof(*this) + rows_.capacity() * sizeof(int) + ends_.capacity() * sizeof(std::size_t) +
           bytes_.capacity();
}

void WriteTexts(TStringTable& table, const RowTexts& texts) {
    // Each view is copied into its own std::string for SetCells.
    for (std::size_t i = 0; i < texts.Size(); ++i)
        table.SetCells(TStringTable::ColText, texts.Row(i), std::string(texts.Text(i)));
}

std::unique_ptr<TextChangeStep> TextChangeStep::Make(const TStringTable& table, const RowTexts& after,
                                                     TextTarget& target, const QString& name) {
    // Sized first, so that each block is allocated once and exactly.
    std::size_t rows = 0, beforeBytes = 0, afterBytes = 0;
    // First pass: it only counts the rows and bytes that differ. The second loop must skip exactly
    // the same rows, or the reservations stop being exact.
    for (std::size_t i = 0; i < after.Size(); ++i) {
        const std::string_view now = table.Cells(TStringTable::ColText, after.Row(i));
        if (now == after.Text(i))
            continue;
        ++rows;
        beforeBytes += now.size();
        afterBytes += after.Text(i).size();
    }
    // If every row already holds its text, or after is empty, there is no step; ApplyReplace then
    // reports "No text changed".
    if (rows == 0)
        return nullptr;
    RowTexts before, changed;
    before.Reserve(rows, beforeBytes);
    changed.Reserve(rows, afterBytes);
    for (std::size_t i = 0; i < after.Size(); ++i) {
        const std::string_view now = table.Cells(TStringTable::ColText, after.Row(i));
        if (now == after.Text(i))
            continue;
        // before and changed take the rows in after's order, so entry i of each names the same
        // row.
        before.Add(after.Row(i), now);
        changed.Add(after.Row(i), after.Text(i));
    }
    return std::make_unique<TextChangeStep>(target, std::move(before), std::move(changed), name);
}

TextChangeStep::TextChangeStep(TextTarget& target, RowTexts before, RowTexts after, const QString& name,
                               QUndoCommand* parent)
    : QUndoCommand(name, parent), target_(target), before_(std::move(before)), after_(std::move(after)) {}

// Both undo and redo write through the target. TForm1::SetTexts returns at once while recording_
// is set, so the redo that push runs inside RecordStep writes nothing; the table already holds
// those texts. ApplyReplace pushes without that flag, so its redo writes the replacement.
void TextChangeStep::undo() { target_.SetTexts(before_); }

void TextChangeStep::redo() { target_.SetTexts(after_); }

// A count of 0 takes the plural form, giving "… of 0 texts".
QString StepName(const QString& action, std::size_t texts) {
    return texts == 1 ? QStringLiteral("%1 of 1 text").arg(action)
                      : QStringLiteral("%1 of %2 texts").arg(action).arg(texts);
}

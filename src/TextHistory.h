// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QUndoCommand>

#include "table/StringTable.h"

// The history of changes to the main table: every change (a validation, an
// edit in the cell editor, an import, a replace) is one step that keeps the
// changed rows' texts before and after, never a copy of the table.

// Texts of some rows, packed: one block of bytes, and one row number and one
// end offset a text. Rows are added in ascending order.
class RowTexts {
public:
    void Reserve(std::size_t rows, std::size_t bytes);
    void Add(int row, std::string_view text);
    void ShrinkToFit();

    std::size_t Size() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }
    int Row(std::size_t i) const { return rows_[i]; }
    std::string_view Text(std::size_t i) const {
        const std::size_t start = i ? ends_[i - 1] : 0;
        return std::string_view(bytes_).substr(start, ends_[i] - start);
    }
    // The memory it holds, in bytes.
    std::size_t MemoryBytes() const;

private:
    std::vector<int> rows_;
    std::vector<std::size_t> ends_;
    std::string bytes_;
};

// Where a step writes: the main window, which puts each text into its row's
// text cell and shows the change (the grid, the editor box, the current row,
// the "changed" state).
class TextTarget {
public:
    virtual ~TextTarget() = default;
    virtual void SetTexts(const RowTexts& texts) = 0;
};

// Writes each text into its row of table (the plain part of a SetTexts).
void WriteTexts(TStringTable& table, const RowTexts& texts);

// One step of the history: the texts of some rows, before and after. redo()
// writes the texts after (QUndoStack::push calls it), undo() the texts
// before. Its text names it for the Undo and Redo commands, e.g.
// "replace of 312 texts".
class TextChangeStep : public QUndoCommand {
public:
    // The step that gives the rows of `after` their texts there, with the
    // texts they hold in table now as the texts before. Rows whose text is
    // already the same are left out; nullptr when no row would change.
    static std::unique_ptr<TextChangeStep> Make(const TStringTable& table, const RowTexts& after,
                                                TextTarget& target, const QString& name);

    TextChangeStep(TextTarget& target, RowTexts before, RowTexts after, const QString& name,
                   QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

    const RowTexts& Before() const { return before_; }
    const RowTexts& After() const { return after_; }
    // The memory the step keeps, in bytes.
    std::size_t MemoryBytes() const { return sizeof(*this) + before_.MemoryBytes() + after_.MemoryBytes(); }

private:
    TextTarget& target_;
    RowTexts before_;
    RowTexts after_;
};

// A step's name: "<action> of <count> texts" ("replace of 312 texts"), or
// "... of 1 text".
QString StepName(const QString& action, std::size_t texts);

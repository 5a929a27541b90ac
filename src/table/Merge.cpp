// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/Merge.h"

#include <string>

namespace {

// The StringID of one row, converted only when the row changes: the merge
// looks at the same row again on most steps.
class CachedId {
public:
    explicit CachedId(const TStringTable& table) : table_(table) {}
    bool Holds(int row) const { return row == row_; }
    int Value() const { return value_; }
    // The row's cell is known to read as value (it is the same text as a
    // cell that did).
    void Assume(int row, int value) {
        row_ = row;
        value_ = value;
    }
    int At(int row) {
        if (row != row_) {
            value_ = StringIdOf(table_.Cells(TStringTable::ColId, row));
            row_ = row;
        }
        return value_;
    }

private:
    const TStringTable& table_;
    int row_ = -1;
    int value_ = 0;
};

}  // namespace

void MergeByStringId(TStringTable& main, const TStringTable& import, int top, int bottom,
                     MergeResult& result, const MergeStepCallback& onStep) {
    result = MergeResult{};
    const int lastMain = main.RowCount() - 1;
    CachedId mainId(main);
    CachedId importId(import);

    int i = top;
    int m = 1;
    int n = 0;
    while (i <= bottom && m <= lastMain) {
        const int a = mainId.At(m);
        const int b = importId.At(i);
        if (b > a)
            ++m;
        if (b < a)
            ++i;
        if (i <= bottom && m <= lastMain &&
            main.Cells(TStringTable::ColId, m) == import.Cells(TStringTable::ColId, i)) {
            main.SetCells(TStringTable::ColText, m, std::string(import.Cells(TStringTable::ColText, i)));
            // Same text, same number: the next step need not convert it again.
            if (importId.Holds(i))
                mainId.Assume(m, importId.Value());
            ++result.copied;
            if (result.firstRow == 0 || m < result.firstRow)
                result.firstRow = m;
            if (m > result.lastRow)
                result.lastRow = m;
            ++i;
        } else if (a == b) {
            // The same number written differently ("+7" and "7"): the cells
            // do not match, and without this neither row would ever move.
            ++i;
        }
        if (n % 100 == 0 && onStep)
            onStep(n);
        ++n;
        result.steps = n;
    }
}

MergeResult MergeByStringId(TStringTable& main, const TStringTable& import, int top, int bottom,
                            const MergeStepCallback& onStep) {
    MergeResult result;
    MergeByStringId(main, import, top, bottom, result, onStep);
    return result;
}

std::string ImportProgressCaption(int steps) {
    return "Import strings   - " + std::to_string(steps) + " strings examined...";
}

std::string ImportResultStatus(int copied) { return std::to_string(copied) + " strings imported."; }

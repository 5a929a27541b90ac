// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include "table/StringTable.h"

// What an import merge did: the steps taken (pairs of rows examined), the
// texts copied, and the main rows written (first..last, 0 when none).
struct MergeResult {
    int steps = 0;
    int copied = 0;
    int firstRow = 0;
    int lastRow = 0;
};

// Called with the step count n before step n is counted, at n = 0, 100, 200 ...
using MergeStepCallback = std::function<void(int steps)>;

// Copies texts (column 3) of the import rows top..bottom into the main rows
// with the same StringID, in one forward pass over both tables:
//
//   i = top, m = 1, n = 0
//   while i <= bottom and m <= last main row:
//       a = StringID of main row m, b = StringID of import row i (signed 32-bit)
//       if b > a: m += 1        if b < a: i += 1
//       if i <= bottom and the StringID cells of main row m and import row i
//           are the same text (a main row past the end matches nothing):
//           copy the text, i += 1
//       (when a = b but the cells differ as text, "+7" and "7", i += 1, so
//       the merge always moves on)
//       at n = 0, 100, 200 ... report n;  n += 1
//
// Every match is found when both tables are in ascending order of their
// signed StringIDs and the main table has no repeated StringID.
//
// A StringID cell that is not a number stops the merge with ConversionError;
// the texts copied until then stay, and `result` tells what was done.
void MergeByStringId(TStringTable& main, const TStringTable& import, int top, int bottom,
                     MergeResult& result, const MergeStepCallback& onStep = {});

// Convenience form: returns the result (throws as above).
MergeResult MergeByStringId(TStringTable& main, const TStringTable& import, int top, int bottom,
                            const MergeStepCallback& onStep = {});

// The import window's caption while the merge runs:
// "Import strings   - <n> strings examined...".
std::string ImportProgressCaption(int steps);

// The status line after an import: "<copied> strings imported.".
std::string ImportResultStatus(int copied);

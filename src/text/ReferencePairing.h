// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "table/StringTable.h"

// A table beside its reference (the original it was translated from): which
// row of the reference each row of the table shows the original of. Rows
// pair by StringID, a repeated ID by its occurrence (the k-th row of an ID in
// one file pairs with the k-th in the other), the same rule the exchange
// formats and the update use (Exchange::PairedRows).
struct ReferencePairing {
    // By row of the table (index = row; index 0, the header row, is 0): the
    // reference's row of the same key, 0 where the reference lacks it.
    std::vector<int> referenceRow;
    // By row of the reference (index = row; index 0 is 0): the table's row of
    // the same key, 0 where the table lacks it.
    std::vector<int> tableRow;
    // Rows of the reference that no row of the table pairs with (missing from
    // the table), in the reference's file order.
    std::vector<int> missingFromTable;
    // Rows of the table that no row of the reference pairs with (missing from
    // the original), in file order.
    std::vector<int> missingFromReference;

    // The reference's row for a row of the table, 0 for none or a row outside.
    int ReferenceRowOf(int row) const {
        return row > 0 && row < static_cast<int>(referenceRow.size()) ? referenceRow[static_cast<std::size_t>(row)] : 0;
    }
    // The table's row for a row of the reference, 0 for none or a row outside.
    int TableRowOf(int referenceRowNumber) const {
        return referenceRowNumber > 0 && referenceRowNumber < static_cast<int>(tableRow.size())
                   ? tableRow[static_cast<std::size_t>(referenceRowNumber)]
                   : 0;
    }
};

// Pairs every row of table with its row in reference. Linear after a sort of
// the StringIDs (none when the files are in ID order, as most are). Valid
// until either table gains, loses or reorders rows, or a StringID changes;
// texts may change freely.
ReferencePairing PairWithReference(const TStringTable& table, const TStringTable& reference);

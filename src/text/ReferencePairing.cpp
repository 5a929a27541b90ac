// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferencePairing.h"

#include "Exchange.h"

// Each table builds a KeyOrder of its StringIDs, and PairedRows matches the two orders. The result
// is then spread into two row-indexed maps plus the two lists of unpaired rows.
ReferencePairing PairWithReference(const TStringTable& table, const TStringTable& reference) {
    const Exchange::KeyOrder tableKeys(table);
    const Exchange::KeyOrder referenceKeys(reference);
    // PairedRows counts from row 1 at index 0.
    const std::vector<int> paired = Exchange::PairedRows(tableKeys, referenceKeys);

    ReferencePairing p;
    // Both maps are sized by row count so that the index is the row number. Index 0, the header
    // row, stays 0 because both loops start at row 1.
    p.referenceRow.assign(static_cast<std::size_t>(table.RowCount()), 0);
    p.tableRow.assign(static_cast<std::size_t>(reference.RowCount()), 0);
    for (int row = 1; row < table.RowCount(); ++row) {
        // paired counts from row 1, so table row 3 reads paired[2].
        const int theirs = paired[static_cast<std::size_t>(row - 1)];
        p.referenceRow[static_cast<std::size_t>(row)] = theirs;
        if (theirs == 0)
            p.missingFromReference.push_back(row);
        else if (p.tableRow[static_cast<std::size_t>(theirs)] == 0)
            p.tableRow[static_cast<std::size_t>(theirs)] = row;
    }
    // A reference row still at 0 after the first pass had no table row pair with it. Walking in
    // row order keeps missingFromTable in the reference's file order.
    for (int row = 1; row < reference.RowCount(); ++row)
        if (p.tableRow[static_cast<std::size_t>(row)] == 0)
            p.missingFromTable.push_back(row);
    return p;
}

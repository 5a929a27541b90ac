// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tables built in memory for the tests above the reader: each row a
// StringID and a text, numbered as the reader numbers them.

#include <ostream>
#include <string>
#include <vector>

#include "table/StringTable.h"

namespace testdef {

struct Row {
    int id;
    std::string text;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.id << "=\"" << r.text << '"'; }

inline TStringTable tableOf(const std::vector<Row>& rows) {
    TStringTable t(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.SetCells(TStringTable::ColNo, r, PaddedOrdinal(r));
        t.SetCells(TStringTable::ColId, r, std::to_string(rows[i].id));
        t.SetCells(TStringTable::ColPos, r, "0");
        t.SetCells(TStringTable::ColText, r, rows[i].text);
    }
    return t;
}

}  // namespace testdef

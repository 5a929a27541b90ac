// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the def file reader. Whatever the bytes, it must
// either fill the table or throw DefFileError, within bounded memory; a
// refusal must leave the table as it was; and a table it fills must write back
// and read again to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "table/DefFile.h"

namespace {

// The table the bytes give, or the error they give ("" when none).
std::string parse(const uint8_t* data, size_t size, TStringTable& table) {
    NullProgressDisplay progress;
    try {
        ParseDefFile(data, size, table, progress);
    } catch (const DefFileError& e) {
        return e.what();
    }
    return "";
}

bool sameTables(const TStringTable& a, const TStringTable& b) {
    if (a.RowCount() != b.RowCount())
        return false;
    for (int r = 0; r < a.RowCount(); ++r)
        for (int c = 0; c < TStringTable::ColCount; ++c)
            if (a.Cells(c, r) != b.Cells(c, r))
                return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStringTable table(3);
    table.SetCells(3, 1, "before");
    const TStringTable before = table;
    const std::string error = parse(data, size, table);

    if (!error.empty()) {
        // A refused file must leave the table as it was.
        if (!sameTables(table, before))
            std::abort();
        return 0;
    }
    // What was read writes back and reads again to the same texts and IDs.
    NullProgressDisplay progress;
    std::string bytes;
    try {
        bytes = BuildDefFile(table, progress);
    } catch (const DefFileError& e) {
        // Many entries sharing one long text can open and still be too
        // large to save within the reader's limit: refused, never written.
        if (e.cause() != DefFileError::Cause::SaveTooLarge)
            std::abort();
        return 0;
    }
    TStringTable again;
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), again, progress);
    if (again.RowCount() != table.RowCount())
        std::abort();
    for (int r = 1; r < table.RowCount(); ++r)
        if (again.Cells(1, r) != table.Cells(1, r) || again.Cells(3, r) != table.Cells(3, r))
            std::abort();
    return 0;
}

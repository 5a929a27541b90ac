// Feeds arbitrary bytes to the def file reader. Whatever the bytes, it must
// either fill the table or throw DefFileError, within bounded memory, and a
// table it fills must write back and read again to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "table/DefFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NullProgressDisplay progress;
    TStringTable table(3);
    table.SetCells(3, 1, "before");
    try {
        ParseDefFile(data, size, table, progress);
    } catch (const DefFileError&) {
        // A refused file must leave the table as it was.
        if (table.RowCount() != 3 || table.Cells(3, 1) != "before")
            std::abort();
        return 0;
    }
    // What was read writes back and reads again to the same texts and IDs.
    const std::string bytes = BuildDefFile(table, progress);
    TStringTable again;
    ParseDefFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), again, progress);
    if (again.RowCount() != table.RowCount())
        std::abort();
    for (int r = 1; r < table.RowCount(); ++r)
        if (again.Cells(1, r) != table.Cells(1, r) || again.Cells(3, r) != table.Cells(3, r))
            std::abort();
    return 0;
}

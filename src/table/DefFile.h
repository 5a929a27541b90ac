#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <sys/types.h>

#include "table/FileAccess.h"
#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

// Reads the def file into table. On any failure the table is left exactly as
// it was and a DefFileError (or std::bad_alloc) is thrown; progress is hidden.
void LoadDefFile(const std::string& fileName, TStringTable& table, ProgressDisplay& progress);

// Writes the table as a def file, replacing the named file only once every
// byte has reached the disk. On failure the old file is untouched and no
// temporary is left behind.
void SaveToFile(const std::string& fileName, const TStringTable& table, ProgressDisplay& progress);

// Parses def file bytes held in memory (what LoadDefFile does after reading the
// file). Throws DefFileError; reports progress as the reader does.
void ParseDefFile(const unsigned char* data, std::size_t size, TStringTable& out, ProgressDisplay& progress);

// Lays out the def file bytes of a table (what SaveToFile writes).
// Throws ConversionError for a StringID cell that is not a number.
std::string BuildDefFile(const TStringTable& table, ProgressDisplay& progress);

namespace deffile_testing {
// Files of at least this many strings are parsed by two threads (0 restores
// the usual number), so that small files can take that way too.
void SetRowsWorthASecondThread(int rows);
}  // namespace deffile_testing

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "table/FileAccess.h"
#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

// The largest def file we read, and the most its texts may add up to once
// read (each entry's text counted, however many entries share it). A def file
// holds at most 65,535 texts; at a kilobyte each that is 64 MB, and the files
// met in use are a few MB. The limit keeps a hostile or mistaken file from
// taking the memory (or, through shared texts, the time) of the machine. The
// writer holds to it too (DefFileSize), so that every file we write opens
// again; it also keeps every position within the format's 32 bits.
constexpr std::size_t kMaxDefFileBytes = std::size_t{256} << 20;

// What a load left out of the texts: the bytes the reader drops (IsDroppedByte),
// and how many texts lost any. A text shared by several entries counts once
// for each.
struct DroppedBytes {
    std::uint64_t bytes = 0;
    int texts = 0;
};

// Reads the def file into table. On any failure the table is left exactly as
// it was and a DefFileError (or std::bad_alloc) is thrown; progress is hidden.
// When dropped is given, it is set, on success only, to what the reader left
// out.
void LoadDefFile(const std::string& fileName, TStringTable& table, ProgressDisplay& progress,
                 DroppedBytes* dropped = nullptr);

// Writes the table as a def file, replacing the named file only once every
// byte has reached the disk. On failure the old file is untouched and no
// temporary is left behind. A table whose file would pass kMaxDefFileBytes is
// refused before anything is written.
void SaveToFile(const std::string& fileName, const TStringTable& table, ProgressDisplay& progress);

// Parses def file bytes held in memory (what LoadDefFile does after reading the
// file; the table keeps a copy of the bytes). Throws DefFileError and leaves
// out as it was; reports progress as the reader does, and what it dropped as
// LoadDefFile does.
void ParseDefFile(const unsigned char* data, std::size_t size, TStringTable& out, ProgressDisplay& progress,
                  DroppedBytes* dropped = nullptr);

// The size of the def file a table would be written as. Throws DefFileError
// (Cause::SaveTooLarge) when that passes kMaxDefFileBytes, as the reader would
// refuse the file.
std::uint64_t DefFileSize(const TStringTable& table);

// Lays out the def file bytes of a table (what SaveToFile writes).
// Throws ConversionError for a StringID cell that is not a number, and
// DefFileError for a table too large, as DefFileSize does.
std::string BuildDefFile(const TStringTable& table, ProgressDisplay& progress);

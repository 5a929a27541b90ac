// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A look at a def file's own bytes, beside what the reader makes of them:
// what a person checking a file wants to know before trusting a round trip.
// Works over the raw bytes with bounds-checked reads; never throws for any
// input (the reader says whether the file can be read at all).
struct DefCheckReport {
    std::uint64_t fileSize = 0;
    bool headerComplete = false;    // at least the 8 header bytes
    std::uint32_t countField = 0;   // all 32 bits of the count
    std::uint32_t reservedField = 0;  // bytes 4 to 7, which a save writes as 0
    int stringCount = 0;            // what the reader takes: the low 16 bits
    bool indexComplete = false;     // every index entry lies inside the file

    struct RepeatedId {
        std::int32_t id = 0;
        std::vector<int> rows;      // rows (from 1) holding it, in file order
    };
    std::vector<RepeatedId> repeatedIds;  // by first appearance

    std::vector<int> endOfFileRows;       // rows whose text reads "EndOfFile!"

    struct Dropped {
        int row = 0;
        std::int32_t id = 0;
        std::uint64_t count = 0;            // bytes of this text the reader drops
        std::vector<unsigned char> values;  // which byte values, each once, ascending
                                            // (for the first 50 such texts only)
    };
    std::vector<Dropped> dropped;           // texts with dropped bytes, in row order
    std::uint64_t droppedTotal = 0;

    // Laid out the way the writer lays a file out (reserved word 0, texts back
    // to back in order right after the index, nothing the reader drops):
    // saving the file unchanged gives the same bytes.
    bool canonicalLayout = false;
    // All of that but the reserved word: a save changes only bytes 4 to 7.
    bool onlyReservedDiffers = false;
    int textsOutsideFile = 0;               // entries whose text does not end inside the file
};

DefCheckReport CheckDefBytes(const unsigned char* data, std::size_t size);

// What saving the file unchanged would do, in one line for a person:
// "as the writer lays it out (saving it unchanged gives the same bytes)" and
// the ways it can differ.
std::string DescribeLayout(const DefCheckReport& report);

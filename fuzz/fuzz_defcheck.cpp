// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the def file checker (CheckDefBytes). Whatever the
// bytes, it must return without throwing a report that holds together, and
// that agrees with what the reader makes of the same bytes: how many strings,
// how many bytes of each text the reader drops, which texts read
// "EndOfFile!", and whether saving the file unchanged gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "table/DefCheck.h"
#include "table/DefFile.h"
#include "table/DefLayout.h"

namespace {

// Prints the message to stderr, flushes it and aborts, so the fuzzer records a crash together with
// the input that caused it.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\n*** %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

template <class T>
bool ascendingUnique(const std::vector<T>& v) {
    // True when each element is strictly less than the next, so the list is sorted with no
    // repeats; for {1, 3, 3} the pair (3, 3) is found and the result is false.
    return std::adjacent_find(v.begin(), v.end(), [](const T& a, const T& b) { return !(a < b); }) == v.end();
}

// The report alone: its parts agree with one another and with the file's size.
void checkReport(const DefCheckReport& r, std::size_t size) {
    // Checks each field of the report against the size and against the other fields, without
    // reading the bytes themselves.
    if (r.fileSize != size)
        fail("fileSize " + std::to_string(r.fileSize) + " for " + std::to_string(size) + " bytes");
    if (r.headerComplete != (size >= DefLayout::kHeaderBytes))
        fail("headerComplete wrong for " + std::to_string(size) + " bytes");
    if (!r.headerComplete && (r.stringCount != 0 || r.indexComplete || r.canonicalLayout))
        fail("facts about a file without a header");
    // Only the low 16 bits of the count field count as strings; a count field of 0x00010005 must
    // give a stringCount of 5.
    if (r.headerComplete && r.stringCount != static_cast<int>(r.countField & 0xFFFF))
        fail("stringCount is not the count's low 16 bits");
    // The index counts as complete when the file reaches the offset where the entry after the last
    // row would start.
    const bool indexFits = r.headerComplete && size >= DefLayout::IndexEntryOffset(r.stringCount + 1);
    if (r.indexComplete != indexFits)
        fail("indexComplete " + std::to_string(r.indexComplete) + " for an index that " +
             (indexFits ? "fits" : "does not fit"));
    const int n = r.stringCount;
    const auto inRange = [n](int row) { return row >= 1 && row <= n; };

    // Each repeated StringID may appear only once in the report and must name at least two
    // distinct rows in ascending order within 1..stringCount.
    std::unordered_set<std::int32_t> repeated;
    for (const DefCheckReport::RepeatedId& rep : r.repeatedIds) {
        if (!repeated.insert(rep.id).second)
            fail("StringID " + std::to_string(rep.id) + " listed twice as repeated");
        if (rep.rows.size() < 2 || !ascendingUnique(rep.rows) || !std::all_of(rep.rows.begin(), rep.rows.end(), inRange))
            fail("StringID " + std::to_string(rep.id) + ": its rows are not two or more rows of the file in order");
    }
    if (!ascendingUnique(r.endOfFileRows) || !std::all_of(r.endOfFileRows.begin(), r.endOfFileRows.end(), inRange))
        fail("endOfFileRows not rows of the file in order");

    std::uint64_t total = 0;
    std::vector<int> droppedRows;
    // Rows with dropped bytes must come in ascending order, each with a nonzero count that is
    // added to total; only the first 50 entries must list their byte values.
    for (std::size_t k = 0; k < r.dropped.size(); ++k) {
        const DefCheckReport::Dropped& d = r.dropped[k];
        droppedRows.push_back(d.row);
        if (d.count == 0)
            fail("row " + std::to_string(d.row) + " listed with no dropped byte");
        total += d.count;
        if (k < 50 && (d.values.empty() || !ascendingUnique(d.values)))
            fail("row " + std::to_string(d.row) + ": its dropped byte values are not listed once each in order");
        for (const unsigned char b : d.values)
            if (!IsDroppedByte(b))
                fail("row " + std::to_string(d.row) + ": byte " + std::to_string(b) + " listed as dropped");
    }
    if (!ascendingUnique(droppedRows) || !std::all_of(droppedRows.begin(), droppedRows.end(), inRange))
        fail("dropped rows not rows of the file in order");
    if (total != r.droppedTotal)
        fail("droppedTotal " + std::to_string(r.droppedTotal) + " is not the sum " + std::to_string(total));
    // A layout that saving would reproduce exactly cannot have lost bytes, texts past the end of
    // the file or a short index.
    if (r.canonicalLayout && (r.droppedTotal != 0 || r.textsOutsideFile != 0 || !r.indexComplete))
        fail("canonicalLayout for a file with dropped bytes, texts outside it or an incomplete index");
    if (r.textsOutsideFile < 0 || r.textsOutsideFile > n)
        fail("textsOutsideFile " + std::to_string(r.textsOutsideFile) + " of " + std::to_string(n));
}

// The report against the reader's table of the same bytes.
void checkAgainstReader(const DefCheckReport& r, const unsigned char* data, std::size_t size,
                        const TStringTable& table) {
    // The reader's string count must match the checker's, and this is only reached when the reader
    // accepted the file, so an incomplete index also counts as disagreement.
    if (!r.indexComplete || table.StringCount() != r.stringCount)
        fail("the reader took " + std::to_string(table.StringCount()) + " strings, the checker " +
             std::to_string(r.stringCount) + (r.indexComplete ? "" : " with an incomplete index"));
    // Both vectors are indexed by row number, so slot 0 is unused; checkReport has already
    // confirmed that every listed row lies in 1..stringCount.
    std::vector<std::uint64_t> dropped(static_cast<std::size_t>(r.stringCount) + 1, 0);
    for (const DefCheckReport::Dropped& d : r.dropped)
        dropped[static_cast<std::size_t>(d.row)] = d.count;
    std::vector<bool> endOfFile(static_cast<std::size_t>(r.stringCount) + 1, false);
    for (const int row : r.endOfFileRows)
        endOfFile[static_cast<std::size_t>(row)] = true;
    for (int row = 1; row <= r.stringCount; ++row) {
        // The text's offset is read from the row's index entry, four bytes past the entry's start.
        const std::uint32_t offset = DefLayout::LoadU32(data + DefLayout::IndexEntryOffset(row) + 4);
        // A text whose offset lies past the end of the file, or which has no NUL before the end,
        // gets no length check.
        const void* nul = offset < size ? std::memchr(data + offset, 0, size - offset) : nullptr;
        if (!nul)
            continue;  // a text outside the file: the reader decides what it reads
        // The raw length runs from the offset up to the NUL: with offset 100 and a NUL at 110 it
        // is 10, so a text read as 7 bytes needs exactly 3 bytes reported as dropped.
        const std::size_t rawLength = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - data) - offset;
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        if (text.size() + dropped[static_cast<std::size_t>(row)] != rawLength)
            fail("row " + std::to_string(row) + ": " + std::to_string(rawLength) + " bytes in the file, " +
                 std::to_string(text.size()) + " read, the checker says " +
                 std::to_string(dropped[static_cast<std::size_t>(row)]) + " dropped");
        // The checker should mark a row exactly when the reader's text is "EndOfFile!" and no byte
        // of that row was dropped.
        if (endOfFile[static_cast<std::size_t>(row)] != (text == "EndOfFile!" && dropped[static_cast<std::size_t>(row)] == 0))
            fail("row " + std::to_string(row) + ": the checker and the reader disagree on \"EndOfFile!\"");
    }
    // "Saving it unchanged gives the same bytes" exactly when it does.
    NullProgressDisplay progress;
    bool same = false;
    try {
        // A save refused as too large counts as giving other bytes; any other DefFileError escapes
        // the fuzz target and ends the run.
        const std::string saved = BuildDefFile(table, progress);
        same = saved.size() == size && std::memcmp(saved.data(), data, size) == 0;
    } catch (const DefFileError& e) {
        if (e.cause() != DefFileError::Cause::SaveTooLarge)
            throw;
    }
    if (r.canonicalLayout != same)
        fail(std::string("the checker says saving gives ") + (r.canonicalLayout ? "the same" : "other") +
             " bytes; saving gives " + (same ? "the same" : "other") + " bytes");
}

}  // namespace

// The checker runs first and must not throw; a file the reader refuses is checked only on the
// report's own consistency, and an accepted file is also compared with the reader's table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DefCheckReport report;
    try {
        report = CheckDefBytes(data, size);
    } catch (const std::exception& e) {
        fail(std::string("CheckDefBytes threw: ") + e.what());
    }
    checkReport(report, size);

    TStringTable table;
    try {
        NullProgressDisplay progress;
        ParseDefFile(data, size, table, progress);
    } catch (const DefFileError&) {
        return 0;
    }
    checkAgainstReader(report, data, size, table);
    return 0;
}

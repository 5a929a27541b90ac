// SPDX-License-Identifier: GPL-3.0-or-later
#include "DefCheck.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "table/DefLayout.h"
#include "table/StringTable.h"

namespace {

using DefLayout::IndexEntryOffset;
using DefLayout::kHeaderBytes;
using DefLayout::kIndexEntryBytes;

// Which byte values a text drops is looked up for this many texts only: enough
// to show, and bounded when thousands of entries share one long text.
constexpr std::size_t kTextsDescribed = 50;

// Reads 4 little-endian bytes at pos; false when they do not all lie inside.
bool ReadU32(const unsigned char* data, std::size_t size, std::size_t pos, std::uint32_t& out) {
    if (size < 4 || pos > size - 4)
        return false;
    out = DefLayout::LoadU32(data + pos);
    return true;
}

struct Entry {
    std::uint32_t offset = 0;
    int row = 0;
};

}  // namespace

DefCheckReport CheckDefBytes(const unsigned char* data, std::size_t size) {
    DefCheckReport report;
    report.fileSize = size;
    if (!ReadU32(data, size, 0, report.countField) || !ReadU32(data, size, 4, report.reservedField))
        return report;
    report.headerComplete = true;
    report.stringCount = static_cast<int>(report.countField & 0xFFFF);
    const int n = report.stringCount;

    std::vector<std::int32_t> ids;
    std::vector<Entry> entries;
    ids.reserve(static_cast<std::size_t>(n));
    entries.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        std::uint32_t id = 0;
        std::uint32_t offset = 0;
        if (!ReadU32(data, size, IndexEntryOffset(i), id) || !ReadU32(data, size, IndexEntryOffset(i) + 4, offset))
            break;
        ids.push_back(static_cast<std::int32_t>(id));
        entries.push_back({offset, i});
    }
    report.indexComplete = static_cast<int>(entries.size()) == n;

    // Repeated IDs, in order of first appearance.
    std::unordered_map<std::int32_t, std::size_t> firstSeen;
    std::unordered_map<std::int32_t, std::size_t> slotOf;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const auto [it, fresh] = firstSeen.emplace(ids[k], k);
        if (fresh)
            continue;
        auto slot = slotOf.find(ids[k]);
        if (slot == slotOf.end()) {
            slot = slotOf.emplace(ids[k], report.repeatedIds.size()).first;
            report.repeatedIds.push_back({ids[k], {static_cast<int>(it->second) + 1}});
        }
        report.repeatedIds[slot->second].rows.push_back(static_cast<int>(k) + 1);
    }

    // Each text runs from its offset to the next NUL. Texts may share bytes
    // in any way (even start inside one another), so the file is walked once
    // over the offsets in ascending order, with a second cursor for the ends,
    // both only moving forward: linear in the file's size whatever the layout.
    std::vector<Entry> byOffset = entries;
    std::stable_sort(byOffset.begin(), byOffset.end(),
                     [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    struct TextFacts {
        bool ends = false;
        std::uint64_t dropped = 0;
        std::size_t end = 0;
    };
    std::vector<TextFacts> facts(entries.size());
    std::size_t startCursor = 0, endCursor = 0;
    std::uint64_t droppedBeforeStart = 0, droppedBeforeEnd = 0;
    for (const Entry& e : byOffset) {
        TextFacts& f = facts[static_cast<std::size_t>(e.row - 1)];
        if (e.offset >= size)
            continue;
        while (startCursor < e.offset)
            droppedBeforeStart += IsDroppedByte(data[startCursor++]);
        if (endCursor < startCursor) {
            endCursor = startCursor;
            droppedBeforeEnd = droppedBeforeStart;
        }
        while (endCursor < size && data[endCursor] != 0)
            droppedBeforeEnd += IsDroppedByte(data[endCursor++]);
        if (endCursor >= size)
            continue;
        f.ends = true;
        f.end = endCursor;
        f.dropped = droppedBeforeEnd - droppedBeforeStart;
    }

    std::size_t expected = kHeaderBytes + kIndexEntryBytes * entries.size();
    report.canonicalLayout = report.indexComplete && (report.countField >> 16) == 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const TextFacts& f = facts[k];
        if (!f.ends) {
            ++report.textsOutsideFile;
            report.canonicalLayout = false;
            continue;
        }
        const std::size_t start = entries[k].offset;
        if (start != expected)
            report.canonicalLayout = false;
        expected = f.end + 1;
        if (std::string_view(reinterpret_cast<const char*>(data) + start, f.end - start) == kGuardedText)
            report.endOfFileRows.push_back(static_cast<int>(k) + 1);
        if (f.dropped == 0)
            continue;
        report.canonicalLayout = false;
        report.droppedTotal += f.dropped;
        DefCheckReport::Dropped d;
        d.row = static_cast<int>(k) + 1;
        d.id = ids[k];
        d.count = f.dropped;
        if (report.dropped.size() < kTextsDescribed) {
            std::array<bool, 256> present{};
            for (std::size_t p = start; p < f.end; ++p)
                present[data[p]] = present[data[p]] || IsDroppedByte(data[p]);
            for (int b = 0; b < 256; ++b)
                if (present[static_cast<std::size_t>(b)])
                    d.values.push_back(static_cast<unsigned char>(b));
        }
        report.dropped.push_back(std::move(d));
    }
    if (expected != size)
        report.canonicalLayout = false;
    // A save writes 0 in the reserved word, whatever the file held there.
    if (report.reservedField != 0 && report.canonicalLayout) {
        report.canonicalLayout = false;
        report.onlyReservedDiffers = true;
    }
    return report;
}

std::string DescribeLayout(const DefCheckReport& report) {
    if (report.canonicalLayout)
        return "as the writer lays it out (saving it unchanged gives the same bytes)";
    if (report.onlyReservedDiffers) {
        char word[16];
        std::snprintf(word, sizeof word, "0x%08X", static_cast<unsigned>(report.reservedField));
        return std::string("as the writer lays it out, but its reserved word is ") + word +
               " (saving it unchanged writes 0 there)";
    }
    return "not as the writer lays it out (saving it unchanged gives other bytes)";
}

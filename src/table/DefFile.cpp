// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/DefFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "table/DefLayout.h"

namespace {

constexpr const char* kReadBeyondEnd = "Read beyond end of file";

using DefLayout::IndexEntryOffset;
using DefLayout::kHeaderBytes;
using DefLayout::kIndexEntryBytes;

constexpr std::uint32_t kMaxStrings = 0xFFFF;

// A little-endian 32-bit value at pos; the check cannot overflow.
std::uint32_t ReadU32(const unsigned char* data, std::size_t size, std::size_t pos) {
    if (size < 4 || pos > size - 4)
        throw DefFileError(kReadBeyondEnd);
    return DefLayout::LoadU32(data + pos);
}

// Whether a text holds any byte the reader drops.
bool HasDroppedBytes(const unsigned char* text, std::size_t length) {
    bool any = false;
    for (std::size_t k = 0; k < length; ++k)
        any |= IsDroppedByte(text[k]);
    return any;
}

// Counts the bytes of [p, p + length) that end a text or are dropped from one.
std::size_t CountSpecialBytes(const unsigned char* p, std::size_t length) {
    std::size_t total = 0;
    for (std::size_t k = 0; k < length; ++k)
        total += p[k] == 0 || IsDroppedByte(p[k]);
    return total;
}

// Hides progress when the operation ends, however it ends.
class ProgressScope {
public:
    explicit ProgressScope(ProgressDisplay& p) : p_(p) {}
    ~ProgressScope() {
        if (active_)
            p_.ShowProgress(false);
    }
    void finish() {
        active_ = false;
        p_.ShowProgress(false);
    }

private:
    ProgressDisplay& p_;
    bool active_ = true;
};

DefFileError TooLarge() {
    return DefFileError("Not a def file: its texts would take more than " + std::to_string(kMaxDefFileBytes >> 20) +
                        " MB");
}

// Shows "Reading string : <ordinal>" and the share read so far.
class ReadingReport {
public:
    explicit ReadingReport(ProgressDisplay& progress) : progress_(progress) { status_.reserve(kPrefix.size() + 16); }
    void operator()(int i, int n) {
        status_.assign(kPrefix);
        status_ += PaddedOrdinal(i);
        progress_.SetStatus(status_);
        progress_.RepaintStatus();
        progress_.SetGauge(RoundedShare(i, n, 100));
        progress_.RepaintGauge();
    }

private:
    static constexpr std::string_view kPrefix = "Reading string : ";
    ProgressDisplay& progress_;
    std::string status_;
};

// The layout every writer produces: the texts back to back in index order,
// none holding a byte the reader drops. Then each text ends just before the
// next one begins (the last at the first 0x00 after it), and counting over
// a run of texts confirms all their ends at once: the byte before each next
// text is 0x00, and no other byte among them is 0x00 or dropped. This is
// done a block of rows at a time, so that the look at each text's end finds
// the bytes the count has just streamed through still in the cache. Returns
// the texts' lengths for that layout (they add up to less than the file, so
// within the limit), and nothing for any other. The index is known to lie
// inside the file.
std::vector<std::uint32_t> ReadBackToBack(const unsigned char* data, std::size_t size, int n) {
    constexpr int kRowsPerBlock = 256;
    auto offsetOf = [&](int i) { return ReadU32(data, size, IndexEntryOffset(i) + 4); };
    const std::uint32_t lastStart = offsetOf(n);
    if (lastStart >= size)
        return {};
    const void* const lastNul = std::memchr(data + lastStart, 0, size - lastStart);
    if (!lastNul)
        return {};
    const std::size_t end = static_cast<std::size_t>(static_cast<const unsigned char*>(lastNul) - data) + 1;
    auto nextOf = [&](int i) -> std::size_t { return i < n ? offsetOf(i + 1) : end; };

    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(n));
    std::size_t start = offsetOf(1);
    for (int first = 1; first <= n; first += kRowsPerBlock) {
        const int last = std::min(n, first + kRowsPerBlock - 1);
        const std::size_t blockStart = start;
        const std::size_t blockEnd = nextOf(last);
        if (blockEnd <= blockStart || blockEnd > end)
            return {};
        if (CountSpecialBytes(data + blockStart, blockEnd - blockStart) != static_cast<std::size_t>(last - first + 1))
            return {};
        // Texts that follow one another inside the block, each ended by a
        // 0x00: as many as the count found, so those are all there are.
        for (int i = first; i <= last; ++i) {
            const std::size_t next = nextOf(i);
            if (next <= start || next > blockEnd || data[next - 1] != 0)
                return {};
            lengths[static_cast<std::size_t>(i) - 1] = static_cast<std::uint32_t>(next - 1 - start);
            start = next;
        }
    }
    return lengths;
}

// Parses the file's bytes into a fresh table, which keeps them, and swaps it
// with table only when every entry has been read: a failure leaves table as
// it was and gives back all that was taken.
void Parse(std::unique_ptr<unsigned char[]> bytes, std::size_t size, TStringTable& table,
           ProgressDisplay& progress, DroppedBytes* dropped) {
    const unsigned char* const data = bytes.get();
    const std::uint32_t count = ReadU32(data, size, 0);
    ReadU32(data, size, 4);  // reserved
    if (count > kMaxStrings)
        throw DefFileError("Not a def file: it claims " + std::to_string(count) +
                           " strings, more than the 65535 a def file can hold");
    const int n = static_cast<int>(count);
    // The whole index must lie inside the file before anything is reserved.
    if ((size - kHeaderBytes) / kIndexEntryBytes < count)
        throw DefFileError(kReadBeyondEnd);

    TStringTable loaded;
    loaded.SetCells(TStringTable::ColNo, 0, "Str.No");
    loaded.SetCells(TStringTable::ColId, 0, "StringID");
    loaded.SetCells(TStringTable::ColPos, 0, "StringPos");
    loaded.SetCells(TStringTable::ColText, 0, "String Text");
    ReadingReport report(progress);

    TStringTable::FileIndex index;
    index.offset = kHeaderBytes;
    if (n > 0)
        index.lengths = ReadBackToBack(data, size, n);
    if (!index.lengths.empty()) {
        for (int i = 100; i <= n; i += 100)
            report(i, n);
        loaded.AdoptFile(std::move(bytes), size, std::move(index));
        table.swap(loaded);
        if (dropped)
            *dropped = DroppedBytes{};
        return;
    }

    // Each entry's text is found and measured first; the texts that hold
    // bytes the reader drops get a filtered copy of their own only once the
    // texts have been found to stay within the limit in all.
    index.lengths.reserve(count);
    std::vector<int> filtered;
    std::size_t textBytes = 0;
    for (int i = 1; i <= n; ++i) {
        const std::uint32_t offset = ReadU32(data, size, IndexEntryOffset(i) + 4);
        if (offset >= size)
            throw DefFileError(kReadBeyondEnd);
        const unsigned char* const text = data + offset;
        const void* const nul = std::memchr(text, 0, size - offset);
        if (!nul)
            throw DefFileError(kReadBeyondEnd);
        const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - text);
        textBytes += length;
        if (textBytes > kMaxDefFileBytes)
            throw TooLarge();
        index.lengths.push_back(static_cast<std::uint32_t>(length));
        if (HasDroppedBytes(text, length))
            filtered.push_back(i);
        if (i % 100 == 0)
            report(i, n);
    }
    loaded.AdoptFile(std::move(bytes), size, std::move(index));
    DroppedBytes left;
    for (const int i : filtered) {
        const std::string_view text = loaded.Cells(TStringTable::ColText, i);
        std::string kept;
        kept.reserve(text.size());
        for (const char c : text)
            if (!IsDroppedByte(static_cast<unsigned char>(c)))
                kept.push_back(c);
        left.bytes += text.size() - kept.size();
        ++left.texts;
        loaded.SetCells(TStringTable::ColText, i, std::move(kept));
    }
    table.swap(loaded);
    if (dropped)
        *dropped = left;
}

std::string Build(const TStringTable& table, std::uint64_t total, ProgressDisplay& progress) {
    const int n = table.StringCount();
    std::string out(static_cast<std::size_t>(total), '\0');
    DefLayout::StoreU32(out.data(), static_cast<std::uint32_t>(n));

    // First pass: the index, with positions laid out afresh.
    std::uint64_t pos = kHeaderBytes + kIndexEntryBytes * static_cast<std::uint64_t>(n);
    for (int r = 1; r <= n; ++r) {
        char* const entry = out.data() + IndexEntryOffset(r);
        DefLayout::StoreU32(entry, static_cast<std::uint32_t>(StringIdOf(table.Cells(TStringTable::ColId, r))));
        DefLayout::StoreU32(entry + 4, static_cast<std::uint32_t>(pos));
        pos += table.Cells(TStringTable::ColText, r).size() + 1;
        if (r % 100 == 0) {
            progress.SetGauge(RoundedShare(r, n, 50));
            progress.RepaintGauge();
        }
    }
    // Second pass: the texts, back to back, each ended by the 0x00 already there.
    std::size_t w = IndexEntryOffset(n + 1);
    for (int r = 1; r <= n; ++r) {
        const std::string_view text = table.Cells(TStringTable::ColText, r);
        std::memcpy(out.data() + w, text.data(), text.size());
        w += text.size() + 1;
        if (r % 100 == 0) {
            progress.SetStatus("Saving string : " + std::to_string(r));
            progress.SetGauge(RoundedShare(r, n, 50) + 50);
            progress.RepaintGauge();
        }
    }
    return out;
}

}  // namespace

void ParseDefFile(const unsigned char* data, std::size_t size, TStringTable& out, ProgressDisplay& progress) {
    if (size > kMaxDefFileBytes)
        throw DefFileError("Not a def file: it is larger than " + std::to_string(kMaxDefFileBytes >> 20) + " MB");
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    Parse(std::move(copy), size, out, progress, nullptr);
}

void LoadDefFile(const std::string& fileName, TStringTable& table, ProgressDisplay& progress,
                 DroppedBytes* dropped) {
    ProgressScope scope(progress);
    progress.ShowProgress(true);
    progress.SetGauge(0);
    FileBytes bytes = ReadWholeFile(fileName, kMaxDefFileBytes);
    Parse(std::move(bytes.data), bytes.size, table, progress, dropped);
    progress.SetStatus("File loaded");
    scope.finish();
}

std::uint64_t DefFileSize(const TStringTable& table) {
    const int n = table.StringCount();
    std::uint64_t total = kHeaderBytes + kIndexEntryBytes * static_cast<std::uint64_t>(n);
    for (int r = 1; r <= n; ++r)
        total += table.Cells(TStringTable::ColText, r).size() + 1;
    if (total > kMaxSavedBytes)
        throw DefFileError("The texts are too long for a def file: it would take " + std::to_string(total >> 20) +
                           " MB, and its positions reach no further than 4096 MB");
    return total;
}

std::string BuildDefFile(const TStringTable& table, ProgressDisplay& progress) {
    return Build(table, DefFileSize(table), progress);
}

void SaveToFile(const std::string& fileName, const TStringTable& table, ProgressDisplay& progress) {
    // Measured before the target is touched: a table too large is refused
    // before anything is written.
    const std::uint64_t total = DefFileSize(table);
    FileReplacement out(fileName);

    ProgressScope scope(progress);
    progress.SetGauge(0);
    progress.ShowProgress(true);

    out.Write(Build(table, total, progress));
    out.Commit();

    scope.finish();
    progress.SetStatus("File saved successfull");
}

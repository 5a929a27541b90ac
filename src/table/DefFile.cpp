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
using Cause = DefFileError::Cause;

using DefLayout::IndexEntryOffset;
using DefLayout::kHeaderBytes;
using DefLayout::kIndexEntryBytes;

constexpr std::uint32_t kMaxStrings = 0xFFFF;

// Every position of a file within the limit fits the format's 32 bits.
static_assert(kMaxDefFileBytes <= std::uint64_t{0xFFFFFFFF});

// Whether a text (no 0x00 inside) holds a byte the reader drops. A loop of
// this shape, without an early exit, the compiler runs over many bytes at
// once; almost every text has none.
bool HasDroppedBytes(const unsigned char* text, std::size_t length) {
    unsigned char any = 0;
    for (std::size_t k = 0; k < length; ++k)
        any |= static_cast<unsigned char>(IsDroppedByte(text[k]));
    return any != 0;
}

// Whether a byte ends a text (0x00) or is dropped from one, as 1 or 0: the
// bytes up to kLastDroppedByte less the line breaks kept. Comparisons whose
// results are added cost the scan below less than asking IsDroppedByte and
// for 0x00 in turn; the check under it keeps this to the reader's rule.
constexpr unsigned char IsSpecialByte(unsigned char b) {
    return static_cast<unsigned char>((b <= kLastDroppedByte) - IsKeptLineBreak(b));
}
constexpr bool SpecialBytesAreTheEndAndTheDroppedBytes() {
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        if ((IsSpecialByte(c) == 1) != (c == 0 || IsDroppedByte(c)) || IsSpecialByte(c) > 1)
            return false;
    }
    return true;
}
static_assert(SpecialBytesAreTheEndAndTheDroppedBytes());

// Counts the bytes of [p, p + length) that end a text (0x00) or are dropped
// from one. Counted in runs of a fixed length into a byte-wide counter, a
// shape the compiler runs over 16 bytes at once without a loop inside a run;
// a run is short enough that the counter cannot wrap.
std::size_t CountSpecialBytes(const unsigned char* p, std::size_t length) {
    constexpr std::size_t kRun = 240;
    std::size_t total = 0;
    for (; length >= kRun; p += kRun, length -= kRun) {
        unsigned char count = 0;
        for (std::size_t k = 0; k < kRun; ++k)
            count = static_cast<unsigned char>(count + IsSpecialByte(p[k]));
        total += count;
    }
    for (std::size_t k = 0; k < length; ++k)
        total += IsSpecialByte(p[k]);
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

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// A number of bytes with its thousands set apart: 281,018,368.
std::string GroupedDigits(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

// Shows "Reading string : <ordinal>" and the share read so far, for every
// hundredth string, each once and in order: a pass that goes over strings
// already reported (the general read after the fast one gave up) reports
// only those beyond them.
class ReadingReport {
public:
    ReadingReport(ProgressDisplay& progress, int count) : progress_(progress), count_(count) {
        status_.reserve(kPrefix.size() + 16);
    }
    // Strings 1 to last have been read.
    void ReadUpTo(int last) {
        for (; next_ <= last; next_ += kEvery)
            Report(next_);
    }

private:
    static constexpr int kEvery = 100;
    void Report(int i) {
        status_.assign(kPrefix);
        status_ += PaddedOrdinal(i);
        progress_.SetStatus(status_);
        progress_.RepaintStatus();
        progress_.SetGauge(RoundedShare(i, count_, 100));
        progress_.RepaintGauge();
    }

    static constexpr std::string_view kPrefix = "Reading string : ";
    ProgressDisplay& progress_;
    const int count_;
    int next_ = kEvery;  // the next string to report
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
// within the limit), and nothing for any other. Each block's strings are
// reported read once the block is confirmed. The index is known to lie
// inside the file.
std::vector<std::uint32_t> ReadBackToBack(const unsigned char* data, std::size_t size, int n,
                                          ReadingReport& report) {
    constexpr int kRowsPerBlock = 256;
    auto offsetOf = [&](int i) { return DefLayout::LoadU32(data + IndexEntryOffset(i) + 4); };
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
        report.ReadUpTo(last);
    }
    return lengths;
}

// Parses the file's bytes into a fresh table, which keeps them, and swaps it
// with table only when every entry has been read: a failure leaves table as
// it was and gives back all that was taken.
void Parse(std::unique_ptr<unsigned char[]> bytes, std::size_t size, TStringTable& table,
           ProgressDisplay& progress, DroppedBytes* dropped) {
    const unsigned char* const data = bytes.get();
    if (size < kHeaderBytes)
        throw DefFileError(kReadBeyondEnd, Cause::HeaderCutShort, size);
    const std::uint32_t count = DefLayout::LoadU32(data);  // then 4 reserved bytes, not used
    if (count > kMaxStrings)
        throw DefFileError("Not a def file: it claims " + std::to_string(count) +
                               " strings, more than the 65535 a def file can hold",
                           Cause::TooManyStrings, count);
    const int n = static_cast<int>(count);
    // The whole index must lie inside the file before anything is reserved.
    const std::size_t entriesInside = (size - kHeaderBytes) / kIndexEntryBytes;
    if (entriesInside < count) {
        const int firstMissing = static_cast<int>(entriesInside) + 1;
        throw DefFileError(kReadBeyondEnd, Cause::IndexCutShort, IndexEntryOffset(firstMissing), firstMissing);
    }

    TStringTable loaded;
    loaded.SetCells(TStringTable::ColNo, 0, "Str.No");
    loaded.SetCells(TStringTable::ColId, 0, "StringID");
    loaded.SetCells(TStringTable::ColPos, 0, "StringPos");
    loaded.SetCells(TStringTable::ColText, 0, "String Text");
    ReadingReport report(progress, n);

    TStringTable::FileIndex index;
    index.offset = kHeaderBytes;
    if (n > 0)
        index.lengths = ReadBackToBack(data, size, n, report);
    if (!index.lengths.empty()) {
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
        const std::uint32_t offset = DefLayout::LoadU32(data + IndexEntryOffset(i) + 4);
        if (offset >= size)
            throw DefFileError(kReadBeyondEnd, Cause::TextOffsetPastEnd, offset, i);
        const unsigned char* const text = data + offset;
        const void* const nul = std::memchr(text, 0, size - offset);
        if (!nul)
            throw DefFileError(kReadBeyondEnd, Cause::TextWithoutEnd, offset, i);
        const std::size_t length = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - text);
        textBytes += length;
        if (textBytes > kMaxDefFileBytes)
            throw DefFileError("Not a def file: its texts would take more than " +
                                   std::to_string(kMaxDefFileBytes / kMB) + " MB",
                               Cause::TextsTooLarge, offset, i);
        index.lengths.push_back(static_cast<std::uint32_t>(length));
        if (HasDroppedBytes(text, length))
            filtered.push_back(i);
        report.ReadUpTo(i);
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

void ParseDefFile(const unsigned char* data, std::size_t size, TStringTable& out, ProgressDisplay& progress,
                  DroppedBytes* dropped) {
    if (size > kMaxDefFileBytes)
        throw DefFileError("Not a def file: it is larger than " + std::to_string(kMaxDefFileBytes / kMB) + " MB",
                           Cause::FileTooLarge, size);
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    Parse(std::move(copy), size, out, progress, dropped);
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
    // Whole megabytes rounded up: a file one byte over the limit reads as over it.
    if (total > kMaxDefFileBytes)
        throw DefFileError("Too large to save as a def file: it would take " +
                               std::to_string((total + kMB - 1) / kMB) + " MB (" + GroupedDigits(total) +
                               " bytes), and a def file may take at most " + std::to_string(kMaxDefFileBytes / kMB) +
                               " MB",
                           Cause::SaveTooLarge, total);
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

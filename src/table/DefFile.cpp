#include "table/DefFile.h"
#include "table/Worker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kReadBeyondEnd = "Read beyond end of file";

// Decoded texts of one file may not exceed this many bytes (texts may be
// shared between entries, so a small file could otherwise ask for gigabytes).
constexpr std::size_t kMinTextBudget = std::size_t{64} << 20;

// No def file is read beyond this size.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 40;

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

// Bounds-checked little-endian reads over the file's bytes.
class Cursor {
public:
    Cursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t u32At(std::size_t pos) const {
        if (size_ < 4 || pos > size_ - 4)
            throw DefFileError(kReadBeyondEnd);
        const unsigned char* p = data_ + pos;
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

// A byte the reader drops: 0x01..0x14 and 0xFF (0x00 ends the text).
inline bool isDropped(unsigned char b) { return static_cast<unsigned char>(b + 1) < 0x16; }

// Finds the NUL that ends the text at p (nullptr when the bytes up to end hold
// none) and tells whether any byte before it is one the reader drops. One pass,
// sixteen bytes at a time: a byte b is "special" when b + 1 < 0x16, which takes
// in both the NUL and the dropped bytes.
const unsigned char* scanText(const unsigned char* p, const unsigned char* end, bool& hasDropped) {
    hasDropped = false;
#ifdef __SSE2__
    const __m128i one = _mm_set1_epi8(1);
    const __m128i limit = _mm_set1_epi8(0x15);
    while (end - p >= 16) {
        const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), one);
        // Unsigned v <= 0x15 exactly when min(v, 0x15) == v.
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
        if (mask != 0) {
            const unsigned char* q = p + __builtin_ctz(static_cast<unsigned>(mask));
            if (*q == 0)
                return q;
            // A dropped byte: note it and find the end the plain way.
            hasDropped = true;
            return static_cast<const unsigned char*>(std::memchr(q, 0, static_cast<std::size_t>(end - q)));
        }
        p += 16;
    }
#endif
    for (; p != end; ++p) {
        if (*p == 0)
            return p;
        if (isDropped(*p))
            hasDropped = true;
    }
    return nullptr;
}

// Counts, in [p, end), the NUL bytes and the bytes the reader drops. Sixteen
// byte counters per kind, added up before they can overflow.
void countSpecial(const unsigned char* p, const unsigned char* end, std::size_t& nuls, std::size_t& dropped) {
    std::size_t zero = 0, special = 0;
#ifdef __SSE2__
    const __m128i one = _mm_set1_epi8(1);
    const __m128i limit = _mm_set1_epi8(0x15);
    const __m128i none = _mm_setzero_si128();
    while (end - p >= 16) {
        __m128i zeros = none, specials = none;
        for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i v = _mm_add_epi8(raw, one);
            // A match is 0xFF, so subtracting it adds one.
            specials = _mm_sub_epi8(specials, _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
            zeros = _mm_sub_epi8(zeros, _mm_cmpeq_epi8(raw, none));
        }
        const __m128i z = _mm_sad_epu8(zeros, none);
        const __m128i sp = _mm_sad_epu8(specials, none);
        zero += static_cast<std::size_t>(_mm_cvtsi128_si32(z)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(z, 8)));
        special += static_cast<std::size_t>(_mm_cvtsi128_si32(sp)) +
                   static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sp, 8)));
    }
#endif
    for (; p != end; ++p) {
        zero += *p == 0;
        special += static_cast<unsigned char>(*p + 1) < 0x16;
    }
    nuls = zero;
    dropped = special - zero;
}

// The layout every writer produces: the texts back to back in index order,
// none holding a byte the reader drops. Then one pass over the texts tells
// every length, instead of a search for each text's end. Measures the texts
// of entries first..last (1-based, of n) that way and makes room for them in
// the table's rows (at most the file's size in all, even when the layout
// turns out otherwise); returns false (and the caller looks at each text on
// its own) for any other layout. The index has been checked to lie inside
// the file.
bool measureBackToBack(const unsigned char* data, std::size_t size, int first, int last, int n,
                       std::vector<std::uint32_t>& lengths, TStringTable& table) {
    auto offsetOf = [data](int i) {
        const unsigned char* e = data + 8 + 8 * static_cast<std::size_t>(i - 1) + 4;
        return std::uint32_t{e[0]} | (std::uint32_t{e[1]} << 8) | (std::uint32_t{e[2]} << 16) |
               (std::uint32_t{e[3]} << 24);
    };
    std::uint32_t offset = offsetOf(first);
    const std::uint32_t start = offset;
    if (offset >= size)
        return false;
    // The end of each text but the very last is told by the next entry.
    const int bounded = last < n ? last : n - 1;
    for (int i = first; i <= bounded; ++i) {
        const std::uint32_t next = offsetOf(i + 1);
        if (next <= offset || next >= size)
            return false;
        // The byte before each next text is a NUL; ask for those ahead of time.
        if (i + 16 <= bounded)
            __builtin_prefetch(data + std::clamp<std::size_t>(offsetOf(i + 17), 1, size) - 1);
        if (data[next - 1] != 0 || next - 1 - offset > 0x7FFFFFFFu)
            return false;
        lengths[static_cast<std::size_t>(i - 1)] = next - 1 - offset;
        if (i + 8 <= bounded)
            __builtin_prefetch(&table.RowRef(i + 8)[3]);
        table.RowRef(i)[3].reserve(next - 1 - offset);
        offset = next;
    }
    // Exactly one NUL per text, and no dropped bytes.
    std::size_t nuls = 0, dropped = 0;
    countSpecial(data + start, data + offset, nuls, dropped);
    if (nuls != static_cast<std::size_t>(bounded - first + 1) || dropped != 0)
        return false;
    if (last == n) {
        bool lastDropped = false;
        const unsigned char* nul = scanText(data + offset, data + size, lastDropped);
        if (!nul || lastDropped || nul - (data + offset) > 0x7FFFFFFF)
            return false;
        lengths[static_cast<std::size_t>(n - 1)] = static_cast<std::uint32_t>(nul - (data + offset));
        table.RowRef(n)[3].reserve(lengths[static_cast<std::size_t>(n - 1)]);
    }
    return true;
}

// Makes room for the texts of rows first..last, so that filling them cannot fail.
void reserveTexts(TStringTable& table, const std::vector<std::uint32_t>& lengths, int first, int last) {
    for (int i = first; i <= last; ++i)
        table.RowRef(i)[3].reserve(lengths[static_cast<std::size_t>(i - 1)] & 0x7FFFFFFFu);
}

void putU32(std::string& out, std::size_t pos, std::uint32_t v) {
    out[pos] = static_cast<char>(v & 0xFF);
    out[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
    out[pos + 2] = static_cast<char>((v >> 16) & 0xFF);
    out[pos + 3] = static_cast<char>((v >> 24) & 0xFF);
}

// The worker kept from one large load to the next: starting a thread takes
// about as long as reading a megabyte. One load at a time has it (a flag, not
// a mutex: a load inside another on the same thread just does without).
std::atomic<bool> g_keptWorkerTaken{false};
std::optional<Worker> g_keptWorker;

// A worker for one load, asked for once the load knows it is worth one: the
// kept worker when it is free, otherwise one of the load's own; none on a
// machine with one processor, or when no thread is to be had.
class WorkerLease {
public:
    WorkerLease() = default;
    WorkerLease(const WorkerLease&) = delete;
    WorkerLease& operator=(const WorkerLease&) = delete;
    ~WorkerLease() {
        if (kept_)
            g_keptWorkerTaken.store(false, std::memory_order_release);
    }

    Worker* Get() {
        static const bool severalProcessors = std::thread::hardware_concurrency() != 1;
        if (!asked_ && severalProcessors) {
            asked_ = true;
            kept_ = !g_keptWorkerTaken.exchange(true, std::memory_order_acquire);
            std::optional<Worker>& slot = kept_ ? g_keptWorker : own_;
            if (!slot) {
                try {
                    slot.emplace();
                } catch (const std::system_error&) {
                }
            }
            worker_ = slot ? &*slot : nullptr;
        }
        return worker_;
    }
    // The worker already at hand, if any.
    Worker* Held() const { return worker_; }

private:
    bool asked_ = false;
    bool kept_ = false;
    std::optional<Worker> own_;
    Worker* worker_ = nullptr;
};

}  // namespace

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v so that they end at end, at least minWidth of
// them (zero-padded); returns where they start.
char* putDigits(char* end, std::uint32_t v, int minWidth) {
    char* p = end;
    while (v >= 100) {
        const std::uint32_t pair = (v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
    }
    if (v >= 10) {
        *--p = kDigitPairs[v * 2 + 1];
        *--p = kDigitPairs[v * 2];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    while (end - p < minWidth)
        *--p = '0';
    return p;
}

// Copies a short run of bytes (at most 16) without a library call: two
// overlapping moves of the widest size that fits.
inline void copyShort(char* dst, const char* src, std::size_t len) {
    if (len >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + len - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + len - 8, &tail, 8);
    } else if (len >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + len - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + len - 4, &tail, 4);
    } else {
        for (std::size_t k = 0; k < len; ++k)
            dst[k] = src[k];
    }
}

// Writes the decimal form of a number into a cell, at least minWidth digits
// (zero-padded). The longest fits inside the string's own buffer, so this
// does not allocate. The fill runs this three times a row, so it stays off
// the general formatting path.
void setDecimal(std::string& cell, std::uint32_t magnitude, bool negative, int minWidth = 0) {
    char buf[16];
    char* const end = buf + sizeof buf;
    char* p = putDigits(end, magnitude, minWidth);
    if (negative)
        *--p = '-';
    const std::size_t len = static_cast<std::size_t>(end - p);
    // Reading a file over one of the same size mostly leaves the numbers as
    // long as they were: then the digits simply go over the old ones.
    if (cell.size() == len)
        copyShort(cell.data(), p, len);
    else
        cell.assign(p, len);
}

}  // namespace

// Below this many strings a second thread costs more than it saves.
constexpr int kRowsWorthASecondThread = 8192;
std::atomic<int> g_rowsWorthASecondThread{kRowsWorthASecondThread};

void deffile_testing::SetRowsWorthASecondThread(int rows) {
    g_rowsWorthASecondThread.store(rows > 0 ? rows : kRowsWorthASecondThread, std::memory_order_relaxed);
}

namespace {

// Sets a table back to its row count unless the operation went through.
class RowCountGuard {
public:
    RowCountGuard(TStringTable& table, int rows) : table_(table), rows_(rows) {}
    ~RowCountGuard() {
        if (active_)
            table_.SetRowCount(rows_);
    }
    void dismiss() { active_ = false; }

private:
    TStringTable& table_;
    int rows_;
    bool active_ = true;
};

// The rows in blocks of 100 (the last may be shorter), handed out from both
// ends: the front to the thread that reports the progress, so that the rows
// before any it reports are all done, the back to the other.
class Blocks {
public:
    explicit Blocks(int rows) : state_(static_cast<std::uint32_t>((rows + 99) / 100)) {}
    // The next block from the front, or -1 when none is left.
    int TakeFront() { return take(true); }
    // The next block from the back, or -1 when none is left.
    int TakeBack() { return take(false); }

private:
    int take(bool fromFront) {
        std::uint32_t s = state_.load(std::memory_order_relaxed);
        for (;;) {
            const std::uint32_t front = s >> 16, back = s & 0xFFFF;
            if (front >= back)
                return -1;
            const std::uint32_t next = fromFront ? ((front + 1) << 16) | back : (front << 16) | (back - 1);
            if (state_.compare_exchange_weak(s, next))
                return static_cast<int>(fromFront ? front : back - 1);
        }
    }
    std::atomic<std::uint32_t> state_;  // front << 16 | back
};

void parseInto(const unsigned char* data, std::size_t size, TStringTable& table, ProgressDisplay& progress,
               Worker* worker) {
    const Cursor cur(data, size);
    // Header: the count is 32 bits on disk; the format holds at most 65,535.
    const std::uint32_t count = cur.u32At(0);
    cur.u32At(4);
    if (count > 0xFFFF)
        throw DefFileError("Not a def file: it claims " + std::to_string(count) +
                           " strings, more than the 65535 a def file can hold");
    const int n = static_cast<int>(count);
    // The whole index must lie inside the file before anything is reserved.
    if ((size - 8) / 8 < static_cast<std::size_t>(n))
        throw DefFileError(kReadBeyondEnd);

    // The whole file is checked before the table changes, so that nothing can
    // fail once it does: every text must end inside the file, and all texts
    // together must stay within the budget. Meanwhile the table may gain empty
    // rows and room in its cells; its contents stay as they are, and a failure
    // sets the row count back.
    std::vector<std::uint32_t> lengths(static_cast<std::size_t>(n));  // high bit: has dropped bytes
    const int oldRows = table.RowCount();
    if (n + 1 > oldRows)
        table.SetRowCount(n + 1);
    RowCountGuard guard(table, oldRows);

    // With a worker, each thread measures half of the texts and makes room
    // for them.
    const int split = worker ? n / 2 : n;
    bool theirsFit = true;
    std::optional<WorkerJob> theirs;
    if (worker && split < n)
        theirs.emplace(*worker, [&] {
            theirsFit = measureBackToBack(data, size, split + 1, n, n, lengths, table);
        });
    bool measured = n == 0 || measureBackToBack(data, size, 1, split, n, lengths, table);
    if (theirs) {
        theirs->Wait();
        theirs.reset();
        measured = measured && theirsFit;
    }
    if (!measured) {
        // Some other layout: each text on its own, within the budget.
        const std::size_t budget = std::max(kMinTextBudget, size * 4);
        std::size_t used = 0;
        for (int i = 1; i <= n; ++i) {
            const std::size_t entry = 8 + 8 * static_cast<std::size_t>(i - 1);
            const std::uint32_t offset = cur.u32At(entry + 4);
            if (offset >= size)
                throw DefFileError(kReadBeyondEnd);
            const unsigned char* start = data + offset;
            bool dropped = false;
            const unsigned char* nul = scanText(start, data + size, dropped);
            if (!nul)
                throw DefFileError(kReadBeyondEnd);
            const std::size_t len = static_cast<std::size_t>(nul - start);
            used += len;
            if (used > budget || len > 0x7FFFFFFFu)
                throw DefFileError("Not a def file: its texts would take more than " +
                                   std::to_string(budget >> 20) + " MB");
            lengths[static_cast<std::size_t>(i - 1)] =
                static_cast<std::uint32_t>(len) | (dropped ? 0x80000000u : 0u);
        }
        reserveTexts(table, lengths, 1, n);
    }

    // From here on nothing fails: every cell fits the room made above
    // (numbers and captions are short enough to need no allocation).
    guard.dismiss();
    TStringTable::Row& header = table.RowRef(0);
    header[0] = "Str.No";
    header[1] = "StringID";
    header[2] = "StringPos";
    header[3] = "String Text";

    auto fillRows = [&](int first, int last) {
        for (int i = first; i <= last; ++i) {
            const std::size_t entry = 8 + 8 * static_cast<std::size_t>(i - 1);
            const std::uint32_t id = cur.u32At(entry);
            const std::uint32_t offset = cur.u32At(entry + 4);
            const std::uint32_t packed = lengths[static_cast<std::size_t>(i - 1)];
            const std::size_t len = packed & 0x7FFFFFFFu;
            const unsigned char* start = data + offset;

            // The rows and their texts lie far apart in memory: ask for them early.
            if (i + 16 <= last) {
                __builtin_prefetch(&table.RowRef(i + 16)[0], 1);
                __builtin_prefetch(&table.RowRef(i + 16)[3], 1);
            }
            if (i + 8 <= last)
                __builtin_prefetch(table.RowRef(i + 8)[3].data(), 1);
            TStringTable::Row& row = table.RowRef(i);
            std::string& text = row[3];
            if (!(packed & 0x80000000u)) {
                text.assign(reinterpret_cast<const char*>(start), len);
            } else {
                text.clear();
                for (std::size_t k = 0; k < len; ++k)
                    if (!isDropped(start[k]))
                        text.push_back(static_cast<char>(start[k]));
            }
            setDecimal(row[0], static_cast<std::uint32_t>(i), false, 4);
            // The StringID is signed: FF FF FF FF shows as -1.
            const bool negativeId = (id & 0x80000000u) != 0;
            setDecimal(row[1], negativeId ? 0u - id : id, negativeId);
            setDecimal(row[2], offset, false);
        }
    };
    auto report = [&](int i) {
        progress.SetStatus("Reading string : " + table.Cells(0, i));
        progress.RepaintStatus();
        progress.SetGauge(RoundedShare(i, n, 100));
        progress.RepaintGauge();
    };

    // The rows are filled in blocks of 100 taken from the front by this
    // thread, which reports the progress after each (every 100 rows, in
    // order), and from the back by the worker, until they meet. The two write
    // rows that lie apart, and nothing else changes meanwhile.
    Blocks blocks(n);
    auto fillBlock = [&](int b) { fillRows(b * 100 + 1, std::min(b * 100 + 100, n)); };
    std::optional<WorkerJob> theirFill;
    if (worker && n > 0)
        theirFill.emplace(*worker, [&] {
            for (int b = blocks.TakeBack(); b >= 0; b = blocks.TakeBack())
                fillBlock(b);
        });
    int done = 0;  // rows done from the front
    for (int b = blocks.TakeFront(); b >= 0; b = blocks.TakeFront()) {
        fillBlock(b);
        done = std::min(b * 100 + 100, n);
        if (done % 100 == 0)
            report(done);
    }
    if (theirFill) {
        theirFill->Wait();
        for (int i = done / 100 * 100 + 100; i <= n; i += 100)
            report(i);
    }
    table.SetRowCount(n + 1);
}

// The worker for parsing: for many strings, or for more than a few when the
// reading already had one.
Worker* parsingWorker(const unsigned char* data, std::size_t size, WorkerLease& workers) {
    if (size < 4)
        return nullptr;
    const std::uint32_t count = Cursor(data, size).u32At(0);
    if (count >= static_cast<std::uint32_t>(g_rowsWorthASecondThread.load(std::memory_order_relaxed)))
        return workers.Get();
    return count >= 100 ? workers.Held() : nullptr;
}

}  // namespace

void ParseDefFile(const unsigned char* data, std::size_t size, TStringTable& table, ProgressDisplay& progress) {
    WorkerLease workers;
    parseInto(data, size, table, progress, parsingWorker(data, size, workers));
}

void LoadDefFile(const std::string& fileName, TStringTable& table, ProgressDisplay& progress) {
    ProgressScope scope(progress);
    progress.ShowProgress(true);
    progress.SetGauge(0);
    // A large file is read and parsed by two threads.
    WorkerLease workers;
    const FileBytes bytes = ReadWholeFile(fileName, kMaxFileBytes);
    parseInto(bytes.data.get(), bytes.size, table, progress, parsingWorker(bytes.data.get(), bytes.size, workers));
    progress.SetStatus("File loaded");
    scope.finish();
}

std::string BuildDefFile(const TStringTable& table, ProgressDisplay& progress) {
    const int n = table.RowCount() - 1;
    std::size_t total = 8 + 8 * static_cast<std::size_t>(n);
    for (int r = 1; r <= n; ++r)
        total += table.Cells(3, r).size() + 1;

    std::string out(total, '\0');
    putU32(out, 0, static_cast<std::uint32_t>(n));

    // First pass: the index, with positions laid out afresh.
    std::uint64_t pos = (static_cast<std::uint64_t>(n) + 1) * 8;
    for (int r = 1; r <= n; ++r) {
        const std::size_t entry = 8 + 8 * static_cast<std::size_t>(r - 1);
        putU32(out, entry, static_cast<std::uint32_t>(StringIdOf(table.Cells(1, r))));
        putU32(out, entry + 4, static_cast<std::uint32_t>(pos));
        pos += table.Cells(3, r).size() + 1;
        if (r % 100 == 0) {
            progress.SetGauge(RoundedShare(r, n, 50));
            progress.RepaintGauge();
        }
    }
    // Second pass: the texts, back to back, each ended by 0x00.
    std::size_t w = 8 + 8 * static_cast<std::size_t>(n);
    for (int r = 1; r <= n; ++r) {
        const std::string& text = table.Cells(3, r);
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

void SaveToFile(const std::string& fileName, const TStringTable& table, ProgressDisplay& progress) {
    FileReplacement out(fileName);

    ProgressScope scope(progress);
    progress.SetGauge(0);
    progress.ShowProgress(true);

    out.Write(BuildDefFile(table, progress));
    out.Commit();

    scope.finish();
    progress.SetStatus("File saved successfull");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextChecks.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <type_traits>

#include "Placeholders.h"

namespace TextChecks {

namespace {

// One row of the table of checks: its enum value, its command-line name, how serious its finding
// is, and whether it compares against a reference text.
struct CheckInfo {
    Check check;
    std::string_view name;
    Severity severity;
    bool needsOriginal;
};

// The one table of the checks' names and kinds; AllChecks() follows it.
constexpr std::array<CheckInfo, kCheckCount> kChecks{{
    {Check::Spaces, "spaces", Severity::Warning, true},
    {Check::DoubledSpaces, "doubled-spaces", Severity::Warning, false},
    {Check::LineBreaks, "line-breaks", Severity::Warning, true},
    {Check::Placeholders, "placeholders", Severity::Error, true},
    {Check::Punctuation, "punctuation", Severity::Warning, true},
    {Check::Growth, "growth", Severity::Warning, true},
    {Check::Guarded, "guarded", Severity::Error, true},
    {Check::Untranslated, "untranslated", Severity::Status, true},
}};

// Indexes kChecks by the enum's value, so kChecks must list the checks in the enum's own order, as
// it does.
const CheckInfo& infoOf(Check check) { return kChecks[static_cast<std::size_t>(check)]; }

// Strips spaces and tabs only, at both ends; a text of blanks only gives an empty view.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Calls found(start, length) for each placeholder of s, in order: a text's
// characters or a def file's bytes, as the grammar is ASCII. Every
// placeholder starts at a '%' or a '{'; given how many of them s holds, the
// scan stops after the last.
template <typename Char, typename Found>
void forEachPlaceholder(std::basic_string_view<Char> s, Found found, std::size_t marks = std::string_view::npos) {
    const std::size_t n = s.size();
    // Widens through the unsigned type, so a def-file byte above 0x7F becomes 0x80 to 0xFF rather
    // than a negative value, and the ASCII comparisons stay exact.
    const auto c = [&s](std::size_t k) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(s[k])); };
    std::size_t i = 0;
    // marks counts down the '%' and '{' still ahead; at zero the scan stops early, and the default
    // npos means no limit.
    while (i < n && marks > 0) {
        while (i < n && c(i) != U'%' && c(i) != U'{')
            ++i;
        if (i == n)
            return;
        std::size_t len = 0;
        // After '%': "%%" takes two, then a printf spec of the length PrintfLengthIn gives, then
        // "%1" to "%9" take two; a lone '%' at the end takes none.
        if (c(i) == U'%' && i + 1 < n) {
            if (c(i + 1) == U'%')
                len = 2;
            else if (const std::size_t printf = Placeholders::PrintfLengthIn(s, i))
                len = printf;
            else if (c(i + 1) >= U'1' && c(i + 1) <= U'9')
                len = 2;
        } else if (c(i) == U'{') {
            // One or two digits in braces: "{0}" has length 3 and "{12}" length 4, while "{123}",
            // "{}" and "{name}" are not found.
            std::size_t k = i + 1;
            while (k < n && k - i <= 2 && isDigit(c(k)))
                ++k;
            if (k > i + 1 && k < n && c(k) == U'}')
                len = k + 1 - i;
        }
        // A placeholder holds one mark, or two as "%%".
        const std::size_t passed = len == 2 && c(i + 1) == U'%' ? 2 : 1;
        // Saturates at zero instead of wrapping.
        marks = marks > passed ? marks - passed : 0;
        if (len > 0) {
            found(i, len);
            i += len;
        } else {
            // An unmatched mark such as "%z" steps on by one character, so the scan always
            // advances.
            ++i;
        }
    }
}

// The placeholders of s, where the first of its marks ('%' or '{') stands at
// from (-1: none).
void scanPlaceholders(std::string_view s, std::vector<std::string_view>& out, std::ptrdiff_t from, std::size_t marks) {
    // out is cleared first, so a reused vector holds only this text's placeholders.
    out.clear();
    if (from < 0)
        return;
    // Scanning from the first mark skips the bytes before it; the views point into s, so s must
    // outlive out.
    const std::string_view rest = s.substr(static_cast<std::size_t>(from));
    forEachPlaceholder(rest, [&](std::size_t at, std::size_t len) { out.push_back(rest.substr(at, len)); }, marks);
}

enum Ending : std::uint8_t { kNoEnding, kStop, kColon, kExclamation, kQuestion, kEllipsis };

// The kind of ending punctuation a character is; the ellipsis of three
// stops is found from the text.
Ending endingKindOf(char16_t ch) {
    // Maps one character to its kind; a character that is not listed ends nothing, and the byte
    // tables built from the code page can only ever hold characters that page has.
    switch (ch) {
    case 0x2026: return kEllipsis;
    case u'.': case 0x3002: case 0xFF0E: case 0xFF61: case 0x0964: case 0x06D4: return kStop;
    case u':': case 0xFF1A: return kColon;
    case u'!': case 0xFF01: return kExclamation;
    case u'?': case 0xFF1F: case 0x061F: case 0x037E: return kQuestion;
    default: return kNoEnding;
    }
}

// Up to a dozen characters before position at, on its line: where a
// message points in the text. Never a control character, so that a message
// stays one line (a byte above ASCII never shows as one below 0x20).
std::string_view wordsBefore(std::string_view s, std::size_t at) {
    constexpr std::size_t kShown = 12;
    std::size_t from = at;
    // Goes back at most twelve bytes and stops at any byte below 0x20; with s = "Hello world  x"
    // and at = 11 it gives "Hello world".
    while (from > 0 && at - from < kShown && static_cast<unsigned char>(s[from - 1]) >= 0x20)
        --from;
    return s.substr(from, at - from);
}

// A message put together in one buffer: a report of every row of a large
// file makes thousands, and a QString a piece (or QString::arg) would take
// most of its time.
class Message {
public:
    // Reserves capacity once, so appends reallocate only when a message outgrows it.
    explicit Message(const CodePage::Codec& codec) : codec_(codec) { text_.reserve(112); }
    // The literal is read as Latin-1, so only ASCII text belongs here; bytes of a text go through
    // Shown.
    Message& operator<<(const char* ascii) {
        text_.append(QLatin1String(ascii));
        return *this;
    }
    Message& operator<<(std::uint64_t n) {
        // 24 chars hold the 20 digits of the largest uint64 value.
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text_.append(QLatin1String(digits, static_cast<qsizetype>(end - digits)));
        return *this;
    }
    // "1 space", "2 spaces".
    Message& Counted(std::uint64_t n, const char* one, const char* many) {
        // n == 1 picks one, any other count picks many: "1 space", "0 spaces", "2 spaces".
        return *this << n << " " << (n == 1 ? one : many);
    }
    // n, or the word for none.
    Message& NumberOr(std::uint64_t n, const char* none) { return n == 0 ? *this << none : *this << n; }
    // Bytes of a text as the code page shows them.
    Message& Shown(std::string_view bytes) {
        // Each byte goes through the code page, so the message shows what the user sees, not raw
        // bytes.
        for (const char b : bytes)
            text_.append(codec_.CharOf(static_cast<unsigned char>(b)));
        return *this;
    }
    Message& Quoted(std::string_view bytes) { return (*this << "\"").Shown(bytes) << "\""; }
    // Items separated by ", ", each shown through the code page.
    Message& List(const std::vector<std::string_view>& items) {
        for (std::size_t i = 0; i < items.size(); ++i)
            (i ? *this << ", " : *this).Shown(items[i]);
        return *this;
    }
    QString Take() { return std::move(text_); }

private:
    const CodePage::Codec& codec_;
    QString text_;
};

// For original 0 and here 2 at the start: "no space at the start of the original, 2 here".
void spacesMessage(Message& m, const char* where, std::size_t original, std::size_t here) {
    (original == 0 ? m << "no space" : m.Counted(original, "space", "spaces"))
        << " at the " << where << " of the original, ";
    m.NumberOr(here, "none") << " here";
}

bool sameMultiset(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    if (a.size() != b.size())
        return false;
    // Mostly the same order already: compare before sorting copies.
    if (std::equal(a.begin(), a.end(), b.begin()))
        return true;
    // Sorted copies make the order irrelevant, so "%1 %2" matches "%2 %1", but a placeholder
    // present twice on one side and once on the other does not match.
    std::vector<std::string_view> sa(a), sb(b);
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    return sa == sb;
}

}  // namespace

const std::array<Check, kCheckCount>& AllChecks() {
    // Built once, on the first call, from kChecks in its order.
    static const std::array<Check, kCheckCount> all = [] {
        std::array<Check, kCheckCount> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = kChecks[i].check;
        return a;
    }();
    return all;
}

std::string_view NameOf(Check check) { return infoOf(check).name; }

// Exact, case-sensitive match of the name; nullopt for any other.
std::optional<Check> CheckNamed(std::string_view name) {
    for (const CheckInfo& info : kChecks)
        if (info.name == name)
            return info.check;
    return std::nullopt;
}

// The names in table order joined by ", ", as used in error messages.
std::string AllNames() {
    std::string out;
    for (const CheckInfo& info : kChecks) {
        if (!out.empty())
            out += ", ";
        out += info.name;
    }
    return out;
}

Severity SeverityOf(Check check) { return infoOf(check).severity; }
bool NeedsOriginal(Check check) { return infoOf(check).needsOriginal; }

CheckSet CheckSet::All() {
    CheckSet set;
    for (const CheckInfo& info : kChecks)
        set.Add(info.check);
    return set;
}

// Every check except those of Status severity, so untranslated must be asked for by name.
CheckSet CheckSet::Default() {
    CheckSet set;
    for (const CheckInfo& info : kChecks)
        if (info.severity != Severity::Status)
            set.Add(info.check);
    return set;
}

// Splits at each comma and trims blanks: "spaces, growth" gives both checks; an empty list or an
// empty item, as in "spaces,,growth", fails, and a repeated name is simply added again.
std::optional<CheckSet> ParseCheckList(std::string_view list, std::string* error) {
    CheckSet set;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = trimmed(list.substr(0, comma));
        const std::optional<Check> check = CheckNamed(name);
        if (!check) {
            if (error)
                *error = (name.empty() ? std::string("an empty check name") : "unknown check '" + std::string(name) + "'") +
                         " (known: " + AllNames() + ")";
            return std::nullopt;
        }
        set.Add(*check);
        if (comma == std::string_view::npos)
            return set;
        list.remove_prefix(comma + 1);
    }
}

// Widened to 64 bits before multiplying; Percent with original 40 and value 50 allows up to 60
// bytes (6000 against 6100 for 61), Bytes with value 20 allows up to 60 as well.
bool GrowthLimit::Exceeded(std::size_t textBytes, std::size_t originalBytes) const {
    const std::uint64_t text = textBytes;
    const std::uint64_t original = originalBytes;
    switch (unit) {
    case Unit::None: return false;
    // Lengths stay below 2^32 and value below 2^27: no overflow.
    case Unit::Percent: return text * 100 > original * (100 + value);
    case Unit::Bytes: return text > original + value;
    }
    return false;
}

std::string GrowthLimit::ToString() const {
    switch (unit) {
    case Unit::None: return "none";
    case Unit::Percent: return std::to_string(value) + "%";
    case Unit::Bytes: return std::to_string(value);
    }
    return "none";
}

std::optional<GrowthLimit> ParseGrowthLimit(std::string_view text, std::string* error) {
    // "" and "none" give the default limit; "50%" gives Percent 50, "20" gives Bytes 20, and
    // blanks around are ignored.
    const std::string_view t = trimmed(text);
    GrowthLimit limit;
    if (t.empty() || t == "none")
        return limit;
    std::string_view digits = t;
    limit.unit = GrowthLimit::Unit::Bytes;
    if (digits.back() == '%') {
        digits.remove_suffix(1);
        limit.unit = GrowthLimit::Unit::Percent;
    }
    const char* end = digits.data() + digits.size();
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // Rejected: "%" alone (no digits), "5x" (ptr short of end), "-5" and "+5" (from_chars reads no
    // sign for an unsigned type), and any value above kMaxGrowthValue.
    if (digits.empty() || ec != std::errc() || ptr != end || value > kMaxGrowthValue) {
        if (error) {
            // Appended piece by piece: g++ 12 at -O3 warns wrongly of an
            // overlap in '"x" + std::string'.
            error->assign(1, '\'');
            // The message quotes the text as given, not the trimmed one.
            error->append(text);
            error->append("' is not a growth limit: give a percentage (50%) or a number of bytes (20) up to ");
            error->append(std::to_string(kMaxGrowthValue));
            error->append(", or none");
        }
        return std::nullopt;
    }
    limit.value = value;
    return limit;
}

std::vector<QStringView> PlaceholdersOf(QStringView text) {
    std::vector<QStringView> out;
    // The same grammar over the UTF-16 units, with no limit on marks; the views point into text,
    // which must outlive them.
    forEachPlaceholder(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())),
                       [&](std::size_t at, std::size_t len) {
                           out.push_back(text.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(len)));
                       });
    return out;
}

Checker::Checker(Options options, const CodePage::Codec& codec) : options_(options), codec_(codec) {
    // Builds per-byte tables from the character each byte shows as, so the checks later look at a
    // byte's traits and ending with one index.
    for (int b = 0; b < 256; ++b) {
        const QChar ch = codec_.CharOf(static_cast<unsigned char>(b));
        const char16_t u = ch.unicode();
        std::uint8_t traits = 0;
        // Three characters count as word spaces and edge spaces; the tab counts only at the edges,
        // never inside a doubled run.
        if (u == u' ' || u == 0x00A0 || u == 0x202F)
            traits |= kEdgeSpace | kWordSpace;
        if (u == u'\t')
            traits |= kEdgeSpace;
        if (u == u'\r' || u == u'\n')
            traits |= kBreak;
        if (ch.isLetter())
            traits |= kLetter;
        traits_[static_cast<std::size_t>(b)] = traits;
        ending_[static_cast<std::size_t>(b)] = endingKindOf(u);
        // A word space at a byte other than 0x20 or 0xA0 would escape ShapeOf's quick pair count,
        // so its presence forces the exact pass for every text.
        if ((traits & kWordSpace) && b != 0x20 && b != 0xA0)
            otherWordSpaces_ = true;
    }
}

// What one pass over a text finds for the checks that look at all of it.
struct Checker::Shape {
    // Runs of two or more spaces (not tabs) between words: with a character
    // other than a space or a line break on both sides.
    int doubledSpaces = 0;
    // Meaningful only when doubledSpaces is above zero.
    std::size_t firstDoubled = 0;  // where the first such run starts
    // CR LF is one break; a lone CR or LF is one each.
    int lineBreaks = 0;
    // Where the first '%' or '{' stands, the earliest a placeholder can
    // start; -1 when there is none.
    std::ptrdiff_t firstMark = -1;
    // Used to stop the placeholder scan after the last mark.
    std::size_t marks = 0;  // how many '%' and '{' it holds
};

// Counts in one loop without a branch, which the compiler runs over many
// bytes at a time; the rare texts with two spaces side by side get an exact
// pass for the doubled spaces.
Checker::Shape Checker::ShapeOf(std::string_view s) const {
    Shape shape;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    if (n == 0)
        return shape;
    // 0x20 or 0xA0, the space and, in every code page offered, the no-break
    // space: the count of pairs only says whether the exact pass is needed,
    // and a pair too many costs only that pass.
    const auto wordSpace = [](unsigned char c) -> int { return (c & 0x7F) == 0x20; };
    int breaks = 0, crlf = 0, spacePairs = 0, marks = 0;
    // Counters as wide as the bytes keep the loop's lanes as many as they
    // can be; blocks keep them from overflowing.
    constexpr std::size_t kBlock = 0xFF;
    // The loop looks at pairs (i, i + 1) up to the last two bytes; the last byte alone is counted
    // after it, which also covers a one-byte text.
    for (std::size_t from = 0; from + 1 < n; from += kBlock) {
        const std::size_t to = std::min(n - 1, from + kBlock);
        std::uint8_t blockBreaks = 0, blockCrlf = 0, blockPairs = 0, blockMarks = 0;
        for (std::size_t i = from; i < to; ++i) {
            const unsigned char a = p[i], b = p[i + 1];
            blockBreaks = static_cast<std::uint8_t>(blockBreaks + ((a == '\r') | (a == '\n')));
            // CR LF pairs are subtracted from the breaks, so "a\r\nb\n" gives 3 breaks less 1
            // pair: 2.
            blockCrlf = static_cast<std::uint8_t>(blockCrlf + ((a == '\r') & (b == '\n')));
            blockPairs = static_cast<std::uint8_t>(blockPairs + (wordSpace(a) & wordSpace(b)));
            blockMarks = static_cast<std::uint8_t>(blockMarks + ((a == '%') | (a == '{')));
        }
        breaks += blockBreaks;
        crlf += blockCrlf;
        spacePairs += blockPairs;
        marks += blockMarks;
    }
    const unsigned char last = p[n - 1];
    breaks += (last == '\r') | (last == '\n');
    marks += (last == '%') | (last == '{');
    shape.lineBreaks = breaks - crlf;
    shape.marks = static_cast<std::size_t>(marks);
    if (marks > 0) {
        // The earlier of the first '%' and the first '{' is the first mark; std::less<> orders the
        // two pointers.
        const void* percent = std::memchr(p, '%', n);
        const void* brace = std::memchr(p, '{', n);
        const unsigned char* first = static_cast<const unsigned char*>(
            !percent ? brace : !brace ? percent : std::min(percent, brace, std::less<>()));
        shape.firstMark = first - p;
    }
    // The exact pass finds each run of two or more word spaces that neither starts nor ends the
    // text and has a character on each side that is not a blank or break: "a  b" counts, "  a", "a
    // \t b" and "a  \nb" do not.
    if (spacePairs > 0 || otherWordSpaces_) {
        const auto solid = [this](unsigned char c) { return (traits_[c] & (kEdgeSpace | kBreak)) == 0; };
        std::size_t i = 0;
        while (i < n) {
            if (!(traits_[p[i]] & kWordSpace)) {
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < n && (traits_[p[end]] & kWordSpace))
                ++end;
            // The post-increment sets firstDoubled only for the first run found.
            if (end - i >= 2 && i > 0 && end < n && solid(p[i - 1]) && solid(p[end]) && shape.doubledSpaces++ == 0)
                shape.firstDoubled = i;
            i = end;
        }
    }
    return shape;
}

// A letter outside the placeholders: something to translate.
bool Checker::HasLetter(std::string_view s) const {
    // Looks for letters only in the gaps between placeholders, so "%s" or "{0}" alone has none,
    // while "%d files" has some.
    const auto lettersIn = [this, &s](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (traits_[static_cast<unsigned char>(s[i])] & kLetter)
                return true;
        return false;
    };
    bool letter = false;
    std::size_t from = 0;
    forEachPlaceholder(s, [&](std::size_t at, std::size_t len) {
        letter = letter || lettersIn(from, at);
        from = at + len;
    });
    return letter || lettersIn(from, s.size());
}

bool Checker::IsUntranslated(std::string_view text, std::string_view original) const {
    // Equal, non-empty, not the guarded text and holding a letter: a text such as "%d" left as it
    // was is not counted as untranslated.
    return text == original && !original.empty() && original != kGuardedText && HasLetter(original);
}

ReferenceStatus Checker::StatusOf(std::string_view text, std::optional<std::string_view> original) const {
    // No original gives MissingFromReference; different bytes give Different before any letter
    // test runs.
    if (!original)
        return ReferenceStatus::MissingFromReference;
    if (text != *original)
        return ReferenceStatus::Different;
    return IsUntranslated(text, *original) ? ReferenceStatus::Untranslated : ReferenceStatus::Same;
}

int Checker::Run(std::string_view s, std::optional<std::string_view> original, std::vector<Problem>& out) const {
    // out is appended to, never cleared; the result is the number of problems this text added.
    const std::size_t before = out.size();
    const CheckSet& on = options_.checks;
    const auto add = [this, &out](Check check, const auto& write) {
        // The message is only built when withMessages is set, so runs that only count problems
        // skip all the formatting.
        Problem problem{check, SeverityOf(check), {}};
        if (options_.withMessages) {
            Message message(codec_);
            write(message);
            problem.message = message.Take();
        }
        out.push_back(std::move(problem));
    };
    const auto edgeSpace = [this](char c) { return (traits_[static_cast<unsigned char>(c)] & kEdgeSpace) != 0; };
    const auto leadingSpaces = [&](std::string_view t) {
        std::size_t k = 0;
        while (k < t.size() && edgeSpace(t[k]))
            ++k;
        return k;
    };
    // After the leading ones: a text of spaces only has them all at its start.
    const auto trailingSpaces = [&](std::string_view t) {
        const std::size_t lead = leadingSpaces(t);
        std::size_t k = 0;
        // The bound stops before the leading run, so a text of blanks only has no trailing ones.
        while (k < t.size() - lead && edgeSpace(t[t.size() - 1 - k]))
            ++k;
        return k;
    };
    // The ending punctuation after trailing spaces and line breaks, and the
    // bytes that make it.
    const auto endingOf = [this](std::string_view t, std::string_view* chars) {
        std::size_t end = t.size();
        while (end > 0 && (traits_[static_cast<unsigned char>(t[end - 1])] & (kEdgeSpace | kBreak)))
            --end;
        *chars = {};
        if (end == 0)
            return kNoEnding;
        if (end >= 3 && t.substr(end - 3, 3) == "...") {
            *chars = t.substr(end - 3, 3);
            return kEllipsis;
        }
        const Ending kind = static_cast<Ending>(ending_[static_cast<unsigned char>(t[end - 1])]);
        if (kind != kNoEnding)
            *chars = t.substr(end - 1, 1);
        return kind;
    };

    // Not translated yet, or where the guarded text stands on either side:
    // only the guarded text's rule applies.
    const bool empty = original && s.empty() && !original->empty();
    const bool guarded = original && (*original == kGuardedText || s == kGuardedText);
    // The same bytes compare equal in every way: only the status is left.
    const bool same = original && s == *original;

    // Both shapes are computed once here and shared by the checks below.
    if (original && !empty && !guarded && !same) {
        const std::string_view o = *original;
        const Shape shape = ShapeOf(s);
        const Shape originalShape = ShapeOf(o);
        if (on.Has(Check::Spaces)) {
            const std::size_t lo = leadingSpaces(o), lt = leadingSpaces(s);
            if (lo != lt)
                add(Check::Spaces, [&](Message& m) { spacesMessage(m, "start", lo, lt); });
            const std::size_t to = trailingSpaces(o), tt = trailingSpaces(s);
            if (to != tt)
                add(Check::Spaces, [&](Message& m) { spacesMessage(m, "end", to, tt); });
        }
        // Doubled spaces are reported only when the original has none at all.
        if (on.Has(Check::DoubledSpaces) && shape.doubledSpaces > 0 && originalShape.doubledSpaces == 0)
            add(Check::DoubledSpaces, [&](Message& m) {
                (m << "spaces in a row after ").Quoted(wordsBefore(s, shape.firstDoubled)) << "; the original has none";
            });
        if (on.Has(Check::LineBreaks) && shape.lineBreaks != originalShape.lineBreaks)
            add(Check::LineBreaks, [&](Message& m) {
                m.Counted(static_cast<std::uint64_t>(originalShape.lineBreaks), "line break", "line breaks")
                    << " in the original, ";
                m.NumberOr(static_cast<std::uint64_t>(shape.lineBreaks), "none") << " here";
            });
        // Neither text holds a mark: both placeholder lists would be empty, so the scan is
        // skipped.
        if (on.Has(Check::Placeholders) && (shape.firstMark >= 0 || originalShape.firstMark >= 0)) {
            // The two lists are buffers kept by the Checker and reused across calls, so one
            // Checker runs one text at a time.
            scanPlaceholders(o, originalPlaceholders_, originalShape.firstMark, originalShape.marks);
            scanPlaceholders(s, placeholders_, shape.firstMark, shape.marks);
            if (!sameMultiset(originalPlaceholders_, placeholders_))
                add(Check::Placeholders, [&](Message& m) {
                    const std::vector<std::string_view>& was = originalPlaceholders_;
                    const std::vector<std::string_view>& here = placeholders_;
                    if (was.empty())
                        m << "no placeholder in the original";
                    else
                        (m.Counted(was.size(), "placeholder", "placeholders") << " in the original (").List(was) << ")";
                    if (here.empty())
                        m << ", none here";
                    else
                        (m << ", " << here.size() << " here (").List(here) << ")";
                });
        }
        if (on.Has(Check::Punctuation)) {
            std::string_view eo, et;
            const Ending ko = endingOf(o, &eo), kt = endingOf(s, &et);
            // Kinds are compared, not bytes, so two different characters of the same kind match;
            // "Save:" against "Save" reports a colon against none.
            if (ko != kt)
                add(Check::Punctuation, [&](Message& m) {
                    m << "the original ends with ";
                    if (eo.empty())
                        m << "no punctuation";
                    else
                        m.Quoted(eo);
                    m << ", this text with ";
                    if (et.empty())
                        m << "none";
                    else
                        m.Quoted(et);
                });
        }
        if (on.Has(Check::Growth) && options_.maxGrowth.Exceeded(s.size(), o.size()))
            add(Check::Growth, [&](Message& m) {
                const std::size_t ob = o.size(), tb = s.size();
                // Exceeded is true only when the text is longer than the original, so tb - ob does
                // not wrap; 70 bytes against 40 read "30 more (75%)".
                m.Counted(tb, "byte", "bytes") << ", the original " << ob << ": " << (tb - ob) << " more";
                if (ob > 0)
                    m << " (" << (tb - ob) * 100 / ob << "%)";
                m << ", over the limit of ";
                if (options_.maxGrowth.unit == GrowthLimit::Unit::Percent)
                    m << options_.maxGrowth.value << "%";
                else
                    m.Counted(options_.maxGrowth.value, "byte", "bytes");
            });
    } else if (!original && on.Has(Check::DoubledSpaces)) {
        const Shape shape = ShapeOf(s);
        if (shape.doubledSpaces > 0)
            add(Check::DoubledSpaces,
                [&](Message& m) { (m << "spaces in a row after ").Quoted(wordsBefore(s, shape.firstDoubled)); });
    }

    // Runs even for empty or identical texts, and reports only when exactly one side is the
    // guarded text.
    if (original && on.Has(Check::Guarded)) {
        const bool wasGuarded = *original == kGuardedText;
        const bool isGuarded = s == kGuardedText;
        if (wasGuarded && !isGuarded)
            add(Check::Guarded, [](Message& m) {
                (m << "the original is ").Quoted(kGuardedText) << ", which must stay as it is; this text differs";
            });
        else if (isGuarded && !wasGuarded)
            add(Check::Guarded, [](Message& m) { m.Quoted(kGuardedText) << " where the original has another text"; });
    }
    if (original && on.Has(Check::Untranslated) && IsUntranslated(s, *original))
        add(Check::Untranslated, [](Message& m) { m << "the same as the original"; });

    return static_cast<int>(out.size() - before);
}

std::span<const Problem> TableReport::ProblemsOf(int row) const {
    // firstProblem holds one entry per row plus an end mark, so row r's problems lie between
    // entries r and r + 1; a row outside that gives an empty span.
    if (row < 0 || row + 1 >= static_cast<int>(firstProblem.size()))
        return {};
    const std::size_t from = firstProblem[static_cast<std::size_t>(row)];
    const std::size_t to = firstProblem[static_cast<std::size_t>(row) + 1];
    return std::span<const Problem>(problems).subspan(from, to - from);
}

ReferenceStatus CheckRow(const Checker& checker, const TStringTable& table, int row, const TStringTable* reference,
                         int referenceRow, std::vector<Problem>& out) {
    const std::string_view text = table.Cells(TStringTable::ColText, row);
    if (!reference) {
        checker.Run(text, std::nullopt, out);
        return ReferenceStatus::NoReference;
    }
    std::optional<std::string_view> original;
    // Row 0 and rows past the reference's end give no original, which StatusOf reports as
    // MissingFromReference.
    if (referenceRow > 0 && referenceRow < reference->RowCount())
        original = reference->Cells(TStringTable::ColText, referenceRow);
    checker.Run(text, original, out);
    return checker.StatusOf(text, original);
}

TableReport CheckTable(const Checker& checker, const TStringTable& table, const TStringTable* reference,
                       const ReferencePairing* pairing) {
    TableReport report;
    const int rows = table.RowCount();
    report.strings = table.StringCount();
    // A reference only counts when a pairing comes with it; otherwise every row is checked on its
    // own.
    report.withReference = reference && pairing;
    report.firstProblem.assign(static_cast<std::size_t>(rows) + 1, 0);
    report.status.assign(static_cast<std::size_t>(rows),
                         report.withReference ? ReferenceStatus::MissingFromReference : ReferenceStatus::NoReference);
    // Row 0 is never checked and keeps NoReference even with a reference.
    if (rows > 0)
        report.status[0] = ReferenceStatus::NoReference;

    for (int row = 1; row < rows; ++row) {
        // Set before the row is checked, so it is this row's first index in problems.
        report.firstProblem[static_cast<std::size_t>(row)] = static_cast<std::uint32_t>(report.problems.size());
        const std::string_view text = table.Cells(TStringTable::ColText, row);
        const int referenceRow = report.withReference ? pairing->ReferenceRowOf(row) : 0;
        const std::size_t before = report.problems.size();
        if (referenceRow > 0 && referenceRow < reference->RowCount()) {
            const std::string_view original = reference->Cells(TStringTable::ColText, referenceRow);
            checker.Run(text, original, report.problems);
            const ReferenceStatus status = checker.StatusOf(text, original);
            report.status[static_cast<std::size_t>(row)] = status;
            switch (status) {
            case ReferenceStatus::Untranslated: ++report.untranslated; break;
            case ReferenceStatus::Same: ++report.same; break;
            case ReferenceStatus::Different: ++report.different; break;
            default: break;
            }
        } else {
            checker.Run(text, std::nullopt, report.problems);
            if (report.withReference)
                ++report.missingFromReference;
        }
        // Status-severity findings are stored with the row but not counted among its problems.
        bool any = false;
        for (std::size_t i = before; i < report.problems.size(); ++i)
            if (report.problems[i].severity != Severity::Status) {
                ++report.problemCount;
                any = true;
            }
        if (any)
            ++report.rowsWithProblems;
    }
    // The end mark lets ProblemsOf take the last row's range like any other.
    report.firstProblem[static_cast<std::size_t>(rows)] = static_cast<std::uint32_t>(report.problems.size());
    if (rows == 0)
        report.firstProblem[0] = 0;
    // Reference rows left unpaired come from the pairing alone, not from this table's rows.
    if (report.withReference)
        report.missingFromTable = static_cast<int>(pairing->missingFromTable.size());
    return report;
}

}  // namespace TextChecks

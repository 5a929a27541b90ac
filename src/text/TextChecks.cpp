// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextChecks.h"

#include <algorithm>
#include <charconv>

#include "Placeholders.h"

namespace TextChecks {

namespace {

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

const CheckInfo& infoOf(Check check) { return kChecks[static_cast<std::size_t>(check)]; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Spaces as the spaces check counts them at the ends of a text.
bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == 0x00A0 || u == 0x202F;
}

bool isBreak(QChar c) { return c.unicode() == u'\r' || c.unicode() == u'\n'; }

qsizetype leadingSpaces(QStringView s) {
    qsizetype n = 0;
    while (n < s.size() && isSpace(s[n]))
        ++n;
    return n;
}

// Trailing spaces after the leading ones: a text of spaces only has them all
// at its start.
qsizetype trailingSpaces(QStringView s) {
    const qsizetype lead = leadingSpaces(s);
    qsizetype n = 0;
    while (n < s.size() - lead && isSpace(s[s.size() - 1 - n]))
        ++n;
    return n;
}

// What one pass over a text finds for the checks that look at all of it.
struct Shape {
    // Runs of two or more spaces (not tabs) between words: with a character
    // other than a space or a line break on both sides.
    int doubledSpaces = 0;
    qsizetype firstDoubled = 0;  // where the first such run starts
    // CR LF is one break; a lone CR or LF is one each.
    int lineBreaks = 0;
    // Where the first '%' or '{' stands, the earliest a placeholder can
    // start; -1 when there is none.
    qsizetype firstMark = -1;
};

// How the one pass sees a character.
enum CharKind : std::uint8_t {
    kSolid,      // neither a space nor a line break
    kWordSpace,  // space, no-break space, narrow no-break space
    kTab,
    kMark,       // '%' or '{', where a placeholder may start (solid too)
    kCr,
    kLf,
};

constexpr std::array<std::uint8_t, 256> kKindOf = [] {
    std::array<std::uint8_t, 256> kinds{};
    kinds[' '] = kWordSpace;
    kinds[0xA0] = kWordSpace;
    kinds['\t'] = kTab;
    kinds['%'] = kMark;
    kinds['{'] = kMark;
    kinds['\r'] = kCr;
    kinds['\n'] = kLf;
    return kinds;
}();

inline std::uint8_t kindOf(char16_t u) { return u < 0x100 ? kKindOf[u] : static_cast<std::uint8_t>(u == 0x202F ? kWordSpace : kSolid); }

// Most characters of a text are letters, digits or signs that none of the
// checks here stops at, and a space alone is nothing either: the pass skips
// them in a tight loop (one compare for the common ASCII ones) and does its
// work at the few others.
inline bool isWordSpaceChar(char16_t u) { return u == u' ' || u == 0x00A0 || u == 0x202F; }

// 0x26 '&' ... 0x7A 'z' holds no space, break or mark.
inline bool quietAscii(char16_t u) { return static_cast<char16_t>(u - 0x26) < 0x7B - 0x26; }

inline qsizetype skipQuiet(const char16_t* p, qsizetype i, qsizetype n) {
    const char16_t* q = p + i;
    const char16_t* const end = p + n;
    for (; q != end; ++q) {
        const char16_t u = *q;
        if (quietAscii(u))
            continue;
        if (u == u' ') {
            if (q + 1 != end && isWordSpaceChar(q[1]))
                break;
            continue;
        }
        if (kindOf(u) != kSolid)
            break;
    }
    return q - p;
}

// The exact pass for doubled spaces, run only where the count below found
// two word spaces side by side.
void findDoubledSpaces(const char16_t* p, qsizetype n, Shape& shape) {
    const auto solidAt = [p](qsizetype k) {
        const std::uint8_t kind = kindOf(p[k]);
        return kind == kSolid || kind == kMark;
    };
    qsizetype i = 0;
    while ((i = skipQuiet(p, i, n)) < n) {
        if (kindOf(p[i]) != kWordSpace) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && kindOf(p[end]) == kWordSpace)
            ++end;
        if (end - i >= 2 && i > 0 && end < n && solidAt(i - 1) && solidAt(end) && shape.doubledSpaces++ == 0)
            shape.firstDoubled = i;
        i = end;
    }
}

// Counts in one loop without a branch, which the compiler can run over
// several characters at a time; the rare texts with two spaces side by side
// get the exact pass.
Shape shapeOf(QStringView s) {
    Shape shape;
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    if (n == 0)
        return shape;
    int breaks = 0, crlf = 0, spacePairs = 0, marks = 0;
    // Counters as wide as the characters keep the loop's lanes as wide as
    // they are; blocks keep them from overflowing.
    constexpr qsizetype kBlock = 0x7FFF;
    for (qsizetype from = 0; from + 1 < n; from += kBlock) {
        const qsizetype to = std::min(n - 1, from + kBlock);
        std::uint16_t blockBreaks = 0, blockCrlf = 0, blockPairs = 0, blockMarks = 0;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t a = p[i], b = p[i + 1];
            blockBreaks += (a == u'\r') | (a == u'\n');
            blockCrlf += (a == u'\r') & (b == u'\n');
            blockPairs += static_cast<int>(isWordSpaceChar(a)) & static_cast<int>(isWordSpaceChar(b));
            blockMarks += (a == u'%') | (a == u'{');
        }
        breaks += blockBreaks;
        crlf += blockCrlf;
        spacePairs += blockPairs;
        marks += blockMarks;
    }
    const char16_t last = p[n - 1];
    breaks += (last == u'\r') | (last == u'\n');
    marks += (last == u'%') | (last == u'{');
    shape.lineBreaks = breaks - crlf;
    if (marks > 0)
        for (qsizetype i = 0; i < n; ++i)
            if (p[i] == u'%' || p[i] == u'{') {
                shape.firstMark = i;
                break;
            }
    if (spacePairs > 0)
        findDoubledSpaces(p, n, shape);
    return shape;
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Calls found(start, length) for each placeholder of s, in order.
template <typename Found>
void forEachPlaceholder(QStringView s, Found found) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    const char16_t* p = s.utf16();
    while (i < n) {
        while (i < n && p[i] != u'%' && p[i] != u'{')
            ++i;
        if (i == n)
            return;
        const char16_t u = p[i];
        qsizetype len = 0;
        if (u == u'%' && i + 1 < n) {
            if (s[i + 1].unicode() == u'%')
                len = 2;
            else if (const qsizetype printf = Placeholders::PrintfLength(s, i))
                len = printf;
            else if (s[i + 1].unicode() >= u'1' && s[i + 1].unicode() <= u'9')
                len = 2;
        } else if (u == u'{') {
            qsizetype k = i + 1;
            while (k < n && k - i <= 2 && isDigit(s[k]))
                ++k;
            if (k > i + 1 && k < n && s[k].unicode() == u'}')
                len = k + 1 - i;
        }
        if (len > 0) {
            found(i, len);
            i += len;
        } else {
            ++i;
        }
    }
}

// The placeholders of s; none can start before from (Shape::firstMark).
void scanPlaceholders(QStringView s, std::vector<QStringView>& out, qsizetype from = 0) {
    out.clear();
    if (from < 0)
        return;
    const QStringView rest = s.mid(from);
    forEachPlaceholder(rest, [&](qsizetype at, qsizetype len) { out.push_back(rest.mid(at, len)); });
}

enum class Ending : std::uint8_t { None, Stop, Colon, Exclamation, Question, Ellipsis };

// The text's ending punctuation after trailing spaces and line breaks, and
// the characters that make it.
Ending endingOf(QStringView s, QStringView* chars) {
    qsizetype end = s.size();
    while (end > 0 && (isSpace(s[end - 1]) || isBreak(s[end - 1])))
        --end;
    *chars = QStringView();
    if (end == 0)
        return Ending::None;
    const char16_t last = s[end - 1].unicode();
    if (last == 0x2026) {
        *chars = s.mid(end - 1, 1);
        return Ending::Ellipsis;
    }
    if (last == u'.' && end >= 3 && s[end - 2].unicode() == u'.' && s[end - 3].unicode() == u'.') {
        *chars = s.mid(end - 3, 3);
        return Ending::Ellipsis;
    }
    Ending kind = Ending::None;
    switch (last) {
    case u'.': case 0x3002: case 0xFF0E: case 0xFF61: case 0x0964: case 0x06D4: kind = Ending::Stop; break;
    case u':': case 0xFF1A: kind = Ending::Colon; break;
    case u'!': case 0xFF01: kind = Ending::Exclamation; break;
    case u'?': case 0xFF1F: case 0x061F: case 0x037E: kind = Ending::Question; break;
    default: break;
    }
    if (kind != Ending::None)
        *chars = s.mid(end - 1, 1);
    return kind;
}

// A letter outside the placeholders: something to translate.
bool hasLetter(QStringView s) {
    bool letter = false;
    qsizetype from = 0;
    const auto lettersIn = [&s](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i)
            if (s[i].isLetter())
                return true;
        return false;
    };
    forEachPlaceholder(s, [&](qsizetype at, qsizetype len) {
        letter = letter || lettersIn(from, at);
        from = at + len;
    });
    return letter || lettersIn(from, s.size());
}

// Up to a dozen characters before position at, on its line: where a
// message points in the text. Never a control character, so that a message
// stays one line.
QStringView wordsBefore(QStringView s, qsizetype at) {
    constexpr qsizetype kShown = 12;
    qsizetype from = at;
    while (from > 0 && at - from < kShown && s[from - 1].unicode() >= 0x20)
        --from;
    return s.mid(from, at - from);
}

QString quoted(QStringView s) { return QLatin1Char('"') + s.toString() + QLatin1Char('"'); }

QString joined(const std::vector<QStringView>& items) {
    QString out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += QLatin1String(", ");
        out += items[i];
    }
    return out;
}

QString counted(qsizetype n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString spacesMessage(const char* where, qsizetype original, qsizetype here) {
    return QStringLiteral("%1 at the %2 of the original, %3 here")
        .arg(original == 0 ? QStringLiteral("no space") : counted(original, "space", "spaces"),
             QLatin1String(where), here == 0 ? QStringLiteral("none") : QString::number(here));
}

QString placeholdersMessage(const std::vector<QStringView>& original, const std::vector<QStringView>& here) {
    QString message = original.empty() ? QStringLiteral("no placeholder in the original")
                                       : counted(static_cast<qsizetype>(original.size()), "placeholder", "placeholders") +
                                             QStringLiteral(" in the original (") + joined(original) + QLatin1Char(')');
    message += here.empty() ? QStringLiteral(", none here")
                            : QStringLiteral(", %1 here (").arg(here.size()) + joined(here) + QLatin1Char(')');
    return message;
}

bool sameMultiset(std::vector<QStringView>& a, std::vector<QStringView>& b) {
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    // Mostly the same order already: compare before sorting copies.
    if (std::equal(a.begin(), a.end(), b.begin()))
        return true;
    std::vector<QStringView> sa(a), sb(b);
    const auto less = [](QStringView x, QStringView y) { return x.compare(y) < 0; };
    std::sort(sa.begin(), sa.end(), less);
    std::sort(sb.begin(), sb.end(), less);
    return std::equal(sa.begin(), sa.end(), sb.begin());
}

QString guardedShown() { return QString::fromLatin1(kGuardedText.data(), static_cast<qsizetype>(kGuardedText.size())); }

}  // namespace

const std::array<Check, kCheckCount>& AllChecks() {
    static const std::array<Check, kCheckCount> all = [] {
        std::array<Check, kCheckCount> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = kChecks[i].check;
        return a;
    }();
    return all;
}

std::string_view NameOf(Check check) { return infoOf(check).name; }

std::optional<Check> CheckNamed(std::string_view name) {
    for (const CheckInfo& info : kChecks)
        if (info.name == name)
            return info.check;
    return std::nullopt;
}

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

CheckSet CheckSet::Default() {
    CheckSet set;
    for (const CheckInfo& info : kChecks)
        if (info.severity != Severity::Status)
            set.Add(info.check);
    return set;
}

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
    if (digits.empty() || ec != std::errc() || ptr != end || value > kMaxGrowthValue) {
        if (error) {
            // Appended piece by piece: g++ 12 at -O3 warns wrongly of an
            // overlap in '"x" + std::string'.
            error->assign(1, '\'');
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

bool IsUntranslated(const Text& text, const Text& original) {
    return text.bytes == original.bytes && !original.bytes.empty() && original.bytes != kGuardedText &&
           hasLetter(original.shown);
}

std::vector<QStringView> PlaceholdersOf(QStringView text) {
    std::vector<QStringView> out;
    scanPlaceholders(text, out);
    return out;
}

Checker::Checker(Options options) : options_(options) {}

int Checker::Run(const Text& text, const Text* original, std::vector<Problem>& out) const {
    const std::size_t before = out.size();
    const CheckSet& on = options_.checks;
    const QStringView s = text.shown;
    const auto add = [&out](Check check, QString message) {
        out.push_back(Problem{check, SeverityOf(check), std::move(message)});
    };

    // Not translated yet, or where the guarded text stands on either side:
    // only the guarded text's rule applies.
    const bool empty = original && text.bytes.empty() && !original->bytes.empty();
    const bool guarded = original && (original->bytes == kGuardedText || text.bytes == kGuardedText);

    // The same bytes compare equal in every way: only the status is left.
    const bool same = original && text.bytes == original->bytes;

    if (original && !empty && !guarded && !same) {
        const QStringView o = original->shown;
        const Shape shape = shapeOf(s);
        const Shape originalShape = shapeOf(o);
        if (on.Has(Check::Spaces)) {
            const qsizetype lo = leadingSpaces(o), lt = leadingSpaces(s);
            if (lo != lt)
                add(Check::Spaces, spacesMessage("start", lo, lt));
            const qsizetype to = trailingSpaces(o), tt = trailingSpaces(s);
            if (to != tt)
                add(Check::Spaces, spacesMessage("end", to, tt));
        }
        if (on.Has(Check::DoubledSpaces) && shape.doubledSpaces > 0 && originalShape.doubledSpaces == 0)
            add(Check::DoubledSpaces, QStringLiteral("spaces in a row after %1; the original has none")
                                          .arg(quoted(wordsBefore(s, shape.firstDoubled))));
        if (on.Has(Check::LineBreaks) && shape.lineBreaks != originalShape.lineBreaks)
            add(Check::LineBreaks, QStringLiteral("%1 in the original, %2 here")
                                       .arg(counted(originalShape.lineBreaks, "line break", "line breaks"),
                                            shape.lineBreaks == 0 ? QStringLiteral("none")
                                                                  : QString::number(shape.lineBreaks)));
        if (on.Has(Check::Placeholders) && (shape.firstMark >= 0 || originalShape.firstMark >= 0)) {
            scanPlaceholders(o, originalPlaceholders_, originalShape.firstMark);
            scanPlaceholders(s, placeholders_, shape.firstMark);
            if (!sameMultiset(originalPlaceholders_, placeholders_))
                add(Check::Placeholders, placeholdersMessage(originalPlaceholders_, placeholders_));
        }
        if (on.Has(Check::Punctuation)) {
            QStringView eo, et;
            const Ending ko = endingOf(o, &eo), kt = endingOf(s, &et);
            if (ko != kt)
                add(Check::Punctuation,
                    QStringLiteral("the original ends with %1, this text with %2")
                        .arg(eo.isEmpty() ? QStringLiteral("no punctuation") : quoted(eo),
                             et.isEmpty() ? QStringLiteral("none") : quoted(et)));
        }
        if (on.Has(Check::Growth) && options_.maxGrowth.Exceeded(text.bytes.size(), original->bytes.size())) {
            const std::size_t ob = original->bytes.size(), tb = text.bytes.size();
            QString message = QStringLiteral("%1, the original %2: %3 more")
                                  .arg(counted(static_cast<qsizetype>(tb), "byte", "bytes"))
                                  .arg(ob)
                                  .arg(tb - ob);
            if (ob > 0)
                message += QStringLiteral(" (%1%)").arg((tb - ob) * 100 / ob);
            message += QStringLiteral(", over the limit of ") +
                       (options_.maxGrowth.unit == GrowthLimit::Unit::Percent
                            ? QString::number(options_.maxGrowth.value) + QLatin1Char('%')
                            : counted(static_cast<qsizetype>(options_.maxGrowth.value), "byte", "bytes"));
            add(Check::Growth, message);
        }
    } else if (!original && on.Has(Check::DoubledSpaces)) {
        const Shape shape = shapeOf(s);
        if (shape.doubledSpaces > 0)
            add(Check::DoubledSpaces,
                QStringLiteral("spaces in a row after %1").arg(quoted(wordsBefore(s, shape.firstDoubled))));
    }

    if (original && on.Has(Check::Guarded)) {
        const bool wasGuarded = original->bytes == kGuardedText;
        const bool isGuarded = text.bytes == kGuardedText;
        if (wasGuarded && !isGuarded)
            add(Check::Guarded, QStringLiteral("the original is %1, which must stay as it is; this text differs")
                                    .arg(quoted(guardedShown())));
        else if (isGuarded && !wasGuarded)
            add(Check::Guarded, QStringLiteral("%1 where the original has another text").arg(quoted(guardedShown())));
    }
    if (original && on.Has(Check::Untranslated) && IsUntranslated(text, *original))
        add(Check::Untranslated, QStringLiteral("the same as the original"));

    return static_cast<int>(out.size() - before);
}

std::span<const Problem> TableReport::ProblemsOf(int row) const {
    if (row < 0 || row + 1 >= static_cast<int>(firstProblem.size()))
        return {};
    const std::size_t from = firstProblem[static_cast<std::size_t>(row)];
    const std::size_t to = firstProblem[static_cast<std::size_t>(row) + 1];
    return std::span<const Problem>(problems).subspan(from, to - from);
}

namespace {

// Decodes into a string kept between texts, so that decoding allocates only
// when a text is longer than every one before.
// Whether the code page shows the bytes 0x00-0x7F as ASCII (all offered do).
bool keepsAscii(const CodePage::Codec& codec) {
    for (int b = 0; b < 0x80; ++b)
        if (codec.CharOf(static_cast<unsigned char>(b)).unicode() != b)
            return false;
    return true;
}

// A text of ASCII bytes only is copied wide in a loop the compiler runs over
// several bytes at a time where the code page keeps ASCII as it is; any other
// goes through the code page byte by byte.
QStringView decodeInto(const CodePage::Codec& codec, bool asciiKept, std::string_view bytes, QString& buffer) {
    const qsizetype n = static_cast<qsizetype>(bytes.size());
    buffer.resize(n);
    char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    unsigned char high = 0;
    for (qsizetype i = 0; i < n; ++i) {
        out[i] = in[i];
        high |= in[i];
    }
    if ((high & 0x80) || !asciiKept)
        for (qsizetype i = 0; i < n; ++i)
            out[i] = codec.CharOf(in[i]).unicode();
    return QStringView(buffer);
}

ReferenceStatus statusOf(const Text& text, const Text* original) {
    if (!original)
        return ReferenceStatus::MissingFromReference;
    if (text.bytes != original->bytes)
        return ReferenceStatus::Different;
    return IsUntranslated(text, *original) ? ReferenceStatus::Untranslated : ReferenceStatus::Same;
}

}  // namespace

ReferenceStatus CheckRow(const Checker& checker, const TStringTable& table, int row, const CodePage::Codec& codec,
                         const TStringTable* reference, int referenceRow, std::vector<Problem>& out) {
    QString textBuffer, originalBuffer;
    const bool asciiKept = keepsAscii(codec);
    const std::string_view bytes = table.Cells(TStringTable::ColText, row);
    const Text text{bytes, decodeInto(codec, asciiKept, bytes, textBuffer)};
    if (!reference) {
        checker.Run(text, nullptr, out);
        return ReferenceStatus::NoReference;
    }
    if (referenceRow <= 0 || referenceRow >= reference->RowCount()) {
        checker.Run(text, nullptr, out);
        return ReferenceStatus::MissingFromReference;
    }
    const std::string_view originalBytes = reference->Cells(TStringTable::ColText, referenceRow);
    const Text original{originalBytes, decodeInto(codec, asciiKept, originalBytes, originalBuffer)};
    checker.Run(text, &original, out);
    return statusOf(text, &original);
}

TableReport CheckTable(const Checker& checker, const TStringTable& table, const CodePage::Codec& codec,
                       const TStringTable* reference, const ReferencePairing* pairing) {
    TableReport report;
    const int rows = table.RowCount();
    report.strings = table.StringCount();
    report.withReference = reference && pairing;
    report.firstProblem.assign(static_cast<std::size_t>(rows) + 1, 0);
    report.status.assign(static_cast<std::size_t>(rows),
                         report.withReference ? ReferenceStatus::MissingFromReference : ReferenceStatus::NoReference);
    if (rows > 0)
        report.status[0] = ReferenceStatus::NoReference;

    QString textBuffer, originalBuffer;
    const bool asciiKept = keepsAscii(codec);
    for (int row = 1; row < rows; ++row) {
        report.firstProblem[static_cast<std::size_t>(row)] = static_cast<std::uint32_t>(report.problems.size());
        const std::string_view bytes = table.Cells(TStringTable::ColText, row);
        const Text text{bytes, decodeInto(codec, asciiKept, bytes, textBuffer)};
        const int referenceRow = report.withReference ? pairing->ReferenceRowOf(row) : 0;
        const std::size_t before = report.problems.size();
        if (referenceRow > 0 && referenceRow < reference->RowCount()) {
            const std::string_view originalBytes = reference->Cells(TStringTable::ColText, referenceRow);
            const Text original{originalBytes, decodeInto(codec, asciiKept, originalBytes, originalBuffer)};
            checker.Run(text, &original, report.problems);
            const ReferenceStatus status = statusOf(text, &original);
            report.status[static_cast<std::size_t>(row)] = status;
            switch (status) {
            case ReferenceStatus::Untranslated: ++report.untranslated; break;
            case ReferenceStatus::Same: ++report.same; break;
            case ReferenceStatus::Different: ++report.different; break;
            default: break;
            }
        } else {
            checker.Run(text, nullptr, report.problems);
            if (report.withReference)
                ++report.missingFromReference;
        }
        bool any = false;
        for (std::size_t i = before; i < report.problems.size(); ++i)
            if (report.problems[i].severity != Severity::Status) {
                ++report.problemCount;
                any = true;
            }
        if (any)
            ++report.rowsWithProblems;
    }
    report.firstProblem[static_cast<std::size_t>(rows)] = static_cast<std::uint32_t>(report.problems.size());
    if (rows == 0)
        report.firstProblem[0] = 0;
    if (report.withReference)
        report.missingFromTable = static_cast<int>(pairing->missingFromTable.size());
    return report;
}

}  // namespace TextChecks

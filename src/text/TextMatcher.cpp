// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextMatcher.h"

#include <algorithm>
#include <limits>

namespace TextMatch {

namespace {

// Maps the expression's error offset back onto the user's text by taking off the length of any
// wrapping put before it. A negative offset (no position) stays -1, and an offset inside the
// wrapping is clamped to 0. For example, offset 30 with a prefix of 24 points the user at 6.
InputError expressionError(const QRegularExpression& expression, qsizetype prefix) {
    const qsizetype offset = expression.patternErrorOffset();
    return {expression.errorString(), offset < 0 ? -1 : std::max<qsizetype>(0, offset - prefix)};
}

// Only 0 to 9 count, so digits of other scripts are never read as group numbers or StringIDs.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

}  // namespace

// An empty find returns here before any expression is built, leaving no error.
Matcher::Matcher(const FindOptions& options) : options_(options) {
    if (options.find.isEmpty())
        return;
    QRegularExpression::PatternOptions flags = QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        flags |= QRegularExpression::CaseInsensitiveOption;
    // Without regex the find is escaped, so each of its characters, metacharacters included,
    // matches itself.
    const QString pattern = options.regex ? options.find : QRegularExpression::escape(options.find);
    // The user's expression alone first: its faults are reported at the
    // user's own positions.
    QRegularExpression own(pattern, flags);
    if (!own.isValid()) {
        error_ = expressionError(own, 0);
        return;
    }
    // The user's pattern is put inside a non-capturing group, so a top-level alternation stays
    // between both edges and the group numbers a replacement refers to are the user's own.
    if (options.wholeWords) {
        // A match may neither start nor end inside a word: where its first
        // character is a word character, none may precede it, and where its
        // last one is, none may follow. \E ends an open \Q; the line break
        // ends a comment of (?x) that would otherwise swallow the closing
        // parenthesis (tried only when the first form does not compile, since
        // a line break is literal text outside (?x)).
        const QString edge = QStringLiteral("(?:(?<!\\w)|(?!\\w))");
        const QString head = edge + QStringLiteral("(?:");
        QRegularExpression wrapped(head + pattern + QStringLiteral("\\E)") + edge, flags);
        if (!wrapped.isValid())
            wrapped = QRegularExpression(head + pattern + QStringLiteral("\n\\E)") + edge, flags);
        if (!wrapped.isValid()) {
            // The offset is shifted by the head, so the user sees a position in their own pattern.
            error_ = expressionError(wrapped, head.size());
            return;
        }
        expression_ = wrapped;
    } else {
        expression_ = own;
    }
    expression_.optimize();
    // Clamped at 0, since a capture count below zero only says the pattern is invalid.
    groups_ = std::max(0, expression_.captureCount());
}

bool Matcher::Matches(QStringView text) const {
    return IsActive() && expression_.match(text).hasMatch();
}

Replacement::Replacement(const QString& text, const Matcher& matcher) {
    // Without regex the replacement is one literal piece, and an empty one gives no pieces at all.
    if (!matcher.Options().regex) {
        if (!text.isEmpty())
            pieces_.push_back({text, -1});
        return;
    }
    // Group references are checked only against an expression that compiled.
    const bool checkGroups = matcher.IsValid();
    const QStringList names = checkGroups ? matcher.Expression().namedCaptureGroups() : QStringList();
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            pieces_.push_back({std::move(literal), -1});
        literal.clear();
    };
    const auto fail = [&](const QString& message, qsizetype at) {
        error_ = InputError{message, at};
        pieces_.clear();
    };
    // A group by number or name, written at position `at`.
    const auto group = [&](const QString& ref, qsizetype at) {
        // A reference is a number only when it is non-empty and all ASCII digits.
        bool number = !ref.isEmpty();
        for (const QChar c : ref)
            number = number && isAsciiDigit(c);
        int n = -1;
        if (number) {
            // More than 6 digits becomes INT_MAX rather than going through toInt, so "12345678"
            // fails the group count check below instead of overflowing.
            n = ref.size() > 6 ? std::numeric_limits<int>::max() : ref.toInt();
        } else if (checkGroups) {
            // Index 0 of the names is the whole match, and unnamed groups have empty names. So n
            // <= 0 rejects an unknown name, and the empty check rejects "${}", which would
            // otherwise find an unnamed group.
            n = static_cast<int>(names.indexOf(ref));
            if (ref.isEmpty() || n <= 0) {
                fail(QStringLiteral("the expression has no group named \"%1\"").arg(ref), at);
                return false;
            }
        }
        // Group 0 always passes; only a number above the expression's count fails.
        if (checkGroups && n > matcher.GroupCount()) {
            fail(matcher.GroupCount() == 1
                     ? QStringLiteral("there is no group %1: the expression has 1 group").arg(ref)
                     : QStringLiteral("there is no group %1: the expression has %2 groups")
                           .arg(ref)
                           .arg(matcher.GroupCount()),
                 at);
            return false;
        }
        // The pending literal goes first, so the text before a reference keeps its place in the
        // output.
        flush();
        pieces_.push_back({QString(), std::max(n, 0)});
        return true;
    };
    // The name between open and close from i, or an error; i ends on close.
    const auto bracketed = [&](qsizetype& i, QChar close, QString& ref) {
        // i is on the opening bracket. For "${name}" with i at 1, end is 6, ref is "name" and i
        // stops on the '}', so the loop's ++i moves past it.
        const qsizetype end = text.indexOf(close, i);
        if (end < 0) {
            fail(QStringLiteral("a group reference is not closed with %1").arg(close), i);
            return false;
        }
        ref = text.mid(i + 1, end - i - 1);
        i = end;
        return true;
    };

    // A reference by number takes one digit only: "$12" is group 1 followed by a literal "2". Use
    // ${12} or \g<12> for larger numbers.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const qsizetype at = i;
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == u'\\') {
            if (i + 1 == text.size()) {
                fail(QStringLiteral("the replacement ends in a backslash (write \\\\ for one)"), at);
                return;
            }
            ++i;
            if (isAsciiDigit(next)) {
                if (!group(QString(next), at))
                    return;
            } else if (next == u'\\') {
                literal += u'\\';
            } else if (next == u'n') {
                literal += u'\n';
            } else if (next == u'r') {
                literal += u'\r';
            } else if (next == u't') {
                literal += u'\t';
            } else if (next == u'g' && i + 1 < text.size() && text.at(i + 1) == u'<') {
                ++i;
                QString ref;
                if (!bracketed(i, u'>', ref) || !group(ref, at))
                    return;
            } else {
                fail(QStringLiteral("unknown escape \\%1 in the replacement (write \\\\ for a backslash)").arg(next),
                     at);
                return;
            }
        } else if (c == u'$' && isAsciiDigit(next)) {
            ++i;
            if (!group(QString(next), at))
                return;
        } else if (c == u'$' && next == u'$') {
            ++i;
            literal += u'$';
        } else if (c == u'$' && next == u'{') {
            ++i;
            QString ref;
            if (!bracketed(i, u'}', ref) || !group(ref, at))
                return;
        } else {
            literal += c;
        }
    }
    // Any literal after the last reference becomes the final piece.
    flush();
}

namespace {

// Collects a replaced text and, when asked, its spans.
struct StringOut {
    // text is the text being replaced, and result collects the output. spans is optional, and only
    // when it is given do finished matches get recorded.
    QStringView text;
    QString& result;
    std::vector<ReplacedSpan>* spans;
    ReplacedSpan current;

    void Keep(qsizetype from, qsizetype to) { result += text.mid(from, to - from); }
    void BeginMatch(qsizetype start, qsizetype end) {
        // Records where the match lay in the original, and where its replacement starts in the
        // output so far.
        current = {start, end - start, result.size(), 0};
    }
    void Insert(const Replacement::Piece& piece, const QRegularExpressionMatch& match) {
        if (piece.group < 0)
            result += piece.text;
        else
            result += match.capturedView(piece.group);
    }
    void EndMatch() {
        // The insertion's length is whatever the pieces added since BeginMatch.
        current.insertLength = result.size() - current.insertStart;
        if (spans)
            spans->push_back(current);
    }
};

}  // namespace

int ReplaceAll(const Matcher& matcher, const Replacement& replacement, QStringView text, QString& result,
               std::vector<ReplacedSpan>* spans) {
    // The output is built aside, so that result is left as it was when the count is zero.
    QString out;
    StringOut sink{text, out, spans, {}};
    const int count = WalkReplacements(matcher, replacement, text, sink);
    if (count)
        result = std::move(out);
    return count;
}

// --- StringIDs ---------------------------------------------------------------

namespace {

// Keeps a reference to the text, so the text must outlive the scanner.
class IdListScanner {
public:
    explicit IdListScanner(const QString& text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_.at(pos_).isSpace())
            ++pos_;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    qsizetype Pos() const { return pos_; }
    QChar Peek() const { return AtEnd() ? QChar() : text_.at(pos_); }
    void Advance() { ++pos_; }

    // An optionally signed decimal StringID.
    bool ReadId(int& out, InputError& error) {
        SkipBlanks();
        const qsizetype start = pos_;
        // A leading '+' or '-' belongs to the number. So "-3-5" reads as the range from -3 to 5,
        // and "5--7" as a range from 5 to -7, which is then rejected as backwards.
        bool negative = false;
        if (Peek() == u'-' || Peek() == u'+') {
            negative = Peek() == u'-';
            ++pos_;
        }
        long long value = 0;
        const qsizetype digits = pos_;
        while (pos_ < text_.size() && isAsciiDigit(text_.at(pos_))) {
            // The value stops growing once it passes 2^32, so a long run of digits cannot overflow
            // the long long. Every digit is still consumed, and any such value falls outside int
            // below.
            if (value <= 1LL << 32)
                value = value * 10 + (text_.at(pos_).unicode() - u'0');
            ++pos_;
        }
        if (pos_ == digits) {
            error = {AtEnd() ? QStringLiteral("a StringID is missing at the end")
                             : QStringLiteral("\"%1\" is not a StringID").arg(text_.mid(start, WordEnd(start) - start)),
                     start};
            // The position goes back to where the item began, so a caller sees the bad word at its
            // start.
            pos_ = start;
            return false;
        }
        if (negative)
            value = -value;
        // The range check applies after the sign. "-2147483648" is accepted, while "2147483648" is
        // not.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            error = {QStringLiteral("%1 is outside the range of StringIDs").arg(text_.mid(start, pos_ - start)), start};
            return false;
        }
        out = static_cast<int>(value);
        return true;
    }

private:
    qsizetype WordEnd(qsizetype from) const {
        // Starting one past from quotes at least one character, even when from sits on a
        // separator.
        qsizetype end = from + 1;
        while (end < text_.size() && !text_.at(end).isSpace() && text_.at(end) != u',' && text_.at(end) != u';')
            ++end;
        return std::min(end, text_.size());
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

// A hyphen or an en dash. Because blanks are skipped first, "5 -7" is the range from 5 to 7, not
// two IDs.
bool isRangeDash(QChar c) { return c == u'-' || c == QChar(0x2013); }

}  // namespace

// A list that is empty or only blanks gives a filter with no ranges, which Contains treats as
// holding every ID.
std::optional<StringIdFilter> StringIdFilter::Parse(const QString& list, InputError* error) {
    InputError failure;
    const auto fail = [&](InputError e) -> std::optional<StringIdFilter> {
        if (error)
            *error = std::move(e);
        return std::nullopt;
    };
    StringIdFilter filter;
    IdListScanner in(list);
    in.SkipBlanks();
    while (!in.AtEnd()) {
        const qsizetype itemStart = in.Pos();
        int first = 0;
        if (!in.ReadId(first, failure))
            return fail(failure);
        int last = first;
        in.SkipBlanks();
        if (isRangeDash(in.Peek())) {
            in.Advance();
            if (!in.ReadId(last, failure))
                return fail(failure);
            // A range must ascend, though both ends may be equal.
            if (last < first)
                return fail({QStringLiteral("the range %1-%2 runs backwards").arg(first).arg(last), itemStart});
            in.SkipBlanks();
        }
        filter.ranges_.emplace_back(first, last);
        if (in.AtEnd())
            break;
        // Items are separated by a comma or a semicolon. The message quotes the text up to the
        // next space.
        if (in.Peek() != u',' && in.Peek() != u';')
            return fail({QStringLiteral("a comma is missing before \"%1\"").arg(list.mid(in.Pos()).section(u' ', 0, 0)),
                         in.Pos()});
        in.Advance();
        in.SkipBlanks();
        // A separator with nothing after it is rejected.
        if (in.AtEnd())
            return fail({QStringLiteral("a StringID is missing at the end"), in.Pos()});
    }
    // Sorted and merged, so that Contains is one binary search.
    std::sort(filter.ranges_.begin(), filter.ranges_.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : filter.ranges_) {
        // Overlapping or adjacent ranges merge, with the sum taken in long long so a range ending
        // at INT_MAX cannot overflow. For example, "8-9, 1-3, 4, 2" sorts to (1,3) (2,2) (4,4)
        // (8,9) and merges to (1,4) (8,9).
        if (!merged.empty() && static_cast<long long>(r.first) <= static_cast<long long>(merged.back().second) + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    filter.ranges_ = std::move(merged);
    return filter;
}

bool StringIdFilter::Contains(int id) const {
    // No ranges means no restriction.
    if (ranges_.empty())
        return true;
    // The last range starting at or before id.
    const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), id,
                                        [](int v, const std::pair<int, int>& r) { return v < r.first; });
    // With ranges (1,4) and (8,9): id 6 finds (8,9) and steps back to (1,4), and 6 > 4, so the
    // answer is false. Id 8 finds the end and steps back to (8,9), so the answer is true. Id 0
    // finds the first range, so nothing precedes it and the answer is false.
    return after != ranges_.begin() && id <= std::prev(after)->second;
}

}  // namespace TextMatch

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Finding texts as the user sees them: one matcher for find & replace, the
// filter above the grid and darvel-def. It works on characters (a cell's
// bytes decoded through the code page), never on raw bytes, so "Match case"
// and "Whole words" follow Unicode whatever the code page.
namespace TextMatch {

// What the user typed wrong, and where: offset is the character position in
// that field (-1 when the fault has no place).
struct InputError {
    QString message;
    qsizetype offset = -1;
};

struct FindOptions {
    QString find;
    bool regex = false;       // find is a regular expression (Perl syntax)
    bool matchCase = false;   // otherwise case is folded the Unicode way
    bool wholeWords = false;  // a match neither starts nor ends inside a word
};

// A compiled find. Plain text is taken literally; a regular expression is
// Qt's (PCRE2) with Unicode classes, so \w, \b and case folding know every
// script. ^ and $ anchor the whole text, not its lines. An empty find text
// matches nothing.
class Matcher {
public:
    Matcher() = default;
    explicit Matcher(const FindOptions& options);

    const FindOptions& Options() const { return options_; }
    // False for an invalid expression; Error() then says why.
    bool IsValid() const { return !error_; }
    const std::optional<InputError>& Error() const { return error_; }
    // Whether it can match at all: valid and a find text given.
    bool IsActive() const { return IsValid() && !options_.find.isEmpty(); }

    // The expression as compiled (whole words and plain text included).
    const QRegularExpression& Expression() const { return expression_; }
    // Capturing groups of a regular expression; 0 for plain text.
    int GroupCount() const { return groups_; }

    // Whether the text holds a match.
    bool Matches(QStringView text) const;

private:
    FindOptions options_;
    QRegularExpression expression_;
    int groups_ = 0;
    std::optional<InputError> error_;
};

// The text that takes a match's place. For a regular expression, \1 ... \9
// and $1 ... $9 insert a group (\0 and $0 the whole match), \g<N>, \g<name>,
// ${N} and ${name} any group by number or name; \\ is a backslash, $$ a
// dollar, \n, \r and \t a line feed, carriage return and tab. A $ before
// anything else stands for itself. For plain text every character stands for
// itself.
class Replacement {
public:
    // A piece of the result: literal text, or a group of the match.
    struct Piece {
        QString text;    // when group < 0
        int group = -1;  // the group's number
    };

    Replacement() = default;
    Replacement(const QString& text, const Matcher& matcher);

    bool IsValid() const { return !error_; }
    const std::optional<InputError>& Error() const { return error_; }
    const std::vector<Piece>& Pieces() const { return pieces_; }

private:
    std::vector<Piece> pieces_;
    std::optional<InputError> error_;
};

// Where a replacement was made: the match in the text before, and what took
// its place in the text after (character positions).
struct ReplacedSpan {
    qsizetype matchStart = 0;
    qsizetype matchLength = 0;
    qsizetype insertStart = 0;
    qsizetype insertLength = 0;
};

// Walks every match of text in order and tells out what the result is made
// of: out.Keep(from, to) for a stretch of the text left as it is; for each
// match out.BeginMatch(start, end), then out.Insert(piece, match) for each
// piece of the replacement (a group piece names a stretch of the text through
// match.capturedStart/End), then out.EndMatch(). Returns the number of
// matches; with none, out hears nothing.
template <typename Out>
int WalkReplacements(const Matcher& matcher, const Replacement& replacement, QStringView text, Out& out) {
    if (!matcher.IsActive() || !replacement.IsValid())
        return 0;
    int count = 0;
    qsizetype kept = 0;
    QRegularExpressionMatchIterator it = matcher.Expression().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        if (start > kept)
            out.Keep(kept, start);
        out.BeginMatch(start, match.capturedEnd());
        for (const Replacement::Piece& piece : replacement.Pieces())
            out.Insert(piece, match);
        out.EndMatch();
        kept = match.capturedEnd();
        ++count;
    }
    if (count && kept < text.size())
        out.Keep(kept, text.size());
    return count;
}

// The text with every match replaced, and where (spans, when given).
// Returns the number of replacements; result is left alone when none.
int ReplaceAll(const Matcher& matcher, const Replacement& replacement, QStringView text, QString& result,
               std::vector<ReplacedSpan>* spans = nullptr);

// Which rows take part, by StringID: a list of IDs and ranges such as
// "1000-1999, 2500" (commas, semicolons or blanks between items; a range's
// ends are included; IDs may be negative: "-20--10"). An empty list takes
// every row.
class StringIdFilter {
public:
    StringIdFilter() = default;
    // nullopt, with error set, when the list does not parse.
    static std::optional<StringIdFilter> Parse(const QString& list, InputError* error = nullptr);

    bool TakesAll() const { return ranges_.empty(); }
    bool Contains(int id) const;

private:
    std::vector<std::pair<int, int>> ranges_;  // sorted, disjoint, not touching
};

}  // namespace TextMatch

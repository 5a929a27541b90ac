// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableReplace.h"

#include "Exchange.h"
#include "table/DefLayout.h"

namespace TableReplace {

namespace {

// A byte the file cannot keep in a text: NUL ends it, the reader drops others.
bool unkeptByte(unsigned char b) { return b == 0 || IsDroppedByte(b); }

// Appends each character of characters that set does not already hold, taking a high surrogate and
// the unit after it as one character, so adding "ЖЖb" to "b" gives "bЖ".
void addOnce(QString& set, const QString& characters) {
    for (qsizetype i = 0; i < characters.size(); ++i) {
        QString ch(characters.at(i));
        if (characters.at(i).isHighSurrogate() && i + 1 < characters.size())
            ch += characters.at(++i);
        if (!set.contains(ch))
            set += ch;
    }
}

}  // namespace

// Each character, with a surrogate pair joined into one code point, becomes "U+" and at least four
// hex digits, followed by the character in quotes when it can be shown; for example "Ж\t" gives
// "U+0416 'Ж' U+0009".
QString DescribeCharacters(const QString& characters) {
    QString out;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        char32_t code = characters.at(i).unicode();
        QString shown(characters.at(i));
        if (characters.at(i).isHighSurrogate() && i + 1 < characters.size()) {
            code = QChar::surrogateToUcs4(characters.at(i), characters.at(i + 1));
            shown += characters.at(++i);
        }
        if (!out.isEmpty())
            out += u' ';
        // Field width 4 with '0' pads 0x41 to "U+0041"; a code above 0xFFFF takes five or six
        // digits; toUpper touches only this part, never the quoted character.
        out += QStringLiteral("U+%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper();
        // Codes below 0x20, 0x7F and 0x80 to 0x9F get no quoted form, so the message stays one
        // readable line.
        if (code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0))
            out += QStringLiteral(" '%1'").arg(shown);
    }
    return out;
}

Run::Run(const TStringTable& table, TextMatch::Matcher matcher, TextMatch::Replacement replacement,
         TextMatch::StringIdFilter rows, const CodePage::Codec& codec, bool lossy,
         std::function<bool(int)> inScope)
    : table_(table),
      matcher_(std::move(matcher)),
      replacement_(std::move(replacement)),
      rows_(std::move(rows)),
      inScope_(std::move(inScope)),
      codec_(codec) {
    // An inactive matcher or an invalid replacement puts next_ at RowCount, so Done() is true at
    // once, Step looks at no row and the preview stays empty.
    if (!matcher_.IsActive() || !replacement_.IsValid()) {
        next_ = table_.RowCount();
        return;
    }
    // The replacement's literal text is encoded once here; a group copies
    // bytes of the text itself (one byte a character), which are good.
    for (const TextMatch::Replacement::Piece& piece : replacement_.Pieces()) {
        // Every piece gets an entry, a group's with no bytes and no problem, so pieces_ lines up
        // one to one with replacement_.Pieces(); ByteOut::Insert depends on that when it indexes
        // by position.
        EncodedPiece encoded;
        if (piece.group < 0) {
            QString lacking;
            // A failed encode marks the piece LackingCharacter with the characters the code page
            // lacks, whether lossy or not; lossy only rebuilds the bytes and clears the mark at
            // the end.
            if (!codec_.Encode(piece.text, encoded.bytes, &lacking)) {
                encoded.problem = Refusal::Reason::LackingCharacter;
                encoded.characters = lacking;
                if (lossy) {
                    // Each lacking character (a pair of surrogates as one) is a '?'.
                    encoded.bytes.clear();
                    // Rebuilds the bytes one character at a time: a mapped character gives its
                    // byte, any other gives '?', and a high surrogate followed by a low one skips
                    // the low one so the pair yields a single '?'.
                    for (qsizetype i = 0; i < piece.text.size(); ++i) {
                        const QChar c = piece.text.at(i);
                        const int b = codec_.ByteOf(c.unicode());
                        if (b < 0 && c.isHighSurrogate() && i + 1 < piece.text.size() &&
                            piece.text.at(i + 1).isLowSurrogate())
                            ++i;
                        encoded.bytes.push_back(b < 0 ? '?' : static_cast<char>(b));
                    }
                }
            }
            // A NUL or dropped byte becomes '?' when lossy; otherwise it is noted as
            // DroppedCharacter only while the piece has no problem or already has that one, so a
            // LackingCharacter piece keeps its reason and its character list unmixed.
            for (std::size_t i = 0; i < encoded.bytes.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(encoded.bytes[i]);
                if (!unkeptByte(b))
                    continue;
                if (lossy) {
                    encoded.bytes[i] = '?';
                } else if (!encoded.problem) {
                    encoded.problem = Refusal::Reason::DroppedCharacter;
                    addOnce(encoded.characters, QString(codec_.CharOf(b)));
                } else if (*encoded.problem == Refusal::Reason::DroppedCharacter) {
                    addOnce(encoded.characters, QString(codec_.CharOf(b)));
                }
            }
            // With lossy no piece ends with a problem, so no row is refused for its characters.
            if (lossy)
                encoded.problem.reset();
        }
        pieces_.push_back(std::move(encoded));
    }
}

// Builds the replaced text's bytes from the text's own bytes and the encoded
// pieces, and notes the spans and whether a piece cannot be written.
struct Run::ByteOut {
    // The row's bytes; a group is copied from here because one decoded character is one byte, so
    // the match's character offsets are byte offsets too.
    std::string_view before;
    const std::vector<EncodedPiece>& encoded;
    std::vector<TextMatch::ReplacedSpan>& spans;
    std::string bytes;
    // Set once any inserted literal piece carries a problem; text copied from a group never sets
    // it.
    bool problem = false;
    TextMatch::ReplacedSpan current;
    // Index into encoded: reset by BeginMatch and advanced by every Insert, so Insert must be
    // called once per replacement piece, in order.
    std::size_t piece = 0;

    void Keep(qsizetype from, qsizetype to) {
        bytes.append(before.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    }
    void BeginMatch(qsizetype start, qsizetype end) {
        // The span's start and length are in the decoded text, insertStart in the new bytes;
        // insertLength is measured by EndMatch.
        current = {start, end - start, static_cast<qsizetype>(bytes.size()), 0};
        piece = 0;
    }
    void Insert(const TextMatch::Replacement::Piece& p, const QRegularExpressionMatch& match) {
        const EncodedPiece& e = encoded[piece++];
        if (p.group < 0) {
            bytes += e.bytes;
            problem = problem || e.problem.has_value();
            return;
        }
        // A group that took no part in the match has a start of -1 and inserts nothing.
        const qsizetype start = match.capturedStart(p.group);
        if (start >= 0)
            Keep(start, match.capturedEnd(p.group));
    }
    void EndMatch() {
        // For example insertStart 5 and 8 bytes written so far give an insertLength of 3.
        current.insertLength = static_cast<qsizetype>(bytes.size()) - current.insertStart;
        spans.push_back(current);
    }
};

void Run::LookAt(int row) {
    // The row scope is asked first, then the StringID filter; only rows both let in count toward
    // rowsSearched.
    if (inScope_ && !inScope_(row))
        return;
    // With a filter set, a row whose StringID cannot be read is left out as well.
    if (!rows_.TakesAll()) {
        int id = 0;
        if (!table_.TryStringIdAt(row, id) || !rows_.Contains(id))
            return;
    }
    ++preview_.rowsSearched;
    const std::string_view before = table_.Cells(TStringTable::ColText, row);
    // Decoded into one reused buffer: a character a byte.
    decoded_.resize(static_cast<qsizetype>(before.size()));
    QChar* d = decoded_.data();
    for (std::size_t i = 0; i < before.size(); ++i)
        d[i] = codec_.CharOf(static_cast<unsigned char>(before[i]));

    spans_.clear();
    ByteOut out{before, pieces_, spans_, {}, false, {}, 0};
    // The count returned is added to preview_.replacements only when the row ends as a change.
    const int count = TextMatch::WalkReplacements(matcher_, replacement_, QStringView(decoded_), out);
    // Matches whose result equals the old bytes, such as "a" replaced by "a", leave the row out of
    // both changes and refusals.
    if (count == 0 || out.bytes == before)
        return;

    // The guarded text is refused even when every piece encodes, and checked first so that it is
    // reported as Guarded rather than for its characters.
    if (before == Exchange::kEndOfFile || out.problem) {
        Refusal refusal;
        refusal.row = row;
        refusal.before = std::string(before);
        // after comes from the decoded text, so it shows the result as asked for, including
        // characters the code page lacks, rather than the '?'-free bytes of out.
        TextMatch::ReplaceAll(matcher_, replacement_, QStringView(decoded_), refusal.after);
        if (before == Exchange::kEndOfFile) {
            refusal.reason = Refusal::Reason::Guarded;
        } else {
            // Lacking characters first: a user can do something about them
            // by choosing another code page.
            bool lacking = false;
            // Every piece is scanned, and a single LackingCharacter piece decides the reason for
            // the whole row.
            for (const EncodedPiece& p : pieces_)
                lacking = lacking || p.problem == Refusal::Reason::LackingCharacter;
            refusal.reason = lacking ? Refusal::Reason::LackingCharacter : Refusal::Reason::DroppedCharacter;
            // Only the pieces with the chosen reason give characters, each once across all of
            // them.
            for (const EncodedPiece& p : pieces_)
                if (p.problem == refusal.reason)
                    addOnce(refusal.characters, p.characters);
        }
        preview_.refusals.push_back(std::move(refusal));
        return;
    }

    Change change;
    change.row = row;
    change.before = std::string(before);
    change.after = std::move(out.bytes);
    // The row's spans are appended to preview_.spans, so firstSpan is the index of its first and
    // spanCount how many follow.
    change.firstSpan = static_cast<std::uint32_t>(preview_.spans.size());
    change.spanCount = static_cast<std::uint32_t>(spans_.size());
    preview_.spans.insert(preview_.spans.end(), spans_.begin(), spans_.end());
    preview_.replacements += count;
    preview_.changes.push_back(std::move(change));
}

bool Run::Step(int maxRows) {
    // Comparing maxRows with the rows left avoids computing next_ + maxRows, which would overflow
    // for a maxRows near INT_MAX; with 100 rows, next_ 90 and maxRows 25, 25 >= 10 gives an end of
    // 100.
    const int end = maxRows >= table_.RowCount() - next_ ? table_.RowCount() : next_ + maxRows;
    for (; next_ < end; ++next_)
        LookAt(next_);
    return !Done();
}

Preview PreviewAll(const TStringTable& table, const TextMatch::Matcher& matcher,
                   const TextMatch::Replacement& replacement, const TextMatch::StringIdFilter& rows,
                   const CodePage::Codec& codec, bool lossy) {
    // No inScope is given, so every row from 1 is subject only to the StringID filter; one Step of
    // RowCount rows covers them all.
    Run run(table, matcher, replacement, rows, codec, lossy);
    run.Step(table.RowCount());
    return run.TakeResult();
}

}  // namespace TableReplace

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "CodePage.h"
#include "TextMatcher.h"
#include "table/StringTable.h"

// Find & replace over a table's texts, as a preview: what each row's text
// would become, without changing the table. The window and darvel-def both
// build on it; applying the result is theirs.
namespace TableReplace {

// A row whose text would change.
struct Change {
    int row = 0;                  // table row
    std::string before;           // the text's bytes now
    std::string after;            // its bytes after the replace
    std::uint32_t firstSpan = 0;  // its spans in Preview::spans
    std::uint32_t spanCount = 0;  // = the number of replacements in it
};

// A row that would change but may not.
struct Refusal {
    enum class Reason {
        Guarded,           // the "EndOfFile!" text, which never changes
        LackingCharacter,  // the code page cannot hold a character of the result
        DroppedCharacter,  // the result holds a character the reader would drop
    };
    int row = 0;
    Reason reason = Reason::Guarded;
    std::string before;  // the text's bytes
    QString after;       // what the text would read
    QString characters;  // the offending characters, each once, in order
};

struct Preview {
    std::vector<Change> changes;    // in row order
    std::vector<Refusal> refusals;  // in row order
    std::vector<TextMatch::ReplacedSpan> spans;
    int replacements = 0;  // in the changed rows
    int rowsSearched = 0;  // rows the StringID filter and the row scope let in
};

// The characters of a refusal, for a message: "U+0416 'Ж'", a blank between
// each two.
QString DescribeCharacters(const QString& characters);

// One preview over table, taken a slice of rows at a time so that a window
// can stay responsive between slices. The table and the codec must outlive
// the run and stay unchanged during it.
class Run {
public:
    // lossy: a character the code page cannot hold or the reader would drop
    // becomes '?' instead of refusing its row.
    // inScope, when given, tells which table rows take part at all (the rows
    // a filter of the grid shows); the StringID filter then narrows them.
    Run(const TStringTable& table, TextMatch::Matcher matcher, TextMatch::Replacement replacement,
        TextMatch::StringIdFilter rows, const CodePage::Codec& codec, bool lossy = false,
        std::function<bool(int row)> inScope = {});

    // Looks at up to maxRows more rows; false once every row is done.
    bool Step(int maxRows);
    bool Done() const { return next_ >= table_.RowCount(); }
    // Rows looked at so far, of TotalRows().
    int RowsDone() const { return next_ - 1; }
    int TotalRows() const { return table_.RowCount() - 1; }

    const Preview& Result() const { return preview_; }
    Preview TakeResult() { return std::move(preview_); }

private:
    // A piece of the replacement in the code page's bytes, and why it cannot
    // be written when it cannot.
    struct EncodedPiece {
        std::string bytes;
        std::optional<Refusal::Reason> problem;
        QString characters;
    };

    struct ByteOut;
    void LookAt(int row);

    const TStringTable& table_;
    TextMatch::Matcher matcher_;
    TextMatch::Replacement replacement_;
    TextMatch::StringIdFilter rows_;
    std::function<bool(int)> inScope_;
    const CodePage::Codec& codec_;
    std::vector<EncodedPiece> pieces_;
    QString decoded_;  // reused for every row
    std::vector<TextMatch::ReplacedSpan> spans_;  // the row's, reused
    int next_ = 1;
    Preview preview_;
};

// The whole preview at once.
Preview PreviewAll(const TStringTable& table, const TextMatch::Matcher& matcher,
                   const TextMatch::Replacement& replacement, const TextMatch::StringIdFilter& rows,
                   const CodePage::Codec& codec, bool lossy = false);

}  // namespace TableReplace

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringView>

#include "CodePage.h"
#include "ReferencePairing.h"
#include "table/StringTable.h"

// Checks of a translated text against its original: the things that break a
// program's screens when a translation gets them wrong (placeholders, line
// breaks, spaces at the ends, the guarded "EndOfFile!"), and the length where
// the space on screen is fixed. One engine for the window's marks and for
// `darvel-def check`.
//
// A text is checked as the user sees it (its bytes as the code page shows
// them) and, for its length and for the guarded text, by its bytes.
//
// The checks, by the name the command line and the messages use:
//   spaces          the spaces (space, tab, no-break space) at the start or
//                   at the end differ in number from the original's
//   doubled-spaces  two spaces in a row between words where the original has
//                   none; without an original, any two spaces in a row
//                   between words (a slip in nearly every text)
//   line-breaks     a different number of line breaks (CR LF is one break,
//                   a lone CR or LF one each)
//   placeholders    the placeholders, as a multiset, differ: printf's
//                   (%s %d %5.2f %-3ld %1$s %%), %1 ... %9, {0} ... {99}
//   punctuation     the text ends with other punctuation than the original
//                   (. : ! ? and the ellipsis, "..." and "…" alike; the full-
//                   width and other scripts' marks count as their kind)
//   growth          longer than the original by more than a limit (none
//                   unless one is given)
//   guarded         "EndOfFile!" (kGuardedText) changed where the original
//                   has it, or a text became it where the original does not
//   untranslated    the same as the original, where the original holds a
//                   letter outside its placeholders and is not the guarded
//                   text: a status, not an error
// Only doubled-spaces runs without an original; the others compare.
// A text that is empty where the original is not is not translated yet, and
// where either is the guarded text, that text's rule is the only one: only
// the guarded check looks at them.
namespace TextChecks {

enum class Check : std::uint8_t {
    Spaces,
    DoubledSpaces,
    LineBreaks,
    Placeholders,
    Punctuation,
    Growth,
    Guarded,
    Untranslated,
};
inline constexpr int kCheckCount = 8;

// Every check, in the order above (the order of a row's problems).
const std::array<Check, kCheckCount>& AllChecks();

// How much a problem matters: an error breaks the program that shows the
// text, a warning most likely looks wrong, a status only says where the
// text stands.
enum class Severity : std::uint8_t { Status, Warning, Error };

// The stable short name ("doubled-spaces"), and back (nullopt for an
// unknown name).
std::string_view NameOf(Check check);
std::optional<Check> CheckNamed(std::string_view name);
// Every name, ", "-separated, in the order above: for messages and help.
std::string AllNames();
Severity SeverityOf(Check check);
// Whether the check compares with the original (runs only with one).
bool NeedsOriginal(Check check);

// A choice of checks.
class CheckSet {
public:
    constexpr CheckSet() = default;
    static CheckSet All();
    // Every check but the statuses: what runs unless told otherwise.
    static CheckSet Default();
    bool Has(Check check) const { return (bits_ >> static_cast<int>(check)) & 1U; }
    void Add(Check check) { bits_ = static_cast<std::uint16_t>(bits_ | (1U << static_cast<int>(check))); }
    void Remove(Check check) { bits_ = static_cast<std::uint16_t>(bits_ & ~(1U << static_cast<int>(check))); }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const CheckSet&) const = default;

private:
    std::uint16_t bits_ = 0;
};

// Names separated by commas ("spaces,growth"; spaces around a name are
// allowed). nullopt for an unknown or empty name, with error (when given)
// saying which and listing the names.
std::optional<CheckSet> ParseCheckList(std::string_view list, std::string* error = nullptr);

// How much longer than its original a text may grow: by a percentage of the
// original's length ("50%": up to 1.5 times as long) or by a number of bytes
// ("20": up to 20 bytes more). Lengths are the def file's bytes.
struct GrowthLimit {
    enum class Unit : std::uint8_t { None, Percent, Bytes };
    Unit unit = Unit::None;
    std::uint64_t value = 0;

    bool IsSet() const { return unit != Unit::None; }
    // Whether a text of textBytes grew past the limit over an original of originalBytes.
    bool Exceeded(std::size_t textBytes, std::size_t originalBytes) const;
    // "none", "50%" or "20": what ParseGrowthLimit reads back.
    std::string ToString() const;
    bool operator==(const GrowthLimit&) const = default;
};

// "none" (or empty), "N%" or "N" (bytes), N a whole number up to
// kMaxGrowthValue; spaces around are allowed. nullopt otherwise, with error
// (when given) saying what is wrong.
inline constexpr std::uint64_t kMaxGrowthValue = 100'000'000;
std::optional<GrowthLimit> ParseGrowthLimit(std::string_view text, std::string* error = nullptr);

struct Options {
    CheckSet checks = CheckSet::Default();
    GrowthLimit maxGrowth;  // the growth check fires only when set
    // Whether each problem gets its message. Without, a run only finds the
    // problems (for marks and counts), and a person's question about one row
    // is answered by running that row again with them.
    bool withMessages = true;
};

struct Problem {
    Check check = Check::Spaces;
    Severity severity = Severity::Warning;
    QString message;  // one line for a person, e.g. "2 placeholders in the original (%s, %d), 1 here (%s)"
};

// Where a text stands beside its original.
enum class ReferenceStatus : std::uint8_t {
    NoReference,           // no reference given
    MissingFromReference,  // the reference lacks the row's key
    Untranslated,          // the same as the original, with something to translate
    Same,                  // the same, with nothing to translate (empty, no letter, the guarded text)
    Different,             // differs from the original
};

// The checks of one choice, ready to run over any number of texts. A text is
// given as its bytes in the file; a check sees the characters the code page
// shows for them. Every code page here shows each byte as a character of its
// own and keeps ASCII as it is, so the checks read the bytes through a table
// of what each of the 256 characters is, and decode only what a message
// quotes. Keeps scratch space between runs, so one Checker serves one thread
// at a time.
class Checker {
public:
    explicit Checker(Options options = {}, const CodePage::Codec& codec = CodePage::Codec::Windows1252());
    const Options& GetOptions() const { return options_; }

    // Appends the problems of text (checked against original, or alone when
    // there is none) to out, in the order of AllChecks(). Returns how many
    // it appended.
    int Run(std::string_view text, std::optional<std::string_view> original, std::vector<Problem>& out) const;

    // How text stands beside original (MissingFromReference without one).
    ReferenceStatus StatusOf(std::string_view text, std::optional<std::string_view> original) const;

    // Whether text is the same as original with something there to
    // translate (a letter outside the placeholders, not the guarded text).
    bool IsUntranslated(std::string_view text, std::string_view original) const;

private:
    // What the checks know of a byte's character.
    enum ByteTrait : std::uint8_t {
        kEdgeSpace = 1,  // space, tab, no-break space, narrow no-break space: counted at the ends
        kWordSpace = 2,  // the same but tab: a doubled one between words is a slip
        kBreak = 4,      // CR or LF
        kLetter = 8,
    };
    struct Shape;
    Shape ShapeOf(std::string_view s) const;
    bool HasLetter(std::string_view s) const;

    Options options_;
    CodePage::Codec codec_;
    std::array<std::uint8_t, 256> traits_{};  // ByteTrait bits by byte
    std::array<std::uint8_t, 256> ending_{};  // the kind of ending punctuation a byte shows, 0 for none
    // Whether a byte other than 0x20 and 0xA0 shows a word space (none of
    // the code pages offered has one): the quick count of spaces side by
    // side then cannot be trusted to find every pair.
    bool otherWordSpaces_ = false;
    mutable std::vector<std::string_view> placeholders_;
    mutable std::vector<std::string_view> originalPlaceholders_;
};

// The placeholders of a text in order of appearance, as written ("%5.2f",
// "%1", "{0}", "%%"): what the placeholders check compares as a multiset.
std::vector<QStringView> PlaceholdersOf(QStringView text);

// The checks over every row of a table, and the numbers a person asks of a
// translation.
struct TableReport {
    // Problems of every row, by row in file order, each row's in the order
    // of AllChecks().
    std::vector<Problem> problems;
    // By row (index = row, size RowCount() + 1): where row's problems start
    // in `problems`; they end where row + 1's start.
    std::vector<std::uint32_t> firstProblem;
    // By row (index = row; index 0 is NoReference).
    std::vector<ReferenceStatus> status;

    int strings = 0;
    bool withReference = false;
    // With a reference: how the table's strings stand (the four add up to
    // strings) and the reference's strings the table lacks.
    int untranslated = 0;
    int same = 0;
    int different = 0;
    int missingFromReference = 0;
    int missingFromTable = 0;
    // Problems of a severity above Status, and the rows that have any.
    int problemCount = 0;
    int rowsWithProblems = 0;

    std::span<const Problem> ProblemsOf(int row) const;
};

// Runs the checker over every row of table, each against its reference row
// when reference and pairing are given (pairing from PairWithReference of
// the same two tables).
TableReport CheckTable(const Checker& checker, const TStringTable& table, const TStringTable* reference = nullptr,
                       const ReferencePairing* pairing = nullptr);

// One row alone (as the window reruns a row that changed): appends its
// problems to out and returns its status. referenceRow 0: no original.
ReferenceStatus CheckRow(const Checker& checker, const TStringTable& table, int row, const TStringTable* reference,
                         int referenceRow, std::vector<Problem>& out);

}  // namespace TextChecks

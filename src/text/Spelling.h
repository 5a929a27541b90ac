// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "table/StringTable.h"

class Hunspell;

namespace CodePage {
class Codec;
}

// Spell checking of texts through Hunspell and the dictionaries the system
// has. A text is checked as it shows through the code page: its bytes are
// decoded first, so the words are characters, whatever the dictionary's own
// encoding. The window and the command line split and judge words here, and
// nowhere else.
namespace Spelling {

// One installed dictionary: its code ("en_US", "fr"), the name people know it
// by ("English (United States)", "Français") and its two files.
struct Dictionary {
    QString code;
    QString name;
    QString affPath;
    QString dicPath;
};

// Where dictionaries are looked for, first first: the folders of DICPATH
// (colon-separated, as Hunspell's own tools read it), the user's
// <data>/hunspell, then the system's hunspell and myspell folders.
QStringList DictionaryFolders();

// The dictionaries in folders: each <code>.dic that has its <code>.aff beside
// it, sorted by name. A code met again in a later folder, or another name of
// the same files (Debian links fr_FR, fr_BE ... to fr), is left out; the
// dictionary's own file name is kept over a link's.
std::vector<Dictionary> InstalledDictionaries(const QStringList& folders = DictionaryFolders());
// The installed dictionary of that code, or nullopt.
std::optional<Dictionary> FindDictionary(const std::vector<Dictionary>& dictionaries, const QString& code);

// The language's name in its own language, the region after it when the code
// has one: "English (United States)", "Français". The code itself when the
// language is unknown.
QString LanguageName(const QString& code);

// The Debian package that installs the dictionary of code: hunspell-en-us,
// hunspell-de-de, hunspell-pt-br (English, German and Portuguese come per
// region), hunspell-fr, hunspell-ru (the others per language).
QString PackageFor(const QString& code);

// A word of a text: where it starts and how many characters it takes.
struct WordSpan {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const WordSpan&, const WordSpan&) = default;
};

// The words of a text to be checked: runs of letters, with an apostrophe
// (' or ’) or a hyphen inside a word kept in it ("don't", "peut-être"),
// and one at either end left out. Left out altogether: a run holding a digit
// ("3rd", "mp3"), printf and Qt placeholders ("%s", "%-5.2f", "%1", "%%") and
// braced ones ("{0}", "{name}").
std::vector<WordSpan> SplitWords(QStringView text);

// The folder of the personal word lists: <user data>/Darvel/DarvelEditor/spelling.
QString PersonalFolder();

// One loaded dictionary, with the user's personal word list for its language
// (added to the dictionary when loaded, so that its words also count for
// suggestions and their derived forms) and the words ignored for the run.
class Speller {
public:
    // Throws std::runtime_error when the dictionary cannot be read.
    explicit Speller(Dictionary dictionary, QString personalFolder = PersonalFolder());
    ~Speller();
    Speller(const Speller&) = delete;
    Speller& operator=(const Speller&) = delete;

    const Dictionary& Source() const { return dictionary_; }
    // The file of the personal word list: <folder>/<code>.txt, one word a
    // line, UTF-8.
    QString PersonalListPath() const;

    // Whether the word is spelt right: in the dictionary, the personal list
    // or the words ignored. A word the dictionary's encoding cannot hold is
    // unknown unless listed or ignored.
    bool IsKnown(const QString& word) const;
    // Up to max suggestions, best first.
    QStringList Suggestions(const QString& word, int max = MaxSuggestions) const;
    // Up to max suggestions that codec can hold every character of (the
    // others could not be put into a text).
    QStringList SuggestionsFor(const QString& word, const CodePage::Codec& codec, int max = MaxSuggestions) const;
    static constexpr int MaxSuggestions = 8;

    // Adds the word to the personal list and saves it. False (and the word
    // known for this run all the same) when the list cannot be written.
    bool AddToPersonal(const QString& word);
    // Counts the word as known until the program ends.
    void Ignore(const QString& word);

private:
    bool Encode(const QString& word, std::string& out) const;
    QString Decode(const std::string& bytes) const;
    void LoadPersonal();

    Dictionary dictionary_;
    QString personalFolder_;
    std::unique_ptr<Hunspell> hunspell_;
    QByteArray encoding_;
    bool utf8_ = true;
    QSet<QString> personal_;
    QSet<QString> ignored_;
    // Verdicts so far: a table repeats its words many times.
    mutable QHash<QString, bool> known_;
};

// An unknown word of a table's text.
struct SpellProblem {
    int row = 0;
    int stringId = 0;
    QString word;
    friend bool operator==(const SpellProblem&, const SpellProblem&) = default;
};

// The unknown words of the table's texts as shown through codec, in file
// order: each word once per row, in order of first appearance. The
// "EndOfFile!" row is not a text and is left out.
std::vector<SpellProblem> MisspeltWords(const TStringTable& table, const CodePage::Codec& codec,
                                        const Speller& speller);

}  // namespace Spelling

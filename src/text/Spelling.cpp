// SPDX-License-Identifier: GPL-3.0-or-later
#include "Spelling.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <hunspell.hxx>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

#include "CodePage.h"
#include "Placeholders.h"

namespace Spelling {
namespace {

constexpr char16_t RightSingleQuote = 0x2019;

// U+2019 is taken as an apostrophe inside a word, just as the plain one is.
bool IsApostrophe(QChar c) { return c == QLatin1Char('\'') || c.unicode() == RightSingleQuote; }
// Hyphen-minus, U+2010 and U+2011 join two word parts, as in "well-known". They join only when a
// word character follows (see SplitWords).
bool IsHyphen(QChar c) { return c == QLatin1Char('-') || c.unicode() == 0x2010 || c.unicode() == 0x2011; }
// What a word is made of; a digit or an underscore makes it a number or a
// name, which is not checked, but it still belongs to the run.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_'); }

// The length of a placeholder at text[i] (a '%' or a '{'), or 0 when none
// starts there.
qsizetype PlaceholderLength(QStringView text, qsizetype i) {
    // at() gives a null QChar past the end. A null QChar is no digit, letter or brace, so every
    // look-ahead test fails there without a bounds check.
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? text[k] : QChar(); };
    // A brace placeholder is letters, digits and "_.:,#-" up to a closing brace: "{0}" gives 3 and
    // "{name:5}" gives 8. An unclosed "{abc" gives 0, so the brace is passed over alone and "abc"
    // is checked as a word.
    if (text[i] == QLatin1Char('{')) {
        qsizetype k = i + 1;
        while (k < n && (at(k).isLetterOrNumber() || QStringView(u"_.:,#-").contains(at(k))))
            ++k;
        return at(k) == QLatin1Char('}') ? k + 1 - i : 0;
    }
    qsizetype k = i + 1;
    // "%%" is a literal percent sign, two characters long.
    if (at(k) == QLatin1Char('%'))
        return 2;
    // Qt's %1 .. %99 and %L1.
    if (at(k) == QLatin1Char('L') && at(k + 1).isDigit())
        ++k;
    // A digit run not starting with 0 is a Qt placeholder: "%1" gives 2 and "%L12" gives 4. When a
    // '$', a '.' or a letter follows ("%1$s", "%2.3f"), or the run starts with 0 ("%05d"), the
    // text falls through to the printf rules.
    if (at(k).isDigit() && at(k) != QLatin1Char('0')) {
        qsizetype d = k;
        while (d < n && at(d).isDigit())
            ++d;
        if (at(d) != QLatin1Char('$') && at(d) != QLatin1Char('.') && !at(d).isLetter())
            return d - i;
    }
    // Every other '%' is measured by Placeholders::PrintfLength.
    return Placeholders::PrintfLength(text, i);
}

// Hunspell names encodings its own way ("ISO8859-1", "microsoft-cp1251").
QByteArray ConverterName(const std::string& hunspellName) {
    // The names map to Qt's converter names: "ISO8859-1" becomes "ISO-8859-1", "microsoft-cp1251"
    // becomes "windows-1251" and "TIS620-2533" becomes "TIS-620". Other names, such as "UTF-8",
    // pass unchanged.
    QString name = QString::fromStdString(hunspellName).trimmed();
    if (name.startsWith(QLatin1String("ISO8859-"), Qt::CaseInsensitive))
        name = QStringLiteral("ISO-8859-") + name.mid(8);
    else if (name.startsWith(QLatin1String("microsoft-cp"), Qt::CaseInsensitive))
        name = QStringLiteral("windows-") + name.mid(12);
    else if (name.compare(QLatin1String("TIS620-2533"), Qt::CaseInsensitive) == 0)
        name = QStringLiteral("TIS-620");
    // An empty encoding name falls back to ISO-8859-1.
    if (name.isEmpty())
        name = QStringLiteral("ISO-8859-1");
    return name.toLatin1();
}

// A code's language and region: "en_US" -> en, US; "de_DE_frami" -> de, DE.
std::pair<QString, QString> LanguageAndRegion(const QString& code) {
    // The code splits on '_' or '-', dropping empty parts. The region is the first later part of
    // two characters that upper-casing leaves unchanged, or of three characters reading as a
    // positive number. So "de_DE_frami" gives DE, "es-419" gives 419, and "en" has no region.
    const QStringList parts = code.split(QRegularExpression(QStringLiteral("[_-]")), Qt::SkipEmptyParts);
    QString language = parts.value(0).toLower();
    QString region;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        if ((p.size() == 2 && p.toUpper() == p) || (p.size() == 3 && p.toInt() > 0)) {
            region = p;
            break;
        }
    }
    return {language, region};
}

// The language's own plain name: locales name it for their region ("American
// English", "español de España"); the shortest of its names is the plain one.
QString NativeLanguageName(QLocale::Language language) {
    // The shortest non-empty name wins; on a tie, the first locale found keeps it. The result is
    // empty when no locale names the language.
    QString best;
    for (const QLocale& l : QLocale::matchingLocales(language, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString name = l.nativeLanguageName();
        if (!name.isEmpty() && (best.isEmpty() || name.size() < best.size()))
            best = name;
    }
    return best;
}

QString Capitalised(const QString& text, const QLocale& locale) {
    if (text.isEmpty())
        return text;
    // Only the first character is upper-cased, by the locale's rules: "español" becomes "Español".
    return locale.toUpper(text.left(1)) + text.mid(1);
}

}  // namespace

// --- dictionaries --------------------------------------------------------------

QStringList DictionaryFolders() {
    // Folders come in order of precedence: DICPATH's colon-separated entries, then each generic
    // data location's hunspell folder, then fixed system folders. Duplicates are compared after
    // cleanPath, and the first occurrence is kept.
    QStringList folders;
    for (const QString& f : qEnvironmentVariable("DICPATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << f;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/hunspell");
    folders << QStringLiteral("/usr/local/share/hunspell") << QStringLiteral("/usr/share/hunspell")
            << QStringLiteral("/usr/share/myspell") << QStringLiteral("/usr/share/myspell/dicts");
    QStringList unique;
    for (const QString& f : folders) {
        const QString clean = QDir::cleanPath(f);
        if (!unique.contains(clean))
            unique << clean;
    }
    return unique;
}

// A code already found in an earlier folder is skipped, so the folder order from DictionaryFolders
// decides which copy is used. A .dic without a readable .aff of the same base name beside it is
// skipped.
std::vector<Dictionary> InstalledDictionaries(const QStringList& folders) {
    std::vector<Dictionary> found;
    QSet<QString> codes;
    // The dictionary's files, whatever their names: index into found.
    std::map<QString, std::size_t> byFile;
    for (const QString& folder : folders) {
        const QFileInfoList dics = QDir(folder).entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable,
                                                              QDir::Name);
        for (const QFileInfo& dic : dics) {
            const QString code = dic.completeBaseName();
            const QString aff = dic.absolutePath() + QLatin1Char('/') + code + QStringLiteral(".aff");
            if (code.isEmpty() || codes.contains(code) || !QFileInfo(aff).isReadable())
                continue;
            codes.insert(code);
            Dictionary d{code, LanguageName(code), aff, dic.absoluteFilePath()};
            // Keyed by canonical path, so two names resolving to one file yield one entry, under
            // the code seen first.
            const QString file = dic.canonicalFilePath();
            const auto same = byFile.find(file);
            if (same == byFile.end()) {
                byFile.emplace(file, found.size());
                found.push_back(std::move(d));
            } else if (QFileInfo(found[same->second].dicPath).isSymLink() && !dic.isSymLink()) {
                found[same->second] = std::move(d);
            }
        }
    }
    // Two dictionaries of one language and region ("de_DE", "de_DE_frami")
    // are told apart by their codes.
    for (Dictionary& d : found)
        if (std::count_if(found.begin(), found.end(), [&](const Dictionary& o) { return o.name == d.name; }) > 1)
            d.name += QStringLiteral(" [") + d.code + QLatin1Char(']');
    // A collator of its own: the shared one Qt makes for localeAwareCompare
    // lives until the thread ends, past every check for leaks.
    const QCollator collator;
    // Sorted by display name with the default locale's collation, for presentation.
    std::sort(found.begin(), found.end(), [&collator](const Dictionary& a, const Dictionary& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return found;
}

// The search compares codes exactly; nullopt when none matches.
std::optional<Dictionary> FindDictionary(const std::vector<Dictionary>& dictionaries, const QString& code) {
    for (const Dictionary& d : dictionaries)
        if (d.code == code)
            return d;
    return std::nullopt;
}

// For example, "de_DE" gives the German native name with its territory in parentheses, both
// capitalised.
QString LanguageName(const QString& code) {
    const auto [language, region] = LanguageAndRegion(code);
    const QLocale languageOnly(language);
    // An empty code, or one Qt maps to no language (QLocale::C), comes back unchanged. So does one
    // whose language has no native name.
    if (language.isEmpty() || languageOnly.language() == QLocale::C)
        return code;
    QString name = Capitalised(NativeLanguageName(languageOnly.language()), languageOnly);
    if (name.isEmpty())
        return code;
    if (!region.isEmpty()) {
        const QLocale withRegion(language + QLatin1Char('_') + region);
        // When Qt does not know the region, the region code itself is shown, e.g. "(419)".
        const QString where = withRegion.territory() != QLocale::AnyTerritory ? withRegion.nativeTerritoryName()
                                                                              : region;
        name += QStringLiteral(" (") + Capitalised(where, withRegion) + QLatin1Char(')');
    }
    return name;
}

// en, de and pt get a package per region: "en_GB" gives "hunspell-en-gb", a bare "en" gives
// "hunspell-en-us", and "de" gives "hunspell-de-de". Any other language gets one package: "fr_FR"
// gives "hunspell-fr".
QString PackageFor(const QString& code) {
    auto [language, region] = LanguageAndRegion(code);
    static const QStringList perRegion{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("pt")};
    if (perRegion.contains(language)) {
        if (region.isEmpty())
            region = language == QLatin1String("en") ? QStringLiteral("us") : language;
        return QStringLiteral("hunspell-") + language + QLatin1Char('-') + region.toLower();
    }
    return QStringLiteral("hunspell-") + language;
}

// --- words ---------------------------------------------------------------------

std::vector<WordSpan> SplitWords(QStringView text) {
    std::vector<WordSpan> words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Placeholders are tested only where a run would start. They are skipped whole, so "%1" or
    // "{name}" never yields a word.
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('{')) {
            if (const qsizetype skip = PlaceholderLength(text, i)) {
                i += skip;
                continue;
            }
        }
        if (!IsWordChar(c)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool checked = true;
        // A run goes on through word characters, and through an apostrophe or hyphen only when a
        // word character follows. So "don't" and "well-known" are single words, while the trailing
        // hyphen in "end-" is left out.
        while (i < n) {
            if (IsWordChar(text[i])) {
                // A digit or underscore anywhere marks the whole run unchecked. "abc123" and
                // "foo_bar" are consumed but not reported.
                if (!text[i].isLetter() && !text[i].isMark())
                    checked = false;
                ++i;
            } else if ((IsApostrophe(text[i]) || IsHyphen(text[i])) && i + 1 < n && IsWordChar(text[i + 1])) {
                ++i;
            } else {
                break;
            }
        }
        if (checked)
            words.push_back({start, i - start});
    }
    return words;
}

// --- the speller ---------------------------------------------------------------

QString PersonalFolder() {
    // The personal word list is one file per dictionary code in this folder (see
    // PersonalListPath).
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Darvel/DarvelEditor/spelling");
}

Speller::Speller(Dictionary dictionary, QString personalFolder)
    : dictionary_(std::move(dictionary)), personalFolder_(std::move(personalFolder)) {
    // Both files are checked before Hunspell is built. A missing one throws runtime_error naming
    // the path.
    for (const QString& path : {dictionary_.affPath, dictionary_.dicPath})
        if (!QFileInfo(path).isReadable())
            throw std::runtime_error("Cannot read the dictionary " + QFile::encodeName(path).toStdString());
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(dictionary_.affPath).constData(),
                                           QFile::encodeName(dictionary_.dicPath).constData());
    encoding_ = ConverterName(hunspell_->get_dict_encoding());
    // For UTF-8 dictionaries, Encode and Decode skip the converters.
    utf8_ = encoding_.compare("UTF-8", Qt::CaseInsensitive) == 0 || encoding_.compare("UTF8", Qt::CaseInsensitive) == 0;
    // An encoding that is neither UTF-8 nor known to Qt's converters throws, so Encode and Decode
    // can rely on a valid converter.
    if (!utf8_ && !QStringEncoder(encoding_.constData()).isValid())
        throw std::runtime_error("The dictionary " + dictionary_.code.toStdString() + " is in an unknown encoding (" +
                                 encoding_.toStdString() + ")");
    // This must run after hunspell_ and encoding_ are set, since LoadPersonal encodes each word
    // and hands it to Hunspell.
    LoadPersonal();
}

Speller::~Speller() = default;

QString Speller::PersonalListPath() const {
    return personalFolder_ + QLatin1Char('/') + dictionary_.code + QStringLiteral(".txt");
}

// Returns false when a character has no byte in the dictionary's encoding. IsKnown then takes the
// word as unknown, and Suggestions offers none. The stateless converter handles each word on its
// own.
bool Speller::Encode(const QString& word, std::string& out) const {
    if (utf8_) {
        out = word.toStdString();
        return true;
    }
    QString text = word;
    // Dictionaries in a single-byte encoding know the plain apostrophe only.
    text.replace(QChar(RightSingleQuote), QLatin1Char('\''));
    QStringEncoder encoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    out = bytes.toStdString();
    return true;
}

// Decode turns Hunspell's suggestions from the dictionary's encoding back into Unicode.
QString Speller::Decode(const std::string& bytes) const {
    if (utf8_)
        return QString::fromStdString(bytes);
    QStringDecoder decoder(encoding_.constData(), QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void Speller::LoadPersonal() {
    QFile file(PersonalListPath());
    // A missing or unreadable list is not an error; the speller simply starts with no personal
    // words.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString word = line.trimmed();
        // Trimmed, empty and already-held lines are skipped, so rereading adds only new words. A
        // word that cannot be encoded stays in personal_ and counts as known through it, though
        // Hunspell never sees it.
        if (word.isEmpty() || personal_.contains(word))
            continue;
        personal_.insert(word);
        std::string encoded;
        if (Encode(word, encoded))
            hunspell_->add(encoded);
    }
}

bool Speller::IsKnown(const QString& word) const {
    // An empty word always counts as known.
    if (word.isEmpty())
        return true;
    // Answers are cached per word. AddToPersonal and Ignore clear the cache because they change
    // the answers.
    const auto cached = known_.constFind(word);
    if (cached != known_.cend())
        return *cached;
    bool known = personal_.contains(word) || ignored_.contains(word);
    std::string encoded;
    if (!known && Encode(word, encoded))
        known = hunspell_->spell(encoded);
    known_.insert(word, known);
    return known;
}

QStringList Speller::Suggestions(const QString& word, int max) const {
    QStringList out;
    std::string encoded;
    // A max of 0 or below, or a word the dictionary's encoding cannot hold, gives no suggestions.
    if (max <= 0 || !Encode(word, encoded))
        return out;
    // Suggestions keep Hunspell's order. Duplicates and empty results are dropped, and the list
    // stops at max.
    for (const std::string& s : hunspell_->suggest(encoded)) {
        const QString suggestion = Decode(s);
        if (!suggestion.isEmpty() && !out.contains(suggestion))
            out << suggestion;
        if (out.size() >= max)
            break;
    }
    return out;
}

QStringList Speller::SuggestionsFor(const QString& word, const CodePage::Codec& codec, int max) const {
    QStringList out;
    // Hunspell rarely offers more than a handful: all of them are looked at
    // before those the code page cannot hold are left out.
    std::string bytes;
    // bytes is only scratch space for the codec's test; suggestions the table's code page cannot
    // encode are dropped before the max limit applies.
    for (const QString& s : Suggestions(word, 100)) {
        if (out.size() >= max)
            break;
        if (codec.Encode(s, bytes))
            out << s;
    }
    return out;
}

bool Speller::AddToPersonal(const QString& word) {
    // An empty word returns true and writes nothing.
    if (word.isEmpty())
        return true;
    if (!personal_.contains(word)) {
        personal_.insert(word);
        std::string encoded;
        if (Encode(word, encoded))
            hunspell_->add(encoded);
    }
    known_.clear();
    // Words another editor added since this one read the list stay in it.
    LoadPersonal();
    // The set has no order, so the list is sorted for a stable file. The sort is case-sensitive,
    // by UTF-16 code units.
    QStringList words(personal_.begin(), personal_.end());
    words.sort();
    if (!QDir().mkpath(personalFolder_))
        return false;
    // QSaveFile replaces the list only on commit, so a failed write leaves the old file whole. The
    // word stays known in memory even when this returns false.
    QSaveFile file(PersonalListPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write((words.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file.commit();
}

void Speller::Ignore(const QString& word) {
    // Ignored words live only in this speller; they are never written to the personal list.
    ignored_.insert(word);
    known_.clear();
}

// --- a whole table -------------------------------------------------------------

std::vector<SpellProblem> MisspeltWords(const TStringTable& table, const CodePage::Codec& codec,
                                        const Speller& speller) {
    std::vector<SpellProblem> problems;
    QStringList seen;
    for (int row = 1; row < table.RowCount(); ++row) {
        const std::string_view bytes = table.Cells(TStringTable::ColText, row);
        // Rows holding kGuardedText are not checked.
        if (bytes == kGuardedText)
            continue;
        const QString text = codec.ToUnicode(bytes);
        int id = 0;
        // A row without a readable StringID is reported with id 0.
        if (!table.TryStringIdAt(row, id))
            id = 0;
        // seen is cleared for each row, so a word is reported once per row it appears in, in the
        // text's order.
        seen.clear();
        for (const WordSpan& w : SplitWords(text)) {
            const QString word = text.mid(w.start, w.length);
            if (seen.contains(word) || speller.IsKnown(word))
                continue;
            seen << word;
            problems.push_back({row, id, word});
        }
    }
    return problems;
}

}  // namespace Spelling

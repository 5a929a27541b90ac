// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

#include "CodePage.h"
#include "Exchange.h"
#include "Update.h"
#include "table/StringTable.h"

// Gettext PO and POT files of a def file's texts, UTF-8.
//
// One entry per string: msgctxt the string's key (see Exchange.h), msgid the
// text, msgstr empty or the translation. The key is also written as the
// entry's reference ("#: 1200"), which tools that drop msgctxt (a conversion
// to XLIFF, for one) carry along. Control characters other than the ones PO
// has escapes for are written as they are, as gettext's own tools write them.
// gettext refuses the byte 0x04 in any form; a def file's reader never lets
// it into a text (it drops 0x01..0x14), and Write refuses a table that holds
// it (Exchange::FormatError) rather than write a PO no tool can read.
namespace PoFormat {

// The header holds every field gettext's own tools write. A PO's
// PO-Revision-Date is the time it was written, its Last-Translator and
// Language-Team are empty (no one has translated it yet, and gettext warns
// about the template's placeholders in a PO); a POT keeps gettext's
// placeholders and an empty Language, as a template that PO editors and
// msginit fill in. Plural-Forms is left out: a def file has no plural forms.
struct WriteOptions {
    bool templateFile = false;  // a POT: every msgstr empty, the header marked fuzzy
    std::string project;        // Project-Id-Version, usually the def file's name
    std::string language;       // Language, when known
    std::string date;           // POT-Creation-Date and PO-Revision-Date (HeaderDate); empty: now
};

// A time as a PO header writes it: "2026-12-13 10:05+0100".
std::string HeaderDate(const QDateTime& time);

// The language that a PO file's name gives by gettext's habit ("fr.po",
// "menu.fr.po", "pt_BR.po", "sr@latin.po"): a two-letter language code, or a
// two- or three-letter one with a country, that Qt's locale data knows;
// empty for any other name ("menu.po", "new.po").
std::string LanguageOfFileName(const std::string& fileName);

// The PO file's bytes. translations, when given, holds one entry per string
// (index 0 for row 1); nullopt leaves that msgstr empty.
std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec, const WriteOptions& options);

// A PO file for a translator carrying a translation over to a new original
// (see Update.h), one entry per given entry: a kept string with its
// translation; a changed one fuzzy, with the old original as the previous
// msgid ("#| msgid", which PO editors show as a difference) and the old
// translation, if any, as its msgstr (a fuzzy entry is never imported, so an
// unreviewed one cannot slip in); a new or untranslated one with an empty
// msgstr. "EndOfFile!" is written as it stands, never fuzzy.
std::string WriteUpdate(const TStringTable& newOriginal, const std::vector<Update::Entry>& entries,
                        const CodePage::Codec& codec, const WriteOptions& options);

// The entries of a PO file, read with gettext's own parser. An entry carries
// a translation when its msgstr is not empty and it is not marked fuzzy;
// obsolete entries and the header are left out. Throws DefFileError when the
// file cannot be read (also one larger than Exchange::kMaxTranslationFileBytes)
// and Exchange::FormatError when it is not a PO file we can use (a syntax
// error, a charset other than UTF-8, an entry that names no string, two
// entries that name the same string, an escape that stands for a NUL byte).
std::vector<Exchange::Unit> Read(const std::string& fileName);

// The same for a PO file's bytes held in memory.
std::vector<Exchange::Unit> ReadBytes(std::string_view bytes);

}  // namespace PoFormat

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "CodePage.h"
#include "Exchange.h"
#include "Update.h"
#include "table/StringTable.h"

// XLIFF 1.2 files of a def file's texts, UTF-8.
//
// One trans-unit per string: id and resname the string's key (see
// Exchange.h), source the text, target the translation when there is one.
// A translation taken from a def file is the text that ships: the unit is
// approved and its target's state is "final".
//
// XML 1.0 cannot carry the control characters U+0001..U+001F other than tab,
// line feed and carriage return, yet a text may hold them. Such a character
// is written as the literal text "&#xH;" (lower-case hex without leading
// zeros, in the file "&amp;#x15;"), the escape translate-toolkit uses for
// them, and read back as the character (any case, leading zeros allowed). So
// that a text which itself holds such a sequence survives, the '&' that opens
// it is written as "&#x26;" (translate-toolkit shows that one as it stands).
// A carriage return is written as "&#13;", so that XML's line-end handling
// keeps it.
namespace XliffFormat {

struct WriteOptions {
    std::string original;        // the file's original attribute, usually the def file's name
    std::string sourceLanguage = "en";
    std::string targetLanguage;  // written when not empty
};

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec, const WriteOptions& options);

// An XLIFF file for a translator carrying a translation over to a new
// original (see Update.h), one trans-unit per given entry. A kept string is
// approved with its translation, in state "final"; a changed one is not
// approved, its target (what the new translation holds, so that importing it
// unreviewed changes nothing) in state "needs-review-translation", with a note
// giving the old original and the old translation offered as an alt-trans; a
// new string has an empty target in state "new", an untranslated one in
// "needs-translation".
std::string WriteUpdate(const TStringTable& newOriginal, const std::vector<Update::Entry>& entries,
                        const CodePage::Codec& codec, const WriteOptions& options);

// The trans-units of an XLIFF file. A unit is named by its resname, else by
// the reference a conversion from PO keeps (a "po-reference" context group's
// source file), else by its id. It carries a translation when its target is
// not empty. Throws DefFileError when the file cannot be read (also one
// larger than Exchange::kMaxTranslationFileBytes) and Exchange::FormatError
// when it is not well-formed XLIFF, names a string twice or has a DOCTYPE.
std::vector<Exchange::Unit> Read(const std::string& fileName);

// The same for an XLIFF file's bytes held in memory.
std::vector<Exchange::Unit> ReadBytes(std::string_view bytes);

// The escape described above, both ways.
QString EscapeControls(const QString& text);
QString UnescapeControls(const QString& text);

}  // namespace XliffFormat

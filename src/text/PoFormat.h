// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "Exchange.h"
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

struct WriteOptions {
    bool templateFile = false;  // a POT: every msgstr empty, the header marked fuzzy
    std::string project;        // Project-Id-Version, usually the def file's name
    std::string language;       // Language, when known
};

// The PO file's bytes. translations, when given, holds one entry per string
// (index 0 for row 1); nullopt leaves that msgstr empty.
std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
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

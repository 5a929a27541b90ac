// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePage.h"
#include "Exchange.h"
#include "table/StringTable.h"

// CSV files of a def file's texts: RFC 4180 (fields with a comma, a quote or
// a line break quoted, lines ended by CR LF), UTF-8, a header row
//     StringNo,StringID,Source,Text
// Source is the def file's text; Text is the translation, or the same text
// again when there is none, so that a spreadsheet edits it in place.
//
// On reading, the columns are found by their header (any order, other columns
// ignored) and only StringID and Text are needed; each row's Text is the
// translation of the string of that StringID, the k-th row of an ID naming
// its k-th string. An empty Text is no translation.
namespace CsvFormat {

// Appends one field, quoted when RFC 4180 needs it and when it starts or ends
// with a blank, which many readers trim from unquoted fields.
void AppendField(std::string& out, std::string_view field);

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec);

// Throws DefFileError when the file cannot be read and Exchange::FormatError
// when it is not such a CSV (a quoting error, no StringID or Text column, a
// row without them, a StringID that is not a number, bytes that are not UTF-8).
std::vector<Exchange::Unit> Read(const std::string& fileName);

}  // namespace CsvFormat

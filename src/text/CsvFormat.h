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
//
// A spreadsheet runs a cell that begins with '=', '+', '-' or '@' (and, in
// some, a tab or a carriage return) as a formula. Such a text is written with
// an apostrophe in front, which spreadsheets take as "this is text" and show
// with it; so is a text that itself begins with an apostrophe, so that the
// reader can take exactly one apostrophe off a text that begins with an
// apostrophe and one of these characters, and every text comes back as it was.
namespace CsvFormat {

inline constexpr char kFormulaGuard = '\'';
inline constexpr std::string_view kFormulaStarts = "=+-@\t\r'";

// Appends one field, quoted when RFC 4180 needs it and when it starts or ends
// with a blank, which many readers trim from unquoted fields.
void AppendField(std::string& out, std::string_view field);

// Whether a text gets the apostrophe in front (it begins with one of
// kFormulaStarts).
bool IsFormulaGuarded(std::string_view text);

// Appends a text as a field, with the apostrophe in front where it needs one.
void AppendTextField(std::string& out, std::string_view text);

// A Text field without the apostrophe AppendTextField put in front.
std::string_view WithoutFormulaGuard(std::string_view field);

std::string Write(const TStringTable& table, const std::vector<std::optional<std::string>>* translations,
                  const CodePage::Codec& codec);

// Throws DefFileError when the file cannot be read and Exchange::FormatError
// when it is not such a CSV (a quoting error, no StringID or Text column, a
// row without them, a StringID that is not a number, bytes that are not UTF-8).
// A file larger than Exchange::kMaxTranslationFileBytes is refused unread.
std::vector<Exchange::Unit> Read(const std::string& fileName);

// The same for a CSV file's bytes held in memory.
std::vector<Exchange::Unit> ReadBytes(std::string_view bytes);

}  // namespace CsvFormat

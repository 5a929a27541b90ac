// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <functional>
#include <string_view>

#include "CodePage.h"
#include "table/StringTable.h"

// What the subcommands share, defined once in Commands.cpp: the code page by
// name, reading a def file, the output formats by extension, and a text as
// one escaped line (as `show` prints it). Failures are CommandFailure.
namespace CommandKit {

CodePage::Codec CodecNamed(const std::string& name);
TStringTable LoadDef(const std::string& fileName);
// Saves through the def writer's atomic path; a failure names the file.
void SaveDef(const std::string& fileName, const TStringTable& table);
void WriteStdout(std::string_view bytes);
std::string BaseName(const std::string& path);
std::string EscapedLine(std::string_view bytes, const CodePage::Codec& codec);

enum class Format { Po, Pot, Xliff, Csv };
std::optional<Format> FormatOf(const std::string& fileName);

// The Language of a PO file written to `output`: the one given, else the one
// its name gives (PoFormat::LanguageOfFileName), else empty.
std::string PoLanguage(const std::string& output, const std::string& targetLanguage);
// Once a PO without a language is written: a note on stderr that PO editors
// will ask for it, suggesting a template instead.
void NoteNoLanguage(const std::string& output);

// Runs work on the named file; a failure of it (memory aside) becomes the
// command's failure on that file.
void OnFile(const std::string& fileName, const std::function<void()>& work);

}  // namespace CommandKit

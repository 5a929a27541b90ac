// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// The subcommands of darvel-def. Each returns the exit code: 0 done, 1
// differences found (diff), 2 bad usage or a file that cannot be read or
// written. A failure that names a file is thrown as CommandFailure; main
// prints it as "darvel-def: <file>: <reason>".

struct CommandFailure : std::runtime_error {
    CommandFailure(std::string file, const std::string& reason) : std::runtime_error(reason), file(std::move(file)) {}
    std::string file;  // empty when the failure names no file
};

struct ShowOptions {
    std::string file;
    std::string format = "tsv";  // tsv, csv or json
    bool positions = true;       // the StringPos column
    std::string codepage = "windows-1252";
};
int RunShow(const ShowOptions& options);

struct ExportOptions {
    std::string file;
    std::string output;
    std::string translation;  // a def file with the translated texts, when given
    std::string previous;     // the original that translation was made from, when given (UpdateCommand.h)
    std::string codepage = "windows-1252";
    std::string sourceLanguage = "en";
    std::string targetLanguage;
};
int RunExport(const ExportOptions& options);

struct ImportOptions {
    std::string file;
    std::string translations;
    std::string output;
    std::string codepage = "windows-1252";
    bool lossy = false;
};
int RunImport(const ImportOptions& options);

struct DiffOptions {
    std::string oldFile;
    std::string newFile;
    std::string codepage = "windows-1252";
};
int RunDiff(const DiffOptions& options);

struct CheckOptions {
    std::string file;
    std::string codepage = "windows-1252";
};
int RunCheck(const CheckOptions& options);


// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "Commands.h"

// darvel-def update: carries a translation over to a new version of its
// original (see src/text/Update.h), and export's --previous, which writes the
// same comparison as one whole PO or XLIFF file.
struct UpdateOptions {
    std::string oldOriginal;
    std::string oldTranslation;
    std::string newOriginal;
    std::string output;
    std::string review;  // a .po or .xlf of the strings that need a person, when given
    bool keepChanged = false;
    std::string codepage = "windows-1252";
    std::string sourceLanguage = "en";
    std::string targetLanguage;
};

// Adds the subcommand to the program's command line, filling `options`.
CLI::App* AddUpdateCommand(CLI::App& app, UpdateOptions& options);

int RunUpdate(const UpdateOptions& options);

// export FILE --translation T --previous P: FILE is the new original, T the
// old translation, P the old original.
int RunExportWithPrevious(const ExportOptions& options);

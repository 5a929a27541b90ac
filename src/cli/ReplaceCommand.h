// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace CLI {
class App;
}

// darvel-def replace: find & replace over a def file's texts, with the
// editor's own matcher.
struct ReplaceOptions {
    std::string file;
    std::string find;
    std::string replacement;
    std::string output;  // empty only with dryRun
    bool regex = false;
    bool ignoreCase = false;
    bool wholeWord = false;
    std::string ids;  // StringIDs and ranges that take part; empty: all
    std::string codepage = "windows-1252";
    bool dryRun = false;
    bool lossy = false;
};

// Adds the subcommand and its options to app, filling options.
CLI::App* AddReplaceCommand(CLI::App& app, ReplaceOptions& options);

int RunReplace(const ReplaceOptions& options);

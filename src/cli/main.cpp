// SPDX-License-Identifier: GPL-3.0-or-later
// darvel-def: the command line only. The work is in Commands.cpp; the formats
// are in src/text, the def file in src/table.
#include <cstdio>
#include <exception>
#include <new>

#include <CLI/CLI.hpp>

#include "CheckCommand.h"
#include "Commands.h"
#include "UpdateCommand.h"
#include "ReplaceCommand.h"

namespace {

// This help text is shared by every subcommand that takes --codepage.
constexpr const char* kCodepageHelp =
    "Code page of the def file's texts (windows-1250 ... windows-1258, ISO-8859-N); "
    "used only where texts meet UTF-8, def bytes are never re-encoded";

// capture_default_str puts each options struct's own default in the help text.
void addCodepage(CLI::App* sub, std::string& target) {
    sub->add_option("--codepage", target, kCodepageHelp)->type_name("NAME")->capture_default_str();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows, exports, imports, compares, checks and updates Darvel def files.\n"
                 "Exit status: 0 done, 1 differences found (diff) or problems found (check), 2 bad "
                 "usage or a file that cannot be read or written.",
                 "darvel-def"};
    // Exactly one subcommand must be given. The dispatch below relies on this and runs the first
    // subcommand that was selected.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Help for every subcommand");

    // The option structs live in main because CLI11 stores into them by reference. They must
    // outlive both the parse and the Run call that reads them.
    ShowOptions show;
    CLI::App* showCmd = app.add_subcommand(
        "show", "Print the table (StringNo, StringID, StringPos, text) as UTF-8, one line a string; "
                "usable as git's textconv");
    showCmd->add_option("FILE", show.file, "The def file")->required();
    showCmd->add_option("--format", show.format, "Output format")
        ->check(CLI::IsMember({"tsv", "csv", "json"}))
        ->capture_default_str();
    // The leading "!" turns the flag around: giving --no-positions stores false into
    // show.positions.
    showCmd->add_flag("!--no-positions", show.positions,
                      "Leave out StringNo and StringPos, which shift for every later string when a string is "
                      "added or a text changes length (for git's textconv)");
    addCodepage(showCmd, show.codepage);

    ExportOptions exp;
    CLI::App* exportCmd = app.add_subcommand(
        "export", "Write the texts as PO, POT, XLIFF 1.2 or CSV, chosen by the output's extension "
                  "(.po, .pot, .xlf/.xliff, .csv)");
    exportCmd->add_option("FILE", exp.file, "The def file")->required();
    exportCmd->add_option("-o,--output", exp.output, "The file to write")->required()->type_name("OUT");
    exportCmd->add_option("--translation", exp.translation,
                          "A def file whose texts of the same StringIDs become the translations")
        ->type_name("TRANSLATED.def");
    exportCmd->add_option("--previous", exp.previous,
                          "The original that --translation was made from: changed texts become fuzzy "
                          "(PO, with the previous text) or needing review (XLIFF), new ones untranslated")
        ->type_name("OLD_ORIGINAL.def");
    exportCmd->add_option("--source-language", exp.sourceLanguage, "XLIFF source-language")
        ->capture_default_str();
    exportCmd->add_option("--target-language", exp.targetLanguage, "XLIFF target-language and PO Language");
    addCodepage(exportCmd, exp.codepage);

    ImportOptions imp;
    CLI::App* importCmd = app.add_subcommand(
        "import", "Replace each text of FILE by its translation of the same StringID and write the result");
    importCmd->add_option("FILE", imp.file, "The def file")->required();
    importCmd->add_option("TRANSLATIONS", imp.translations, "A .po, .xlf/.xliff or .csv file")->required();
    importCmd->add_option("-o,--output", imp.output, "The def file to write")->required()->type_name("OUT.def");
    importCmd->add_flag("--lossy", imp.lossy,
                        "Write '?' for characters the code page cannot hold and leave out the ones whose byte "
                        "the def reader drops (controls other than line breaks), instead of failing");
    addCodepage(importCmd, imp.codepage);

    DiffOptions diff;
    CLI::App* diffCmd = app.add_subcommand(
        "diff", "Compare two def files by StringID: added, removed, changed and moved texts; exit 1 when they differ");
    diffCmd->add_option("A", diff.oldFile, "The old def file")->required();
    diffCmd->add_option("B", diff.newFile, "The new def file")->required();
    addCodepage(diffCmd, diff.codepage);

    CheckCommandOptions check;
    // The check, update and replace subcommands register themselves through their own Add
    // functions. Each returns its App so the dispatch below can test it.
    CLI::App* checkCmd = AddCheckCommand(app, check);

    UpdateOptions update;
    CLI::App* updateCmd = AddUpdateCommand(app, update);
    ReplaceOptions replace;
    CLI::App* replaceCmd = AddReplaceCommand(app, replace);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The parse message is flattened to one line and ends with a pointer to --help. Status 2
        // is the documented code for bad usage.
        std::string message = e.what();
        for (char& c : message)
            if (c == '\n')
                c = ' ';
        std::fprintf(stderr, "darvel-def: %s (see darvel-def --help)\n", message.c_str());
        return 2;
    }

    try {
        // A selected subcommand's App tests true. Its Run function's return value becomes the exit
        // status, such as 1 for differences found.
        if (*showCmd)
            return RunShow(show);
        if (*exportCmd)
            return RunExport(exp);
        if (*importCmd)
            return RunImport(imp);
        if (*diffCmd)
            return RunDiff(diff);
        if (*checkCmd)
            return RunCheckCommand(check);
        if (*updateCmd)
            return RunUpdate(update);
        if (*replaceCmd)
            return RunReplace(replace);
    } catch (const CommandFailure& e) {
        // A CommandFailure with an empty file name, like the missing --translation failure, prints
        // without a file prefix.
        if (e.file.empty())
            std::fprintf(stderr, "darvel-def: %s\n", e.what());
        else
            std::fprintf(stderr, "darvel-def: %s: %s\n", e.file.c_str(), e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "darvel-def: out of memory\n");
        return 2;
    } catch (const std::exception& e) {
        // Every known failure names its file above; this keeps anything else
        // to one line and the documented status.
        std::fprintf(stderr, "darvel-def: %s\n", e.what());
        return 2;
    }
    // This is reached only when none of the subcommands was selected; it then exits with status 2.
    return 2;
}

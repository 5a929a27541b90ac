// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplaceCommand.h"

#include "CommandKit.h"

#include <cstdio>

#include <CLI/CLI.hpp>

#include "CodePage.h"
#include "Commands.h"
#include "TableReplace.h"
#include "TextMatcher.h"

namespace {

// "what (at character N)", counting from 1 as a user does.
std::string describe(const TextMatch::InputError& error) {
    // An offset below zero means the error has no position; a 0-based offset of 4 is reported as
    // "at character 5".
    std::string out = error.message.toStdString();
    if (error.offset >= 0)
        out += " (at character " + std::to_string(error.offset + 1) + ")";
    return out;
}

}  // namespace

CLI::App* AddReplaceCommand(CLI::App& app, ReplaceOptions& o) {
    // The options write straight into o, so o must outlive the parse and is read afterwards by
    // RunReplace.
    CLI::App* sub = app.add_subcommand(
        "replace", "Replace FIND by REPLACEMENT in the texts, as the editor's find & replace does, and write the "
                   "result; \"EndOfFile!\" is never changed");
    sub->add_option("FILE", o.file, "The def file")->required();
    sub->add_option("FIND", o.find, "The text (or with --regex the regular expression) to find")->required();
    sub->add_option("REPLACEMENT", o.replacement,
                    "What takes its place; with --regex, \\1 ... \\9 or $1 ... $9 insert a group, \\0 the match")
        ->required();
    sub->add_option("-o,--output", o.output, "The def file to write (not needed with --dry-run)")
        ->type_name("OUT.def");
    sub->add_flag("--regex", o.regex, "FIND is a regular expression (Perl syntax)");
    sub->add_flag("--ignore-case", o.ignoreCase, "Fold case (the Unicode way) when matching");
    sub->add_flag("--whole-word", o.wholeWord, "Match only where no word goes on before or after the match");
    sub->add_option("--ids", o.ids, "Only the strings of these StringIDs, e.g. \"1000-1999, 2500\"")
        ->type_name("LIST");
    sub->add_option("--codepage", o.codepage,
                    "Code page the texts are shown and matched in (windows-1250 ... windows-1258, ISO-8859-N)")
        ->type_name("NAME")
        ->capture_default_str();
    sub->add_flag("--dry-run", o.dryRun, "Print each change (ID, before, after) and write nothing");
    sub->add_flag("--lossy", o.lossy,
                  "Write '?' for characters the code page cannot hold (or the file cannot keep) instead of failing");
    return sub;
}

int RunReplace(const ReplaceOptions& o) {
    // Every usage check comes before LoadDef, so a bad option fails without reading the def file.
    if (o.output.empty() && !o.dryRun)
        throw CommandFailure("", "replace needs an output file (-o OUT.def), or --dry-run");
    const CodePage::Codec codec = CommandKit::CodecNamed(o.codepage);
    if (o.find.empty())
        throw CommandFailure("", "the text to find is empty");

    const TextMatch::Matcher matcher(
        TextMatch::FindOptions{QString::fromStdString(o.find), o.regex, !o.ignoreCase, o.wholeWord});
    if (!matcher.IsValid())
        throw CommandFailure("", "invalid regular expression '" + o.find + "': " + describe(*matcher.Error()));
    // The replacement is parsed against the matcher, so group references in it are checked against
    // that expression.
    const TextMatch::Replacement replacement(QString::fromStdString(o.replacement), matcher);
    if (!replacement.IsValid())
        throw CommandFailure("", "invalid replacement '" + o.replacement + "': " + describe(*replacement.Error()));
    TextMatch::InputError idError;
    const std::optional<TextMatch::StringIdFilter> rows =
        TextMatch::StringIdFilter::Parse(QString::fromStdString(o.ids), &idError);
    if (!rows)
        throw CommandFailure("", "--ids '" + o.ids + "': " + describe(idError));

    TStringTable table = CommandKit::LoadDef(o.file);
    // PreviewAll works out every change and refusal without touching the table; the table only
    // changes further down, after all checks.
    const TableReplace::Preview preview = TableReplace::PreviewAll(table, matcher, replacement, *rows, codec, o.lossy);

    int guarded = 0;
    std::vector<const TableReplace::Refusal*> unwritable;
    for (const TableReplace::Refusal& r : preview.refusals) {
        // A Guarded refusal is an "EndOfFile!" text and is only counted; any other refusal stops
        // the whole command.
        if (r.reason == TableReplace::Refusal::Reason::Guarded)
            ++guarded;
        else
            unwritable.push_back(&r);
    }
    if (!unwritable.empty()) {
        // Every such text fails for the same piece of the replacement.
        const TableReplace::Refusal& first = *unwritable.front();
        std::string reason =
            first.reason == TableReplace::Refusal::Reason::LackingCharacter
                ? "the code page " + codec.Name().toStdString() + " cannot hold "
                : std::string("the def file cannot keep (the reader drops) ");
        reason += TableReplace::DescribeCharacters(first.characters).toStdString() + ", needed in " +
                  std::to_string(unwritable.size()) + (unwritable.size() == 1 ? " text: ID" : " texts: IDs");
        constexpr std::size_t kListed = 20;
        for (std::size_t i = 0; i < unwritable.size() && i < kListed; ++i) {
            reason += i ? ", " : " ";
            // The IDs named are the ID cells of the refused rows, the first 20 of them.
            reason += table.Cells(TStringTable::ColId, unwritable[i]->row);
        }
        if (unwritable.size() > kListed)
            reason += " and " + std::to_string(unwritable.size() - kListed) + " more";
        reason += "; nothing written (--lossy writes '?' for them)";
        // The failure names the input file, since nothing has been written to the output.
        throw CommandFailure(o.file, reason);
    }

    // Counts texts changed and replacements made separately: one text may take several
    // replacements.
    std::string report = std::to_string(preview.changes.size()) +
                         (preview.changes.size() == 1 ? " text changed, " : " texts changed, ") +
                         std::to_string(preview.replacements) +
                         (preview.replacements == 1 ? " replacement" : " replacements");
    if (guarded)
        report += ", " + std::to_string(guarded) + " \"EndOfFile!\" kept";
    if (o.dryRun) {
        // A dry run lists ID, before and after as escaped lines on stdout and puts the summary on
        // stderr, so the listing can be piped alone.
        std::string out;
        for (const TableReplace::Change& c : preview.changes) {
            out += table.Cells(TStringTable::ColId, c.row);
            out += '\t';
            out += CommandKit::EscapedLine(c.before, codec);
            out += '\t';
            out += CommandKit::EscapedLine(c.after, codec);
            out += '\n';
        }
        CommandKit::WriteStdout(out);
        std::fprintf(stderr, "darvel-def: %s (dry run: nothing written)\n", report.c_str());
        return 0;
    }
    for (const TableReplace::Change& c : preview.changes)
        table.SetCells(TStringTable::ColText, c.row, c.after);
    // The save goes to o.output, never back to o.file unless the two are given the same name.
    CommandKit::SaveDef(o.output, table);
    std::fprintf(stderr, "darvel-def: %s; written to %s\n", report.c_str(), o.output.c_str());
    return 0;
}

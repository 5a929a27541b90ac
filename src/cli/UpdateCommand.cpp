// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateCommand.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "CommandKit.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "Update.h"
#include "XliffFormat.h"
#include "table/DefFile.h"
#include "table/FileAccess.h"

using CommandKit::Format;

namespace {

// These are the three tables an update compares. They are loaded once and handed together to
// report, which reads keys and texts from each of them.
struct Versions {
    TStringTable oldOriginal;
    TStringTable oldTranslation;
    TStringTable newOriginal;
};

// The PO or XLIFF bytes of the entries; the format was checked before.
std::string reviewBytes(Format format, const std::string& fileName, const TStringTable& newOriginal,
                        const std::vector<Update::Entry>& entries, const CodePage::Codec& codec,
                        const std::string& newOriginalName, const std::string& sourceLanguage,
                        const std::string& targetLanguage, const std::string& poLanguage) {
    // Writer failures become a CommandFailure naming the review file, so main prints "file:
    // message" and exits with status 2.
    try {
        if (format == Format::Po) {
            PoFormat::WriteOptions po;
            // The project name is the new original's base name, not the review file's own name.
            po.project = CommandKit::BaseName(newOriginalName);
            po.language = poLanguage;
            return PoFormat::WriteUpdate(newOriginal, entries, codec, po);
        }
        // Any format that is not PO reaches this point as XLIFF, because reviewFormat lets only
        // those two through.
        XliffFormat::WriteOptions xliff;
        xliff.original = CommandKit::BaseName(newOriginalName);
        xliff.sourceLanguage = sourceLanguage;
        xliff.targetLanguage = targetLanguage;
        return XliffFormat::WriteUpdate(newOriginal, entries, codec, xliff);
    } catch (const Exchange::FormatError& e) {
        throw CommandFailure(fileName, e.what());
    }
}

// A .po or .xlf/.xliff name, else a failure naming the option.
Format reviewFormat(const std::string& fileName, const char* option) {
    // FormatOf may also recognise formats such as CSV. Those are refused here too. For example,
    // "out.csv" fails with "unknown format for --review".
    const std::optional<Format> format = CommandKit::FormatOf(fileName);
    if (!format || (*format != Format::Po && *format != Format::Xliff))
        throw CommandFailure(fileName, std::string("unknown format for ") + option +
                                           ": the name must end in .po, .xlf or .xliff");
    return *format;
}

// What update prints: a line for each string that is not simply kept, each
// text escaped as `show` prints it, then the counts.
std::string report(const Update::Comparison& c, const Versions& v, const CodePage::Codec& codec) {
    // Each text is escaped with the given code page, the same way show prints it, so tabs and line
    // breaks cannot split a report line.
    const auto text = [&codec](const TStringTable& table, int row) {
        return CommandKit::EscapedLine(table.Cells(TStringTable::ColText, row), codec);
    };
    // Each key vector is indexed by row minus 1, matching the per-row vectors of the comparison.
    const std::vector<std::string> newKeys = Exchange::KeysOf(v.newOriginal);
    const std::vector<std::string> oldKeys = Exchange::KeysOf(v.oldOriginal);
    const std::vector<std::string> translationKeys = Exchange::KeysOf(v.oldTranslation);
    std::string out;
    // Row 0 is skipped because strings start at row 1. Index i = row - 1 then addresses status,
    // oldRow and translationRow.
    for (int row = 1; row < v.newOriginal.RowCount(); ++row) {
        const std::size_t i = static_cast<std::size_t>(row - 1);
        const std::string& key = newKeys[i];
        switch (c.status[i]) {
        case Update::Status::Kept: break;
        case Update::Status::Changed:
            // A translationRow of 0 means no translation was paired. Its field is then left empty,
            // but the line keeps five fields, for example "changed\tKEY\told\tnew\t".
            out += "changed\t" + key + "\t" + text(v.oldOriginal, c.oldRow[i]) + "\t" + text(v.newOriginal, row) +
                   "\t" + (c.translationRow[i] ? text(v.oldTranslation, c.translationRow[i]) : std::string()) + "\n";
            break;
        case Update::Status::New: out += "new\t" + key + "\t" + text(v.newOriginal, row) + "\n"; break;
        case Update::Status::Untranslated: out += "untranslated\t" + key + "\t" + text(v.newOriginal, row) + "\n"; break;
        }
    }
    // removedRows and removedTranslationRows are read in step by k. Each removed old-original row
    // comes with its translation row, or 0 for none.
    for (std::size_t k = 0; k < c.removedRows.size(); ++k) {
        const int row = c.removedRows[k];
        const int translationRow = c.removedTranslationRows[k];
        out += "removed\t" + oldKeys[static_cast<std::size_t>(row - 1)] + "\t" + text(v.oldOriginal, row) + "\t" +
               (translationRow ? text(v.oldTranslation, translationRow) : std::string()) + "\n";
    }
    // These are rows of the old translation that the comparison paired with no original. Their
    // keys therefore come from the translation's own keys.
    for (const int row : c.unpairedTranslationRows)
        out += "unpaired\t" + translationKeys[static_cast<std::size_t>(row - 1)] + "\t" + text(v.oldTranslation, row) +
               "\n";
    // The unpaired count is added to the summary only when there is at least one unpaired row.
    out += std::to_string(c.kept) + " kept, " + std::to_string(c.changed) + " changed, " + std::to_string(c.added) +
           " new, " + std::to_string(c.removed()) + " removed, " + std::to_string(c.untranslated) + " untranslated";
    if (!c.unpairedTranslationRows.empty())
        out += ", " + std::to_string(c.unpairedTranslationRows.size()) + " unpaired";
    out += " (old: " + std::to_string(v.oldOriginal.StringCount()) + " strings, new: " +
           std::to_string(v.newOriginal.StringCount()) + " strings)\n";
    return out;
}

}  // namespace

// The options are bound by reference. The UpdateOptions object must therefore outlive both the
// parse and RunUpdate.
CLI::App* AddUpdateCommand(CLI::App& app, UpdateOptions& options) {
    CLI::App* cmd = app.add_subcommand(
        "update", "Carry a translation over to a new version of its original: kept texts keep their "
                  "translation, changed and new ones take the new original's text; report what changed");
    cmd->add_option("OLD_ORIGINAL", options.oldOriginal, "The original the translation was made from")->required();
    cmd->add_option("OLD_TRANSLATION", options.oldTranslation, "Its translation (a def file)")->required();
    cmd->add_option("NEW_ORIGINAL", options.newOriginal, "The new version of the original")->required();
    cmd->add_option("-o,--output", options.output, "The new translation to write")
        ->required()
        ->type_name("NEW_TRANSLATION.def");
    cmd->add_flag("--keep-changed", options.keepChanged,
                  "Keep the old translation of a changed text instead of the new original's text");
    cmd->add_option("--review", options.review,
                    "Also write the texts that need a person: changed ones fuzzy with the old original "
                    "(PO) or needing review (XLIFF), new ones untranslated")
        ->type_name("REVIEW.po|.xlf");
    // capture_default_str shows the struct's default language in the help text.
    cmd->add_option("--source-language", options.sourceLanguage, "XLIFF source-language")->capture_default_str();
    cmd->add_option("--target-language", options.targetLanguage, "XLIFF target-language and PO Language");
    cmd->add_option("--codepage", options.codepage,
                    "Code page of the def files' texts, for the report and the review file")
        ->type_name("NAME")
        ->capture_default_str();
    return cmd;
}

int RunUpdate(const UpdateOptions& options) {
    // Both the review file's extension and a clash with --output are checked before any def file
    // is loaded, so bad usage fails before any reading is done. The clash test compares the two
    // names as strings only.
    const bool review = !options.review.empty();
    const Format reviewAs = review ? reviewFormat(options.review, "--review") : Format::Po;
    if (review && options.review == options.output)
        throw CommandFailure(options.review, "the review file and the output are the same file");
    const CodePage::Codec codec = CommandKit::CodecNamed(options.codepage);
    const Versions v{CommandKit::LoadDef(options.oldOriginal), CommandKit::LoadDef(options.oldTranslation),
                     CommandKit::LoadDef(options.newOriginal)};

    // Compare pairs the three tables once. The same comparison drives the new translation, the
    // review entries and the report, so all three agree on which strings are kept, changed, new or
    // untranslated.
    const Update::Comparison comparison = Update::Compare(v.oldOriginal, v.oldTranslation, v.newOriginal);
    Update::Options updateOptions;
    updateOptions.keepChanged = options.keepChanged;
    const TStringTable translation = Update::Apply(comparison, v.oldTranslation, v.newOriginal, updateOptions);

    // Everything is made before anything is written, and both files are
    // complete on disk before either replaces its target.
    std::string reviewFile;
    // This is worked out even without --review, because the note at the end also tests it.
    const std::string reviewLanguage = CommandKit::PoLanguage(options.review, options.targetLanguage);
    if (review) {
        // The last argument is false here, while export --previous passes true for the same call.
        const std::vector<Update::Entry> entries =
            Update::EntriesFor(comparison, v.oldOriginal, v.oldTranslation, v.newOriginal, translation, false);
        reviewFile = reviewBytes(reviewAs, options.review, v.newOriginal, entries, codec, options.newOriginal,
                                 options.sourceLanguage, options.targetLanguage, reviewLanguage);
    }
    std::optional<FileReplacement> defOut;
    std::optional<FileReplacement> reviewOut;
    // The def bytes are built before the FileReplacement exists. BuildDefFile measures the table
    // first and throws for one too large, so in that case no output file is started.
    CommandKit::OnFile(options.output, [&] {
        NullProgressDisplay progress;
        const std::string bytes = BuildDefFile(translation, progress);
        defOut.emplace(options.output);
        defOut->Write(bytes);
    });
    if (review)
        CommandKit::OnFile(options.review, [&] {
            reviewOut.emplace(options.review);
            reviewOut->Write(reviewFile);
        });
    // The def output is committed first and the review file second, and only after both have been
    // written in full.
    CommandKit::OnFile(options.output, [&] { defOut->Commit(); });
    if (review)
        CommandKit::OnFile(options.review, [&] { reviewOut->Commit(); });

    // The report goes to stdout and the notes to stderr, so the report can be redirected on its
    // own.
    CommandKit::WriteStdout(report(comparison, v, codec));
    if (review && reviewAs == Format::Po && reviewLanguage.empty())
        CommandKit::NoteNoLanguage(options.review);
    std::fprintf(stderr, "darvel-def: %d strings written to %s\n", translation.StringCount(), options.output.c_str());
    if (review)
        std::fprintf(stderr, "darvel-def: %d strings to review written to %s\n",
                     comparison.changed + comparison.added + comparison.untranslated, options.review.c_str());
    return 0;
}

// Format is checked first, so --previous with a .pot or .csv output fails at once. Both the format
// check and the --translation check happen before any def file is read.
int RunExportWithPrevious(const ExportOptions& options) {
    const Format format = reviewFormat(options.output, "export --previous");
    if (options.translation.empty())
        throw CommandFailure("", "--previous needs --translation: the translation made from the previous original");
    const CodePage::Codec codec = CommandKit::CodecNamed(options.codepage);
    const TStringTable newOriginal = CommandKit::LoadDef(options.file);
    const TStringTable oldTranslation = CommandKit::LoadDef(options.translation);
    // FILE is the new original, --translation the old translation, and --previous the old
    // original.
    const TStringTable oldOriginal = CommandKit::LoadDef(options.previous);

    const Update::Comparison comparison = Update::Compare(oldOriginal, oldTranslation, newOriginal);
    // The file is imported into the new original: until a person reviews
    // it, a changed string's target is the new original's text, as the
    // update's output would have it.
    const TStringTable carried = Update::Apply(comparison, oldTranslation, newOriginal, {});
    const std::vector<Update::Entry> entries =
        Update::EntriesFor(comparison, oldOriginal, oldTranslation, newOriginal, carried, true);
    const std::string language = CommandKit::PoLanguage(options.output, options.targetLanguage);
    const std::string bytes = reviewBytes(format, options.output, newOriginal, entries, codec, options.file,
                                          options.sourceLanguage, options.targetLanguage, language);
    // There is only one file here, so it is written and committed in a single step.
    CommandKit::OnFile(options.output, [&] {
        FileReplacement out(options.output);
        out.Write(bytes);
        out.Commit();
    });
    if (format == Format::Po && language.empty())
        CommandKit::NoteNoLanguage(options.output);
    std::fprintf(stderr, "darvel-def: %d strings written to %s (%d kept, %d changed, %d new, %d untranslated)\n",
                 newOriginal.StringCount(), options.output.c_str(), comparison.kept, comparison.changed,
                 comparison.added, comparison.untranslated);
    return 0;
}

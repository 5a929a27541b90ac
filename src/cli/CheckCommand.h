// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "CodePage.h"
#include "ReferencePairing.h"
#include "TextChecks.h"
#include "table/StringTable.h"

namespace CLI {
class App;
}

// darvel-def check: alone, the report on the file's bytes (Commands.h,
// RunCheck); with --reference or any option of the text checks, the text
// checks as a linter prints them: one "ID<TAB>check<TAB>message" line a
// problem on stdout, in file order, the summary on stderr, exit 1 when any
// problem was found.
struct CheckCommandOptions {
    std::string file;
    std::string codepage = "windows-1252";
    std::string reference;         // the original, when given
    std::string maxGrowth;         // as TextChecks::ParseGrowthLimit reads it
    std::vector<std::string> only; // check names (each may hold several, comma-separated)
    std::vector<std::string> skip;
    bool stats = false;            // the numbers in place of the problem lines
    bool textChecks = false;       // set by the parser: any option above was given
};

CLI::App* AddCheckCommand(CLI::App& app, CheckCommandOptions& options);
int RunCheckCommand(const CheckCommandOptions& options);

// The checks a run can choose from come from sources: the text checks, and
// any other kind of problem a later option adds (spelling, say). Each source
// names its checks; --only and --skip choose among all of them.
struct CheckFinding {
    int row = 0;  // of the checked table
    std::string check;
    TextChecks::Severity severity = TextChecks::Severity::Warning;
    QString message;  // one line
};

struct CheckInput {
    const TStringTable& table;
    const TStringTable* reference;      // null without --reference
    const ReferencePairing* pairing;    // with reference
    const CodePage::Codec& codec;
};

class FindingSource {
public:
    struct Name {
        std::string name;
        bool byDefault = true;      // chosen unless --only leaves it out
        bool needsReference = false;
    };
    virtual ~FindingSource() = default;
    virtual std::vector<Name> Names() const = 0;
    // Adds the findings of the chosen checks (names among Names()).
    virtual void Collect(const CheckInput& input, const std::vector<std::string>& chosen,
                         std::vector<CheckFinding>& out) = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The helpers of CommandKit.h that are not Commands.cpp's own.
#include "CommandKit.h"

#include <cstdio>

#include "PoFormat.h"

namespace CommandKit {

std::string PoLanguage(const std::string& output, const std::string& targetLanguage) {
    // A non-empty targetLanguage wins even over a language the file name gives; an empty result is
    // the caller's cue to call NoteNoLanguage.
    return !targetLanguage.empty() ? targetLanguage : PoFormat::LanguageOfFileName(output);
}

void NoteNoLanguage(const std::string& output) {
    // The second %s followed by 't' names the template: for out.po the note suggests -o out.pot.
    std::fprintf(stderr,
                 "darvel-def: %s: the file names no language, and PO editors will ask for one: give "
                 "--target-language, or name it by gettext's habit (fr.po, menu.fr.po, pt_BR.po); a template "
                 "for any language is written with -o %st\n",
                 output.c_str(), output.c_str());
}

}  // namespace CommandKit

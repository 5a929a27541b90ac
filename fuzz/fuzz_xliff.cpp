// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the XLIFF reader as a file (see ReaderFuzz.h).
#include "ReaderFuzz.h"
#include "XliffFormat.h"

namespace {

std::string writeXliff(const TStringTable& table, const fuzz::Translations& translations,
                       const CodePage::Codec& codec) {
    XliffFormat::WriteOptions options;
    options.original = "fuzz.def";
    options.targetLanguage = "fr";
    return XliffFormat::Write(table, &translations, codec, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzReader(data, size, XliffFormat::Read, writeXliff);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the CSV reader as a file (see ReaderFuzz.h).
#include "CsvFormat.h"
#include "ReaderFuzz.h"

namespace {

std::string writeCsv(const TStringTable& table, const fuzz::Translations& translations, const CodePage::Codec& codec) {
    return CsvFormat::Write(table, &translations, codec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzReader(data, size, CsvFormat::Read, writeCsv);
}

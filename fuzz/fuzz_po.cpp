// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the PO reader as a file (see ReaderFuzz.h). The
// byte 0x04 is one a PO file cannot carry; the writer refuses it.
#include "PoFormat.h"
#include "ReaderFuzz.h"

namespace {

std::string writePo(const TStringTable& table, const fuzz::Translations& translations, const CodePage::Codec& codec) {
    return PoFormat::Write(table, &translations, codec, PoFormat::WriteOptions{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzReader(data, size, PoFormat::Read, writePo, u"\u0004");
}

#pragma once

#include <string>

#include <QString>

// Cell bytes <-> screen characters through the single-byte Windows-1252 code
// page. The five bytes the code page leaves undefined map to the C1 controls
// of the same value (U+0081, U+008D, U+008F, U+0090, U+009D), so every byte
// round-trips.
namespace CodePage {

QString ToUnicode(const std::string& bytes);

// The byte for a character, or -1 when the code page lacks it.
int ByteOf(char16_t ch);

// Bytes for a text; characters the code page lacks are left out.
std::string FromUnicode(const QString& text);

// The text with every character the code page lacks left out.
QString Filter(const QString& text);

}  // namespace CodePage

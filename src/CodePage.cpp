/*
 * Converts cell bytes to screen characters and back, one character per byte. Bytes below 0x80 and
 * from 0xA0 to 0xFF become the code point of the same value. Bytes 0x80 to 0x9F go through a
 * 32-entry table. The reverse lookup searches that table, and converting or filtering a text
 * leaves out every character that has no byte.
 */
#include "CodePage.h"

namespace {
// 0x80..0x9F; the undefined bytes keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t charOf(unsigned char b) {
    if (b >= 0x80 && b < 0xA0)
        return kHigh[b - 0x80];
    return b;
}
}  // namespace

QString CodePage::ToUnicode(const std::string& bytes) {
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* d = out.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(charOf(static_cast<unsigned char>(bytes[i])));
    return out;
}

int CodePage::ByteOf(char16_t ch) {
    // Characters that equal their own byte need no search. The rest, from 0x80 to 0x9F and above
    // U+00FF, are looked up in the table. A character the table holds at index i gives 0x80 + i.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return ch;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == ch)
            return 0x80 + i;
    return -1;
}

std::string CodePage::FromUnicode(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        const int b = ByteOf(c.unicode());
        if (b >= 0)
            out.push_back(static_cast<char>(b));
    }
    return out;
}

QString CodePage::Filter(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (ByteOf(c.unicode()) >= 0)
            out.append(c);
    return out;
}

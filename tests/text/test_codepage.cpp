// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "CodePage.h"

using CodePage::Codec;

namespace {

// Bytes 1 to 255 in order. 0 is left out, so the text has 255 characters.
std::string allBytes() {
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    return bytes;
}

Codec codec(const char* name) {
    auto c = Codec::ByName(QString::fromLatin1(name));
    // ByName's result is tested before it is dereferenced, so an unknown name fails with a
    // runtime_error that names it.
    if (!c)
        throw std::runtime_error(std::string("no code page ") + name);
    return *c;
}

}  // namespace

TEST(CodePage, OffersTheWindowsAndIsoFamilies) {
    const QStringList names = CodePage::AvailableNames();
    // Each of these names must be offered exactly as written, case included.
    for (const char* must : {"windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
                             "windows-1255", "windows-1256", "windows-1257", "windows-1258", "ISO-8859-1",
                             "ISO-8859-2", "ISO-8859-5", "ISO-8859-7", "ISO-8859-9", "ISO-8859-15"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(must))) << must;
    EXPECT_FALSE(names.contains(QStringLiteral("ISO-8859-12")));  // never defined
}

// Whatever the code page, every byte shows as a character of its own and
// comes back as the same byte: switching code pages never changes a text.
TEST(CodePage, EveryByteRoundTripsInEveryCodePage) {
    const std::string bytes = allBytes();
    for (const QString& name : CodePage::AvailableNames()) {
        const Codec c = *Codec::ByName(name);
        const QString shown = c.ToUnicode(bytes);
        // One character per byte: 255 bytes decode to 255 UTF-16 units, with none dropped and none
        // merged.
        ASSERT_EQ(shown.size(), 255) << name.toStdString();
        EXPECT_EQ(c.FromUnicode(shown), bytes) << name.toStdString();
        std::string strict;
        // Encode is the strict conversion. It must succeed on a decoded text and give the same
        // bytes that FromUnicode gives.
        EXPECT_TRUE(c.Encode(shown, strict)) << name.toStdString();
        EXPECT_EQ(strict, bytes) << name.toStdString();
        for (int b = 1; b < 256; ++b)
            EXPECT_EQ(c.ByteOf(c.CharOf(static_cast<unsigned char>(b)).unicode()), b)
                << name.toStdString() << " byte " << b;
        // The UTF-8 the exports write is Qt's encoding of the same characters,
        // whole texts and empty ones alike.
        const QByteArray utf8 = shown.toUtf8();
        // ToUtf8 of the bytes must equal Qt's UTF-8 of the decoded text, and an empty input must
        // yield an empty output.
        EXPECT_EQ(c.ToUtf8(bytes), std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())))
            << name.toStdString();
        EXPECT_EQ(c.ToUtf8({}), "") << name.toStdString();
    }
}

// Bytes a code page leaves undefined, like 0x81 and 0x9D in windows-1252, map to the code point of
// the same value, so ByteOf can still turn them back.
TEST(CodePage, KnownLetters) {
    struct Case {
        const char* what;
        const char* codePage;
        unsigned char byte;
        char16_t ch;
    } cases[] = {
        {"euro sign", "windows-1252", 0x80, 0x20AC},
        {"undefined 0x81 keeps its value", "windows-1252", 0x81, 0x0081},
        {"undefined 0x9D keeps its value", "windows-1252", 0x9D, 0x009D},
        {"e acute", "windows-1252", 0xE9, 0x00E9},
        {"Cyrillic De", "windows-1251", 0xC4, 0x0414},
        {"Cyrillic ya", "windows-1251", 0xFF, 0x044F},
        {"Polish l stroke", "windows-1250", 0xB3, 0x0142},
        {"Greek alpha", "windows-1253", 0xE1, 0x03B1},
        {"Turkish dotless i", "windows-1254", 0xFD, 0x0131},
        {"Latin-2 S caron", "ISO-8859-2", 0xA9, 0x0160},
        {"Latin-9 euro", "ISO-8859-15", 0xA4, 0x20AC},
    };
    for (const Case& k : cases) {
        const Codec c = codec(k.codePage);
        EXPECT_EQ(c.CharOf(k.byte).unicode(), k.ch) << k.what;
        EXPECT_EQ(c.ByteOf(k.ch), k.byte) << k.what;
    }
}

TEST(CodePage, LackingCharacters) {
    const Codec w1252 = Codec::Windows1252();
    // The text holds a, Cyrillic De, b, the euro sign, c and an emoji outside the BMP stored as a
    // surrogate pair.
    const QString text = QStringLiteral("a\u0414b\u20ACc\U0001F600");
    EXPECT_EQ(w1252.ByteOf(0x0414), -1);
    // FromUnicode leaves out what windows-1252 lacks and keeps the euro as 0x80. Filter keeps the
    // same characters as a QString.
    EXPECT_EQ(w1252.FromUnicode(text), std::string("ab\x80" "c"));
    EXPECT_EQ(w1252.Filter(text), QStringLiteral("ab\u20ACc"));

    std::string out = "untouched";
    QString lacking;
    // On failure, Encode leaves out as it was and lists each lacking character once, in order of
    // first appearance, with the surrogate pair as one character.
    EXPECT_FALSE(w1252.Encode(text + QStringLiteral("\u0414"), out, &lacking));
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(lacking, QStringLiteral("\u0414\U0001F600"));  // each once, the emoji whole

    const Codec w1251 = codec("windows-1251");
    EXPECT_TRUE(w1251.Encode(QStringLiteral("\u0414a"), out));
    EXPECT_EQ(out, std::string("\xC4" "a"));
}

TEST(CodePage, Names) {
    // Lookup ignores case and knows the cp alias, and Name gives the canonical spelling.
    EXPECT_EQ(codec("WINDOWS-1251").Name(), QStringLiteral("windows-1251"));
    EXPECT_EQ(codec("cp1250").Name(), QStringLiteral("windows-1250"));
    EXPECT_EQ(codec("iso-8859-2").Name(), QStringLiteral("ISO-8859-2"));
    // UTF-8, an unknown name and the empty name all give an empty result.
    EXPECT_FALSE(Codec::ByName(QStringLiteral("utf-8")));
    EXPECT_FALSE(Codec::ByName(QStringLiteral("klingon")));
    EXPECT_FALSE(Codec::ByName(QString()));
}

TEST(CodePage, CurrentIsWindows1252UntilSet) {
    // Current is process-wide state, so the test sets it back to windows-1252 at its end and later
    // tests see the default.
    EXPECT_EQ(CodePage::Current().Name(), QStringLiteral("windows-1252"));
    EXPECT_EQ(CodePage::ToUnicode("\xC4"), QStringLiteral("\u00C4"));
    CodePage::SetCurrent(codec("windows-1251"));
    EXPECT_EQ(CodePage::ToUnicode("\xC4"), QStringLiteral("\u0414"));
    EXPECT_EQ(CodePage::FromUnicode(QStringLiteral("\u0414")), "\xC4");
    CodePage::SetCurrent(Codec::Windows1252());
    EXPECT_EQ(CodePage::ToUnicode("\xC4"), QStringLiteral("\u00C4"));
}

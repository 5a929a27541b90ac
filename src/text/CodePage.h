// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

// Cell bytes <-> characters through a single-byte code page. Texts are bytes,
// one per character, in the table and in the file alike; a code page only
// decides how they show and how typed characters become bytes, so changing it
// never changes a byte.
//
// Every byte round-trips: a byte the code page leaves undefined shows as the
// character of the same value where no other byte uses it (windows-1252's five
// undefined bytes come back as U+0081, U+008D, U+008F, U+0090, U+009D), and
// otherwise as the private-use character U+F700 + byte.
namespace CodePage {

class Codec {
public:
    // A code page by name, case-insensitively: one of AvailableNames(), or
    // "cpNNNN" for "windows-NNNN". nullopt for any other name, or one that
    // the system's converters do not offer.
    static std::optional<Codec> ByName(const QString& name);
    static const Codec& Windows1252();

    // The canonical name, e.g. "windows-1251" or "ISO-8859-2".
    const QString& Name() const { return name_; }

    QChar CharOf(unsigned char byte) const { return QChar(toUnicode_[byte]); }
    // The byte for a character, or -1 when the code page lacks it.
    int ByteOf(char16_t ch) const;

    QString ToUnicode(std::string_view bytes) const;
    // The same characters, encoded in UTF-8; Append adds them to out.
    std::string ToUtf8(std::string_view bytes) const;
    void AppendUtf8(std::string& out, std::string_view bytes) const;
    // Bytes for a text; characters the code page lacks are left out.
    std::string FromUnicode(const QString& text) const;
    // Bytes for a text when the code page holds every character of it;
    // otherwise false, and `lacking` (when given) receives each character the
    // code page lacks, once, in order of appearance.
    bool Encode(const QString& text, std::string& out, QString* lacking = nullptr) const;
    // The text with every character the code page lacks left out.
    QString Filter(const QString& text) const;

private:
    Codec() = default;
    QString name_;
    std::array<char16_t, 256> toUnicode_{};
    // Each byte's character in UTF-8: up to three bytes, then their count.
    std::array<std::array<char, 4>, 256> utf8_{};
    // Characters of the bytes 0x80..0xFF, sorted by character.
    std::vector<std::pair<char16_t, unsigned char>> fromUnicode_;
};

// The single-byte code pages offered: windows-1250 ... windows-1258 and the
// ISO-8859 family, as far as the system's converters have them.
QStringList AvailableNames();

// The code page the windows show and type texts in; windows-1252 until set.
const Codec& Current();
void SetCurrent(const Codec& codec);

// Shorthands through Current().
QString ToUnicode(std::string_view bytes);
int ByteOf(char16_t ch);
std::string FromUnicode(const QString& text);
QString Filter(const QString& text);

}  // namespace CodePage

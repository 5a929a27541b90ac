// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <QStringView>

// How a printf conversion is written in a text: the one grammar the text
// checks compare placeholders by and the spell checker skips them by. Every
// character of it is ASCII, so it reads a text's characters and a def file's
// bytes alike (every code page here keeps ASCII as it is).
namespace Placeholders {

// A set of ASCII characters, asked of any character or byte.
class AsciiSet {
public:
    constexpr explicit AsciiSet(const char* chars) {
        for (; *chars; ++chars) {
            const unsigned c = static_cast<unsigned char>(*chars);
            (c < 64 ? low_ : high_) |= std::uint64_t{1} << (c % 64);
        }
    }
    constexpr bool Has(char32_t c) const { return c < 128 && (((c < 64 ? low_ : high_) >> (c % 64)) & 1) != 0; }

private:
    std::uint64_t low_ = 0, high_ = 0;
};

inline constexpr AsciiSet kPrintfFlags("-+#0'");
inline constexpr AsciiSet kPrintfLengths("hlLjztq");
inline constexpr AsciiSet kPrintfConversions("diouxXeEfFgGaAcCsSpn");

// The length of a printf conversion starting at s[at] == '%', 0 when none
// starts there: %[n$][flags][width][.precision][length]conversion, "%%" not
// included. The space flag is left out: "100% sure" is far more common in
// texts than "% d".
template <typename Char>
std::size_t PrintfLengthIn(std::basic_string_view<Char> s, std::size_t at) {
    const std::size_t n = s.size();
    const auto c = [&s](std::size_t k) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(s[k])); };
    const auto digit = [&](std::size_t k) { return k < n && c(k) >= U'0' && c(k) <= U'9'; };
    const auto oneOf = [&](std::size_t k, const AsciiSet& set) { return k < n && set.Has(c(k)); };
    std::size_t k = at + 1;
    if (digit(k) && c(k) != U'0') {
        std::size_t m = k;
        while (digit(m))
            ++m;
        if (m < n && c(m) == U'$')
            k = m + 1;
    }
    // A width or a precision: '*' or digits (none at all too).
    const auto skipAmount = [&](std::size_t& i) {
        if (i < n && c(i) == U'*')
            ++i;
        else
            while (digit(i))
                ++i;
    };
    while (oneOf(k, kPrintfFlags))
        ++k;
    skipAmount(k);
    if (k < n && c(k) == U'.')
        skipAmount(++k);
    if (k + 1 < n && ((c(k) == U'h' && c(k + 1) == U'h') || (c(k) == U'l' && c(k + 1) == U'l')))
        k += 2;
    else if (oneOf(k, kPrintfLengths))
        ++k;
    if (oneOf(k, kPrintfConversions))
        return k + 1 - at;
    return 0;
}

inline qsizetype PrintfLength(QStringView s, qsizetype at) {
    return static_cast<qsizetype>(PrintfLengthIn(std::u16string_view(s.utf16(), static_cast<std::size_t>(s.size())),
                                                 static_cast<std::size_t>(at)));
}

}  // namespace Placeholders

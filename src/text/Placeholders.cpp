// SPDX-License-Identifier: GPL-3.0-or-later
#include "Placeholders.h"

#include <string_view>

namespace Placeholders {
namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool inSet(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

}  // namespace

// Returns the length of the printf conversion at s[at], or 0 when there is none. It reads, in
// order, an optional argument index, flags, a width, a precision, a length and the conversion
// letter. Example: "%1$-5.2lf" gives 9.
qsizetype PrintfLength(QStringView s, qsizetype at) {
    const qsizetype n = s.size();
    const auto c = [&s](qsizetype k) { return s[k].unicode(); };
    qsizetype k = at + 1;
    // An argument index starts with a nonzero digit. Digits not followed by '$' leave k where it
    // is, so they are read again as the width.
    if (k < n && c(k) >= u'1' && c(k) <= u'9') {
        qsizetype m = k;
        while (m < n && isDigit(c(m)))
            ++m;
        if (m < n && c(m) == u'$')
            k = m + 1;
    }
    while (k < n && inSet(c(k), u"-+#0'"))
        ++k;
    if (k < n && c(k) == u'*') {
        ++k;
    } else {
        while (k < n && isDigit(c(k)))
            ++k;
    }
    if (k < n && c(k) == u'.') {
        ++k;
        if (k < n && c(k) == u'*') {
            ++k;
        } else {
            while (k < n && isDigit(c(k)))
                ++k;
        }
    }
    // The two-letter lengths hh and ll are tried before the single letters, so "%lld" is not cut
    // off after its first l.
    if (k + 1 < n && ((c(k) == u'h' && c(k + 1) == u'h') || (c(k) == u'l' && c(k + 1) == u'l')))
        k += 2;
    else if (k < n && inSet(c(k), u"hlLjztq"))
        ++k;
    if (k < n && inSet(c(k), u"diouxXeEfFgGaAcCsSpn"))
        return k + 1 - at;
    // Without a conversion letter, as in "%%" or "% d", nothing here counts as a placeholder.
    return 0;
}

}  // namespace Placeholders

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

// How a printf conversion is written in a text: the one grammar the text
// checks compare placeholders by and the spell checker skips them by.
namespace Placeholders {

// The length of a printf conversion starting at s[at] == '%', 0 when none
// starts there: %[n$][flags][width][.precision][length]conversion, "%%" not
// included. The space flag is left out: "100% sure" is far more common in
// texts than "% d".
qsizetype PrintfLength(QStringView s, qsizetype at);

}  // namespace Placeholders

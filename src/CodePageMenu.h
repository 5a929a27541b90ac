// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QSettings>
#include <QString>

class QMenu;

namespace CodePage {
class Codec;
}

// The code page a person chooses for the run: the "Code page" submenu of the
// grid's popup menu, the switch it makes, and the choice kept for the next
// start. The tables hold bytes; a switch only changes how those bytes show and
// how typed characters become bytes, so no byte of any table changes.
namespace CodePageMenu {

// Adds a separator and the "Code page" submenu (object name "CodePage1") to
// the end of menu: one check item per available code page, named and labelled
// by it, the current one checked. Choosing one switches to it and remembers it.
QMenu* Attach(QMenu* menu);

// Makes codec the code page of every window at once. Grids (frozen columns
// included), editor boxes, the in-place editor, the search text and the status
// line show the same bytes through it; a text being typed keeps its bytes.
void Switch(const CodePage::Codec& codec);

// The code page last chosen in the menu, from the user's settings; nullopt
// when none was chosen or the one chosen is not offered any more.
std::optional<CodePage::Codec> Remembered();
void Remember(const CodePage::Codec& codec);

// The user's own settings of this program (~/.config/Darvel/DarvelEditor.conf),
// where the code page and the window's other choices are kept.
QSettings UserSettings();

// The same text with each character that has a byte in `from` replaced by the
// character of that byte in `to`; any other character stays. The length never
// changes, so a caret or selection keeps its place.
QString Recode(const QString& text, const CodePage::Codec& from, const CodePage::Codec& to);

}  // namespace CodePageMenu

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

class QToolButton;
class QWidget;

// What the program's windows share in their look.
namespace WindowKit {

// Times New Roman, bold, the given height in pixels.
QFont ProgramFont(int pixels);

// A flat button with a caption beside its 24-pixel picture, the two centred
// together, as the search and import windows have; it never takes the
// keyboard focus.
QToolButton* MakeCaptionButton(QWidget* parent, const char* name, const QString& caption, const QString& picture);

// Centres the window, frame and all, on the desktop of its screen.
void CenterOnScreen(QWidget* window);

}  // namespace WindowKit

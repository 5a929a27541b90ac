// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QString>

class QDialog;
class QWidget;

// Every modal dialog of the program (file dialogs, message boxes, the splash)
// runs through here, so tests can answer them without a modal loop.
namespace Modal {

using Runner = std::function<int(QDialog&)>;

// Runs the dialog modally and returns its result code.
int Exec(QDialog& dialog);

// Replaces the runner; an empty one restores QDialog::exec().
void SetRunner(Runner runner);

}  // namespace Modal

// The message boxes all windows use. Each belongs to a window (a window
// manager keeps it with that window and gives it that window's icon): the
// window of the parent given, else the active window of the program, else
// the main window.
namespace Msg {

// The window boxes belong to when nothing better is known.
void SetMainWindow(QWidget* window);
// The window a box raised by raisedBy (may be null) belongs to.
QWidget* Owner(QWidget* raisedBy);

// The application's title: the program file's name up to its first ".",
// every character after the first in lower case ("DarvelEditor" gives
// "Darveleditor").
QString TitleFromProgramName(const QString& programName);
QString ApplicationTitle();

// The default error box's text: a full stop is added when the last character's
// code is above that of ".".
QString WithFullStop(const QString& text);

void Information(QWidget* parent, const QString& text);   // caption "Information"
void Error(QWidget* parent, const QString& text);         // caption "Error"
void Plain(QWidget* parent, const QString& text);         // caption = application title
void DefaultError(QWidget* parent, const QString& text);  // caption = application title

}  // namespace Msg

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DefBytes.h"

// Shared by the window tests: def file fixtures, typing any character,
// and scripted answers to the program's modal dialogs.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QMessageBox>
#include <QString>
#include <QtTest>

#include "Application.h"

class QDialog;
class QWidget;
class TForm1;

namespace uitest {

// Points XDG_RUNTIME_DIR at a private 0700 folder when it is not set, so Qt
// stays quiet. Call before the QApplication is created (or from initTestCase).
void EnsureRuntimeDir();

// One string of a def file fixture.
using DefString = testdef::Entry;

// The bytes of a def file holding the strings in order, texts back to back
// after the index.
std::string DefFileBytes(const std::vector<DefString>& strings);

// Writes bytes to path; fails the test (returns false) when it cannot.
bool WriteFile(const QString& path, const std::string& bytes);
std::string ReadFile(const QString& path);

// Strings 1..count with ids 1000+i and texts "Text i".
std::vector<DefString> NumberedStrings(int count);

// Types text into the widget as key presses, one character at a time; unlike
// QTest::keyClicks it takes any character, not only ASCII.
void TypeText(QWidget* widget, const QString& text);

// What a scripted modal dialog saw.
struct ShownDialog {
    QString objectName;
    QString className;
    QString title;
    QString text;                                     // message boxes
    QMessageBox::Icon icon = QMessageBox::NoIcon;     // message boxes
    std::vector<QString> buttons;                     // message boxes
    QString ownerName;  // object name of the window the dialog belongs to; empty for none
};

// Answers every dialog that goes through Modal::Exec while it lives, and
// records each one. Queued answers are used in order; when none is queued a
// message box is answered with its default (or only) button, a file dialog is
// cancelled and any other dialog is accepted.
class ModalScript {
public:
    using Answer = std::function<int(QDialog&)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Queues an answer for the next dialog.
    void Queue(Answer answer);
    // A file dialog: picks path and accepts.
    void QueueFile(const QString& path);
    // A file dialog: cancels.
    void QueueCancel();
    // A message box: presses the button whose text is buttonText.
    void QueueButton(const QString& buttonText);

    const std::vector<ShownDialog>& Shown() const { return shown_; }
    // Number of shown dialogs with that object name.
    int Count(const QString& objectName) const;
    // Number of message boxes with that text.
    int CountText(const QString& text) const;
    void Clear() { shown_.clear(); }

private:
    int Run(QDialog& dialog);

    std::deque<Answer> answers_;
    std::vector<ShownDialog> shown_;
};

// --- the main window -------------------------------------------------------

// Opens path in the main window the way a user does: the Open button, the
// open dialog answered with path. Errors go to the error box (recorded).
void OpenThroughWindow(TForm1& form, ModalScript& script, const QString& path);

// Presses the left mouse button on the text cell of a table row of the main
// grid (scrolled into view first), or on the StringID cell.
void PressTextCell(TForm1& form, int tableRow);
void PressIdCell(TForm1& form, int tableRow);

// A private folder for fixtures, removed at the end.
class FixtureDir {
public:
    FixtureDir();
    ~FixtureDir();
    QString Path(const QString& name) const;
    // Writes a def file holding strings and returns its path.
    QString WriteDef(const QString& name, const std::vector<DefString>& strings) const;

private:
    QString dir_;
};

}  // namespace uitest

// A main() for window tests: the program's own application class (so errors
// reach its error box), the program's name (so message boxes have their
// caption) and a private runtime folder.
#define DARVEL_TEST_MAIN(TestClass)                                          \
    int main(int argc, char** argv) {                                        \
        uitest::EnsureRuntimeDir();                                          \
        DarvelApplication app(argc, argv);                                   \
        QCoreApplication::setApplicationName(QStringLiteral("DarvelEditor")); \
        TestClass tc;                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                           \
        return QTest::qExec(&tc, argc, argv);                                \
    }

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include <exception>
#include <new>

#include <QWidget>

#include "Modal.h"

DarvelApplication::DarvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Every event passes here; an exception from any handler stops here instead of leaving the event
// loop.
bool DarvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The box belongs to the window whose control failed.
        ShowCurrentError(receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver) : nullptr);
    }
    // Reached only after an error was shown: the event counts as not handled.
    return false;
}

void DarvelApplication::ShowCurrentError(QWidget* raisedBy) {
    try {
        // Rethrows the exception in flight so that its type picks the text below.
        throw;
    } catch (const std::bad_alloc&) {
        // Caught before std::exception, its base, so it gets a fixed text.
        ShowError(QStringLiteral("Out of memory"), raisedBy);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()), raisedBy);
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"), raisedBy);
    }
}

void DarvelApplication::ShowError(const QString& text, QWidget* raisedBy) {
    Msg::DefaultError(raisedBy, text);
}

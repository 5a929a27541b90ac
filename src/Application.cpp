#include "Application.h"

#include <exception>
#include <new>

#include "Modal.h"

DarvelApplication::DarvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DarvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentError();
    }
    return false;
}

void DarvelApplication::ShowCurrentError() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
}

void DarvelApplication::ShowError(const QString& text) {
    Msg::DefaultError(QApplication::activeWindow(), text);
}

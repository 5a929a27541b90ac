// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

// The one place where an error that ends a command is shown: any exception
// that reaches the event loop is caught here and its text shown in the
// default error box; the program then carries on with the next user action.
class DarvelApplication : public QApplication {
    Q_OBJECT
public:
    DarvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error's text in the default error box, which belongs to the
    // window of raisedBy (see Msg::Owner).
    static void ShowError(const QString& text, QWidget* raisedBy = nullptr);
    // Shows the exception being handled; call it only inside a catch block.
    static void ShowCurrentError(QWidget* raisedBy = nullptr);
};

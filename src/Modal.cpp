// SPDX-License-Identifier: GPL-3.0-or-later
#include "Modal.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace {
// Created on first use and shared by Exec and SetRunner; it stays empty until SetRunner gives it a
// function, and Exec then falls back to QDialog::exec.
Modal::Runner& runner() {
    static Modal::Runner r;
    return r;
}

// A QPointer turns null when the window it holds is destroyed, so Owner then returns null rather
// than a dangling pointer.
QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> w;
    return w;
}

// The box lives until Modal::Exec returns and runs through it so an installed runner can answer
// it; the object name lets such a runner tell message boxes apart.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, Msg::Owner(parent));
    box.setObjectName(QStringLiteral("MessageBox"));
    Modal::Exec(box);
}
}  // namespace

// A non-empty runner takes the place of the modal loop entirely, and the code it returns is passed
// back as the dialog's result.
int Modal::Exec(QDialog& dialog) {
    if (runner())
        return runner()(dialog);
    return dialog.exec();
}

void Modal::SetRunner(Runner r) { runner() = std::move(r); }

void Msg::SetMainWindow(QWidget* window) { mainWindow() = window; }

QWidget* Msg::Owner(QWidget* raisedBy) {
    if (raisedBy)
        return raisedBy->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return mainWindow().data();
}

// Example: "DARVEL.EXE" is cut at its first dot to "DARVEL", then gives "Darvel"; the first
// character is kept as it is, and a one-character name passes unchanged.
QString Msg::TitleFromProgramName(const QString& programName) {
    QString name = QFileInfo(programName).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString Msg::ApplicationTitle() { return TitleFromProgramName(QCoreApplication::applicationName()); }

// Example: "Saved" ends in 'e', above '.', and gives "Saved."; "Saved." and "Stop!" end in '.' and
// '!', not above it, and stay unchanged, as does an empty text.
QString Msg::WithFullStop(const QString& text) {
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void Msg::Information(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Information, QStringLiteral("Information"), text);
}

void Msg::Error(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, QStringLiteral("Error"), text);
}

void Msg::Plain(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, ApplicationTitle(), text);
}

void Msg::DefaultError(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, ApplicationTitle(), WithFullStop(text));
}

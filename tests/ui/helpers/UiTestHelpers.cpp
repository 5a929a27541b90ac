// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpers/UiTestHelpers.h"

#include <cstdlib>

#include <QAbstractButton>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "MainWindowGrid.h"
#include "Modal.h"
#include "StringTableModel.h"
#include "Unit1.h"

namespace uitest {

// Done only when the variable is unset; the static folder lives until the program exits, so the
// variable keeps pointing at an existing folder for the whole run.
void EnsureRuntimeDir() {
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/darvel-xdg-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
}

// Forwards to the shared def fixture writer, so window tests and text tests build identical files.
std::string DefFileBytes(const std::vector<DefString>& strings) { return testdef::defBytes(strings); }

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Counts as success only when every byte was written; a short write returns false.
    return f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// An unreadable file gives an empty string, the same result as an empty file.
std::string ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return std::string(all.constData(), static_cast<size_t>(all.size()));
}

std::vector<DefString> NumberedStrings(int count) {
    std::vector<DefString> out;
    out.reserve(static_cast<size_t>(count));
    // IDs start at 1001, so the StringIDs never equal the row numbers 1..count.
    for (int i = 1; i <= count; ++i)
        out.push_back({1000 + i, "Text " + std::to_string(i)});
    return out;
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // Printable ASCII (0x20 to 0x7E) goes through keyClick, which maps the char to its key;
        // anything else, for example 'é' or a newline, is sent as a press and a release of
        // Qt::Key_unknown carrying the character as event text.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

ModalScript::ModalScript() {
    // The runner captures this, which is why the class cannot be copied; the destructor clears it
    // again so later dialogs are not sent to a dead object.
    Modal::SetRunner([this](QDialog& d) { return Run(d); });
}

ModalScript::~ModalScript() { Modal::SetRunner({}); }

void ModalScript::Queue(Answer answer) { answers_.push_back(std::move(answer)); }

void ModalScript::QueueFile(const QString& path) {
    Queue([path](QDialog& d) {
        // Anything other than a file dialog is answered with Rejected without calling reject().
        auto* fd = qobject_cast<QFileDialog*>(&d);
        if (!fd)
            return int(QDialog::Rejected);
        // Not accept(): that would run the dialog's own checks (such as the
        // question before replacing a file) as real modal boxes.
        fd->selectFile(path);
        // setResult makes result() read Accepted without running accept().
        fd->setResult(QDialog::Accepted);
        return int(QDialog::Accepted);
    });
}

void ModalScript::QueueCancel() {
    Queue([](QDialog& d) {
        // Calls reject() on whatever dialog comes next, file dialog or not.
        d.reject();
        return int(QDialog::Rejected);
    });
}

void ModalScript::QueueButton(const QString& buttonText) {
    Queue([buttonText](QDialog& d) {
        auto* box = qobject_cast<QMessageBox*>(&d);
        if (!box)
            return int(QDialog::Rejected);
        // The button must match buttonText exactly; click() lets the box set its own result, which
        // is returned. If no button matches, Rejected is returned.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == buttonText) {
                b->click();
                return box->result();
            }
        }
        return int(QDialog::Rejected);
    });
}

int ModalScript::Count(const QString& objectName) const {
    int n = 0;
    for (const ShownDialog& s : shown_)
        n += s.objectName == objectName;
    return n;
}

int ModalScript::CountText(const QString& text) const {
    int n = 0;
    for (const ShownDialog& s : shown_)
        n += s.text == text;
    return n;
}

// Every dialog is recorded before it is answered, so Shown() also lists those answered from the
// queue; queued answers take precedence, in the order they were queued.
int ModalScript::Run(QDialog& dialog) {
    ShownDialog seen;
    seen.objectName = dialog.objectName();
    seen.className = QString::fromLatin1(dialog.metaObject()->className());
    seen.title = dialog.windowTitle();
    // Records the object name of the owner's top-level window, not of the parent widget itself.
    if (QWidget* owner = dialog.parentWidget())
        seen.ownerName = owner->window()->objectName();
    auto* box = qobject_cast<QMessageBox*>(&dialog);
    if (box) {
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons.push_back(b->text());
    }
    shown_.push_back(seen);

    if (!answers_.empty()) {
        Answer a = std::move(answers_.front());
        answers_.pop_front();
        return a(dialog);
    }
    if (box) {
        QAbstractButton* b = box->defaultButton();
        // Uses the default button, else the first button; a box with no buttons at all returns
        // Accepted without any click.
        if (!b && !box->buttons().isEmpty())
            b = box->buttons().front();
        if (b) {
            b->click();
            return box->result();
        }
        return int(QDialog::Accepted);
    }
    if (qobject_cast<QFileDialog*>(&dialog)) {
        dialog.reject();
        return int(QDialog::Rejected);
    }
    dialog.accept();
    return int(QDialog::Accepted);
}

void OpenThroughWindow(TForm1& form, ModalScript& script, const QString& path) {
    script.QueueFile(path);
    // The answer must be queued before the click, because the click opens the dialog through the
    // Modal runner at once.
    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
}

namespace {
// The text column lives in the grid's own view and the other columns in its fixed view, so the
// press goes to whichever viewport shows the cell, at the centre of its rectangle.
void PressCell(TForm1& form, int tableRow, int column) {
    TStringGrid* grid = form.StringGrid1;
    // The model row the grid shows the table row at (a filter may show only some).
    const int shownRow = grid->Model()->ModelRowOf(tableRow);
    const QModelIndex text = grid->model()->index(shownRow, TStringGrid::TextColumn);
    // Scrolling first keeps the cell's visual rectangle inside the viewport, so the press lands on
    // it.
    grid->scrollTo(text);
    if (column == TStringGrid::TextColumn) {
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(text).center());
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(text).center());
        return;
    }
    QTableView* fixed = grid->FixedView();
    const QModelIndex cell = fixed->model()->index(shownRow, column);
    QTest::mousePress(fixed->viewport(), Qt::LeftButton, Qt::NoModifier, fixed->visualRect(cell).center());
    QTest::mouseRelease(fixed->viewport(), Qt::LeftButton, Qt::NoModifier, fixed->visualRect(cell).center());
}
}  // namespace

void PressTextCell(TForm1& form, int tableRow) { PressCell(form, tableRow, TStringGrid::TextColumn); }
// Column 1 of the fixed view is taken as the StringID cell.
void PressIdCell(TForm1& form, int tableRow) { PressCell(form, tableRow, 1); }

FixtureDir::FixtureDir() {
    QTemporaryDir d(QDir::tempPath() + QStringLiteral("/darvel-test-XXXXXX"));
    // Without this the local QTemporaryDir would delete the folder as the constructor returns; the
    // destructor removes it instead.
    d.setAutoRemove(false);
    dir_ = d.path();
}

FixtureDir::~FixtureDir() { QDir(dir_).removeRecursively(); }

QString FixtureDir::Path(const QString& name) const { return dir_ + QLatin1Char('/') + name; }

QString FixtureDir::WriteDef(const QString& name, const std::vector<DefString>& strings) const {
    const QString p = Path(name);
    // The result of WriteFile is not checked here; the path is returned either way.
    WriteFile(p, DefFileBytes(strings));
    return p;
}

}  // namespace uitest

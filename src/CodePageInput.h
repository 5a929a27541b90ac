// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QValidator>

// Typing and pasting into the program's edit controls: a character the code
// page lacks never gets in. It is left out; the rest of the typed or pasted
// text stays.
namespace CodePageInput {

// For single-line edits: strips the characters the code page lacks and keeps
// the caret where the user expects it. Always accepts what remains.
class Validator final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};

// Gives the edit a Validator (owned by the edit).
void Install(QLineEdit* edit);

// A single-line edit that takes only characters of the code page and sets no
// length limit. A typed key, an input method's text or a pasted text of which
// nothing fits changes nothing: the selection stays, as in PlainTextEdit. The
// Validator stays as the last net for what comes in by other ways.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    // Inserts the clipboard's text, less what the code page lacks.
    void PasteFiltered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// A multi-line edit box that takes only characters of the code page, from the
// keyboard, the input method, the clipboard or a drop.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace CodePageInput

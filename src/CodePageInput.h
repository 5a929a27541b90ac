// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QValidator>

// How the line breaks of a text show in the program's controls. A text may
// hold CR LF (the line break the editor box writes) and lone CRs or LFs (met
// in files). The editor box shows CR LF as a line break; a one-line control
// (the in-place editor, the grid, the search field) shows it as a mark. A
// lone CR or LF shows as a mark everywhere, so that nothing turns it into a
// CR LF unseen. No code page holds a mark's character, so a mark can only
// stand for its line break and maps back to exactly those bytes.
namespace LineBreaks {

constexpr char16_t CrLfMark = 0x21B5;  // DOWNWARDS ARROW WITH CORNER LEFTWARDS
constexpr char16_t CrMark = 0x240D;    // SYMBOL FOR CARRIAGE RETURN
constexpr char16_t LfMark = 0x240A;    // SYMBOL FOR LINE FEED

// Texts here are the code page's characters of a cell, where CR and LF are
// U+000D and U+000A in every code page offered.

// For the editor box's setPlainText(): CR LF becomes "\n", a lone CR or LF
// its mark.
QString ToBox(const QString& text);
// From the box's raw text: a paragraph or line separator is CR LF, a mark
// its byte.
QString FromBox(const QString& raw);
// For a one-line control: CR LF, CR and LF each become their mark.
QString ToLine(const QString& text);
// The reverse of ToLine; a CR or LF that got into the line stays as it is.
QString FromLine(const QString& line);
// What may be typed or pasted into the editor box: the code page's
// characters, line breaks and the lone marks (a CR LF mark becomes a line
// break).
QString FilterForBox(const QString& text);
// What may be typed or pasted into a one-line control that shows marks: line
// breaks become marks, the rest as the code page allows.
QString FilterForLine(const QString& text);

}  // namespace LineBreaks

// Typing and pasting into the program's edit controls: a character the code
// page lacks never gets in. It is left out; the rest of the typed or pasted
// text stays.
namespace CodePageInput {

// For single-line edits: strips the characters the code page lacks and keeps
// the caret where the user expects it. Always accepts what remains. With
// line marks, the marks of LineBreaks stay too.
class Validator final : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void SetKeepsLineMarks(bool keep) { keepsLineMarks_ = keep; }
    bool KeepsLineMarks() const { return keepsLineMarks_; }

private:
    bool keepsLineMarks_ = false;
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

    // Whether the edit shows a text's line breaks as the marks of LineBreaks
    // (set its text through LineBreaks::ToLine, read it through FromLine):
    // typed or pasted line breaks then become marks, and marks may be
    // pasted. Off at first.
    void SetShowsLineMarks(bool shows);
    bool ShowsLineMarks() const { return showsLineMarks_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString Filtered(const QString& text) const;
    bool showsLineMarks_ = false;
};

// A multi-line edit box that takes only characters of the code page (and the
// lone line marks, see LineBreaks::FilterForBox), from the keyboard, the
// input method, the clipboard or a drop.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePageInput.h"

#include <limits>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include "CodePage.h"

namespace LineBreaks {
namespace {
// Converts a cell's CR, LF and CR LF to and from the marks and paragraph breaks the controls show,
// and keeps characters the code page lacks out of the edits. MapBreaks and MarksToBreaks do the
// two directions, and KeepOnly filters with an extra rule that lets chosen characters through. The
// Validator trims whatever reaches a line edit. LineEdit and PlainTextEdit filter key presses,
// input-method commits, pastes and drops before the base class sees them, so a text that fits
// entirely passes through untouched.
constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';

bool IsMark(char16_t c) { return c == CrLfMark || c == CrMark || c == LfMark; }

// Each CR LF, lone CR and lone LF of text replaced by its own string.
QString MapBreaks(const QString& text, const QString& crLf, const QString& cr, const QString& lf) {
    // A text with no CR and no LF is returned as it is, without a copy.
    if (!text.contains(QChar(Cr)) && !text.contains(QChar(Lf)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A CR followed by LF is one break and i skips the LF, so "\r\n\n" gives crLf then lf.
        if (c == Cr && i + 1 < text.size() && text.at(i + 1).unicode() == Lf) {
            out += crLf;
            ++i;
        } else if (c == Cr) {
            out += cr;
        } else if (c == Lf) {
            out += lf;
        } else {
            out += QChar(c);
        }
    }
    return out;
}

// The code page's characters of text and those that keep(c) lets through.
template <class Keep>
QString KeepOnly(const QString& text, Keep keep) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text)
        if (keep(ch.unicode()) || CodePage::ByteOf(ch.unicode()) >= 0)
            kept.append(ch);
    return kept;
}
}  // namespace

QString ToBox(const QString& text) {
    // The "\n" becomes a paragraph break once setPlainText takes it, and a lone break shows as its
    // mark, so "a\rb" shows a, the CR mark, b.
    return MapBreaks(text, QStringLiteral("\n"), QString(QChar(CrMark)), QString(QChar(LfMark)));
}

namespace {

// Each mark back to the break it stands for; `isCrLf` tells the characters
// that stand for CR LF (the box's line ends, the one line's mark).
template <typename IsCrLf>
QString MarksToBreaks(const QString& text, IsCrLf isCrLf) {
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isCrLf(c))
            out += QStringLiteral("\r\n");
        else if (c == CrMark)
            out += QChar(Cr);
        else if (c == LfMark)
            out += QChar(Lf);
        else
            out += ch;
    }
    return out;
}

}  // namespace

QString FromBox(const QString& raw) {
    // Both separators count as CR LF, because the box's raw text holds a paragraph separator at
    // each line end.
    return MarksToBreaks(raw, [](char16_t c) { return c == QChar::ParagraphSeparator || c == QChar::LineSeparator; });
}

QString ToLine(const QString& text) {
    return MapBreaks(text, QString(QChar(CrLfMark)), QString(QChar(CrMark)), QString(QChar(LfMark)));
}

QString FromLine(const QString& line) {
    bool any = false;
    for (const QChar ch : line)
        any = any || IsMark(ch.unicode());
    // A line without marks is returned unchanged, and any CR or LF already in it stays, since only
    // marks map back.
    if (!any)
        return line;
    return MarksToBreaks(line, [](char16_t c) { return c == CrLfMark; });
}

QString FilterForBox(const QString& text) {
    QString t = text;
    // A CR LF mark becomes a plain LF, which the box shows as a line break. KeepOnly then lets the
    // lone marks through next to the code page's characters, which include CR and LF.
    t.replace(QChar(CrLfMark), QChar(Lf));
    return KeepOnly(t, [](char16_t c) { return c == CrMark || c == LfMark; });
}

// Breaks turn into marks first, so IsMark keeps all three marks, including marks that were pasted
// as marks.
QString FilterForLine(const QString& text) { return KeepOnly(ToLine(text), IsMark); }

}  // namespace LineBreaks

namespace CodePageInput {

QValidator::State Validator::validate(QString& input, int& pos) const {
    // Counts the characters dropped before the caret so that the caret moves back by that many.
    // Three characters with a lacking middle one and the caret at 2 give two characters with the
    // caret at 1.
    int removedBeforeCaret = 0;
    QString kept;
    kept.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char16_t c = input.at(i).unicode();
        if (CodePage::ByteOf(c) >= 0 ||
            (keepsLineMarks_ && (c == LineBreaks::CrLfMark || c == LineBreaks::CrMark || c == LineBreaks::LfMark)))
            kept.append(input.at(i));
        else if (i < pos)
            ++removedBeforeCaret;
    }
    if (kept.size() != input.size()) {
        input = kept;
        pos -= removedBeforeCaret;
    }
    // Always Acceptable: whatever cannot be kept has already been removed, so the edit never holds
    // input back.
    return Acceptable;
}

void Validator::fixup(QString& input) const {
    input = keepsLineMarks_ ? LineBreaks::FilterForLine(input) : CodePage::Filter(input);
}

void Install(QLineEdit* edit) { edit->setValidator(new Validator(edit)); }

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {
    // Texts have no length limit (a line edit cuts them at 32,767 otherwise).
    setMaxLength(std::numeric_limits<int>::max());
    Install(this);
}

void LineEdit::SetShowsLineMarks(bool shows) {
    showsLineMarks_ = shows;
    // validator() returns a const pointer, so a cast is needed to reach the Validator that Install
    // gave. It then keeps marks exactly when the edit shows them; any other validator is left
    // alone.
    if (auto* v = qobject_cast<Validator*>(const_cast<QValidator*>(validator())))
        v->SetKeepsLineMarks(shows);
}

QString LineEdit::Filtered(const QString& text) const {
    return showsLineMarks_ ? LineBreaks::FilterForLine(text) : CodePage::Filter(text);
}

void LineEdit::PasteFiltered() {
    if (isReadOnly())
        return;
    const QString kept = Filtered(QApplication::clipboard()->text());
    // When nothing fits, nothing is inserted, so the selection stays.
    if (!kept.isEmpty())
        insert(kept);
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        PasteFiltered();
        event->accept();
        return;
    }
    // Enter keeps its meaning (it ends an in-place edit); it types no mark.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !isReadOnly()) {
        const QString kept = Filtered(text);
        // Only text that lost characters is handled here; text that fits entirely goes through the
        // base class's usual handling.
        if (kept != text) {
            if (!kept.isEmpty())
                insert(kept);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString kept = Filtered(commit);
    if (kept == commit) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    // An empty commit that replaces nothing is left off, so only the preedit changes and the
    // selection stays.
    if (!kept.isEmpty() || event->replacementLength() != 0)
        filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // The standard Paste action is cut from its own slot and tied to PasteFiltered.
        // WA_DeleteOnClose frees the menu, because popup() returns without waiting.
        disconnect(paste, &QAction::triggered, nullptr, nullptr);
        connect(paste, &QAction::triggered, this, &LineEdit::PasteFiltered);
    }
    menu->popup(event->globalPos());
}

void LineEdit::dropEvent(QDropEvent* event) {
    const QMimeData* source = event->mimeData();
    if (!source || !source->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString kept = Filtered(source->text());
    // A drop of which nothing fits is ignored, so nothing is dropped.
    if (kept.isEmpty()) {
        event->ignore();
        return;
    }
    QMimeData filtered;
    filtered.setText(kept);
    // The base class gets a copy that carries the filtered data, and the copy's drop action and
    // acceptance are then handed back to the real event.
    QDropEvent copy(event->position(), event->possibleActions(), &filtered, event->buttons(), event->modifiers(),
                    event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void PlainTextEdit::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (!text.isEmpty()) {
        const QString kept = LineBreaks::FilterForBox(text);
        if (kept != text) {
            // A key whose character the code page lacks types nothing (or only
            // the part of a composed text that fits).
            if (!kept.isEmpty())
                insertPlainText(kept);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlainTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    const QString kept = LineBreaks::FilterForBox(commit);
    if (kept == commit) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    // The commit is set even when it is empty, so a replacement range the input method asked for
    // still removes its text.
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    event->accept();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
    // Both pastes and drops reach this method; data without text inserts nothing.
    if (!source || !source->hasText())
        return;
    const QString kept = LineBreaks::FilterForBox(source->text());
    if (!kept.isEmpty())
        insertPlainText(kept);
}

}  // namespace CodePageInput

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

namespace CodePageInput {

QValidator::State Validator::validate(QString& input, int& pos) const {
    int removedBeforeCaret = 0;
    QString kept;
    kept.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (CodePage::ByteOf(input.at(i).unicode()) >= 0)
            kept.append(input.at(i));
        else if (i < pos)
            ++removedBeforeCaret;
    }
    if (kept.size() != input.size()) {
        input = kept;
        pos -= removedBeforeCaret;
    }
    return Acceptable;
}

void Validator::fixup(QString& input) const { input = CodePage::Filter(input); }

void Install(QLineEdit* edit) { edit->setValidator(new Validator(edit)); }

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {
    // Texts have no length limit (a line edit cuts them at 32,767 otherwise).
    setMaxLength(std::numeric_limits<int>::max());
    Install(this);
}

void LineEdit::PasteFiltered() {
    if (isReadOnly())
        return;
    const QString kept = CodePage::Filter(QApplication::clipboard()->text());
    if (!kept.isEmpty())
        insert(kept);
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        PasteFiltered();
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && !isReadOnly()) {
        const QString kept = CodePage::Filter(text);
        if (kept.size() != text.size()) {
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
    const QString kept = CodePage::Filter(commit);
    if (kept.size() == commit.size()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    if (!kept.isEmpty() || event->replacementLength() != 0)
        filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    event->accept();
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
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
    const QString kept = CodePage::Filter(source->text());
    if (kept.isEmpty()) {
        event->ignore();
        return;
    }
    QMimeData filtered;
    filtered.setText(kept);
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
        const QString kept = CodePage::Filter(text);
        if (kept.size() != text.size()) {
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
    const QString kept = CodePage::Filter(commit);
    if (kept.size() == commit.size()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&filtered);
    event->accept();
}

void PlainTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText())
        return;
    const QString kept = CodePage::Filter(source->text());
    if (!kept.isEmpty())
        insertPlainText(kept);
}

}  // namespace CodePageInput

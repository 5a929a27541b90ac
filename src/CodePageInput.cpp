#include "CodePageInput.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "CodePageMenu.h"

#include <set>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextCursor>

#include "CodePage.h"
#include "CodePageInput.h"
#include "StringTableModel.h"
#include "Unit1.h"

namespace CodePageMenu {

QSettings UserSettings() { return QSettings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor")); }

namespace {

const QString SettingsKey = QStringLiteral("codePage");

void CheckCurrent(QMenu* submenu) {
    const QString current = CodePage::Current().Name();
    for (QAction* a : submenu->actions())
        a->setChecked(a->objectName() == current);
}

// The table model behind a view, through any proxies.
StringTableModel* TableModelOf(QAbstractItemView* view) {
    QAbstractItemModel* m = view->model();
    while (auto* proxy = qobject_cast<QAbstractProxyModel*>(m))
        m = proxy->sourceModel();
    return qobject_cast<StringTableModel*>(m);
}

void RecodeLine(QLineEdit* edit, const CodePage::Codec& from, const CodePage::Codec& to) {
    const QString text = Recode(edit->text(), from, to);
    if (text == edit->text())
        return;
    const int caret = edit->cursorPosition();
    const int selStart = edit->selectionStart();
    const int selLength = edit->selectionLength();
    // setText() reports no edit (textEdited): the cell behind an in-place
    // editor already holds these bytes.
    edit->setText(text);
    if (selStart >= 0 && selLength > 0) {
        // The caret sits at the end of the selection it was made from.
        if (caret == selStart)
            edit->setSelection(selStart + selLength, -selLength);
        else
            edit->setSelection(selStart, selLength);
    } else {
        edit->setCursorPosition(caret);
    }
}

void RecodeMemo(CodePageInput::PlainTextEdit* memo, const CodePage::Codec& from, const CodePage::Codec& to) {
    // The raw text, not toPlainText(): that turns a no-break space into a
    // blank, which would change a byte. Paragraph breaks go back in as "\n".
    QString raw = memo->document()->toRawText();
    const QString text = Recode(raw, from, to);
    if (text == raw)
        return;
    const QTextCursor old = memo->textCursor();
    const int anchor = old.anchor();
    const int position = old.position();
    QString plain = text;
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    {
        // Not a change by the user: nothing that watches typing hears of it.
        const QSignalBlocker quiet(memo);
        memo->setPlainText(plain);
    }
    QTextCursor c = memo->textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
}

}  // namespace

QString Recode(const QString& text, const CodePage::Codec& from, const CodePage::Codec& to) {
    QString out = text;
    for (QChar& ch : out) {
        const int byte = from.ByteOf(ch.unicode());
        if (byte >= 0)
            ch = to.CharOf(static_cast<unsigned char>(byte));
    }
    return out;
}

QMenu* Attach(QMenu* menu) {
    menu->addSeparator();
    QMenu* submenu = menu->addMenu(QStringLiteral("Code page"));
    submenu->setObjectName(QStringLiteral("CodePage1"));
    auto* group = new QActionGroup(submenu);
    group->setExclusive(true);
    for (const QString& name : CodePage::AvailableNames()) {
        QAction* item = submenu->addAction(name);
        item->setObjectName(name);
        item->setCheckable(true);
        group->addAction(item);
        QObject::connect(item, &QAction::triggered, submenu, [name] {
            const std::optional<CodePage::Codec> codec = CodePage::Codec::ByName(name);
            if (!codec)
                return;
            Switch(*codec);
            Remember(*codec);
        });
    }
    CheckCurrent(submenu);
    // The code page may have been set elsewhere (the command line) since.
    QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { CheckCurrent(submenu); });
    return submenu;
}

void Switch(const CodePage::Codec& codec) {
    const CodePage::Codec from = CodePage::Current();
    CodePage::SetCurrent(codec);
    const CodePage::Codec& to = CodePage::Current();

    std::set<StringTableModel*> models;
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            if (StringTableModel* m = TableModelOf(view))
                models.insert(m);
        } else if (auto* memo = qobject_cast<CodePageInput::PlainTextEdit*>(w)) {
            RecodeMemo(memo, from, to);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<const CodePageInput::Validator*>(edit->validator()))
                RecodeLine(edit, from, to);
        } else if (auto* form = qobject_cast<TForm1*>(w)) {
            // The status line shows texts through the code page as well.
            QLabel* status = form->sbPanels[0];
            if (status)
                status->setText(Recode(status->text(), from, to));
        }
    }
    // Every cell, not only the text column: a change of a single cell would
    // also have an open in-place editor take the cell's text anew. The model
    // has no say in how its bytes show, so its own change signals are raised
    // here.
    for (StringTableModel* m : models) {
        const int rows = m->rowCount();
        if (rows > 0)
            emit m->dataChanged(m->index(0, 0), m->index(rows - 1, TStringTable::ColCount - 1),
                                {Qt::DisplayRole, Qt::EditRole});
        emit m->headerDataChanged(Qt::Horizontal, 0, TStringTable::ColCount - 1);
    }
}

std::optional<CodePage::Codec> Remembered() {
    const QString name = UserSettings().value(SettingsKey).toString();
    if (name.isEmpty())
        return std::nullopt;
    return CodePage::Codec::ByName(name);
}

void Remember(const CodePage::Codec& codec) { UserSettings().setValue(SettingsKey, codec.Name()); }

}  // namespace CodePageMenu

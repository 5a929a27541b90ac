// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QSyntaxHighlighter>
#include <QWidget>

#include "text/Spelling.h"

namespace CodePageInput {
class PlainTextEdit;
}

class QAction;
class QActionGroup;
class QLineEdit;
class QMenu;
class QTextDocument;
class SpellingWindow;
class TForm1;

// Marks the unknown words of a document with the red wavy underline.
class SpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellingHighlighter(QTextDocument* document, const Spelling::Speller& speller);

protected:
    void highlightBlock(const QString& text) override;

private:
    const Spelling::Speller& speller_;
};

// Lies over a one-line edit and draws the red wavy underline under its
// unknown words; it takes no input and leaves the edit as it was.
class SpellingUnderline : public QWidget {
    Q_OBJECT
public:
    SpellingUnderline(QLineEdit* edit, const Spelling::Speller& speller);
    // The characters underlined: start and length in the edit's text.
    std::vector<Spelling::WordSpan> Underlined() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    const Spelling::Speller& speller_;
};

// Spell checking in the main window: the "Spelling" submenu of the grid's
// popup menu (Off, or one of the installed dictionaries, kept for the next
// start beside the code page), the underline in the editor box and the cell
// editor, the box's menu of suggestions, and the window that lists the
// unknown words of every text. With spelling off nothing of it shows but the
// menu items.
class SpellingController : public QObject {
    Q_OBJECT
public:
    explicit SpellingController(TForm1* form);
    ~SpellingController() override;

    // The speller of the language chosen; null while spelling is off.
    const Spelling::Speller* Speller() const { return speller_.get(); }
    // The code of the language chosen ("en_US"); empty while off.
    QString Language() const;

    // Chooses the language of that dictionary code, or turns spelling off for
    // an empty code, and remembers the choice. A code without an installed
    // dictionary is said in the status bar (once) and leaves spelling off.
    void Choose(const QString& code);
    // The choice of an earlier run, from the user's settings.
    void Restore();

    // The box's context menu for a place in it: the usual entries, with the
    // suggestions, "Add to dictionary" and "Ignore" above them when an
    // unknown word lies there. The caller owns it.
    QMenu* BoxContextMenu(const QPoint& pos);
    // The all-texts window, made the first time it is asked for.
    SpellingWindow* Window();
    // Where dictionaries are looked for (Spelling::DictionaryFolders() until
    // set); the menu lists them anew each time it opens.
    void SetDictionaryFolders(const QStringList& folders);

    QMenu* SpellingMenu = nullptr;    // "Spelling" in the grid's popup menu
    QAction* CheckAllTexts = nullptr;  // "Check spelling of all texts…"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // opening: the menu is about to show, so a lack of dictionaries is said.
    void FillMenu(bool opening);
    void ShowChoice();
    // Says a missing dictionary in the status bar, once a run for each.
    void SayMissing(const QString& key, const QString& text);
    void Detach();
    void Reattach();
    void AttachToEditor(QLineEdit* editor);
    void Recheck();
    // Replaces the characters start..start+length of the box as typing would.
    void ReplaceInBox(int start, int length, const QString& replacement);

    TForm1* form_;
    // The editor box, kept apart from the window: its events still reach
    // eventFilter while the window is taken down.
    CodePageInput::PlainTextEdit* memo_ = nullptr;
    std::unique_ptr<Spelling::Speller> speller_;
    QStringList folders_;
    std::vector<Spelling::Dictionary> dictionaries_;
    QActionGroup* choices_ = nullptr;
    QPointer<SpellingHighlighter> highlighter_;
    QPointer<SpellingUnderline> underline_;
    QPointer<SpellingWindow> window_;
    QSet<QString> said_;
};

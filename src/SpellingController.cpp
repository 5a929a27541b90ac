// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpellingController.h"

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "CodePage.h"
#include "CodePageInput.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "SpellingWindow.h"
#include "Unit1.h"

namespace {

// Kept in the user's settings of this program, beside the code page.
const QString SettingsKey = QStringLiteral("spelling");
using CodePageMenu::UserSettings;

// One colour is shared by the box's highlighter and the editor's overlay.
const QColor UnderlineColor(Qt::red);

// The unknown words of a text.
std::vector<Spelling::WordSpan> UnknownWords(const QString& text, const Spelling::Speller& speller) {
    // Keeps the spans from SplitWords whose text the speller does not know. The spans index into
    // text.
    std::vector<Spelling::WordSpan> unknown;
    for (const Spelling::WordSpan& w : Spelling::SplitWords(text))
        if (!speller.IsKnown(text.mid(w.start, w.length)))
            unknown.push_back(w);
    return unknown;
}

}  // namespace

// --- the underline -------------------------------------------------------------

SpellingHighlighter::SpellingHighlighter(QTextDocument* document, const Spelling::Speller& speller)
    : QSyntaxHighlighter(document), speller_(speller) {
    setObjectName(QStringLiteral("Memo1Spelling"));
}

// QSyntaxHighlighter calls this for each block of the box. It changes only the block's display
// format, never its text.
void SpellingHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat unknown;
    unknown.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    unknown.setUnderlineColor(UnderlineColor);
    for (const Spelling::WordSpan& w : UnknownWords(text, speller_))
        setFormat(static_cast<int>(w.start), static_cast<int>(w.length), unknown);
}

// A child of the edit, laid over it, that draws only the wavy lines. Mouse events pass through it
// to the edit, and with no background the edit shows beneath it.
SpellingUnderline::SpellingUnderline(QLineEdit* edit, const Spelling::Speller& speller)
    : QWidget(edit), edit_(edit), speller_(speller) {
    setObjectName(edit->objectName() + QStringLiteral("Spelling"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(edit->rect());
    // The filter keeps the overlay the size of the edit whenever the edit is resized.
    edit->installEventFilter(this);
    // The text's place moves with typing, the caret (the edit scrolls to
    // keep it in sight) and the selection.
    auto repaint = [this] { update(); };
    connect(edit, &QLineEdit::textChanged, this, repaint);
    connect(edit, &QLineEdit::cursorPositionChanged, this, repaint);
    connect(edit, &QLineEdit::selectionChanged, this, repaint);
    show();
}

// Works on displayText, the text as drawn, so the positions match what the edit shows.
std::vector<Spelling::WordSpan> SpellingUnderline::Underlined() const {
    return UnknownWords(edit_->displayText(), speller_);
}

bool SpellingUnderline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::Resize)
        setGeometry(edit_->rect());
    return QWidget::eventFilter(watched, event);
}

// Places are measured from the caret. For example, with the caret's centre at x=40 the base is 41;
// if the 5 characters before the caret measure 30 px and the 2 before a word measure 12 px, the
// word starts at 41+12-30 = 23.
void SpellingUnderline::paintEvent(QPaintEvent*) {
    const std::vector<Spelling::WordSpan> words = Underlined();
    if (words.empty())
        return;
    // The edit tells where its caret is drawn, scrolling included; the other
    // places follow from the widths of the text before them.
    const QString text = edit_->displayText();
    const QFontMetrics metrics(edit_->font());
    const QRect caret = edit_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int caretX = caret.center().x() + 1;
    const int caretAdvance = metrics.horizontalAdvance(text.left(edit_->cursorPosition()));
    auto xOf = [&](qsizetype i) { return caretX + metrics.horizontalAdvance(text.left(i)) - caretAdvance; };
    // The wave spans baseline-2 to baseline. Keeping the baseline at most height-3 keeps it inside
    // the overlay.
    const int baseline = std::min(caret.bottom() - 1, height() - 3);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(UnderlineColor, 1));
    for (const Spelling::WordSpan& w : words) {
        const int from = xOf(w.start);
        const int to = xOf(w.start + w.length);
        // Draws a zigzag with a point every 2 px, alternating between baseline-2 and baseline. A
        // word narrower than 2 px gets no line.
        QPainterPath wave(QPointF(from, baseline));
        bool up = true;
        for (int x = from + 2; x <= to; x += 2, up = !up)
            wave.lineTo(x, baseline + (up ? -2 : 0));
        painter.drawPath(wave);
    }
}

// --- the controller --------------------------------------------------------------

SpellingController::SpellingController(TForm1* form)
    : QObject(form), form_(form), folders_(Spelling::DictionaryFolders()) {
    setObjectName(QStringLiteral("SpellingController"));
    // The spelling submenu and "check all" go at the end of the grid's popup. "Check all" stays
    // disabled until ShowChoice finds a speller.
    QMenu* popup = form->PopupMenu1;
    popup->addSeparator();
    SpellingMenu = popup->addMenu(QStringLiteral("Spelling"));
    SpellingMenu->setObjectName(QStringLiteral("Spelling1"));
    CheckAllTexts = popup->addAction(QStringLiteral("Check spelling of all texts\u2026"));
    CheckAllTexts->setObjectName(QStringLiteral("CheckSpellingAll1"));
    CheckAllTexts->setEnabled(false);
    // One window is reused. It is refreshed with the current speller before being shown, and
    // restored first if it was minimized.
    connect(CheckAllTexts, &QAction::triggered, this, [this] {
        SpellingWindow* w = Window();
        w->Refresh(Speller());
        if (w->isMinimized())
            w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    });
    // Dictionaries may come and go while the program runs.
    connect(SpellingMenu, &QMenu::aboutToShow, this, [this] { FillMenu(true); });
    // With opening false, no "no dictionary" message appears at start-up; one appears only once
    // the menu is opened.
    FillMenu(false);

    // The mouse's context menu comes to the box's viewport, the keyboard's to
    // the box.
    memo_ = form->Memo1;
    memo_->installEventFilter(this);
    memo_->viewport()->installEventFilter(this);
    // Each grid editor that opens gets its own underline.
    connect(form->StringGrid1, &TStringGrid::EditorOpened, this, &SpellingController::AttachToEditor);
}

// Both marks are deleted here, before the speller_ member is destroyed. The highlighter goes with
// Memo1's signals blocked, as in Detach.
SpellingController::~SpellingController() {
    // The underlines refer to the speller.
    if (highlighter_) {
        const QSignalBlocker quiet(form_->Memo1);
        delete highlighter_;
    }
    delete underline_;
}

// An empty code means no speller, which is the data of the "Off" item.
QString SpellingController::Language() const { return speller_ ? speller_->Source().code : QString(); }

void SpellingController::SetDictionaryFolders(const QStringList& folders) {
    folders_ = folders;
    FillMenu(false);
}

// Rebuilds the menu from a fresh scan of the folders each time. clear() deletes the menu's
// actions, so the group is made anew. Each item carries its code as data, and "Off" carries an
// empty code.
void SpellingController::FillMenu(bool opening) {
    dictionaries_ = Spelling::InstalledDictionaries(folders_);
    SpellingMenu->clear();
    delete choices_;
    choices_ = new QActionGroup(SpellingMenu);
    choices_->setExclusive(true);
    auto add = [this](const QString& text, const QString& code) {
        QAction* item = SpellingMenu->addAction(text);
        item->setObjectName(code.isEmpty() ? QStringLiteral("SpellingOff") : code);
        item->setCheckable(true);
        item->setData(code);
        choices_->addAction(item);
        connect(item, &QAction::triggered, this, [this, code] { Choose(code); });
    };
    add(QStringLiteral("Off"), QString());
    SpellingMenu->addSeparator();
    for (const Spelling::Dictionary& d : dictionaries_)
        add(d.name, d.code);
    if (dictionaries_.empty()) {
        QAction* none = SpellingMenu->addAction(QStringLiteral("No dictionary installed"));
        none->setObjectName(QStringLiteral("SpellingNoDictionary"));
        none->setEnabled(false);
        // The "*" key makes this message appear once per run, however often the menu opens.
        if (opening)
            SayMissing(QStringLiteral("*"),
                       QStringLiteral("No spelling dictionary installed: install hunspell-en-us or another "
                                      "hunspell-* package"));
    }
    ShowChoice();
}

// Ticks the item whose data equals Language(). If a dictionary failed to load, Language() is
// empty, so "Off" is ticked.
void SpellingController::ShowChoice() {
    const QString code = Language();
    for (QAction* a : choices_->actions())
        a->setChecked(a->data().toString() == code);
    CheckAllTexts->setEnabled(speller_ != nullptr);
}

// Each key is reported once per run; a key already in said_ is skipped. The text goes to status
// panel 1 and its tooltip.
void SpellingController::SayMissing(const QString& key, const QString& text) {
    if (said_.contains(key))
        return;
    said_.insert(key);
    form_->sbPanels[1]->setText(text);
    form_->sbPanels[1]->setToolTip(text);
}

// The choice is saved before the comparison, so choosing the current language stores it but does
// not load it again.
void SpellingController::Choose(const QString& code) {
    UserSettings().setValue(SettingsKey, code);
    if (code == Language())
        return;
    Detach();
    speller_.reset();
    if (!code.isEmpty()) {
        // The folders are scanned again here, so a dictionary installed while the program runs is
        // found.
        dictionaries_ = Spelling::InstalledDictionaries(folders_);
        const std::optional<Spelling::Dictionary> d = Spelling::FindDictionary(dictionaries_, code);
        if (!d) {
            SayMissing(code, QStringLiteral("No spelling dictionary for %1: install %2")
                                 .arg(code, Spelling::PackageFor(code)));
        } else {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                speller_ = std::make_unique<Spelling::Speller>(*d);
            } catch (const std::exception& e) {
                // A failure to load is reported once per code. speller_ stays null, so "Off" shows
                // ticked.
                SayMissing(code, QString::fromLocal8Bit(e.what()));
            }
            QApplication::restoreOverrideCursor();
        }
    }
    Reattach();
    ShowChoice();
    if (window_ && window_->isVisible())
        window_->Refresh(Speller());
}

// An empty setting means "Off". There is nothing to undo, because no speller exists yet at this
// point.
void SpellingController::Restore() {
    const QString code = UserSettings().value(SettingsKey).toString();
    if (!code.isEmpty())
        Choose(code);
}

void SpellingController::Detach() {
    // Marking words is no change of the text: the box's change tracking
    // (and the guard's warning) must not hear of it.
    const QSignalBlocker quiet(form_->Memo1);
    delete highlighter_;
    delete underline_;
}

// Always detaches first. With no speller nothing is attached, so the box and the editor show no
// marks.
void SpellingController::Reattach() {
    Detach();
    if (!speller_)
        return;
    const QSignalBlocker quiet(form_->Memo1);
    // Owned by the document, so that it goes with it.
    highlighter_ = new SpellingHighlighter(form_->Memo1->document(), *speller_);
    // At once, not once the events have run: the box shows it marked.
    highlighter_->rehighlight();
    // A grid editor that is already open gets an underline as well.
    if (QLineEdit* editor = form_->StringGrid1->Editor())
        AttachToEditor(editor);
}

// Any earlier underline is dropped first. A null editor or no speller leaves no underline.
void SpellingController::AttachToEditor(QLineEdit* editor) {
    delete underline_;
    if (speller_ && editor)
        underline_ = new SpellingUnderline(editor, *speller_);
}

// Used after the word lists change. The box is marked again with its signals blocked, and the
// overlay repaints, which recomputes its words in paintEvent.
void SpellingController::Recheck() {
    if (highlighter_) {
        const QSignalBlocker quiet(form_->Memo1);
        highlighter_->rehighlight();
    }
    if (underline_)
        underline_->update();
}

// Made on first use, as a child of the form. A recheck asked for by the window refreshes it with
// the current speller.
SpellingWindow* SpellingController::Window() {
    if (!window_) {
        window_ = new SpellingWindow(form_);
        connect(window_, &SpellingWindow::RecheckRequested, this, [this] { window_->Refresh(Speller()); });
    }
    return window_;
}

// The standard menu gets spelling items only while a speller exists and the box is editable. The
// first word whose span contains the click decides, with its end included. For example, in "teh
// cat" a click at 3 picks "teh", while a known word adds nothing.
QMenu* SpellingController::BoxContextMenu(const QPoint& pos) {
    CodePageInput::PlainTextEdit* memo = form_->Memo1;
    QMenu* menu = memo->createStandardContextMenu(pos);
    menu->setObjectName(QStringLiteral("Memo1ContextMenu"));
    if (!speller_ || memo->isReadOnly())
        return menu;
    const QTextCursor at = memo->cursorForPosition(pos);
    const QTextBlock block = at.block();
    const QString text = block.text();
    const qsizetype inBlock = at.position() - block.position();
    for (const Spelling::WordSpan& w : Spelling::SplitWords(text)) {
        if (inBlock < w.start || inBlock > w.start + w.length)
            continue;
        const QString word = text.mid(w.start, w.length);
        if (speller_->IsKnown(word))
            break;
        QAction* first = menu->actions().value(0);
        // A document position, captured by value, because the menu and its actions live only while
        // it is open.
        const int start = block.position() + static_cast<int>(w.start);
        const int length = static_cast<int>(w.length);
        const QStringList suggestions = speller_->SuggestionsFor(word, CodePage::Current());
        QList<QAction*> added;
        for (int i = 0; i < suggestions.size(); ++i) {
            auto* item = new QAction(suggestions[i], menu);
            item->setObjectName(QStringLiteral("SpellingSuggestion%1").arg(i));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            connect(item, &QAction::triggered, this,
                    [this, start, length, s = suggestions[i]] { ReplaceInBox(start, length, s); });
            added << item;
        }
        if (suggestions.isEmpty()) {
            auto* none = new QAction(QStringLiteral("(no suggestions)"), menu);
            none->setObjectName(QStringLiteral("SpellingNoSuggestion"));
            none->setEnabled(false);
            added << none;
        }
        auto* addWord = new QAction(QStringLiteral("Add to dictionary"), menu);
        addWord->setObjectName(QStringLiteral("SpellingAddToDictionary"));
        connect(addWord, &QAction::triggered, this, [this, word] {
            if (!speller_)
                return;
            // A failure to write the personal list is shown with its path. The box is marked again
            // either way.
            if (!speller_->AddToPersonal(word))
                form_->sbPanels[1]->setText(QStringLiteral("Cannot write the personal word list ") +
                                            speller_->PersonalListPath());
            Recheck();
        });
        auto* ignore = new QAction(QStringLiteral("Ignore"), menu);
        ignore->setObjectName(QStringLiteral("SpellingIgnore"));
        connect(ignore, &QAction::triggered, this, [this, word] {
            if (!speller_)
                return;
            speller_->Ignore(word);
            Recheck();
        });
        added << addWord << ignore;
        auto* separator = new QAction(menu);
        separator->setSeparator(true);
        added << separator;
        menu->insertActions(first, added);
        break;
    }
    return menu;
}

void SpellingController::ReplaceInBox(int start, int length, const QString& replacement) {
    CodePageInput::PlainTextEdit* memo = form_->Memo1;
    // A range that no longer fits the document, as when the text has become shorter since the menu
    // opened, is ignored.
    if (start < 0 || start + length > memo->document()->characterCount())
        return;
    QTextCursor word(memo->document());
    word.setPosition(start);
    word.setPosition(start + length, QTextCursor::KeepAnchor);
    memo->setTextCursor(word);
    // As a key pressed in the box would: the undo state first, then the
    // text, which the box's change tracking hears of.
    form_->CreateUndo();
    memo->insertPlainText(replacement);
}

// Takes over the context menu only while a speller exists; otherwise the box shows its own.
// Returning true keeps the default menu from opening as well. The menu deletes itself when closed.
bool SpellingController::eventFilter(QObject* watched, QEvent* event) {
    CodePageInput::PlainTextEdit* memo = memo_;
    if (event->type() == QEvent::ContextMenu && (watched == memo || watched == memo->viewport()) && speller_) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        // Places in the viewport; the keyboard's menu key opens it at the caret.
        const QPoint pos = watched == memo->viewport() ? e->pos() : memo->cursorRect().center();
        QMenu* menu = BoxContextMenu(pos);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

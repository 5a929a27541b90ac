// SPDX-License-Identifier: GPL-3.0-or-later
// Spell checking in the main window: the "Spelling" submenu and its kept
// choice, the underline in the editor box and the cell editor, the box's menu
// of suggestions, and the window listing the unknown words of every text.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QtTest>

#include "CodePage.h"
#include "CodePageInput.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "SpellingController.h"
#include "SpellingWindow.h"
#include "Unit1.h"
#include "helpers/UiTestHelpers.h"

using uitest::DefString;

namespace {

bool HasDictionary(const char* code) {
    return Spelling::FindDictionary(Spelling::InstalledDictionaries(), QString::fromLatin1(code)).has_value();
}

// A main window with a file open; row 4 is "EndOfFile!".
struct Window {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;

    Window() {
        const std::vector<DefString> strings{{101, "Hello world"},     {102, "Hello wrld and helo"},
                                             {103, "%s files in {0}"}, {104, "EndOfFile!"},
                                             {105, "Darvelish text"},  {106, "une ecole"}};
        form.show();
        uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("s.def"), strings));
        script.Clear();
    }
    SpellingController& Spell() { return *form.SpellCheck; }
    QAction* Choice(const QString& objectName) {
        for (QAction* a : Spell().SpellingMenu->actions())
            if (a->objectName() == objectName)
                return a;
        return nullptr;
    }
    void Show(int row) {
        form.SetRow(row);
        QCOMPARE(form.Row(), row);
    }
    // The underlined ranges of the box's first line, as (start, length).
    QList<QPair<int, int>> BoxUnderlines() const {
        QList<QPair<int, int>> out;
        const QTextBlock block = form.Memo1->document()->firstBlock();
        for (const QTextLayout::FormatRange& r : block.layout()->formats())
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                out << qMakePair(r.start, r.length);
        return out;
    }
    // The point in the box's viewport over character position.
    QPoint AtCharacter(int position) const {
        QTextCursor c(form.Memo1->document());
        c.setPosition(position);
        return form.Memo1->cursorRect(c).center() + QPoint(1, 0);
    }
    QAction* MenuItem(QMenu* menu, const QString& objectName) const {
        for (QAction* a : menu->actions())
            if (a->objectName() == objectName)
                return a;
        return nullptr;
    }
    QStringList Suggestions(QMenu* menu) const {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->objectName().startsWith(QLatin1String("SpellingSuggestion")))
                out << a->text();
        return out;
    }
};

// Red pixels of the underline in columns [from, to) of a picture.
int RedPixels(const QImage& image, int from, int to) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(from, 0); x < std::min(to, image.width()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 110 && c.blue() < 110)
                ++count;
        }
    return count;
}

}  // namespace

class TestSpelling : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offByDefaultWithTheInstalledLanguagesInTheMenu();
    void choiceIsKeptWithTheCodePage();
    void missingDictionaryIsSaidOnceInTheStatusBar();
    void boxUnderlinesUnknownWordsOnly();
    void suggestionsTheCodePageCannotHoldAreLeftOut();
    void wordsAreReadThroughTheCodePage();
    void choosingASuggestionReplacesTheWordAsTyped();
    void addToDictionaryAndIgnore();
    void cellEditorUnderlinesWithoutChangingIt();
    void allTextsWindowListsRowsAndSelects();

private:
    QTemporaryDir config_;
    QTemporaryDir data_;
};

void TestSpelling::initTestCase() {
    uitest::EnsureRuntimeDir();
    // The choice and the personal word lists go to folders of the test's own.
    QVERIFY(config_.isValid() && data_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

void TestSpelling::init() {
    if (!HasDictionary("en_US"))
        QSKIP("no en_US dictionary: install hunspell-en-us");
    QSettings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor")).clear();
    QDir(data_.path()).removeRecursively();
    QDir().mkpath(data_.path());
}

void TestSpelling::cleanup() { CodePage::SetCurrent(CodePage::Codec::Windows1252()); }

void TestSpelling::offByDefaultWithTheInstalledLanguagesInTheMenu() {
    Window w;
    // After the items that were there before.
    const QList<QAction*> items = w.form.PopupMenu1->actions();
    QVERIFY(items.size() >= 3);
    QCOMPARE(items[items.size() - 3]->isSeparator(), true);
    QCOMPARE(items[items.size() - 2], w.Spell().SpellingMenu->menuAction());
    QCOMPARE(items[items.size() - 1], w.Spell().CheckAllTexts);
    QCOMPARE(w.Spell().SpellingMenu->title(), QStringLiteral("Spelling"));
    QCOMPARE(w.Spell().CheckAllTexts->text(), QStringLiteral("Check spelling of all texts\u2026"));

    QAction* off = w.Choice(QStringLiteral("SpellingOff"));
    QVERIFY(off);
    QCOMPARE(off->text(), QStringLiteral("Off"));
    QVERIFY(off->isChecked());
    QAction* english = w.Choice(QStringLiteral("en_US"));
    QVERIFY(english);
    QCOMPARE(english->text(), QStringLiteral("English (United States)"));
    QVERIFY(!english->isChecked());
    if (HasDictionary("fr"))
        QCOMPARE(w.Choice(QStringLiteral("fr"))->text(), QStringLiteral("Fran\u00e7ais"));

    // Off: no speller, nothing drawn, the all-texts check not offered.
    QVERIFY(!w.Spell().Speller());
    QVERIFY(!w.Spell().CheckAllTexts->isEnabled());
    w.Show(2);
    QVERIFY(!w.form.Memo1->document()->findChild<QSyntaxHighlighter*>());
    QVERIFY(w.BoxUnderlines().isEmpty());
}

void TestSpelling::choiceIsKeptWithTheCodePage() {
    {
        Window w;
        w.Choice(QStringLiteral("en_US"))->trigger();
        QCOMPARE(w.Spell().Language(), QStringLiteral("en_US"));
        QVERIFY(w.Choice(QStringLiteral("en_US"))->isChecked());
        QVERIFY(w.Spell().CheckAllTexts->isEnabled());
    }
    QSettings settings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor"));
    QCOMPARE(settings.value(QStringLiteral("spelling")).toString(), QStringLiteral("en_US"));
    {
        // The next start takes it back.
        Window w;
        QVERIFY(!w.Spell().Speller());
        w.Spell().Restore();
        QCOMPARE(w.Spell().Language(), QStringLiteral("en_US"));
        w.Choice(QStringLiteral("SpellingOff"))->trigger();
        QVERIFY(!w.Spell().Speller());
    }
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("spelling")).toString(), QString());
}

void TestSpelling::missingDictionaryIsSaidOnceInTheStatusBar() {
    QSettings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor"))
        .setValue(QStringLiteral("spelling"), QStringLiteral("xx_YY"));
    Window w;
    w.Spell().Restore();
    QVERIFY(!w.Spell().Speller());
    QCOMPARE(w.form.StatusPanelText(1), QStringLiteral("No spelling dictionary for xx_YY: install hunspell-xx"));
    QVERIFY(w.script.Shown().empty());  // never a box
    QVERIFY(w.Choice(QStringLiteral("SpellingOff"))->isChecked());

    // Once: choosing it again says nothing more.
    w.form.sbPanels[1]->setText(QStringLiteral("other"));
    w.Spell().Choose(QStringLiteral("xx_YY"));
    QCOMPARE(w.form.StatusPanelText(1), QStringLiteral("other"));

    // No dictionary at all: said when the menu opens, once; the menu says
    // it too.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    w.Spell().SetDictionaryFolders({empty.path()});
    QCOMPARE(w.form.StatusPanelText(1), QStringLiteral("other"));
    const QString none =
        QStringLiteral("No spelling dictionary installed: install hunspell-en-us or another hunspell-* package");
    w.Spell().SpellingMenu->popup(w.form.mapToGlobal(QPoint(10, 10)));
    QCOMPARE(w.form.StatusPanelText(1), none);
    QVERIFY(w.Choice(QStringLiteral("SpellingNoDictionary")));
    QVERIFY(!w.Choice(QStringLiteral("SpellingNoDictionary"))->isEnabled());
    QVERIFY(!w.Choice(QStringLiteral("en_US")));
    w.Spell().SpellingMenu->hide();
    w.form.sbPanels[1]->setText(QStringLiteral("other"));
    w.Spell().SpellingMenu->popup(w.form.mapToGlobal(QPoint(10, 10)));
    w.Spell().SpellingMenu->hide();
    QCOMPARE(w.form.StatusPanelText(1), QStringLiteral("other"));
    QVERIFY(w.script.Shown().empty());
}

void TestSpelling::boxUnderlinesUnknownWordsOnly() {
    Window w;
    w.Show(2);  // "Hello wrld and helo"
    w.Spell().Choose(QStringLiteral("en_US"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{6, 4}, {15, 4}}));

    // Placeholders and a known text: nothing.
    w.Show(3);
    QVERIFY(w.BoxUnderlines().isEmpty());
    w.Show(1);
    QVERIFY(w.BoxUnderlines().isEmpty());

    // Typing a word underlines it as it comes.
    QTest::keyClick(w.form.Memo1, Qt::Key_End, Qt::ControlModifier);
    uitest::TypeText(w.form.Memo1, QStringLiteral(" moar"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{12, 4}}));

    // The guarded row: marking its words is no change of the box, so no
    // warning beyond the refill's own.
    w.script.Clear();
    w.Spell().Choose(QString());
    w.Show(4);
    const int warnings = static_cast<int>(w.script.Shown().size());
    w.Spell().Choose(QStringLiteral("en_US"));
    QCOMPARE(static_cast<int>(w.script.Shown().size()), warnings);

    // Off again: the underline goes.
    w.Show(2);
    QVERIFY(!w.BoxUnderlines().isEmpty());
    w.Spell().Choose(QString());
    QVERIFY(w.BoxUnderlines().isEmpty());
}

void TestSpelling::suggestionsTheCodePageCannotHoldAreLeftOut() {
    if (!HasDictionary("fr"))
        QSKIP("no French dictionary: install hunspell-fr");
    Window w;
    w.Show(6);  // "une ecole"
    w.Spell().Choose(QStringLiteral("fr"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{4, 5}}));
    std::unique_ptr<QMenu> menu(w.Spell().BoxContextMenu(w.AtCharacter(6)));
    const QStringList in1252 = w.Suggestions(menu.get());
    QVERIFY2(in1252.contains(QStringLiteral("\u00e9cole")), qPrintable(in1252.join(u',')));
    QVERIFY(in1252.size() <= Spelling::Speller::MaxSuggestions);

    // windows-1251 has no é: that suggestion is not offered.
    CodePageMenu::Switch(*CodePage::Codec::ByName(QStringLiteral("windows-1251")));
    menu.reset(w.Spell().BoxContextMenu(w.AtCharacter(6)));
    const QStringList in1251 = w.Suggestions(menu.get());
    QVERIFY2(!in1251.contains(QStringLiteral("\u00e9cole")), qPrintable(in1251.join(u',')));
    for (const QString& s : in1251)
        QVERIFY2(CodePage::Current().Filter(s) == s, qPrintable(s));
}

void TestSpelling::wordsAreReadThroughTheCodePage() {
    if (!HasDictionary("fr"))
        QSKIP("no French dictionary: install hunspell-fr");
    Window w;
    w.Show(1);
    w.Spell().Choose(QStringLiteral("fr"));
    w.form.Memo1->selectAll();
    uitest::TypeText(w.form.Memo1, QStringLiteral("\u00e9t\u00e9 ici"));
    QCOMPARE(w.form.MemoBytes(), std::string("\xe9t\xe9 ici"));
    QVERIFY(w.BoxUnderlines().isEmpty());
    // The same bytes under windows-1251 read "йtй": no French word.
    CodePageMenu::Switch(*CodePage::Codec::ByName(QStringLiteral("windows-1251")));
    QCOMPARE(w.form.MemoBytes(), std::string("\xe9t\xe9 ici"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{0, 3}}));
    CodePageMenu::Switch(CodePage::Codec::Windows1252());
    QVERIFY(w.BoxUnderlines().isEmpty());
}

void TestSpelling::choosingASuggestionReplacesTheWordAsTyped() {
    Window w;
    w.Show(2);  // "Hello wrld and helo"
    w.Spell().Choose(QStringLiteral("en_US"));
    const int steps = w.form.history->count();
    std::unique_ptr<QMenu> menu(w.Spell().BoxContextMenu(w.AtCharacter(8)));
    // Suggestions first, then the word's own items, a separator, the usual
    // entries.
    const QList<QAction*> items = menu->actions();
    QVERIFY(items.size() > 4);
    QVERIFY(items[0]->objectName().startsWith(QLatin1String("SpellingSuggestion")));
    QAction* add = w.MenuItem(menu.get(), QStringLiteral("SpellingAddToDictionary"));
    QAction* ignore = w.MenuItem(menu.get(), QStringLiteral("SpellingIgnore"));
    QVERIFY(add && ignore);
    QCOMPARE(add->text(), QStringLiteral("Add to dictionary"));
    QCOMPARE(items.indexOf(ignore), items.indexOf(add) + 1);
    QVERIFY(items[items.indexOf(ignore) + 1]->isSeparator());
    QVERIFY(items.size() > items.indexOf(ignore) + 2);  // the usual entries follow

    QAction* world = nullptr;
    for (QAction* a : items)
        if (a->text() == QLatin1String("world"))
            world = a;
    QVERIFY2(world, qPrintable(w.Suggestions(menu.get()).join(u',')));
    QVERIFY(!w.form.SpeedButton7->isEnabled());
    world->trigger();

    // In the box, as typed: the undo record taken, the cell not yet written.
    QCOMPARE(w.form.MemoBytes(), std::string("Hello world and helo"));
    QVERIFY(w.form.SpeedButton7->isEnabled());
    QCOMPARE(w.form.UndoText(), std::string("Hello wrld and helo"));
    QCOMPARE(std::string(w.form.Table().Cells(3, 2)), std::string("Hello wrld and helo"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{16, 4}}));
    // The box's own undo takes it back in one go.
    QVERIFY(w.form.Memo1->document()->isUndoAvailable());

    // Validate writes it as one step of the history.
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QCOMPARE(std::string(w.form.Table().Cells(3, 2)), std::string("Hello world and helo"));
    QCOMPARE(w.form.history->count(), steps + 1);
    QVERIFY(w.form.HasUnsavedChanges());
}

void TestSpelling::addToDictionaryAndIgnore() {
    Window w;
    w.Show(5);  // "Darvelish text"
    w.Spell().Choose(QStringLiteral("en_US"));
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{0, 9}}));
    std::unique_ptr<QMenu> menu(w.Spell().BoxContextMenu(w.AtCharacter(3)));
    w.MenuItem(menu.get(), QStringLiteral("SpellingAddToDictionary"))->trigger();
    QVERIFY(w.BoxUnderlines().isEmpty());
    QFile list(data_.path() + QStringLiteral("/Darvel/DarvelEditor/spelling/en_US.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("Darvelish\n"));

    w.Show(2);
    menu.reset(w.Spell().BoxContextMenu(w.AtCharacter(17)));  // "helo"
    w.MenuItem(menu.get(), QStringLiteral("SpellingIgnore"))->trigger();
    QCOMPARE(w.BoxUnderlines(), (QList<QPair<int, int>>{{6, 4}}));

    // A known word offers nothing of spelling.
    menu.reset(w.Spell().BoxContextMenu(w.AtCharacter(2)));
    QVERIFY(!w.MenuItem(menu.get(), QStringLiteral("SpellingIgnore")));

    // The next run knows the added word, not the ignored one.
    w.Spell().Choose(QString());
    w.Spell().Choose(QStringLiteral("en_US"));
    QVERIFY(w.Spell().Speller()->IsKnown(QStringLiteral("Darvelish")));
    QVERIFY(!w.Spell().Speller()->IsKnown(QStringLiteral("helo")));
}

void TestSpelling::cellEditorUnderlinesWithoutChangingIt() {
    Window w;
    w.Show(2);
    QVERIFY(w.form.StringGrid1->StartEditor(TStringGrid::EditStart::CaretAtEnd));
    QLineEdit* editor = w.form.StringGrid1->Editor();
    QVERIFY(editor);
    QCoreApplication::processEvents();
    QVERIFY(!editor->findChild<SpellingUnderline*>());
    const QImage plain = editor->grab().toImage();
    QCOMPARE(RedPixels(plain, 0, plain.width()), 0);

    // Turned on with the editor open: the unknown words get the underline.
    w.Spell().Choose(QStringLiteral("en_US"));
    auto* underline = editor->findChild<SpellingUnderline*>(QStringLiteral("StringGrid1EditorSpelling"));
    QVERIFY(underline);
    QCOMPARE(underline->Underlined(), (std::vector<Spelling::WordSpan>{{6, 4}, {15, 4}}));
    const QImage marked = editor->grab().toImage();
    const QFontMetrics metrics(editor->font());
    const int helloWidth = metrics.horizontalAdvance(QStringLiteral("Hello "));
    const int wrldEnd = metrics.horizontalAdvance(QStringLiteral("Hello wrld"));
    const int andStart = metrics.horizontalAdvance(QStringLiteral("Hello wrld a"));
    // Under "wrld", not under "Hello" nor " and ".
    QVERIFY(RedPixels(marked, helloWidth + 3, wrldEnd) > 0);
    QCOMPARE(RedPixels(marked, 0, helloWidth - 2), 0);
    QCOMPARE(RedPixels(marked, wrldEnd + 4, andStart + 8), 0);

    // Typing goes on as before, straight into the cell, and is checked.
    uitest::TypeText(editor, QStringLiteral(" and"));
    QCOMPARE(std::string(w.form.Table().Cells(3, 2)), std::string("Hello wrld and helo and"));
    QCOMPARE(underline->Underlined(), (std::vector<Spelling::WordSpan>{{6, 4}, {15, 4}}));
    QVERIFY(!underline->hasFocus() && underline->testAttribute(Qt::WA_TransparentForMouseEvents));

    w.Spell().Choose(QString());
    QVERIFY(!editor->findChild<SpellingUnderline*>());
    const QImage off = editor->grab().toImage();
    QCOMPARE(RedPixels(off, 0, off.width()), 0);

    // An editor opened while spelling is on has it from the start.
    w.form.StringGrid1->CloseEditor();
    w.Spell().Choose(QStringLiteral("en_US"));
    w.Show(6);
    QVERIFY(w.form.StringGrid1->StartEditor(TStringGrid::EditStart::SelectAll));
    QVERIFY(w.form.StringGrid1->Editor()->findChild<SpellingUnderline*>());
}

void TestSpelling::allTextsWindowListsRowsAndSelects() {
    Window w;
    w.Spell().Choose(QStringLiteral("en_US"));
    w.Spell().CheckAllTexts->trigger();
    SpellingWindow* window = w.form.findChild<SpellingWindow*>(QStringLiteral("SpellingWindow"));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isModal());
    QCOMPARE(window->parentWidget(), &w.form);

    auto* list = window->findChild<QTreeWidget*>(QStringLiteral("SpellingList"));
    QVERIFY(list);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
    }
    QCOMPARE(rows, (QStringList{"2|102|wrld, helo", "5|105|Darvelish", "6|106|une, ecole"}));

    // A click makes that row current, and the box shows its text.
    list->scrollToItem(list->topLevelItem(1));
    const QRect place = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    QCOMPARE(w.form.Row(), 5);
    QCOMPARE(w.form.MemoBytes(), std::string("Darvelish text"));

    // Check again after a change: the row fixed leaves the list.
    w.form.SetRow(2);
    w.form.Memo1->selectAll();
    uitest::TypeText(w.form.Memo1, QStringLiteral("Hello world"));
    QTest::mouseClick(w.form.SpeedButton3, Qt::LeftButton);
    QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("SpellingRecheck")), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("5"));
}

DARVEL_TEST_MAIN(TestSpelling)
#include "test_spelling.moc"

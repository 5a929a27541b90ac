// SPDX-License-Identifier: GPL-3.0-or-later
// The search window, offscreen, over a real main window and its table, driven
// with real mouse and key events.

#include <cstdint>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "MainWindowGrid.h"
#include "Modal.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "helpers/UiTestHelpers.h"

namespace {

const QString NoMatch = QStringLiteral("No matches found in the string table");

QRadioButton* Item(TfrmSearch& f, const char* group, int i) {
    return f.findChild<QRadioButton*>(QString::fromLatin1(group) + QStringLiteral("Item") + QString::number(i));
}

// A press on the round indicator, where a user aims.
void Choose(QRadioButton* item) {
    QVERIFY(item);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(7, item->height() / 2));
}

void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// The main window with a def file of the given texts opened through its Open
// command (StringID of row r is 11 * r), and the search window beside it.
// Every modal dialog is answered by the script and recorded.
struct Windows {
    uitest::ModalScript dialogs;
    QTemporaryDir dir;
    TForm1 form1;
    // A child of the main window, so it goes with it: the main window's close
    // still finds it.
    TfrmSearch& search = *new TfrmSearch(&form1);
    int files = 0;

    explicit Windows(const std::vector<std::string>& texts, bool showSearch = true) {
        form1.SetWindows(&search, nullptr, nullptr);
        form1.show();
        Open(texts);
        if (showSearch) {
            search.show();
            search.activateWindow();
        }
    }
    // The program's main window is hidden by its close before it is
    // destroyed; a visible one would be closed while its table is gone.
    ~Windows() { form1.hide(); }

    void Open(const std::vector<std::string>& texts) {
        std::vector<uitest::DefString> strings;
        for (size_t i = 0; i < texts.size(); ++i)
            strings.push_back({static_cast<std::int32_t>(11 * (i + 1)), texts[i]});
        const QString path = dir.filePath(QStringLiteral("texts%1.def").arg(++files));
        if (!uitest::WriteFile(path, uitest::DefFileBytes(strings)))
            qFatal("cannot write the fixture file");
        dialogs.QueueFile(path);
        form1.SpeedButton4Click();
        if (form1.Table().RowCount() != static_cast<int>(texts.size()) + 1)
            qFatal("the fixture file did not load");
    }

    int NoMatchBoxes() const { return dialogs.CountText(NoMatch); }
    int MessageBoxes() const { return dialogs.Count(QStringLiteral("MessageBox")); }
};

}  // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void windowAndControls();
    void mainWindowSearchButtonShowsItReadyToType();
    void choosingAnItemMovesEdit1AndSwitchesTheCheckBoxes();
    void searchButtonWalksTheMatchesThenReportsNoneThenWraps();
    void matchInTheLastRowWrapsAtOnce();
    void newSearchStartsAgainFromTheTop();
    void f3WithAnyModifierSearchesFromAnywhere();
    void stringNoSearchPadsTheBox();
    void numberColumnsCompareWholeTexts();
    void caseAndWholeExpressionOverCodePageTexts();
    void cursorSearchesBelowTheCurrentRowAndNeverWraps();
    void gridAndEditorBoxFollowAMatch();
    void matchOnTheCurrentRowChangesNothing();
    void enterAndEscapeDoNothing();
    void mainWindowShortcutsDoNotTakeF3OrEscFromHere();
    void closingKeepsSettingsAndPositionAndOpenKeepsPosition();
    void edit1TakesOnlyCodePageCharacters();
};

void TestSearchWindow::initTestCase() {
    uitest::EnsureRuntimeDir();
    QCoreApplication::setApplicationName(QStringLiteral("DarvelEditor"));
}

void TestSearchWindow::windowAndControls() {
    TForm1 form1;
    TfrmSearch f(&form1);
    QCOMPARE(f.windowTitle(), QStringLiteral("Searching in string table"));
    const Qt::WindowFlags flags = f.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.size(), QSize(336, 231));
    QCOMPARE(f.minimumSize(), f.maximumSize());  // not resizable
    QCOMPARE(f.font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(f.font().pixelSize(), 13);
    QVERIFY(f.font().bold());
    // It never keeps the program running on its own.
    QVERIFY(!f.testAttribute(Qt::WA_QuitOnClose));

    struct Expect {
        const char* name;
        QRect place;
    };
    const Expect places[] = {
        {"RadioGroup1", QRect(15, 10, 301, 101)}, {"Edit1", QRect(125, 83, 171, 23)},
        {"RadioGroup2", QRect(15, 115, 129, 58)}, {"Bevel1", QRect(142, 121, 174, 52)},
        {"SpeedButton4", QRect(15, 183, 95, 40)}, {"SpeedButton1", QRect(115, 183, 116, 40)},
        {"SpeedButton2", QRect(238, 183, 78, 40)},
    };
    for (const Expect& e : places) {
        auto* w = f.findChild<QWidget*>(QString::fromLatin1(e.name));
        QVERIFY2(w, e.name);
        QCOMPARE(w->geometry(), e.place);
    }
    auto* box1 = f.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    auto* box2 = f.findChild<QCheckBox*>(QStringLiteral("CheckBox2"));
    QVERIFY(box1 && box2);
    QCOMPARE(box1->pos(), QPoint(164, 132));
    QCOMPARE(box2->pos(), QPoint(164, 150));
    QCOMPARE(box1->text(), QStringLiteral("Whole expression"));
    QCOMPARE(box2->text(), QStringLiteral("Case sensitive"));
    QVERIFY(!box1->isChecked() && !box2->isChecked());
    QVERIFY(box1->isEnabled() && box2->isEnabled());
    // Both lie inside the frame.
    QVERIFY(f.Bevel1->geometry().contains(box1->geometry()));
    QVERIFY(f.Bevel1->geometry().contains(box2->geometry()));

    QCOMPARE(f.RadioGroup1->title(), QStringLiteral("Search table for :"));
    const QStringList items1 = {"StringNo", "StringID", "StringPos", "String Value"};
    for (int i = 0; i < items1.size(); ++i) {
        QRadioButton* item = Item(f, "RadioGroup1", i);
        QVERIFY(item);
        QCOMPARE(item->text(), items1[i]);
        QCOMPARE(item->isChecked(), i == 3);
        // Beside Edit1's place for it, never under it.
        QVERIFY(item->mapTo(&f, QPoint(item->width(), 0)).x() <= 125);
    }
    QCOMPARE(f.RadioGroup2->title(), QStringLiteral("Search from"));
    const QStringList items2 = {"first line", "cursor"};
    for (int i = 0; i < items2.size(); ++i) {
        QCOMPARE(Item(f, "RadioGroup2", i)->text(), items2[i]);
        QCOMPARE(Item(f, "RadioGroup2", i)->isChecked(), i == 0);
    }
    QCOMPARE(f.Edit1->text(), QString());
    // Edit1 lies over the group: a press there reaches Edit1.
    QCOMPARE(f.childAt(200, 90), f.Edit1);

    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"SpeedButton4", "Search!"}, {"SpeedButton1", "New Search"}, {"SpeedButton2", "Exit"}};
    for (const auto& b : buttons) {
        auto* button = f.findChild<QToolButton*>(QString::fromLatin1(b.name));
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString::fromLatin1(b.caption));
        QVERIFY(button->autoRaise());
        QVERIFY2(!button->icon().pixmap(24, 24).isNull(), b.name);
    }
    QCOMPARE(f.SearchPosition(), 0);

    // Centred on the desktop when first shown.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QRect desk = f.screen()->availableGeometry();
    QVERIFY(qAbs(f.frameGeometry().center().x() - desk.center().x()) <= 1);
    QVERIFY(qAbs(f.frameGeometry().center().y() - desk.center().y()) <= 1);
}

void TestSearchWindow::mainWindowSearchButtonShowsItReadyToType() {
    Windows w({"one", "two"}, false);
    QVERIFY(!w.search.isVisible());
    QVERIFY(w.form1.SpeedButton6->isEnabled());
    QTest::mouseClick(w.form1.SpeedButton6, Qt::LeftButton);
    QVERIFY(w.search.isVisible());
    // (A tool window counts as active with its owner; wait for the real thing.)
    QTRY_COMPARE(QApplication::activeWindow(), &w.search);
    QCOMPARE(QApplication::focusWidget(), w.search.Edit1);
    // Typing goes straight into the box; F3 finds.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("two"));
    QCOMPARE(w.search.Edit1->text(), QStringLiteral("two"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(w.form1.Row(), 2);
}

void TestSearchWindow::choosingAnItemMovesEdit1AndSwitchesTheCheckBoxes() {
    Windows w({"a"});
    TfrmSearch& f = w.search;
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    for (int i : {0, 1, 2, 3, 1, 0}) {
        Choose(Item(f, "RadioGroup1", i));
        QCOMPARE(f.RadioGroup1->ItemIndex(), i);
        QCOMPARE(f.Edit1->geometry(), QRect(125, 25 + 20 * i, 171, 23));
        QCOMPARE(f.CheckBox1->isEnabled(), i == 3);
        QCOMPARE(f.CheckBox2->isEnabled(), i == 3);
    }
    // The keyboard chooses too: Down from StringNo goes to StringID.
    Item(f, "RadioGroup1", 0)->setFocus();
    QTest::keyClick(Item(f, "RadioGroup1", 0), Qt::Key_Down);
    QCOMPARE(f.RadioGroup1->ItemIndex(), 1);
    QCOMPARE(f.Edit1->y(), 45);
    // Choosing the item already chosen changes nothing.
    Choose(Item(f, "RadioGroup1", 1));
    QCOMPARE(f.Edit1->y(), 45);
}

void TestSearchWindow::searchButtonWalksTheMatchesThenReportsNoneThenWraps() {
    Windows w({"a", "xABCx", "b", "c", "abc", "d"});
    QTest::keyClicks(w.search.Edit1, QStringLiteral("abc"));
    const struct {
        int row;       // current row after the press
        int position;  // search position after the press
        int boxes;     // "no match" dialogs so far
    } presses[] = {{2, 2, 0}, {5, 5, 0}, {5, 7, 1}, {2, 2, 1}, {5, 5, 1}};
    for (const auto& p : presses) {
        Click(w.search.SpeedButton4);
        QCOMPARE(w.form1.Row(), p.row);
        QCOMPARE(w.search.SearchPosition(), p.position);
        QCOMPARE(w.NoMatchBoxes(), p.boxes);
    }
    QCOMPARE(w.MessageBoxes(), 1);
    const uitest::ShownDialog& box = w.dialogs.Shown().back();
    QCOMPARE(box.text, NoMatch);
    QCOMPARE(box.title, QStringLiteral("Information"));
    QCOMPARE(box.icon, QMessageBox::Information);
    // The search window stays open throughout.
    QVERIFY(w.search.isVisible());
}

void TestSearchWindow::matchInTheLastRowWrapsAtOnce() {
    Windows w({"hit", "b", "hit"});
    QTest::keyClicks(w.search.Edit1, QStringLiteral("HIT"));
    for (int want : {1, 3, 1, 3}) {
        Click(w.search.SpeedButton4);
        QCOMPARE(w.form1.Row(), want);
    }
    QCOMPARE(w.MessageBoxes(), 0);
}

void TestSearchWindow::newSearchStartsAgainFromTheTop() {
    Windows w({"hit", "hit", "hit"});
    QTest::keyClicks(w.search.Edit1, QStringLiteral("hit"));
    Click(w.search.SpeedButton4);
    Click(w.search.SpeedButton4);
    QCOMPARE(w.form1.Row(), 2);
    Click(w.search.SpeedButton1);
    QCOMPARE(w.form1.Row(), 1);
    QCOMPARE(w.search.SearchPosition(), 1);
    // Also after a search that found nothing.
    w.search.Edit1->setText(QStringLiteral("none"));
    Click(w.search.SpeedButton4);
    QCOMPARE(w.search.SearchPosition(), 4);
    w.search.Edit1->setText(QStringLiteral("hit"));
    Click(w.search.SpeedButton1);
    QCOMPARE(w.search.SearchPosition(), 1);
    QCOMPARE(w.NoMatchBoxes(), 1);
}

void TestSearchWindow::f3WithAnyModifierSearchesFromAnywhere() {
    Windows w(std::vector<std::string>(12, "hit"));
    TfrmSearch& f = w.search;
    f.Edit1->setText(QStringLiteral("hit"));
    const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                          Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};
    QWidget* targets[] = {f.Edit1, f.CheckBox1, Item(f, "RadioGroup1", 3), Item(f, "RadioGroup2", 0), &f};
    int presses = 0;
    for (QWidget* target : targets) {
        for (Qt::KeyboardModifiers m : mods) {
            QTest::keyClick(target, Qt::Key_F3, m);
            ++presses;
            // Every row matches: rows 1 to 12, then from row 1 again.
            QCOMPARE(w.form1.Row(), (presses - 1) % 12 + 1);
            QCOMPARE(f.SearchPosition(), (presses - 1) % 12 + 1);
        }
    }
    QCOMPARE(w.MessageBoxes(), 0);
    // F3 went to no control: the box text and check boxes are as they were.
    QCOMPARE(f.Edit1->text(), QStringLiteral("hit"));
    QVERIFY(!f.CheckBox1->isChecked());
}

void TestSearchWindow::stringNoSearchPadsTheBox() {
    Windows w(std::vector<std::string>(9, "t"));
    TfrmSearch& f = w.search;
    Choose(Item(f, "RadioGroup1", 0));
    QTest::keyClicks(f.Edit1, QStringLiteral("7"));
    QTest::keyClick(f.Edit1, Qt::Key_F3);
    QCOMPARE(f.Edit1->text(), QStringLiteral("0007"));
    QCOMPARE(w.form1.Row(), 7);
    // A text of 4 characters or more stays as typed.
    f.Edit1->setText(QStringLiteral("00007"));
    Click(f.SpeedButton1);
    QCOMPARE(f.Edit1->text(), QStringLiteral("00007"));
    QCOMPARE(w.NoMatchBoxes(), 1);
    // The text column is never padded.
    Choose(Item(f, "RadioGroup1", 3));
    f.Edit1->setText(QStringLiteral("t"));
    Click(f.SpeedButton1);
    QCOMPARE(f.Edit1->text(), QStringLiteral("t"));
    QCOMPARE(w.form1.Row(), 1);
}

void TestSearchWindow::numberColumnsCompareWholeTexts() {
    Windows w({"a", "b", "c", "d", "e", "f", "g"});  // StringID 77 in row 7
    TfrmSearch& f = w.search;
    Choose(Item(f, "RadioGroup1", 1));
    f.Edit1->setText(QStringLiteral("077"));
    Click(f.SpeedButton4);
    QCOMPARE(w.NoMatchBoxes(), 1);
    f.Edit1->setText(QStringLiteral("77"));
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 7);
    // StringPos of row 3, and a part of it.
    const QString pos3 = QString::fromStdString(std::string(w.form1.Table().Cells(2, 3)));
    QVERIFY(pos3.size() >= 2);
    Choose(Item(f, "RadioGroup1", 2));
    f.Edit1->setText(pos3.left(pos3.size() - 1));
    Click(f.SpeedButton1);
    QCOMPARE(w.NoMatchBoxes(), 2);
    f.Edit1->setText(pos3);
    Click(f.SpeedButton1);
    QCOMPARE(w.form1.Row(), 3);
}

void TestSearchWindow::caseAndWholeExpressionOverCodePageTexts() {
    // Row 1 élet, row 2 eLET, row 3 xABCx, as cell bytes.
    Windows w({"\xE9let", "eLET", "xABCx"});
    TfrmSearch& f = w.search;
    // Both off: part search, A to Z in either case.
    QTest::keyClicks(f.Edit1, QStringLiteral("abc"));
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 3);
    // Whole expression on: ÉLET is not élet, Elet is eLET.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QVERIFY(f.CheckBox1->isChecked());
    f.Edit1->clear();
    uitest::TypeText(f.Edit1, QStringLiteral("\u00C9LET"));
    QCOMPARE(CodePage::FromUnicode(f.Edit1->text()), std::string("\xC9LET"));
    Click(f.SpeedButton1);
    QCOMPARE(w.NoMatchBoxes(), 1);
    f.Edit1->setText(QStringLiteral("Elet"));
    Click(f.SpeedButton1);
    QCOMPARE(w.form1.Row(), 2);
    // And with case counting, nothing.
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    Click(f.SpeedButton1);
    QCOMPARE(w.NoMatchBoxes(), 2);
    // The accented text itself is found, byte for byte.
    f.Edit1->setText(QStringLiteral("\u00E9let"));
    Click(f.SpeedButton1);
    QCOMPARE(w.form1.Row(), 1);
}

void TestSearchWindow::cursorSearchesBelowTheCurrentRowAndNeverWraps() {
    Windows w({"hit", "b", "hit", "d", "hit"});
    TfrmSearch& f = w.search;
    Choose(Item(f, "RadioGroup2", 1));
    QCOMPARE(f.RadioGroup2->ItemIndex(), 1);
    f.Edit1->setText(QStringLiteral("hit"));
    w.form1.SetRow(2);
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 3);
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 5);
    // From the last row: no match, every time.
    Click(f.SpeedButton4);
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 5);
    QCOMPARE(w.NoMatchBoxes(), 2);
    QCOMPARE(f.SearchPosition(), 6);
    // Back to "first line": the position N + 1 starts again at the top.
    Choose(Item(f, "RadioGroup2", 0));
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 1);
}

void TestSearchWindow::gridAndEditorBoxFollowAMatch() {
    std::vector<std::string> texts;
    for (int i = 1; i <= 300; ++i)
        texts.push_back("Text " + std::to_string(i));
    Windows w(texts);
    // A text with a line break, as Validate leaves it (a file cannot hold one).
    const std::string found = "The \xE9t\xE9 needle\r\nsecond line";
    w.form1.Table().SetCells(3, 250, found);
    QTRY_COMPARE(QApplication::activeWindow(), &w.search);
    TStringGrid* grid = w.form1.findChild<TStringGrid*>(QStringLiteral("StringGrid1"));
    auto* memo = w.form1.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(grid && memo);
    // A selection of several cells before the search.
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 3), grid->model()->index(4, 3)),
                                   QItemSelectionModel::Select);

    QTest::keyClicks(w.search.Edit1, QStringLiteral("NEEDLE"));
    QTest::keyClick(w.search.Edit1, Qt::Key_F3);

    QCOMPARE(w.form1.Row(), 250);
    const QModelIndex current = grid->currentIndex();
    QCOMPARE(current.row(), StringTableModel::ModelRow(250));
    QCOMPARE(current.column(), 3);
    QCOMPARE(grid->selectionModel()->selectedIndexes(), QModelIndexList{current});
    // Scrolled into view.
    const QRect cell = grid->visualRect(current);
    QVERIFY(!cell.isEmpty());
    QVERIFY2(grid->viewport()->rect().contains(cell.center()), "the matching row is not in view");
    // The editor box holds the row's text, line break and all.
    QCOMPARE(w.form1.MemoBytes(), found);
    QCOMPARE(memo->toPlainText(), QStringLiteral("The \u00E9t\u00E9 needle\nsecond line"));
    // The keyboard stays in the search window.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), &w.search);
    QCOMPARE(QApplication::focusWidget(), w.search.Edit1);
}

void TestSearchWindow::matchOnTheCurrentRowChangesNothing() {
    Windows w({"a", "hit", "b"});
    auto* memo = w.form1.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(memo);
    w.form1.SetRow(2);
    QCOMPARE(w.form1.MemoBytes(), std::string("hit"));
    // An edit in the box, not validated: no refill may throw it away.
    memo->setPlainText(QStringLiteral("hit, edited"));
    w.search.Edit1->setText(QStringLiteral("hit"));
    Click(w.search.SpeedButton4);
    QCOMPARE(w.form1.Row(), 2);
    QCOMPARE(w.search.SearchPosition(), 2);
    QCOMPARE(memo->toPlainText(), QStringLiteral("hit, edited"));
    QCOMPARE(w.MessageBoxes(), 0);
}

void TestSearchWindow::enterAndEscapeDoNothing() {
    Windows w({"hit", "hit"});
    TfrmSearch& f = w.search;
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Edit1->setText(QStringLiteral("hit"));
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    QTest::keyClick(f.Edit1, Qt::Key_Enter);
    QCOMPARE(f.SearchPosition(), 0);
    QCOMPARE(w.form1.Row(), 1);
    for (QWidget* target : {static_cast<QWidget*>(f.Edit1), static_cast<QWidget*>(f.CheckBox2),
                            static_cast<QWidget*>(&f)})
        QTest::keyClick(target, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Neither this window nor the main window closed.
    QVERIFY(f.isVisible());
    QVERIFY(w.form1.isVisible());
    QCOMPARE(f.Edit1->text(), QStringLiteral("hit"));
    QCOMPARE(f.SearchPosition(), 0);
    QCOMPARE(w.MessageBoxes(), 0);
}

// Qt lets a window's shortcuts work from its tool windows; F3 and Esc must
// still be this window's own.
void TestSearchWindow::mainWindowShortcutsDoNotTakeF3OrEscFromHere() {
    Windows w({"hit", "hit"});
    QTRY_COMPARE(QApplication::activeWindow(), &w.search);
    int fired = 0;
    for (QKeySequence key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F3)}) {
        auto* shortcut = new QShortcut(key, &w.form1);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    }
    // A shortcut of the main window that does fire from here, so the check below means something.
    auto* other = new QShortcut(QKeySequence(Qt::Key_F9), &w.form1);
    int otherFired = 0;
    connect(other, &QShortcut::activated, [&otherFired] { ++otherFired; });
    QTest::keyClick(w.search.Edit1, Qt::Key_F9);
    QCOMPARE(otherFired, 1);

    w.search.Edit1->setText(QStringLiteral("hit"));
    QTest::keyClick(w.search.Edit1, Qt::Key_F3);
    QTest::keyClick(w.search.Edit1, Qt::Key_Escape);
    QTest::keyClick(w.search.CheckBox1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(fired, 0);
    QCOMPARE(w.form1.Row(), 2);
    QVERIFY(w.search.isVisible());
}

void TestSearchWindow::closingKeepsSettingsAndPositionAndOpenKeepsPosition() {
    Windows w({"a", "hit", "b", "hit"});
    TfrmSearch& f = w.search;
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::keyClicks(f.Edit1, QStringLiteral("hit"));
    QTest::mouseClick(f.CheckBox2, Qt::LeftButton);
    Choose(Item(f, "RadioGroup1", 2));
    Choose(Item(f, "RadioGroup1", 3));
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 2);
    const QPoint placed(f.pos() + QPoint(30, 20));
    f.move(placed);

    Click(f.SpeedButton2);  // Exit
    QVERIFY(!f.isVisible());
    QVERIFY(w.form1.isVisible());
    QTest::mouseClick(w.form1.SpeedButton6, Qt::LeftButton);
    QVERIFY(f.isVisible());
    QCOMPARE(f.Edit1->text(), QStringLiteral("hit"));
    QVERIFY(f.CheckBox2->isChecked());
    QCOMPARE(f.Edit1->y(), 85);
    QCOMPARE(f.SearchPosition(), 2);
    QCOMPARE(f.pos(), placed);  // back where the user left it

    // The close control: a close event, just the same.
    QVERIFY(f.close());
    QVERIFY(!f.isVisible());
    f.show();
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 4);
    // Opening another file keeps the position: the next search goes on below row 4.
    w.Open({"hit", "hit", "hit", "hit", "hit", "hit"});
    QCOMPARE(f.SearchPosition(), 4);
    Click(f.SpeedButton4);
    QCOMPARE(w.form1.Row(), 5);
    QCOMPARE(w.MessageBoxes(), 0);
}

void TestSearchWindow::edit1TakesOnlyCodePageCharacters() {
    Windows w({"a"});
    TfrmSearch& f = w.search;
    // € is in the code page, ✓ is not.
    uitest::TypeText(f.Edit1, QStringLiteral("a\u20ACb\u2713c\u00FF"));
    QCOMPARE(f.Edit1->text(), QStringLiteral("a\u20ACbc\u00FF"));
    QCOMPARE(CodePage::FromUnicode(f.Edit1->text()), std::string("a\x80" "bc\xFF"));
}

QTEST_MAIN(TestSearchWindow)
#include "test_searchwindow.moc"

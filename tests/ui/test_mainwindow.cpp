// SPDX-License-Identifier: GPL-3.0-or-later
// The main window offscreen: start state, layout, the resize rules, the
// column switches, Open, Save as, the dialogs, the progress display, the
// clock, Esc and closing, the splash on first activation.

#include <chrono>
#include <functional>
#include <set>

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "MainWindowGrid.h"
#include "MainWindowParts.h"
#include "Modal.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"

using uitest::DefString;

namespace {
// Label1 holds this text until a load succeeds; tests that refuse, cancel or fail an open compare
// against it to prove the label was left untouched.
const QString StartLabel = QStringLiteral("Click \"open\" to load a new def file...");

// Searches all descendants of root by object name through findChild and returns null when none of
// type T matches, so each caller checks the result before use; T defaults to QWidget so geometry
// checks need only the name.
template <typename T = QWidget>
T* Find(QObject& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// Counts paint events per widget.
class PaintCounter : public QObject {
public:
    // Installed as an application-wide event filter, it sees the paint events of every widget; the
    // optional callback runs as each paint is delivered, so a test can read what a widget showed
    // at that moment.
    explicit PaintCounter(std::function<void(QObject*)> onPaint = {}) : onPaint_(std::move(onPaint)) {
        qApp->installEventFilter(this);
    }
    // The counters live on the stack of a test, so the filter must be removed before the object
    // goes away or the application would call into a destroyed filter.
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    // QHash::value returns 0 for a widget never painted, so a widget that stayed untouched counts
    // 0 without adding an entry.
    int Count(QObject* o) const { return counts_.value(o); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++counts_[o];
            if (onPaint_)
                onPaint_(o);
        }
        // Returning false passes every event on to its widget; the counter only watches and never
        // stops a paint.
        return false;
    }

private:
    QHash<QObject*, int> counts_;
    std::function<void(QObject*)> onPaint_;
};

// Receives a QEvent::User posted before a load; posted events reach it only when the event loop
// runs, so seen staying 0 proves that no events were processed meanwhile.
class PostedCounter : public QObject {
public:
    int seen = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++seen;
            // Returning true marks the user event as handled; all other events go on to
            // QObject::event unchanged.
            return true;
        }
        return QObject::event(e);
    }
};
}  // namespace

// Qt Test runs each private slot as one test, and a slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void layoutAt572();
    void resizeRules_data();
    void resizeRules();
    void popupColumnSwitches();
    void popupOnlyWhenGridEnabled();
    void gridRowsStayExactAtScale();

    void openRefusesOtherExtensions_data();
    void openRefusesOtherExtensions();
    void openCancelledDoesNothing();
    void openFillsGridAndEnablesControls();
    void openKeepsOrRaisesCurrentRow();
    void failedOpenShowsErrorAndKeepsTable();
    void failedFirstOpenKeepsControlsDisabled();
    void saveAsWritesFileAndRemembersName();
    void dialogsConfiguration();
    void openDialogSharedWithImport();
    void fileDialogLeavesNoCompletionListBehind();
    void progressRepaintsOnlyGaugeAndStatusWithoutEvents();
    void progressFoldsRepaintsWithinAFrame();
    void progressOfALoadKeepsItsCallsAndPaintsTheLatest();
    void anOpenPaintsOnlyWhatChanged();

    void applicationTitleAndFullStop_data();
    void applicationTitleAndFullStop();
    void uncaughtErrorGoesToDefaultErrorBox();
    void clockShowsLocalTimeWithoutZone();

    void escapeClosesFromEveryControl_data();
    void escapeClosesFromEveryControl();
    void escapeInOtherWindowDoesNotClose();
    void unsavedChangesAskBeforeClosing();
    void closingClosesOtherWindows();
    void destroyedWhileShownAndEditing();
    void splashOnFirstActivationOnlyAndAbout();
    void searchButtonShowsSearchWindow();

    void droppedBytesSaidOnceInStatusPanel();
    void titleNamesFileAndChangedMark();
};

void TestMainWindow::startState() {
    TForm1 form;
    form.show();
    // The starting 572x349 is the size that layoutAt572 measures and that the 572 row of
    // resizeRules assumes.
    QCOMPARE(form.size(), QSize(572, 349));
    QCOMPARE(form.minimumSize(), QSize(450, 320));
    QCOMPARE(form.font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(form.font().pixelSize(), 13);
    QVERIFY(form.font().bold());
    QCOMPARE(form.sb->font().pixelSize(), 12);
    QVERIFY(form.sb->font().bold());

    QCOMPARE(form.Label1->text(), StartLabel);
    QVERIFY(form.Panel6->isVisible());
    QVERIFY(!form.Image1->pixmap().isNull());
    QCOMPARE(form.Image1->pixmap().size(), QSize(217, 78));
    QVERIFY(!form.Panel3->isVisible());
    QVERIFY(!form.StringGrid1->isEnabled());
    QVERIFY(!form.Memo1->isEnabled());
    QVERIFY(form.Memo1->toPlainText().isEmpty());

    // Each entry gives a tool button's object name, its tooltip and whether it is enabled before a
    // load; only Open, About and Exit work without a table.
    struct Button {
        const char* name;
        const char* tip;
        bool enabled;
    };
    const Button buttons[] = {
        {"SpeedButton4", "Open def file...", true},       {"SpeedButton2", "\"Save as\" current def file ", false},
        {"SpeedButton8", "Import strings...", false},     {"SpeedButton6", "Search in list", false},
        {"SpeedButton7", "Undo last modification", false}, {"SpeedButton5", "About the program", true},
        {"SpeedButton1", "Exit program", true},           {"SpeedButton3", "Validate modification", false},
    };
    // QVERIFY2 reports the missing name if a button is absent; every button must carry an icon and
    // be auto-raised.
    for (const Button& b : buttons) {
        auto* w = Find<QToolButton>(form, b.name);
        QVERIFY2(w, b.name);
        QCOMPARE(w->toolTip(), QString::fromLatin1(b.tip));
        QCOMPARE(w->isEnabled(), b.enabled);
        QVERIFY(!w->icon().isNull());
        QVERIFY(w->autoRaise());
    }
    QCOMPARE(form.Memo1->toolTip(), QStringLiteral("Edit the string here"));
    QCOMPARE(form.StringGrid1->toolTip(), QStringLiteral("String table of def file"));
    QCOMPARE(form.sb->toolTip(), QStringLiteral("Info panel"));

    // Panel 0 holds the prompt, panel 1 the program line with its version, and panel 2 the clock,
    // which stays empty until Timer1 first fires.
    QCOMPARE(form.StatusPanelText(0), QStringLiteral("Click \"Open\" ..."));
    QVERIFY(form.StatusPanelText(1).contains(QStringLiteral("v2.1")));
    QVERIFY(form.StatusPanelText(2).isEmpty());

    // The table before any load: the header row and one empty row, row 1 current.
    QCOMPARE(form.Table().RowCount(), 2);
    // Row 0 of the table is the header, so with one empty data row the current row is 1 and the
    // model, which leaves the header out, has 2 - 1 = 1 row.
    QCOMPARE(form.Row(), 1);
    QCOMPARE(form.Model->rowCount(), 1);
    QCOMPARE(form.UndoRow(), 0);
    QVERIFY(!form.HasUnsavedChanges());
    // All three column switches start checkable and checked, which matches columns 0..2 all being
    // shown at start.
    for (QAction* a : {form.ShowStringNo1, form.ShowStringID1, form.ShowStringPos1})
        QVERIFY(a->isCheckable() && a->isChecked());
    QCOMPARE(form.ShowStringNo1->text(), QStringLiteral("Show StringNo"));
    QCOMPARE(form.ShowStringID1->text(), QStringLiteral("Show StringID"));
    QCOMPARE(form.ShowStringPos1->text(), QStringLiteral("Show StringPos"));
}

// Measures the window at its starting width of 572; resizeRules checks how these same numbers
// follow other widths.
void TestMainWindow::layoutAt572() {
    TForm1 form;
    form.show();
    QCOMPARE(form.Panel1->height(), 71);
    QCOMPARE(form.Panel1->y(), 0);
    QCOMPARE(form.ToolBar1->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(form.ToolBar1->height(), 45);
    QCOMPARE(form.Label1->pos(), QPoint(10, 51));

    // Buttons and spacers left to right, the Exit button at the right end.
    const std::pair<const char*, int> strip[] = {
        {"SpeedButton4", 45}, {"SpeedButton2", 45}, {"Bevel4", 21}, {"SpeedButton8", 45},
        {"Bevel3", 45},       {"SpeedButton6", 45}, {"SpeedButton7", 45}, {"Bevel2", 45},
        {"SpeedButton5", 45}, {"Bevel1", 122},      {"SpeedButton1", 45},
    };
    // x sums the widths seen so far, so each item must start exactly where the previous one ended
    // and the strip has no gaps.
    int x = 0;
    for (const auto& [name, width] : strip) {
        QWidget* w = Find(form, name);
        QVERIFY2(w, name);
        QCOMPARE(w->x(), x);
        QCOMPARE(w->width(), width);
        // Only the buttons get the height and icon checks; the bevels are spacers with a width and
        // nothing else to show.
        if (QString::fromLatin1(name).startsWith(QLatin1String("SpeedButton"))) {
            QCOMPARE(w->height(), 40);
            QCOMPARE(static_cast<QToolButton*>(w)->iconSize(), QSize(32, 32));
        }
        x += width;
    }
    // Seven 45-wide buttons give 315 and the spacers 21 + 45 + 45 + 122 give 233, so the strip
    // ends at 548, 24 pixels short of 572.
    QCOMPARE(x, 548);

    // Both the picture panel and the progress panel are children of Panel2 and so sit over the
    // grid; Panel3 at x 30 with width 512 leaves 30 pixels on each side of 572.
    QCOMPARE(form.Panel6->geometry(), QRect(2, 41, 218, 78));
    QCOMPARE(form.Panel6->parentWidget(), form.Panel2);
    QCOMPARE(form.Panel3->geometry(), QRect(30, 65, 512, 26));
    QCOMPARE(form.Panel3->parentWidget(), form.Panel2);
    // The gauge fills the whole progress panel.
    QCOMPARE(form.bar->geometry(), QRect(0, 0, 512, 26));
    QCOMPARE(form.Panel2->y(), 71);
    // The grid covers Panel2 exactly, from its top-left corner.
    QCOMPARE(form.StringGrid1->geometry(), form.Panel2->rect());

    QCOMPARE(form.Panel4->height(), 70);
    QCOMPARE(form.Panel5->width(), 57);
    // Panel5 is aligned to the right edge of Panel4, with the Validate button inside it.
    QCOMPARE(form.Panel5->x() + form.Panel5->width(), form.Panel4->width());
    QCOMPARE(form.SpeedButton3->geometry(), QRect(6, 10, 45, 45));
    QCOMPARE(form.Memo1->height(), 70);
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(form.Memo1->tabChangesFocus());

    // The status bar is 19 pixels high and rests on the bottom edge of the central widget.
    QCOMPARE(form.sb->height(), 19);
    QCOMPARE(form.sb->y() + 19, form.centralWidget()->height());
    // 150 + 332 + 80 = 562, ten pixels less than 572; in resizeRules only panel 1 grows or
    // shrinks, as width - 240.
    QCOMPARE(form.sbPanels[0]->width(), 150);
    QCOMPARE(form.sbPanels[1]->width(), 332);
    QCOMPARE(form.sbPanels[2]->width(), 80);

    // 55 + 64 + 64 + 349 = 532 = 572 - 40, so column 3 takes whatever the fixed columns leave of
    // the window width less 40.
    TStringGrid* grid = form.StringGrid1;
    QCOMPARE(grid->ColumnWidth(0), 55);
    QCOMPARE(grid->ColumnWidth(1), 64);
    QCOMPARE(grid->ColumnWidth(2), 64);
    QCOMPARE(grid->ColumnWidth(3), 349);
    // ColumnWidth is the grid's own figure and columnWidth the QTableView one; both must agree or
    // the cells and the header would drift apart.
    QCOMPARE(grid->columnWidth(3), 349);
    QCOMPARE(grid->rowHeight(0), 17);
    // The fixed columns' view and its header use the same 17-pixel rows as the main view, so the
    // two line up row by row.
    QCOMPARE(grid->FixedView()->rowHeight(0), 17);
    QCOMPARE(grid->horizontalHeader()->height(), 17);  // the header row, like the others
    QCOMPARE(grid->FixedView()->horizontalHeader()->height(), 17);
    // Only the text column can be resized by the user.
    QCOMPARE(grid->horizontalHeader()->sectionResizeMode(3), QHeaderView::Interactive);
    for (int c = 0; c < 3; ++c)
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed);
    // The fixed columns' view covers exactly columns 0..2.
    QCOMPARE(grid->FixedView()->width(), 55 + 64 + 64);
    // 55 + 64 + 64 = 183 is the width of the three fixed columns at start.
    QVERIFY(grid->showGrid());
}

// Every row follows from the start layout: Bevel1 = width - 450, status panel 1 = width - 240,
// Panel3 = width - 60, and column 3 = width - (sum of shown fixed columns) - 40, a hidden column
// counting 0; for example 450 gives 0, 210, 390 and 450 - 183 - 40 = 227.
void TestMainWindow::resizeRules_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("hiddenColumn");  // -1: none
    QTest::addColumn<int>("bevel1");
    QTest::addColumn<int>("status1");
    QTest::addColumn<int>("column3");
    QTest::addColumn<int>("panel3");
    QTest::newRow("572") << 572 << -1 << 122 << 332 << 349 << 512;
    QTest::newRow("450 minimum") << 450 << -1 << 0 << 210 << 227 << 390;
    QTest::newRow("1200 wide") << 1200 << -1 << 750 << 960 << 977 << 1140;
    // With StringID hidden at 572: 572 - (55 + 0 + 64) - 40 = 413.
    QTest::newRow("572, StringID hidden") << 572 << 1 << 122 << 332 << 572 - (55 + 0 + 64) - 40 << 512;
    // With StringNo hidden at 800: 800 - (0 + 64 + 64) - 40 = 632.
    QTest::newRow("800, StringNo hidden") << 800 << 0 << 350 << 560 << 800 - (0 + 64 + 64) - 40 << 740;
}

void TestMainWindow::resizeRules() {
    QFETCH(int, width);
    QFETCH(int, hiddenColumn);
    QFETCH(int, bevel1);
    QFETCH(int, status1);
    QFETCH(int, column3);
    QFETCH(int, panel3);
    TForm1 form;
    form.show();
    QAction* items[3] = {form.ShowStringNo1, form.ShowStringID1, form.ShowStringPos1};
    // The column is hidden before the resize because column 3 only takes its new width when the
    // window's size changes, as popupColumnSwitches shows.
    if (hiddenColumn >= 0)
        items[hiddenColumn]->trigger();
    // A height of 400 differs from the starting 349, so even the 572 row is a real change of size
    // that triggers the resize rules.
    form.resize(width, 400);
    // QTRY_COMPARE keeps processing events until the size has actually been applied to the shown
    // window.
    QTRY_COMPARE(form.width(), width);
    QCOMPARE(form.Bevel1->width(), bevel1);
    // The Exit button's right edge stays at 426 + Bevel1; at 572 that is 503 + 45 = 548 = 426 +
    // 122, always 24 pixels short of the window width.
    QCOMPARE(form.SpeedButton1->x() + 45, 426 + bevel1);
    QCOMPARE(form.sbPanels[1]->width(), status1);
    QCOMPARE(form.StringGrid1->ColumnWidth(3), column3);
    QCOMPARE(form.StringGrid1->columnWidth(3), column3);
    QCOMPARE(form.Panel3->width(), panel3);
    if (hiddenColumn >= 0) {
        // A hidden column reports width 0 in the grid and is also hidden in the fixed view, so the
        // view's width drops by its share.
        QCOMPARE(form.StringGrid1->ColumnWidth(hiddenColumn), 0);
        QVERIFY(form.StringGrid1->FixedView()->isColumnHidden(hiddenColumn));
    }
}

void TestMainWindow::popupColumnSwitches() {
    TForm1 form;
    form.show();
    TStringGrid* grid = form.StringGrid1;
    // Kept so that the later check can prove the switches alone leave column 3 as it was.
    const int column3 = grid->ColumnWidth(3);

    form.ShowStringNo1->trigger();
    QVERIFY(!form.ShowStringNo1->isChecked());
    QCOMPARE(grid->ColumnWidth(0), 0);
    QVERIFY(grid->FixedView()->isColumnHidden(0));
    // With column 0 hidden the fixed view shrinks to the two remaining columns, 64 + 64.
    QCOMPARE(grid->FixedView()->width(), 64 + 64);
    form.ShowStringNo1->trigger();
    QVERIFY(form.ShowStringNo1->isChecked());
    QCOMPARE(grid->ColumnWidth(0), 50);  // not the 55 it had at start
    QCOMPARE(grid->FixedView()->columnWidth(0), 50);

    form.ShowStringID1->trigger();
    form.ShowStringPos1->trigger();
    QCOMPARE(grid->ColumnWidth(1), 0);
    QCOMPARE(grid->ColumnWidth(2), 0);
    // With columns 1 and 2 hidden only the 50-wide column 0 remains in the fixed view.
    QCOMPARE(grid->FixedView()->width(), 50);
    form.ShowStringNo1->trigger();
    // With all three fixed columns hidden the fixed view itself is hidden instead of being shown
    // with zero width.
    QVERIFY(!grid->FixedView()->isVisible());
    form.ShowStringNo1->trigger();
    // Column 3 keeps its width until the window's size changes.
    QCOMPARE(grid->ColumnWidth(3), column3);
    form.ShowStringID1->trigger();
    form.ShowStringPos1->trigger();
    QCOMPARE(grid->ColumnWidth(1), 64);
    QCOMPARE(grid->ColumnWidth(2), 64);
    form.resize(600, 349);
    // After the resize column 3 is recomputed from the shown widths: 600 - (50 + 64 + 64) - 40 =
    // 382.
    QTRY_COMPARE(grid->ColumnWidth(3), 600 - (50 + 64 + 64) - 40);
}

void TestMainWindow::popupOnlyWhenGridEnabled() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    QWidget* viewport = form.StringGrid1->viewport();
    auto rightClick = [&] {
        // The context menu event is sent straight to the viewport at a point inside the table, the
        // same path a right mouse click would take.
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(300, 30), viewport->mapToGlobal(QPoint(300, 30)));
        QApplication::sendEvent(viewport, &e);
    };
    rightClick();
    // Before any load the grid is disabled, and the popup must not appear over it.
    QVERIFY(!form.PopupMenu1->isVisible());

    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(5)));
    QVERIFY(form.StringGrid1->isEnabled());
    rightClick();
    QVERIFY(form.PopupMenu1->isVisible());
    // Closing the menu keeps the popup from staying open after the form is destroyed.
    form.PopupMenu1->close();
}

void TestMainWindow::gridRowsStayExactAtScale() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // 65535 strings, so the model holds 65535 rows below the header.
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("big.def"), uitest::NumberedStrings(65535)));
    TStringGrid* grid = form.StringGrid1;
    QCOMPARE(form.Model->rowCount(), 65535);
    // Every row is exactly 17 pixels, so the vertical header is 65535 * 17 = 1114095 pixels long;
    // the Fixed resize mode spares Qt from measuring each row.
    QCOMPARE(grid->verticalHeader()->length(), 65535 * 17);
    QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(grid->rowHeight(40000), 17);
    // No per-row widgets: the grid's only children are its own parts.
    QVERIFY(grid->findChildren<QLineEdit*>().isEmpty());
    // Ctrl+End moves to the last row, which in table numbering, with the header as row 0, is
    // 65535, and the editor box follows it.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(form.Row(), 65535);
    QCOMPARE(form.MemoBytes(), std::string("Text 65535"));
    // The fixed columns scroll along.
    QCOMPARE(grid->FixedView()->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
    // The scroll position being past 60000 shows the view really moved to the bottom, so equal
    // values above are not both zero.
    QVERIFY(grid->verticalScrollBar()->value() > 60000);
}

void TestMainWindow::openRefusesOtherExtensions_data() {
    // Each row names a file that must be refused: an upper-case suffix, a .def that is not the
    // final suffix, and a .def that names the folder rather than the file.
    QTest::addColumn<QString>("name");
    QTest::newRow("notes.txt") << QStringLiteral("notes.txt");
    QTest::newRow("TEXT.DEF") << QStringLiteral("TEXT.DEF");
    QTest::newRow("last extension counts") << QStringLiteral("strings.def.bak");
    QTest::newRow("in a .def folder") << QStringLiteral("x.def/strings.txt");
}

void TestMainWindow::openRefusesOtherExtensions() {
    QFETCH(QString, name);
    uitest::FixtureDir dir;
    // The folder x.def is made first so that WriteDef can place strings.txt inside it.
    QDir().mkpath(dir.Path(QStringLiteral("x.def")));
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    const QString path = dir.WriteDef(name, uitest::NumberedStrings(3));
    uitest::OpenThroughWindow(form, script, path);

    // Two modals were shown: the open dialog and then the error box, which has a single button.
    QCOMPARE(script.Shown().size(), size_t(2));
    const uitest::ShownDialog& box = script.Shown().back();
    QCOMPARE(box.title, QStringLiteral("Error"));
    QCOMPARE(box.text, QStringLiteral("This is not a def file!"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons.size(), size_t(1));

    QCOMPARE(form.Label1->text(), StartLabel);
    QVERIFY(form.Panel6->isVisible());
    QCOMPARE(form.Table().RowCount(), 2);
    // The text column's header cell stays empty until a load; openFillsGridAndEnablesControls sees
    // it become "String Text".
    QVERIFY(form.Table().Cells(3, 0).empty());
    QVERIFY(!form.StringGrid1->isEnabled());
    QCOMPARE(form.StatusPanelText(0), QStringLiteral("Click \"Open\" ..."));
}

void TestMainWindow::openCancelledDoesNothing() {
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // The queued cancel makes the open dialog return without a file, so the only modal shown is
    // the dialog itself.
    script.QueueCancel();
    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    QCOMPARE(script.Shown().size(), size_t(1));
    QCOMPARE(form.Label1->text(), StartLabel);
    QVERIFY(form.Panel6->isVisible());
}

void TestMainWindow::openFillsGridAndEnablesControls() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // The editor box gets some text before the load so that the later check proves the load
    // replaced it.
    form.Memo1->setPlainText(QStringLiteral("kept"));
    std::vector<DefString> strings{{7, "first"}, {-1, "Caf\xe9"}, {300, "EndOfFile!"}};
    const QString path = dir.WriteDef(QStringLiteral("strings.def"), strings);
    uitest::OpenThroughWindow(form, script, path);

    QCOMPARE(script.Shown().size(), size_t(1));  // only the open dialog
    QCOMPARE(form.Label1->text(), path);
    QVERIFY(!form.Panel6->isVisible());
    QVERIFY(!form.Panel3->isVisible());
    for (QWidget* w : {static_cast<QWidget*>(form.StringGrid1), static_cast<QWidget*>(form.Memo1),
                       static_cast<QWidget*>(form.SpeedButton2), static_cast<QWidget*>(form.SpeedButton6),
                       static_cast<QWidget*>(form.SpeedButton3), static_cast<QWidget*>(form.SpeedButton8)})
        QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
    // Undo stays off after a load because nothing has been changed yet.
    QVERIFY(!form.SpeedButton7->isEnabled());
    QCOMPARE(form.StatusPanelText(0), QStringLiteral("File loaded"));

    QAbstractItemModel* m = form.StringGrid1->model();
    QCOMPARE(m->rowCount(), 3);
    QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("String Text"));
    // Column 0 shows the ordinal of the row zero-padded to four digits, not the string's id: row 1
    // of the model is the second string, so "0002".
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("0002"));
    // Column 1 shows the id as written in the file, and a negative id keeps its sign.
    QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("-1"));
    QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("Caf\u00e9"));
    QCOMPARE(form.Row(), 1);
    // The load puts the current cell in the text column, so editing starts on the text.
    QCOMPARE(form.StringGrid1->currentIndex().column(), 3);
    // The editor box shows the new file's current row, not what it held.
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("first"));
    QVERIFY(!form.HasUnsavedChanges());
}

void TestMainWindow::openKeepsOrRaisesCurrentRow() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(300)));
    // Row 250 exists in the 300-string file; the next open of 260 strings still has it, so the row
    // is kept.
    form.SetRow(250);
    QCOMPARE(form.MemoBytes(), std::string("Text 250"));
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("b.def"), uitest::NumberedStrings(260)));
    QCOMPARE(form.Row(), 250);
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("c.def"), uitest::NumberedStrings(10)));
    // The 10-string file has no row 250, so the current row comes down to its last row, 10.
    QCOMPARE(form.Row(), 10);
    QCOMPARE(form.StringGrid1->currentIndex().column(), 3);
    // The box shows the row of the file now open.
    QCOMPARE(form.MemoBytes(), std::string("Text 10"));
    // Ten strings plus the header row give 11 table rows.
    QCOMPARE(form.Table().RowCount(), 11);
}

void TestMainWindow::failedOpenShowsErrorAndKeepsTable() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    const QString good = dir.WriteDef(QStringLiteral("good.def"), uitest::NumberedStrings(20));
    uitest::OpenThroughWindow(form, script, good);
    form.SetRow(15);
    // A copy of the table is kept so that every cell can be compared after the failed open.
    const TStringTable before = form.Table();

    std::string broken = uitest::DefFileBytes(uitest::NumberedStrings(30));
    // Cutting the last 20 bytes leaves the file's counts promising texts that are no longer there,
    // so the reader runs past the end.
    broken.resize(broken.size() - 20);  // the last texts run past the end
    const QString bad = dir.Path(QStringLiteral("bad.def"));
    uitest::WriteFile(bad, broken);
    // Clearing the script's record makes Shown count only this open: the dialog and then the error
    // box.
    script.Clear();
    uitest::OpenThroughWindow(form, script, bad);

    QCOMPARE(script.Shown().size(), size_t(2));
    const uitest::ShownDialog& box = script.Shown().back();
    // Read errors use the application title, while the refused extension in
    // openRefusesOtherExtensions uses "Error".
    QCOMPARE(box.title, QStringLiteral("Darveleditor"));
    QCOMPARE(box.text, QStringLiteral("Read beyond end of file."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(form.Table().RowCount(), before.RowCount());
    for (int r = 0; r < before.RowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(form.Table().Cells(c, r), before.Cells(c, r));
    // The model keeps the 20 rows of the good file, and the label still names it.
    QCOMPARE(form.Model->rowCount(), 20);
    QCOMPARE(form.Row(), 15);
    QCOMPARE(form.Label1->text(), good);
    QVERIFY(!form.Panel3->isVisible());
    QVERIFY(form.StringGrid1->isEnabled());

    // A file that does not exist.
    uitest::OpenThroughWindow(form, script, dir.Path(QStringLiteral("missing.def")));
    // The open dialog accepts a name that does not exist (see dialogsConfiguration), so the load
    // itself reports the missing file.
    QCOMPARE(script.Shown().back().text, QStringLiteral("File not found."));
    QCOMPARE(form.Label1->text(), good);
}

void TestMainWindow::failedFirstOpenKeepsControlsDisabled() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // A zero-byte file passes the extension check and then fails to load.
    const QString empty = dir.Path(QStringLiteral("empty.def"));
    uitest::WriteFile(empty, std::string());
    uitest::OpenThroughWindow(form, script, empty);
    QCOMPARE(script.Shown().back().title, QStringLiteral("Darveleditor"));
    QVERIFY(!form.Panel6->isVisible());  // hidden for good once a name passed the check
    QCOMPARE(form.Label1->text(), StartLabel);
    QVERIFY(!form.StringGrid1->isEnabled());
    QVERIFY(!form.Memo1->isEnabled());
    QVERIFY(!form.SpeedButton2->isEnabled());
    QCOMPARE(form.Table().RowCount(), 2);
}

void TestMainWindow::saveAsWritesFileAndRemembersName() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // The strings include high bytes, an empty text with id -1 and a last text, so the round trip
    // covers more than plain text.
    std::vector<DefString> strings{{1, "one"}, {2, "Caf\xe9 \x80"}, {-1, ""}, {4, "EndOfFile!"}};
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("in.def"), strings));

    const QString out = dir.Path(QStringLiteral("out"));  // the default suffix is added
    script.QueueFile(out);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    // The dialog's default suffix turns "out" into "out.def", and the file written must equal byte
    // for byte what DefFileBytes makes from the same strings, so load and save round-trip exactly.
    QCOMPARE(uitest::ReadFile(out + QStringLiteral(".def")), uitest::DefFileBytes(strings));
    QCOMPARE(form.StatusPanelText(0), QStringLiteral("File saved successfull"));
    QCOMPARE(form.Label1->text(), dir.Path(QStringLiteral("in.def")));  // Save as does not change it

    // The next run starts with the name chosen last, in the folder ".", the
    // name selected so that typing replaces it.
    QString startName;
    QString startDir;
    QString shownName;
    QString selectedName;
    // The queued handler reads what the save dialog starts with as it opens, then rejects it so
    // that nothing is written.
    script.Queue([&](QDialog& d) {
        auto& fd = static_cast<QFileDialog&>(d);
        startName = fd.selectedFiles().value(0);
        startDir = fd.directory().absolutePath();
        if (auto* edit = fd.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            shownName = edit->text();
            selectedName = edit->selectedText();
        }
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(startName, out + QStringLiteral(".def"));
    QCOMPARE(shownName, QStringLiteral("out.def"));
    QCOMPARE(selectedName, shownName);
    // chopped(1) drops the last character of the fixture path built for an empty name so that it
    // compares equal to absolutePath.
    QCOMPARE(startDir, dir.Path(QString()).chopped(1));

    // Cancelling writes nothing.
    QFile::remove(out + QStringLiteral(".def"));
    script.QueueCancel();
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QVERIFY(!QFile::exists(out + QStringLiteral(".def")));
}

void TestMainWindow::dialogsConfiguration() {
    // The form is not shown; the dialogs exist as its named children from construction on.
    TForm1 form;
    const QStringList filters{QStringLiteral("Darvel .def files (*.def)"), QStringLiteral("All files (*.*)")};
    QFileDialog* open = Find<QFileDialog>(form, "OpenDialog1");
    QFileDialog* save = Find<QFileDialog>(form, "SaveDialog1");
    QVERIFY(open && save);
    QCOMPARE(open->windowTitle(), QStringLiteral("Open Darvel def file"));
    QCOMPARE(save->windowTitle(), QStringLiteral("Saving def file..."));
    for (QFileDialog* d : {open, save}) {
        QCOMPARE(d->nameFilters(), filters);
        QCOMPARE(d->defaultSuffix(), QStringLiteral("def"));
        // A non-native dialog is a QFileDialog widget whose children, such as the file name box
        // and its completer, other tests can reach.
        QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(!d->testOption(QFileDialog::ReadOnly));
        QVERIFY(d->isSizeGripEnabled());
    }
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(open->fileMode(), QFileDialog::AnyFile);  // a typed missing name is taken
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));  // asks before replacing

    // The first run starts in "." with no name.
    uitest::ModalScript script;
    QString startDir;
    script.Queue([&](QDialog& d) {
        startDir = static_cast<QFileDialog&>(d).directory().absolutePath();
        return int(QDialog::Rejected);
    });
    // A rejected dialog makes RunOpenDialog return an empty string, and with no earlier choice the
    // dialog starts in the current directory.
    QVERIFY(form.RunOpenDialog().isEmpty());
    QCOMPARE(startDir, QDir::current().absolutePath());
    QCOMPARE(script.Shown().at(0).objectName, QStringLiteral("OpenDialog1"));
}

void TestMainWindow::openDialogSharedWithImport() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    TfrmImport import(&form);
    // The three SetWindows arguments are used in these tests as the search window, the splash and
    // the import window, in that order.
    form.SetWindows(nullptr, nullptr, &import);
    form.show();
    const QString a = dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(3));
    const QString b = dir.WriteDef(QStringLiteral("b.def"), uitest::NumberedStrings(4));
    uitest::OpenThroughWindow(form, script, a);
    script.QueueFile(b);
    // The import button runs the same open dialog; the import table has 4 strings plus its header,
    // 5 rows.
    QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
    QCOMPARE(import.Table().RowCount(), 5);
    QCOMPARE(import.Table().Cells(3, 4), std::string("Text 4"));
    // Open starts with the import's choice.
    QString startName;
    script.Queue([&](QDialog& d) {
        startName = static_cast<QFileDialog&>(d).selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    // The form's Open starts with the file the import chose, which shows both use one shared
    // dialog.
    QCOMPARE(startName, b);
    import.close();
}

// Typing a path and pressing Enter in the real dialog can leave the name
// box's completion list open; it would swallow the next click on the window.
void TestMainWindow::fileDialogLeavesNoCompletionListBehind() {
    uitest::FixtureDir dir;
    const QString path = dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(2));
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    QPointer<QWidget> popup;
    // Two handlers are queued because two dialogs run: the Open below and then Save as.
    for (int i = 0; i < 2; ++i) {
        script.Queue([&](QDialog& d) {
            auto& fd = static_cast<QFileDialog&>(d);
            fd.selectFile(path);
            QCompleter* c = fd.findChild<QCompleter*>();
            if (c) {
                // The popup is kept in a QPointer so a deleted popup reads as null; the checks
                // need it still alive and hidden, not merely destroyed.
                popup = c->popup();
                c->complete();
                popup->show();
            }
            return int(QDialog::Accepted);
        });
    }
    // Accepted with the selected path, the dialog's result is returned as is.
    QCOMPARE(form.RunOpenDialog(), path);
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);  // Save as: the same
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
}

void TestMainWindow::progressRepaintsOnlyGaugeAndStatusWithoutEvents() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // Waiting until the window is exposed makes the paints counted below real paints of an
    // on-screen window.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString path = dir.WriteDef(QStringLiteral("big.def"), uitest::NumberedStrings(1000));

    PostedCounter posted;
    // Posted before the load, this event can only be delivered if something runs the event loop
    // during it.
    QCoreApplication::postEvent(&posted, new QEvent(QEvent::User));
    bool panelShownWhileGaugePainted = true;
    int lastGaugePainted = -1;
    PaintCounter paints([&](QObject* o) {
        if (o == form.bar) {
            panelShownWhileGaugePainted = panelShownWhileGaugePainted && form.Panel3->isVisible();
            lastGaugePainted = form.bar->value();
        }
    });
    script.QueueFile(path);
    // Calling the slot directly rather than clicking means no event loop surrounds the load, so
    // any paint seen came from the progress display itself.
    form.SpeedButton4Click();  // directly: no event loop runs around it

    QCOMPARE(posted.seen, 0);  // nothing was processed during the load
    QVERIFY(panelShownWhileGaugePainted);
    // At most one paint a report (the ten reports of 100 strings come well
    // within a frame of the screen, and fold), plus at most once when the
    // panel first appears; the full gauge is the last one painted.
    QVERIFY2(paints.Count(form.bar) >= 1 && paints.Count(form.bar) <= 11,
             qPrintable(QString::number(paints.Count(form.bar))));
    QCOMPARE(lastGaugePainted, 100);
    QVERIFY2(paints.Count(form.sb) >= 1 && paints.Count(form.sb) <= 10,
             qPrintable(QString::number(paints.Count(form.sb))));
    // The grid, the form and Panel2 get no paint during the load: only the gauge and the status
    // bar are repainted.
    QCOMPARE(paints.Count(form.StringGrid1->viewport()), 0);
    QCOMPARE(paints.Count(&form), 0);
    QCOMPARE(paints.Count(form.Panel2), 0);
    QVERIFY(!form.Panel3->isVisible());
    // Once the loop runs, the event posted before the load is delivered, exactly once.
    QCoreApplication::processEvents();
    QCOMPARE(posted.seen, 1);

    // The gauge's picture: white, navy fill in proportion, the value in the middle.
    form.bar->setValue(40);
    const QImage img = form.bar->grab().toImage();
    // At value 40 the point at a tenth of the width lies inside the navy fill and the point at
    // nine tenths lies in the white remainder.
    QCOMPARE(QColor(img.pixel(img.width() / 10, img.height() / 2)), QColor(0, 0, 128));
    QCOMPARE(QColor(img.pixel(img.width() * 9 / 10, img.height() / 2)), QColor(Qt::white));
}

namespace {
// A clock the test moves by hand.
struct HandClock {
    // Starts at the clock's zero time point; tests move it forward by hand.
    std::chrono::steady_clock::time_point now{};
    TMainProgress::Clock Read() {
        // The returned function captures this, so the display always reads the current value of
        // now, and the HandClock must outlive the display that holds it.
        return [this] { return now; };
    }
};

// What the gauge and the status panel showed at each of their real paints,
// and the times on the clock of the passes that painted. (A repaint paints
// whatever else of the window waits too: a pass may paint the gauge twice.)
struct ProgressPaints {
    // Only gauge and status paints are recorded; the early return keeps paints of other widgets
    // out of passes.
    ProgressPaints(TForm1& form, const HandClock& clock)
        : counter([this, &form, &clock](QObject* o) {
              if (o == form.bar)
                  gauge.push_back(form.bar->value());
              else if (o == form.sb)
                  status.push_back(form.sbPanels[0]->text());
              else
                  return;
              passes.insert(clock.now);
          }) {}
    QList<int> gauge;
    QStringList status;
    // A set of clock times, so several paints made at the same clock time count as one pass.
    std::set<std::chrono::steady_clock::time_point> passes;
    // Declared last so that it is constructed after, and destroyed before, the lists its callback
    // writes into.
    PaintCounter counter;
};

// One report as the reader makes it.
void ReportStep(ProgressDisplay& p, int i, int percent) {
    // Status first, then gauge, each set and then repainted; PaddedOrdinal(1) gives "0001" as the
    // expected text shows.
    p.SetStatus("Reading string : " + PaddedOrdinal(i));
    p.RepaintStatus();
    p.SetGauge(percent);
    p.RepaintGauge();
}
}  // namespace

// Repaints asked for within a frame of the screen are folded into one; the
// widgets take every value at once, and hiding paints what was left.
void TestMainWindow::progressFoldsRepaintsWithinAFrame() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Pending paints from showing the window are flushed first so that they do not count here.
    QCoreApplication::processEvents();
    HandClock clock;
    // The display is given the progress panel, the gauge, the status bar, status panel 0 and the
    // hand clock.
    TMainProgress progress(form.Panel3, form.bar, form.sb, form.sbPanels[0], clock.Read());
    ProgressPaints paints(form, clock);

    progress.ShowProgress(true);
    for (int i = 1; i <= 50; ++i) {
        ReportStep(progress, i, 2 * i);
        // The widget values follow each call at once even while the repaint waits for the next
        // frame.
        QCOMPARE(form.bar->value(), 2 * i);
        QCOMPARE(form.sbPanels[0]->text(), QStringLiteral("Reading string : ") + QString::fromStdString(PaddedOrdinal(i)));
    }
    // The first status repaint is real; the 99 others, asked for within the
    // same frame, wait.
    QCOMPARE(paints.status, QStringList{QStringLiteral("Reading string : 0001")});
    // The gauge's first repaint came after the status paint, within the same frame, so it waits.
    QCOMPARE(paints.gauge, QList<int>{});
    // One millisecond later the hiding pass has its own clock time, so passes holds two entries.
    clock.now += std::chrono::milliseconds(1);
    progress.ShowProgress(false);
    QCOMPARE(paints.status, (QStringList{QStringLiteral("Reading string : 0001"), QStringLiteral("Reading string : 0050")}));
    QVERIFY(!paints.gauge.isEmpty());
    // Every gauge paint shows 100, the last value set before hiding, never an intermediate one.
    QCOMPARE(paints.gauge.count(100), paints.gauge.size());
    QCOMPARE(paints.passes.size(), std::size_t{2});
    const auto paintedBefore = paints.gauge.size();
    progress.ShowProgress(false);  // nothing left to paint
    QCOMPARE(paints.gauge.size(), paintedBefore);

    // A frame after the last paint the next repaint is real again, with
    // whatever waited; a millisecond short of it, it waits.
    paints.gauge.clear();
    paints.status.clear();
    paints.passes.clear();
    progress.ShowProgress(true);
    // A full frame after the last paint, the status repaint of the next report is real again.
    clock.now += TMainProgress::kFrame;
    ReportStep(progress, 60, 10);  // status painted, gauge waits
    // Short of a frame by one millisecond, both repaints of the report at 70 wait.
    clock.now += TMainProgress::kFrame - std::chrono::milliseconds(1);
    ReportStep(progress, 70, 20);  // both wait
    QCOMPARE(paints.status, QStringList{QStringLiteral("Reading string : 0060")});
    QCOMPARE(paints.passes.size(), std::size_t{1});
    // Exactly one frame has now passed, so the next repaint paints everything waiting, including
    // status 0070.
    clock.now += std::chrono::milliseconds(1);
    progress.SetGauge(30);
    progress.RepaintGauge();  // a frame has passed: everything waiting
    QCOMPARE(paints.status, (QStringList{QStringLiteral("Reading string : 0060"), QStringLiteral("Reading string : 0070")}));
    QVERIFY(!paints.gauge.isEmpty());
    QCOMPARE(paints.gauge.last(), 30);
    QCOMPARE(paints.passes.size(), std::size_t{2});
    progress.ShowProgress(false);  // nothing waits
    QCOMPARE(paints.passes.size(), std::size_t{2});
    QCOMPARE(paints.status.size(), 2);
    // Hidden, the status text and the gauge paint as any widget does again.
    QVERIFY(form.sbPanels[0]->updatesEnabled());
    QVERIFY(form.bar->updatesEnabled());
    form.sbPanels[0]->setText(QStringLiteral("File saved"));
    QCoreApplication::processEvents();
    QCOMPARE(paints.status.last(), QStringLiteral("File saved"));
}

namespace {
// Logs every call as a short line, then hands it to the window's display and
// checks that the widgets show it at once.
class CheckedProgress : public ProgressDisplay {
public:
    // Built with nulls, it only logs, giving the reference sequence a load makes against a display
    // that shows nothing.
    CheckedProgress(ProgressDisplay* shown, TForm1* form, HandClock* clock) : shown_(shown), form_(form), clock_(clock) {}
    QStringList log;
    // Counts calls after which the form's widget did not already show the value just passed on.
    int widgetsBehind = 0;
    void ShowProgress(bool v) override {
        log << (v ? "show" : "hide");
        Forward([&](ProgressDisplay& p) { p.ShowProgress(v); });
        if (form_ && form_->Panel3->isVisible() != v)
            ++widgetsBehind;
    }
    void SetGauge(int v) override {
        log << QStringLiteral("gauge %1").arg(v);
        Forward([&](ProgressDisplay& p) { p.SetGauge(v); });
        if (form_ && form_->bar->value() != v)
            ++widgetsBehind;
    }
    void SetStatus(const std::string& t) override {
        log << "status " + QString::fromStdString(t);
        // A report every 2 ms of the clock: the reader's pace on a slow machine.
        if (clock_)
            clock_->now += std::chrono::milliseconds(2);
        Forward([&](ProgressDisplay& p) { p.SetStatus(t); });
        if (form_ && form_->sbPanels[0]->text() != QString::fromStdString(t))
            ++widgetsBehind;
    }
    void RepaintStatus() override {
        log << "repaint status";
        Forward([](ProgressDisplay& p) { p.RepaintStatus(); });
    }
    void RepaintGauge() override {
        log << "repaint gauge";
        Forward([](ProgressDisplay& p) { p.RepaintGauge(); });
    }

private:
    template <typename F>
    void Forward(F f) {
        if (shown_)
            f(*shown_);
    }
    ProgressDisplay* shown_;
    TForm1* form_;
    HandClock* clock_;
};
}  // namespace

// A load through the window's display makes the same calls in the same
// order as through a display that shows nothing; the widgets follow every
// call; the real paints come at most one a frame, and the last shows the end.
void TestMainWindow::progressOfALoadKeepsItsCallsAndPaintsTheLatest() {
    uitest::FixtureDir dir;
    const int n = 3000;
    // 3000 strings give 30 reports, one every 100 strings, as the repaint count below expects.
    const std::string path = dir.WriteDef(QStringLiteral("big.def"), uitest::NumberedStrings(n)).toStdString();
    TStringTable table;
    CheckedProgress bare(nullptr, nullptr, nullptr);
    // The first load through the logging-only display records the reference sequence of calls.
    LoadDefFile(path, table, bare);

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    HandClock clock;
    TMainProgress progress(form.Panel3, form.bar, form.sb, form.sbPanels[0], clock.Read());
    CheckedProgress checked(&progress, &form, &clock);
    ProgressPaints paints(form, clock);
    LoadDefFile(path, table, checked);

    // The same log proves the window's display neither adds nor drops nor reorders calls of the
    // reader.
    QCOMPARE(checked.log, bare.log);
    QCOMPARE(checked.log.count(QStringLiteral("repaint gauge")), n / 100);
    // Zero means each widget already showed each value by the time its call returned.
    QCOMPARE(checked.widgetsBehind, 0);
    QCOMPARE(form.bar->value(), 100);
    QCOMPARE(form.sbPanels[0]->text(), QStringLiteral("File loaded"));
    // 30 reports and "File loaded", 2 ms apart: a pass at the first, one a
    // frame after it (at 18, 34 and 50 ms), and the end on hiding (62 ms),
    // where a repaint of every report would take 30 passes.
    QCOMPARE(paints.passes.size(), std::size_t{5});
    QVERIFY(!paints.gauge.isEmpty());
    QCOMPARE(paints.gauge.last(), 100);
    QCOMPARE(paints.status.last(), QStringLiteral("File loaded"));
}

namespace {
// The paints of every widget, the region painted of one, and the layout
// requests one receives.
class OpenWatch : public QObject {
public:
    // regionOf is the widget whose painted region is collected and layoutOf the one whose layout
    // requests are counted.
    OpenWatch(QWidget* regionOf, QWidget* layoutOf) : regionOf_(regionOf), layoutOf_(layoutOf) {
        qApp->installEventFilter(this);
    }
    ~OpenWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints[o];
            if (o == regionOf_)
                region += static_cast<QPaintEvent*>(e)->region();
            if (onPaint)
                onPaint(o);
        } else if (e->type() == QEvent::LayoutRequest && o == layoutOf_) {
            ++layoutRequests;
        }
        return false;
    }
    void Clear() {
        paints.clear();
        region = QRegion();
        layoutRequests = 0;
    }
    QHash<QObject*, int> paints;
    QRegion region;
    int layoutRequests = 0;
    std::function<void(QObject*)> onPaint;

private:
    QWidget* regionOf_;
    QWidget* layoutOf_;
};
}  // namespace

// An Open of a file over another paints what changed, once: the status
// bar's other panels stay as they were, the status text is not painted
// again after the load showed its end, the grid's cells under the fixed
// columns are left to the fixed view over them, and the 30 status texts ask
// the status bar for no new layout.
void TestMainWindow::anOpenPaintsOnlyWhatChanged() {
    uitest::FixtureDir dir;
    const QString path = dir.WriteDef(QStringLiteral("big.def"), uitest::NumberedStrings(3000));
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The first load and the event processing after it happen before the watch exists, so only the
    // second open of the same file is observed.
    form.OpenFile(path);
    QCoreApplication::processEvents();

    QWidget* viewport = form.StringGrid1->viewport();
    QTableView* fixed = form.StringGrid1->FixedView();
    QVERIFY(fixed->isVisible());
    // The fixed view's rectangle, taking its geometry as grid coordinates, is mapped into viewport
    // coordinates to compare with the viewport's painted region.
    const QRect underFixed(viewport->mapFrom(form.StringGrid1, fixed->geometry().topLeft()), fixed->size());
    OpenWatch watch(viewport, form.sb);
    QStringList statusPainted;
    watch.onPaint = [&](QObject* o) {
        if (o == form.sbPanels[0])
            statusPainted << form.sbPanels[0]->text();
    };

    form.OpenFile(path);
    // The status text was painted during the open itself, and the last text painted was "File
    // loaded".
    QVERIFY(!statusPainted.isEmpty());
    QCOMPARE(statusPainted.last(), QStringLiteral("File loaded"));
    QCOMPARE(watch.paints.value(form.sbPanels[1]), 0);
    QCOMPARE(watch.paints.value(form.sbPanels[2]), 0);

    statusPainted.clear();
    // Running the loop after the open must not paint the status text again nor ask the status bar
    // for a new layout.
    QCoreApplication::processEvents();
    QCOMPARE(statusPainted, QStringList{});
    QCOMPARE(watch.layoutRequests, 0);
    // The viewport does repaint for the new rows, but never in the area the fixed view covers.
    QVERIFY(watch.paints.value(viewport) > 0);
    QVERIFY2(!watch.region.intersects(underFixed),
             qPrintable(QStringLiteral("painted under the fixed view: %1 x %2 at %3")
                            .arg(watch.region.intersected(underFixed).boundingRect().width())
                            .arg(watch.region.intersected(underFixed).boundingRect().height())
                            .arg(watch.region.intersected(underFixed).boundingRect().x())));
    QCOMPARE(form.sbPanels[0]->text(), QStringLiteral("File loaded"));
}

void TestMainWindow::applicationTitleAndFullStop_data() {
    // A full stop is added after a letter, digit, quote or slash, and an ending '!', ')' or '.' is
    // left as it is.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << QStringLiteral("File not found") << QStringLiteral("File not found.");
    QTest::newRow("digit") << QStringLiteral("I/O error 5") << QStringLiteral("I/O error 5.");
    QTest::newRow("quote") << QStringLiteral("'x' is not a valid integer value")
                           << QStringLiteral("'x' is not a valid integer value.");
    QTest::newRow("bang") << QStringLiteral("Stop!") << QStringLiteral("Stop!");
    QTest::newRow("paren") << QStringLiteral("(x)") << QStringLiteral("(x)");
    QTest::newRow("full stop") << QStringLiteral("Done.") << QStringLiteral("Done.");
    QTest::newRow("slash") << QStringLiteral("a/") << QStringLiteral("a/.");
}

void TestMainWindow::applicationTitleAndFullStop() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // The title keeps the first letter upper case and lowers the rest; for a path, the folders and
    // everything from the first dot go, so both inputs give "Darveleditor".
    QCOMPARE(Msg::TitleFromProgramName(QStringLiteral("DarvelEditor")), QStringLiteral("Darveleditor"));
    QCOMPARE(Msg::TitleFromProgramName(QStringLiteral("/opt/x/DARVELEDITOR.bin.1")), QStringLiteral("Darveleditor"));
    QCOMPARE(Msg::ApplicationTitle(), QStringLiteral("Darveleditor"));
    QCOMPARE(Msg::WithFullStop(text), shown);
}

void TestMainWindow::uncaughtErrorGoesToDefaultErrorBox() {
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    // With no file loaded the model has one row, so row 5 does not exist; the zero timer runs the
    // call from the event loop, where the error leaves the slot.
    QTimer::singleShot(0, &form, [&form] { form.SetRow(5); });  // no such row
    // QTRY_COMPARE keeps the loop running until the error box has been shown.
    QTRY_COMPARE(script.Shown().size(), size_t(1));
    QCOMPARE(script.Shown().at(0).title, QStringLiteral("Darveleditor"));
    QCOMPARE(script.Shown().at(0).text, QStringLiteral("Grid index out of range."));
    QCOMPARE(script.Shown().at(0).icon, QMessageBox::Critical);
    QVERIFY(form.isVisible());  // the program carries on
}

void TestMainWindow::clockShowsLocalTimeWithoutZone() {
    TForm1 form;
    QCOMPARE(form.Timer1->interval(), 1000);
    QVERIFY(form.Timer1->isActive());
    // Called directly so panel 2 holds the time now, without waiting a second for the timer.
    form.Timer1Timer();
    const QString shown = form.StatusPanelText(2);
    const QTime parsed = QLocale().toTime(shown, LongTimeFormatWithoutZone(QLocale()));
    QVERIFY2(parsed.isValid(), qPrintable(shown));
    // Two seconds of slack cover a second boundary passing between the tick and this check.
    QVERIFY(qAbs(parsed.secsTo(QTime::currentTime())) <= 2);

    // For each locale the format, after quoted literals are removed, must contain no 't', which is
    // the zone in Qt time formats, must contain minutes and seconds, and must have no spaces at
    // either end.
    for (const char* name : {"C", "en_US", "de_DE", "fr_FR", "ja_JP", "zh_CN"}) {
        const QLocale l{QString::fromLatin1(name)};
        const QString f = LongTimeFormatWithoutZone(l);
        QString outside;  // the format outside quoted literals
        bool quoted = false;
        for (QChar c : f) {
            // A quote toggles quoting; a doubled quote, standing for a literal quote, toggles
            // twice and leaves the state as it was.
            if (c == QLatin1Char('\''))
                quoted = !quoted;
            else if (!quoted)
                outside.append(c);
        }
        QVERIFY2(!outside.contains(QLatin1Char('t')), qPrintable(f));
        QVERIFY2(outside.contains(QLatin1String("mm")) && outside.contains(QLatin1String("ss")), qPrintable(f));
        QCOMPARE(f, f.trimmed());
    }
}

void TestMainWindow::escapeClosesFromEveryControl_data() {
    // The three places that can hold focus when Esc is pressed: the editor box, the grid and the
    // grid's in-place editor.
    QTest::addColumn<QString>("where");
    QTest::newRow("editor box") << QStringLiteral("Memo1");
    QTest::newRow("grid") << QStringLiteral("StringGrid1");
    QTest::newRow("in-place editor") << QStringLiteral("StringGrid1Editor");
}

void TestMainWindow::escapeClosesFromEveryControl() {
    QFETCH(QString, where);
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(5)));
    QWidget* target = nullptr;
    if (where == QLatin1String("Memo1")) {
        target = form.Memo1;
        QTest::keyClicks(target, "abc");  // typing without Validate changes no cell
    } else if (where == QLatin1String("StringGrid1")) {
        target = form.StringGrid1;
    } else {
        // F2 opens the grid's in-place editor, which then takes the key.
        QTest::keyClick(form.StringGrid1, Qt::Key_F2);
        target = form.StringGrid1->Editor();
    }
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
    // No unsaved-changes box appears because nothing reached the table.
    QCOMPARE(script.Count(QStringLiteral("UnsavedChangesBox")), 0);
}

void TestMainWindow::escapeInOtherWindowDoesNotClose() {
    TForm1 form;
    TfrmSearch search(&form);
    form.SetWindows(&search, nullptr, nullptr);
    form.show();
    search.show();
    // Esc in the search window is its own; the main window stays open.
    QTest::keyClick(&search, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    search.close();
}

void TestMainWindow::unsavedChangesAskBeforeClosing() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(5)));
    // Selects the text cell of row 2; Ctrl+End and "!" add to the end of its text, and Validate
    // writes the box into the cell.
    uitest::PressTextCell(form, 2);
    QTest::keyClick(form.Memo1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form.Memo1, "!");
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    QVERIFY(form.HasUnsavedChanges());
    script.Clear();

    // Staying (the default answer) keeps everything.
    QTest::keyClick(form.Memo1, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // With no answer queued the box takes its default button, which keeps the window open.
    QCOMPARE(script.Shown().size(), size_t(1));
    const uitest::ShownDialog& box = script.Shown().at(0);
    QCOMPARE(box.objectName, QStringLiteral("UnsavedChangesBox"));
    QCOMPARE(box.title, QStringLiteral("Darveleditor"));
    QCOMPARE(box.buttons.size(), size_t(2));
    QCOMPARE(form.Table().Cells(3, 2), std::string("Text 2!"));
    QCOMPARE(form.MemoBytes(), std::string("Text 2!"));

    // The Exit button and the window's close ask too.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY(form.isVisible());
    form.close();
    QVERIFY(form.isVisible());
    // Three boxes so far: one each for Esc, the Exit button and close().
    QCOMPARE(script.Count(QStringLiteral("UnsavedChangesBox")), 3);

    // Once saved, closing asks nothing.
    script.QueueFile(dir.Path(QStringLiteral("saved.def")));
    // Saving under a new name clears the unsaved state, so Exit closes at once.
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QVERIFY(!form.HasUnsavedChanges());
    script.Clear();
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QVERIFY(script.Shown().empty());

    // Quitting without saving.
    TForm1 other;
    other.show();
    uitest::OpenThroughWindow(other, script, dir.WriteDef(QStringLiteral("b.def"), uitest::NumberedStrings(5)));
    QTest::keyClick(other.StringGrid1, Qt::Key_X);  // the in-place editor writes the cell
    QVERIFY(other.HasUnsavedChanges());
    // The answer is picked by the button's text.
    script.QueueButton(QStringLiteral("Quit without saving"));
    QTest::keyClick(other.StringGrid1->Editor(), Qt::Key_Escape);
    QVERIFY(!other.isVisible());
    QCOMPARE(script.Count(QStringLiteral("UnsavedChangesBox")), 1);
}

void TestMainWindow::closingClosesOtherWindows() {
    TForm1 form;
    TfrmSearch search(&form);
    TfrmImport import(&form);
    form.SetWindows(&search, nullptr, &import);
    form.show();
    search.show();
    import.show();
    // Exit also hides every window registered through SetWindows.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QVERIFY(!search.isVisible());
    QVERIFY(!import.isVisible());
}

// Torn down while shown, with unsaved changes, the in-place editor open and
// the other windows already gone: nothing is asked, nothing reads freed memory
// (the sanitizer build runs this too).
void TestMainWindow::destroyedWhileShownAndEditing() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    // Created on the heap so the order of deletion is chosen here: the children go first, and
    // deleting a QObject child removes it from its parent, so the form does not delete them again.
    auto* form = new TForm1;
    auto* search = new TfrmSearch(form);
    auto* import = new TfrmImport(form);
    form->SetWindows(search, nullptr, import);
    form->show();
    uitest::OpenThroughWindow(*form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(5)));
    uitest::PressTextCell(*form, 3);
    QTest::keyClick(form->StringGrid1, Qt::Key_F2);
    QVERIFY(form->StringGrid1->Editor());
    QTest::keyClicks(form->StringGrid1->Editor(), "x");
    // Typing in the in-place editor writes the cell at once, so the table already holds "Text 3x"
    // and counts as changed.
    QCOMPARE(form->Table().Cells(3, 3), std::string("Text 3x"));
    QVERIFY(form->HasUnsavedChanges());
    search->show();
    delete search;
    delete import;
    script.Clear();
    delete form;
    // Deleting the form showed no modal, not even the unsaved-changes box.
    QCOMPARE(script.Shown().size(), size_t(0));
}

void TestMainWindow::splashOnFirstActivationOnlyAndAbout() {
    uitest::ModalScript script;
    TForm1 form;
    TForm3 splash(&form, 10 * 60000);
    form.SetWindows(nullptr, &splash, nullptr);
    form.show();
    auto activate = [&form] {
        // The activation event is sent directly, so each call counts as an activation without a
        // window manager.
        QEvent e(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &e);
    };
    activate();
    // The second activation comes before the event loop has shown the splash and must not queue a
    // second one.
    activate();  // while the splash is about to show: nothing more
    // The splash is shown later from the event loop, so the count is awaited.
    QTRY_COMPARE(script.Count(QStringLiteral("Form3")), 1);
    activate();
    QCoreApplication::processEvents();
    // An activation after the splash has been shown does not bring it back.
    QCOMPARE(script.Count(QStringLiteral("Form3")), 1);

    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    // The About button shows the same splash form again, whatever activations came before.
    QCOMPARE(script.Count(QStringLiteral("Form3")), 2);
}

void TestMainWindow::searchButtonShowsSearchWindow() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    TfrmSearch search(&form);
    form.SetWindows(&search, nullptr, nullptr);
    form.show();
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("a.def"), uitest::NumberedStrings(5)));
    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);
    QVERIFY(search.isVisible());
    // The search window is not modal, and a second click brings no second window.
    QVERIFY(!search.isModal());
    QTest::mouseClick(form.SpeedButton6, Qt::LeftButton);  // already shown: raised, still one window
    QVERIFY(search.isVisible());
    // Only the open dialog passed through the modal record, so the search window is not run as a
    // modal.
    QCOMPARE(script.Shown().size(), size_t(1));
    search.close();
}

// A file whose texts held bytes the reader leaves out: the window says how
// many in how many texts, in status panel 1, with no box to dismiss; panel 0
// keeps "File loaded". 0xFF, CR and LF are letters and line breaks, kept.
void TestMainWindow::droppedBytesSaidOnceInStatusPanel() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    const QString usual = QStringLiteral("Darvel def file editor v2.1");
    QCOMPARE(form.StatusPanelText(1), usual);
    // Text 2 loses the tab and \x01 (2 bytes) and text 4 loses \x07 (1 byte): 3 bytes in 2 texts,
    // while \xff and CR and LF are kept.
    std::vector<DefString> strings{{1, "Nova\xff igra"},
                                   {2, "tab\there\x01"},
                                   {3, "line\r\nbreak\rlone\nlone"},
                                   {4, "bell\x07"},
                                   {5, "EndOfFile!"}};
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("dropped.def"), strings));
    QCOMPARE(script.Shown().size(), size_t(1));  // only the open dialog
    QCOMPARE(form.StatusPanelText(0), QStringLiteral("File loaded"));
    const QString said = form.StatusPanelText(1);
    QVERIFY2(said.startsWith(QStringLiteral("3 bytes dropped in 2 texts")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("v2.1")), qPrintable(said));
    // Panel 1 gets a tooltip while it reports dropped bytes.
    QVERIFY(!form.sbPanels[1]->toolTip().isEmpty());
    QCOMPARE(std::string(form.Table().Cells(3, 1)), std::string("Nova\xff igra"));
    QCOMPARE(std::string(form.Table().Cells(3, 2)), std::string("tabhere"));
    QCOMPARE(std::string(form.Table().Cells(3, 3)), std::string("line\r\nbreak\rlone\nlone"));
    QCOMPARE(std::string(form.Table().Cells(3, 4)), std::string("bell"));

    // One byte in one text is said in the singular; a clean file brings the
    // usual line back.
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("one.def"), {{1, "a\x14"}}));
    QVERIFY2(form.StatusPanelText(1).startsWith(QStringLiteral("1 byte dropped in 1 text ")),
             qPrintable(form.StatusPanelText(1)));
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("clean.def"), uitest::NumberedStrings(3)));
    // A file with nothing dropped restores the usual panel 1 text and clears the tooltip.
    QCOMPARE(form.StatusPanelText(1), usual);
    QVERIFY(form.sbPanels[1]->toolTip().isEmpty());
    QCOMPARE(script.Shown().size(), size_t(3));  // the three open dialogs, nothing else
}

// The title names the file and shows the changed mark while the table has
// changes not saved, whichever way they came and went.
void TestMainWindow::titleNamesFileAndChangedMark() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    form.show();
    const QString program = QStringLiteral("Darvel def file editor");
    auto shown = [&form] {
        // What a window manager shows: the [*] becomes the mark or nothing.
        QString t = form.windowTitle();
        // Qt replaces [*] with the platform's mark when the window is modified and with nothing
        // otherwise; this lambda does the same so the test sees one title.
        return t.replace(QStringLiteral("[*]"), form.isWindowModified() ? QStringLiteral("*") : QString());
    };
    QCOMPARE(shown(), program);
    QVERIFY(!form.isWindowModified());

    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("menu.def"), uitest::NumberedStrings(4)));
    // With a file open, the title shows the file name, an en dash and the program line.
    QCOMPARE(shown(), QStringLiteral("menu.def \u2013 ") + program);

    // An edit in the box, validated.
    form.SetRow(2);
    form.Memo1->setPlainText(QStringLiteral("changed"));
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    QVERIFY(form.isWindowModified());
    // The mark goes right after the file name.
    QCOMPARE(shown(), QStringLiteral("menu.def* \u2013 ") + program);

    // Saved under another name: the title names that file, unmarked.
    const QString out = dir.Path(QStringLiteral("saved.def"));
    script.QueueFile(out);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QCOMPARE(shown(), QStringLiteral("saved.def \u2013 ") + program);

    // An edit in the cell, then the import's write: marked each time.
    QTest::keyClick(form.StringGrid1, Qt::Key_F2);
    QVERIFY(form.StringGrid1->Editor());
    QTest::keyClicks(form.StringGrid1->Editor(), "x");
    QTest::keyClick(form.StringGrid1->Editor(), Qt::Key_Return);
    QVERIFY(form.isWindowModified());
    script.QueueFile(out);
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    QVERIFY(!form.isWindowModified());
    // The import writes the cell directly and then tells the form which rows changed, here row 3
    // only.
    form.Table().SetCells(3, 3, "imported");
    form.TextsChanged(3, 3);
    QVERIFY(form.isWindowModified());

    // A failed Open changes nothing; Open over the changes, let go, clears it.
    script.QueueButton(QStringLiteral("Open without saving"));
    uitest::OpenThroughWindow(form, script, dir.Path(QStringLiteral("missing.def")));
    QCOMPARE(shown(), QStringLiteral("saved.def* \u2013 ") + program);
    script.QueueButton(QStringLiteral("Open without saving"));
    // This time the open succeeds, replacing the changed table, so the mark is gone.
    uitest::OpenThroughWindow(form, script, dir.WriteDef(QStringLiteral("next.def"), uitest::NumberedStrings(2)));
    QCOMPARE(shown(), QStringLiteral("next.def \u2013 ") + program);
    QVERIFY(!form.HasUnsavedChanges());
}

DARVEL_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"

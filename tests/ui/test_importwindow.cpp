// SPDX-License-Identifier: GPL-3.0-or-later
// The import window, offscreen: layout, button placement, the selection rules
// after a read, and Import / Cancel through real clicks against a main window.

#include <stdexcept>
#include <string>
#include <vector>

#include <QFrame>
#include <QHeaderView>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "Application.h"
#include "MainWindowGrid.h"
#include "Modal.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"

namespace {

// A table as the reader leaves it, texts "<prefix><row>".
TStringTable MakeTable(const std::vector<std::string>& ids, const std::string& prefix) {
    // One row per ID plus row 0 for the column titles, which the import grid later shows as its
    // header labels. For example, ids {"3", "5"} with prefix "I" give three rows, and the texts
    // are "I1" and "I2".
    TStringTable t(static_cast<int>(ids.size()) + 1);
    t.SetCells(0, 0, "Str.No");
    t.SetCells(1, 0, "StringID");
    t.SetCells(2, 0, "StringPos");
    t.SetCells(3, 0, "String Text");
    for (int r = 1; r <= static_cast<int>(ids.size()); ++r) {
        // Str.No is the padded row ordinal; row 4 reads "0004" in the import grid.
        t.SetCells(0, r, PaddedOrdinal(r));
        t.SetCells(1, r, ids[static_cast<size_t>(r - 1)]);
        t.SetCells(2, r, "0");
        // The text is numbered by row, not by StringID. So an import of IDs 3 and 5 writes "I1"
        // and "I2" into the main rows holding those IDs.
        t.SetCells(3, r, prefix + std::to_string(r));
    }
    return t;
}

// Consecutive decimal IDs: Ids(10, 4) gives "10" to "13", so the fourth row's StringID is "13".
std::vector<std::string> Ids(int first, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(std::to_string(first + i));
    return ids;
}

// Row 0 is skipped because it holds titles, not texts. Only column 3 is taken, so two tables
// compare by texts alone.
std::vector<std::string> Texts(const TStringTable& t) {
    std::vector<std::string> out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(3, r));
    return out;
}

// The main window with its table set as a load would leave it.
void SetMainTable(TForm1& form1, const TStringTable& table) {
    // A copy is handed over, so the caller's table is left as it was whatever ReplaceTable does
    // with its argument; several tests compare against it afterwards.
    TStringTable copy = table;
    form1.Model->ReplaceTable(copy);
}

// top and bottom bound the contiguous selection, and current is the current row. All three are
// table rows, so the first data row is 1. The defaulted == lets QCOMPARE compare whole selections.
struct Selection {
    int top, bottom, current;
    bool operator==(const Selection&) const = default;
};

Selection SelectionOf(const TfrmImport& w) { return {w.SelectionTop(), w.SelectionBottom(), w.CurrentRow()}; }

// QCOMPARE finds this overload by argument-dependent lookup, so a failed Selection comparison
// prints, for example, "rows 2..4, current 2". QTest frees the returned string.
char* toString(const Selection& s) {
    return QTest::toString(QStringLiteral("rows %1..%2, current %3").arg(s.top).arg(s.bottom).arg(s.current));
}

}  // namespace

// Each test slot runs between init and cleanup, so every test gets a fresh temporary directory and
// the message-box runner.
class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutBeforeTheFirstRead();
    void buttonsFollowTheWidth_data();
    void buttonsFollowTheWidth();
    void firstReadShowsTheFileWithRowOneSelected();
    void sameSizeReadKeepsTheSelection();
    void otherSizeReadShrinksToTheCurrentRow_data();
    void otherSizeReadShrinksToTheCurrentRow();
    void keyboardMovesTheCurrentRow();
    void failedReadChangesNothing();

    void importCopiesMatchingTextsAndCloses();
    void importCaptionCountsSteps();
    void importStopsOnABadStringId();
    void importOfAllRowsAfterSelectAll();
    void importFromAFileWithoutStrings();
    void cancelAndCloseChangeNothing();
    void escapeDoesNothing();

    // Through the main window: Open, its Import button, status panel 0, grid.
    void importCommandCopiesAndReportsTheTextsCopied();
    void importReadSaysWhatItDropped();
    void importCommandCancelledOrFailedShowsNothing();
    void importIntoAnOpenInPlaceEditor();

private:
    // Writes a def file of the given IDs (texts "<prefix><row>").
    QString WriteDef(const std::vector<std::string>& ids, const std::string& prefix);
    QPoint RowCentre(TfrmImport& w, int tableRow);
    void ClickRow(TfrmImport& w, int tableRow, Qt::KeyboardModifiers mods = {});
    void DragRows(TfrmImport& w, int fromRow, int toRow);

    // Recreated by init for every test function and removed by cleanup, together with every file
    // written into it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Counts the files written so far, so each WriteDef call gets a new name: f1.def, then f2.def.
    // Two reads in one test therefore never share a path.
    int files_ = 0;
    // Filled by the runner set in init. It stays empty unless a QMessageBox is run through Modal.
    QStringList errors_;  // texts of the default error boxes shown
};

void TestImportWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    errors_.clear();
    // Every dialog run through Modal returns Rejected at once without being shown. Message boxes
    // leave their text in errors_, which is how a failed import's error text is checked.
    Modal::SetRunner([this](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            errors_ << box->text();
        return int(QDialog::Rejected);
    });
}

void TestImportWindow::cleanup() {
    // An empty runner is put back, so no test's capture outlives it.
    Modal::SetRunner({});
    dir_.reset();
}

QString TestImportWindow::WriteDef(const std::vector<std::string>& ids, const std::string& prefix) {
    // Incremented before use, so the first file of a test is f1.def.
    const QString path = dir_->filePath(QStringLiteral("f%1.def").arg(++files_));
    NullProgressDisplay none;
    // The file is written by the same SaveToFile used elsewhere, with progress sent nowhere. What
    // the window reads is exactly MakeTable's content.
    SaveToFile(path.toStdString(), MakeTable(ids, prefix), none);
    return path;
}

QPoint TestImportWindow::RowCentre(TfrmImport& w, int tableRow) {
    // Model row tableRow - 1 shows table row tableRow, because table row 0 becomes the horizontal
    // header. Column 1 is any cell of the row; with SelectRows a press there selects the whole
    // row.
    const QModelIndex index = w.sgImport->model()->index(tableRow - 1, 1);
    // The row is scrolled into view first, so the centre point lies inside the viewport even for
    // rows below the visible part.
    w.sgImport->scrollTo(index);
    return w.sgImport->visualRect(index).center();
}

void TestImportWindow::ClickRow(TfrmImport& w, int tableRow, Qt::KeyboardModifiers mods) {
    // With ShiftModifier, the click extends the selection from the current row to this one. After
    // a read, the current row is 1, so a Shift-click on row 2 selects rows 1..2.
    QTest::mouseClick(w.sgImport->viewport(), Qt::LeftButton, mods, RowCentre(w, tableRow));
}

void TestImportWindow::DragRows(TfrmImport& w, int fromRow, int toRow) {
    QWidget* viewport = w.sgImport->viewport();
    const QPoint from = RowCentre(w, fromRow);
    const QPoint to = RowCentre(w, toRow);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move is sent as a QMouseEvent whose buttons include LeftButton, so the view takes it as
    // a drag from the pressed row. DragRows(w, 6, 3) ends with rows 3..6 selected and row 6
    // current.
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

void TestImportWindow::layoutBeforeTheFirstRead() {
    TForm1 form1;
    TfrmImport w(&form1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings"));
    QCOMPARE(w.size(), QSize(586, 381));
    QCOMPARE(w.minimumSize(), QSize(400, 200));
    QVERIFY(w.isWindow());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(w.windowModality(), Qt::NonModal);
    QCOMPARE(w.font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(w.font().pixelSize(), 13);
    QVERIFY(w.font().bold());
    QVERIFY(!w.isVisible());

    auto* grid = w.findChild<QTableView*>(QStringLiteral("sgImport"));
    QVERIFY(grid);
    QCOMPARE(grid, w.sgImport);
    // Before any read, the grid shows four blank rows under blank headers. The window's table then
    // counts five rows with its title row, as the failed-read and cancelled-import tests check.
    QCOMPARE(grid->model()->rowCount(), 4);
    QCOMPARE(grid->model()->columnCount(), 4);
    const int widths[] = {64, 64, 64, 349};
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(grid->columnWidth(c), widths[c]);
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), QString());
        for (int r = 0; r < 4; ++r)
            QCOMPARE(grid->model()->index(r, c).data().toString(), QString());
    }
    for (int r = 0; r < 4; ++r)
        QCOMPARE(grid->rowHeight(r), 17);
    QCOMPARE(grid->horizontalHeader()->height(), 17);
    QVERIFY(!grid->verticalHeader()->isVisible());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(grid->showGrid());
    // Before any read, the first row is both the selection and the current row.
    QCOMPARE(SelectionOf(w), (Selection{1, 1, 1}));

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* panel = w.findChild<QFrame*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->height(), 43);
    // QRect::bottom is inclusive, so a panel flush with the window's lower edge ends at height -
    // 1.
    QCOMPARE(panel->geometry().bottom(), w.height() - 1);
    QCOMPARE(panel->width(), w.width());
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);
    // The grid fills everything above the 43-pixel panel: 338 pixels high at the starting size of
    // 381.
    QCOMPARE(grid->geometry(), QRect(0, 0, w.width(), w.height() - 43));

    const std::pair<const char*, QString> buttons[] = {{"btnImport", QStringLiteral("Import")},
                                                       {"btnCancel", QStringLiteral("Cancel")}};
    for (const auto& [name, caption] : buttons) {
        auto* b = panel->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(b, name);
        QCOMPARE(b->text(), caption);
        QCOMPARE(b->size(), QSize(100, 40));
        QCOMPARE(b->y(), 1);
        QVERIFY(b->autoRaise());
        // A non-null pixmap at 24×24 shows each button carries an icon.
        QVERIFY(!b->icon().pixmap(24, 24).isNull());
    }
}

// The expected left edges fit third = width / 3, rounded down, with Import at third - 100 and
// Cancel at 2 × third. Width 701 gives a third of 233, so 133 and 466, which is the rounded-down
// case. Width 400 gives 33 and 266.
void TestImportWindow::buttonsFollowTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("importLeft");
    QTest::addColumn<int>("cancelLeft");
    QTest::newRow("start") << 586 << 95 << 390;
    QTest::newRow("wider") << 800 << 166 << 532;
    QTest::newRow("rounded down") << 701 << 133 << 466;
    QTest::newRow("minimum") << 400 << 33 << 266;
}

void TestImportWindow::buttonsFollowTheWidth() {
    QFETCH(int, width);
    QFETCH(int, importLeft);
    QFETCH(int, cancelLeft);
    TForm1 form1;
    TfrmImport w(&form1);
    // ReadImportFile shows the window itself, so the test only waits for it to be exposed.
    w.ReadImportFile(WriteDef(Ids(1, 3), "I").toStdString(), form1.Progress());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Placed on first showing already.
    QCOMPARE(w.btnImport->x(), 95);
    QCOMPARE(w.btnCancel->x(), 390);
    w.resize(width, 381);
    QCOMPARE(w.width(), width);
    QCOMPARE(w.btnImport->x(), importLeft);
    QCOMPARE(w.btnCancel->x(), cancelLeft);
    // Smaller than the minimum is refused.
    w.resize(300, 100);
    QCOMPARE(w.size(), QSize(400, 200));
    QCOMPARE(w.btnImport->x(), 33);
}

void TestImportWindow::firstReadShowsTheFileWithRowOneSelected() {
    TForm1 form1;
    TfrmImport w(&form1);
    // The user had picked rows before any file was there.
    w.show();
    // A selection made while the grid still shows its blank rows must not survive into the first
    // read.
    ClickRow(w, 2);
    ClickRow(w, 4, Qt::ShiftModifier);
    QCOMPARE(SelectionOf(w), (Selection{2, 4, 2}));
    w.hide();

    // IDs 10..13 give four rows; the fourth reads "0004", "13" and "I4" below.
    w.ReadImportFile(WriteDef(Ids(10, 4), "I").toStdString(), form1.Progress());
    QVERIFY(w.isVisible());
    QCOMPARE(SelectionOf(w), (Selection{1, 1, 1}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings"));
    QAbstractItemModel* model = w.sgImport->model();
    QCOMPARE(model->rowCount(), 4);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Str.No"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("String Text"));
    QCOMPARE(model->index(3, 0).data().toString(), QStringLiteral("0004"));
    QCOMPARE(model->index(3, 1).data().toString(), QStringLiteral("13"));
    QCOMPARE(model->index(3, 3).data().toString(), QStringLiteral("I4"));
    QCOMPARE(w.sgImport->selectionModel()->selectedRows().size(), 1);
    // Centred on the desktop.
    const QRect screen = w.screen()->availableGeometry();
    // A tolerance of one pixel allows for rounding when halving odd sizes.
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 1);
}

void TestImportWindow::sameSizeReadKeepsTheSelection() {
    TForm1 form1;
    TfrmImport w(&form1);
    w.ReadImportFile(WriteDef(Ids(1, 8), "A").toStdString(), form1.Progress());
    // The drag starts at row 6, so row 6 stays current while rows 3..6 are selected.
    DragRows(w, 6, 3);
    QCOMPARE(SelectionOf(w), (Selection{3, 6, 6}));
    w.close();

    // The second file also has eight rows, so the selection of rows 3..6 with row 6 current
    // carries over, though the path and texts differ.
    w.ReadImportFile(WriteDef(Ids(100, 8), "B").toStdString(), form1.Progress());
    QCOMPARE(SelectionOf(w), (Selection{3, 6, 6}));
    QCOMPARE(w.Table().Cells(3, 8), "B8");
    QCOMPARE(w.sgImport->selectionModel()->selectedRows().size(), 4);

    // A read while the window is open: it stays open, the selection too.
    QVERIFY(w.isVisible());
    // The window is still visible here, because the first read's window was shown again by the
    // second read.
    w.ReadImportFile(WriteDef(Ids(200, 8), "C").toStdString(), form1.Progress());
    QVERIFY(w.isVisible());
    QCOMPARE(w.Table().Cells(1, 1), "200");
    QCOMPARE(SelectionOf(w), (Selection{3, 6, 6}));
}

// In each case, "from" is pressed first and "to" ends the Shift-click or drag, so "from" stays
// current. The new file's size differs from 8 rows, and the selection shrinks to the single
// current row. If that row is past the new end, it becomes the last row, as in 6 → 3 for a
// three-row file.
void TestImportWindow::otherSizeReadShrinksToTheCurrentRow_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("drag");
    QTest::addColumn<int>("newCount");
    QTest::addColumn<int>("row");
    QTest::newRow("shift-click, larger file") << 2 << 5 << false << 12 << 2;
    QTest::newRow("drag upwards, larger file") << 7 << 4 << true << 9 << 7;
    QTest::newRow("current row gone: moved up to the new last row") << 6 << 8 << false << 3 << 3;
    QTest::newRow("current row still there in a smaller file") << 2 << 7 << true << 5 << 2;
}

void TestImportWindow::otherSizeReadShrinksToTheCurrentRow() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, drag);
    QFETCH(int, newCount);
    QFETCH(int, row);
    TForm1 form1;
    TfrmImport w(&form1);
    w.ReadImportFile(WriteDef(Ids(1, 8), "A").toStdString(), form1.Progress());
    if (drag) {
        DragRows(w, from, to);
    } else {
        ClickRow(w, from);
        ClickRow(w, to, Qt::ShiftModifier);
    }
    // Whether by Shift-click or by drag, the range runs from min to max, and the row first pressed
    // stays current.
    QCOMPARE(SelectionOf(w), (Selection{std::min(from, to), std::max(from, to), from}));

    w.ReadImportFile(WriteDef(Ids(1, newCount), "B").toStdString(), form1.Progress());
    QCOMPARE(w.sgImport->model()->rowCount(), newCount);
    QCOMPARE(SelectionOf(w), (Selection{row, row, row}));
    // Besides the window's own report, the view's selection model holds exactly one row, at model
    // row row - 1.
    const QModelIndexList rows = w.sgImport->selectionModel()->selectedRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.front().row(), row - 1);
}

void TestImportWindow::keyboardMovesTheCurrentRow() {
    TForm1 form1;
    TfrmImport w(&form1);
    w.ReadImportFile(WriteDef(Ids(1, 8), "A").toStdString(), form1.Progress());
    ClickRow(w, 2);
    // A press below the last row changes nothing.
    QTest::mouseClick(w.sgImport->viewport(), Qt::LeftButton, {}, QPoint(20, w.sgImport->viewport()->height() - 3));
    QCOMPARE(SelectionOf(w), (Selection{2, 2, 2}));
    QTest::keyClick(w.sgImport, Qt::Key_Down);
    // Down moves the current row from 2 to 3. Shift+Down extends the selection to 4 and makes 4
    // current.
    QTest::keyClick(w.sgImport, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(SelectionOf(w), (Selection{3, 4, 4}));

    // A ten-row file differs from eight, so only current row 4 stays selected.
    w.ReadImportFile(WriteDef(Ids(1, 10), "B").toStdString(), form1.Progress());
    QCOMPARE(SelectionOf(w), (Selection{4, 4, 4}));
}

void TestImportWindow::failedReadChangesNothing() {
    TForm1 form1;
    TfrmImport w(&form1);
    // Before the window was ever shown: it stays hidden.
    QVERIFY_THROWS_EXCEPTION(DefFileError,
                             w.ReadImportFile(dir_->filePath(QStringLiteral("missing.def")).toStdString(),
                                              form1.Progress()));
    QVERIFY(!w.isVisible());
    // The failed read left the blank pre-read table of five rows in place.
    QCOMPARE(w.Table().RowCount(), 5);

    w.ReadImportFile(WriteDef(Ids(1, 6), "A").toStdString(), form1.Progress());
    ClickRow(w, 2);
    ClickRow(w, 5, Qt::ShiftModifier);
    w.close();
    const QString bad = dir_->filePath(QStringLiteral("short.def"));
    {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A three-byte file, too short for the reader, so the read fails partway.
        f.write("\x03\x00\x00", 3);
    }
    try {
        w.ReadImportFile(bad.toStdString(), form1.Progress());
        // Reached only if the read returned without throwing.
        QFAIL("no error");
    } catch (const DefFileError& e) {
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Read beyond end of file"));
    }
    QVERIFY(!w.isVisible());
    // The table, row count and selection of the last good read all survive the failed read, and
    // the window is not shown again.
    QCOMPARE(Texts(w.Table()), Texts(MakeTable(Ids(1, 6), "A")));
    QCOMPARE(w.sgImport->model()->rowCount(), 6);
    QCOMPARE(SelectionOf(w), (Selection{2, 5, 2}));
}

void TestImportWindow::importCopiesMatchingTextsAndCloses() {
    TForm1 form1;
    TfrmImport w(&form1);
    // Main IDs 1, 2, 3 and 5 hold texts M1..M4.
    SetMainTable(form1, MakeTable({"1", "2", "3", "5"}, "M"));
    w.ReadImportFile(WriteDef({"3", "5"}, "I").toStdString(), form1.Progress());
    // After a read, row 1 is current, so this selects rows 1..2 with row 1 current.
    ClickRow(w, 2, Qt::ShiftModifier);
    QCOMPARE(SelectionOf(w), (Selection{1, 2, 1}));
    QSignalSpy captions(&w, &QWidget::windowTitleChanged);

    QTest::mouseClick(w.btnImport, Qt::LeftButton);

    QVERIFY(!w.isVisible());
    // ID 3 is main row 3 and ID 5 is main row 4, so those two take I1 and I2. Rows 1 and 2 have no
    // matching import row.
    QCOMPARE(Texts(form1.Table()), (std::vector<std::string>{"M1", "M2", "I1", "I2"}));
    // Three steps, one caption; it stays after the window has closed.
    QCOMPARE(captions.size(), 1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings   - 0 strings examined..."));
    QVERIFY(errors_.isEmpty());
    // The import table is only read.
    QCOMPARE(Texts(w.Table()), (std::vector<std::string>{"I1", "I2"}));
}

// Captions appear at 0, 100 and 200 rows examined. 250 main rows never reach 300, so exactly three
// captions are emitted.
void TestImportWindow::importCaptionCountsSteps() {
    TForm1 form1;
    TfrmImport w(&form1);
    // 250 main rows below the one import ID: one step each, no copy.
    SetMainTable(form1, MakeTable(Ids(1, 250), "M"));
    // ID 100000 matches no main ID from 1 to 250, so nothing is copied.
    w.ReadImportFile(WriteDef({"100000"}, "I").toStdString(), form1.Progress());
    QSignalSpy captions(&w, &QWidget::windowTitleChanged);
    QTest::mouseClick(w.btnImport, Qt::LeftButton);
    QCOMPARE(captions.size(), 3);
    QCOMPARE(captions.at(0).at(0).toString(), QStringLiteral("Import strings   - 0 strings examined..."));
    QCOMPARE(captions.at(1).at(0).toString(), QStringLiteral("Import strings   - 100 strings examined..."));
    QCOMPARE(captions.at(2).at(0).toString(), QStringLiteral("Import strings   - 200 strings examined..."));
    QVERIFY(!w.isVisible());
    QCOMPARE(Texts(form1.Table()), Texts(MakeTable(Ids(1, 250), "M")));
}

void TestImportWindow::importStopsOnABadStringId() {
    TForm1 form1;
    TfrmImport w(&form1);
    // A main row with an empty StringID cell, as a failed read could leave it.
    TStringTable main = MakeTable({"1", "2", "", "4"}, "M");
    SetMainTable(form1, main);
    w.ReadImportFile(WriteDef(Ids(1, 4), "I").toStdString(), form1.Progress());
    ClickRow(w, 4, Qt::ShiftModifier);
    QCOMPARE(SelectionOf(w), (Selection{1, 4, 1}));

    QTest::mouseClick(w.btnImport, Qt::LeftButton);

    // The error arrives through the runner from init, which rejects the box at once.
    QCOMPARE(errors_, QStringList{QStringLiteral("'' is not a valid integer value.")});
    QVERIFY(w.isVisible());
    // Rows 1 and 2 were copied before the error, while rows 3 and 4 were not, though import ID 4
    // matches main row 4. The import stops at the bad row and does not roll back.
    QCOMPARE(Texts(form1.Table()), (std::vector<std::string>{"I1", "I2", "M3", "M4"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings   - 0 strings examined..."));
    // Cancel afterwards keeps what was copied.
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(Texts(form1.Table()), (std::vector<std::string>{"I1", "I2", "M3", "M4"}));
}

void TestImportWindow::importOfAllRowsAfterSelectAll() {
    TForm1 form1;
    TfrmImport w(&form1);
    // Negative IDs and zero are matched like any other IDs.
    SetMainTable(form1, MakeTable({"-5", "-1", "0", "7", "300"}, "M"));
    w.ReadImportFile(WriteDef({"-1", "0", "300", "301"}, "I").toStdString(), form1.Progress());
    QTest::keyClick(w.sgImport, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectionOf(w).top, 1);
    QCOMPARE(SelectionOf(w).bottom, 4);
    QTest::mouseClick(w.btnImport, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // -1, 0 and 300 match main rows 2, 3 and 5, which take I1, I2 and I3. Import ID 301 has no
    // main row, and main IDs -5 and 7 have no import row.
    QCOMPARE(Texts(form1.Table()), (std::vector<std::string>{"M1", "I1", "I2", "M4", "I3"}));
}

void TestImportWindow::importFromAFileWithoutStrings() {
    TForm1 form1;
    TfrmImport w(&form1);
    const TStringTable main = MakeTable(Ids(1, 3), "M");
    SetMainTable(form1, main);
    const QString empty = dir_->filePath(QStringLiteral("none.def"));
    {
        QFile f(empty);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An eight-byte file that the reader takes as holding no strings, as the row count of 0
        // below confirms.
        f.write(QByteArray(8, '\0'));
    }
    w.ReadImportFile(empty.toStdString(), form1.Progress());
    QVERIFY(w.isVisible());
    QCOMPARE(w.sgImport->model()->rowCount(), 0);
    // With no rows, the selection reports 0 for top, bottom and current.
    QCOMPARE(SelectionOf(w), (Selection{0, 0, 0}));
    QTest::mouseClick(w.btnImport, Qt::LeftButton);
    QVERIFY(errors_.isEmpty());
    QVERIFY(!w.isVisible());
    QCOMPARE(Texts(form1.Table()), Texts(main));
    // No caption was set, because no row was examined.
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings"));

    // The next file has rows again: its first row is selected.
    w.ReadImportFile(WriteDef(Ids(1, 3), "I").toStdString(), form1.Progress());
    QCOMPARE(SelectionOf(w), (Selection{1, 1, 1}));
}

void TestImportWindow::cancelAndCloseChangeNothing() {
    TForm1 form1;
    TfrmImport w(&form1);
    const TStringTable main = MakeTable(Ids(1, 5), "M");
    SetMainTable(form1, main);
    w.ReadImportFile(WriteDef(Ids(1, 5), "I").toStdString(), form1.Progress());
    // Rows 1..5 are selected, so an Import here would change every main row.
    ClickRow(w, 5, Qt::ShiftModifier);
    QSignalSpy captions(&w, &QWidget::windowTitleChanged);

    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(Texts(form1.Table()), Texts(main));

    // Shown again only through a read; the close control does the same.
    w.ReadImportFile(WriteDef(Ids(1, 5), "J").toStdString(), form1.Progress());
    // The same five-row size keeps rows 1..5 from before the cancel.
    QCOMPARE(SelectionOf(w), (Selection{1, 5, 1}));
    QVERIFY(w.close());
    QVERIFY(!w.isVisible());
    QCOMPARE(Texts(form1.Table()), Texts(main));
    QCOMPARE(captions.size(), 0);
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings"));
}

void TestImportWindow::escapeDoesNothing() {
    TForm1 form1;
    TfrmImport w(&form1);
    w.ReadImportFile(WriteDef(Ids(1, 3), "I").toStdString(), form1.Progress());
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Escape is tried both on the grid and on the window itself, and neither hides the window.
    QTest::keyClick(w.sgImport, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.isVisible());
}

namespace {

// The real main window, shown, with a def file opened through its Open
// command. The splash of its first activation has been answered.
struct MainWindow {
    // Declared first, so it is destroyed after form1 and import; members go in reverse order.
    uitest::ModalScript script;  // answers dialogs until both windows are gone
    TForm1 form1;
    TfrmImport import{&form1};

    MainWindow() {
        // Only the import window is given; the other two are left null.
        form1.SetWindows(nullptr, nullptr, &import);
        form1.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form1));
        // Pending events are delivered now, so whatever the first showing queues is dealt with
        // through script before any click.
        QCoreApplication::processEvents();
    }
    // TForm1's grid reads its table while the window hides, and the table
    // goes before the grid: hide it while both are still there.
    ~MainWindow() {
        import.hide();
        form1.hide();
    }
    void Open(const QString& path) {
        script.QueueFile(path);
        // The file dialog of the Open button takes the queued path.
        QTest::mouseClick(form1.SpeedButton4, Qt::LeftButton);
    }
    // The Import button with the file dialog answered (an empty path cancels).
    void Import(const QString& path) {
        // A queued cancel makes the file dialog return nothing, so no read happens.
        if (path.isEmpty())
            script.QueueCancel();
        else
            script.QueueFile(path);
        QTest::mouseClick(form1.SpeedButton8, Qt::LeftButton);
    }
    QString GridText(int tableRow) {
        // Table row tableRow is model row tableRow - 1, read from the text column as the grid
        // displays it.
        return form1.StringGrid1->model()->index(tableRow - 1, TStringTable::ColText).data().toString();
    }
    QStringList Messages() const {
        QStringList out;
        // Dialogs without text are left out, so only shown messages count.
        for (const uitest::ShownDialog& d : script.Shown())
            if (!d.text.isEmpty())
                out << d.text;
        return out;
    }
};

}  // namespace

void TestImportWindow::importCommandCopiesAndReportsTheTextsCopied() {
    MainWindow mw;
    mw.Open(WriteDef({"1", "2", "3", "5"}, "M"));
    QCOMPARE(mw.form1.StatusPanelText(0), QStringLiteral("File loaded"));
    QVERIFY(mw.form1.SpeedButton8->isEnabled());
    QVERIFY(!mw.form1.HasUnsavedChanges());
    // The undo row from after Open, compared after the import to show the import leaves it alone.
    const int undoRow = mw.form1.UndoRow();

    mw.Import(WriteDef({"3", "5"}, "I"));
    TfrmImport& w = mw.import;
    QVERIFY(w.isVisible());
    QCOMPARE(SelectionOf(w), (Selection{1, 1, 1}));
    ClickRow(w, 2, Qt::ShiftModifier);

    // The main grid learns of the new texts only once the window has closed.
    QList<bool> visibleWhenTold;
    // Each dataChanged from the main model records whether the import window was visible at that
    // moment. The context object w ends the connection with the window.
    connect(mw.form1.Model, &QAbstractItemModel::dataChanged, &w,
            [&] { visibleWhenTold << w.isVisible(); });
    QTest::mouseClick(w.btnImport, Qt::LeftButton);

    QVERIFY(!w.isVisible());
    QCOMPARE(mw.form1.StatusPanelText(0), QStringLiteral("2 strings imported."));
    QCOMPARE(mw.GridText(1), QStringLiteral("M1"));
    QCOMPARE(mw.GridText(2), QStringLiteral("M2"));
    QCOMPARE(mw.GridText(3), QStringLiteral("I1"));
    QCOMPARE(mw.GridText(4), QStringLiteral("I2"));
    QVERIFY(!visibleWhenTold.isEmpty());
    // At least one notice came, and none came while the window was still shown.
    QVERIFY(!visibleWhenTold.contains(true));
    QVERIFY(mw.form1.HasUnsavedChanges());
    QCOMPARE(mw.form1.UndoRow(), undoRow);
    QVERIFY(!mw.form1.SpeedButton7->isEnabled());
    QCOMPARE(w.windowTitle(), QStringLiteral("Import strings   - 0 strings examined..."));

    // Nothing matching: an honest nought, and nothing counts as changed.
    mw.script.QueueButton(QStringLiteral("Open without saving"));  // the import is not saved
    mw.Open(WriteDef({"1", "2"}, "N"));
    QCOMPARE(mw.script.Count(QStringLiteral("UnsavedChangesBox")), 1);
    mw.script.Clear();
    QVERIFY(!mw.form1.HasUnsavedChanges());
    // IDs 7 and 8 are absent from a file of IDs 1 and 2, so nothing is copied.
    mw.Import(WriteDef({"7", "8"}, "J"));
    ClickRow(w, 2, Qt::ShiftModifier);
    QTest::mouseClick(w.btnImport, Qt::LeftButton);
    QCOMPARE(mw.form1.StatusPanelText(0), QStringLiteral("0 strings imported."));
    QVERIFY(!mw.form1.HasUnsavedChanges());
    QVERIFY(mw.Messages().isEmpty());
}

void TestImportWindow::importCommandCancelledOrFailedShowsNothing() {
    MainWindow mw;
    mw.Open(WriteDef(Ids(1, 3), "M"));
    mw.Import(QString());
    QVERIFY(!mw.import.isVisible());
    // A cancelled dialog leaves the window's blank five-row table untouched.
    QCOMPARE(mw.import.Table().RowCount(), 5);

    mw.Import(dir_->filePath(QStringLiteral("gone.def")));
    QVERIFY(!mw.import.isVisible());
    // The missing file is reported in one message, and status panel 0 keeps the Open's text.
    QCOMPARE(mw.Messages(), QStringList{QStringLiteral("File not found.")});
    QCOMPARE(mw.form1.StatusPanelText(0), QStringLiteral("File loaded"));

    // No extension check on this road.
    const QString txt = dir_->filePath(QStringLiteral("texts.txt"));
    QVERIFY(QFile::copy(WriteDef(Ids(1, 2), "I"), txt));
    // A .txt name goes through, and its content is read as a def file.
    mw.Import(txt);
    QVERIFY(mw.import.isVisible());
    QCOMPARE(mw.import.Table().Cells(3, 2), "I2");
}

// The import writes the cell an open in-place editor shows: the editor takes
// the new text, and the undo record stays on that row.
void TestImportWindow::importIntoAnOpenInPlaceEditor() {
    MainWindow mw;
    mw.Open(WriteDef(Ids(1, 3), "M"));
    // The in-place editor is opened on row 2 before the import, so the import writes under it.
    mw.form1.SetRow(2);
    QTest::keyClick(mw.form1.StringGrid1, Qt::Key_F2);
    QLineEdit* editor = mw.form1.StringGrid1->Editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("M2"));

    mw.Import(WriteDef(Ids(1, 3), "I"));
    TfrmImport& w = mw.import;
    ClickRow(w, 3, Qt::ShiftModifier);
    QTest::mouseClick(w.btnImport, Qt::LeftButton);

    QCOMPARE(mw.form1.StatusPanelText(0), QStringLiteral("3 strings imported."));
    QCOMPARE(mw.form1.Table().Cells(3, 2), "I2");
    // The same editor object stays open and shows the imported text instead of being closed.
    QCOMPARE(mw.form1.StringGrid1->Editor(), editor);
    QCOMPARE(editor->text(), QStringLiteral("I2"));
    QCOMPARE(mw.form1.UndoRow(), 2);
    QCOMPARE(mw.form1.Table().Cells(3, 2), "I2");
    QCOMPARE(mw.GridText(2), QStringLiteral("I2"));
}

void TestImportWindow::importReadSaysWhatItDropped() {
    MainWindow mw;
    mw.Open(WriteDef({"1", "2"}, "M"));
    const QString usual = mw.form1.StatusPanelText(1);
    // A control byte is left out of the import file's text; CR LF and 0xFF
    // are kept.
    const QString path = dir_->filePath(QStringLiteral("dropped-import.def"));
    // The literal is split after \x01 because a hex escape runs over every following hex digit.
    // Written as one piece, "\x01b" would become a single byte.
    QVERIFY(uitest::WriteFile(path, uitest::DefFileBytes({{1, "a\x01" "b\r\n\xff"}, {2, "plain"}})));
    mw.Import(path);
    QVERIFY(mw.import.isVisible());
    QVERIFY2(mw.form1.StatusPanelText(1).startsWith(QStringLiteral("1 byte dropped in 1 text ")),
             qPrintable(mw.form1.StatusPanelText(1)));
    // Only the 0x01 byte is gone; CR, LF and the 0xFF byte stay in the text.
    QCOMPARE(std::string(mw.import.Table().Cells(3, 1)), std::string("ab\r\n\xff"));
    // A clean import file brings the usual line back.
    mw.Import(WriteDef({"1", "2"}, "I"));
    QCOMPARE(mw.form1.StatusPanelText(1), usual);
}

int main(int argc, char** argv) {
    // The tests run under DarvelApplication, with the application name set before the first test.
    DarvelApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("DarvelEditor"));
    TestImportWindow test;
    // argc and argv are passed on, so QTest's command-line options, such as choosing single test
    // functions, still apply.
    return QTest::qExec(&test, argc, argv);
}

#include "test_importwindow.moc"

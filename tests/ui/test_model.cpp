// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt model over a string table: checked by Qt's own model tester through
// loads, edits and row count changes, and for what it shows and lets edit.

#include <functional>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"

namespace {
void Fill(TStringTable& t, int strings) {
    t.SetRowCount(strings + 1);
    const char* captions[4] = {"Str.No", "StringID", "StringPos", "String Text"};
    for (int c = 0; c < 4; ++c)
        t.SetCells(c, 0, captions[c]);
    for (int r = 1; r <= strings; ++r) {
        t.SetCells(0, r, PaddedOrdinal(r));
        t.SetCells(1, r, std::to_string(100 + r));
        t.SetCells(2, r, std::to_string(8 * r));
        t.SetCells(3, r, "Text " + std::to_string(r));
    }
}
}  // namespace

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void passesModelTesterThroughChanges();
    void showsHeaderRowAndBytesThroughCodePage();
    void onlyTextColumnEditable();
    void setDataWritesBytesAndSignalsOnlyChanges();
    void programWritesNotifyViews();
    void longTextsShowOnlyWhatFits_data();
    void longTextsShowOnlyWhatFits();
    void shownLengthFollowsTheTextColumn();
    void windowsShowPartAndEditTheWhole();
    void gridHeaderPaintAsksNothingOfTheRows();
};

void TestModel::passesModelTesterThroughChanges() {
    TStringTable table(2);
    StringTableModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.columnCount(), 4);

    // A load: the model puts a table read on its own in the place of its
    // table, longer then shorter, and the views hear of it as one reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    TStringTable loaded;
    Fill(loaded, 50);
    model.ReplaceTable(loaded);
    QCOMPARE(model.rowCount(), 50);
    QCOMPARE(model.data(model.index(49, 3)).toString(), QStringLiteral("Text 50"));
    QCOMPARE(loaded.RowCount(), 2);  // the table it replaced
    Fill(loaded, 3);
    model.ReplaceTable(loaded);
    QCOMPARE(model.rowCount(), 3);
    // No strings at all.
    loaded.SetRowCount(1);
    model.ReplaceTable(loaded);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.index(0, 3).isValid());
    QVERIFY(!model.data(model.index(0, 3)).isValid());
    QCOMPARE(resets.count(), 3);

    Fill(loaded, 10);
    model.ReplaceTable(loaded);
    QVERIFY(model.setData(model.index(4, 3), QStringLiteral("changed")));
    QVERIFY(model.SetText(6, "by program"));
    model.TextsChanged(1, 10);
    model.TextsChanged(8, 400);  // clipped to the table
    QCOMPARE(model.data(model.index(4, 3)).toString(), QStringLiteral("changed"));
}

void TestModel::showsHeaderRowAndBytesThroughCodePage() {
    TStringTable table;
    Fill(table, 3);
    table.SetCells(3, 2, "Caf\xe9 \x80\x81");
    StringTableModel model(table);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Str.No"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("String Text"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("0001"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("103"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("Caf\u00e9 \u20ac\u0081"));
    QCOMPARE(model.data(model.index(1, 3), Qt::EditRole), model.data(model.index(1, 3), Qt::DisplayRole));
}

void TestModel::onlyTextColumnEditable() {
    TStringTable table;
    Fill(table, 2);
    StringTableModel model(table);
    for (int c = 0; c < 3; ++c) {
        QVERIFY(!(model.flags(model.index(0, c)) & Qt::ItemIsEditable));
        QVERIFY(!(model.flags(model.index(0, c)) & Qt::ItemIsSelectable));
        QVERIFY(!model.setData(model.index(0, c), QStringLiteral("9")));
        QCOMPARE(table.Cells(c, 1), c == 0 ? std::string("0001") : c == 1 ? std::string("101") : std::string("8"));
    }
    QVERIFY(model.flags(model.index(0, 3)) & Qt::ItemIsEditable);
}

void TestModel::setDataWritesBytesAndSignalsOnlyChanges() {
    TStringTable table;
    Fill(table, 3);
    StringTableModel model(table);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy edited(&model, &StringTableModel::TextEdited);

    // Characters the code page lacks are left out; the rest become bytes.
    QVERIFY(model.setData(model.index(2, 3), QStringLiteral("\u20ac\u2603x\u00ff")));
    QCOMPARE(table.Cells(3, 3), std::string("\x80x\xff"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), 3);

    // The same text again changes nothing and says nothing.
    QVERIFY(model.setData(model.index(2, 3), QStringLiteral("\u20acx\u00ff")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 1);
}

void TestModel::programWritesNotifyViews() {
    TStringTable table;
    Fill(table, 5);
    StringTableModel model(table);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy edited(&model, &StringTableModel::TextEdited);
    QVERIFY(model.SetText(2, "new"));
    QVERIFY(!model.SetText(2, "new"));
    QVERIFY(!model.SetText(0, "header"));  // the header row is no string row
    QVERIFY(!model.SetText(6, "beyond"));
    QCOMPARE(table.Cells(3, 0), std::string("String Text"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(edited.count(), 0);  // only a view's editor counts as an edit

    model.TextsChanged(2, 4);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).value<QModelIndex>(), model.index(1, 3));
    QCOMPARE(changed.last().at(1).value<QModelIndex>(), model.index(3, 3));
}

void TestModel::longTextsShowOnlyWhatFits_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QByteArray>("display");
    QTest::newRow("shorter than the bound") << QByteArray("short") << 10 << QByteArray("short");
    QTest::newRow("exactly the bound") << QByteArray("0123456789") << 10 << QByteArray("0123456789");
    QTest::newRow("cut") << QByteArray("0123456789abc") << 10 << QByteArray("0123456789");
    QTest::newRow("a CR LF at the cut stays whole") << QByteArray("012345678\r\nabc") << 10
                                                     << QByteArray("012345678\r\n");
    QTest::newRow("a lone CR at the cut") << QByteArray("012345678\rabc") << 10 << QByteArray("012345678\r");
    QTest::newRow("a line break inside") << QByteArray("01\r\n456789abc") << 10 << QByteArray("01\r\n456789");
}

// DisplayRole hands out at most the shown length; EditRole (the in-place
// editor, the editor box, copying) always the whole text.
void TestModel::longTextsShowOnlyWhatFits() {
    QFETCH(QByteArray, text);
    QFETCH(int, shown);
    QFETCH(QByteArray, display);
    TStringTable table;
    Fill(table, 2);
    table.SetCells(3, 2, text.toStdString());
    StringTableModel model(table);
    model.SetShownLength(shown);
    const QModelIndex cell = model.index(1, 3);
    QCOMPARE(model.data(cell, Qt::DisplayRole).toString(), QString::fromLatin1(display));
    QCOMPARE(model.data(cell, Qt::EditRole).toString(), QString::fromLatin1(text));
    // The other columns are short and never cut.
    QCOMPARE(model.data(model.index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("102"));
}

// A view that follows its text column asks for about as many characters as
// the column can show, and repaints its texts when that changes.
void TestModel::shownLengthFollowsTheTextColumn() {
    TStringTable table;
    Fill(table, 3);
    table.SetCells(3, 1, std::string(40000, 'w'));
    StringTableModel model(table);
    QCOMPARE(model.ShownLength(), StringTableModel::DefaultShownLength);
    QTableView view;
    view.setModel(&model);
    view.setColumnWidth(3, 300);
    model.FollowTextColumn(&view);
    const QFontMetrics metrics(view.font());
    const int at300 = model.ShownLength();
    QCOMPARE(at300, StringTableModel::CharactersThatFit(300, metrics));
    // Enough for a cell of the narrowest characters, and far from the whole.
    QVERIFY2(metrics.horizontalAdvance(QString(at300, QLatin1Char('.'))) >= 300, qPrintable(QString::number(at300)));
    QVERIFY2(metrics.horizontalAdvance(QString(at300, QLatin1Char('i'))) >= 300, qPrintable(QString::number(at300)));
    QVERIFY2(at300 < 400, qPrintable(QString::number(at300)));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    view.setColumnWidth(3, 900);
    QVERIFY(model.ShownLength() > 2 * at300);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 3));
    QCOMPARE(changed[0][1].toModelIndex(), model.index(2, 3));
    QCOMPARE(model.data(model.index(0, 3)).toString().size(), model.ShownLength());
    // Another column's width changes nothing.
    view.setColumnWidth(1, 200);
    QCOMPARE(changed.size(), 1);
}

// The main grid and the import grid show the start of a 40,000-character
// text; the editor box gets it whole, and so does a copy from the import grid.
void TestModel::windowsShowPartAndEditTheWhole() {
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    std::string longText;
    for (int i = 0; longText.size() < 40000; ++i)
        longText += "word" + std::to_string(i) + " ";
    const std::vector<uitest::DefString> strings{{1, "short"}, {2, longText}, {3, "EndOfFile!"}};
    const QString path = dir.WriteDef(QStringLiteral("long.def"), strings);
    TForm1 form;
    TfrmImport import(&form);
    form.SetWindows(nullptr, nullptr, &import);
    form.show();
    uitest::OpenThroughWindow(form, script, path);

    const QModelIndex cell = form.StringGrid1->model()->index(1, TStringTable::ColText);
    const int shown = form.StringGrid1->model()->data(cell, Qt::DisplayRole).toString().size();
    QVERIFY2(shown > 0 && shown < 1000, qPrintable(QString::number(shown)));
    QVERIFY(QString::fromLatin1(longText.c_str()).startsWith(cell.data(Qt::DisplayRole).toString()));
    form.SetRow(2);
    QCOMPARE(form.MemoBytes(), longText);

    script.QueueFile(path);
    QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
    QVERIFY(import.isVisible());
    const QModelIndex imported = import.sgImport->model()->index(1, TStringTable::ColText);
    QVERIFY(imported.data(Qt::DisplayRole).toString().size() < 1000);
    import.sgImport->setCurrentIndex(imported);
    QGuiApplication::clipboard()->clear();
    QTest::keySequence(import.sgImport, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(longText.c_str()));
    import.close();
}

// A paint of the grid's header asks the model nothing row by row, whatever the
// selection: it used to ask, for each section, whether the whole column
// beside it was selected, walking all 65,535 rows of a column that cannot be
// selected at each paint after an Open.
void TestModel::gridHeaderPaintAsksNothingOfTheRows() {
    class CountingModel : public StringTableModel {
    public:
        using StringTableModel::StringTableModel;
        Qt::ItemFlags flags(const QModelIndex& index) const override {
            ++asked;
            return StringTableModel::flags(index);
        }
        mutable int asked = 0;
    };
    const int strings = 20000;
    TStringTable table;
    Fill(table, strings);
    CountingModel model(table);
    TStringGrid grid;
    grid.SetModel(&model);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    struct Selection {
        const char* name;
        std::function<void()> make;
    };
    const Selection selections[] = {
        {"one text cell", [&] { grid.MoveTo(5); }},
        {"the whole text column",
         [&] {
             grid.selectionModel()->select(QItemSelection(model.index(0, TStringGrid::TextColumn),
                                                          model.index(strings - 1, TStringGrid::TextColumn)),
                                           QItemSelectionModel::ClearAndSelect);
         }},
        {"after a reset", [&] {
             TStringTable same = table;
             model.ReplaceTable(same);
             grid.MoveTo(1);
         }},
    };
    for (const Selection& s : selections) {
        s.make();
        QVERIFY2(grid.selectionModel()->hasSelection(), s.name);
        QHeaderView* header = grid.horizontalHeader();
        model.asked = 0;
        header->viewport()->repaint();
        QVERIFY2(model.asked < 100, qPrintable(QStringLiteral("%1: %2 rows asked").arg(QLatin1String(s.name)).arg(model.asked)));
        // The header still shows the table's header row.
        QCOMPARE(header->model()->headerData(TStringGrid::TextColumn, Qt::Horizontal).toString(),
                 QStringLiteral("String Text"));
    }
}

DARVEL_TEST_MAIN(TestModel)
#include "test_model.moc"

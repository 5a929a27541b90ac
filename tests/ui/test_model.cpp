// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt model over a string table: checked by Qt's own model tester through
// loads, edits and row count changes, and for what it shows and lets edit.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "CodePage.h"
#include "StringTableModel.h"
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

DARVEL_TEST_MAIN(TestModel)
#include "test_model.moc"

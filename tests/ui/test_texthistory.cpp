// SPDX-License-Identifier: GPL-3.0-or-later
// The history's step: what it keeps, what undo and redo write, its name in
// the Undo and Redo commands, and that any walk of steps undone is the table
// as it was, byte for byte.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QUndoStack>
#include <QtTest>

#include "TextHistory.h"

namespace {

TStringTable numbered(int rows) {
    TStringTable t(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        t.SetCells(TStringTable::ColId, r, std::to_string(100 + r));
        t.SetCells(TStringTable::ColText, r, "Text " + std::to_string(r));
    }
    return t;
}

std::vector<std::string> textsOf(const TStringTable& t) {
    std::vector<std::string> out;
    for (int r = 0; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(TStringTable::ColText, r));
    return out;
}

// Writes into a table and records every call, as the main window would show it.
class RecordingTarget : public TextTarget {
public:
    explicit RecordingTarget(TStringTable& table) : table_(table) {}
    void SetTexts(const RowTexts& texts) override {
        std::vector<int> rows;
        for (std::size_t i = 0; i < texts.Size(); ++i)
            rows.push_back(texts.Row(i));
        calls.push_back(rows);
        WriteTexts(table_, texts);
    }
    std::vector<std::vector<int>> calls;

private:
    TStringTable& table_;
};

RowTexts texts(std::initializer_list<std::pair<int, const char*>> rows) {
    RowTexts out;
    for (const auto& [row, text] : rows)
        out.Add(row, text);
    return out;
}

}  // namespace

class TestTextHistory : public QObject {
    Q_OBJECT
private slots:
    void rowTextsKeepEachText() {
        RowTexts t = texts({{2, "two"}, {5, ""}, {9, "nine\r\nlines"}});
        QCOMPARE(t.Size(), std::size_t{3});
        QCOMPARE(t.Row(1), 5);
        QCOMPARE(t.Text(0), std::string_view("two"));
        QCOMPARE(t.Text(1), std::string_view(""));
        QCOMPARE(t.Text(2), std::string_view("nine\r\nlines"));
    }

    void undoAndRedoWriteTheTextsAndNameTheStep() {
        TStringTable table = numbered(6);
        const std::vector<std::string> original = textsOf(table);
        RecordingTarget target(table);
        QUndoStack history;
        history.setClean();
        std::unique_ptr<TextChangeStep> step = TextChangeStep::Make(
            table, texts({{1, "one"}, {3, "Text 3"}, {4, "four"}, {6, ""}}), target, StepName("replace", 3));
        QVERIFY(step);
        // Row 3 already reads so: it is no part of the step.
        QCOMPARE(step->Before().Size(), std::size_t{3});
        QCOMPARE(step->Before().Text(1), std::string_view("Text 4"));
        QCOMPARE(step->text(), QStringLiteral("replace of 3 texts"));
        QVERIFY(target.calls.empty());

        history.push(step.release());
        QCOMPARE(target.calls.size(), std::size_t{1});
        QCOMPARE(target.calls[0], (std::vector<int>{1, 4, 6}));
        QCOMPARE(table.Cells(TStringTable::ColText, 1), std::string_view("one"));
        QCOMPARE(table.Cells(TStringTable::ColText, 6), std::string_view(""));
        QCOMPARE(table.Cells(TStringTable::ColText, 2), std::string_view("Text 2"));
        QVERIFY(!history.isClean());

        std::unique_ptr<QAction> undo(history.createUndoAction(nullptr));
        QCOMPARE(undo->text(), QStringLiteral("Undo replace of 3 texts"));

        history.undo();
        QCOMPARE(textsOf(table), original);
        QVERIFY(history.isClean());
        std::unique_ptr<QAction> redo(history.createRedoAction(nullptr));
        QCOMPARE(redo->text(), QStringLiteral("Redo replace of 3 texts"));
        history.redo();
        QCOMPARE(table.Cells(TStringTable::ColText, 4), std::string_view("four"));
        QCOMPARE(target.calls.size(), std::size_t{3});
    }

    void stepOfNoChangeIsNone() {
        TStringTable table = numbered(3);
        RecordingTarget target(table);
        QVERIFY(!TextChangeStep::Make(table, texts({{1, "Text 1"}, {2, "Text 2"}}), target, "edit"));
        QVERIFY(!TextChangeStep::Make(table, RowTexts(), target, "edit"));
        QCOMPARE(StepName("edit", 1), QStringLiteral("edit of 1 text"));
    }

    // A step keeps the changed rows' texts, not the table: two short texts
    // changed in a table of 20,000 keep well under a kilobyte.
    void stepKeepsOnlyTheChangedRows() {
        TStringTable table = numbered(20000);
        RecordingTarget target(table);
        const std::unique_ptr<TextChangeStep> step =
            TextChangeStep::Make(table, texts({{7, "seven"}, {19999, "last but one"}}), target, "edit");
        QVERIFY(step);
        QVERIFY2(step->MemoryBytes() < 1024, qPrintable(QString::number(step->MemoryBytes())));
    }

    // Random steps of one and of many rows, then undo all: the table is as it
    // was, byte for byte; redo all: as it was before the undos.
    void anyWalkUndoneIsTheTableAsItWas() {
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            TStringTable table = numbered(300);
            // Bytes of every value but NUL, as a def file's texts hold them.
            std::mt19937 rng(seed);
            for (int r = 1; r <= 300; r += 3) {
                std::string text(static_cast<std::size_t>(rng() % 40), 'x');
                for (char& c : text)
                    c = static_cast<char>(1 + rng() % 255);
                table.SetCells(TStringTable::ColText, r, text);
            }
            const std::vector<std::string> original = textsOf(table);
            RecordingTarget target(table);
            QUndoStack history;
            for (int s = 0; s < 60; ++s) {
                const int rows = s % 5 == 0 ? 1 + static_cast<int>(rng() % 300) : 1;
                std::vector<int> picked;
                for (int k = 0; k < rows; ++k)
                    picked.push_back(1 + static_cast<int>(rng() % 300));
                std::sort(picked.begin(), picked.end());
                picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
                RowTexts after;
                for (const int row : picked)
                    after.Add(row, rng() % 4 == 0 ? std::string(table.Cells(TStringTable::ColText, row))
                                                  : "step " + std::to_string(s) + std::string(rng() % 3, '\xFF'));
                if (std::unique_ptr<TextChangeStep> step =
                        TextChangeStep::Make(table, after, target, StepName("replace", picked.size())))
                    history.push(step.release());
            }
            const std::vector<std::string> last = textsOf(table);
            QVERIFY(history.count() > 40);
            while (history.canUndo())
                history.undo();
            QCOMPARE(textsOf(table), original);
            while (history.canRedo())
                history.redo();
            QCOMPARE(textsOf(table), last);
        }
    }
};

QTEST_MAIN(TestTextHistory)
#include "test_texthistory.moc"

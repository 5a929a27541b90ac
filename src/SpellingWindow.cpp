// SPDX-License-Identifier: GPL-3.0-or-later
#include "SpellingWindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CodePage.h"
#include "Unit1.h"
#include "WindowKit.h"

namespace {
// Column positions of the list, used both to size the columns and, in RowClicked, to read back the
// row number stored in the first column.
enum ListColumn { ColRow = 0, ColId = 1, ColWords = 2 };
}

SpellingWindow::SpellingWindow(TForm1* mainForm)
    // Owned by the main window, as the search window is: it stays above it
    // and never keeps the program running once the main window has closed.
    : QWidget(mainForm, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      form1_(mainForm) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("SpellingWindow"));
    setWindowTitle(QStringLiteral("Spelling of all texts"));
    setFont(WindowKit::ProgramFont(13));
    resize(460, 320);

    // The summary sits on top, the list takes all spare height (stretch 1 below) and the "Check
    // again" button sits at the bottom right.
    auto* column = new QVBoxLayout(this);
    SpellingSummary = new QLabel(this);
    SpellingSummary->setObjectName(QStringLiteral("SpellingSummary"));
    column->addWidget(SpellingSummary);

    SpellingList = new QTreeWidget(this);
    SpellingList->setObjectName(QStringLiteral("SpellingList"));
    SpellingList->setRootIsDecorated(false);
    SpellingList->setUniformRowHeights(true);
    SpellingList->setSelectionMode(QAbstractItemView::SingleSelection);
    SpellingList->setHeaderLabels({QStringLiteral("StringNo"), QStringLiteral("StringID"),
                                   QStringLiteral("Unknown words")});
    SpellingList->header()->setStretchLastSection(true);
    SpellingList->setColumnWidth(ColRow, 70);
    SpellingList->setColumnWidth(ColId, 80);
    column->addWidget(SpellingList, 1);

    SpellingRecheck = WindowKit::MakeCaptionButton(this, "SpellingRecheck", QStringLiteral("Check again"), QString());
    SpellingRecheck->setToolButtonStyle(Qt::ToolButtonTextOnly);
    column->addWidget(SpellingRecheck, 0, Qt::AlignRight);

    // A click and an activation (Enter or a double click) both lead to RowClicked, so either way
    // moves the main grid.
    connect(SpellingList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { RowClicked(item); });
    connect(SpellingList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { RowClicked(item); });
    // The window never checks again by itself: it only passes the press on, and whoever listens is
    // expected to call Refresh with the current speller.
    connect(SpellingRecheck, &QToolButton::clicked, this, &SpellingWindow::RecheckRequested);
}

void SpellingWindow::Refresh(const Spelling::Speller* speller) {
    // Cleared first, so with spelling off the list is left empty under the "off" message.
    SpellingList->clear();
    if (!speller) {
        SpellingSummary->setText(QStringLiteral("Spelling is off: choose a language in the grid's menu."));
        return;
    }
    const TStringTable& table = form1_->Table();
    // A large table with many made-up words takes a second or so.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::vector<Spelling::SpellProblem> problems =
        Spelling::MisspeltWords(table, CodePage::Current(), *speller);
    QApplication::restoreOverrideCursor();
    QList<QTreeWidgetItem*> items;
    // Problems of one row that follow each other become one item, and the inner loop moves i past
    // them. For problems on rows 3, 3 and 7 (words a, b, c), this makes two items, "3: a, b" and
    // "7: c".
    for (std::size_t i = 0; i < problems.size();) {
        const int row = problems[i].row;
        QStringList words;
        for (; i < problems.size() && problems[i].row == row; ++i)
            words << problems[i].word;
        auto* item = new QTreeWidgetItem;
        // Stored as an int, not as text, so RowClicked can read it back with toInt.
        item->setData(ColRow, Qt::DisplayRole, row);
        item->setText(ColId, QString::fromUtf8(table.Cells(TStringTable::ColId, row)));
        item->setText(ColWords, words.join(QStringLiteral(", ")));
        items << item;
    }
    SpellingList->addTopLevelItems(items);
    const QString language = speller->Source().name;
    // The count is of rows listed, not of words. With one row the summary reads "1 text with
    // unknown words (…)".
    SpellingSummary->setText(items.isEmpty()
                                 ? QStringLiteral("No unknown words (%1).").arg(language)
                                 : QStringLiteral("%1 %2 with unknown words (%3).")
                                       .arg(items.size())
                                       .arg(items.size() == 1 ? QStringLiteral("text") : QStringLiteral("texts"))
                                       .arg(language));
}

void SpellingWindow::RowClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    const int row = item->data(ColRow, Qt::DisplayRole).toInt();
    // The table may have changed since the list was made.
    if (row >= 1 && row < form1_->Table().RowCount())
        form1_->SetRow(row);
}

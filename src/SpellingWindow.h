// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include <QWidget>

#include "text/Spelling.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class TForm1;

// "Check spelling of all texts…": a tool window beside the main one that
// lists the rows whose texts hold unknown words, with those words. Clicking a
// row makes it the main grid's current row. Closing only hides it.
class SpellingWindow : public QWidget {
    Q_OBJECT
public:
    explicit SpellingWindow(TForm1* mainForm);

    // Lists the unknown words of the main table's texts anew; with no
    // speller the list is empty and says that spelling is off.
    void Refresh(const Spelling::Speller* speller);

    QLabel* SpellingSummary = nullptr;
    QTreeWidget* SpellingList = nullptr;
    QToolButton* SpellingRecheck = nullptr;

signals:
    // "Check again" was pressed.
    void RecheckRequested();

private:
    void RowClicked(QTreeWidgetItem* item);

    TForm1* form1_;
};

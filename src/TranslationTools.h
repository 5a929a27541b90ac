// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QString>

#include "table/StringTable.h"

class FilterBar;
class QAction;
class QEvent;
class QLabel;
class QObject;
class ReferenceColumn;
class RowMarks;
class TForm1;

// What the main window offers for seeing what needs work: the filter bar
// above the grid (Ctrl+F), the reference column (an original beside each
// text), the marks of the checks (F8), and the numbers of the file. With no
// filter and no reference, the window looks and acts as it does without them.
//
// Every command of the window works on the rows the grid shows: the current
// row is always a shown one, and a command asked to go to a hidden row says
// so instead (RowHidden).
class TranslationTools : public QObject {
    Q_OBJECT
public:
    explicit TranslationTools(TForm1& form);
    ~TranslationTools() override;

    FilterBar* Bar() const { return bar_; }
    ReferenceColumn* Reference() const { return reference_; }
    RowMarks* Marks() const { return marks_; }

    // Ctrl+F and the popup menu's "Filter…".
    QAction* actionFilter = nullptr;
    // The popup menu's "Open reference…", "Copy reference to text" (Ctrl+R)
    // and "Close reference".
    QAction* actionOpenReference = nullptr;
    QAction* actionCopyReference = nullptr;
    QAction* actionCloseReference = nullptr;

    // Open reference… after the dialog.
    void OpenReference(const QString& path, const std::string& fileName = {});
    // The reference named at start: as OpenReference, a box it raises
    // coming after the splash.
    void OpenNamedReference(const QString& path, const std::string& fileName = {});
    // Puts the original's text into the current row, as one step of the
    // history.
    void CopyReferenceToText();

    // Esc in the filter bar clears and hides it: true when the key was taken.
    bool TakesEscape(QObject* watched);
    // A command meant to go to a hidden row: the status bar says why nothing
    // happens.
    void RowHidden(int row);

    // Applies the bar's filter now (it is otherwise applied as the user types).
    void ApplyFilter();
    // The numbers of the file as the popup menu's last line and the filter
    // count's tooltip show them.
    QString Numbers() const;
    // Whether a table row changed since the file was opened.
    bool ChangedSinceOpen(int row) const;

private:
    void NewTable();
    void ReferenceChanged();
    void TextsWritten(int first, int last);
    void RunCommand(const std::function<void()>& command);
    // The count beside the filter: the rows shown, or the original's strings
    // this file lacks.
    void UpdateCount();
    // The count's tooltip: the numbers, counted when asked for.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool StatusTest(int row) const;

    TForm1& form_;
    FilterBar* bar_ = nullptr;
    ReferenceColumn* reference_ = nullptr;
    RowMarks* marks_ = nullptr;
    QAction* numbersLine_ = nullptr;
    QLabel* count_ = nullptr;  // the filter bar's count
    // The table as it was opened: shares its file bytes, so it costs a few
    // bytes a row.
    TStringTable opened_;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>

#include "text/TextChecks.h"

class QAction;
class QMenu;
class ReferenceColumn;
class TForm1;

// The checks of every row against its original while a reference is open:
// a row with a problem has its Str.No cell tinted, its messages as that
// cell's tooltip and, while current, in the status bar. F8 and Shift+F8 go to
// the next and the previous shown row with a problem. A row is checked again
// whenever its text changes. The growth limit is a choice of the popup menu,
// kept in the user's settings.
class RowMarks : public QObject {
    Q_OBJECT
public:
    RowMarks(TForm1& form, const ReferenceColumn& reference);

    QAction* actionNextProblem = nullptr;      // F8
    QAction* actionPreviousProblem = nullptr;  // Shift+F8
    QMenu* growthMenu = nullptr;               // "Longest growth"

    // Checks every row again (a reference opened or closed, a file opened,
    // another code page, another limit).
    void CheckAll();
    // Checks rows first..last again.
    void CheckRows(int first, int last);

    bool HasProblem(int row) const { return problems_.count(row) != 0; }
    // The messages of a row's problems, one a line ("name: message").
    QString ProblemsText(int row) const;
    TextChecks::ReferenceStatus StatusOf(int row) const;

    int RowsWithProblems() const { return static_cast<int>(problems_.size()); }
    int ProblemCount() const;
    int CountOf(TextChecks::ReferenceStatus status) const;

    const TextChecks::GrowthLimit& Growth() const { return options_.maxGrowth; }
    void SetGrowth(const TextChecks::GrowthLimit& limit);

    // Moves to the next (or previous) shown row with a problem, round the
    // end; the status bar says when there is none.
    void GoToProblem(bool forward);
    // The current row's messages in the status bar (or what it said before).
    void ShowCurrent();

private:
    void Recheck(int row, std::vector<TextChecks::Problem>& scratch);
    void BuildGrowthMenu();

    TForm1& form_;
    const ReferenceColumn& reference_;
    TextChecks::Options options_;
    std::unordered_map<int, std::vector<TextChecks::Problem>> problems_;
    std::vector<TextChecks::ReferenceStatus> status_;
    // What status panel 1 said before it showed a row's problems.
    QString panelBefore_, panelTipBefore_, panelShown_;
};

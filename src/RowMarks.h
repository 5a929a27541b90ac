// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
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

    bool HasProblem(int row) const {
        return row > 0 && static_cast<std::size_t>(row) < failed_.size() && failed_[static_cast<std::size_t>(row)] != 0;
    }
    // The messages of a row's problems, one a line ("name: message").
    QString ProblemsText(int row) const;
    TextChecks::ReferenceStatus StatusOf(int row) const;

    int RowsWithProblems() const;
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
    void Recheck(int row, const TextChecks::Checker& checker, std::vector<TextChecks::Problem>& scratch);
    // The marks need no messages: ProblemsText makes them for the one row
    // asked about.
    enum class Messages { With, Without };
    TextChecks::Checker CheckerFor(Messages messages) const;
    // Runs the checks of one row, appending its problems to out.
    TextChecks::ReferenceStatus Run(int row, const TextChecks::Checker& checker,
                                    std::vector<TextChecks::Problem>& out) const;
    void BuildGrowthMenu();

    TForm1& form_;
    const ReferenceColumn& reference_;
    TextChecks::Options options_;
    // By row: a bit for each check that failed (1 << Check), and the row's
    // standing beside the original. Two bytes and one a row: the messages
    // are made again for the one row that is asked about.
    std::vector<std::uint16_t> failed_;
    std::vector<TextChecks::ReferenceStatus> status_;
    // What status panel 1 said before it showed a row's problems.
    QString panelBefore_, panelTipBefore_, panelShown_;
    Qt::Alignment alignmentBefore_;
};

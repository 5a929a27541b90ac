// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowMarks.h"

#include <QAction>
#include <QActionGroup>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>

#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "ReferenceColumn.h"
#include "StringTableModel.h"
#include "Unit1.h"

namespace {
const QString GrowthKey = QStringLiteral("maxGrowth");
// The limits the menu offers; any other one may come from the settings.
const char* const GrowthChoices[] = {"none", "10%", "25%", "50%", "100%", "150%", "200%"};
}  // namespace

RowMarks::RowMarks(TForm1& form, const ReferenceColumn& reference)
    : QObject(&form), form_(form), reference_(reference) {
    if (auto limit = TextChecks::ParseGrowthLimit(
            CodePageMenu::UserSettings().value(GrowthKey).toString().toStdString()))
        options_.maxGrowth = *limit;

    actionNextProblem = new QAction(QStringLiteral("Next problem"), &form);
    actionNextProblem->setObjectName(QStringLiteral("actionNextProblem"));
    actionNextProblem->setShortcut(QKeySequence(Qt::Key_F8));
    actionPreviousProblem = new QAction(QStringLiteral("Previous problem"), &form);
    actionPreviousProblem->setObjectName(QStringLiteral("actionPreviousProblem"));
    actionPreviousProblem->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    for (QAction* a : {actionNextProblem, actionPreviousProblem}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        form.addAction(a);
    }
    connect(actionNextProblem, &QAction::triggered, this, [this] { GoToProblem(true); });
    connect(actionPreviousProblem, &QAction::triggered, this, [this] { GoToProblem(false); });
    BuildGrowthMenu();
    connect(form.StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, &RowMarks::ShowCurrent);
    connect(form.Model, &QAbstractItemModel::modelReset, this, &RowMarks::ShowCurrent);
}

void RowMarks::BuildGrowthMenu() {
    growthMenu = new QMenu(QStringLiteral("Longest growth"), &form_);
    growthMenu->setObjectName(QStringLiteral("MaxGrowth1"));
    growthMenu->setToolTipsVisible(true);
    auto* group = new QActionGroup(growthMenu);
    for (const char* choice : GrowthChoices) {
        const auto limit = TextChecks::ParseGrowthLimit(choice);
        QAction* a = growthMenu->addAction(limit->IsSet() ? QStringLiteral("Longer by more than %1").arg(choice)
                                                          : QStringLiteral("No limit"));
        a->setObjectName(QStringLiteral("maxGrowth_%1").arg(QString::fromLatin1(choice).remove(u'%')));
        a->setCheckable(true);
        a->setActionGroup(group);
        connect(a, &QAction::triggered, this, [this, l = *limit] { SetGrowth(l); });
    }
    connect(growthMenu, &QMenu::aboutToShow, this, [this] {
        const QString current = QString::fromStdString(options_.maxGrowth.ToString());
        for (QAction* a : growthMenu->actions())
            a->setChecked(a->objectName() == QStringLiteral("maxGrowth_") + QString(current).remove(u'%'));
    });
}

void RowMarks::SetGrowth(const TextChecks::GrowthLimit& limit) {
    options_.maxGrowth = limit;
    CodePageMenu::UserSettings().setValue(GrowthKey, QString::fromStdString(limit.ToString()));
    CheckAll();
}

void RowMarks::CheckAll() {
    problems_.clear();
    status_.clear();
    const bool open = reference_.IsOpen();
    actionNextProblem->setEnabled(open);
    actionPreviousProblem->setEnabled(open);
    if (open) {
        const TextChecks::Checker checker(options_);
        const TextChecks::TableReport report = TextChecks::CheckTable(
            checker, form_.Table(), CodePage::Current(), &reference_.Table(), &reference_.Pairing());
        status_ = report.status;
        for (int row = 1; row < form_.Table().RowCount(); ++row) {
            const auto found = report.ProblemsOf(row);
            if (!found.empty())
                problems_.emplace(row, std::vector<TextChecks::Problem>(found.begin(), found.end()));
        }
        form_.Model->SetRowProblems([this](int row) { return ProblemsText(row); });
    } else {
        form_.Model->SetRowProblems({});
    }
    ShowCurrent();
}

void RowMarks::Recheck(int row, std::vector<TextChecks::Problem>& scratch) {
    scratch.clear();
    const TextChecks::Checker checker(options_);
    const int original = reference_.Pairing().ReferenceRowOf(row);
    const TextChecks::ReferenceStatus status = TextChecks::CheckRow(
        checker, form_.Table(), row, CodePage::Current(), &reference_.Table(), original, scratch);
    if (static_cast<std::size_t>(row) < status_.size())
        status_[static_cast<std::size_t>(row)] = status;
    if (scratch.empty())
        problems_.erase(row);
    else
        problems_[row] = scratch;
}

void RowMarks::CheckRows(int first, int last) {
    if (!reference_.IsOpen())
        return;
    first = std::max(first, 1);
    last = std::min(last, form_.Table().RowCount() - 1);
    std::vector<TextChecks::Problem> scratch;
    for (int row = first; row <= last; ++row)
        Recheck(row, scratch);
    form_.Model->RowMarksChanged(first, last);
    ShowCurrent();
}

QString RowMarks::ProblemsText(int row) const {
    const auto found = problems_.find(row);
    if (found == problems_.end())
        return {};
    QStringList lines;
    for (const TextChecks::Problem& p : found->second)
        lines << QString::fromLatin1(TextChecks::NameOf(p.check).data(),
                                     static_cast<qsizetype>(TextChecks::NameOf(p.check).size())) +
                     QStringLiteral(": ") + p.message;
    return lines.join(u'\n');
}

TextChecks::ReferenceStatus RowMarks::StatusOf(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < status_.size() ? status_[static_cast<std::size_t>(row)]
                                                                       : TextChecks::ReferenceStatus::NoReference;
}

int RowMarks::ProblemCount() const {
    int n = 0;
    for (const auto& [row, list] : problems_)
        n += static_cast<int>(list.size());
    return n;
}

int RowMarks::CountOf(TextChecks::ReferenceStatus status) const {
    int n = 0;
    for (std::size_t row = 1; row < status_.size(); ++row)
        n += status_[row] == status ? 1 : 0;
    return n;
}

void RowMarks::GoToProblem(bool forward) {
    const StringTableModel& model = *form_.Model;
    const int shown = model.rowCount();
    if (shown == 0 || !reference_.IsOpen())
        return;
    const int from = std::max(model.ModelRowOf(form_.Row()), forward ? -1 : 0);
    for (int step = 1; step <= shown; ++step) {
        const int m = ((forward ? from + step : from - step) % shown + shown) % shown;
        const int row = model.TableRowAt(m);
        if (HasProblem(row)) {
            if (row != form_.Row())
                form_.SetRow(row);
            ShowCurrent();
            return;
        }
    }
    form_.SetStatusText("No problems found");
}

void RowMarks::ShowCurrent() {
    QLabel* panel = form_.sbPanels[1];
    // Someone else wrote the panel since: what they wrote is the panel's own.
    if (!panelShown_.isEmpty() && panel->text() != panelShown_)
        panelShown_.clear();
    const QString problems = reference_.IsOpen() ? ProblemsText(form_.Row()) : QString();
    if (problems.isEmpty()) {
        if (!panelShown_.isEmpty()) {
            panel->setText(panelBefore_);
            panel->setToolTip(panelTipBefore_);
            panelShown_.clear();
        }
        return;
    }
    if (panelShown_.isEmpty()) {
        panelBefore_ = panel->text();
        panelTipBefore_ = panel->toolTip();
    }
    panelShown_ = QStringLiteral("\u26a0 ") + QString(problems).replace(u'\n', QStringLiteral(" \u00b7 "));
    panel->setText(panelShown_);
    panel->setToolTip(problems);
}

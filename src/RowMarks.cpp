// SPDX-License-Identifier: GPL-3.0-or-later
#include "RowMarks.h"

#include <bit>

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
// The settings key under which SetGrowth stores the limit's ToString text and from which the
// constructor reads it back.
const QString GrowthKey = QStringLiteral("maxGrowth");
// The limits the menu offers; any other one may come from the settings.
const char* const GrowthChoices[] = {"none", "10%", "25%", "50%", "100%", "150%", "200%"};
}  // namespace

RowMarks::RowMarks(TForm1& form, const ReferenceColumn& reference)
    : QObject(&form), form_(form), reference_(reference) {
    // A setting that is missing or does not parse leaves options_.maxGrowth at its default.
    if (auto limit = TextChecks::ParseGrowthLimit(
            CodePageMenu::UserSettings().value(GrowthKey).toString().toStdString()))
        options_.maxGrowth = *limit;

    actionNextProblem = new QAction(QStringLiteral("Next problem"), &form);
    actionNextProblem->setObjectName(QStringLiteral("actionNextProblem"));
    actionNextProblem->setShortcut(QKeySequence(Qt::Key_F8));
    actionPreviousProblem = new QAction(QStringLiteral("Previous problem"), &form);
    actionPreviousProblem->setObjectName(QStringLiteral("actionPreviousProblem"));
    actionPreviousProblem->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    // Both actions start disabled, and CheckAll enables them only while a reference is open. With
    // a window context, F8 reaches them from any widget of the main window.
    for (QAction* a : {actionNextProblem, actionPreviousProblem}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        form.addAction(a);
    }
    connect(actionNextProblem, &QAction::triggered, this, [this] { GoToProblem(true); });
    connect(actionPreviousProblem, &QAction::triggered, this, [this] { GoToProblem(false); });
    BuildGrowthMenu();
    // The status panel follows the current cell and every model reset, so a new file or filter
    // shows the current row's messages.
    connect(form.StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, &RowMarks::ShowCurrent);
    connect(form.Model, &QAbstractItemModel::modelReset, this, &RowMarks::ShowCurrent);
}

void RowMarks::BuildGrowthMenu() {
    growthMenu = new QMenu(QStringLiteral("Longest growth"), &form_);
    growthMenu->setObjectName(QStringLiteral("MaxGrowth1"));
    growthMenu->setToolTipsVisible(true);
    auto* group = new QActionGroup(growthMenu);
    // The parsed limit is dereferenced unchecked, so each entry of GrowthChoices must parse. A
    // limit that is not set gets the label "No limit".
    for (const char* choice : GrowthChoices) {
        const auto limit = TextChecks::ParseGrowthLimit(choice);
        QAction* a = growthMenu->addAction(limit->IsSet() ? QStringLiteral("Longer by more than %1").arg(choice)
                                                          : QStringLiteral("No limit"));
        // The '%' is dropped from the name, so "25%" becomes "maxGrowth_25" and "none" becomes
        // "maxGrowth_none". The aboutToShow handler below matches the current limit's ToString the
        // same way, so a limit from the settings that is not among the choices ticks no item.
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

// The limit is stored, written to the settings, and then every row is checked again under it.
void RowMarks::SetGrowth(const TextChecks::GrowthLimit& limit) {
    options_.maxGrowth = limit;
    CodePageMenu::UserSettings().setValue(GrowthKey, QString::fromStdString(limit.ToString()));
    CheckAll();
}

namespace {
// Sets one bit per failed check and skips problems of Status severity. Two problems from the same
// check set a single bit. Each check's value must be below 16 to fit the mask.
std::uint16_t BitsOf(std::span<const TextChecks::Problem> problems) {
    std::uint16_t bits = 0;
    for (const TextChecks::Problem& p : problems)
        if (p.severity != TextChecks::Severity::Status)
            bits = static_cast<std::uint16_t>(bits | (1U << static_cast<unsigned>(p.check)));
    return bits;
}
}  // namespace

// Runs the whole table once without messages. Row 0 is never checked and keeps 0, and failed_ gets
// one entry per table row.
void RowMarks::CheckAll() {
    failed_.clear();
    status_.clear();
    const bool open = reference_.IsOpen();
    actionNextProblem->setEnabled(open);
    actionPreviousProblem->setEnabled(open);
    if (open) {
        const TextChecks::TableReport report = TextChecks::CheckTable(
            CheckerFor(Messages::Without), form_.Table(), &reference_.Table(), &reference_.Pairing());
        status_ = report.status;
        failed_.assign(static_cast<std::size_t>(form_.Table().RowCount()), 0);
        for (int row = 1; row < form_.Table().RowCount(); ++row)
            failed_[static_cast<std::size_t>(row)] = BitsOf(report.ProblemsOf(row));
        // The model is given callbacks rather than copies, so it reads failed_ as it is whenever
        // it asks.
        form_.Model->SetRowProblems([this](int row) { return HasProblem(row); },
                                    [this](int row) { return ProblemsText(row); });
    } else {
        // Empty callbacks take the marks off the model.
        form_.Model->SetRowProblems({}, {});
    }
    ShowCurrent();
}

// Works on a copy of options_, so asking for messages never sticks to the stored options.
TextChecks::Checker RowMarks::CheckerFor(Messages messages) const {
    TextChecks::Options options = options_;
    options.withMessages = messages == Messages::With;
    return TextChecks::Checker(options, CodePage::Current());
}

// The row is checked against the reference row that the pairing gives for it.
TextChecks::ReferenceStatus RowMarks::Run(int row, const TextChecks::Checker& checker,
                                          std::vector<TextChecks::Problem>& out) const {
    return TextChecks::CheckRow(checker, form_.Table(), row, &reference_.Table(),
                                reference_.Pairing().ReferenceRowOf(row), out);
}

// Reuses scratch across rows. A row beyond the vectors sized by the last CheckAll is checked but
// nothing is stored for it.
void RowMarks::Recheck(int row, const TextChecks::Checker& checker, std::vector<TextChecks::Problem>& scratch) {
    scratch.clear();
    const TextChecks::ReferenceStatus status = Run(row, checker, scratch);
    if (static_cast<std::size_t>(row) < status_.size())
        status_[static_cast<std::size_t>(row)] = status;
    if (static_cast<std::size_t>(row) < failed_.size())
        failed_[static_cast<std::size_t>(row)] = BitsOf(scratch);
}

// Clamps the range to 1..RowCount-1. For example, CheckRows(0, 999) on a 10-row table checks rows
// 1..9. The model is told of the range even when the clamping leaves it empty.
void RowMarks::CheckRows(int first, int last) {
    if (!reference_.IsOpen())
        return;
    first = std::max(first, 1);
    last = std::min(last, form_.Table().RowCount() - 1);
    const TextChecks::Checker checker = CheckerFor(Messages::Without);
    std::vector<TextChecks::Problem> scratch;
    for (int row = first; row <= last; ++row)
        Recheck(row, checker, scratch);
    form_.Model->RowMarksChanged(first, last);
    ShowCurrent();
}

// Runs the row's checks again, this time with messages, only for a row whose bits are set. Status
// entries produce no line.
QString RowMarks::ProblemsText(int row) const {
    if (!HasProblem(row))
        return {};
    std::vector<TextChecks::Problem> problems;
    Run(row, CheckerFor(Messages::With), problems);
    QStringList lines;
    for (const TextChecks::Problem& p : problems) {
        if (p.severity == TextChecks::Severity::Status)
            continue;
        const std::string_view name = TextChecks::NameOf(p.check);
        lines << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(": ") +
                     p.message;
    }
    return lines.join(u'\n');
}

// Rows outside status_ read as NoReference. That includes every row while no reference is open,
// because status_ is then empty.
TextChecks::ReferenceStatus RowMarks::StatusOf(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < status_.size() ? status_[static_cast<std::size_t>(row)]
                                                                       : TextChecks::ReferenceStatus::NoReference;
}

// Counts failed checks rather than messages: a row with bits 0b101 adds 2.
int RowMarks::ProblemCount() const {
    int n = 0;
    for (const std::uint16_t bits : failed_)
        n += std::popcount(bits);
    return n;
}

int RowMarks::RowsWithProblems() const {
    int n = 0;
    for (const std::uint16_t bits : failed_)
        n += bits != 0 ? 1 : 0;
    return n;
}

// Row 0 is skipped, as in CheckAll.
int RowMarks::CountOf(TextChecks::ReferenceStatus status) const {
    int n = 0;
    for (std::size_t row = 1; row < status_.size(); ++row)
        n += status_[row] == status ? 1 : 0;
    return n;
}

// Walks the shown model rows round from the current one. Clamping from to -1 going forward starts
// the walk at model row 0, and clamping to 0 going backward starts it at the last row. After shown
// steps the walk reaches the current row itself last.
void RowMarks::GoToProblem(bool forward) {
    const StringTableModel& model = *form_.Model;
    const int shown = model.rowCount();
    if (shown == 0 || !reference_.IsOpen())
        return;
    const int from = std::max(model.ModelRowOf(form_.Row()), forward ? -1 : 0);
    for (int step = 1; step <= shown; ++step) {
        // The second modulo makes a negative remainder wrap. With shown=5 and from=0 going
        // backward, step 1 gives (-1%5+5)%5 = 4.
        const int m = ((forward ? from + step : from - step) % shown + shown) % shown;
        const int row = model.TableRowAt(m);
        if (HasProblem(row)) {
            // ShowCurrent runs even when the row found is already current, for example when it is
            // the only row with a problem.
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
    if (!panelShown_.isEmpty() && panel->text() != panelShown_) {
        panelShown_.clear();
        panel->setAlignment(alignmentBefore_);
    }
    // The text is empty when no reference is open or the current row has no problem.
    const QString problems = reference_.IsOpen() ? ProblemsText(form_.Row()) : QString();
    if (problems.isEmpty()) {
        if (!panelShown_.isEmpty()) {
            panel->setText(panelBefore_);
            panel->setToolTip(panelTipBefore_);
            panel->setAlignment(alignmentBefore_);
            panelShown_.clear();
        }
        return;
    }
    // The panel's own state is saved only when it is first taken over, so moving from one problem
    // row to another keeps the original text.
    if (panelShown_.isEmpty()) {
        panelBefore_ = panel->text();
        panelTipBefore_ = panel->toolTip();
        alignmentBefore_ = panel->alignment();
    }
    // Read from its start when it is longer than the panel.
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lines are joined with a middle dot, so "a: x\nb: y" shows as "⚠ a: x · b: y" while the
    // tooltip keeps the lines. panelShown_ remembers this text so that a later write by someone
    // else can be noticed.
    panelShown_ = QStringLiteral("\u26a0 ") + QString(problems).replace(u'\n', QStringLiteral(" \u00b7 "));
    panel->setText(panelShown_);
    panel->setToolTip(problems);
}

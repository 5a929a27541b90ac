// SPDX-License-Identifier: GPL-3.0-or-later
#include "TranslationTools.h"

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "FilterBar.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"

TranslationTools::TranslationTools(TForm1& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("translationTools"));
    bar_ = new FilterBar(form.Panel2);
    if (auto* column = qobject_cast<QVBoxLayout*>(form.Panel2->layout()))
        column->insertWidget(0, bar_);

    actionFilter = new QAction(QStringLiteral("Filter\u2026"), &form);
    actionFilter->setObjectName(QStringLiteral("actionFilter"));
    actionFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actionFilter->setShortcutContext(Qt::WindowShortcut);
    actionFilter->setEnabled(false);
    form.addAction(actionFilter);
    connect(actionFilter, &QAction::triggered, bar_, &FilterBar::Open);

    form.PopupMenu1->addSeparator();
    form.PopupMenu1->addAction(actionFilter);
    numbersLine_ = new QAction(&form);
    numbersLine_->setObjectName(QStringLiteral("numbersLine"));
    numbersLine_->setEnabled(false);
    form.PopupMenu1->addSeparator();
    form.PopupMenu1->addAction(numbersLine_);
    connect(form.PopupMenu1, &QMenu::aboutToShow, this, &TranslationTools::UpdateNumbers);

    connect(bar_, &FilterBar::Changed, this, &TranslationTools::ApplyFilter);
    connect(bar_, &FilterBar::GoToRows, this, [this] { form_.StringGrid1->setFocus(Qt::ShortcutFocusReason); });
    connect(form.Model, &StringTableModel::TableReplaced, this, &TranslationTools::NewTable);
    connect(form.Model, &StringTableModel::TextsWritten, this, [this] {
        if (bar_->isVisible())
            UpdateNumbers();
    });
}

TranslationTools::~TranslationTools() = default;

void TranslationTools::NewTable() {
    opened_ = form_.Table();
    actionFilter->setEnabled(true);
    if (bar_->IsActive())
        ApplyFilter();
    UpdateNumbers();
}

bool TranslationTools::ChangedSinceOpen(int row) const {
    return form_.Table().Cells(TStringTable::ColText, row) != opened_.Cells(TStringTable::ColText, row);
}

bool TranslationTools::StatusTest(int row) const {
    const TStringTable& table = form_.Table();
    switch (bar_->CurrentStatus()) {
    case RowFilter::Status::All:
        return true;
    case RowFilter::Status::Changed:
        return ChangedSinceOpen(row);
    case RowFilter::Status::Empty:
        return table.Cells(TStringTable::ColText, row).empty();
    default:
        return false;
    }
}

void TranslationTools::ApplyFilter() {
    StringTableModel& model = *form_.Model;
    TStringGrid& grid = *form_.StringGrid1;
    const int current = form_.Row();
    grid.CloseEditor();
    if (!bar_->IsActive()) {
        bar_->ShowError(std::nullopt);
        if (model.IsFiltered()) {
            model.ShowAllRows();
            grid.MoveTo(current > 0 ? current : 1);
        }
        form_.SetStatusText({});
    } else {
        const RowFilter::Query query(bar_->Edit()->text(), bar_->Options());
        bar_->ShowError(query.Error());
        // A text that does not compile yet (a regular expression being
        // typed) leaves the rows as they were.
        if (query.Error())
            return;
        const bool byStatus = bar_->CurrentStatus() != RowFilter::Status::All;
        std::vector<int> rows =
            RowFilter::ShownRows(form_.Table(), query, byStatus ? std::function<bool(int)>([this](int row) {
                return StatusTest(row);
            }) : std::function<bool(int)>());
        // The current row stays when it is still shown; otherwise the next
        // shown row takes its place (or the last one before it).
        int target = 0;
        if (!rows.empty()) {
            const auto at = std::lower_bound(rows.begin(), rows.end(), current);
            target = at != rows.end() ? *at : rows.back();
        }
        model.ShowRows(std::move(rows));
        grid.MoveTo(target);
    }
    const int shown = model.rowCount();
    const bool rowsLeft = shown > 0 && grid.isEnabled();
    form_.Memo1->setEnabled(rowsLeft);
    form_.SpeedButton3->setEnabled(rowsLeft);
    // The box shows the row the user sees; typing not yet validated stays
    // while its row stays current.
    if (form_.Row() != current || current == 0)
        form_.FollowCurrentText();
    if (model.IsFiltered())
        form_.SetStatusText(QStringLiteral("shown %1 of %2").arg(shown).arg(form_.Table().StringCount()).toStdString());
    UpdateNumbers();
}

QString TranslationTools::Numbers() const {
    const TStringTable& table = form_.Table();
    int changed = 0;
    for (int row = 1; row <= table.StringCount(); ++row)
        changed += ChangedSinceOpen(row) ? 1 : 0;
    return QStringLiteral("%1 strings \u00b7 %2 changed since opened").arg(table.StringCount()).arg(changed);
}

void TranslationTools::UpdateNumbers() {
    const QString numbers = Numbers();
    numbersLine_->setText(numbers);
    bar_->CountLabel()->setText(form_.Model->IsFiltered()
                                    ? QStringLiteral("shown %1 of %2").arg(form_.Model->rowCount()).arg(form_.Table().StringCount())
                                    : QString());
    bar_->CountLabel()->setToolTip(numbers);
}

bool TranslationTools::TakesEscape(QObject* watched) {
    if (!bar_->isVisible() || !watched->isWidgetType() ||
        !(watched == bar_ || bar_->isAncestorOf(static_cast<QWidget*>(watched))))
        return false;
    bar_->Close();
    form_.StringGrid1->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void TranslationTools::RowHidden(int row) {
    form_.SetStatusText(QStringLiteral("Row %1 is hidden by the filter").arg(row).toStdString());
}

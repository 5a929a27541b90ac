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

#include "Application.h"
#include "FilterBar.h"
#include "MainWindowGrid.h"
#include "Modal.h"
#include "ReferenceColumn.h"
#include "RowMarks.h"
#include "StringTableModel.h"
#include "Unit1.h"

using TextChecks::ReferenceStatus;

TranslationTools::TranslationTools(TForm1& form) : QObject(&form), form_(form) {
    setObjectName(QStringLiteral("translationTools"));
    // The bar goes above the grid as the first widget of Panel2's column. If that layout is not a
    // QVBoxLayout, the bar is left unplaced.
    bar_ = new FilterBar(form.Panel2);
    if (auto* column = qobject_cast<QVBoxLayout*>(form.Panel2->layout()))
        column->insertWidget(0, bar_);

    actionFilter = new QAction(QStringLiteral("Filter\u2026"), &form);
    actionFilter->setObjectName(QStringLiteral("actionFilter"));
    actionFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actionFilter->setShortcutContext(Qt::WindowShortcut);
    // It stays disabled until a table arrives; NewTable enables it.
    actionFilter->setEnabled(false);
    form.addAction(actionFilter);
    connect(actionFilter, &QAction::triggered, bar_, &FilterBar::Open);

    reference_ = new ReferenceColumn(form);
    // RowMarks is given the reference column, so reference_ must exist before marks_ is created.
    marks_ = new RowMarks(form, *reference_);
    actionOpenReference = new QAction(QStringLiteral("Open reference\u2026"), &form);
    actionOpenReference->setObjectName(QStringLiteral("actionOpenReference"));
    actionCopyReference = new QAction(QStringLiteral("Copy reference to text"), &form);
    actionCopyReference->setObjectName(QStringLiteral("actionCopyReference"));
    actionCopyReference->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actionCloseReference = new QAction(QStringLiteral("Close reference"), &form);
    actionCloseReference->setObjectName(QStringLiteral("actionCloseReference"));
    // All three start disabled. NewTable enables Open, and ReferenceChanged enables Copy and Close
    // once a reference is open.
    for (QAction* a : {actionOpenReference, actionCopyReference, actionCloseReference}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        form.addAction(a);
    }
    // A cancelled dialog returns an empty path and nothing happens; an error raised by the load
    // goes to the error box through RunCommand.
    connect(actionOpenReference, &QAction::triggered, this, [this] {
        RunCommand([this] {
            const QString path = form_.RunOpenDialog();
            if (!path.isEmpty())
                OpenReference(path);
        });
    });
    connect(actionCopyReference, &QAction::triggered, this, [this] { RunCommand([this] { CopyReferenceToText(); }); });
    connect(actionCloseReference, &QAction::triggered, reference_, &ReferenceColumn::Close);

    // After the history's items: what was there keeps its place.
    QMenu& menu = *form.PopupMenu1;
    menu.addSeparator();
    menu.addAction(actionFilter);
    menu.addAction(marks_->actionNextProblem);
    menu.addAction(marks_->actionPreviousProblem);
    menu.addSeparator();
    menu.addAction(actionOpenReference);
    menu.addAction(actionCopyReference);
    menu.addAction(actionCloseReference);
    menu.addMenu(marks_->growthMenu);
    numbersLine_ = new QAction(&form);
    numbersLine_->setObjectName(QStringLiteral("numbersLine"));
    numbersLine_->setEnabled(false);
    menu.addSeparator();
    menu.addAction(numbersLine_);
    // The numbers are counted when they are looked at: the menu opening, the
    // count's tooltip (eventFilter); not at every keystroke and edit.
    connect(&menu, &QMenu::aboutToShow, this, [this] { numbersLine_->setText(Numbers()); });
    // The label's pointer is kept apart from bar_ for the eventFilter test.
    count_ = bar_->CountLabel();
    count_->installEventFilter(this);

    connect(bar_, &FilterBar::Changed, this, &TranslationTools::ApplyFilter);
    connect(bar_, &FilterBar::GoToRows, this, [this] { form_.StringGrid1->setFocus(Qt::ShortcutFocusReason); });
    connect(form.Model, &StringTableModel::TableReplaced, this, &TranslationTools::NewTable);
    connect(form.Model, &StringTableModel::TextsWritten, this, &TranslationTools::TextsWritten);
    connect(reference_, &ReferenceColumn::Changed, this, &TranslationTools::ReferenceChanged);
    // Another code page: the checks and the filter see other characters.
    connect(form.Model, &QAbstractItemModel::headerDataChanged, this, [this] {
        if (reference_->IsOpen())
            marks_->CheckAll();
        if (bar_->IsActive())
            ApplyFilter();
    });
}

// Catches anything the command throws and shows it in the application's error box, so nothing
// unwinds through the signal delivery.
void TranslationTools::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        DarvelApplication::ShowCurrentError(&form_);
    }
}

void TranslationTools::OpenReference(const QString& path, const std::string& fileName) {
    reference_->Open(path, fileName);
    form_.SetStatusText("Reference loaded");
}

void TranslationTools::OpenNamedReference(const QString& path, const std::string& fileName) {
    try {
        OpenReference(path, fileName);
    } catch (...) {
        // The exception is captured and rethrown inside the deferred task, so the box is raised
        // only after the splash. AfterSplash runs the task at once when the splash has already
        // been shown or there is no splash window.
        form_.AfterSplash([this, error = std::current_exception()] {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                DarvelApplication::ShowCurrentError(&form_);
            }
        });
    }
}

void TranslationTools::CopyReferenceToText() {
    const int row = form_.Row();
    const std::optional<std::string_view> original = reference_->Text(row);
    // Row 0 means there is no current row; an empty optional means the reference has no text for
    // this row.
    if (row == 0 || !original)
        return;
    // The guarded text stays as it is, as it does for every other route.
    if (!form_.EditGuard(row, true))
        return;
    // Typing left open in the cell editor becomes its own step first, so the text captured next is
    // the one this step replaces.
    form_.FinishCellEdit();
    std::string before(form_.Table().Cells(TStringTable::ColText, row));
    // A history step is recorded only when SetText reports true.
    if (form_.Model->SetText(row, std::string(*original)))
        form_.RecordRowChange(row, std::move(before), QStringLiteral("copy of the reference"));
    form_.StringGrid1->RefreshEditor(row, row);
}

// The status filters and the marks depend on the reference, so both are recomputed whenever it
// opens or closes.
void TranslationTools::ReferenceChanged() {
    const bool open = reference_->IsOpen();
    bar_->SetReferenceOpen(open);
    actionCopyReference->setEnabled(open);
    actionCloseReference->setEnabled(open);
    marks_->CheckAll();
    if (bar_->IsActive())
        ApplyFilter();
    UpdateCount();
}

// Only the written range is checked again, not the whole table.
void TranslationTools::TextsWritten(int first, int last) { marks_->CheckRows(first, last); }

TranslationTools::~TranslationTools() = default;

// opened_ is the baseline for ChangedSinceOpen. The reference is paired with the new table before
// CheckAll, because the checks read that pairing.
void TranslationTools::NewTable() {
    opened_ = form_.Table();
    actionFilter->setEnabled(true);
    actionOpenReference->setEnabled(true);
    reference_->Pair();
    marks_->CheckAll();
    if (bar_->IsActive())
        ApplyFilter();
    UpdateCount();
}

bool TranslationTools::ChangedSinceOpen(int row) const {
    return form_.Table().Cells(TStringTable::ColText, row) != opened_.Cells(TStringTable::ColText, row);
}

bool TranslationTools::StatusTest(int row) const {
    const TStringTable& table = form_.Table();
    switch (bar_->CurrentStatus()) {
    // Each status of the bar maps to one test of the row; SameAsOriginal means the row's status is
    // Untranslated.
    case RowFilter::Status::All:
        return true;
    case RowFilter::Status::Changed:
        return ChangedSinceOpen(row);
    case RowFilter::Status::Empty:
        return table.Cells(TStringTable::ColText, row).empty();
    case RowFilter::Status::Problem:
        return marks_->HasProblem(row);
    case RowFilter::Status::SameAsOriginal:
        return marks_->StatusOf(row) == ReferenceStatus::Untranslated;
    case RowFilter::Status::DifferentFromOriginal:
        return marks_->StatusOf(row) == ReferenceStatus::Different;
    case RowFilter::Status::MissingFromOriginal:
        return marks_->StatusOf(row) == ReferenceStatus::MissingFromReference;
    case RowFilter::Status::MissingFromFile:
        // Rows of the original, not of this table: counted, never listed.
        return false;
    }
    // Reached only for a value outside the listed statuses.
    return false;
}

void TranslationTools::ApplyFilter() {
    StringTableModel& model = *form_.Model;
    TStringGrid& grid = *form_.StringGrid1;
    const int current = form_.Row();
    // The shown rows are about to change under the grid, so an open cell editor is closed first.
    grid.CloseEditor();
    if (!bar_->IsActive()) {
        bar_->ShowError(std::nullopt);
        if (model.IsFiltered()) {
            model.ShowAllRows();
            // The current row stays; with no current row (0), row 1 becomes current.
            grid.MoveTo(current > 0 ? current : 1);
        }
        // Only the filter's own "shown …" message is cleared; any other status text stays.
        if (form_.StatusPanelText(0).startsWith(QLatin1String("shown ")))
            form_.SetStatusText({});
    } else {
        const RowFilter::Query query(bar_->Edit()->text(), bar_->Options());
        bar_->ShowError(query.Error());
        // A text that does not compile yet (a regular expression being
        // typed) leaves the rows as they were.
        if (query.Error())
            return;
        // An empty std::function tells ShownRows to apply no status test, so the status is tested
        // only when one other than All is chosen.
        const bool byStatus = bar_->CurrentStatus() != RowFilter::Status::All;
        std::vector<int> rows =
            RowFilter::ShownRows(form_.Table(), query, byStatus ? std::function<bool(int)>([this](int row) {
                return StatusTest(row);
            }) : std::function<bool(int)>());
        // The current row stays when it is still shown; otherwise the next
        // shown row takes its place (or the last one before it).
        int target = 0;
        if (!rows.empty()) {
            // lower_bound needs rows in ascending order. With rows {3,7,12}: current 7 stays at 7,
            // current 8 moves to 12, and current 15 falls back to 12. With no rows shown, target
            // stays 0.
            const auto at = std::lower_bound(rows.begin(), rows.end(), current);
            target = at != rows.end() ? *at : rows.back();
        }
        model.ShowRows(std::move(rows));
        grid.MoveTo(target);
    }
    const int shown = model.rowCount();
    // The grid is disabled until a file is open, so the box and Validate are enabled only when a
    // file is open and some row is shown.
    const bool rowsLeft = shown > 0 && grid.isEnabled();
    form_.Memo1->setEnabled(rowsLeft);
    form_.SpeedButton3->setEnabled(rowsLeft);
    // The box shows the row the user sees; typing not yet validated stays
    // while its row stays current.
    if (form_.Row() != current || current == 0)
        form_.FollowCurrentText();
    // Written only while filtered; the unfiltered branch above has already cleared its own
    // message.
    if (model.IsFiltered())
        form_.SetStatusText(QStringLiteral("shown %1 of %2").arg(shown).arg(form_.Table().StringCount()).toStdString());
    UpdateCount();
}

// It walks every row of the table, which is why it runs only when the menu or the tooltip asks for
// it.
QString TranslationTools::Numbers() const {
    const TStringTable& table = form_.Table();
    int changed = 0;
    for (int row = 1; row <= table.StringCount(); ++row)
        changed += ChangedSinceOpen(row) ? 1 : 0;
    QString numbers = QStringLiteral("%1 strings \u00b7 %2 changed since opened").arg(table.StringCount()).arg(changed);
    if (reference_->IsOpen())
        numbers += QStringLiteral(" \u00b7 %1 untranslated \u00b7 %2 different \u00b7 %3 problems in %4 rows")
                       .arg(marks_->CountOf(ReferenceStatus::Untranslated))
                       .arg(marks_->CountOf(ReferenceStatus::Different))
                       .arg(marks_->ProblemCount())
                       .arg(marks_->RowsWithProblems());
    return numbers;
}

void TranslationTools::UpdateCount() {
    QString count;
    // These rows exist only in the original and none can be shown, so the count names them
    // instead. With 7 missing, it lists the IDs of the first five followed by ", …".
    if (bar_->CurrentStatus() == RowFilter::Status::MissingFromFile && reference_->IsOpen()) {
        // Those rows are the original's: the bar says how many and which.
        const std::vector<int>& missing = reference_->Pairing().missingFromTable;
        count = QStringLiteral("%1 strings of the original are missing here").arg(missing.size());
        QStringList ids;
        for (std::size_t i = 0; i < missing.size() && i < 5; ++i)
            ids << reference_->StringIdText(missing[i]);
        if (!ids.isEmpty())
            count += QStringLiteral(" (ID %1%2)").arg(ids.join(QStringLiteral(", ")),
                                                      missing.size() > 5 ? QStringLiteral(", \u2026") : QString());
    } else if (form_.Model->IsFiltered()) {
        count = QStringLiteral("shown %1 of %2").arg(form_.Model->rowCount()).arg(form_.Table().StringCount());
    }
    // When neither case holds, the text is empty and the label is cleared.
    bar_->CountLabel()->setText(count);
}

bool TranslationTools::eventFilter(QObject* watched, QEvent* event) {
    // By the label's own pointer: events reach here while the bar is being
    // taken down, when it is no FilterBar any more.
    if (watched == count_ && event->type() == QEvent::ToolTip)
        count_->setToolTip(Numbers());
    return QObject::eventFilter(watched, event);
}

bool TranslationTools::TakesEscape(QObject* watched) {
    // Only Esc pressed while the bar is visible and the focus is on the bar or inside it is taken.
    // Returning true keeps TForm1::eventFilter from closing the window.
    if (!bar_->isVisible() || !watched->isWidgetType() ||
        !(watched == bar_ || bar_->isAncestorOf(static_cast<QWidget*>(watched))))
        return false;
    bar_->Close();
    // Closing the bar would leave the focus nowhere useful, so it goes back to the grid.
    form_.StringGrid1->setFocus(Qt::ShortcutFocusReason);
    return true;
}

void TranslationTools::RowHidden(int row) {
    // The caller leaves the current row where it is; this status text is the only sign that the
    // move was refused.
    form_.SetStatusText(QStringLiteral("Row %1 is hidden by the filter").arg(row).toStdString());
}

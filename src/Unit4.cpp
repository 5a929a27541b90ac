// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit4.h"

#include <algorithm>

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "Application.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "WindowKit.h"
#include "table/DefFile.h"
#include "table/Merge.h"

// sgImport shows the import table through the shared table model, with every
// cell selectable (whole rows are selected) and none editable.
class ImportRowsModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }
};

// sgImport: whole rows, a contiguous range selected by dragging or Shift, no
// editing. It keeps the grid's current row the way the selection rules need
// it: the row where the last selection was begun with the mouse (a Shift+click
// or a drag only extends it), or the row last reached with the keyboard.
class ImportGrid : public QTableView {
public:
    using QTableView::QTableView;

    int CurrentRow() const { return current_; }
    void SetCurrentRow(int row) { current_ = row; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        // A press below the last row leaves the selection as it is.
        if (!index.isValid()) {
            event->accept();
            return;
        }
        if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
            current_ = index.row() + 1;
        QTableView::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The view's own copy would take the cell as shown, which may be
        // only the start of a long text.
        if (event == QKeySequence::Copy) {
            const QModelIndex index = currentIndex();
            if (index.isValid())
                QGuiApplication::clipboard()->setText(index.data(Qt::EditRole).toString());
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
        const QModelIndex index = currentIndex();
        if (index.isValid())
            current_ = index.row() + 1;
    }

private:
    int current_ = 0;
};

// A dialog-type window, not modal: the X11 platform declares only dialogs and
// tool windows as belonging to their parent (WM_TRANSIENT_FOR), so that a
// window manager keeps it over the main window and with it; a plain
// Qt::Window would stand alone.
TfrmImport::TfrmImport(TForm1* mainForm)
    : QWidget(mainForm, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      form1_(mainForm) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import strings"));
    setFont(WindowKit::ProgramFont(13));
    setMinimumSize(400, 200);
    resize(586, 381);

    model_ = new StringTableModel(table_, this);
    rows_ = new ImportRowsModel(this);
    rows_->setSourceModel(model_);
    grid_ = new ImportGrid(this);
    sgImport = grid_;
    sgImport->setObjectName(QStringLiteral("sgImport"));
    sgImport->setModel(rows_);
    sgImport->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgImport->setSelectionMode(QAbstractItemView::ContiguousSelection);
    TStringGrid::SetUpRows(sgImport);
    sgImport->setShowGrid(true);
    sgImport->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // No fixed columns: the row numbers live in column 0 like any cell; row 0
    // of the table is the fixed header row.
    QHeaderView* header = sgImport->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    static constexpr int kWidths[TStringTable::ColCount] = {64, 64, 64, 349};
    for (int c = 0; c < TStringTable::ColCount; ++c)
        header->resizeSection(c, kWidths[c]);
    model_->FollowTextColumn(sgImport);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(43);

    auto makeButton = [this](const char* name, const QString& caption, const QString& picture) {
        QToolButton* button = WindowKit::MakeCaptionButton(Panel1, name, caption, picture);
        button->setFixedSize(100, 40);
        return button;
    };
    btnImport = makeButton("btnImport", QStringLiteral("Import"), QStringLiteral(":/btn_import.png"));
    btnCancel = makeButton("btnCancel", QStringLiteral("Cancel"), QStringLiteral(":/btn_cancel.png"));
    // A failed import ends here, in the default error box, without the error
    // unwinding through the toolkit's event delivery.
    connect(btnImport, &QToolButton::clicked, this, [this] {
        try {
            btnImportClick();
        } catch (...) {
            DarvelApplication::ShowCurrentError(this);
        }
    });
    connect(btnCancel, &QToolButton::clicked, this, &TfrmImport::btnCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sgImport, 1);
    layout->addWidget(Panel1);

    // Before the first import: a header row and four empty rows, row 1 selected.
    SelectRows(1, 1, 1);
    FormResize();
}

TfrmImport::~TfrmImport() {
    // The grid and its model read table_, which goes before QWidget's own
    // destructor deletes the children.
    delete sgImport;
    delete rows_;
    delete model_;
}

void TfrmImport::ReadImportFile(const std::string& fileName, ProgressDisplay& progress, DroppedBytes* dropped) {
    const int oldRows = table_.RowCount();
    const int oldTop = SelectionTop();
    const int oldBottom = SelectionBottom();
    const int oldCurrent = CurrentRow();

    // A failed load leaves the table, and so the selection, as it was.
    TStringTable loaded;
    LoadDefFile(fileName, loaded, progress, dropped);
    model_->ReplaceTable(loaded);

    const int last = table_.RowCount() - 1;
    if (!fileRead_)
        SelectRows(1, 1, 1);
    else if (table_.RowCount() == oldRows)
        SelectRows(oldTop, oldBottom, oldCurrent);
    else {
        const int current = std::min(std::max(oldCurrent, 1), last);
        SelectRows(current, current, current);
    }
    fileRead_ = true;
    if (const int current = CurrentRow(); current > 0)
        sgImport->scrollTo(rows_->index(current - 1, 0));

    if (!placed_) {
        placed_ = true;
        WindowKit::CenterOnScreen(this);
    }
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TfrmImport::SelectRows(int top, int bottom, int current) {
    const int last = table_.RowCount() - 1;
    QItemSelectionModel* selection = sgImport->selectionModel();
    if (last < 1 || top < 1 || bottom < top) {
        selection->clear();
        grid_->SetCurrentRow(0);
        return;
    }
    top = std::min(top, last);
    bottom = std::min(bottom, last);
    current = std::clamp(current, 1, last);
    selection->setCurrentIndex(rows_->index(current - 1, TStringTable::ColText), QItemSelectionModel::NoUpdate);
    selection->select(QItemSelection(rows_->index(top - 1, 0), rows_->index(bottom - 1, TStringTable::ColCount - 1)),
                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->SetCurrentRow(current);
}

int TfrmImport::SelectionTop() const {
    int top = 0;
    for (const QItemSelectionRange& range : sgImport->selectionModel()->selection())
        if (top == 0 || range.top() + 1 < top)
            top = range.top() + 1;
    return top != 0 ? top : CurrentRow();
}

int TfrmImport::SelectionBottom() const {
    int bottom = 0;
    for (const QItemSelectionRange& range : sgImport->selectionModel()->selection())
        bottom = std::max(bottom, range.bottom() + 1);
    return bottom != 0 ? bottom : CurrentRow();
}

int TfrmImport::CurrentRow() const { return grid_->CurrentRow(); }

void TfrmImport::btnImportClick() {
    int top = SelectionTop();
    int bottom = SelectionBottom();
    if (top < 1) {
        // A table without strings: nothing is selected, nothing to examine.
        top = 1;
        bottom = 0;
    }
    MergeResult result;
    const auto caption = [this](int steps) {
        setWindowTitle(QString::fromStdString(ImportProgressCaption(steps)));
    };
    // The texts it writes are one step of the main window's history.
    form1_->TextsAboutToChange();
    try {
        MergeByStringId(form1_->Table(), table_, top, bottom, result, caption);
    } catch (...) {
        // The texts copied so far stay and show; the window stays open and
        // the error ends the command.
        if (result.copied > 0)
            form1_->TextsChanged(result.firstRow, result.lastRow);
        throw;
    }
    form1_->SetStatusText(ImportResultStatus(result.copied));
    close();
    if (result.copied > 0)
        form1_->TextsChanged(result.firstRow, result.lastRow);
    form1_->activateWindow();
}

void TfrmImport::btnCancelClick() { close(); }

void TfrmImport::FormResize() {
    // The window's width stands in for its outer width, as in the main
    // window: window managers add frames of their own sizes.
    const int w = width();
    btnImport->move(w / 3 - 100, 1);
    btnCancel->move((w / 3) * 2, 1);
}

void TfrmImport::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TfrmImport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormResize();
}

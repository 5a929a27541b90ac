// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowGrid.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "CodePageInput.h"
#include "StringTableModel.h"

void TStringGrid::SetUpRows(QTableView* view) {
    // Fusion's minimum section size would make the rows 18 pixels.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setDefaultSectionSize(TStringGrid::RowHeight);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setFixedHeight(TStringGrid::RowHeight);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setSectionsClickable(false);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
}

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent) {
    SetUpRows(this);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegateForColumn(TextColumn, new TextCellDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);

    // The fixed columns: a second view over the left part, above the
    // viewport and below the scroll bars.
    fixed_ = new QTableView(this);
    fixed_->setObjectName(QStringLiteral("StringGrid1Fixed"));
    SetUpRows(fixed_);
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setSelectionMode(QAbstractItemView::NoSelection);
    fixed_->setFrameShape(QFrame::NoFrame);
    // Opaque, so what is repainted beneath it (a panel over the grid going
    // away) leaves out the grid's own cells it covers.
    fixed_->setAutoFillBackground(true);
    fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    fixed_->setAutoScroll(false);
    QPalette headerLike = fixed_->palette();
    headerLike.setColor(QPalette::Base, headerLike.color(QPalette::Button));
    headerLike.setColor(QPalette::Text, headerLike.color(QPalette::ButtonText));
    fixed_->setPalette(headerLike);
    fixed_->viewport()->installEventFilter(this);
    fixed_->horizontalHeader()->viewport()->installEventFilter(this);
    viewport()->stackUnder(fixed_);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The fixed view may not have laid out a new model yet.
        QScrollBar* mine = fixed_->verticalScrollBar();
        if (mine->maximum() < value)
            mine->setRange(0, verticalScrollBar()->maximum());
        mine->setValue(value);
    });
    connect(fixed_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if ((section == TextColumn || section == ReferenceColumn) && newSize > 0)
            widths_[section] = newSize;
    });
}

void TStringGrid::SetModel(StringTableModel* model) {
    model_ = model;
    setModel(model);
    // The header never shows the selection (its sections are not
    // highlighted), yet each paint of a section asks the header's selection
    // model whether the whole column beside it is selected, and with a
    // selection that walks every row of a column that cannot be selected:
    // 65,535 of them, twice, at each paint after an Open. The header gets a
    // selection model of its own, which stays empty.
    horizontalHeader()->setSelectionModel(new QItemSelectionModel(model, horizontalHeader()));
    fixed_->setModel(model);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(TextColumn, QHeaderView::Interactive);
    fixed_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { editor_ = nullptr; });
    // A reset forgets the header's section sizes.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setSectionResizeMode(TextColumn, QHeaderView::Interactive);
        fixed_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        ApplyWidths();
    });
    ApplyWidths();
}

void TStringGrid::SetColumnWidth(int column, int width) {
    if (column < 0 || column > TextColumn)
        return;
    width = std::max(width, 0);
    // Beside a reference, the room of the text column is shared with it.
    if (column == TextColumn && ReferenceShown() && width > 1) {
        widths_[ReferenceColumn] = width / 2;
        width -= width / 2;
    }
    widths_[column] = width;
    ApplyWidths();
}

int TStringGrid::ColumnWidth(int column) const {
    if (column < 0 || column > ReferenceColumn)
        return 0;
    return widths_[column];
}

bool TStringGrid::ReferenceShown() const { return model_ && model_->columnCount() > ReferenceColumn; }

void TStringGrid::ApplyWidths() {
    if (!model_)
        return;
    // A reference coming takes half the text column's room; going, it gives
    // it back.
    if (ReferenceShown() && widths_[ReferenceColumn] == 0) {
        widths_[ReferenceColumn] = widths_[TextColumn] / 2;
        widths_[TextColumn] -= widths_[ReferenceColumn];
    } else if (!ReferenceShown() && widths_[ReferenceColumn] > 0) {
        widths_[TextColumn] += widths_[ReferenceColumn];
        widths_[ReferenceColumn] = 0;
    }
    if (ReferenceShown()) {
        // Read before the text, right of the fixed columns.
        QHeaderView* header = horizontalHeader();
        if (header->visualIndex(ReferenceColumn) != TextColumn)
            header->moveSection(header->visualIndex(ReferenceColumn), TextColumn);
        header->setSectionResizeMode(ReferenceColumn, QHeaderView::Interactive);
        setColumnWidth(ReferenceColumn, widths_[ReferenceColumn]);
        fixed_->setColumnHidden(ReferenceColumn, true);
    }
    for (int c = 0; c <= TextColumn; ++c) {
        const bool hidden = widths_[c] == 0;
        setColumnHidden(c, hidden);
        if (!hidden)
            setColumnWidth(c, widths_[c]);
        if (c == TextColumn) {
            fixed_->setColumnHidden(c, true);
        } else {
            fixed_->setColumnHidden(c, hidden);
            if (!hidden)
                fixed_->setColumnWidth(c, widths_[c]);
        }
    }
    PlaceFixedView();
}

void TStringGrid::PlaceFixedView() {
    if (!fixed_)
        return;
    const int w = widths_[0] + widths_[1] + widths_[2];
    fixed_->setVisible(w > 0);
    const int f = frameWidth();
    fixed_->setGeometry(f, f, w, viewport()->height() + horizontalHeader()->height());
    fixed_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TStringGrid::updateGeometries() {
    QTableView::updateGeometries();
    PlaceFixedView();
}

void TStringGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    PlaceFixedView();
}

// Only ever scrolls vertically: sideways, the text column would slide under
// the fixed columns.
void TStringGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int h = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(h);
}

int TStringGrid::CurrentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() && model_ ? model_->TableRowAt(i.row()) : 0;
}

void TStringGrid::MoveTo(int tableRow) {
    const int m = model_ ? model_->ModelRowOf(tableRow) : -1;
    if (m < 0)
        return;
    const QModelIndex i = model_->index(m, TextColumn);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    anchorRow_ = tableRow;
    scrollTo(i);
}

void TStringGrid::MoveBy(int tableRow, bool extend) {
    if (!extend || !model_->IsShown(anchorRow_)) {
        MoveTo(tableRow);
        return;
    }
    const QModelIndex i = model_->index(model_->ModelRowOf(tableRow), TextColumn);
    const QModelIndex a = model_->index(model_->ModelRowOf(anchorRow_), TextColumn);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(a, i), QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

int TStringGrid::VisibleRows() const { return std::max(1, viewport()->height() / RowHeight); }

int TStringGrid::TopRow() const {
    const int r = rowAt(0);
    return r < 0 ? 0 : r;
}

int TStringGrid::EditorRow() const { return editor_ ? CurrentRow() : 0; }

void TStringGrid::EditorTookText(int tableRow) {
    if (editorTakesText_)
        editorTakesText_(tableRow);
}

void TStringGrid::RefreshEditor(int firstRow, int lastRow) {
    const int row = EditorRow();
    if (row == 0 || row < firstRow || row > lastRow)
        return;
    if (QAbstractItemDelegate* d = itemDelegateForColumn(TextColumn))
        d->setEditorData(editor_, currentIndex());
}

bool TStringGrid::StartEditor(EditStart how, QKeyEvent* typed, bool warnIfGuarded) {
    const int row = CurrentRow();
    if (row == 0 || !isEnabled())
        return false;
    if (!editor_) {
        if (!EditAllowed(row, warnIfGuarded))
            return false;
        const QModelIndex i = model_->index(model_->ModelRowOf(row), TextColumn);
        if (!edit(i, QAbstractItemView::AllEditTriggers, nullptr) || !editor_)
            return false;
        if (how == EditStart::CaretAtEnd) {
            editor_->deselect();
            editor_->end(false);
        } else {
            editor_->selectAll();
        }
    }
    if (typed) {
        QKeyEvent copy(typed->type(), typed->key(), typed->modifiers(), typed->text(), typed->isAutoRepeat(),
                       static_cast<quint16>(typed->count()));
        QCoreApplication::sendEvent(editor_, &copy);
    }
    return true;
}

void TStringGrid::CloseEditor() {
    if (editor_)
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
}

// Tab and Shift+Tab leave the editor as they leave the grid: the editor
// closes (its text is in the cell already) and the focus moves on. The
// current cell stays; moving it here would pass by the refill of the editor
// box, which would then write one row's text into another.
void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool ours = editor && editor == editor_;
    if (ours)
        editor_ = nullptr;
    const bool tab = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    QTableView::closeEditor(editor, tab ? QAbstractItemDelegate::NoHint : hint);
    if (ours)
        emit EditorClosed();
    if (tab)
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    const int rows = model_ ? model_->rowCount() : 0;
    const int cur = CurrentRow();
    if (rows == 0 || cur == 0) {
        event->ignore();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Moves count in shown rows (model rows): with a filter, Down goes to the
    // next row shown, not to the next row of the table.
    const int curShown = model_->ModelRowOf(cur);
    int target = curShown;
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl) {
            verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
            event->accept();
            return;
        }
        target = curShown - 1;
        break;
    case Qt::Key_Down:
        if (ctrl) {
            verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
            event->accept();
            return;
        }
        target = curShown + 1;
        break;
    case Qt::Key_PageUp:
        target = ctrl ? TopRow() : curShown - VisibleRows();
        break;
    case Qt::Key_PageDown:
        target = ctrl ? TopRow() + VisibleRows() - 1 : curShown + VisibleRows();
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!ctrl) {
            event->accept();  // only the text column can be current
            return;
        }
        target = event->key() == Qt::Key_Home ? 0 : rows - 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    case Qt::Key_F2:
        StartEditor(EditStart::CaretAtEnd);
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        StartEditor(EditStart::SelectAll);
        event->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        event->ignore();
        return;
    default: {
        const QString text = event->text();
        const bool typing = event->key() == Qt::Key_Backspace ||
                            (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F &&
                             !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
        if (typing) {
            StartEditor(EditStart::SelectAll, event);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    }
    event->accept();
    target = std::clamp(target, 0, rows - 1);
    if (target == curShown)
        return;
    const int targetRow = model_->TableRowAt(target);
    MoveBy(targetRow, shift);
    emit RowEntered(targetRow);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QModelIndex i = indexAt(event->position().toPoint());
    // The reference column beside the text takes a press as its row's text
    // cell would.
    if (!i.isValid() || (i.column() != TextColumn && i.column() != StringTableModel::ReferenceColumn)) {
        event->accept();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int row = model_->TableRowAt(i.row());
    if (row == CurrentRow()) {
        emit CurrentCellPressed(row);
        return;
    }
    MoveBy(row, event->modifiers() & Qt::ShiftModifier);
    emit RowEntered(row);
}

// The second press of a double click refills nothing; on the current cell it
// starts the editor like a first press would. The first press refilled the
// box, which warned already on a guarded row: one press, one warning.
void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex i = indexAt(event->position().toPoint());
    if (!i.isValid() || i.column() != TextColumn)
        return;
    if (model_->TableRowAt(i.row()) == CurrentRow() && !editor_)
        StartEditor(EditStart::SelectAll, nullptr, false);
}

// Dragging the mouse selects nothing.
void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

// One row per notch, and the current row moves with it.
void TStringGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int rows = model_ ? model_->rowCount() : 0;
    const int cur = CurrentRow();
    if (rows == 0 || cur == 0)
        return;
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps == 0)
        return;
    const int curShown = model_->ModelRowOf(cur);
    const int target = std::clamp(curShown - steps, 0, rows - 1);
    if (target == curShown)
        return;
    const int targetRow = model_->TableRowAt(target);
    MoveTo(targetRow);
    emit RowEntered(targetRow);
}

// Presses on the fixed columns do nothing; the wheel and the popup menu work
// there as over the rest of the grid.
bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fixed_->viewport() || watched == fixed_->horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        case QEvent::Wheel:
            if (isEnabled())
                wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            const QPoint p = viewport()->mapFromGlobal(e->globalPos());
            if (isEnabled())
                emit customContextMenuRequested(p);
            return true;
        }
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// --- the in-place editor ------------------------------------------------------

QString LineMarksDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (value.userType() == QMetaType::QString)
        return LineBreaks::ToLine(value.toString());
    return QStyledItemDelegate::displayText(value, locale);
}

TextCellDelegate::TextCellDelegate(TStringGrid* grid) : LineMarksDelegate(grid), grid_(grid) {}

QWidget* TextCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
    auto* editor = new CodePageInput::LineEdit(parent);
    editor->setObjectName(QStringLiteral("StringGrid1Editor"));
    editor->setFrame(false);
    editor->SetShowsLineMarks(true);
    const QPersistentModelIndex cell(index);
    connect(editor, &QLineEdit::textEdited, this, [this, cell, editor](const QString& text) {
        if (!cell.isValid())
            return;
        // Whatever put the guarded text into the cell (the import, Validate,
        // typing here), it stays: the editor shows the cell again, then warns.
        const int row = grid_->Model()->TableRowAt(cell.row());
        if (!grid_->EditAllowed(row, false)) {
            editor->setText(LineBreaks::ToLine(cell.data(Qt::EditRole).toString()));
            grid_->EditAllowed(row, true);
            return;
        }
        writing_ = true;
        grid_->model()->setData(cell, LineBreaks::FromLine(text), Qt::EditRole);
        writing_ = false;
    });
    grid_->EditorCreated(editor);
    return editor;
}

void TextCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (writing_)
        return;
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = LineBreaks::ToLine(index.data(Qt::EditRole).toString());
    // The view hands the cell over again whenever the row is repainted or
    // rewritten; only a first fill, or a text the program wrote meanwhile,
    // is a new start for the editor. A repeat of what it shows is not: the
    // typing so far is still one edit.
    static const char* const filled = "darvelFilled";
    if (line->property(filled).toBool() && line->text() == text)
        return;
    line->setProperty(filled, true);
    if (line->text() != text)
        line->setText(text);
    grid_->EditorTookText(grid_->Model()->TableRowAt(index.row()));
}

void TextCellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

class StringTableModel;

// The main window's string grid: a table view whose current cell is always in
// the text column (3) of a string row. Columns 0..2 are fixed: a second view
// lies over them (drawn like the header), so they stay in place when the
// grid scrolls sideways and can never become current. Rows are 17 pixels.
//
// Row moves by the user (keys, wheel, a press on another text cell) emit
// RowEntered; a press on the current cell emits CurrentCellPressed. The
// in-place editor writes every change straight into the model.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int RowHeight = 17;
    static constexpr int TextColumn = 3;
    // The original's text, shown before the text column while a reference
    // is open (StringTableModel::ReferenceColumn).
    static constexpr int ReferenceColumn = 4;

    // Rows and header row 17 pixels high, no row numbers, header sections
    // that neither move nor react to presses, no wrapping, no editing by the
    // view's own triggers: what both grids of the program share.
    static void SetUpRows(QTableView* view);

    explicit TStringGrid(QWidget* parent = nullptr);

    void SetModel(StringTableModel* model);
    StringTableModel* Model() const { return model_; }

    // The view over the fixed columns.
    QTableView* FixedView() const { return fixed_; }

    // Column widths; 0 hides a column. The text column (3) is the only one
    // the user can resize, and the reference column beside it while shown:
    // the text column's width is then shared between the two.
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    bool ReferenceShown() const;

    // The current table row, 0 when the table has no string row.
    int CurrentRow() const;
    // Makes the text cell of tableRow current, shrinks the selection to it
    // and scrolls it into view (vertically only). Emits nothing.
    void MoveTo(int tableRow);

    // Asked before the in-place editor starts on tableRow and before each
    // change it would write there; returning false stops it. warn says
    // whether the refusal is to be shown.
    void SetEditGuard(std::function<bool(int tableRow, bool warn)> guard) { editGuard_ = std::move(guard); }
    bool EditAllowed(int tableRow, bool warn) const { return !editGuard_ || editGuard_(tableRow, warn); }
    // Called each time the open editor takes the cell's text from the table
    // (when it starts, and when the program writes that cell meanwhile).
    void SetEditorTakesText(std::function<void(int tableRow)> hook) { editorTakesText_ = std::move(hook); }

    // The open in-place editor, or null.
    QLineEdit* Editor() const { return editor_; }
    // Ends in-place editing; what was typed is in the cell already.
    void CloseEditor();
    // The table row the open editor shows, or 0.
    int EditorRow() const;
    // The program wrote the text cells of rows first..last: an open editor
    // on one of them takes the new text.
    void RefreshEditor(int firstRow, int lastRow);

    // How the editor starts.
    enum class EditStart { CaretAtEnd, SelectAll };
    // Starts the in-place editor on the current cell (asks the guard first,
    // which warns unless told not to). A key event, when given, is then typed
    // into it.
    bool StartEditor(EditStart how, QKeyEvent* typed = nullptr, bool warnIfGuarded = true);

    // Scrolls vertically only: sideways, the text column would slide under
    // the fixed columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    // Used by the delegate.
    void EditorCreated(QLineEdit* editor) {
        editor_ = editor;
        emit EditorOpened(editor);
    }
    void EditorTookText(int tableRow);

signals:
    // The user moved the current row (keys, wheel, a press on another cell).
    void RowEntered(int tableRow);
    // A press (not the second of a double click) on the current text cell.
    void CurrentCellPressed(int tableRow);
    // The in-place editor closed (whatever closed it: Enter, a move to
    // another row, the focus leaving, CloseEditor).
    void EditorClosed();
    // The in-place editor was made (spell checking draws over it).
    void EditorOpened(QLineEdit* editor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceFixedView();
    void ApplyWidths();
    void MoveBy(int tableRow, bool extend);
    int VisibleRows() const;
    int TopRow() const;

    StringTableModel* model_ = nullptr;
    QTableView* fixed_ = nullptr;
    QPointer<QLineEdit> editor_;
    std::function<bool(int, bool)> editGuard_;
    std::function<void(int)> editorTakesText_;
    int wheelRemainder_ = 0;
    int anchorRow_ = 0;
    int widths_[5] = {55, 64, 64, 349, 0};
};

// Shows a text cell on one line: its line breaks as the marks of LineBreaks
// (a CR LF, a lone CR and a lone LF each its own), so a text of several lines
// stays readable in a 17-pixel row. Any grid over texts can use it.
class LineMarksDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};

// The text column's in-place editor: a line edit without a length limit that
// takes only characters of the code page and writes every change straight
// into the cell, unless the cell holds the guarded text. It shows line breaks
// as marks, as the grid does, and writes them back as the bytes they stand
// for: a text of several lines keeps every line break the user did not touch.
class TextCellDelegate : public LineMarksDelegate {
    Q_OBJECT
public:
    explicit TextCellDelegate(TStringGrid* grid);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Nothing to do: every change reached the cell as it was typed.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    TStringGrid* grid_;
    mutable bool writing_ = false;
};


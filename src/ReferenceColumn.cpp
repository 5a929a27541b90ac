// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReferenceColumn.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>

#include "CodePage.h"
#include "CodePageInput.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "table/DefFile.h"

// The box is built hidden in Panel4 and shown only by Open; its Base colour is set to the Window
// colour so the read-only text reads as greyed.
ReferenceColumn::ReferenceColumn(TForm1& form) : QObject(&form), form_(form) {
    box_ = new CodePageInput::PlainTextEdit(form.Panel4);
    box_->setObjectName(QStringLiteral("referenceBox"));
    box_->setReadOnly(true);
    box_->setToolTip(QStringLiteral("The original of this string (the reference file), read-only"));
    box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box_->setTabChangesFocus(true);
    QPalette greyed = box_->palette();
    greyed.setColor(QPalette::Base, greyed.color(QPalette::Window));
    box_->setPalette(greyed);
    box_->hide();
    // The box goes first in the row with stretch 1 when Panel4 lays out its children in a row;
    // with any other layout the box is only parented to Panel4.
    if (auto* row = qobject_cast<QHBoxLayout*>(form.Panel4->layout()))
        row->insertWidget(0, box_, 1);

    label_ = new QLabel(form.Panel1);
    label_->setObjectName(QStringLiteral("referenceLabel"));
    label_->hide();
    fileLabel_ = form.Label1;
    // The filter keeps referenceLabel beside Label1 whenever Label1 moves or resizes (see
    // eventFilter).
    fileLabel_->installEventFilter(this);

    // Both a new current row and a model reset refresh the box; ShowCurrent does nothing while no
    // reference is open.
    connect(form.StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ReferenceColumn::ShowCurrent);
    connect(form.Model, &QAbstractItemModel::modelReset, this, &ReferenceColumn::ShowCurrent);
    // A switch of code page shows the same bytes as other characters: the
    // reference column is drawn again (the box is recoded with the others).
    connect(form.Model, &QAbstractItemModel::headerDataChanged, this, [this] {
        StringTableModel& m = *form_.Model;
        // Only the reference column is marked changed, and only when a reference is open and the
        // table has rows; on an empty table m.rowCount() - 1 would be -1.
        if (open_ && m.rowCount() > 0)
            emit m.dataChanged(m.index(0, StringTableModel::ReferenceColumn),
                               m.index(m.rowCount() - 1, StringTableModel::ReferenceColumn), {Qt::DisplayRole});
    });
}

// Row 0 is the value for "no partner": ReferenceRowOf gives it for an unpaired row, and a closed
// reference forces it, so both give nullopt.
std::optional<std::string_view> ReferenceColumn::Text(int tableRow) const {
    const int row = open_ ? pairing_.ReferenceRowOf(tableRow) : 0;
    if (row == 0)
        return std::nullopt;
    return reference_.Cells(TStringTable::ColText, row);
}

void ReferenceColumn::Open(const QString& path, const std::string& fileName) {
    // The file is read into a local table and swapped in only after LoadDefFile returns, so a
    // thrown error leaves the earlier reference, path and pairing as they were.
    TStringTable loaded;
    // Without fileName, the path is turned into the local file system's encoding of its name.
    LoadDefFile(fileName.empty() ? QFile::encodeName(path).toStdString() : fileName, loaded, form_.Progress());
    reference_.swap(loaded);
    path_ = path;
    open_ = true;
    Pair();
    // The model reads the column through this callback, which Close clears before the table is
    // dropped.
    form_.Model->SetReference([this](int row) { return Text(row); });
    label_->setText(QStringLiteral("Reference: ") + QFileInfo(path).fileName());
    label_->setToolTip(path);
    label_->adjustSize();
    label_->show();
    PlaceLabel();
    box_->show();
    ShowCurrent();
    emit Changed();
}

void ReferenceColumn::Close() {
    // Closing twice does nothing; Changed is emitted only when a reference was open.
    if (!open_)
        return;
    open_ = false;
    form_.Model->SetReference({});
    TStringTable none;
    // Swapping with an empty local hands the reference's storage to that local, which releases it
    // when it goes out of scope.
    reference_.swap(none);
    pairing_ = {};
    path_.clear();
    label_->hide();
    box_->hide();
    box_->clear();
    emit Changed();
}

void ReferenceColumn::Pair() {
    if (!open_)
        return;
    pairing_ = PairWithReference(form_.Table(), reference_);
    // The window goes from its rows to the reference's, never back: the
    // other direction would cost four bytes a row of the reference.
    pairing_.tableRow = {};
    pairing_.missingFromReference = {};
    ShowCurrent();
}

QString ReferenceColumn::StringIdText(int referenceRow) const {
    // As a number: reading the cell would format the number cells of every
    // row into the table's scratch space (some 30 bytes a row), which the
    // column, showing only texts, never needs.
    int id = 0;
    if (reference_.TryStringIdAt(referenceRow, id))
        return QString::number(id);
    return QString::fromLatin1(reference_.Cells(TStringTable::ColId, referenceRow));
}

void ReferenceColumn::ShowCurrent() {
    if (!open_)
        return;
    // setPlainText is called only when the text differs, so moving between rows with the same
    // original leaves the box untouched.
    const std::optional<std::string_view> text = Text(form_.Row());
    const QString shown = text ? LineBreaks::ToBox(CodePage::ToUnicode(*text)) : QString();
    if (box_->toPlainText() != shown)
        box_->setPlainText(shown);
    // An unpaired row shows an empty box with this placeholder instead.
    box_->setPlaceholderText(text ? QString() : QStringLiteral("(not in the reference)"));
}

void ReferenceColumn::PlaceLabel() {
    const QRect l = fileLabel_->geometry();
    // The label stands 24 pixels right of Label1's right edge, on the same top line.
    label_->move(l.right() + 24, l.top());
}

bool ReferenceColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileLabel_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        PlaceLabel();
    // The event is passed on, so Label1 itself still gets every resize and move.
    return QObject::eventFilter(watched, event);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplaceWindow.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "TextHistory.h"

namespace {

// How long one slice of the preview may keep the window from its events.
constexpr int kSliceMilliseconds = 12;
// The pause after a keystroke before the preview is made again.
constexpr int kTypingPauseMilliseconds = 250;
// Spans of the changed parts, as a list of (start, length) pairs.
constexpr int kSpansRole = Qt::UserRole + 1;

// A text on one line, one character for one so that spans stay where they
// are: a line break shows as an arrow (CR LF as one arrow and a zero-width
// space), a tab as an arrow right, any other control character as a dot.
QString oneLine(QString text) {
    // previous holds each character as read, before any replacement, so an LF right after a CR is
    // found even though the CR has already become an arrow. Example: "a\r\nb" becomes "a", arrow,
    // zero-width space, "b": still four characters, so a span starting at 3 still marks "b".
    char16_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool afterCr = previous == u'\r';
        previous = c;
        if (c == u'\n' && afterCr)
            text[i] = QChar(0x200B);
        else if (c == u'\r' || c == u'\n')
            text[i] = QChar(0x21B5);
        else if (c == u'\t')
            text[i] = QChar(0x2192);
        else if (c < 0x20 || c == 0x7F)
            text[i] = QChar(0x00B7);
    }
    return text;
}

// Builds the "Not changed because" text for a refusal; codePage names the code page that lacks the
// characters. The empty string is returned only for a reason value that no case names.
QString reasonText(const TableReplace::Refusal& r, const QString& codePage) {
    switch (r.reason) {
    case TableReplace::Refusal::Reason::Guarded:
        return QStringLiteral("\"EndOfFile!\" is never changed");
    case TableReplace::Refusal::Reason::LackingCharacter:
        return QStringLiteral("%1 lacks %2").arg(codePage, TableReplace::DescribeCharacters(r.characters));
    case TableReplace::Refusal::Reason::DroppedCharacter:
        return QStringLiteral("the file cannot keep %1").arg(TableReplace::DescribeCharacters(r.characters));
    }
    return QString();
}

}  // namespace

// The texts that would change, a check box each (in the StringNo column).
class ReplacePreviewModel : public QAbstractTableModel {
public:
    // ColumnCount follows the last real column, so it equals the number of columns (four) and
    // bounds the names array in headerData.
    enum Column { ColNo, ColId, ColBefore, ColAfter, ColumnCount };

    ReplacePreviewModel(const TStringTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    // Every change starts ticked and is unticked again only when unticked holds its row with the
    // very same before text. Example: row 12, unticked while it read "abc", stays unticked if the
    // new preview still has "abc" before, but is ticked again once its text has become "abd".
    void SetPreview(TableReplace::Preview preview, const CodePage::Codec& codec,
                    const std::unordered_map<int, std::string>& unticked) {
        beginResetModel();
        preview_ = std::move(preview);
        codec_ = codec;
        ticked_.assign(preview_.changes.size(), 1);
        for (std::size_t i = 0; i < preview_.changes.size(); ++i) {
            const auto it = unticked.find(preview_.changes[i].row);
            if (it != unticked.end() && it->second == preview_.changes[i].before)
                ticked_[i] = 0;
        }
        endResetModel();
    }
    // An empty preview; the codec given decodes nothing, since there are no rows.
    void Clear() { SetPreview({}, CodePage::Codec::Windows1252(), {}); }

    const TableReplace::Preview& Preview() const { return preview_; }
    // No bounds check: i must be below the number of changes in the current preview.
    bool IsTicked(std::size_t i) const { return ticked_[i] != 0; }
    // Entries only ever hold 0 or 1 (SetPreview, SetAllTicked and setData write nothing else), so
    // counting 1s counts the ticked rows.
    int TickedCount() const { return static_cast<int>(std::count(ticked_.begin(), ticked_.end(), 1)); }
    // One dataChanged covers the whole check column instead of one signal per row; ticksChanged
    // runs even when the list is empty.
    void SetAllTicked(bool ticked) {
        std::fill(ticked_.begin(), ticked_.end(), ticked ? 1 : 0);
        if (!ticked_.empty())
            emit dataChanged(index(0, ColNo), index(rowCount() - 1, ColNo), {Qt::CheckStateRole});
        if (ticksChanged)
            ticksChanged();
    }
    // Called after each change of ticks by setData or SetAllTicked, never by SetPreview; the
    // window uses it to remember unticked rows and to refresh its summary and Apply button.
    std::function<void()> ticksChanged;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(preview_.changes.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }

    // The spans role gives a flat list of start and length pairs taken from the preview's shared
    // span array, from firstSpan for spanCount entries: the Before column gets the matched parts,
    // the After column the inserted ones. Display texts go through oneLine, while tool tips show
    // the full decoded text with its line breaks.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const TableReplace::Change& c = preview_.changes[static_cast<std::size_t>(index.row())];
        if (role == Qt::CheckStateRole && index.column() == ColNo)
            return ticked_[static_cast<std::size_t>(index.row())] ? Qt::Checked : Qt::Unchecked;
        const bool before = index.column() == ColBefore;
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case ColNo: return QString::fromStdString(PaddedOrdinal(c.row));
            case ColId: return QString::fromLatin1(table_.Cells(TStringTable::ColId, c.row));
            case ColBefore: return oneLine(codec_.ToUnicode(c.before));
            case ColAfter: return oneLine(codec_.ToUnicode(c.after));
            }
        }
        if (role == Qt::ToolTipRole && (index.column() == ColBefore || index.column() == ColAfter))
            return codec_.ToUnicode(before ? c.before : c.after);
        if (role == kSpansRole && (index.column() == ColBefore || index.column() == ColAfter)) {
            QList<int> spans;
            for (std::uint32_t k = 0; k < c.spanCount; ++k) {
                const TextMatch::ReplacedSpan& s = preview_.spans[c.firstSpan + k];
                spans << static_cast<int>(before ? s.matchStart : s.insertStart)
                      << static_cast<int>(before ? s.matchLength : s.insertLength);
            }
            return QVariant::fromValue(spans);
        }
        return {};
    }

    // Only the check box of the StringNo column can be set; any other role or column is refused
    // with false.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || index.column() != ColNo || index.row() >= rowCount())
            return false;
        ticked_[static_cast<std::size_t>(index.row())] = value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        if (ticksChanged)
            ticksChanged();
        return true;
    }

    // No column is editable; only StringNo carries a check box.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ColNo)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"StringNo", "StringID", "Before", "After"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
    }

private:
    // Held by reference: the table passed in must outlive the model.
    const TStringTable& table_;
    TableReplace::Preview preview_;
    CodePage::Codec codec_ = CodePage::Codec::Windows1252();
    // One entry per change of preview_, in the same order.
    std::vector<char> ticked_;
};

// The texts that cannot take the replacement, and why.
class ReplaceRefusalModel : public QAbstractTableModel {
public:
    enum Column { ColNo, ColId, ColText, ColAfter, ColWhy, ColumnCount };

    ReplaceRefusalModel(const TStringTable& table, QObject* parent) : QAbstractTableModel(parent), table_(table) {}

    // Refusals and their codec are replaced together in one reset, so the view never decodes new
    // refusals with an old codec.
    void SetRefusals(std::vector<TableReplace::Refusal> refusals, const CodePage::Codec& codec) {
        beginResetModel();
        refusals_ = std::move(refusals);
        codec_ = codec;
        endResetModel();
    }
    const std::vector<TableReplace::Refusal>& Refusals() const { return refusals_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(refusals_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const TableReplace::Refusal& r = refusals_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case ColNo: return QString::fromStdString(PaddedOrdinal(r.row));
            case ColId: return QString::fromLatin1(table_.Cells(TStringTable::ColId, r.row));
            case ColText: return oneLine(codec_.ToUnicode(r.before));
            // after is already Unicode text and is shown as is, while before holds the file's
            // bytes and is decoded with the codec.
            case ColAfter: return oneLine(r.after);
            case ColWhy: return reasonText(r, codec_.Name());
            }
        }
        if (role == Qt::ToolTipRole) {
            switch (index.column()) {
            case ColText: return codec_.ToUnicode(r.before);
            case ColAfter: return r.after;
            case ColWhy: return reasonText(r, codec_.Name());
            }
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const names[] = {"StringNo", "StringID", "Text", "Would read", "Not changed because"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
    }

private:
    const TStringTable& table_;
    std::vector<TableReplace::Refusal> refusals_;
    CodePage::Codec codec_ = CodePage::Codec::Windows1252();
};

namespace {

// Paints a text on one line with its changed parts marked.
class MarkedTextDelegate : public QStyledItemDelegate {
public:
    MarkedTextDelegate(QColor mark, QObject* parent) : QStyledItemDelegate(parent), mark_(mark) {}

    // The style first draws the item's background, selection and focus with the text removed; the
    // text is then laid out by hand so the changed spans can carry their own background.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QTextCharFormat marked;
        marked.setBackground(mark_);
        marked.setForeground(Qt::black);
        QList<QTextLayout::FormatRange> formats;
        const QList<int> spans = index.data(kSpansRole).value<QList<int>>();
        // Entries are read in pairs, so a lone trailing value is ignored; spans of length zero,
        // such as a pure insertion seen from the Before column, are not marked.
        for (qsizetype k = 0; k + 1 < spans.size(); k += 2)
            if (spans[k + 1] > 0)
                formats.push_back({spans[k], spans[k + 1], marked});

        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        QTextLayout layout(text, opt.font);
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // A width of a million pixels keeps the whole text on one line; the clip rectangle then
        // cuts whatever runs past the cell.
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        painter->save();
        painter->setClipRect(area);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const qreal top = area.top() + (area.height() - (line.isValid() ? line.height() : 0)) / 2;
        layout.draw(painter, QPointF(area.left(), top));
        painter->restore();
    }

private:
    QColor mark_;
};

// Word-wrapped dark red text, hidden until ShowFieldError gives it a message.
QLabel* errorLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    label->setPalette(p);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Rows are selected whole and never wrap; the last column takes the remaining width.
QTableView* listView(QWidget* parent, const char* name, QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setWordWrap(false);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->hide();
    // Uniform rows, never measured: a list of 65,535 rows shows at once.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font's height plus 4 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

}  // namespace

// The table is only read here; texts to write go out through ApplyRequested.
ReplaceWindow::ReplaceWindow(const TStringTable& table, QWidget* parent)
    // A dialog by its type, so that window systems learn whose window it is
    // (on X11 a plain window never names the window it belongs to); it is
    // not modal.
    : QWidget(parent, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint), table_(table) {
    setObjectName(QStringLiteral("ReplaceWindow"));
    setWindowTitle(QStringLiteral("Find and Replace"));
    resize(820, 560);

    findEdit = new QLineEdit(this);
    findEdit->setObjectName(QStringLiteral("findEdit"));
    findError = errorLabel(this, "findError");
    replaceEdit = new QLineEdit(this);
    replaceEdit->setObjectName(QStringLiteral("replaceEdit"));
    replaceError = errorLabel(this, "replaceError");
    regexCheck = new QCheckBox(QStringLiteral("Regular e&xpression"), this);
    regexCheck->setObjectName(QStringLiteral("regexCheck"));
    caseCheck = new QCheckBox(QStringLiteral("Match &case"), this);
    caseCheck->setObjectName(QStringLiteral("caseCheck"));
    wordCheck = new QCheckBox(QStringLiteral("&Whole words"), this);
    wordCheck->setObjectName(QStringLiteral("wordCheck"));
    idEdit = new QLineEdit(this);
    idEdit->setObjectName(QStringLiteral("idEdit"));
    idEdit->setPlaceholderText(QStringLiteral("all; or IDs and ranges such as 1000-1999, 2500"));
    idError = errorLabel(this, "idError");

    changesModel_ = new ReplacePreviewModel(table_, this);
    // Rebuilt in full from the model on each change, so unticked_ holds exactly the rows now
    // unticked, each with the before text it had.
    changesModel_->ticksChanged = [this] {
        // A row unticked by the user stays so while only the table changes.
        unticked_.clear();
        const TableReplace::Preview& p = changesModel_->Preview();
        for (std::size_t i = 0; i < p.changes.size(); ++i)
            if (!changesModel_->IsTicked(i))
                unticked_.emplace(p.changes[i].row, p.changes[i].before);
        ShowSummary();
        UpdateApply();
    };
    previewView = listView(this, "previewView", changesModel_);
    // Before parts are marked in light red, after parts in light green.
    previewView->setItemDelegateForColumn(ReplacePreviewModel::ColBefore,
                                          new MarkedTextDelegate(QColor(0xFF, 0xC8, 0xC8), previewView));
    previewView->setItemDelegateForColumn(ReplacePreviewModel::ColAfter,
                                          new MarkedTextDelegate(QColor(0xC0, 0xF0, 0xC0), previewView));
    previewView->setColumnWidth(ReplacePreviewModel::ColNo, 80);
    previewView->setColumnWidth(ReplacePreviewModel::ColId, 80);
    previewView->setColumnWidth(ReplacePreviewModel::ColBefore, 300);
    // The view's own actions form its context menu, so right-clicking offers Tick all and Untick
    // all.
    previewView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* tickAll = new QAction(QStringLiteral("Tick all"), previewView);
    tickAll->setObjectName(QStringLiteral("tickAllAction"));
    auto* untickAll = new QAction(QStringLiteral("Untick all"), previewView);
    untickAll->setObjectName(QStringLiteral("untickAllAction"));
    previewView->addAction(tickAll);
    previewView->addAction(untickAll);
    connect(tickAll, &QAction::triggered, this, [this] { SetAllTicked(true); });
    connect(untickAll, &QAction::triggered, this, [this] { SetAllTicked(false); });

    summaryLabel = new QLabel(this);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    refusedLabel = new QLabel(QStringLiteral("Not changed:"), this);
    refusedLabel->setObjectName(QStringLiteral("refusedLabel"));
    refusalsModel_ = new ReplaceRefusalModel(table_, this);
    refusedView = listView(this, "refusedView", refusalsModel_);
    refusedView->setColumnWidth(ReplaceRefusalModel::ColNo, 80);
    refusedView->setColumnWidth(ReplaceRefusalModel::ColId, 80);
    refusedView->setColumnWidth(ReplaceRefusalModel::ColText, 200);
    refusedView->setColumnWidth(ReplaceRefusalModel::ColAfter, 200);
    refusedLabel->hide();
    refusedView->hide();

    applyButton = new QPushButton(QStringLiteral("&Apply"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    applyButton->setEnabled(false);
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(QStringLiteral("&Find:"), this);
    findLabel->setBuddy(findEdit);
    auto* replaceLabel = new QLabel(QStringLiteral("Replace &with:"), this);
    replaceLabel->setBuddy(replaceEdit);
    auto* idLabel = new QLabel(QStringLiteral("&StringIDs:"), this);
    idLabel->setBuddy(idEdit);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(findEdit, 0, 1);
    fields->addWidget(findError, 1, 1);
    fields->addWidget(replaceLabel, 2, 0);
    fields->addWidget(replaceEdit, 2, 1);
    fields->addWidget(replaceError, 3, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(regexCheck);
    options->addWidget(caseCheck);
    options->addWidget(wordCheck);
    options->addStretch();
    fields->addLayout(options, 4, 1);
    fields->addWidget(idLabel, 5, 0);
    fields->addWidget(idEdit, 5, 1);
    fields->addWidget(idError, 6, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summaryLabel, 1);
    buttons->addWidget(applyButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(previewView, 3);
    layout->addLayout(buttons);
    layout->addWidget(refusedLabel);
    layout->addWidget(refusedView, 1);

    // pause_ waits out the typing pause once before a preview starts; slice_, repeating at 0 ms,
    // lets the event loop run between slices of a long preview.
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kTypingPauseMilliseconds);
    connect(pause_, &QTimer::timeout, this, &ReplaceWindow::StartPreview);
    slice_ = new QTimer(this);
    slice_->setInterval(0);
    connect(slice_, &QTimer::timeout, this, &ReplaceWindow::ContinuePreview);

    // textEdited fires only for the user's own edits and waits for the pause; Return starts a
    // preview at once and forgets earlier unticks.
    for (QLineEdit* edit : {findEdit, replaceEdit, idEdit}) {
        connect(edit, &QLineEdit::textEdited, this, &ReplaceWindow::FieldsChanged);
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            keepTicks_ = false;
            StartPreview();
        });
    }
    // A changed option starts a new preview at once, with every row ticked again.
    for (QCheckBox* check : {regexCheck, caseCheck, wordCheck})
        connect(check, &QCheckBox::toggled, this, [this] {
            keepTicks_ = false;
            StartPreview();
        });
    connect(applyButton, &QPushButton::clicked, this, &ReplaceWindow::Apply);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    // A double-click reports the table row of the change or refusal under it, not the list's own
    // row.
    connect(previewView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        emit RowActivated(changesModel_->Preview().changes[static_cast<std::size_t>(index.row())].row);
    });
    connect(refusedView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        emit RowActivated(refusalsModel_->Refusals()[static_cast<std::size_t>(index.row())].row);
    });
    ShowSummary();
}

ReplaceWindow::~ReplaceWindow() = default;

bool ReplaceWindow::PreviewReady() const { return ready_; }

const TableReplace::Preview& ReplaceWindow::CurrentPreview() const { return changesModel_->Preview(); }

bool ReplaceWindow::IsTicked(int change) const { return changesModel_->IsTicked(static_cast<std::size_t>(change)); }

// Cancels everything in flight: the pending pause, the slices and the run itself; Apply stays
// disabled until a new preview is ready.
void ReplaceWindow::StopPreview() {
    pause_->stop();
    slice_->stop();
    run_.reset();
    ready_ = false;
    UpdateApply();
}

// Edits clear the notice left by a refused Apply and restart the pause, so a new preview starts
// only 250 ms after the last keystroke.
void ReplaceWindow::FieldsChanged() {
    // A preview of what was typed before is of no more use.
    StopPreview();
    keepTicks_ = false;
    notice_.clear();
    ShowSummary();
    pause_->start();
}

// The fields are unchanged, so unticked rows carry over to the new preview; only their before text
// decides whether each stays unticked.
void ReplaceWindow::TableChanged() {
    StopPreview();
    keepTicks_ = true;
    // A hidden window makes its preview again when it is shown.
    if (isVisible())
        pause_->start();
}

// The invalid property marks the field for style sheets, and the red border shows it at once. The
// offset counts from 0 and is shown from 1: offset 4 reads "at character 5"; a negative offset
// shows the message alone.
void ReplaceWindow::ShowFieldError(QLineEdit* field, QLabel* label,
                                   const std::optional<TextMatch::InputError>& error) {
    field->setProperty("invalid", error.has_value());
    if (!error) {
        field->setStyleSheet(QString());
        field->setToolTip(QString());
        label->clear();
        label->hide();
        return;
    }
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
    const QString text = error->offset >= 0
                             ? QStringLiteral("%1 (at character %2)").arg(error->message).arg(error->offset + 1)
                             : error->message;
    field->setToolTip(text);
    label->setText(text);
    label->show();
}

// A new scope changes which rows are looked at, so it is handled like a change of the table.
void ReplaceWindow::SetRowScope(std::function<bool(int row)> inScope) {
    inScope_ = std::move(inScope);
    TableChanged();
}

void ReplaceWindow::StartPreview() {
    // The earlier run is dropped first, so no slice of it can land in the models after the new one
    // starts.
    StopPreview();
    if (!keepTicks_)
        unticked_.clear();

    const TextMatch::Matcher matcher(TextMatch::FindOptions{findEdit->text(), regexCheck->isChecked(),
                                                            caseCheck->isChecked(), wordCheck->isChecked()});
    const TextMatch::Replacement replacement(replaceEdit->text(), matcher);
    TextMatch::InputError idProblem;
    const std::optional<TextMatch::StringIdFilter> rows = TextMatch::StringIdFilter::Parse(idEdit->text(), &idProblem);
    ShowFieldError(findEdit, findError, matcher.Error());
    // The replacement is judged only against a valid find text; while the find text is invalid,
    // the replacement field shows no error.
    ShowFieldError(replaceEdit, replaceError, matcher.IsValid() ? replacement.Error() : std::nullopt);
    ShowFieldError(idEdit, idError, rows ? std::nullopt : std::optional<TextMatch::InputError>(idProblem));
    // All three fields must parse; rows, an optional, counts as valid when it holds a filter.
    fieldsValid_ = matcher.IsValid() && replacement.IsValid() && rows;

    // The code page is taken once here; the preview's texts are decoded with it, and Apply refuses
    // the preview if the code page has changed since.
    codec_ = CodePage::Current();
    // Invalid fields, or a matcher that is not active, give an empty preview at once; it counts as
    // ready only when the fields are valid.
    if (!fieldsValid_ || !matcher.IsActive()) {
        changesModel_->Clear();
        refusalsModel_->SetRefusals({}, *codec_);
        ready_ = fieldsValid_;
        ShowSummary();
        UpdateApply();
        return;
    }
    // The first slice starts right away; the rest come from slice_.
    run_ = std::make_unique<TableReplace::Run>(table_, matcher, replacement, *rows, *codec_, false, inScope_);
    ContinuePreview();
}

void ReplaceWindow::ContinuePreview() {
    if (!run_)
        return;
    // Each slice calls Step(256) until 12 ms have passed or the run is done, so one slice can run
    // somewhat past 12 ms.
    runClock_.start();
    while (!run_->Done() && runClock_.elapsed() < kSliceMilliseconds)
        run_->Step(256);
    // An unfinished run schedules its next slice and shows its progress.
    if (!run_->Done()) {
        slice_->start();
        ShowSummary();
        return;
    }
    slice_->stop();
    TableReplace::Preview preview = run_->TakeResult();
    run_.reset();
    // Refusals are moved out first and the rest of the preview after; clearing leaves the
    // moved-from list plainly empty before the preview moves on.
    refusalsModel_->SetRefusals(std::move(preview.refusals), *codec_);
    preview.refusals.clear();
    // unticked_ carries the rows left unticked in the last preview over to the new one.
    changesModel_->SetPreview(std::move(preview), *codec_, unticked_);
    ready_ = true;
    ShowSummary();
    UpdateApply();
}

// Makes the preview at once, ticking every row, and returns only when it is complete; the loop
// ends when ContinuePreview drops run_.
void ReplaceWindow::RefreshNow() {
    keepTicks_ = false;
    StartPreview();
    while (run_)
        ContinuePreview();
}

void ReplaceWindow::ShowSummary() {
    const bool refused = refusalsModel_->rowCount() > 0;
    refusedLabel->setVisible(refused);
    refusedView->setVisible(refused);
    // notice_ comes first, followed by a space when there is one.
    const QString notice = notice_.isEmpty() ? QString() : notice_ + QLatin1Char(' ');
    if (run_) {
        // max(1, ...) avoids a division by zero on an empty table, and 100LL keeps 100 times the
        // row count from overflowing int; 300 of 1200 rows shows 25%.
        const int total = std::max(1, run_->TotalRows());
        summaryLabel->setText(notice + QStringLiteral("Looking through the texts\u2026 %1%")
                                           .arg(static_cast<int>(100LL * run_->RowsDone() / total)));
        return;
    }
    // Without valid fields or a find text there are no counts to give, only the notice.
    if (!fieldsValid_ || findEdit->text().isEmpty()) {
        summaryLabel->setText(notice_);
        return;
    }
    const TableReplace::Preview& p = changesModel_->Preview();
    const int changes = static_cast<int>(p.changes.size());
    const int refusals = refusalsModel_->rowCount();
    QString text;
    // Example: 3 changes with 5 replacements, 2 of them ticked, and 1 refusal read "3 texts would
    // change, 5 replacements; 2 ticked; 1 not changed (below)."
    if (changes == 0 && refusals == 0) {
        text = QStringLiteral("No text would change.");
    } else {
        text = QStringLiteral("%1 %2 would change, %3 %4")
                   .arg(changes)
                   .arg(changes == 1 ? QStringLiteral("text") : QStringLiteral("texts"))
                   .arg(p.replacements)
                   .arg(p.replacements == 1 ? QStringLiteral("replacement") : QStringLiteral("replacements"));
        const int ticked = changesModel_->TickedCount();
        if (ticked != changes)
            text += QStringLiteral("; %1 ticked").arg(ticked);
        if (refusals)
            text += QStringLiteral("; %1 not changed (below)").arg(refusals);
        text += QLatin1Char('.');
    }
    // A row scope limits the preview, and the summary says so.
    if (inScope_)
        text += QStringLiteral(" Only the rows the filter shows.");
    summaryLabel->setText(notice + text);
}

void ReplaceWindow::UpdateApply() {
    // Apply needs a finished preview, valid fields and at least one ticked row.
    applyButton->setEnabled(ready_ && fieldsValid_ && changesModel_->TickedCount() > 0);
}

void ReplaceWindow::SetAllTicked(bool ticked) { changesModel_->SetAllTicked(ticked); }

void ReplaceWindow::Apply() {
    // Nothing happens while the button is disabled, whatever calls this.
    if (!applyButton->isEnabled())
        return;
    const TableReplace::Preview& p = changesModel_->Preview();
    // The preview must still describe the table: an edit, an import or
    // another file since it was made would otherwise be overwritten.
    bool current = codec_ && codec_->Name() == CodePage::Current().Name();
    // Both the code page and each ticked text are checked, since the preview's bytes were decoded
    // with the code page that was current when it was made.
    std::size_t rows = 0, bytes = 0;
    int replacements = 0;
    // The loop stops at the first stale change, since current is part of its condition; rows,
    // bytes and replacements are used only when every ticked change is current.
    for (std::size_t i = 0; current && i < p.changes.size(); ++i) {
        if (!changesModel_->IsTicked(i))
            continue;
        const TableReplace::Change& c = p.changes[i];
        // A row past the table's end counts as stale, as does one whose text differs from before
        // in any byte.
        current = c.row < table_.RowCount() && table_.Cells(TStringTable::ColText, c.row) == c.before;
        ++rows;
        bytes += c.after.size();
        replacements += static_cast<int>(c.spanCount);
    }
    // Nothing is applied; the ticks are kept and the preview is made again for the table as it is
    // now.
    if (!current) {
        notice_ = QStringLiteral("The texts changed since the preview was made: nothing was applied. "
                                 "Check the new preview and apply again.");
        keepTicks_ = true;
        StartPreview();
        return;
    }
    notice_.clear();
    RowTexts texts;
    // Space for all ticked rows and their new texts is reserved at once from the counts above.
    texts.Reserve(rows, bytes);
    for (std::size_t i = 0; i < p.changes.size(); ++i)
        if (changesModel_->IsTicked(i))
            texts.Add(p.changes[i].row, p.changes[i].after);
    // The preview is marked not ready before ApplyRequested goes out, and it stays so until
    // StartPreview makes a new one.
    ready_ = false;
    UpdateApply();
    emit ApplyRequested(texts, replacements);
    // What is left to replace, with the table as it is now.
    keepTicks_ = true;
    StartPreview();
}

void ReplaceWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape closes the window; with a modifier it goes to QWidget like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReplaceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Showing the window puts the cursor in the find field with its text selected, so typing
    // replaces it.
    findEdit->setFocus();
    findEdit->selectAll();
    // The table may have changed while the window was hidden.
    TableChanged();
}

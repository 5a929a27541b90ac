// SPDX-License-Identifier: GPL-3.0-or-later
#include "FilterBar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>

#include "CodePage.h"

namespace RowFilter {

// True only for the four statuses that compare the file with an original; SetReferenceOpen uses it
// to grey those entries out while no reference is open.
bool NeedsReference(Status status) {
    switch (status) {
    case Status::SameAsOriginal:
    case Status::DifferentFromOriginal:
    case Status::MissingFromOriginal:
    case Status::MissingFromFile:
        return true;
    default:
        return false;
    }
}

// The constructor adds these labels in enum order, so a combo index equals the Status value;
// CurrentStatus and SetStatus rely on that cast.
QString LabelOf(Status status) {
    switch (status) {
    case Status::All:
        return QStringLiteral("All rows");
    case Status::Changed:
        return QStringLiteral("Changed since opened");
    case Status::Empty:
        return QStringLiteral("Empty");
    case Status::Problem:
        return QStringLiteral("With a problem");
    case Status::SameAsOriginal:
        return QStringLiteral("Same as original (untranslated)");
    case Status::DifferentFromOriginal:
        return QStringLiteral("Different from original");
    case Status::MissingFromOriginal:
        return QStringLiteral("Missing from original");
    case Status::MissingFromFile:
        return QStringLiteral("Missing from this file");
    }
    // Reached only by a value outside the eight enumerators.
    return {};
}

namespace {
// A whole number as typed (an optional minus and digits, nothing else).
std::optional<int> PlainNumber(const QString& typed) {
    // Surrounding spaces are dropped first, so " 42 " gives 42 and "-7" gives -7, while "-", "4a"
    // and an empty text give nothing.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Each character must be an ASCII digit, or a leading minus with more after it; the below-0x80
    // test turns away digits of other scripts that isDigit accepts.
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() && t[i].unicode() < 0x80) && !(i == 0 && t[i] == u'-' && t.size() > 1))
            return std::nullopt;
    // toInt fails on overflow, so "99999999999" is not taken as a number.
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

const QLatin1String IdPrefix("ID:");
}  // namespace

Query::Query(const QString& typed, const TextMatch::FindOptions& options) {
    if (typed.isEmpty())
        return;
    empty_ = false;
    // The prefix is matched case-insensitively, so "id:5" also asks for an ID list; idOnly_ stays
    // set even when parsing fails, and Matches then rejects every row through error_.
    if (typed.startsWith(IdPrefix, Qt::CaseInsensitive)) {
        idOnly_ = true;
        TextMatch::InputError error;
        if (auto ids = TextMatch::StringIdFilter::Parse(typed.mid(IdPrefix.size()), &error)) {
            ids_ = *ids;
        } else {
            // The parser counts from the text after the prefix, so three is added: an error at
            // offset 2 of the list becomes offset 5 of what was typed. A negative offset is left
            // as it is.
            if (error.offset >= 0)
                error.offset += IdPrefix.size();
            error_ = error;
        }
        return;
    }
    // Only the typed text replaces the caller's options; the matcher is built once here and reused
    // for every row.
    TextMatch::FindOptions find = options;
    find.find = typed;
    matcher_ = TextMatch::Matcher(find);
    if (!matcher_.IsValid())
        error_ = matcher_.Error();
    // Set even when the matcher is valid, so a bare "42" takes the row with StringID 42 as well as
    // any text the matcher finds it in.
    number_ = PlainNumber(typed);
}

// Checked in order: nothing typed passes all, an error passes none, an ID list looks only at IDs,
// and a typed number equal to the StringID passes before the text is read.
bool Query::Matches(int stringId, bool hasId, QStringView shownText) const {
    if (empty_)
        return true;
    if (error_)
        return false;
    if (idOnly_)
        return hasId && (ids_.TakesAll() || ids_.Contains(stringId));
    if (number_ && hasId && *number_ == stringId)
        return true;
    return matcher_.Matches(shownText);
}

// Walks rows 1 to StringCount in order, so the result is ascending; the status test runs before
// any text is decoded.
std::vector<int> ShownRows(const TStringTable& table, const Query& query,
                           const std::function<bool(int)>& statusTest) {
    std::vector<int> rows;
    const int n = table.StringCount();
    // A negative count is clamped to zero before reserving.
    rows.reserve(static_cast<std::size_t>(std::max(n, 0)));
    const CodePage::Codec& codec = CodePage::Current();
    // One buffer for every decoded text: a keystroke allocates nothing a row.
    QString shown;
    for (int row = 1; row <= n; ++row) {
        // An empty statusTest lets every row through.
        if (statusTest && !statusTest(row))
            continue;
        if (!query.IsEmpty()) {
            int id = 0;
            const bool hasId = table.TryStringIdAt(row, id);
            // For an ID list the text is never decoded and shown stays empty; Matches does not
            // read it in that case.
            if (query.ReadsTexts()) {
                const std::string_view bytes = table.Cells(TStringTable::ColText, row);
                // One QChar per byte through the code page table, so the text's length equals its
                // byte count; resizing reuses the buffer's capacity across rows.
                shown.resize(static_cast<qsizetype>(bytes.size()));
                QChar* out = shown.data();
                for (const char b : bytes)
                    *out++ = codec.CharOf(static_cast<unsigned char>(b));
            }
            if (!query.Matches(id, hasId, shown))
                continue;
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace RowFilter

namespace {
QString HelpTip() {
    return QStringLiteral("Shows only the rows whose text matches (or whose StringID is the number typed, or lies "
                          "in ID:1000-1999). Esc clears the filter.");
}

// NoFocus keeps the keyboard in the filter text when an option button is clicked.
QToolButton* MakeOption(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
}  // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("filterBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(3);

    auto* label = new QLabel(QStringLiteral("Filter:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("filterEdit"));
    edit_->setPlaceholderText(QStringLiteral("text, regular expression, StringID or ID:1000-1999"));
    edit_->setClearButtonEnabled(true);
    edit_->setToolTip(HelpTip());
    label->setBuddy(edit_);
    edit_->installEventFilter(this);
    regex_ = MakeOption(this, "filterRegex", QStringLiteral(".*"), QStringLiteral("Regular expression"));
    case_ = MakeOption(this, "filterCase", QStringLiteral("Aa"), QStringLiteral("Match case"));
    words_ = MakeOption(this, "filterWords", QStringLiteral("W"), QStringLiteral("Whole words"));
    status_ = new QComboBox(this);
    status_->setObjectName(QStringLiteral("filterStatus"));
    status_->setFocusPolicy(Qt::ClickFocus);
    // Added in enum order, from index 0 to StatusCount minus one.
    for (int i = 0; i < RowFilter::StatusCount; ++i)
        status_->addItem(RowFilter::LabelOf(static_cast<RowFilter::Status>(i)));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("filterCount"));

    row->addWidget(label);
    row->addWidget(edit_, 1);
    row->addWidget(regex_);
    row->addWidget(case_);
    row->addWidget(words_);
    row->addWidget(status_);
    row->addWidget(count_);
    // Called before the connections, so building the bar emits no Changed.
    SetReferenceOpen(false);

    connect(edit_, &QLineEdit::textChanged, this, &FilterBar::Changed);
    for (QToolButton* b : {regex_, case_, words_})
        connect(b, &QToolButton::toggled, this, &FilterBar::Changed);
    connect(status_, &QComboBox::currentIndexChanged, this, &FilterBar::Changed);
    hide();
}

RowFilter::Status FilterBar::CurrentStatus() const {
    // An index of -1 (no current item) is read as All.
    return static_cast<RowFilter::Status>(std::max(status_->currentIndex(), 0));
}

void FilterBar::SetStatus(RowFilter::Status status) { status_->setCurrentIndex(static_cast<int>(status)); }

TextMatch::FindOptions FilterBar::Options() const {
    TextMatch::FindOptions o;
    o.find = edit_->text();
    o.regex = regex_->isChecked();
    o.matchCase = case_->isChecked();
    o.wholeWords = words_->isChecked();
    return o;
}

bool FilterBar::IsActive() const {
    // isVisibleTo asks about the bar relative to its parent, so a bar left shown counts even while
    // the window itself is hidden.
    return isVisibleTo(parentWidget()) && (!edit_->text().isEmpty() || CurrentStatus() != RowFilter::Status::All);
}

void FilterBar::SetReferenceOpen(bool open) {
    // Without a QStandardItemModel behind the combo, nothing is disabled.
    auto* items = qobject_cast<QStandardItemModel*>(status_->model());
    for (int i = 0; i < RowFilter::StatusCount; ++i)
        if (RowFilter::NeedsReference(static_cast<RowFilter::Status>(i)))
            if (QStandardItem* item = items ? items->item(i) : nullptr)
                item->setEnabled(open);
    // A reference status chosen earlier falls back to All; SetStatus then emits
    // currentIndexChanged and thus Changed.
    if (!open && RowFilter::NeedsReference(CurrentStatus()))
        SetStatus(RowFilter::Status::All);
}

void FilterBar::ShowError(const std::optional<TextMatch::InputError>& error) {
    QPalette p = edit_->palette();
    // Pink for an error; otherwise the bar's own base colour.
    p.setColor(QPalette::Base, error ? QColor(255, 220, 220) : palette().color(QPalette::Base));
    edit_->setPalette(p);
    edit_->setToolTip(error ? error->message : HelpTip());
}

void FilterBar::Open() {
    // Changed is emitted only when the bar was hidden; reopening a shown bar just refocuses and
    // selects the text.
    const bool wasHidden = isHidden();
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    if (wasHidden)
        emit Changed();
}

void FilterBar::Close() {
    // Blocking both widgets stops clearing the text and resetting the status from each emitting
    // Changed; the single emit below is the bar's own and is not blocked.
    const QSignalBlocker quietText(edit_);
    const QSignalBlocker quietStatus(status_);
    edit_->clear();
    SetStatus(RowFilter::Status::All);
    ShowError(std::nullopt);
    hide();
    emit Changed();
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // These keys are consumed and turned into GoToRows; every other key reaches the edit as
        // usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            emit GoToRows();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit2.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "CodePage.h"
#include "CodePageInput.h"
#include "Modal.h"
#include "Unit1.h"
#include "WindowKit.h"
#include "table/Search.h"

namespace {

constexpr int ClientWidth = 336;
constexpr int ClientHeight = 231;

QToolButton* MakeButton(QWidget* parent, const char* name, const QString& caption, const QString& picture,
                        const QRect& place) {
    QToolButton* b = WindowKit::MakeCaptionButton(parent, name, caption, picture);
    b->setGeometry(place);
    return b;
}

}  // namespace

// --- TRadioGroup ----------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                         int itemWidth, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    setObjectName(objectName);
    buttons_->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* item = new QRadioButton(items[i], this);
        item->setObjectName(objectName + QStringLiteral("Item") + QString::number(i));
        item->setGeometry(8, 16 + 20 * i, itemWidth, 20);
        buttons_->addButton(item, i);
    }
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit Click();
    });
}

int TRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = buttons_->button(index))
        b->setChecked(true);
}

// --- TfrmSearch -----------------------------------------------------------

TfrmSearch::TfrmSearch(TForm1* mainForm)
    // Owned by the main window, so that it stays above it and never keeps the
    // program running once the main window has closed.
    : QWidget(mainForm, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      form1_(mainForm) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Searching in string table"));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(WindowKit::ProgramFont(13));

    RadioGroup1 = new TRadioGroup(QStringLiteral("RadioGroup1"), QStringLiteral("Search table for :"),
                                  {QStringLiteral("StringNo"), QStringLiteral("StringID"),
                                   QStringLiteral("StringPos"), QStringLiteral("String Value")},
                                  100, this);
    RadioGroup1->setGeometry(15, 10, 301, 101);
    RadioGroup1->SetItemIndex(TStringTable::ColText);

    // Lies over the right part of RadioGroup1, beside the chosen item once one
    // has been chosen.
    // Only characters of the code page get in, so each is one cell byte; a
    // line break (pasted, or copied from the in-place editor) shows as the
    // grid shows it and finds that line break.
    auto* edit = new CodePageInput::LineEdit(this);
    edit->SetShowsLineMarks(true);
    Edit1 = edit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(125, 83, 171, 23);

    RadioGroup2 = new TRadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Search from"),
                                  {QStringLiteral("first line"), QStringLiteral("cursor")}, 110, this);
    RadioGroup2->setGeometry(15, 115, 129, 58);
    RadioGroup2->SetItemIndex(static_cast<int>(SearchFrom::FirstLine));

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(142, 121, 174, 52);

    CheckBox1 = new QCheckBox(QStringLiteral("Whole expression"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(164, 132, 146, 17);
    CheckBox2 = new QCheckBox(QStringLiteral("Case sensitive"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(164, 150, 146, 17);

    SpeedButton4 = MakeButton(this, "SpeedButton4", QStringLiteral("Search!"), QStringLiteral(":/btn_search.png"),
                              QRect(15, 183, 95, 40));
    SpeedButton1 = MakeButton(this, "SpeedButton1", QStringLiteral("New Search"),
                              QStringLiteral(":/btn_newsearch.png"), QRect(115, 183, 116, 40));
    SpeedButton2 = MakeButton(this, "SpeedButton2", QStringLiteral("Exit"), QStringLiteral(":/btn_exit.png"),
                              QRect(238, 183, 78, 40));

    connect(RadioGroup1, &TRadioGroup::Click, this, &TfrmSearch::RadioGroup1Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfrmSearch::SpeedButton4Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmSearch::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmSearch::SpeedButton2Click);

    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    Edit1->setFocus();
}

void TfrmSearch::RadioGroup1Click() {
    const int item = RadioGroup1->ItemIndex();
    Edit1->move(Edit1->x(), 25 + 20 * item);
    const bool text = item == TStringTable::ColText;
    CheckBox1->setEnabled(text);
    CheckBox2->setEnabled(text);
}

void TfrmSearch::SpeedButton4Click() { SearchOnward(); }

void TfrmSearch::SpeedButton1Click() {
    position_ = 0;
    SearchOnward();
}

void TfrmSearch::SpeedButton2Click() { close(); }

void TfrmSearch::SearchOnward() {
    if (!form1_)
        return;
    SearchRequest request;
    request.column = RadioGroup1->ItemIndex();
    request.text = CodePage::FromUnicode(LineBreaks::FromLine(Edit1->text()));
    request.wholeExpression = CheckBox1->isChecked();
    request.caseSensitive = CheckBox2->isChecked();
    request.from = RadioGroup2->ItemIndex() == static_cast<int>(SearchFrom::Cursor) ? SearchFrom::Cursor
                                                                                    : SearchFrom::FirstLine;
    SearchOutcome outcome = ::SearchOnward(form1_->Table(), request, form1_->Row(), position_);
    // Only the rows the grid shows are searched: a match the filter hides is
    // passed over.
    const int last = form1_->Table().StringCount();
    while (outcome.Found() && !form1_->RowShown(outcome.row)) {
        if (outcome.row >= last) {
            // (A search from the last row would start over at the first.)
            outcome.row = 0;
            outcome.position = last + 1;
            break;
        }
        request.from = SearchFrom::FirstLine;
        outcome = ::SearchOnward(form1_->Table(), request, 0, outcome.row);
    }

    // A StringNo text comes back padded, as the ordinals are shown.
    if (outcome.text != request.text)
        Edit1->setText(LineBreaks::ToLine(CodePage::ToUnicode(outcome.text)));
    position_ = outcome.position;

    if (outcome.Found()) {
        // (isActiveWindow() would also hold while the main window is active.)
        const bool wasActive = QApplication::activeWindow() == this;
        form1_->SetRow(outcome.row);
        // The user goes on searching from here.
        if (wasActive && QApplication::activeWindow() != this)
            activateWindow();
    } else {
        Msg::Information(this, QStringLiteral("No matches found in the string table"));
        // A window manager may hand the focus to the main window once the box
        // has gone (the search window is only a tool window), where the next
        // keys would start the grid's editor: the user goes on here.
        if (isVisible()) {
            raise();
            activateWindow();
        }
    }
}

bool TfrmSearch::FormKeyDown(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_F3:
        SpeedButton4Click();
        return true;
    case Qt::Key_Escape:
        // No reaction, and nothing further: the main window must not see it.
        return true;
    default:
        return false;
    }
}

bool TfrmSearch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keep F3 and Esc from triggering any shortcut: they are this window's.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3 || key->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (FormKeyDown(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSearch::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Centred on the desktop the first time; afterwards it comes back where the
// user left it.
void TfrmSearch::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        // The frame is known once the window exists on screen.
        WindowKit::CenterOnScreen(this);
    }
    QWidget::showEvent(event);
}

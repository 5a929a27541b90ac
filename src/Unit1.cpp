// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "Application.h"
#include "CodePage.h"
#include "CodePageInput.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "MainWindowParts.h"
#include "Modal.h"
#include "ReplaceWindow.h"
#include "SpellingController.h"
#include "StringTableModel.h"
#include "TranslationTools.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "WindowKit.h"
#include "table/DefFile.h"

namespace {
constexpr int StartWidth = 572;
constexpr int StartHeight = 349;
constexpr int MinWidth = 450;
constexpr int MinHeight = 320;
constexpr int ButtonWidth = 45;
constexpr int ButtonHeight = 40;
constexpr int StatusPanel0Width = 150;
constexpr int StatusPanel2Width = 80;
constexpr int SplashDelayMs = 50;
const QString ProgramCaption = QStringLiteral("Darvel def file editor");
const QString VersionLine = ProgramCaption + QStringLiteral(" v" DARVEL_VERSION);

QString Counted(std::size_t n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QToolButton* MakeButton(QWidget* parent, const char* name, const char* picture, const QString& tip,
                        bool enabled) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(QIcon(QString::fromLatin1(picture)));
    b->setIconSize(QSize(32, 32));
    b->setFixedSize(ButtonWidth, ButtonHeight);
    b->setToolTip(tip);
    b->setEnabled(enabled);
    return b;
}

QWidget* MakeSpacer(QWidget* parent, const char* name, int width) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setFixedSize(width, ButtonHeight);
    return w;
}

// Runs a file dialog. The start name shows selected, so that typing a name
// replaces it; afterwards no completion list of the name box is left on
// screen (typing a path and pressing Enter can leave it open, and it would
// swallow the next click on the main window).
int RunFileDialog(QFileDialog& dialog) {
    QMetaObject::Connection listed;
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->selectAll();
        const QString start = name->text();
        // Once shown, and once the folder's listing has arrived (it may put
        // the name back), select it again unless the user has typed.
        auto reselect = [name, start] {
            if (name->text() == start)
                name->selectAll();
        };
        QTimer::singleShot(0, name, reselect);
        if (auto* files = dialog.findChild<QFileSystemModel*>())
            listed = QObject::connect(files, &QFileSystemModel::directoryLoaded, name, reselect, Qt::QueuedConnection);
    }
    const int result = Modal::Exec(dialog);
    QObject::disconnect(listed);
    for (QCompleter* c : dialog.findChildren<QCompleter*>())
        if (c->popup() && c->popup()->isVisible())
            c->popup()->hide();
    return result;
}

QString Extension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsDefFileName(const QString& path) { return Extension(path) == QLatin1String(".def"); }

const QString NotADefFile = QStringLiteral("This is not a def file!");
}  // namespace

const QString TForm1::EndOfFileWarning =
    QStringLiteral("Do not edit the \"End of File\" string, or the def file wont work properly");

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    // The [*] shows the changed mark (setWindowModified) once a file is open.
    setWindowTitle(ProgramCaption + QStringLiteral("[*]"));
    setWindowIcon(QIcon(QStringLiteral(":/icon.png")));
    setFont(WindowKit::ProgramFont(13));
    setMinimumSize(MinWidth, MinHeight);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Form1Client"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    BuildToolBar();
    BuildGridPanel();
    BuildEditorPanel();
    BuildStatusBar();
    column->addWidget(Panel1);
    column->addWidget(Panel2, 1);
    column->addWidget(Panel4);
    column->addWidget(sb);
    Panel1->setParent(central);
    Panel2->setParent(central);
    Panel4->setParent(central);
    sb->setParent(central);
    setCentralWidget(central);
    BuildDialogs();
    BuildHistory();
    // The popup menu's items in this order: the filter's and the reference's,
    // then spell checking's at the end.
    tools = new TranslationTools(*this);
    SpellCheck = new SpellingController(this);

    // The clock.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();

    // The window sees every key before the focused control (Esc closes it).
    qApp->installEventFilter(this);
    // Boxes raised where no window is known belong here.
    Msg::SetMainWindow(this);

    resize(StartWidth, StartHeight);
    WindowKit::CenterOnScreen(this);
}

TForm1::~TForm1() {
    // Hidden while everything it shows still exists.
    hide();
    if (qApp)
        qApp->removeEventFilter(this);
    // The controls outlive this part of the window while they are torn down:
    // nothing they report may reach it any more.
    StringGrid1->SetEditGuard({});
    StringGrid1->SetEditorTakesText({});
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // The replace window reads the table, and the steps write to this window.
    delete replaceWindow_;
    replaceWindow_ = nullptr;
    delete history;
    history = nullptr;
    delete progress_;
    progress_ = nullptr;
    // The grid and its model read the table, which goes before the children.
    delete StringGrid1;
    StringGrid1 = nullptr;
    delete Model;
    Model = nullptr;
}

// A command that fails ends here: its error is shown in the default error box,
// the same one the application shows for anything else that escapes, without
// the error unwinding through the toolkit's event delivery on its way.
void TForm1::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (...) {
        DarvelApplication::ShowCurrentError(this);
    }
}

void TForm1::ConnectCommand(QToolButton* button, void (TForm1::*command)()) {
    connect(button, &QToolButton::clicked, this,
            [this, command] { RunCommand([this, command] { (this->*command)(); }); });
}

void TForm1::ConnectCommand(QAction* action, void (TForm1::*command)()) {
    connect(action, &QAction::triggered, this,
            [this, command] { RunCommand([this, command] { (this->*command)(); }); });
}

void TForm1::BuildToolBar() {
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(71);

    ToolBar1 = new QFrame(Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, StartWidth, 45);
    auto* line = new QFrame(ToolBar1);
    line->setObjectName(QStringLiteral("ToolBar1Line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, 43, 4000, 2);

    SpeedButton4 = MakeButton(ToolBar1, "SpeedButton4", ":/open.png", QStringLiteral("Open def file..."), true);
    SpeedButton2 = MakeButton(ToolBar1, "SpeedButton2", ":/save.png", QStringLiteral("\"Save as\" current def file "),
                              false);
    Bevel4 = MakeSpacer(ToolBar1, "Bevel4", 21);
    SpeedButton8 = MakeButton(ToolBar1, "SpeedButton8", ":/import.png", QStringLiteral("Import strings..."), false);
    Bevel3 = MakeSpacer(ToolBar1, "Bevel3", 45);
    SpeedButton6 = MakeButton(ToolBar1, "SpeedButton6", ":/search.png", QStringLiteral("Search in list"), false);
    SpeedButton7 = MakeButton(ToolBar1, "SpeedButton7", ":/undo.png", QStringLiteral("Undo last modification"), false);
    Bevel2 = MakeSpacer(ToolBar1, "Bevel2", 45);
    SpeedButton5 = MakeButton(ToolBar1, "SpeedButton5", ":/about.png", QStringLiteral("About the program"), true);
    Bevel1 = MakeSpacer(ToolBar1, "Bevel1", StartWidth - MinWidth);
    SpeedButton1 = MakeButton(ToolBar1, "SpeedButton1", ":/exit.png", QStringLiteral("Exit program"), true);

    ConnectCommand(SpeedButton4, &TForm1::SpeedButton4Click);
    ConnectCommand(SpeedButton2, &TForm1::SpeedButton2Click);
    ConnectCommand(SpeedButton8, &TForm1::SpeedButton8Click);
    ConnectCommand(SpeedButton6, &TForm1::SpeedButton6Click);
    ConnectCommand(SpeedButton7, &TForm1::SpeedButton7Click);
    ConnectCommand(SpeedButton5, &TForm1::SpeedButton5Click);
    ConnectCommand(SpeedButton1, &TForm1::SpeedButton1Click);

    Label1 = new QLabel(QStringLiteral("Click \"open\" to load a new def file..."), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(10, 51);
    Label1->adjustSize();
    LayOutToolBar();
}

void TForm1::LayOutToolBar() {
    int x = 0;
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton4), static_cast<QWidget*>(SpeedButton2), Bevel4,
                       static_cast<QWidget*>(SpeedButton8), Bevel3, static_cast<QWidget*>(SpeedButton6),
                       static_cast<QWidget*>(SpeedButton7), Bevel2, static_cast<QWidget*>(SpeedButton5), Bevel1,
                       static_cast<QWidget*>(SpeedButton1)}) {
        w->move(x, 2);
        x += w->width();
    }
}

void TForm1::BuildGridPanel() {
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* fill = new QVBoxLayout(Panel2);
    fill->setContentsMargins(0, 0, 0, 0);

    Model = new StringTableModel(table_, this);
    StringGrid1 = new TStringGrid(Panel2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setToolTip(QStringLiteral("String table of def file"));
    StringGrid1->SetModel(Model);
    Model->FollowTextColumn(StringGrid1);
    StringGrid1->SetColumnWidth(0, 55);
    StringGrid1->SetColumnWidth(1, 64);
    StringGrid1->SetColumnWidth(2, 64);
    StringGrid1->MoveTo(1);
    StringGrid1->setEnabled(false);
    fill->addWidget(StringGrid1);

    StringGrid1->SetEditGuard([this](int row, bool warn) { return EditGuard(row, warn); });
    StringGrid1->SetEditorTakesText([this](int row) {
        CreateUndo();
        // What was typed before the program wrote the cell is a step already.
        editRow_ = row;
        editStartText_ = table_.Cells(TStringTable::ColText, row);
        editPending_ = false;
        UpdateUnsaved();
    });
    connect(StringGrid1, &TStringGrid::EditorClosed, this, [this] {
        FinishCellEdit();
        editRow_ = 0;
    });
    connect(StringGrid1, &TStringGrid::RowEntered, this, &TForm1::StringGrid1Click);
    connect(StringGrid1, &TStringGrid::CurrentCellPressed, this, [this](int) {
        // The press refills the box and starts the editor; on the guarded
        // row the refill has warned already, so the refused start is silent.
        StringGrid1Click();
        StringGrid1->StartEditor(TStringGrid::EditStart::SelectAll, nullptr, false);
    });
    connect(Model, &StringTableModel::TextEdited, this, [this](int) {
        // Typing in the cell editor becomes a step when the editor closes.
        editPending_ = editRow_ != 0 && table_.Cells(TStringTable::ColText, editRow_) != editStartText_;
        UpdateUnsaved();
    });
    // Whatever writes the current row's text (the in-place editor, the
    // import, Undo, and any later route), the editor box follows it, so that
    // Validate never writes back a text the box showed before.
    connect(Model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                if (topLeft.column() <= TStringTable::ColText && bottomRight.column() >= TStringTable::ColText)
                    FollowIfTextChanged(Model->TableRowAt(topLeft.row()), Model->TableRowAt(bottomRight.row()));
            });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ShowStringNo1 = PopupMenu1->addAction(QStringLiteral("Show StringNo"));
    ShowStringNo1->setObjectName(QStringLiteral("ShowStringNo1"));
    ShowStringID1 = PopupMenu1->addAction(QStringLiteral("Show StringID"));
    ShowStringID1->setObjectName(QStringLiteral("ShowStringID1"));
    ShowStringPos1 = PopupMenu1->addAction(QStringLiteral("Show StringPos"));
    ShowStringPos1->setObjectName(QStringLiteral("ShowStringPos1"));
    for (QAction* a : {ShowStringNo1, ShowStringID1, ShowStringPos1}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(ShowStringNo1, &QAction::triggered, this, &TForm1::ShowStringNo1Click);
    connect(ShowStringID1, &QAction::triggered, this, &TForm1::ShowStringID1Click);
    connect(ShowStringPos1, &QAction::triggered, this, &TForm1::ShowStringPos1Click);
    CodePageMenu::Attach(PopupMenu1);
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (StringGrid1->isEnabled())
            PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(p));
    });

    // The logo and the progress panel lie over the grid and stay put when it
    // scrolls.
    Panel6 = new QFrame(Panel2);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    Panel6->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel6->setLineWidth(1);
    Panel6->setAutoFillBackground(true);
    Panel6->setGeometry(2, 41, 218, 78);
    Image1 = new QLabel(Panel6);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/logo.gif")));
    Image1->setGeometry(1, 0, 217, 78);
    Panel6->raise();

    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(30, 65, StartWidth - 60, 26);
    // Opaque, so showing it during a load repaints nothing beneath.
    Panel3->setAutoFillBackground(true);
    bar = new TGauge(Panel3);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setGeometry(0, 0, StartWidth - 60, 26);
    Panel3->hide();
}

void TForm1::BuildEditorPanel() {
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(70);
    auto* row = new QHBoxLayout(Panel4);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Memo1 = new CodePageInput::PlainTextEdit(Panel4);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setToolTip(QStringLiteral("Edit the string here"));
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setTabChangesFocus(true);
    Memo1->setEnabled(false);
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        if (!memoEmptying_ && !memoFollowing_)
            Memo1Change();
    });
    row->addWidget(Memo1, 1);

    Panel5 = new QFrame(Panel4);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel5->setFixedWidth(57);
    SpeedButton3 = MakeButton(Panel5, "SpeedButton3", ":/validate.png", QStringLiteral("Validate modification"),
                              false);
    SpeedButton3->setFixedSize(45, 45);
    SpeedButton3->move(6, 10);
    ConnectCommand(SpeedButton3, &TForm1::SpeedButton3Click);
    row->addWidget(Panel5);
}

void TForm1::BuildStatusBar() {
    sb = new QWidget(this);
    sb->setObjectName(QStringLiteral("sb"));
    sb->setToolTip(QStringLiteral("Info panel"));
    sb->setFont(WindowKit::ProgramFont(12));
    sb->setFixedHeight(19);
    sb->setAutoFillBackground(true);
    const char* names[3] = {"sbPanel0", "sbPanel1", "sbPanel2"};
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel(sb);
        sbPanels[i]->setObjectName(QString::fromLatin1(names[i]));
        sbPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        sbPanels[i]->setIndent(2);
        sbPanels[i]->setAlignment((i == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    }
    sbPanels[0]->setText(QStringLiteral("Click \"Open\" ..."));
    sbPanels[1]->setText(VersionLine);
    progress_ = new TMainProgress(Panel3, bar, sb, sbPanels[0]);
    LayOutStatusBar();
}

void TForm1::LayOutStatusBar() {
    const int w1 = std::max(0, OuterWidth() - StatusPanel0Width - StatusPanel2Width - 10);
    // Of a fixed size, so that a new text (an Open sets 655) does not ask the
    // status bar to lay out again.
    sbPanels[0]->setFixedSize(StatusPanel0Width, 18);
    sbPanels[0]->move(0, 1);
    sbPanels[1]->setGeometry(StatusPanel0Width + 2, 1, w1, 18);
    sbPanels[2]->setGeometry(StatusPanel0Width + 2 + w1 + 2, 1, StatusPanel2Width, 18);
}

void TForm1::BuildDialogs() {
    const QString allFiles = QStringLiteral("All files (*.*)");
    const QStringList filters{QStringLiteral("Darvel .def files (*.def)"), allFiles};
    OpenDialog1 = new QFileDialog(this, QStringLiteral("Open Darvel def file"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    SaveDialog1 = new QFileDialog(this, QStringLiteral("Saving def file..."));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    for (QFileDialog* d : {OpenDialog1, SaveDialog1}) {
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setNameFilters(filters);
        d->setDefaultSuffix(QStringLiteral("def"));
        d->setSizeGripEnabled(true);
        // The dialog takes "*.*" literally: it would hide names without a
        // dot and, when saving, turn a typed "strings.def" into "strings.*".
        // The filter keeps its text, lists every file and leaves the name be.
        auto* files = d->findChild<QFileSystemModel*>();
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        if (files && name && types) {
            // The choice changes the index before the dialog reacts to it.
            auto typed = std::make_shared<QString>();
            connect(types, &QComboBox::currentIndexChanged, name, [name, typed] { *typed = name->text(); });
            connect(d, &QFileDialog::filterSelected, files, [files, name, typed, allFiles](const QString& filter) {
                if (filter != allFiles)
                    return;
                files->setNameFilters({QStringLiteral("*")});
                if (name->text() != *typed && name->text().endsWith(QLatin1String(".*")))
                    name->setText(*typed);
            });
        }
    }
    // A typed name of a file that does not exist is taken; the reader then
    // reports it.
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
}

// The history and its commands come after the controls: what the window
// shows before them stays as it was (its popup menu's items keep their
// places; these follow them).
void TForm1::BuildHistory() {
    history = new QUndoStack(this);
    history->setObjectName(QStringLiteral("history"));
    // No limit: a step keeps only the texts of the rows it changed.
    connect(history, &QUndoStack::cleanChanged, this, &TForm1::UpdateUnsaved);
    connect(history, &QUndoStack::indexChanged, this, &TForm1::UpdateUnsaved);

    // The stack names the steps and enables its actions; what they do goes
    // through UndoStep and RedoStep, which end the cell editor's typing first.
    actionUndo = history->createUndoAction(this);
    actionUndo->setObjectName(QStringLiteral("actionUndo"));
    disconnect(actionUndo, &QAction::triggered, history, &QUndoStack::undo);
    actionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actionRedo = history->createRedoAction(this);
    actionRedo->setObjectName(QStringLiteral("actionRedo"));
    disconnect(actionRedo, &QAction::triggered, history, &QUndoStack::redo);
    actionRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    actionFindReplace = new QAction(QStringLiteral("Find and replace\u2026"), this);
    actionFindReplace->setObjectName(QStringLiteral("actionFindReplace"));
    actionFindReplace->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    actionFindReplace->setEnabled(false);
    for (QAction* a : {actionUndo, actionRedo, actionFindReplace}) {
        // Inside the editor box and the cell editor the keys stay theirs
        // (eventFilter), as in any text field.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    ConnectCommand(actionUndo, &TForm1::UndoStep);
    ConnectCommand(actionRedo, &TForm1::RedoStep);
    ConnectCommand(actionFindReplace, &TForm1::ShowReplaceWindow);

    PopupMenu1->addSeparator();
    PopupMenu1->addAction(actionUndo);
    PopupMenu1->addAction(actionRedo);
    PopupMenu1->addAction(actionFindReplace);
}

ProgressDisplay& TForm1::Progress() { return *progress_; }

void TForm1::SetWindows(TfrmSearch* search, TForm3* about, TfrmImport* import) {
    frmSearch_ = search;
    form3_ = about;
    frmImport_ = import;
}

int TForm1::Row() const { return StringGrid1->CurrentRow(); }

void TForm1::SetRow(int row) {
    if (row < 1 || row >= table_.RowCount())
        throw std::out_of_range("Grid index out of range");
    if (row == Row())
        return;
    if (!RowShown(row)) {
        tools->RowHidden(row);
        return;
    }
    StringGrid1->MoveTo(row);
    StringGrid1Click();
}

bool TForm1::RowShown(int row) const { return Model->IsShown(row); }

void TForm1::SetStatusText(const std::string& text) { sbPanels[0]->setText(CodePage::ToUnicode(text)); }

QString TForm1::StatusPanelText(int panel) const {
    return panel >= 0 && panel < 3 ? sbPanels[panel]->text() : QString();
}

int TForm1::OuterWidth() const { return width(); }

QString TForm1::RunOpenDialog() {
    OpenDialog1->setDirectory(QStringLiteral("."));
    OpenDialog1->selectFile(lastOpenPath_);
    if (RunFileDialog(*OpenDialog1) != QDialog::Accepted)
        return {};
    const QString chosen = OpenDialog1->selectedFiles().value(0);
    if (!chosen.isEmpty())
        lastOpenPath_ = chosen;
    return chosen;
}

void TForm1::TextsAboutToChange() {
    FinishCellEdit();
    const int rows = table_.RowCount();
    std::size_t bytes = 0;
    for (int row = 1; row < rows; ++row)
        bytes += table_.Cells(TStringTable::ColText, row).size();
    importBefore_.emplace();
    importBefore_->Reserve(static_cast<std::size_t>(std::max(rows - 1, 0)), bytes);
    for (int row = 1; row < rows; ++row)
        importBefore_->Add(row, table_.Cells(TStringTable::ColText, row));
}

void TForm1::TextsChanged(int first, int last, const QString& action) {
    Model->TextsChanged(first, last);
    StringGrid1->RefreshEditor(first, last);
    std::optional<RowTexts> kept;
    kept.swap(importBefore_);
    // Without the texts from before, the change cannot be taken back: the
    // table counts as changed until it is saved.
    if (!kept || kept->Size() != static_cast<std::size_t>(std::max(table_.RowCount() - 1, 0))) {
        MarkChanged();
        return;
    }
    first = std::max(first, 1);
    last = std::min(last, table_.RowCount() - 1);
    RowTexts before, after;
    for (int row = first; row <= last; ++row) {
        const std::string_view was = kept->Text(static_cast<std::size_t>(row - 1));
        const std::string_view now = table_.Cells(TStringTable::ColText, row);
        if (was == now)
            continue;
        before.Add(row, was);
        after.Add(row, now);
    }
    RecordStep(std::move(before), std::move(after), action);
}

void TForm1::SetTexts(const RowTexts& texts) {
    if (recording_ || texts.Empty())
        return;
    // A step writes whole texts: what the cell editor had typed is a step of
    // its own by now (UndoStep, RedoStep and ApplyReplace close it first).
    // Should typing be left all the same, no step may be pushed from inside
    // this one: it stays a change outside the history.
    if (editRow_ != 0 && editRow_ < table_.RowCount() &&
        table_.Cells(TStringTable::ColText, editRow_) != editStartText_)
        MarkChanged();
    editRow_ = 0;
    importBefore_.reset();
    StringGrid1->CloseEditor();
    WriteTexts(table_, texts);
    const int first = texts.Row(0);
    const int last = texts.Row(texts.Size() - 1);
    // The box follows its row when that row's text changed.
    Model->TextsChanged(first, last);
    if (showingStep_ && first != Row()) {
        if (RowShown(first)) {
            StringGrid1->MoveTo(first);
            FollowCurrentText();
        } else {
            tools->RowHidden(first);
        }
    }
}

void TForm1::RecordStep(RowTexts before, RowTexts after, const QString& action) {
    if (after.Empty())
        return;
    // Texts kept for an import that wrote nothing are of no more use.
    importBefore_.reset();
    const std::size_t count = after.Size();
    before.ShrinkToFit();
    after.ShrinkToFit();
    auto* step = new TextChangeStep(*this, std::move(before), std::move(after), StepName(action, count));
    recording_ = true;
    const auto done = qScopeGuard([this] { recording_ = false; });
    history->push(step);
}

void TForm1::RecordRowChange(int row, std::string before, const QString& action) {
    RowTexts was, now;
    was.Add(row, before);
    now.Add(row, table_.Cells(TStringTable::ColText, row));
    RecordStep(std::move(was), std::move(now), action);
}

void TForm1::FinishCellEdit() {
    if (editRow_ < 1 || editRow_ >= table_.RowCount())
        return;
    const std::string_view now = table_.Cells(TStringTable::ColText, editRow_);
    editPending_ = false;
    if (now == editStartText_)
        return;
    std::string before = std::exchange(editStartText_, std::string(now));
    RecordRowChange(editRow_, std::move(before), QStringLiteral("edit"));
}

void TForm1::UndoStep() {
    // Typing in the cell editor is taken back as the last step.
    StringGrid1->CloseEditor();
    showingStep_ = true;
    const auto done = qScopeGuard([this] { showingStep_ = false; });
    history->undo();
}

void TForm1::RedoStep() {
    StringGrid1->CloseEditor();
    showingStep_ = true;
    const auto done = qScopeGuard([this] { showingStep_ = false; });
    history->redo();
}

void TForm1::ShowReplaceWindow() {
    if (!actionFindReplace->isEnabled())
        return;
    if (!replaceWindow_) {
        replaceWindow_ = new ReplaceWindow(table_, this);
        connect(replaceWindow_, &ReplaceWindow::ApplyRequested, this,
                [this](const RowTexts& texts, int) { RunCommand([this, &texts] { ApplyReplace(texts); }); });
        connect(replaceWindow_, &ReplaceWindow::RowActivated, this, [this](int row) {
            if (row >= 1 && row < table_.RowCount())
                SetRow(row);
        });
        // Every write of a text, a new file and a switch of code page (which
        // repaints every cell) make its preview again.
        connect(Model, &QAbstractItemModel::dataChanged, replaceWindow_, &ReplaceWindow::TableChanged);
        connect(Model, &QAbstractItemModel::modelReset, replaceWindow_, &ReplaceWindow::TableChanged);
        // Rows hidden by the filter change without a view hearing of it.
        connect(Model, &StringTableModel::TextsWritten, replaceWindow_, &ReplaceWindow::TableChanged);
        // While a filter hides rows, a replace looks at the rows shown only.
        const auto followFilter = [this] {
            replaceWindow_->SetRowScope(Model->IsFiltered()
                                            ? std::function<bool(int)>([this](int row) { return Model->IsShown(row); })
                                            : std::function<bool(int)>());
        };
        connect(Model, &QAbstractItemModel::modelReset, replaceWindow_, followFilter);
        followFilter();
    }
    if (replaceWindow_->isMinimized())
        replaceWindow_->showNormal();
    replaceWindow_->show();
    replaceWindow_->raise();
    replaceWindow_->activateWindow();
}

void TForm1::ApplyReplace(const RowTexts& texts) {
    StringGrid1->CloseEditor();
    std::unique_ptr<TextChangeStep> step = TextChangeStep::Make(table_, texts, *this, QString());
    const std::size_t changed = step ? step->After().Size() : 0;
    if (step) {
        step->setText(StepName(QStringLiteral("replace"), changed));
        // The current row stays; the box is refilled when its text changed.
        history->push(step.release());
    }
    sbPanels[0]->setText(changed == 0 ? QStringLiteral("No text changed")
                                      : Counted(changed, "text changed", "texts changed"));
}

// --- commands -------------------------------------------------------------

void TForm1::SpeedButton4Click() {
    if (unsaved_ && !AskDiscardChanges(QStringLiteral("Open another file without saving them?"),
                                       QStringLiteral("Open without saving")))
        return;
    const QString path = RunOpenDialog();
    if (!path.isEmpty())
        OpenFile(path);
}

void TForm1::OpenFile(const QString& path, const std::string& fileName) {
    if (!IsDefFileName(path)) {
        Msg::Error(this, NotADefFile);
        return;
    }
    // The load replaces every cell: an open cell editor goes first, its text
    // being in the cell already.
    StringGrid1->CloseEditor();
    TStringTable loaded;
    DroppedBytes dropped;
    {
        // The logo goes for good, succeed or fail, once the load is over:
        // hiding it now would have the progress repaints redraw the grid
        // beneath. A failed load leaves the table, the label and the controls
        // as they were.
        const auto hideLogo = qScopeGuard([this] { Panel6->hide(); });
        LoadDefFile(fileName.empty() ? QFile::encodeName(path).toStdString() : fileName, loaded, Progress(),
                    &dropped);
    }
    ShowOpenedTable(path, fileName, loaded, dropped);
}

void TForm1::OpenRecovered(const QString& path, const std::string& fileName, TStringTable& table) {
    ShowOpenedTable(path, fileName, table, DroppedBytes{});
    MarkChanged();
}

void TForm1::ShowOpenedTable(const QString& path, const std::string& fileName, TStringTable& loaded,
                             const DroppedBytes& dropped) {
    StringGrid1->CloseEditor();
    Panel6->hide();
    const int keep = std::max(Row(), 1);
    Model->ReplaceTable(loaded);
    // The current row stays, or moves up to the new last row; the editor box
    // shows that row of the new file (the old file's text would otherwise be
    // one Validate away from being written into this one).
    StringGrid1->MoveTo(std::min(keep, table_.RowCount() - 1));
    FollowCurrentText();
    ReportDroppedBytes(dropped);

    Label1->setText(path);
    Label1->adjustSize();
    for (QWidget* w : {static_cast<QWidget*>(StringGrid1), static_cast<QWidget*>(Memo1),
                       static_cast<QWidget*>(SpeedButton2), static_cast<QWidget*>(SpeedButton6),
                       static_cast<QWidget*>(SpeedButton3), static_cast<QWidget*>(SpeedButton8)})
        w->setEnabled(true);
    // Texts recorded from another file must never be written into this one.
    undoRow_ = 0;
    undoText_.clear();
    SpeedButton7->setEnabled(false);
    // Nor any step of the history.
    history->clear();
    editRow_ = 0;
    editPending_ = false;
    importBefore_.reset();
    changedOutsideHistory_ = false;
    actionFindReplace->setEnabled(true);
    ShowFileInTitle(path);
    SetUnsaved(false);
    emit FileOpened(path, fileName.empty() ? QFile::encodeName(path) : QByteArray::fromStdString(fileName));
}

void TForm1::ReportDroppedBytes(const DroppedBytes& dropped) {
    if (dropped.bytes == 0) {
        sbPanels[1]->setText(VersionLine);
        sbPanels[1]->setToolTip(QString());
        return;
    }
    // Said once, where it stays in sight until the next file, without a box
    // to dismiss.
    sbPanels[1]->setText(Counted(dropped.bytes, "byte", "bytes") + QStringLiteral(" dropped in ") +
                         Counted(static_cast<std::size_t>(dropped.texts), "text", "texts") +
                         QStringLiteral(" \u00b7 ") + VersionLine);
    sbPanels[1]->setToolTip(
        QStringLiteral("The file held control bytes (0x01 to 0x14, other than line breaks) that are left out of "
                       "its texts: %1 in %2. Saving writes the texts without them.")
            .arg(Counted(dropped.bytes, "byte", "bytes"),
                 Counted(static_cast<std::size_t>(dropped.texts), "text", "texts")));
}

void TForm1::SetUnsaved(bool unsaved) {
    unsaved_ = unsaved;
    setWindowModified(unsaved);
}

void TForm1::MarkChanged() {
    importBefore_.reset();
    changedOutsideHistory_ = true;
    UpdateUnsaved();
}

void TForm1::UpdateUnsaved() {
    if (!history)
        return;
    SetUnsaved(changedOutsideHistory_ || editPending_ || !history->isClean());
    emit TableEdited();
}

void TForm1::ShowFileInTitle(const QString& path) {
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral("[*] \u2013 ") + ProgramCaption);
}

void TForm1::OpenNamedFile(const QString& path, const std::string& fileName) {
    lastOpenPath_ = path;
    // The file loads at once, in the window behind the splash; a refusal
    // waits for the splash to come and go, as it would over a file that
    // opened (shown first, the box would hold the splash back until its
    // timer had passed, and the splash would then stay).
    if (!IsDefFileName(path)) {
        AfterSplash([this] { Msg::Error(this, NotADefFile); });
        return;
    }
    try {
        OpenFile(path, fileName);
    } catch (...) {
        AfterSplash([this, error = std::current_exception()] {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                DarvelApplication::ShowCurrentError(this);
            }
        });
    }
}

void TForm1::AfterSplash(std::function<void()> task) {
    if (splashShown_ || !form3_)
        task();
    else
        afterSplash_.push_back(std::move(task));
}

void TForm1::SpeedButton2Click() {
    SaveDialog1->setDirectory(QStringLiteral("."));
    SaveDialog1->selectFile(lastSavePath_);
    if (RunFileDialog(*SaveDialog1) != QDialog::Accepted)
        return;
    const QString path = SaveDialog1->selectedFiles().value(0);
    if (path.isEmpty())
        return;
    lastSavePath_ = path;
    // What the cell editor holds is saved: it is a step before the clean one.
    FinishCellEdit();
    SaveToFile(QFile::encodeName(path).toStdString(), table_, Progress());
    // The table now is that file's content: the title names it, and undoing
    // back to this state leaves nothing to save.
    ShowFileInTitle(path);
    changedOutsideHistory_ = false;
    history->setClean();
    SetUnsaved(false);
    emit FileSaved(path, QFile::encodeName(path));
}

void TForm1::SpeedButton8Click() {
    const QString f = RunOpenDialog();
    if (f.isEmpty() || !frmImport_)
        return;
    // The texts it copies are those the reader kept: say what it left out,
    // as Open does.
    DroppedBytes dropped;
    frmImport_->ReadImportFile(QFile::encodeName(f).toStdString(), Progress(), &dropped);
    ReportDroppedBytes(dropped);
}

void TForm1::SpeedButton6Click() {
    if (!frmSearch_)
        return;
    frmSearch_->show();
    frmSearch_->raise();
    frmSearch_->activateWindow();
}

void TForm1::SpeedButton7Click() {
    // Undo writes into the row it names: never into one the grid hides.
    if (undoRow_ >= 1 && undoRow_ < table_.RowCount() && !RowShown(undoRow_)) {
        tools->RowHidden(undoRow_);
        return;
    }
    SetRow(undoRow_);
    FinishCellEdit();
    // The box takes the undo text below, as a change of its own (which the
    // guard hears of), not by following the cell.
    boxSource_ = undoText_;
    std::string before(table_.Cells(TStringTable::ColText, undoRow_));
    if (Model->SetText(undoRow_, undoText_))
        RecordRowChange(undoRow_, std::move(before), QStringLiteral("restore"));
    StringGrid1->RefreshEditor(undoRow_, undoRow_);
    SpeedButton7->setEnabled(false);
    if (MemoBytes() != undoText_)
        SetMemoBytes(undoText_);
}

void TForm1::SpeedButton5Click() {
    if (form3_)
        Modal::Exec(*form3_);
}

void TForm1::SpeedButton1Click() { close(); }

void TForm1::SpeedButton3Click() {
    const int row = Row();
    if (row == 0)
        return;
    if (table_.Cells(TStringTable::ColText, row) == kGuardedText) {
        Msg::Plain(this, EndOfFileWarning);
        return;
    }
    FinishCellEdit();
    std::string bytes = MemoBytes();
    // The box holds this text already: it has nothing to follow.
    boxSource_ = bytes;
    std::string before(table_.Cells(TStringTable::ColText, row));
    if (Model->SetText(row, std::move(bytes)))
        RecordRowChange(row, std::move(before), QStringLiteral("validation"));
    StringGrid1->RefreshEditor(row, row);
}

void TForm1::ColumnSwitch(QAction* item, int column, int checkedWidth) {
    // triggered() has flipped the check mark already.
    StringGrid1->SetColumnWidth(column, item->isChecked() ? checkedWidth : 0);
}

void TForm1::ShowStringNo1Click() { ColumnSwitch(ShowStringNo1, 0, 50); }
void TForm1::ShowStringID1Click() { ColumnSwitch(ShowStringID1, 1, 64); }
void TForm1::ShowStringPos1Click() { ColumnSwitch(ShowStringPos1, 2, 64); }

// --- editing ---------------------------------------------------------------

void TForm1::StringGrid1Click() {
    memoEmptying_ = true;
    Memo1->clear();
    memoEmptying_ = false;
    const int row = Row();
    boxSource_ = row ? table_.Cells(TStringTable::ColText, row) : std::string_view();
    SetMemoBytes(boxSource_);
}

void TForm1::FollowCurrentText() {
    memoFollowing_ = true;
    const auto done = qScopeGuard([this] { memoFollowing_ = false; });
    StringGrid1Click();
}

void TForm1::FollowIfTextChanged(int firstRow, int lastRow) {
    const int row = Row();
    if (row == 0 || row < firstRow || row > lastRow)
        return;
    // A change of code page repaints every cell but changes no byte: typing
    // not yet validated stays.
    if (table_.Cells(TStringTable::ColText, row) != boxSource_)
        FollowCurrentText();
}

void TForm1::Memo1Change() {
    const int row = Row();
    if (row != 0 && table_.Cells(TStringTable::ColText, row) == kGuardedText)
        Msg::Plain(this, EndOfFileWarning);
}

void TForm1::CreateUndo() {
    const int row = Row();
    if (row == 0)
        return;
    if (row != undoRow_) {
        undoRow_ = row;
        undoText_ = table_.Cells(TStringTable::ColText, row);
    }
    SpeedButton7->setEnabled(true);
}

bool TForm1::EditGuard(int row, bool warn) {
    if (table_.Cells(TStringTable::ColText, row) != kGuardedText)
        return true;
    if (warn)
        Msg::Plain(this, EndOfFileWarning);
    return false;
}

std::string TForm1::MemoBytes() const {
    // The raw text: toPlainText() would turn a no-break space into a blank.
    return CodePage::FromUnicode(LineBreaks::FromBox(Memo1->document()->toRawText()));
}

void TForm1::SetMemoBytes(std::string_view bytes) {
    Memo1->setPlainText(LineBreaks::ToBox(CodePage::ToUnicode(bytes)));
}

// --- the window ---------------------------------------------------------------

void TForm1::Timer1Timer() {
    sbPanels[2]->setText(QLocale().toString(QTime::currentTime(), LongTimeFormatWithoutZone(QLocale())));
}

void TForm1::FormResize() {
    const int w = OuterWidth();
    ToolBar1->resize(std::max(w, MinWidth), 45);
    Bevel1->setFixedWidth(std::max(0, w - MinWidth));
    LayOutToolBar();
    LayOutStatusBar();
    const int fixed = StringGrid1->ColumnWidth(0) + StringGrid1->ColumnWidth(1) + StringGrid1->ColumnWidth(2);
    StringGrid1->SetColumnWidth(TStringGrid::TextColumn, std::max(1, w - fixed - 40));
    Panel3->resize(std::max(0, w - 60), 26);
    bar->resize(Panel3->size());
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        FormResize();
    }
}

void TForm1::FormActivate() {
    if (splashShown_ || splashShowing_ || !form3_)
        return;
    splashShowing_ = true;
    // Shown a moment after the activation has been handled, so the main
    // window is drawn behind it. Started at once, the X11 platform now and
    // then never maps the splash (the modal run then waits unseen until the
    // splash timer ends it).
    QTimer::singleShot(SplashDelayMs, this, [this] {
        Modal::Exec(*form3_);
        splashShowing_ = false;
        splashShown_ = true;
        for (const std::function<void()>& task : std::exchange(afterSplash_, {}))
            task();
    });
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // In the editor box and the cell editor, the keys of Undo and Redo undo
    // and redo typing there, as in any text field, not steps of the history.
    if (event->type() == QEvent::ShortcutOverride &&
        (watched == Memo1 || (StringGrid1 && watched == StringGrid1->Editor()))) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* a : {actionUndo, actionRedo})
            if (a && a->shortcuts().contains(pressed)) {
                event->accept();
                return true;
            }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc in the filter bar clears it; anywhere else in this window it
        // closes the window (FormKeyPress).
        if (key->key() == Qt::Key_Escape && tools && tools->TakesEscape(watched))
            return true;
        if (key->key() == Qt::Key_Escape && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == this) {
            close();
            return true;
        }
        // Memo1KeyDown: every key but the focus moves (and a modifier pressed
        // on its own) records the undo state before it takes effect.
        if (watched == Memo1) {
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_AltGr:
            case Qt::Key_Meta:
                break;
            default:
                CreateUndo();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Keeping the edits is the default (Enter) and the answer of Esc and of the
// box's close control.
bool TForm1::AskDiscardChanges(const QString& question, const QString& discardCaption) {
    QMessageBox box(QMessageBox::Question, Msg::ApplicationTitle(),
                    QStringLiteral("The string table has changes that are not saved.\n") + question,
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("UnsavedChangesBox"));
    QPushButton* discard = box.addButton(discardCaption, QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(QStringLiteral("Keep editing"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    Modal::Exec(box);
    return box.clickedButton() == discard;
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (unsaved_ && !AskDiscardChanges(QStringLiteral("Quit without saving them?"),
                                       QStringLiteral("Quit without saving"))) {
        event->ignore();
        return;
    }
    for (QWidget* w : {static_cast<QWidget*>(frmSearch_), static_cast<QWidget*>(frmImport_),
                       static_cast<QWidget*>(form3_), static_cast<QWidget*>(replaceWindow_)})
        if (w)
            w->close();
    event->accept();
    emit Closing();
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The code page menu of the main grid: a file written in windows-1251 shows,
// types and searches as Cyrillic once that code page is chosen, every window
// redraws at once, and no switch changes a byte of the table.

#include <string>
#include <vector>

#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "CodePage.h"
#include "CodePageMenu.h"
#include "MainWindowGrid.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"

namespace {

// Texts in windows-1251: "Привет", "Добрый день", a no-break space and the
// byte 0x98 that windows-1251 leaves undefined, and the guarded text.
const std::vector<uitest::DefString> CyrillicStrings = {
    {101, "\xcf\xf0\xe8\xe2\xe5\xf2"},
    {102, "\xc4\xee\xe1\xf0\xfb\xe9\x20\xe4\xe5\xed\xfc"},
    {103, "a\xa0" "b\x98" "c"},
    {104, "EndOfFile!"},
};

const CodePage::Codec& Named(const char* name) {
    static std::vector<CodePage::Codec> kept;
    const std::optional<CodePage::Codec> c = CodePage::Codec::ByName(QString::fromLatin1(name));
    if (!c)
        qFatal("code page %s is not offered", name);
    kept.reserve(16);
    kept.push_back(*c);
    return kept.back();
}

QMenu* CodePageSubmenu(TForm1& form) { return form.PopupMenu1->findChild<QMenu*>(QStringLiteral("CodePage1")); }

// Chooses a code page in the grid's popup menu, as a person does.
void Choose(TForm1& form, const QString& name) {
    QMenu* submenu = CodePageSubmenu(form);
    QVERIFY(submenu);
    QAction* item = submenu->findChild<QAction*>(name);
    QVERIFY2(item, qPrintable(name));
    item->trigger();
    QCOMPARE(CodePage::Current().Name(), name);
}

QString GridText(QAbstractItemView* view, int tableRow, int column = TStringTable::ColText) {
    return view->model()->index(StringTableModel::ModelRow(tableRow), column).data().toString();
}

// The main window with the windows-1251 file open, the search and import
// windows beside it; every modal dialog answered by the script.
struct Windows {
    uitest::ModalScript dialogs;
    uitest::FixtureDir dir;
    TForm1 form1;
    TfrmSearch& search = *new TfrmSearch(&form1);
    TfrmImport& import = *new TfrmImport(&form1);
    QString path;

    Windows() {
        form1.SetWindows(&search, nullptr, &import);
        form1.show();
        path = dir.WriteDef(QStringLiteral("cyrillic.def"), CyrillicStrings);
        uitest::OpenThroughWindow(form1, dialogs, path);
        if (form1.Table().RowCount() != static_cast<int>(CyrillicStrings.size()) + 1)
            qFatal("the fixture file did not load");
    }
    ~Windows() { form1.hide(); }

    std::string Save(const QString& name) {
        const QString target = dir.Path(name);
        dialogs.QueueFile(target);
        form1.SpeedButton2Click();
        return uitest::ReadFile(target);
    }
};

}  // namespace

class TestCodePageMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void recodeKeepsBytes_data();
    void recodeKeepsBytes();
    void menuFollowsTheColumnItemsWithTheCurrentOneChecked();
    void switchRedrawsEveryWindowAndChangesNoByte();
    void typedCyrillicIsSavedAsCodePageBytes();
    void searchFindsACyrillicWord();
    void choiceIsRemembered();

private:
    QTemporaryDir config_;
};

void TestCodePageMenu::initTestCase() {
    uitest::EnsureRuntimeDir();
    // The choice goes to the user's settings: here a folder of the test's own.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
}

void TestCodePageMenu::cleanup() { CodePage::SetCurrent(CodePage::Codec::Windows1252()); }

void TestCodePageMenu::recodeKeepsBytes_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "windows-1252" << "windows-1251" << QByteArray("Plain text 123\r\n");
    QTest::newRow("latin to cyrillic") << "windows-1252" << "windows-1251" << QByteArray("\xcf\xf0\xe8");
    QTest::newRow("cyrillic to greek") << "windows-1251" << "windows-1253" << QByteArray("\xc4\xee\xe1");
    QTest::newRow("undefined bytes both ways") << "windows-1252" << "windows-1251"
                                               << QByteArray("\x81\x8d\x8f\x90\x9d\x98");
    QTest::newRow("iso to windows") << "ISO-8859-5" << "windows-1250" << QByteArray("\xa0\xb0\xff\x80");
}

void TestCodePageMenu::recodeKeepsBytes() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, bytes);
    const auto a = CodePage::Codec::ByName(from);
    const auto b = CodePage::Codec::ByName(to);
    QVERIFY(a && b);
    const std::string raw(bytes.constData(), bytes.size());
    const QString shown = a->ToUnicode(raw);
    const QString recoded = CodePageMenu::Recode(shown, *a, *b);
    QCOMPARE(recoded.size(), shown.size());
    QCOMPARE(recoded, b->ToUnicode(raw));
    std::string back;
    QVERIFY(b->Encode(recoded, back));
    QCOMPARE(back, raw);
    // A character the first code page lacks is left as it is.
    QCOMPARE(CodePageMenu::Recode(QStringLiteral("\u4e2d"), *a, *b), QStringLiteral("\u4e2d"));
}

void TestCodePageMenu::menuFollowsTheColumnItemsWithTheCurrentOneChecked() {
    TForm1 form;
    // The history's and find & replace's items follow these (test_history).
    const QList<QAction*> items = form.PopupMenu1->actions();
    QVERIFY(items.size() >= 5);
    QCOMPARE(items[0], form.ShowStringNo1);
    QCOMPARE(items[1], form.ShowStringID1);
    QCOMPARE(items[2], form.ShowStringPos1);
    QVERIFY(items[3]->isSeparator());
    QMenu* submenu = CodePageSubmenu(form);
    QVERIFY(submenu);
    QCOMPARE(items[4], submenu->menuAction());
    QCOMPARE(submenu->title(), QStringLiteral("Code page"));

    QStringList names;
    QStringList checked;
    for (QAction* a : submenu->actions()) {
        names << a->text();
        QVERIFY(a->isCheckable());
        if (a->isChecked())
            checked << a->text();
    }
    QCOMPARE(names, CodePage::AvailableNames());
    for (int n = 1250; n <= 1258; ++n)
        QVERIFY2(names.contains(QStringLiteral("windows-%1").arg(n)), qPrintable(QString::number(n)));
    QVERIFY(names.contains(QStringLiteral("ISO-8859-1")));
    QVERIFY(names.contains(QStringLiteral("ISO-8859-5")));
    QCOMPARE(checked, QStringList{QStringLiteral("windows-1252")});

    // Set elsewhere (the command line), the check follows when the menu opens.
    CodePage::SetCurrent(Named("ISO-8859-7"));
    emit submenu->aboutToShow();
    checked.clear();
    for (QAction* a : submenu->actions())
        if (a->isChecked())
            checked << a->text();
    QCOMPARE(checked, QStringList{QStringLiteral("ISO-8859-7")});
}

void TestCodePageMenu::switchRedrawsEveryWindowAndChangesNoByte() {
    Windows w;
    const std::string original = uitest::ReadFile(w.path);
    TStringGrid* grid = w.form1.StringGrid1;
    QCOMPARE(GridText(grid, 1), QStringLiteral("\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2"));

    // Something of everything that shows bytes: the import grid, row 3 (with
    // a no-break space and an undefined byte) in the editor box with text
    // typed and not yet validated, a search text and a status text.
    w.dialogs.QueueFile(w.path);
    w.form1.SpeedButton8Click();
    QTableView* importGrid = w.import.sgImport;
    uitest::PressTextCell(w.form1, 3);
    w.form1.Memo1->moveCursor(QTextCursor::End);
    uitest::TypeText(w.form1.Memo1, QStringLiteral("\u00c6"));  // the byte 0xC6
    const std::string memoBytes = w.form1.MemoBytes();
    QCOMPARE(memoBytes, CyrillicStrings[2].text + "\xc6");
    w.form1.Memo1->moveCursor(QTextCursor::Left);
    const int memoCaret = w.form1.Memo1->textCursor().position();
    w.search.Edit1->setText(QStringLiteral("\u00e4\u00e5\u00ed\u00fc"));
    w.form1.SetStatusText("\xc3\xee\xf2\xee\xe2\xee");

    QSignalSpy mainRedraw(grid->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy importRedraw(importGrid->model(), &QAbstractItemModel::dataChanged);
    Choose(w.form1, QStringLiteral("windows-1251"));

    QCOMPARE(GridText(grid, 1), QStringLiteral("Привет"));
    QCOMPARE(GridText(grid, 2), QStringLiteral("Добрый день"));
    QCOMPARE(GridText(grid, 1, 1), QStringLiteral("101"));
    QCOMPARE(GridText(importGrid, 2), QStringLiteral("Добрый день"));
    QCOMPARE(w.form1.Memo1->document()->toRawText(), CodePage::ToUnicode(memoBytes));
    QVERIFY(w.form1.Memo1->document()->toRawText().endsWith(QStringLiteral("cЖ")));
    QCOMPARE(w.form1.MemoBytes(), memoBytes);
    QCOMPARE(w.form1.Memo1->textCursor().position(), memoCaret);
    QCOMPARE(w.search.Edit1->text(), QStringLiteral("день"));
    QCOMPARE(w.form1.StatusPanelText(0), QStringLiteral("Готово"));
    // Each view is told that every cell changed, so what is on screen is
    // drawn anew (the frozen columns share the main grid's model).
    for (QSignalSpy* spy : {&mainRedraw, &importRedraw}) {
        QCOMPARE(spy->count(), 1);
        const auto topLeft = spy->at(0).at(0).value<QModelIndex>();
        const auto bottomRight = spy->at(0).at(1).value<QModelIndex>();
        QCOMPARE(topLeft.row(), 0);
        QCOMPARE(topLeft.column(), 0);
        QCOMPARE(bottomRight.row(), static_cast<int>(CyrillicStrings.size()) - 1);
        QCOMPARE(bottomRight.column(), TStringTable::ColCount - 1);
    }
    // A switch is no edit: nothing to save, no undo, no warning.
    QVERIFY(!w.form1.HasUnsavedChanges());
    QCOMPARE(w.dialogs.CountText(TForm1::EndOfFileWarning), 0);

    // The in-place editor, open with the caret inside the text, shows the
    // cell anew and keeps the caret.
    Choose(w.form1, QStringLiteral("windows-1252"));
    uitest::PressTextCell(w.form1, 1);
    uitest::PressTextCell(w.form1, 1);
    QLineEdit* editor = grid->Editor();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("\u00cf\u00f0\u00e8\u00e2\u00e5\u00f2"));
    editor->setCursorPosition(2);
    Choose(w.form1, QStringLiteral("windows-1251"));
    QCOMPARE(editor->text(), QStringLiteral("Привет"));
    QCOMPARE(editor->cursorPosition(), 2);
    QVERIFY(!w.form1.HasUnsavedChanges());

    // Back and forth through other code pages: the bytes stay, in the table,
    // in what is being typed, and in the file saved.
    for (const char* name : {"windows-1252", "ISO-8859-5", "windows-1250", "windows-1251"})
        Choose(w.form1, QString::fromLatin1(name));
    QCOMPARE(CodePage::FromUnicode(w.search.Edit1->text()), std::string("\xe4\xe5\xed\xfc"));
    QCOMPARE(w.form1.Table().Cells(TStringTable::ColText, 1), std::string_view("\xcf\xf0\xe8\xe2\xe5\xf2"));
    QCOMPARE(w.Save(QStringLiteral("after.def")), original);
    QCOMPARE(uitest::ReadFile(w.path), original);
}

void TestCodePageMenu::typedCyrillicIsSavedAsCodePageBytes() {
    Windows w;
    Choose(w.form1, QStringLiteral("windows-1251"));

    // In the grid itself: the editor starts with the text selected.
    uitest::PressTextCell(w.form1, 1);
    QLineEdit* editor = w.form1.StringGrid1->Editor();
    QVERIFY(editor);
    uitest::TypeText(editor, QStringLiteral("Мир"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(w.form1.Table().Cells(TStringTable::ColText, 1), std::string_view("\xcc\xe8\xf0"));

    // In the editor box, then Validate; a character windows-1251 lacks is
    // left out as with any code page.
    uitest::PressTextCell(w.form1, 2);
    w.form1.Memo1->selectAll();
    uitest::TypeText(w.form1.Memo1, QStringLiteral("Жук\u00e9ё"));
    QTest::mouseClick(w.form1.SpeedButton3, Qt::LeftButton);
    QCOMPARE(w.form1.Table().Cells(TStringTable::ColText, 2), std::string_view("\xc6\xf3\xea\xb8"));

    const std::string saved = w.Save(QStringLiteral("typed.def"));
    QVERIFY(saved.find("\xcc\xe8\xf0") != std::string::npos);
    QVERIFY(saved.find("\xc6\xf3\xea\xb8") != std::string::npos);
    // Nothing of UTF-8 got in.
    QVERIFY(saved.find("\xd0") == std::string::npos);
}

void TestCodePageMenu::searchFindsACyrillicWord() {
    Windows w;
    w.form1.SpeedButton6Click();
    QRadioButton* text = w.search.findChild<QRadioButton*>(QStringLiteral("RadioGroup1Item3"));
    QVERIFY(text);
    text->setChecked(true);

    // Under windows-1252 the Cyrillic word cannot even be typed.
    w.search.Edit1->clear();
    uitest::TypeText(w.search.Edit1, QStringLiteral("день"));
    QCOMPARE(w.search.Edit1->text(), QString());

    Choose(w.form1, QStringLiteral("windows-1251"));
    uitest::TypeText(w.search.Edit1, QStringLiteral("день"));
    QCOMPARE(w.search.Edit1->text(), QStringLiteral("день"));
    QCOMPARE(w.form1.Row(), 1);
    QTest::mouseClick(w.search.SpeedButton4, Qt::LeftButton);
    QCOMPARE(w.form1.Row(), 2);
    QCOMPARE(w.form1.Memo1->toPlainText(), QStringLiteral("Добрый день"));
    QCOMPARE(w.dialogs.Count(QStringLiteral("MessageBox")), 0);
}

void TestCodePageMenu::choiceIsRemembered() {
    QSettings(QStringLiteral("Darvel"), QStringLiteral("DarvelEditor")).clear();
    QVERIFY(!CodePageMenu::Remembered());
    TForm1 form;
    Choose(form, QStringLiteral("windows-1253"));
    const std::optional<CodePage::Codec> kept = CodePageMenu::Remembered();
    QVERIFY(kept);
    QCOMPARE(kept->Name(), QStringLiteral("windows-1253"));
    QVERIFY(QFile::exists(config_.filePath(QStringLiteral("Darvel/DarvelEditor.conf"))));
}

DARVEL_TEST_MAIN(TestCodePageMenu)
#include "test_codepage_menu.moc"

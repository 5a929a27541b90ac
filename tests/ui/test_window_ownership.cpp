// SPDX-License-Identifier: GPL-3.0-or-later
// Every box belongs to the window that raised it, the file dialogs' "All
// files" lists every file, and the caption buttons of the tool windows
// centre their picture and caption.

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"

namespace {
// Raises an error from inside its event handling.
class Thrower : public QWidget {
public:
    using QWidget::QWidget;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Thrown here");
        return QWidget::event(e);
    }
};
class ObjectThrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Thrown by no window");
        return QObject::event(e);
    }
};

QStringList ListedNames(QFileDialog& dialog) {
    QStringList names;
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!list || !list->model())
        return names;
    const QModelIndex root = list->rootIndex();
    for (int r = 0; r < list->model()->rowCount(root); ++r)
        names << list->model()->index(r, 0, root).data().toString();
    return names;
}

// The columns of a picture of the button that hold anything other than the
// button's own background colour.
std::pair<int, int> InkColumns(QWidget* w) {
    const QImage img = w->grab().toImage();
    const QRgb background = img.pixel(1, img.height() / 2);
    int left = img.width(), right = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 2; y < img.height() - 2; ++y)
            if (img.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                break;
            }
    return {left, right};
}
}  // namespace

class TestWindowOwnership : public QObject {
    Q_OBJECT
private slots:
    void boxesBelongToWindowThatRaisedThem_data();
    void boxesBelongToWindowThatRaisedThem();
    void allFilesListsNamesWithoutDot_data();
    void allFilesListsNamesWithoutDot();
    void captionButtonsCentreTheirContent_data();
    void captionButtonsCentreTheirContent();
    void windowsBelongToTheMainWindow_data();
    void windowsBelongToTheMainWindow();
};

void TestWindowOwnership::boxesBelongToWindowThatRaisedThem_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("owner");
    QTest::newRow("failed Open") << "missing" << "File not found." << "Form1";
    QTest::newRow("refused extension") << "extension" << "This is not a def file!" << "Form1";
    QTest::newRow("guard warning") << "guard" << "Do not edit the \"End of File\" string, or the def file wont work properly"
                                   << "Form1";
    QTest::newRow("failed Save as") << "save" << "Invalid filename." << "Form1";
    QTest::newRow("no match") << "search" << "No matches found in the string table" << "frmSearch";
    QTest::newRow("failed import") << "import" << "'' is not a valid integer value." << "frmImport";
    QTest::newRow("error in a control's event") << "widget" << "Thrown here." << "frmSearch";
    QTest::newRow("error of no window") << "object" << "Thrown by no window." << "Form1";
}

// Raised while no window of the program is active (the window manager has
// not yet given the focus back after a dialog, say): the box still belongs
// to the window that raised it, or to the main window.
void TestWindowOwnership::boxesBelongToWindowThatRaisedThem() {
    QFETCH(QString, cause);
    QFETCH(QString, text);
    QFETCH(QString, owner);
    uitest::FixtureDir dir;
    uitest::ModalScript script;
    TForm1 form;
    TfrmSearch search(&form);
    TfrmImport import(&form);
    form.SetWindows(&search, nullptr, &import);
    form.show();
    uitest::OpenThroughWindow(form, script,
                              dir.WriteDef(QStringLiteral("a.def"), {{1, "one"}, {2, "EndOfFile!"}, {3, "three"}}));
    script.Clear();
    QApplication::setActiveWindow(nullptr);

    if (cause == QLatin1String("missing")) {
        script.QueueFile(dir.Path(QStringLiteral("missing.def")));
        QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    } else if (cause == QLatin1String("extension")) {
        script.QueueFile(dir.Path(QStringLiteral("notes.txt")));
        QTest::mouseClick(form.SpeedButton4, Qt::LeftButton);
    } else if (cause == QLatin1String("guard")) {
        form.SetRow(2);
    } else if (cause == QLatin1String("save")) {
        script.QueueFile(dir.Path(QStringLiteral("no/such/folder/x.def")));
        QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    } else if (cause == QLatin1String("search")) {
        search.show();
        QApplication::setActiveWindow(nullptr);
        search.Edit1->setText(QStringLiteral("absent"));
        QTest::mouseClick(search.SpeedButton4, Qt::LeftButton);
    } else if (cause == QLatin1String("import")) {
        // An import row whose StringID cell is empty stops the merge.
        script.QueueFile(dir.WriteDef(QStringLiteral("other.def"), {{1, "ONE"}}));
        QTest::mouseClick(form.SpeedButton8, Qt::LeftButton);
        QVERIFY(import.isVisible());
        import.Table().SetCells(1, 1, "");
        QApplication::setActiveWindow(nullptr);
        script.Clear();
        QTest::mouseClick(import.btnImport, Qt::LeftButton);
    } else if (cause == QLatin1String("widget")) {
        search.show();
        QApplication::setActiveWindow(nullptr);
        auto* thrower = new Thrower(&search);
        QEvent e(QEvent::User);
        QApplication::sendEvent(thrower, &e);
    } else {
        ObjectThrower thrower;
        QEvent e(QEvent::User);
        QApplication::sendEvent(&thrower, &e);
    }
    // One message box, after the file dialog where there is one.
    int boxes = 0;
    for (const uitest::ShownDialog& shown : script.Shown())
        boxes += shown.className == QLatin1String("QMessageBox");
    QCOMPARE(boxes, 1);
    QCOMPARE(script.Shown().back().text, text);
    QCOMPARE(script.Shown().back().ownerName, owner);
    search.close();
    import.close();
}

void TestWindowOwnership::allFilesListsNamesWithoutDot_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("OpenDialog1") << "OpenDialog1";
    QTest::newRow("SaveDialog1") << "SaveDialog1";
}

void TestWindowOwnership::allFilesListsNamesWithoutDot() {
    QFETCH(QString, dialog);
    uitest::FixtureDir dir;
    for (const char* name : {"strings", "a.def", "b.txt", "README"})
        QVERIFY(uitest::WriteFile(dir.Path(QString::fromLatin1(name)), "x"));
    TForm1 form;
    auto* d = form.findChild<QFileDialog*>(dialog);
    QVERIFY(d);
    d->setDirectory(dir.Path(QString()));
    d->show();
    QTRY_VERIFY(ListedNames(*d).contains(QStringLiteral("a.def")));
    QVERIFY(!ListedNames(*d).contains(QStringLiteral("b.txt")));

    // A name typed, then the user picks the second filter in the list.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QStringLiteral("strings.def"));
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(types->currentText(), QStringLiteral("All files (*.*)"));
    QCOMPARE(name->text(), QStringLiteral("strings.def"));  // never "strings.*"
    QTRY_VERIFY(ListedNames(*d).contains(QStringLiteral("b.txt")));
    QTRY_VERIFY(ListedNames(*d).contains(QStringLiteral("strings")));
    QVERIFY(ListedNames(*d).contains(QStringLiteral("README")));
    QVERIFY(ListedNames(*d).contains(QStringLiteral("a.def")));

    // And back: only def files.
    QTest::keyClick(types, Qt::Key_Up);
    QTRY_VERIFY(!ListedNames(*d).contains(QStringLiteral("strings")));
    QVERIFY(ListedNames(*d).contains(QStringLiteral("a.def")));
    d->hide();
}

void TestWindowOwnership::captionButtonsCentreTheirContent_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::newRow("import: Import") << "frmImport" << "btnImport";
    QTest::newRow("import: Cancel") << "frmImport" << "btnCancel";
    QTest::newRow("search: Search!") << "frmSearch" << "SpeedButton4";
    QTest::newRow("search: New Search") << "frmSearch" << "SpeedButton1";
    QTest::newRow("search: Exit") << "frmSearch" << "SpeedButton2";
}

void TestWindowOwnership::captionButtonsCentreTheirContent() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    TForm1 form;
    TfrmSearch search(&form);
    TfrmImport import(&form);
    QWidget* w = window == QLatin1String("frmImport") ? static_cast<QWidget*>(&import) : &search;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* b = w->findChild<QToolButton*>(button);
    QVERIFY(b);
    const auto [left, right] = InkColumns(b);
    QVERIFY2(right > left, "the button shows nothing");
    const int leftMargin = left;
    const int rightMargin = b->width() - 1 - right;
    QVERIFY2(qAbs(leftMargin - rightMargin) <= 3,
             qPrintable(QStringLiteral("margins %1 and %2").arg(leftMargin).arg(rightMargin)));
    // Both the picture and the caption are there, side by side.
    QVERIFY(right - left + 1 >= b->iconSize().width() + b->fontMetrics().horizontalAdvance(b->text()));
    w->close();
}

void TestWindowOwnership::windowsBelongToTheMainWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("search") << "frmSearch";
    QTest::newRow("import") << "frmImport";
    QTest::newRow("splash and About") << "Form3";
}

// Each window of the program is declared to the window system as belonging
// to the main window, so a window manager keeps it over that window and with
// it. The X11 platform writes WM_TRANSIENT_FOR only for dialog-like window
// types (dialogs, tool windows, splash screens...), never for a plain window,
// whatever its transient parent: both must hold.
void TestWindowOwnership::windowsBelongToTheMainWindow() {
    QFETCH(QString, window);
    TForm1 form;
    TfrmSearch search(&form);
    TForm3 about(&form);
    TfrmImport import(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* w = form.findChild<QWidget*>(window);
    QVERIFY(w);
    QVERIFY(w->isWindow());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->windowHandle());
    QCOMPARE(w->windowHandle()->transientParent(), form.windowHandle());
    const Qt::WindowType type = w->windowType();
    QVERIFY2(type == Qt::Dialog || type == Qt::Tool || type == Qt::SplashScreen,
             qPrintable(QStringLiteral("window type 0x%1").arg(int(type), 0, 16)));
    w->close();
}

DARVEL_TEST_MAIN(TestWindowOwnership)
#include "test_window_ownership.moc"

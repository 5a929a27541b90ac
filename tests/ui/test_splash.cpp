// SPDX-License-Identifier: GPL-3.0-or-later
// The splash/About window, offscreen, with a short timer instead of 5000 ms.

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "Modal.h"
#include "Unit3.h"

namespace {

constexpr int Short = 200;        // ms: the timer in tests that watch it fire
constexpr int Never = 10 * 60000;  // ms: a timer that must not get in the way

QToolButton* CloseButton(TForm3& form) { return form.findChild<QToolButton*>(QStringLiteral("SpeedButton1")); }
QTimer* Timer(TForm3& form) { return form.findChild<QTimer*>(QStringLiteral("Timer2")); }

void ClickClose(TForm3& form) { QTest::mouseClick(CloseButton(form), Qt::LeftButton); }

QString Hex(QRgb c) { return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QLatin1Char('0')); }

}  // namespace

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void layout();
    void programTimerIsFiveSecondsAndRunsFromCreation();
    void pictureSitsOnBlackAtItsPlace();
    void centredOnTheScreenAndModal();

    void timerClosesIt();
    void timerFiringWhileHiddenLeavesLaterShowsOpen();
    void closeButtonSwitchesTimerOff();
    void systemCloseLeavesTimerRunning();
    void escapeDoesNotClose();

    void modalRunEndsOnTimer();
    void modalRunEndsOnCloseButton();
};

void TestSplash::initTestCase() {
    QCoreApplication::setApplicationName(QStringLiteral("DarvelEditor"));
}

void TestSplash::cleanup() { Modal::SetRunner({}); }

void TestSplash::layout() {
    TForm3 form(nullptr, Never);
    QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QCOMPARE(form.size(), QSize(635, 403));
    QCOMPARE(form.minimumSize(), QSize(635, 403));
    QCOMPARE(form.maximumSize(), QSize(635, 403));
    QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::black));

    auto* image = form.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(image);
    QCOMPARE(image->geometry(), QRect(0, 0, 635, 403));

    QToolButton* button = CloseButton(form);
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(605, 5, 23, 22));
    QVERIFY(button->autoRaise());
    QCOMPARE(button->iconSize(), QSize(16, 16));
    QVERIFY(!button->icon().pixmap(16, 16).isNull());
    // Above the picture, so clicks reach it.
    QCOMPARE(form.childAt(616, 16), button);
}

void TestSplash::programTimerIsFiveSecondsAndRunsFromCreation() {
    TForm3 form;
    QTimer* timer = Timer(form);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 5000);
    QVERIFY(timer->isActive());
    QVERIFY(!form.isVisible());
}

void TestSplash::pictureSitsOnBlackAtItsPlace() {
    TForm3 form(nullptr, Never);
    const QImage picture = form.Picture();
    QCOMPARE(picture.size(), QSize(531, 378));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    QCOMPARE(shot.size(), QSize(635, 403));

    // Corners and middle of the picture, shifted by (52, 12).
    for (const QPoint p : {QPoint(0, 0), QPoint(530, 0), QPoint(0, 377), QPoint(530, 377), QPoint(265, 100),
                           QPoint(300, 250)}) {
        const QRgb want = picture.pixel(p);
        QVERIFY2(qGray(want) > 0, "a picture pixel must not be black for this check to mean anything");
        QCOMPARE(Hex(shot.pixel(p + QPoint(52, 12))), Hex(want));
    }
    // The black margin all round, right up to the picture's edges.
    for (const QPoint p : {QPoint(10, 10), QPoint(51, 12), QPoint(52, 11), QPoint(583, 390), QPoint(584, 389),
                           QPoint(52, 390), QPoint(630, 400), QPoint(600, 200)})
        QCOMPARE(Hex(shot.pixel(p)), Hex(qRgb(0, 0, 0)));
}

void TestSplash::centredOnTheScreenAndModal() {
    QWidget owner;  // a parent elsewhere on the screen must not pull it over
    owner.setGeometry(0, 0, 200, 150);
    owner.show();
    TForm3 form(&owner, Never);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect desk = form.screen()->availableGeometry();
    QVERIFY2(qAbs(form.geometry().center().x() - desk.center().x()) <= 1 &&
                 qAbs(form.geometry().center().y() - desk.center().y()) <= 1,
             qPrintable(QStringLiteral("window at %1,%2").arg(form.x()).arg(form.y())));
    QCOMPARE(form.windowModality(), Qt::ApplicationModal);
    QCOMPARE(QApplication::activeModalWidget(), &form);
}

void TestSplash::timerClosesIt() {
    TForm3 form(nullptr, Short);
    QSignalSpy accepted(&form, &QDialog::accepted);
    form.show();
    QVERIFY(form.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!Timer(form)->isActive());
}

// The timer runs from creation: if it fires before the window is ever shown,
// the window shown later (the About box) stays until its button.
void TestSplash::timerFiringWhileHiddenLeavesLaterShowsOpen() {
    TForm3 form(nullptr, Short);
    QSignalSpy finished(&form, &QDialog::finished);
    QTRY_VERIFY_WITH_TIMEOUT(!Timer(form)->isActive(), 5000);
    QCOMPARE(finished.count(), 0);  // nothing to close, nothing reported

    form.show();
    QTest::qWait(3 * Short);
    QVERIFY(form.isVisible());
    ClickClose(form);
    QVERIFY(!form.isVisible());
}

void TestSplash::closeButtonSwitchesTimerOff() {
    TForm3 form(nullptr, Short);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    ClickClose(form);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(!Timer(form)->isActive());

    // Shown again as the About box: it stays past the time the timer would
    // have fired, until the button.
    form.show();
    QTest::qWait(3 * Short);
    QVERIFY(form.isVisible());
    QVERIFY(!Timer(form)->isActive());
    ClickClose(form);
    QVERIFY(!form.isVisible());
}

// Alt+F4 arrives as a close event: the window closes, the timer keeps going
// and still closes the window if it is showing when it fires.
void TestSplash::systemCloseLeavesTimerRunning() {
    TForm3 form(nullptr, Short);
    form.show();
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QVERIFY(Timer(form)->isActive());

    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 5000);
    QVERIFY(!Timer(form)->isActive());
}

void TestSplash::escapeDoesNotClose() {
    TForm3 form(nullptr, Never);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->window() == &form);
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    QVERIFY(Timer(form)->isActive());
    // Enter has nothing to press either.
    QTest::keyClick(&form, Qt::Key_Return);
    QVERIFY(form.isVisible());
}

// The way the main window shows it: a real modal run, ended by the timer.
void TestSplash::modalRunEndsOnTimer() {
    TForm3 form(nullptr, Short);
    QTimer::singleShot(10000, &form, [&form] { form.done(-1); });  // only if the timer never fires
    QCOMPARE(Modal::Exec(form), int(QDialog::Accepted));
    QVERIFY(!form.isVisible());
}

void TestSplash::modalRunEndsOnCloseButton() {
    TForm3 form(nullptr, Never);
    QTimer::singleShot(10000, &form, [&form] { form.done(-1); });
    QTimer::singleShot(50, &form, [&form] {
        QVERIFY(form.isVisible());
        ClickClose(form);
    });
    QCOMPARE(Modal::Exec(form), int(QDialog::Accepted));
    QVERIFY(!Timer(form)->isActive());
}

QTEST_MAIN(TestSplash)
#include "test_splash.moc"

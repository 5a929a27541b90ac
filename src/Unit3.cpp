// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit3.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include "JpegImage.h"
#include "WindowKit.h"

namespace {
constexpr int ClientWidth = 635;
constexpr int ClientHeight = 403;
}  // namespace

TForm3::TForm3(QWidget* parent, int timerIntervalMs)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form3"));
    setFixedSize(ClientWidth, ClientHeight);
    setWindowModality(Qt::ApplicationModal);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    // The picture, centred: 531 x 378 gives its top left corner at (52, 12).
    picture_ = JpegImage::Load(QStringLiteral(":/splash.jpg"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, ClientWidth, ClientHeight);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!picture_.isNull()) {
        Image1->setContentsMargins((ClientWidth - picture_.width()) / 2, (ClientHeight - picture_.height()) / 2,
                                   0, 0);
        Image1->setPixmap(QPixmap::fromImage(picture_));
    }

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(605, 5, 23, 22);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->setIcon(QIcon(QStringLiteral(":/close16.png")));
    SpeedButton1->setIconSize(QSize(16, 16));
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);

    // Runs from creation, whether or not the window is ever shown.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(timerIntervalMs);
    Timer2->setSingleShot(true);
    connect(Timer2, &QTimer::timeout, this, &TForm3::Timer2Timer);
    Timer2->start();
}

void TForm3::SpeedButton1Click() {
    Timer2->stop();
    CloseWindow();
}

void TForm3::Timer2Timer() {
    Timer2->stop();
    CloseWindow();
}

void TForm3::CloseWindow() {
    if (isVisible())
        done(QDialog::Accepted);
}

// Only the close button, the timer and the system's close (which arrives as a
// close event and leaves the timer alone) close this window: Esc does not.
void TForm3::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Centred on the desktop, not over the main window.
void TForm3::showEvent(QShowEvent* event) {
    WindowKit::CenterOnScreen(this);
    QDialog::showEvent(event);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QLabel;
class QTimer;
class QToolButton;

// The splash and About window: the splash picture on black and a small close
// button. Its timer starts when the window is created, fires once and closes
// the window if it is showing then; the close button switches it off for good.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    // timerIntervalMs is 5000 in the program; tests pass a shorter one.
    explicit TForm3(QWidget* parent = nullptr, int timerIntervalMs = 5000);

    // The decoded splash picture (null when it could not be decoded: the
    // window then shows black only).
    const QImage& Picture() const { return picture_; }

    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QTimer* Timer2 = nullptr;

public slots:
    void SpeedButton1Click();
    void Timer2Timer();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CloseWindow();

    QImage picture_;
};

#pragma once

#include <QDialog>

// The splash and About window.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr, int timerIntervalMs = 5000);
};

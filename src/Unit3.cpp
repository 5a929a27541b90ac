#include "Unit3.h"

TForm3::TForm3(QWidget* parent, int /*timerIntervalMs*/) : QDialog(parent, Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("Form3"));
}

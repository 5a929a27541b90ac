#include "Unit1.h"

#include <stdexcept>

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("DarvelEditor"));
    resize(572, 349);
}

void TForm1::SetWindows(TfrmSearch* search, TForm3* about, TfrmImport* import) {
    frmSearch_ = search;
    form3_ = about;
    frmImport_ = import;
}

void TForm1::SetRow(int row) {
    if (row < 1 || row >= table_.RowCount())
        throw std::out_of_range("Grid index out of range");
    row_ = row;
}

void TForm1::SetStatusText(const std::string&) {}

QString TForm1::RunOpenDialog() { return {}; }

void TForm1::TextsChanged(int, int) {}

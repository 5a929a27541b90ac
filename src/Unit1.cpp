#include "Unit1.h"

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

#include "Unit4.h"

TfrmImport::TfrmImport(TForm1* mainForm) : QWidget(nullptr), form1_(mainForm) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import strings"));
}

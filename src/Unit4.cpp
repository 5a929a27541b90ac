#include "Unit4.h"

#include "table/DefFile.h"

TfrmImport::TfrmImport(TForm1* mainForm) : QWidget(nullptr), form1_(mainForm) {
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import strings"));
}

void TfrmImport::ReadImportFile(const std::string& fileName, ProgressDisplay& progress) {
    LoadDefFile(fileName, table_, progress);
    show();
    raise();
}

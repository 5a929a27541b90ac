#include "Unit2.h"

TfrmSearch::TfrmSearch(TForm1* mainForm) : QWidget(nullptr, Qt::Tool), form1_(mainForm) {
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Searching in string table"));
}

#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

int main(int argc, char** argv) {
    DarvelApplication app(argc, argv);

    // Created in this order and kept for the whole run; only the main window
    // is shown. Closing it ends the program.
    TForm1 form1;
    TfrmSearch frmSearch(&form1);
    TForm3 form3(&form1);
    TfrmImport frmImport(&form1);
    form1.SetWindows(&frmSearch, &form3, &frmImport);

    form1.show();
    return app.exec();
}

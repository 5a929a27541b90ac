#pragma once

#include <string>

#include <QWidget>

#include "table/ProgressDisplay.h"
#include "table/StringTable.h"

class TForm1;

// The import window.
class TfrmImport : public QWidget {
    Q_OBJECT
public:
    explicit TfrmImport(TForm1* mainForm);

    // The import table shown in sgImport.
    TStringTable& Table() { return table_; }
    // Reads the def file into the import table (progress in the main window),
    // then shows the window or brings it to the front. A failed read throws
    // before the window shows.
    void ReadImportFile(const std::string& fileName, ProgressDisplay& progress);

private:
    TForm1* form1_;
    TStringTable table_{5};
};

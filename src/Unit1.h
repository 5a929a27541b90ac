#pragma once

#include <QMainWindow>

class TfrmSearch;
class TForm3;
class TfrmImport;

// The main window.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // The windows created after this one at start-up.
    void SetWindows(TfrmSearch* search, TForm3* about, TfrmImport* import);

private:
    TfrmSearch* frmSearch_ = nullptr;
    TForm3* form3_ = nullptr;
    TfrmImport* frmImport_ = nullptr;
};

#pragma once

#include <QWidget>

class TForm1;

// The import window.
class TfrmImport : public QWidget {
    Q_OBJECT
public:
    explicit TfrmImport(TForm1* mainForm);

private:
    TForm1* form1_;
};

#pragma once

#include <QWidget>

class TForm1;

// The search tool window.
class TfrmSearch : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSearch(TForm1* mainForm);

private:
    TForm1* form1_;
};

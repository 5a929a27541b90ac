// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLineEdit;
class QToolButton;
class TForm1;

// A framed group of radio buttons, one of which is always chosen. The items
// are stacked 20 pixels apart; each is a QRadioButton named "<group>Item<i>".
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items, int itemWidth,
                QWidget* parent);

    int ItemIndex() const;
    void SetItemIndex(int index);

signals:
    // The user (or the program) chose another item.
    void Click();

private:
    QButtonGroup* buttons_;
};

// The search tool window: finds the next row of the main table whose StringNo,
// StringID, StringPos or text matches Edit1 and makes it the main grid's
// current row. Closing only hides it; its settings and the search position
// stay for the whole run.
class TfrmSearch : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSearch(TForm1* mainForm);

    // The row of the last match, or one past the last row after a search that
    // found nothing; 0 at start.
    int SearchPosition() const { return position_; }

    TRadioGroup* RadioGroup1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    TRadioGroup* RadioGroup2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;

public slots:
    void RadioGroup1Click();
    void SpeedButton4Click();  // "Search!"
    void SpeedButton1Click();  // "New Search"
    void SpeedButton2Click();  // "Exit"

protected:
    // The window sees every key before its controls.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // F3 (with any modifiers) searches; Esc is swallowed. True when the key
    // was the window's.
    bool FormKeyDown(QKeyEvent* event);
    void SearchOnward();

    TForm1* form1_;
    int position_ = 0;
    bool placed_ = false;
};

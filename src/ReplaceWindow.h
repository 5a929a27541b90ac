// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include <QElapsedTimer>
#include <QWidget>

#include "CodePage.h"
#include "TableReplace.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class ReplacePreviewModel;
class ReplaceRefusalModel;
class RowTexts;

// Find & replace over the main table, with a preview: every text that would
// change, before and after with the changed parts marked and a check box
// each, and apart from them the texts that cannot take the replacement.
// Apply asks for exactly the ticked rows' new texts (ApplyRequested); the
// main window makes one step of its history of them. The window reads the
// table and never changes it.
//
// The preview follows the fields as they are typed, after a short pause, and
// is made a slice of rows at a time between events, so that no table size
// freezes the window. Closing only hides the window: its fields stay for
// the whole run.
class ReplaceWindow : public QWidget {
    Q_OBJECT
public:
    // A window of its own over table (which must outlive it), transient for
    // parent.
    explicit ReplaceWindow(const TStringTable& table, QWidget* parent = nullptr);
    ~ReplaceWindow() override;

    // Which table rows a replace may change: those the grid shows while a
    // filter hides some. Empty: every row. The preview is made again.
    void SetRowScope(std::function<bool(int row)> inScope);

    // Whether the preview is complete and made from the fields and the table
    // as they are.
    bool PreviewReady() const;
    const TableReplace::Preview& CurrentPreview() const;
    // Whether the preview's row of changes (index into CurrentPreview().changes) is ticked.
    bool IsTicked(int change) const;

    QLineEdit* findEdit = nullptr;
    QLabel* findError = nullptr;
    QLineEdit* replaceEdit = nullptr;
    QLabel* replaceError = nullptr;
    QCheckBox* regexCheck = nullptr;
    QCheckBox* caseCheck = nullptr;
    QCheckBox* wordCheck = nullptr;
    QLineEdit* idEdit = nullptr;
    QLabel* idError = nullptr;
    QTableView* previewView = nullptr;
    QLabel* summaryLabel = nullptr;
    QLabel* refusedLabel = nullptr;
    QTableView* refusedView = nullptr;
    QPushButton* applyButton = nullptr;
    QPushButton* closeButton = nullptr;

public slots:
    // The table's texts or the code page changed: the preview is made again
    // (ticks kept for rows whose text did not change).
    void TableChanged();
    // Makes the preview again now, to the end.
    void RefreshNow();
    // Asks for the ticked rows' new texts, when the table still holds the
    // texts the preview was made from; otherwise makes the preview again.
    void Apply();
    void SetAllTicked(bool ticked);

signals:
    // The ticked rows' new texts, rows ascending; replacements is how many
    // replacements they hold.
    void ApplyRequested(const RowTexts& texts, int replacements);
    // A double-click on a row of either list.
    void RowActivated(int tableRow);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The fields changed: a new search after a pause.
    void FieldsChanged();
    // Drops the preview being made; Apply waits for the next.
    void StopPreview();
    // Starts a new preview (validating the fields first).
    void StartPreview();
    void ContinuePreview();
    void ShowSummary();
    void UpdateApply();
    void ShowFieldError(QLineEdit* field, QLabel* label, const std::optional<TextMatch::InputError>& error);

    const TStringTable& table_;
    ReplacePreviewModel* changesModel_ = nullptr;
    ReplaceRefusalModel* refusalsModel_ = nullptr;
    QTimer* pause_ = nullptr;  // the pause after typing
    QTimer* slice_ = nullptr;  // the next slice of rows
    std::unique_ptr<TableReplace::Run> run_;
    std::function<bool(int)> inScope_;
    std::optional<CodePage::Codec> codec_;  // of the preview being made or shown
    bool ready_ = false;
    bool fieldsValid_ = false;
    // Rows the user unticked, with their text then, kept across a remake of
    // the preview for the same fields.
    std::unordered_map<int, std::string> unticked_;
    bool keepTicks_ = false;
    QElapsedTimer runClock_;
    QString notice_;  // why the last Apply did not apply, until the next one
};

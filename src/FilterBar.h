// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "table/StringTable.h"
#include "text/TextMatcher.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Which rows of the main table a person wants to see: a typed text (matched
// against the texts as shown, or against StringIDs) and a status.
namespace RowFilter {

// The statuses the filter bar offers, in its order. The last four need a
// reference (an original beside the file).
enum class Status {
    All,
    Changed,              // changed since the file was opened
    Empty,                // the text is empty
    Problem,              // a check found something wrong
    SameAsOriginal,       // the same as the original: not translated yet
    DifferentFromOriginal,
    MissingFromOriginal,  // the original has no string of this key
    MissingFromFile,      // strings of the original this file lacks: counted, never rows of this table
};
inline constexpr int StatusCount = 8;
bool NeedsReference(Status status);
QString LabelOf(Status status);

// What was typed, compiled once. "ID:1000-1999, 2500" takes rows by
// StringID; a bare number takes the row of that StringID and every text
// holding it; anything else goes to the matcher.
class Query {
public:
    Query() = default;
    Query(const QString& typed, const TextMatch::FindOptions& options);

    // Nothing typed: every row passes.
    bool IsEmpty() const { return empty_; }
    // Why the typed text cannot be used (a broken expression or ID list).
    const std::optional<TextMatch::InputError>& Error() const { return error_; }
    // Whether the row passes, its text given decoded through the code page.
    bool Matches(int stringId, bool hasId, QStringView shownText) const;
    // Whether the texts are needed at all (not for an ID list).
    bool ReadsTexts() const { return !empty_ && !idOnly_; }

private:
    bool empty_ = true;
    bool idOnly_ = false;
    std::optional<int> number_;
    TextMatch::StringIdFilter ids_;
    TextMatch::Matcher matcher_;
    std::optional<TextMatch::InputError> error_;
};

// The string rows of table (ascending) that pass query and status, a row's
// status told by statusTest (not asked for Status::All).
std::vector<int> ShownRows(const TStringTable& table, const Query& query, const std::function<bool(int)>& statusTest);

}  // namespace RowFilter

// The bar above the main grid that filters its rows as one types: the text
// (filterEdit), the matcher's options (filterRegex, filterCase, filterWords),
// the status (filterStatus) and the count of what it shows (filterCount).
// It only says what is wanted (Changed); the window applies it.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    QLineEdit* Edit() const { return edit_; }
    QComboBox* StatusChoice() const { return status_; }
    QLabel* CountLabel() const { return count_; }

    RowFilter::Status CurrentStatus() const;
    void SetStatus(RowFilter::Status status);
    TextMatch::FindOptions Options() const;
    // Whether anything narrows the rows: the bar shown with a text or a status.
    bool IsActive() const;
    // The statuses that need a reference can be chosen only with one.
    void SetReferenceOpen(bool open);
    // Shows an error of the typed text (or none) on the bar.
    void ShowError(const std::optional<TextMatch::InputError>& error);

    // Shows the bar with the focus and the text selected.
    void Open();
    // Clears the text and the status and hides the bar.
    void Close();

signals:
    // The text, an option or the status changed, or the bar opened or closed.
    void Changed();
    // Enter or Down in the text: the user goes to the rows.
    void GoToRows();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_ = nullptr;
    QToolButton* regex_ = nullptr;
    QToolButton* case_ = nullptr;
    QToolButton* words_ = nullptr;
    QComboBox* status_ = nullptr;
    QLabel* count_ = nullptr;
};

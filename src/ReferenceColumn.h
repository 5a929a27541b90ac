// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include <QObject>
#include <QString>

#include "table/StringTable.h"
#include "text/ReferencePairing.h"

class QLabel;
class StringTableModel;
class TForm1;
namespace CodePageInput {
class PlainTextEdit;
}

// The original beside each text: a second def file, read-only, whose texts
// the grid shows in a "Reference" column and the editor panel shows for the
// current row (referenceBox). Rows pair by StringID, a repeated ID by its
// occurrence (PairWithReference). Its path shows next to Label1
// (referenceLabel).
class ReferenceColumn : public QObject {
    Q_OBJECT
public:
    explicit ReferenceColumn(TForm1& form);

    bool IsOpen() const { return open_; }
    const QString& Path() const { return path_; }
    const TStringTable& Table() const { return reference_; }
    // Which row of the reference each row shows: referenceRow and
    // missingFromTable (the other direction is not kept).
    const ReferencePairing& Pairing() const { return pairing_; }
    // The original's text of a row of the main table; nullopt without a partner.
    std::optional<std::string_view> Text(int tableRow) const;

    // Reads path as the reference (fileName, when given, is the name's own
    // bytes). Throws the reader's error; the reference open before stays then.
    void Open(const QString& path, const std::string& fileName = {});
    void Close();
    // The main table changed its rows (a file was opened): pairs anew.
    void Pair();

    CodePageInput::PlainTextEdit* Box() const { return box_; }
    // The StringID cell of a row of the reference.
    QString StringIdText(int referenceRow) const;

signals:
    // A reference was opened or closed.
    void Changed();

private:
    void ShowCurrent();
    void PlaceLabel();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForm1& form_;
    TStringTable reference_;
    ReferencePairing pairing_;
    QString path_;
    bool open_ = false;
    CodePageInput::PlainTextEdit* box_ = nullptr;
    QLabel* label_ = nullptr;
    // The file's name it stands beside; kept apart from the window, whose
    // children still send events while the window is taken down.
    QLabel* fileLabel_ = nullptr;
};

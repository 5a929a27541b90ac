// SPDX-License-Identifier: GPL-3.0-or-later
// A long random walk over the real windows, offscreen: clicks on any cell,
// keys, typing, Validate, Undo, searches, column switches, resizes, opens of
// good and broken files, imports, saves and the filter turned on and off. After every step it checks what
// must always hold:
//   - the main table holds exactly what the last successfully opened file
//     held, apart from the edits made since (its row count never changes);
//   - a saved file reads back to the table shown (the bytes the reader drops
//     aside, positions laid out afresh);
//   - the current row is a string row the grid shows (a filter may show
//     only some rows, or none: then there is no current row);
//   - Validate never writes a text the user did not see in the editor box:
//     whenever no typing in the box is pending, the box shows the current
//     row's text, whatever wrote that text (the in-place editor, the import,
//     Undo, Open) or moved the row; typing stays pending only while nothing
//     else touches the row, and Validate writes exactly what the box shows;
//   - an open in-place editor shows its cell's whole text, of any length;
//   - a text "EndOfFile!" changes only by Open, Undo or the import;
//   - Open asks first exactly when there are unsaved changes, and keeping
//     them opens nothing;
//   - the history takes every change back: undoing all its steps gives the
//     table of the file as opened, byte for byte, with nothing unsaved when
//     no Save as came between; redoing them gives the table as it was before,
//     and a find & replace is one step.
// Built with AddressSanitizer and UndefinedBehaviorSanitizer, so any memory
// fault ends the run with a report. The seed is printed first; run again with
// the same seed to replay a failure:  soak [seed] [steps]

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUndoStack>
#include <QWheelEvent>

#include "Application.h"
#include "CodePage.h"
#include "CodePageInput.h"
#include "MainWindowGrid.h"
#include "Modal.h"
#include "ReplaceWindow.h"
#include "StringTableModel.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "helpers/UiTestHelpers.h"
#include "table/DefFile.h"
#include "table/DefLayout.h"

namespace {

[[noreturn]] void fail(std::uint64_t seed, long step, const std::string& what) {
    std::fprintf(stderr, "soak: FAILED at step %ld (seed %" PRIu64 "): %s\n", step, seed, what.c_str());
    std::fflush(stderr);
    std::abort();
}

std::string filtered(std::string_view s) {
    std::string out;
    for (unsigned char c : s)
        if (!IsDroppedByte(c))
            out.push_back(static_cast<char>(c));
    return out;
}

TStringTable loadFresh(const std::string& path, bool& ok) {
    TStringTable t;
    NullProgressDisplay none;
    try {
        LoadDefFile(path, t, none);
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    return t;
}

class Soak {
public:
    Soak(std::uint64_t seed, long steps) : seed_(seed), steps_(steps), rng_(seed) {
        // DARVEL_SOAK_TRACE=ROW prints each step, the history's place and the text of table row ROW.
        if (const char* trace = std::getenv("DARVEL_SOAK_TRACE")) {
            trace_ = true;
            traceRow_ = std::atoi(trace);
        }
    }

    int Run() {
        MakeFiles();
        form1_ = new TForm1;
        search_ = new TfrmSearch(form1_);
        form3_ = new TForm3(form1_, 1);
        import_ = new TfrmImport(form1_);
        form1_->SetWindows(search_, form3_, import_);
        Modal::SetRunner([this](QDialog& d) { return Answer(d); });
        form1_->show();
        QCoreApplication::processEvents();

        grid_ = Find<TStringGrid>(form1_, "StringGrid1");
        history_ = form1_->findChild<QUndoStack*>(QStringLiteral("history"));
        if (!history_)
            fail(seed_, 0, "the main window has no history");
        memo_ = form1_->findChild<QWidget*>(QStringLiteral("Memo1"));
        if (!grid_ || !memo_)
            fail(seed_, 0, "the main window's grid or editor box is missing");

        for (step_ = 1; step_ <= steps_; ++step_) {
            Before();
            Act();
            QCoreApplication::processEvents();
            Check();
            if (trace_)
                std::printf("soak: step %ld %s: history %d/%d, editor on %d, current row %d, row %d holds \"%s\"\n", step_, what_,
                            history_->index(), history_->count(), grid_->EditorRow(), grid_->CurrentRow(), traceRow_,
                            traceRow_ < form1_->Table().RowCount() ? RowText(traceRow_).c_str() : "(no row)");
            if (step_ % 2000 == 0)
                std::printf("soak: %ld steps, %d opens, %d saves checked, %d imports, %d searches, %d errors shown, "
                            "%d keys into the in-place editor (%d Tab/Shift+Tab), %d questions before Open "
                            "(%d kept the edits), %d replaces, %d undos, %d redos, %d histories undone and "
                            "redone\n",
                            step_, opens_, saves_, imports_, searches_, errors_, editorKeys_, editorTabs_,
                            openQuestions_, openKept_, replaces_, undos_, redos_, roundTrips_);
        }
        // Closed the way the program ends, before the windows go.
        form1_->hide();
        search_->hide();
        import_->hide();
        QCoreApplication::processEvents();
        Modal::SetRunner({});
        for (const auto& [text, count] : boxTexts_)
            std::printf("soak: message \"%s\" shown %d times\n", text.c_str(), count);
        std::printf("soak: done, seed %" PRIu64 ", %ld steps, %d opens, %d saves checked, %d imports, %d searches, "
                    "%d errors shown, %d keys into the in-place editor (%d Tab/Shift+Tab), %d questions before "
                    "Open (%d kept the edits), %d long texts edited in place, %d replaces, %d undos, %d redos, "
                    "%d histories undone and redone, %d filters\n",
                    seed_, steps_, opens_, saves_, imports_, searches_, errors_, editorKeys_, editorTabs_,
                    openQuestions_, openKept_, longEdited_, replaces_, undos_, redos_, roundTrips_, filters_);
        delete import_;
        delete form3_;
        delete search_;
        delete form1_;
        return 0;
    }

private:
    template <class T>
    T* Find(QWidget* in, const char* name) {
        return in->findChild<T*>(QString::fromLatin1(name));
    }

    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Pick(1, 100) <= percent; }

    // --- fixtures -----------------------------------------------------------
    std::string RandomText(int maxLen) {
        std::string s;
        const int len = Pick(0, maxLen);
        for (int i = 0; i < len; ++i) {
            const int kind = Pick(1, 10);
            if (kind <= 6)
                s.push_back(static_cast<char>(Pick('a', 'z')));
            else if (kind <= 8)
                s.push_back(static_cast<char>(Pick('A', 'Z')));
            else
                s.push_back(static_cast<char>(Pick(1, 255)));  // any byte, dropped ones too
        }
        return s;
    }

    // Words of up to nine letters, as a long text usually is.
    std::string LongText(int len) {
        std::string s;
        for (int i = 0; i < len; ++i)
            s.push_back(Chance(12) ? ' ' : static_cast<char>(Pick('a', 'z')));
        return s;
    }

    void AddFile(const QString& name, const std::string& bytes, bool good) {
        const QString path = dir_.filePath(name);
        if (!uitest::WriteFile(path, bytes))
            fail(seed_, 0, "cannot write fixture " + path.toStdString());
        (good ? goodFiles_ : badFiles_).push_back(path);
    }

    void MakeFiles() {
        if (!dir_.isValid())
            fail(seed_, 0, "no temporary folder");
        // The largest is over a megabyte with thousands of strings.
        const int sizes[] = {0, 1, 3, 17, 120, 700, 9000};
        for (int f = 0; f < 7; ++f) {
            std::vector<uitest::DefString> strings;
            int id = Pick(-50, 50);
            for (int i = 0; i < sizes[f]; ++i) {
                id += Pick(0, 3);  // ascending with repeats, as the import expects
                // Now and then the guarded text, which the import may carry
                // into the main table.
                strings.push_back({id, Chance(3) ? std::string(GuardedText) : RandomText(sizes[f] > 1000 ? 240 : 40)});
            }
            AddFile(QStringLiteral("good%1.def").arg(f), uitest::DefFileBytes(strings), true);
        }
        // Texts longer than a line edit takes by default (32,767 characters).
        {
            std::vector<uitest::DefString> strings;
            for (int i = 0; i < 4; ++i)
                strings.push_back({i * 2, i == 2 ? RandomText(20) : LongText(33000 + i * 12000)});
            // Painting such cells costs, so one file of them among the others.
            AddFile(QStringLiteral("long.def"), uitest::DefFileBytes(strings), true);
        }
        std::string broken = uitest::DefFileBytes(uitest::NumberedStrings(30));
        AddFile(QStringLiteral("truncated.def"), broken.substr(0, broken.size() / 2), false);
        AddFile(QStringLiteral("empty.def"), std::string(), false);
        std::string huge = broken;
        huge[2] = 1;  // claims more than 65,535 strings
        AddFile(QStringLiteral("toomany.def"), huge, false);
        std::string wild = broken;
        wild[12] = '\x7F';  // the first offset points past the end
        AddFile(QStringLiteral("wildoffset.def"), wild, false);
        AddFile(QStringLiteral("notes.txt"), broken, false);
        AddFile(QStringLiteral("SHOUT.DEF"), broken, false);
        badFiles_.push_back(dir_.filePath(QStringLiteral("missing.def")));
        badFiles_.push_back(dir_.filePath(QStringLiteral("no/such/folder/x.def")));
    }

    // --- the modal dialogs ---------------------------------------------------
    int Answer(QDialog& d) {
        if (auto* fd = qobject_cast<QFileDialog*>(&d)) {
            if (nextFile_.isEmpty()) {
                d.reject();
                return QDialog::Rejected;
            }
            fd->selectFile(nextFile_);
            fd->setResult(QDialog::Accepted);
            chosen_ = nextFile_;
            nextFile_.clear();
            return QDialog::Accepted;
        }
        if (auto* box = qobject_cast<QMessageBox*>(&d)) {
            if (box->objectName() == QLatin1String("UnsavedChangesBox")) {
                ++questions_;
                // Before an Open: half the time the edits may go.
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QLatin1String("Open without saving") && Chance(50)) {
                        b->click();
                        return box->result();
                    }
                // Otherwise stay (the default answer): the walk goes on.
                if (static_cast<QAbstractButton*>(static_cast<QPushButton*>(box->defaultButton())) != box->escapeButton())
                    fail(seed_, step_, "keeping the edits is not the default answer");
                box->escapeButton() ? box->escapeButton()->click() : box->reject();
                ++kept_;
                return QDialog::Rejected;
            }
            ++errors_;
            ++boxTexts_[box->text().toStdString()];
            box->accept();
            return QDialog::Accepted;
        }
        // The splash and About window: seen and closed at once.
        d.reject();
        return QDialog::Rejected;
    }

    // --- the actions ------------------------------------------------------------
    // The texts of the main table, in one string.
    std::string Snapshot() const {
        std::string all;
        const TStringTable& t = form1_->Table();
        for (int r = 1; r < t.RowCount(); ++r) {
            all += t.Cells(3, r);
            all.push_back('\0');
        }
        return all;
    }

    std::string BoxBytes() const { return form1_->MemoBytes(); }
    std::string RowText(int row) const { return row ? std::string(form1_->Table().Cells(3, row)) : std::string(); }

    // What the checks after a step compare with.
    void Before() {
        typedInBox_ = false;
        action_ = Action::Other;
        guarded_.clear();
        const TStringTable& t = form1_->Table();
        for (int r = 1; r < t.RowCount(); ++r)
            if (t.Cells(3, r) == GuardedText)
                guarded_.push_back(r);
        rowsBefore_ = t.RowCount();
    }

    void Act() {
        // One step in twenty: the filter above the grid on, changed or off.
        if (Pick(1, 100) <= 5) {
            Filter();
            return;
        }
        // One step in seven: the history's commands or find & replace.
        const int h = Pick(1, 100);
        if (h <= 14) {
            if (h <= 6) {
                action_ = Action::Undo;
                what_ = "undo";
                UndoOrRedo(form1_->actionUndo, undos_);
            } else if (h <= 10) {
                action_ = Action::Undo;
                what_ = "redo";
                UndoOrRedo(form1_->actionRedo, redos_);
            } else if (h <= 12) {
                what_ = "replace";
                Replace();
            } else {
                action_ = Action::Undo;
                what_ = "undoall";
                UndoAllRedoAll();
            }
            return;
        }
        const int a = Pick(1, 100);
        if (a <= 22) {
            what_ = "click";
            ClickCell();
        } else if (a <= 31) {
            what_ = "editinplace";
            EditInPlace();
        } else if (a <= 40) {
            what_ = "gridkey";
            GridKey();
        } else if (a <= 44) {
            what_ = "wheel";
            Wheel();
        } else if (a <= 58) {
            what_ = "typememo";
            TypeInMemo();
        } else if (a <= 64) {
            what_ = "validate";
            Validate();
        } else if (a <= 68) {
            what_ = "undobutton";
            action_ = Action::Undo;
            Click(form1_, "SpeedButton7");  // Undo
        } else if (a <= 74) {
            what_ = "search";
            Search();
        } else if (a <= 76) {
            what_ = "column";
            ColumnSwitch();
        } else if (a <= 78) {
            what_ = "resize";
            Resize();
        } else if (a <= 86) {
            action_ = Action::Open;
            what_ = "open";
            Open();
        } else if (a <= 90) {
            action_ = Action::Import;
            what_ = "import";
            Import();
        } else if (a <= 96) {
            what_ = "save";
            Save();
        } else if (a <= 98) {
            what_ = "escape";
            Escape();
        } else {
            what_ = "about";
            Click(form1_, "SpeedButton5");  // About
        }
    }

    // The table's cells, every one of them.
    std::vector<std::string> AllCells() const {
        std::vector<std::string> out;
        const TStringTable& t = form1_->Table();
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < TStringTable::ColCount; ++c)
                out.emplace_back(t.Cells(c, r));
        return out;
    }

    // Undo or Redo of a few steps, as the popup menu or the keys give them.
    void UndoOrRedo(QAction* command, int& counter) {
        for (int n = Pick(1, 3); n > 0 && command->isEnabled(); --n) {
            const int index = history_->index();
            // Typing in an open cell editor becomes a step first.
            const bool editing = grid_->Editor() != nullptr;
            command->trigger();
            ++counter;
            const int moved = history_->index() - index;
            const int expected = command == form1_->actionUndo ? -1 : 1;
            if (moved != expected && !(editing && moved == expected + 1))
                fail(seed_, step_, "a command of the history did not move it by one step");
        }
    }

    // Find & replace through its window: a letter or two, or an expression
    // with a group, replaced by letters; Apply when the preview allows.
    void Replace() {
        if (!form1_->actionFindReplace->isEnabled())
            return;
        form1_->actionFindReplace->trigger();
        ReplaceWindow* w = form1_->FindReplaceWindow();
        if (!w || !w->isVisible())
            fail(seed_, step_, "Find and replace showed no window");
        const bool regex = Chance(40);
        QString find, with;
        for (int n = Pick(1, 2); n > 0; --n)
            find += QChar(Pick('a', 'z'));
        for (int n = Pick(0, 3); n > 0; --n)
            with += QChar(Pick('A', 'Z'));
        if (regex) {
            find = QStringLiteral("(") + find + QStringLiteral(")[a-z]");
            with += QStringLiteral("\\1");
        }
        w->regexCheck->setChecked(regex);
        w->caseCheck->setChecked(Chance(50));
        for (QLineEdit* field : {w->findEdit, w->replaceEdit}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, field == w->findEdit ? find : with);
        }
        if (!QTest::qWaitFor([w] { return w->PreviewReady(); }, 20000))
            fail(seed_, step_, "the replace preview never became ready");
        const std::size_t changes = w->CurrentPreview().changes.size();
        const int index = history_->index();
        const auto before = AllCells();
        // Typing in an open cell editor becomes a step of its own first.
        const bool editing = grid_->Editor() != nullptr;
        if (w->applyButton->isEnabled()) {
            QTest::mouseClick(w->applyButton, Qt::LeftButton);
            ++replaces_;
            const bool changed = AllCells() != before;
            // Beyond the replace's own step, at most the cell editor's.
            const int extra = history_->index() - index - (changed ? 1 : 0);
            if (changed != (changes > 0) || extra < 0 || extra > (editing ? 1 : 0) ||
                (changed && history_->index() != history_->count()))
                fail(seed_, step_, "a replace was not exactly one step of the history (" + std::to_string(changes) +
                                       " texts in the preview, " + std::to_string(history_->index() - index) +
                                       " steps added)");
        }
        w->close();
        QCoreApplication::processEvents();
    }

    // Every step undone: the file as opened; every step redone: the table
    // as it was.
    void UndoAllRedoAll() {
        if (!loaded_)
            return;
        grid_->CloseEditor();  // its typing becomes a step
        const auto before = AllCells();
        const int index = history_->index();
        while (form1_->actionUndo->isEnabled())
            form1_->actionUndo->trigger();
        if (history_->index() != 0)
            fail(seed_, step_, "the history stopped short of its first step");
        const TStringTable& t = form1_->Table();
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < TStringTable::ColCount; ++c)
                if (t.Cells(c, r) != shown_.Cells(c, r))
                    fail(seed_, step_, "with the whole history undone, cell (" + std::to_string(c) + ", " +
                                           std::to_string(r) + ") differs from the file as opened");
        if (form1_->HasUnsavedChanges() != (history_->cleanIndex() != 0))
            fail(seed_, step_, "undone to the file as opened, the changed state does not follow the history");
        while (history_->index() < index && form1_->actionRedo->isEnabled())
            form1_->actionRedo->trigger();
        if (AllCells() != before)
            fail(seed_, step_, "with the history redone, the table differs from the table before");
        ++roundTrips_;
    }

    // Validate writes what the box shows into the current row, unless that
    // row holds the guarded text.
    void Validate() {
        auto* validate = Find<QAbstractButton>(form1_, "SpeedButton3");
        const int row = form1_->Row();
        if (!validate || !validate->isEnabled() || !validate->isVisible() || row == 0) {
            Click(form1_, "SpeedButton3");
            return;
        }
        const std::string seen = BoxBytes();
        const std::string before = RowText(row);
        Click(form1_, "SpeedButton3");
        const std::string after = RowText(row);
        if (before == GuardedText ? after != before : after != seen)
            fail(seed_, step_, "Validate wrote into row " + std::to_string(row) + " a text the box did not show");
    }

    void Click(QWidget* in, const char* name) {
        auto* b = Find<QAbstractButton>(in, name);
        if (!b)
            fail(seed_, step_, std::string("no button ") + name);
        if (b->isEnabled() && b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton);
    }

    void ClickCell() {
        if (!grid_->isEnabled())
            return;
        QWidget* vp = grid_->viewport();
        const QPoint at(Pick(0, std::max(0, vp->width() - 1)), Pick(0, std::max(0, vp->height() - 1)));
        if (Chance(15))
            QTest::mouseDClick(vp, Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(vp, Qt::LeftButton, Chance(10) ? Qt::ShiftModifier : Qt::KeyboardModifiers(), at);
    }

    void GridKey() {
        static const Qt::Key keys[] = {Qt::Key_Up,   Qt::Key_Down,   Qt::Key_PageUp, Qt::Key_PageDown,
                                       Qt::Key_Home, Qt::Key_End,    Qt::Key_Left,   Qt::Key_Right,
                                       Qt::Key_F2,   Qt::Key_Return, Qt::Key_Tab,    Qt::Key_Backspace,
                                       Qt::Key_Delete, Qt::Key_A,    Qt::Key_Z,      Qt::Key_Backtab};
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != form1_)
            target = grid_;
        if (QLineEdit* editor = grid_->Editor(); editor && Chance(50))
            target = editor;
        Qt::Key k = keys[Pick(0, int(std::size(keys)) - 1)];
        Qt::KeyboardModifiers mods;
        if (Chance(15))
            mods |= Qt::ControlModifier;
        if (Chance(10))
            mods |= Qt::ShiftModifier;
        // Leaving the in-place editor with Tab or Shift+Tab, often.
        if (target == grid_->Editor() && Chance(25)) {
            k = Chance(50) ? Qt::Key_Tab : Qt::Key_Backtab;
            mods = k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        }
        if (k == Qt::Key_Backtab)
            mods |= Qt::ShiftModifier;
        if (target == grid_->Editor()) {
            ++editorKeys_;
            editorTabs_ += k == Qt::Key_Tab || k == Qt::Key_Backtab;
            if (form1_->Table().Cells(3, grid_->EditorRow()).size() > 32767)
                ++longEdited_;
        }
        typedInBox_ = target == memo_;
        const QString text = (k == Qt::Key_A || k == Qt::Key_Z) && !(mods & Qt::ControlModifier)
                                 ? QString(QChar(k == Qt::Key_A ? 'a' : 'z'))
                                 : QString();
        QTest::sendKeyEvent(QTest::Press, target, k, text, mods);
        QTest::sendKeyEvent(QTest::Release, target, k, text, mods);
    }

    // Starts the in-place editor on the current cell (F2, Enter or a typed
    // character), types a little and often leaves it with Tab or Shift+Tab.
    void EditInPlace() {
        if (!grid_->isEnabled() || form1_->Row() == 0)
            return;
        if (!grid_->Editor()) {
            grid_->setFocus();
            const int how = Pick(1, 3);
            if (how == 1)
                QTest::keyClick(grid_, Qt::Key_F2);
            else if (how == 2)
                QTest::keyClick(grid_, Qt::Key_Return);
            else
                QTest::keyClick(grid_, Qt::Key_Q);
        }
        QLineEdit* editor = grid_->Editor();
        if (!editor)
            return;  // the guarded row
        if (form1_->Table().Cells(3, grid_->EditorRow()).size() > 32767)
            ++longEdited_;
        for (int n = Pick(0, 4); n > 0 && grid_->Editor() == editor; --n) {
            ++editorKeys_;
            const int kind = Pick(1, 10);
            if (kind <= 5)
                QTest::keyClick(editor, char(Pick('a', 'z')));
            else if (kind == 6)
                QTest::keyClick(editor, Qt::Key_Backspace);
            else if (kind == 7)
                QTest::keyClick(editor, Chance(50) ? Qt::Key_Home : Qt::Key_End);
            else if (kind == 8)
                uitest::TypeText(editor, QStringLiteral("\u03a9"));  // not in the code page
            else
                QTest::keyClick(editor, Chance(50) ? Qt::Key_Down : Qt::Key_Up);
        }
        if (grid_->Editor() == editor && Chance(40)) {
            ++editorKeys_;
            ++editorTabs_;
            if (Chance(50))
                QTest::keyClick(editor, Qt::Key_Tab);
            else
                QTest::keyClick(editor, Qt::Key_Backtab, Qt::ShiftModifier);
        }
    }

    void Wheel() {
        if (!grid_->isEnabled())
            return;
        QWidget* vp = grid_->viewport();
        const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, Chance(50) ? 120 : -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &e);
    }

    void TypeInMemo() {
        if (!memo_->isEnabled())
            return;
        typedInBox_ = true;
        QTest::mouseClick(memo_->focusProxy() ? memo_->focusProxy() : memo_, Qt::LeftButton);
        QString text;
        const int len = Pick(1, 8);
        for (int i = 0; i < len; ++i) {
            const int kind = Pick(1, 20);
            if (kind == 1)
                text += QChar(0x03A9);  // not in the code page: left out
            else if (kind == 2)
                text += QChar(0x00E9);
            else if (kind == 3)
                text += QLatin1Char('\n');
            else
                text += QChar(Pick('a', 'z'));
        }
        uitest::TypeText(memo_, text);
        if (Chance(20)) {
            QTest::keyClick(memo_, Qt::Key_Backspace);
        }
    }

    void Search() {
        if (!search_->isVisible()) {
            Click(form1_, "SpeedButton6");
            if (!search_->isVisible())
                return;
        }
        ++searches_;
        if (Chance(20)) {
            auto items = search_->findChildren<QRadioButton*>();
            if (!items.isEmpty())
                QTest::mouseClick(items[Pick(0, int(items.size()) - 1)], Qt::LeftButton);
        }
        if (Chance(15)) {
            auto boxes = search_->findChildren<QCheckBox*>();
            if (!boxes.isEmpty()) {
                QCheckBox* b = boxes[Pick(0, int(boxes.size()) - 1)];
                if (b->isEnabled())
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        }
        if (auto* edit = Find<QLineEdit>(search_, "Edit1"); edit && Chance(40)) {
            const TStringTable& t = form1_->Table();
            const int r = Pick(0, t.RowCount());
            const std::string cell(t.Cells(Pick(0, 3), r));
            const int from = cell.empty() ? 0 : Pick(0, int(cell.size()) - 1);
            edit->setText(QString::fromLatin1(cell.substr(from, Pick(0, 4)).c_str()));
        }
        const int how = Pick(1, 10);
        if (how <= 5)
            Click(search_, "SpeedButton4");  // Search!
        else if (how <= 7)
            QTest::keyClick(search_, Qt::Key_F3);
        else if (how <= 8)
            Click(search_, "SpeedButton1");  // New Search
        else
            Click(search_, "SpeedButton2");  // Exit
    }

    void ColumnSwitch() {
        static const char* items[] = {"ShowStringNo1", "ShowStringID1", "ShowStringPos1"};
        auto* item = form1_->findChild<QAction*>(QString::fromLatin1(items[Pick(0, 2)]));
        if (!item)
            fail(seed_, step_, "a column switch is missing");
        if (grid_->isEnabled())
            item->trigger();
    }

    // Ctrl+F and a text or a status typed, or Esc in the bar.
    void Filter() {
        auto* edit = Find<QLineEdit>(form1_, "filterEdit");
        auto* status = Find<QComboBox>(form1_, "filterStatus");
        if (!edit || !status)
            fail(seed_, step_, "the filter bar is missing");
        if (edit->isVisible() && Chance(40)) {
            QTest::keyClick(edit, Qt::Key_Escape);
            ++filters_;
            return;
        }
        QTest::keyClick(form1_->isActiveWindow() && QApplication::focusWidget() ? QApplication::focusWidget() : grid_,
                        Qt::Key_F, Qt::ControlModifier);
        if (!edit->isVisible())
            return;  // no file open yet
        if (Chance(70)) {
            edit->selectAll();
            QString text;
            for (int n = Pick(0, 2); n > 0; --n)
                text += QChar(Pick('a', 'z'));
            if (text.isEmpty())
                QTest::keyClick(edit, Qt::Key_Delete);
            else
                QTest::keyClicks(edit, text);
        } else {
            // All, changed since opened or empty (the others need a reference).
            status->setCurrentIndex(Pick(0, 2));
        }
        ++filters_;
    }

    void Resize() { form1_->resize(Pick(400, 1300), Pick(300, 900)); }

    void Open() {
        QString path;
        if (Chance(70))
            path = goodFiles_[Pick(0, int(goodFiles_.size()) - 1)];
        else
            path = badFiles_[Pick(0, int(badFiles_.size()) - 1)];
        if (Chance(5))
            path.clear();  // cancelled
        nextFile_ = path;
        chosen_.clear();
        const bool unsaved = form1_->HasUnsavedChanges();
        const int questions = questions_, kept = kept_;
        const std::string before = Snapshot();
        auto* open = Find<QAbstractButton>(form1_, "SpeedButton4");
        QTest::mouseClick(open, Qt::LeftButton);
        nextFile_.clear();
        const bool asked = questions_ != questions;
        if (asked != unsaved)
            fail(seed_, step_, asked ? "Open asked with nothing unsaved" : "Open went ahead over unsaved changes");
        if (asked) {
            ++openQuestions_;
            if (kept_ != kept) {
                ++openKept_;
                if (!chosen_.isEmpty() || Snapshot() != before || !form1_->HasUnsavedChanges())
                    fail(seed_, step_, "the edits were kept, yet Open went on");
                return;
            }
        }
        if (chosen_.isEmpty())
            return;
        ++opens_;
        bool ok = false;
        TStringTable fresh = loadFresh(chosen_.toStdString(), ok);
        if (ok && chosen_.endsWith(QLatin1String(".def"))) {
            // The window shows exactly what the file holds.
            const TStringTable& t = form1_->Table();
            if (t.RowCount() != fresh.RowCount())
                fail(seed_, step_, "opened " + chosen_.toStdString() + " but the table has " +
                                       std::to_string(t.RowCount()) + " rows");
            for (int r = 0; r < t.RowCount(); ++r)
                for (int c = 0; c < TStringTable::ColCount; ++c)
                    if (t.Cells(c, r) != fresh.Cells(c, r))
                        fail(seed_, step_, "opened " + chosen_.toStdString() + " but cell (" + std::to_string(c) +
                                               ", " + std::to_string(r) + ") differs");
            shown_ = std::move(fresh);
            loaded_ = true;
        }
    }

    void Import() {
        if (!Find<QAbstractButton>(form1_, "SpeedButton8")->isEnabled())
            return;
        nextFile_ = Chance(85) ? goodFiles_[Pick(0, int(goodFiles_.size()) - 1)]
                               : badFiles_[Pick(0, int(badFiles_.size()) - 1)];
        Click(form1_, "SpeedButton8");
        nextFile_.clear();
        if (!import_->isVisible())
            return;
        auto* sg = Find<QTableView>(import_, "sgImport");
        QWidget* vp = sg->viewport();
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(Pick(0, vp->width() - 1), Pick(0, vp->height() - 1)));
        if (Chance(60))
            QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier,
                              QPoint(Pick(0, vp->width() - 1), Pick(0, vp->height() - 1)));
        if (Chance(75)) {
            ++imports_;
            // The import changes texts by matching StringIDs; the expected
            // table follows what the window shows from here on.
            Click(import_, "btnImport");
        } else {
            Click(import_, "btnCancel");
        }
    }

    void Save() {
        if (!Find<QAbstractButton>(form1_, "SpeedButton2")->isEnabled())
            return;
        const QString path = Chance(90) ? dir_.filePath(QStringLiteral("saved%1.def").arg(step_ % 7))
                                        : dir_.filePath(QStringLiteral("no/such/folder/saved.def"));
        nextFile_ = path;
        chosen_.clear();
        const int errorsBefore = errors_;
        Click(form1_, "SpeedButton2");
        nextFile_.clear();
        if (chosen_.isEmpty() || errors_ != errorsBefore)
            return;
        bool ok = false;
        const TStringTable back = loadFresh(path.toStdString(), ok);
        if (!ok)
            fail(seed_, step_, "a saved file does not read back: " + path.toStdString());
        const TStringTable& t = form1_->Table();
        if (back.RowCount() != t.RowCount())
            fail(seed_, step_, "saved file holds " + std::to_string(back.RowCount() - 1) + " strings, table " +
                                   std::to_string(t.RowCount() - 1));
        for (int r = 1; r < t.RowCount(); ++r) {
            if (StringIdOf(back.Cells(1, r)) != StringIdOf(t.Cells(1, r)))
                fail(seed_, step_, "saved StringID differs in row " + std::to_string(r));
            if (back.Cells(3, r) != filtered(t.Cells(3, r)))
                fail(seed_, step_, "saved text differs in row " + std::to_string(r));
        }
        ++saves_;
    }

    void Escape() {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != form1_)
            target = form1_;
        QTest::keyClick(target, Qt::Key_Escape);
        if (!form1_->isVisible()) {
            // Nothing was unsaved and the window closed: a person starts the
            // program again; here the same window comes back.
            ++restarts_;
            form1_->show();
        }
    }

    // --- what must always hold ------------------------------------------------
    void Check() {
        CheckBox();
        const TStringTable& t = form1_->Table();
        if (!loaded_)
            return;
        if (t.RowCount() != shown_.RowCount())
            fail(seed_, step_, "the table has " + std::to_string(t.RowCount()) + " rows, the last file opened " +
                                   std::to_string(shown_.RowCount()));
        for (int r = 0; r < t.RowCount(); ++r)
            for (int c = 0; c < 3; ++c)
                if (t.Cells(c, r) != shown_.Cells(c, r))
                    fail(seed_, step_, "cell (" + std::to_string(c) + ", " + std::to_string(r) +
                                           ") changed: it may only change through an open");
        // With a filter that shows no row there is no current row.
        const bool noneShown = form1_->Model->rowCount() == 0;
        if (t.RowCount() > 1 && !noneShown && (form1_->Row() < 1 || form1_->Row() >= t.RowCount()))
            fail(seed_, step_, "the current row " + std::to_string(form1_->Row()) + " is not a string row");
        if (form1_->Row() != 0 && !form1_->RowShown(form1_->Row()))
            fail(seed_, step_, "the current row " + std::to_string(form1_->Row()) + " is hidden by the filter");
        // Texts change through editing and the import, but never take a NUL
        // or a byte the reader would drop.
        for (int r = 1; r < t.RowCount(); ++r)
            for (unsigned char ch : t.Cells(3, r))
                if (ch == 0 || IsDroppedByte(ch))
                    fail(seed_, step_, "row " + std::to_string(r) + " holds byte " + std::to_string(ch));
    }

    // The editor box belongs to the current row: it shows the row's text,
    // or typing in the box that is still pending (nothing else has touched
    // the row since). The in-place editor shows its whole cell. The guarded
    // text stays where it was.
    void CheckBox() {
        const int row = form1_->Row();
        const std::string box = BoxBytes();
        const std::string cell = RowText(row);
        if (typedInBox_ && row != boxRow_)
            fail(seed_, step_, "typing in the editor box moved the current row");
        if (box == cell) {
            pending_ = false;
        } else if (typedInBox_) {
            pending_ = true;
            pendingCell_ = cell;
        } else if (!(pending_ && row == boxRow_ && cell == pendingCell_ && box == boxText_)) {
            fail(seed_, step_, "the editor box shows a text row " + std::to_string(row) +
                                   " does not hold, with no typing pending (" + std::to_string(box.size()) +
                                   " bytes shown, " + std::to_string(cell.size()) + " in the row)");
        }
        boxRow_ = row;
        boxText_ = box;

        if (QLineEdit* editor = grid_->Editor()) {
            const int r = grid_->EditorRow();
            if (r != row)
                fail(seed_, step_, "the in-place editor is open on another row than the current one");
            if (CodePage::FromUnicode(LineBreaks::FromLine(editor->text())) != RowText(r))
                fail(seed_, step_, "the in-place editor shows " + std::to_string(editor->text().size()) +
                                       " characters of a text of " + std::to_string(RowText(r).size()) + " bytes");
        }

        if (action_ != Action::Open && action_ != Action::Undo && action_ != Action::Import &&
            form1_->Table().RowCount() == rowsBefore_)
            for (int r : guarded_)
                if (RowText(r) != GuardedText)
                    fail(seed_, step_, "the guarded text of row " + std::to_string(r) + " changed");
    }

    static constexpr const char* GuardedText = "EndOfFile!";
    enum class Action { Other, Open, Undo, Import };

    std::uint64_t seed_;
    long steps_;
    long step_ = 0;
    std::mt19937_64 rng_;
    QTemporaryDir dir_;
    std::vector<QString> goodFiles_, badFiles_;
    QString nextFile_, chosen_;
    std::map<std::string, int> boxTexts_;
    TForm1* form1_ = nullptr;
    TfrmSearch* search_ = nullptr;
    TForm3* form3_ = nullptr;
    TfrmImport* import_ = nullptr;
    TStringGrid* grid_ = nullptr;
    QWidget* memo_ = nullptr;
    QUndoStack* history_ = nullptr;
    int replaces_ = 0, undos_ = 0, redos_ = 0, roundTrips_ = 0, filters_ = 0;
    TStringTable shown_;
    bool loaded_ = false;
    int opens_ = 0, saves_ = 0, imports_ = 0, searches_ = 0, errors_ = 0, questions_ = 0, restarts_ = 0;
    int kept_ = 0, openQuestions_ = 0, openKept_ = 0, editorKeys_ = 0, editorTabs_ = 0, longEdited_ = 0;
    Action action_ = Action::Other;
    bool typedInBox_ = false;
    const char* what_ = "";
    bool trace_ = false;
    int traceRow_ = 1;
    int boxRow_ = 1;
    std::string boxText_;
    // Typing in the box not yet validated, and the row's text it was typed over.
    bool pending_ = false;
    std::string pendingCell_;
    std::vector<int> guarded_;
    int rowsBefore_ = 0;
};

}  // namespace

// The offscreen platform's notes about what it cannot do are not faults; any
// other warning from the toolkit is: it means a window used it wrongly.
void strictHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains(QLatin1String("does not support")) ||
        message.contains(QLatin1String("not accepted by receiving widget")))
        return;
    std::fprintf(stderr, "soak: FAILED: the toolkit warned: %s\n",
                 qUtf8Printable(qFormatLogMessage(type, context, message)));
    std::fflush(stderr);
    std::abort();
}

int main(int argc, char** argv) {
    std::uint64_t seed = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::random_device{}();
    const long steps = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 20000;
    std::printf("soak: seed %" PRIu64 ", %ld steps (replay: %s %" PRIu64 " %ld)\n", seed, steps, argv[0], seed,
                steps);
    std::fflush(stdout);
    uitest::EnsureRuntimeDir();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(strictHandler);
    DarvelApplication app(argc, argv);
    return Soak(seed, steps).Run();
}

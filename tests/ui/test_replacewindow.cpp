// SPDX-License-Identifier: GPL-3.0-or-later
// The find & replace window, offscreen, over a table of its own: typed
// fields, clicked options, the preview with its ticks and marks, the rows it
// refuses, and what Apply asks the main window to write.

#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "CodePage.h"
#include "ReplaceWindow.h"
#include "TextHistory.h"
#include "helpers/UiTestHelpers.h"

namespace {

using Texts = std::vector<std::string>;

// Row r has StringID 11 * r.
TStringTable tableOf(const Texts& texts) {
    // Row 0 is left empty and texts start at row 1, so the table has one row more than the texts.
    // For {"a", "b"}, row 2 gets number "0002", StringID "22" and text "b".
    TStringTable t(static_cast<int>(texts.size()) + 1);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.SetCells(TStringTable::ColNo, r, PaddedOrdinal(r));
        t.SetCells(TStringTable::ColId, r, std::to_string(11 * r));
        t.SetCells(TStringTable::ColText, r, texts[i]);
    }
    return t;
}

// Starts at row 1 so the empty row 0 is not included in the texts.
Texts textsOf(const TStringTable& t) {
    Texts out;
    for (int r = 1; r < t.RowCount(); ++r)
        out.emplace_back(t.Cells(TStringTable::ColText, r));
    return out;
}

// Stores a copy of the codec found by name in a static vector and returns a reference to that
// stored copy. The ByName result is used without a check, so the name must be one ByName knows.
const CodePage::Codec& named(const char* name) {
    static std::vector<CodePage::Codec> kept;
    kept.push_back(*CodePage::Codec::ByName(QString::fromLatin1(name)));
    return kept.back();
}

// Bytes of a text in a code page.
std::string bytesOf(const char* utf8, const char* codePage) {
    std::string out;
    if (!named(codePage).Encode(QString::fromUtf8(utf8), out))
        qFatal("the fixture text does not fit its code page");
    return out;
}

// The window over a table, with Apply writing into the table as the main
// window's history step would.
struct Fixture {
    TStringTable table;
    ReplaceWindow window;
    // applied counts ApplyRequested signals; appliedReplacements keeps the replacement count of
    // the latest one.
    int applied = 0;
    int appliedReplacements = 0;

    explicit Fixture(const Texts& texts) : table(tableOf(texts)), window(table) {
        // The handler writes the texts into the table and then calls TableChanged so the window
        // builds its preview from the new contents. Using the window as the context object ties
        // the connection's lifetime to the window's.
        QObject::connect(&window, &ReplaceWindow::ApplyRequested, &window,
                         [this](const RowTexts& texts, int replacements) {
                             WriteTexts(table, texts);
                             ++applied;
                             appliedReplacements = replacements;
                             window.TableChanged();
                         });
        window.show();
    }

    // Clicks 6 pixels from the left edge, halfway down, at the box itself rather than at the
    // middle of the widget.
    void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    void Type(QLineEdit* edit, const QString& text) {
        // Focus comes first so the typed keys go to this edit and not to whichever widget last had
        // focus.
        edit->setFocus();
        uitest::TypeText(edit, text);
    }
    // Polls PreviewReady for up to 10 seconds and returns false if it times out, so
    // QVERIFY(WaitReady()) fails instead of hanging.
    bool WaitReady() { return QTest::qWaitFor([this] { return window.PreviewReady(); }, 10000); }
};

}  // namespace

class TestReplaceWindow : public QObject {
    Q_OBJECT
private slots:
    // replaceCases changes the current code page, so it is set back to windows-1252 after each
    // test.
    void cleanup() { CodePage::SetCurrent(CodePage::Codec::Windows1252()); }

    void controlsHaveTheirNames() {
        const TStringTable table = tableOf({"a"});
        ReplaceWindow w(table);
        QCOMPARE(w.objectName(), QStringLiteral("ReplaceWindow"));
        for (const char* name : {"findEdit", "replaceEdit", "idEdit"})
            QVERIFY2(w.findChild<QLineEdit*>(name), name);
        for (const char* name : {"regexCheck", "caseCheck", "wordCheck"})
            QVERIFY2(w.findChild<QCheckBox*>(name), name);
        QVERIFY(w.findChild<QTableView*>("previewView"));
        QVERIFY(w.findChild<QPushButton*>("applyButton"));
        // Nothing has been found before any preview exists, so Apply starts out disabled.
        QVERIFY(!w.applyButton->isEnabled());
        QVERIFY(w.isWindow());
        QVERIFY(!w.isModal());
    }

    void replaceCases_data() {
        QTest::addColumn<QString>("codePage");
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("options");  // r: regex, c: match case, w: whole words
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QList<int>>("untick");  // changes to untick before Apply
        QTest::addColumn<int>("changes");
        QTest::addColumn<int>("refusals");
        QTest::addColumn<Texts>("after");

        // By default matching ignores case and word bounds: "cat", "Cat sat" and "concat" change
        // (3), while "dog" does not.
        QTest::newRow("plain") << "windows-1252" << Texts{"cat", "Cat sat", "dog", "concat"} << "cat"
                               << "dog" << "" << "" << QList<int>{} << 3 << 0
                               << Texts{"dog", "dog sat", "dog", "condog"};
        // The replacement mixes the \2 and $1 forms of group references; "a@b, c@d" has two
        // matches in a single text.
        QTest::newRow("regex with groups") << "windows-1252" << Texts{"me@home", "a@b, c@d", "none"}
                                           << "(\\w+)@(\\w+)" << "\\2 at $1" << "r" << "" << QList<int>{} << 2
                                           << 0 << Texts{"home at me", "b at a, d at c", "none"};
        // With whole words on, "кот" matches "Кот" and "КОТ" regardless of case, but not "котик"
        // or "скот", giving 2 changes.
        QTest::newRow("whole words in Cyrillic under windows-1251")
            << "windows-1251"
            << Texts{bytesOf("Кот и котик", "windows-1251"), bytesOf("КОТ!", "windows-1251"),
                     bytesOf("скот", "windows-1251")}
            << QString::fromUtf8("кот") << QString::fromUtf8("пёс") << "w" << "" << QList<int>{} << 2 << 0
            << Texts{bytesOf("пёс и котик", "windows-1251"), bytesOf("пёс!", "windows-1251"),
                     bytesOf("скот", "windows-1251")};
        QTest::newRow("match case") << "windows-1252" << Texts{"Cat cat CAT"} << "Cat" << "Dog" << "c" << ""
                                    << QList<int>{} << 1 << 0 << Texts{"Dog cat CAT"};
        // The EndOfFile! row matches "File" but is refused, so it stays as it is while row 1
        // becomes "Data".
        QTest::newRow("EndOfFile! refused") << "windows-1252" << Texts{"File", "EndOfFile!"} << "File" << "Data"
                                            << "" << "" << QList<int>{} << 1 << 1 << Texts{"Data", "EndOfFile!"};
        // Ж is not in windows-1252, so replacing "a" with it is refused. With 0 changes, Apply
        // stays off and nothing is written.
        QTest::newRow("a character the code page lacks refused")
            << "windows-1252" << Texts{"a", "b"} << "a" << QString::fromUtf8("Ж") << "" << "" << QList<int>{} << 0
            << 1 << Texts{"a", "b"};
        // The untick indexes count preview rows. Unticking changes 1 and 3 leaves the second and
        // fourth texts untouched.
        QTest::newRow("unticked rows untouched") << "windows-1252" << Texts{"x1", "x2", "x3", "x4"} << "x" << "y"
                                                 << "" << "" << QList<int>{1, 3} << 4 << 0
                                                 << Texts{"y1", "x2", "y3", "x4"};
        // The StringIDs are 11, 22, 33 and 44. The list "22, 40-50" selects 22 and 44, so only
        // rows 2 and 4 change.
        QTest::newRow("only the listed StringIDs") << "windows-1252" << Texts{"a", "a", "a", "a"} << "a" << "b"
                                                   << "" << "22, 40-50" << QList<int>{} << 2 << 0
                                                   << Texts{"a", "b", "a", "b"};
    }

    void replaceCases() {
        QFETCH(QString, codePage);
        QFETCH(Texts, texts);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, options);
        QFETCH(QString, ids);
        QFETCH(QList<int>, untick);
        QFETCH(int, changes);
        QFETCH(int, refusals);
        QFETCH(Texts, after);

        // The code page is set before the fixture is built so that the window encodes and decodes
        // using it.
        CodePage::SetCurrent(named(codePage.toLatin1().constData()));
        Fixture f(texts);
        ReplaceWindow& w = f.window;
        if (options.contains(u'r'))
            f.Click(w.regexCheck);
        if (options.contains(u'c'))
            f.Click(w.caseCheck);
        if (options.contains(u'w'))
            f.Click(w.wordCheck);
        QCOMPARE(w.regexCheck->isChecked(), options.contains(u'r'));
        f.Type(w.findEdit, find);
        f.Type(w.replaceEdit, replacement);
        f.Type(w.idEdit, ids);
        QVERIFY(f.WaitReady());

        QCOMPARE(w.previewView->model()->rowCount(), changes);
        QCOMPARE(w.refusedView->model()->rowCount(), refusals);
        // The refused list is shown only when at least one row was refused.
        QCOMPARE(w.refusedView->isVisible(), refusals > 0);
        // All ticked at first.
        for (int i = 0; i < changes; ++i)
            QCOMPARE(w.previewView->model()->index(i, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                     Qt::Checked);
        // Unticked as a user does: the row current, then Space.
        for (const int i : untick) {
            // Unticking is done as a user would do it: make the row current, then press Space.
            w.previewView->setFocus();
            w.previewView->setCurrentIndex(w.previewView->model()->index(i, 0));
            QTest::keyClick(w.previewView, Qt::Key_Space);
            QVERIFY(!w.IsTicked(i));
        }
        // Apply is enabled only while at least one change is still ticked. For example, 4 changes
        // with 2 unticked leaves it on.
        QCOMPARE(w.applyButton->isEnabled(), changes > untick.size());
        // Building the preview must not write to the table; only Apply does.
        QCOMPARE(textsOf(f.table), texts);  // the preview changes nothing

        if (w.applyButton->isEnabled())
            QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QCOMPARE(f.applied, changes > untick.size() ? 1 : 0);
        QCOMPARE(textsOf(f.table), after);
    }

    // "(a" lacks a closing parenthesis. The error must name the problem and its place, mark
    // findEdit through the invalid property and a border style, and leave an empty preview with
    // Apply off.
    void invalidExpressionIsShownAndApplyOff() {
        Fixture f({"(a", "a"});
        ReplaceWindow& w = f.window;
        f.Click(w.regexCheck);
        f.Type(w.findEdit, QStringLiteral("(a"));
        f.Type(w.replaceEdit, QStringLiteral("b"));
        QTRY_VERIFY(w.findError->isVisible());
        QVERIFY2(w.findError->text().contains(QStringLiteral("missing")), qPrintable(w.findError->text()));
        QVERIFY(w.findError->text().contains(QStringLiteral("character 3")));
        QVERIFY(w.findEdit->property("invalid").toBool());
        QVERIFY(w.findEdit->styleSheet().contains(QStringLiteral("border")));
        QVERIFY(!w.applyButton->isEnabled());
        QCOMPARE(w.previewView->model()->rowCount(), 0);
        // Plain text takes it literally: the mark goes, Apply comes.
        f.Click(w.regexCheck);
        QVERIFY(f.WaitReady());
        QVERIFY(!w.findError->isVisible());
        QVERIFY(!w.findEdit->property("invalid").toBool());
        QCOMPARE(w.previewView->model()->rowCount(), 1);
        QVERIFY(w.applyButton->isEnabled());

        // A reference to a group the expression lacks marks the replacement.
        f.Click(w.regexCheck);
        w.replaceEdit->clear();
        // findEdit is not cleared before ")" is typed. With "\2" as the replacement, the expected
        // error says group 2 does not exist.
        f.Type(w.findEdit, QStringLiteral(")"));
        f.Type(w.replaceEdit, QStringLiteral("\\2"));
        QTRY_VERIFY(w.replaceError->isVisible());
        QVERIFY(w.replaceError->text().contains(QStringLiteral("no group 2")));
        QVERIFY(!w.applyButton->isEnabled());

        // A bad StringID list marks its field.
        w.replaceEdit->clear();
        // A malformed StringID list marks idError and keeps Apply off, the same as a bad
        // expression does.
        f.Type(w.idEdit, QStringLiteral("12-x"));
        QTRY_VERIFY(w.idError->isVisible());
        QVERIFY(w.idError->text().contains(QStringLiteral("not a StringID")));
        QVERIFY(!w.applyButton->isEnabled());
    }

    // The changed parts are marked: the match in the text before, what took
    // its place in the text after.
    void changedPartsAreMarked() {
        // Each marked part is held as a start and a length. "going" starts at 3 with length 5
        // before; "gone" starts at 3 with length 4 after. In the second text, "doing" becomes
        // "done".
        Fixture f({"go going gone", "doing\r\nit"});
        ReplaceWindow& w = f.window;
        f.Click(w.regexCheck);
        f.Type(w.findEdit, QStringLiteral("(\\w+)ing"));
        f.Type(w.replaceEdit, QStringLiteral("\\1ne"));
        QVERIFY(f.WaitReady());
        const QAbstractItemModel* m = w.previewView->model();
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("go going gone"));
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("go gone gone"));
        QCOMPARE(m->index(0, 2).data(Qt::UserRole + 1).value<QList<int>>(), (QList<int>{3, 5}));
        QCOMPARE(m->index(0, 3).data(Qt::UserRole + 1).value<QList<int>>(), (QList<int>{3, 4}));
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("0001"));
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("11"));
        // A line break shows on the one line, a character for a character.
        QCOMPARE(m->index(1, 2).data().toString(), QString::fromUtf8("doing\u21B5\u200Bit"));
        QCOMPARE(m->index(1, 3).data().toString(), QString::fromUtf8("done\u21B5\u200Bit"));
        QCOMPARE(m->index(1, 2).data(Qt::ToolTipRole).toString(), QStringLiteral("doing\r\nit"));
        QVERIFY(w.summaryLabel->text().contains(QStringLiteral("2 texts would change, 2 replacements")));
        // Painting the marked cells goes through the delegate.
        w.previewView->grab();
    }

    // The table changed after the preview: Apply writes nothing, and the
    // preview is made again from the table as it is.
    void staleApplyIsRefused() {
        Fixture f({"cat", "cat"});
        ReplaceWindow& w = f.window;
        f.Type(w.findEdit, QStringLiteral("cat"));
        f.Type(w.replaceEdit, QStringLiteral("dog"));
        QVERIFY(f.WaitReady());
        // The table is changed directly, without TableChanged. Apply must then write nothing and
        // report that, and a new preview is built from "cat and cat": 2 + 1 = 3 replacements.
        f.table.SetCells(TStringTable::ColText, 1, "cat and cat");
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QCOMPARE(f.applied, 0);
        QCOMPARE(textsOf(f.table), (Texts{"cat and cat", "cat"}));
        QVERIFY(w.summaryLabel->text().contains(QStringLiteral("nothing was applied")));
        QVERIFY(f.WaitReady());
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QCOMPARE(f.applied, 1);
        QCOMPARE(f.appliedReplacements, 3);
        QCOMPARE(textsOf(f.table), (Texts{"dog and dog", "dog"}));
    }

    // Ticks stay on rows whose text did not change when the preview is made
    // again for the same fields (after an Apply of the others).
    void unticksSurviveARemake() {
        Fixture f({"a1", "a2", "a3"});
        ReplaceWindow& w = f.window;
        f.Type(w.findEdit, QStringLiteral("a"));
        f.Type(w.replaceEdit, QStringLiteral("b"));
        QVERIFY(f.WaitReady());
        // Row 2 is unticked through the model. After Apply, only "a2" still matches, and because
        // its text did not change it stays unticked, so Apply stays off.
        w.previewView->model()->setData(w.previewView->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        QCOMPARE(textsOf(f.table), (Texts{"b1", "a2", "b3"}));
        QVERIFY(f.WaitReady());
        QCOMPARE(w.previewView->model()->rowCount(), 1);
        QVERIFY(!w.IsTicked(0));
        QVERIFY(!w.applyButton->isEnabled());
    }

    // At the format's limit the preview is made a slice at a time: the event
    // loop keeps running while it is made.
    void bigTableNeverFreezes() {
        // 65535 texts, each with four words ending in "ing": Testing, string, going, singing. That
        // gives 65535 × 4 = 262140 replacements.
        Texts texts;
        for (int i = 0; i < 65535; ++i)
            texts.push_back("Testing string " + std::to_string(i) + " and going on singing");
        Fixture f(texts);
        ReplaceWindow& w = f.window;
        f.Click(w.regexCheck);
        // The replacement is typed before the expression, so the preview is timed for the whole
        // regex rather than for a partly typed one.
        f.Type(w.replaceEdit, QStringLiteral("\\1ed"));
        f.Type(w.findEdit, QStringLiteral("\\b(\\w+)ing\\b"));
        int ticks = 0;
        // A 0 ms timer fires on every event loop turn. More than 10 ticks while waiting shows that
        // the preview is built in slices rather than in one blocking pass.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        QVERIFY(f.WaitReady());
        ticker.stop();
        QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
        QCOMPARE(w.previewView->model()->rowCount(), 65535);
        QVERIFY(w.summaryLabel->text().contains(QStringLiteral("65535 texts would change, 262140 replacements")));
        QTest::mouseClick(w.applyButton, Qt::LeftButton);
        // The last row holds index 65534. The greedy group turns "string" into "stred" and
        // "singing" into "singed".
        QCOMPARE(f.table.Cells(TStringTable::ColText, 65535),
                 std::string_view("Tested stred 65534 and goed on singed"));
    }

    // Esc hides the window; what was typed stays.
    void closingKeepsTheFields() {
        Fixture f({"a"});
        ReplaceWindow& w = f.window;
        f.Type(w.findEdit, QStringLiteral("a"));
        f.Type(w.replaceEdit, QStringLiteral("b"));
        f.Click(w.wordCheck);
        // Esc hides the window without clearing the fields or the option boxes.
        QTest::keyClick(w.findEdit, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // Hidden, it does not look through the table; shown, it does again.
        f.table.SetCells(TStringTable::ColText, 1, "a a");
        w.TableChanged();
        // While hidden, the window must not build a preview even after 400 ms. Once shown again,
        // it rebuilds for "a a" with whole words: 1 row and 2 replacements.
        QTest::qWait(400);
        QVERIFY(!w.PreviewReady());
        w.show();
        QCOMPARE(w.findEdit->text(), QStringLiteral("a"));
        QCOMPARE(w.replaceEdit->text(), QStringLiteral("b"));
        QVERIFY(w.wordCheck->isChecked());
        QVERIFY(f.WaitReady());
        QCOMPARE(w.previewView->model()->rowCount(), 1);
        QCOMPARE(w.CurrentPreview().replacements, 2);
    }
};

DARVEL_TEST_MAIN(TestReplaceWindow)
#include "test_replacewindow.moc"

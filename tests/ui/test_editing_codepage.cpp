// SPDX-License-Identifier: GPL-3.0-or-later
// Typing and pasting into the code page edits: characters the code page lacks
// are left out, everything else (including the five undefined bytes and the
// typographic characters of 0x80..0x9F) goes in.

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

#include "CodePage.h"
#include "CodePageInput.h"
#include "helpers/UiTestHelpers.h"

// Each slot exercises the same code page filter through a different entry point: the validator on
// its own, a plain line edit with the filter installed, the memo class, and the line edit class.
class TestCodePageInput : public QObject {
    Q_OBJECT
private slots:
    void validatorStripsAndKeepsCaret_data();
    void validatorStripsAndKeepsCaret();
    void lineEditTypingAndPaste();
    void memoTypingAndPaste();
    void lineEditLeavesSelectionWhenNothingFits_data();
    void lineEditLeavesSelectionWhenNothingFits();
};

// The caret moves back by one for each character removed before it, and characters removed after
// it leave it alone. For example, "a☃b" with the caret at 3 loses the snowman before the caret,
// giving "ab" with the caret at 2. An input with nothing that fits ends empty with the caret at 0.
void TestCodePageInput::validatorStripsAndKeepsCaret_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("keptPos");
    QTest::newRow("all fit") << QStringLiteral("abc\u00e9\u20ac") << 3 << QStringLiteral("abc\u00e9\u20ac") << 3;
    QTest::newRow("snowman before caret") << QStringLiteral("a\u2603b") << 3 << QStringLiteral("ab") << 2;
    QTest::newRow("after caret") << QStringLiteral("ab\u0394\u4e2d") << 2 << QStringLiteral("ab") << 2;
    QTest::newRow("only foreign") << QStringLiteral("\u0394\u03a9") << 2 << QString() << 0;
    QTest::newRow("undefined bytes stay") << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << 5
                                          << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << 5;
}

// The validator strips in place and still answers Acceptable, so a line edit never rejects the
// whole edit for one lacking character.
void TestCodePageInput::validatorStripsAndKeepsCaret() {
    QFETCH(QString, input);
    QFETCH(int, pos);
    QFETCH(QString, kept);
    QFETCH(int, keptPos);
    CodePageInput::Validator v;
    QCOMPARE(v.validate(input, pos), QValidator::Acceptable);
    QCOMPARE(input, kept);
    QCOMPARE(pos, keptPos);
}

// The filter is attached to an ordinary QLineEdit here, so typing and paste go through it without
// a subclass.
void TestCodePageInput::lineEditTypingAndPaste() {
    QLineEdit edit;
    CodePageInput::Install(&edit);
    edit.show();
    uitest::TypeText(&edit, QStringLiteral("x\u00e9\u2603y"));
    QCOMPARE(edit.text(), QStringLiteral("x\u00e9y"));

    // The paste goes at position 1, between "x" and "é". Of "[Δ™中]", only "[™]" is kept, so three
    // characters go in and the caret ends at 1 + 3 = 4.
    edit.setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("[\u0394\u2122\u4e2d]"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("x[\u2122]\u00e9y"));
    QCOMPARE(edit.cursorPosition(), 4);
    // The converted bytes show that the kept characters from the 0x80..0x9F range and above really
    // map into the code page.
    QCOMPARE(CodePage::FromUnicode(edit.text()), std::string("x[\x99]\xe9y"));
}

// toRawText is used below so the Return key's paragraph separator (U+2029) shows. The pasted
// snowman is dropped while "€" and "ÿ" stay.
void TestCodePageInput::memoTypingAndPaste() {
    CodePageInput::PlainTextEdit memo;
    memo.show();
    uitest::TypeText(&memo, QStringLiteral("a\u0394b"));
    QCOMPARE(memo.toPlainText(), QStringLiteral("ab"));
    QTest::keyClick(&memo, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("\u20ac\u2603\u00ff"));
    memo.paste();
    QCOMPARE(memo.document()->toRawText(), QStringLiteral("ab\u2029\u20ac\u00ff"));
}

// The "want" value "keep me" means the selected text survived. Any other value is what replaced
// it, so a partial fit still replaces the selection.
void TestCodePageInput::lineEditLeavesSelectionWhenNothingFits_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("want");
    QTest::newRow("typed, lacking") << "type" << QStringLiteral("\u0394") << "keep me";
    QTest::newRow("typed, fits") << "type" << QStringLiteral("\u00e9") << "\u00e9";
    QTest::newRow("pasted, nothing fits") << "paste" << QStringLiteral("\u0394\u4e2d") << "keep me";
    QTest::newRow("pasted, part fits") << "paste" << QStringLiteral("\u0394x\u4e2d") << "x";
    QTest::newRow("input method, lacking") << "im" << QStringLiteral("\u4e2d") << "keep me";
    QTest::newRow("input method, fits") << "im" << QStringLiteral("\u00fc") << "\u00fc";
}

// The line edit of the grid's editor and of the search box: a selection is
// replaced only by something, as in the editor box.
void TestCodePageInput::lineEditLeavesSelectionWhenNothingFits() {
    QFETCH(QString, how);
    QFETCH(QString, input);
    QFETCH(QString, want);
    CodePageInput::LineEdit edit;
    edit.show();
    edit.setText(QStringLiteral("keep me"));
    edit.selectAll();
    if (how == QLatin1String("type")) {
        uitest::TypeText(&edit, input);
    } else if (how == QLatin1String("paste")) {
        QApplication::clipboard()->setText(input);
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        QInputMethodEvent im;
        im.setCommitString(input);
        QApplication::sendEvent(&edit, &im);
    }
    QCOMPARE(edit.text(), want);
    // The selection stays exactly when nothing was inserted.
    QCOMPARE(edit.hasSelectedText(), want == QLatin1String("keep me"));
    // No length limit either.
    const QString longText(70000, QLatin1Char('w'));
    edit.setText(longText);
    QCOMPARE(edit.text().size(), longText.size());
}

DARVEL_TEST_MAIN(TestCodePageInput)
#include "test_editing_codepage.moc"

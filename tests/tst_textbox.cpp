#include "misc/modMisc.h"
#include "platform/controls/textbox.h"
#include "testmain.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

using platform::TextBox;

using Edit = std::function<void(TextBox *)>;
Q_DECLARE_METATYPE(Edit)

// Keys typed that make Text, letters of any script.
static void Type(QWidget *Target, const QString &Text) {
    for (const QChar Ch : Text)
        QTest::sendKeyEvent(QTest::Click, Target, Qt::Key_unknown, QString(Ch), Qt::NoModifier);
}

class tst_textbox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void textRoundTrip_data();
    void textRoundTrip();
    void lineBreaksBecomeCrLf();
    void setRaisesChangeOnce();
    void pasteLineBreaks_data();
    void pasteLineBreaks();
    void events();
    void fontAdvancesEightPixels();
    void scrollPositionInPixels();
    void otherGlyphWidthsScrollByColumns();
    void keptShapingShowsEdits_data();
    void keptShapingShowsEdits();

private:
    void PlaceCaret(int Anchor, int Position);
    TextBox *Box = nullptr;
};

void tst_textbox::init() {
    Box = new TextBox;
    Box->SetFont(QStringLiteral("Courier"), 9.75);
    Box->resize(400, 200);
    Box->show();
    QVERIFY(QTest::qWaitForWindowExposed(Box));
}

void tst_textbox::cleanup() {
    delete Box;
    Box = nullptr;
}

// Anchor and Position in the document's own positions (one per break).
void tst_textbox::PlaceCaret(int Anchor, int Position) {
    QTextCursor Cursor = Box->textCursor();
    Cursor.setPosition(Anchor);
    Cursor.setPosition(Position, QTextCursor::KeepAnchor);
    Box->setTextCursor(Cursor);
}

void tst_textbox::textRoundTrip_data() {
    QTest::addColumn<QString>("Text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line") << QStringLiteral("abc");
    QTest::newRow("crlf lines") << QStringLiteral("a\r\nb\r\n\r\nc\r\n");
    QTest::newRow("no-break spaces and tabs") << QStringLiteral("a\u00A0b\tc\r\n\u00A0\t\u00A0");
    QString Controls;
    for (char16_t c = 1; c < 32; ++c)
        if (c != '\r' && c != '\n')
            Controls += QChar(c);
    QTest::newRow("control characters") << Controls + QStringLiteral("\r\n\x7F");
    QTest::newRow("cyrillic") << QStringLiteral("Привет, мир\r\nЁё");
}

void tst_textbox::textRoundTrip() {
    QFETCH(QString, Text);
    Box->SetText(Text);
    QCOMPARE(Box->Text(), Text);
}

void tst_textbox::lineBreaksBecomeCrLf() {
    // Enter and Shift+Enter both make a CR LF; lone CR and LF handed in are
    // line breaks too.
    QTest::keyClicks(Box, "ab");
    QTest::keyClick(Box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(Box, "c");
    QTest::keyClick(Box, Qt::Key_Return);
    QTest::keyClicks(Box, "d");
    QCOMPARE(Box->Text(), QStringLiteral("ab\r\nc\r\nd"));
    Box->SetText(QStringLiteral("a\rb\nc\u2028d"));
    QCOMPARE(Box->Text(), QStringLiteral("a\r\nb\r\nc\r\nd"));
    // A line separator that reached the document some other way (an input
    // method, say) reads as CR LF too.
    QTextCursor End = Box->textCursor();
    End.movePosition(QTextCursor::End);
    End.insertText(QStringLiteral("\u2028e\u2028\u2028"));
    QCOMPARE(Box->Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\ne\r\n\r\n"));
}

void tst_textbox::setRaisesChangeOnce() {
    QSignalSpy Spy(Box, &TextBox::Change);
    Box->SetText(QStringLiteral("one\r\ntwo"));
    QCOMPARE(Spy.size(), 1);
    Box->SetText(QString());
    QCOMPARE(Spy.size(), 2);
    QTest::keyClicks(Box, "xy");
    QCOMPARE(Spy.size(), 4);
}

void tst_textbox::pasteLineBreaks_data() {
    QTest::addColumn<QString>("Before");
    QTest::addColumn<int>("At"); // the caret's document position
    QTest::addColumn<QString>("Pasted");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<int>("Row");
    QTest::addColumn<int>("Col");
    QTest::addColumn<QList<int>>("LineStarts");
    using L = QList<int>;
    QTest::newRow("line separator") << "" << 0 << "a\u2028b"
                                    << "a\r\nb" << 2 << 2 << L{0, 3};
    QTest::newRow("paragraph separator") << "" << 0 << "a\u2029b"
                                         << "a\r\nb" << 2 << 2 << L{0, 3};
    QTest::newRow("the text document's frame marks") << "" << 0 << "a\uFDD0b\uFDD1c"
                                                     << "a\r\nb\r\nc" << 3 << 2 << L{0, 3, 6};
    QTest::newRow("lone CR") << "" << 0 << "a\rb"
                             << "a\r\nb" << 2 << 2 << L{0, 3};
    QTest::newRow("CR LF") << "" << 0 << "a\r\nb\r\n"
                           << "a\r\nb\r\n"
                           << 3 << 1 << L{0, 3, 6};
    QTest::newRow("doubled breaks") << "" << 0 << "\u2028\u2028\r\r\n"
                                    << "\r\n\r\n\r\n\r\n"
                                    << 5 << 1 << L{0, 2, 4, 6, 8};
    QTest::newRow("all kinds, inside a line")
        << "xy\r\nz" << 1 << "1\u20282\r\n3\r4\u20295"
        << "x1\r\n2\r\n3\r\n4\r\n5y\r\nz" << 5 << 2 << L{0, 4, 7, 10, 13, 17};
}

// A paste through the clipboard, as Ctrl+V makes it: every kind of line
// break in the pasted text is a line of the text area, with the caret after
// the pasted text and each line starting where its CR LF ends.
void tst_textbox::pasteLineBreaks() {
    QFETCH(QString, Before);
    QFETCH(int, At);
    QFETCH(QString, Pasted);
    Box->SetText(Before);
    PlaceCaret(At, At);
    QGuiApplication::clipboard()->setText(Pasted);
    QCOMPARE(QGuiApplication::clipboard()->text(), Pasted);
    QTest::keyClick(Box, Qt::Key_V, Qt::ControlModifier);
    QTEST(Box->Text(), "Text");
    float Col = 0, Row = 0;
    modMisc::GetRowCol(Box, Col, Row);
    QTEST(int(Row), "Row");
    QTEST(int(Col), "Col");
    // Each line is one the caret steps to with Down, its row one more than
    // the line's before, and Home there puts the caret where its CR LF ends.
    QList<int> Starts;
    QTest::keyClick(Box, Qt::Key_Home, Qt::ControlModifier);
    for (int Line = 1;; ++Line) {
        QTest::keyClick(Box, Qt::Key_Home);
        modMisc::GetRowCol(Box, Col, Row);
        QCOMPARE(int(Row), Line);
        QCOMPARE(int(Col), 1);
        Starts << Box->CaretPos();
        const int Before = Box->textCursor().position();
        QTest::keyClick(Box, Qt::Key_Down);
        if (Box->textCursor().position() == Before)
            break;
    }
    QTEST(Starts, "LineStarts");
}

void tst_textbox::events() {
    QStringList Log;
    connect(Box, &TextBox::KeyDown, this, [&] { Log << "down:" + Box->Text(); });
    connect(Box, &TextBox::KeyUp, this, [&] { Log << "up:" + Box->Text(); });
    connect(Box, &TextBox::Change, this, [&] { Log << "change"; });
    connect(Box, &TextBox::MouseUp, this,
            [&](int Button) { Log << "mouse" + QString::number(Button); });
    // Key down comes once the key has taken effect, so that what it reports
    // is shown in the same paint as the text.
    QTest::keyClick(Box, Qt::Key_Q);
    QCOMPARE(Log, QStringList({"change", "down:q", "up:q"}));
    Log.clear();
    // A key the text area does not type is reported too: Ctrl going down,
    // then Tab, which hands the focus on.
    QTest::keyPress(Box, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Log, QStringList({"down:q", "down:q"}));
    Log.clear();
    QTest::mouseClick(Box->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(Box->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(Log, QStringList({"mouse1", "mouse2"}));
}

void tst_textbox::fontAdvancesEightPixels() {
    // The ruler counts 8 pixels a column; the glyphs must advance exactly
    // that much, over a long line as well.
    Box->SetText(QString(120, QLatin1Char('M')));
    PlaceCaret(0, 0);
    const int X0 = Box->cursorRect().x();
    PlaceCaret(100, 100);
    const int X100 = Box->cursorRect().x() + Box->horizontalScrollBar()->value();
    QCOMPARE(X100 - X0, 800);
    QCOMPARE(X0, 0);
    // "Courier" resolves to the same installed face on every machine.
    QVERIFY2(QFontInfo(Box->font()).family().startsWith(QStringLiteral("Nimbus Mono PS")),
             qPrintable(QFontInfo(Box->font()).family()));
}

// The position is how far the content has moved left, in pixels: scrolled
// by End on a long line, every character stands that much left of where
// its column puts it, 8 pixels a column.
void tst_textbox::scrollPositionInPixels() {
    Box->SetText(QString(300, QLatin1Char('x')));
    QCOMPARE(Box->HScrollPos(), 0);
    QTest::keyClick(Box, Qt::Key_End);
    const int Scrolled = Box->HScrollPos();
    QVERIFY(Scrolled > 0);
    for (const int Column : {0, 150, 300}) {
        QTextCursor At = Box->textCursor();
        At.setPosition(Column);
        QCOMPARE(Box->cursorRect(At).x() + Scrolled, 8 * Column);
    }
}

// A glyph of another width than a column's puts the caret between columns;
// moving it on past the right edge still scrolls the text only by whole
// ones, with the caret in view, and so do End and Home.
void tst_textbox::otherGlyphWidthsScrollByColumns() {
    Box->resize(405, 200);
    const int Shown = Box->viewport()->width();
    // Characters that the fixed-pitch fonts lack, drawn from a fallback font
    // of other widths, DejaVu Sans among the fonts scripts/setup installs;
    // which of them a machine's fonts draw a whole number of columns wide
    // depends on the fonts it has, so the first that is not is taken.
    const QList<char16_t> Candidates = {u'\u2133', u'\u1681', u'\u1401',
                                        u'\u2D30', u'\u4E2D', u'\u2A00'};
    QString Tried;
    for (const char16_t Ch : Candidates) {
        Box->SetText(QChar(Ch) + QString(300, QLatin1Char('x')));
        PlaceCaret(1, 1);
        if (Box->cursorRect().x() % 8 != 0)
            break;
        Tried += QStringLiteral(" U+%1: %2 px").arg(quint32(Ch), 4, 16).arg(Box->cursorRect().x());
    }
    QVERIFY2(Box->cursorRect().x() % 8 != 0,
             qPrintable("every candidate is a whole number of columns wide:" + Tried));
    for (int k = 0; k < Shown / 8 + 8; ++k) {
        QTest::keyClick(Box, Qt::Key_Right);
        const QString Where = QStringLiteral("%1 to the right: scrolled %2, caret at %3")
                                  .arg(k + 1)
                                  .arg(Box->HScrollPos())
                                  .arg(Box->cursorRect().x());
        QVERIFY2(Box->HScrollPos() % 8 == 0, qPrintable(Where));
        QVERIFY2(Box->cursorRect().x() <= Shown, qPrintable(Where));
    }
    QVERIFY(Box->HScrollPos() > 0);
    QTest::keyClick(Box, Qt::Key_Home);
    QCOMPARE(Box->HScrollPos(), 0);
    QTest::keyClick(Box, Qt::Key_End);
    QCOMPARE(Box->HScrollPos() % 8, 0);
    QVERIFY2(Box->cursorRect().x() <= Shown, "the line's end is out of reach");
}

void tst_textbox::keptShapingShowsEdits_data() {
    QTest::addColumn<QString>("Before");
    QTest::addColumn<int>("At");
    QTest::addColumn<Edit>("Change");
    const QString Lines = QStringLiteral("first line\r\nвторая строка\r\nthird\tline\r\n");
    QTest::newRow("typed in a line")
        << Lines << 3 << Edit([](TextBox *B) { Type(B, QStringLiteral("abcЖ")); });
    QTest::newRow("line split") << Lines << 5 << Edit([](TextBox *B) {
        QTest::keyClick(B, Qt::Key_Return);
        QTest::keyClicks(B, "x");
    });
    QTest::newRow("lines joined") << Lines << 11 << Edit([](TextBox *B) {
        QTest::keyClick(B, Qt::Key_Delete);
        QTest::keyClick(B, Qt::Key_Backspace);
    });
    QTest::newRow("selection shown") << Lines << 2 << Edit([](TextBox *B) {
        QTest::keyClick(B, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(B, Qt::Key_Down, Qt::ShiftModifier);
    });
    QTest::newRow("selection replaced") << Lines << 2 << Edit([](TextBox *B) {
        QTest::keyClick(B, Qt::Key_Down, Qt::ShiftModifier);
        Type(B, QStringLiteral("Ё"));
    });
    QTest::newRow("lines pasted") << Lines << 4 << Edit([](TextBox *B) {
        QGuiApplication::clipboard()->setText(QStringLiteral("a\nb\tc\nd"));
        QTest::keyClick(B, Qt::Key_V, Qt::ControlModifier);
    });
    QTest::newRow("undone") << Lines << 4 << Edit([](TextBox *B) {
        QTest::keyClick(B, Qt::Key_Return);
        QTest::keyClicks(B, "zz");
        QTest::keyClick(B, Qt::Key_Z, Qt::ControlModifier);
    });
    QTest::newRow("scrolled past the edge")
        << QString(120, QLatin1Char('w')) << 0 << Edit([](TextBox *B) {
               QTest::keyClick(B, Qt::Key_End);
               QTest::keyClicks(B, "yy");
           });
}

// Every line keeps its shaping from one paint to the next, and what a line
// edited, split, joined, selected or pasted shows is what shaping it anew
// shows.
void tst_textbox::keptShapingShowsEdits() {
    QFETCH(QString, Before);
    QFETCH(int, At);
    QFETCH(Edit, Change);
    // A caret that does not blink is in both pictures alike.
    QApplication::setCursorFlashTime(0);
    Box->activateWindow();
    Box->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(Box));
    Box->SetText(Before);
    PlaceCaret(At, At);
    const QImage Unchanged = Box->viewport()->grab().toImage();
    Change(Box);
    const QImage Kept = Box->viewport()->grab().toImage();
    QVERIFY2(Kept != Unchanged, "the change shows nowhere");
    for (QTextBlock Block = Box->document()->begin(); Block.isValid(); Block = Block.next()) {
        QVERIFY2(Block.layout()->cacheEnabled(),
                 qPrintable(QStringLiteral("line %1").arg(Block.blockNumber() + 1)));
        Block.layout()->setCacheEnabled(false);
    }
    // A paint without the cache still draws the shaping it holds, then drops
    // it; the next paint shapes every line again.
    Box->viewport()->grab();
    const QImage Anew = Box->viewport()->grab().toImage();
    QCOMPARE(Kept, Anew);
}

SCRIVLO_TEST_MAIN(tst_textbox)
#include "tst_textbox.moc"

/*
 * Measures ten-character strings in the editor's text font, first through font metrics and then
 * through caret rectangles in the shown window. QTest runs init and cleanup around each data row,
 * so no row sees text left by another.
 */
#include "editor/fTextEdit.h"
#include "testmain.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTest>

// The text is set in a fixed-pitch face, whatever fonts the machine has:
// the ruler counts columns of one width.
class tst_textfont : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyGlyphIsOneWholeCell_data();
    void everyGlyphIsOneWholeCell();

private:
    fTextEdit *Window = nullptr;
};

void tst_textfont::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void tst_textfont::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_textfont::everyGlyphIsOneWholeCell_data() {
    QTest::addColumn<QString>("Text");
    QTest::newRow("narrow") << "iiiiiiiiii";
    QTest::newRow("wide") << "WWWWWWWWWW";
    QTest::newRow("digits") << "1234567890";
    // Two UTF-8 bytes per letter but one QChar, so Text.size() is 10 here, not 20.
    QTest::newRow("Cyrillic") << QString::fromUtf8("ЖЩЫжщыЁёЮю");
    QTest::newRow("punctuation") << ".,:;'!|()-";
}

void tst_textfont::everyGlyphIsOneWholeCell() {
    QFETCH(QString, Text);
    QCOMPARE(Window->txtText->FontName(), "Courier");
    // QFontInfo describes the face actually matched, which can differ from the one requested; a
    // proportional substitute fails here and is named.
    QVERIFY2(QFontInfo(Window->txtText->font()).fixedPitch(),
             qPrintable(QFontInfo(Window->txtText->font()).family()));
    const QFontMetricsF Metrics(Window->txtText->font());
    const qreal Cell = Metrics.horizontalAdvance(QLatin1Char('A'));
    // An advance of 7.2 would fail against 7.
    QCOMPARE(Cell, std::round(Cell));
    QCOMPARE(Metrics.horizontalAdvance(Text), Text.size() * Cell);
    // As drawn: the caret after the tenth character stands ten cells in.
    Window->txtText->SetText(Text);
    // A copy: moving it leaves the widget's own caret alone.
    QTextCursor Caret = Window->txtText->textCursor();
    Caret.setPosition(0);
    const int Start = Window->txtText->cursorRect(Caret).x();
    Caret.setPosition(Text.size());
    QCOMPARE(Window->txtText->cursorRect(Caret).x() - Start, qRound(Text.size() * Cell));
}

SCRIVLO_TEST_MAIN(tst_textfont)
#include "tst_textfont.moc"

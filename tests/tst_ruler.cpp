#include "editor/fTextEdit.h"

#include <QFontInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using platform::PrintedText;

namespace {

// The ruler's drawing read back as column indexes: a first-line mark for
// column i stands at (i - F - 2) cells, a number at (i - F - 2) cells and a
// second-line mark at (i - F - 1) cells.
struct Ruler {
    QList<qint32> Marks;
    QList<qint32> Numbers;
    QStringList NumberTexts;
    QList<qint32> Fifths;
    double LastMarkX = 0;
};

Ruler ReadRuler(const fTextEdit *Window) {
    const double Cell = Window->CharWidth();
    const double Line = Window->picRuler->TextHeight(QStringLiteral("A"));
    const qint32 F = Window->HScrollPos() / 8;
    Ruler Result;
    for (const PrintedText &Entry : Window->picRuler->Printed()) {
        const qint32 Cells = qRound(Entry.X / Cell);
        if (Entry.X != Cells * Cell || Entry.Color != QColor(Qt::black))
            qFatal("printed off the cell grid or in another colour");
        if (Entry.Y == 0 && Entry.Text == QLatin1String("|")) {
            Result.Marks << Cells + F + 2;
            Result.LastMarkX = Entry.X;
        } else if (Entry.Y == Line && Entry.Text == QLatin1String("|")) {
            Result.Fifths << Cells + F + 1;
        } else if (Entry.Y == Line) {
            Result.Numbers << Cells + F + 2;
            Result.NumberTexts << Entry.Text;
        } else {
            qFatal("unexpected print");
        }
    }
    return Result;
}

QList<qint32> Range(qint32 From, qint32 To, qint32 Step = 1) {
    QList<qint32> Result;
    for (qint32 i = From; i <= To; i += Step)
        Result << i;
    return Result;
}

} // namespace

class tst_ruler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void takesTheTextFont();
    void placedAboveTheText();
    void textMeetsStatusBar_data();
    void textMeetsStatusBar();
    void drawing_data();
    void drawing();
    void negativePositionIsZero();
    void samePositionDrawsOnce();
    void resizeDrawsWithNewWidth();
    void minimisedChangesNothing();
    void restoreFitsTheWindow_data();
    void restoreFitsTheWindow();
    void paintsSettle();
    void marksLineUpWithText_data();
    void marksLineUpWithText();

private:
    fTextEdit *Window = nullptr;
};

void tst_ruler::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void tst_ruler::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_ruler::takesTheTextFont() {
    QCOMPARE(Window->picRuler->FontName(), Window->txtText->FontName());
    QCOMPARE(Window->picRuler->FontSize(), Window->txtText->FontSize());
    QCOMPARE(QFontInfo(Window->picRuler->font()).family(),
             QFontInfo(Window->txtText->font()).family());
    QCOMPARE(QFontInfo(Window->picRuler->font()).bold(), QFontInfo(Window->txtText->font()).bold());
    QCOMPARE(Window->CharWidth(), 120);
}

void tst_ruler::placedAboveTheText() {
    // After the first paint the surface is one cell wider than the text.
    QTRY_COMPARE(Window->picRuler->Width(), Window->txtText->Width() + 120);
    QCOMPARE(Window->picRuler->Left(), 390.0 - 60);
    QCOMPARE(Window->picRuler->Top(), 30.0);
    QCOMPARE(Window->picRuler->Height(), 2 * Window->picRuler->TextHeight(QStringLiteral("A")));
    QCOMPARE(Window->txtText->Top(), Window->picRuler->Top() + Window->picRuler->Height());
    QCOMPARE(Window->txtText->Left(), 390.0);
}

void tst_ruler::textMeetsStatusBar_data() {
    QTest::addColumn<QSize>("Size");
    QTest::newRow("first show") << QSize();
    QTest::newRow("larger") << QSize(800, 500);
    QTest::newRow("smaller") << QSize(300, 200);
    QTest::newRow("odd") << QSize(613, 377);
}

void tst_ruler::textMeetsStatusBar() {
    QFETCH(QSize, Size);
    if (Size.isValid()) {
        Window->resize(Size);
        QTRY_COMPARE(Window->size(), Size);
    }
    const QRect Text = Window->txtText->geometry();
    QCOMPARE(Text.bottom() + 1, Window->Status->y());
    QCOMPARE(Text.right() + 1, Window->width());
    QCOMPARE(Window->txtText->Width(), platform::PixelsToTwips(Window->width()) - 390);
}

void tst_ruler::drawing_data() {
    QTest::addColumn<qint32>("Pos");
    QTest::addColumn<qint32>("Width");
    QTest::addColumn<qint32>("F");
    QTest::addColumn<qint32>("N");
    QTest::addColumn<qint32>("FirstVisibleNumber");
    // 60 cells of 120 twips; then widths of 60.5 and 61.5 cells, whose
    // halves go to the even neighbour.
    QTest::newRow("60 cells") << 0 << 7200 << 0 << 60 << 10;
    QTest::newRow("60.5 cells") << 0 << 7260 << 0 << 60 << 10;
    QTest::newRow("61.5 cells") << 0 << 7380 << 0 << 62 << 10;
    QTest::newRow("7 px") << 7 << 7200 << 0 << 60 << 10;
    QTest::newRow("8 px") << 8 << 7200 << 1 << 60 << 10;
    QTest::newRow("15 px") << 15 << 7200 << 1 << 60 << 10;
    QTest::newRow("80 px") << 80 << 7200 << 10 << 60 << 20;
}

void tst_ruler::drawing() {
    QFETCH(qint32, Pos);
    QFETCH(qint32, Width);
    QFETCH(qint32, F);
    QFETCH(qint32, N);
    QFETCH(qint32, FirstVisibleNumber);
    qint32 Scroll = Pos;
    Window->ScrollRuler(Scroll);
    QCOMPARE(Window->HScrollPos(), Pos);
    Window->DrawRuler(Width);
    QCOMPARE(Window->picRuler->Width(), double(Width));

    const Ruler Drawn = ReadRuler(Window);
    QCOMPARE(Drawn.Marks, Range(F, F + N - 1));
    const qint32 FirstNumber = (F + 9) / 10 * 10;
    QCOMPARE(Drawn.Numbers, Range(FirstNumber, F + N - 1, 10));
    for (int k = 0; k < Drawn.Numbers.size(); ++k)
        QCOMPARE(Drawn.NumberTexts[k], QStringLiteral(" %1").arg(Drawn.Numbers[k] / 10));
    QList<qint32> Fifths;
    for (qint32 i : Range(F, F + N - 1))
        if (i % 5 == 0 && i % 10 != 0)
            Fifths << i;
    QCOMPARE(Drawn.Fifths, Fifths);
    // The two rightmost cells of the first line stay empty.
    QCOMPARE(Drawn.LastMarkX, (N - 3) * 120.0);
    // Numbers left of the surface are clipped; the first one on it is:
    qint32 Visible = -1;
    for (qint32 i : Drawn.Numbers)
        if (Visible < 0 && (i - F - 2) * 120 >= 0)
            Visible = i;
    QCOMPARE(Visible, FirstVisibleNumber);
}

void tst_ruler::negativePositionIsZero() {
    qint32 Pos = 40;
    Window->ScrollRuler(Pos);
    QCOMPARE(ReadRuler(Window).Marks.first(), 5);
    Pos = -9;
    Window->ScrollRuler(Pos);
    QCOMPARE(Pos, 0);
    QCOMPARE(Window->HScrollPos(), 0);
    QCOMPARE(ReadRuler(Window).Marks.first(), 0);
}

void tst_ruler::samePositionDrawsOnce() {
    // Every drawing outside a paint asks the surface for one paint.
    QSignalSpy Paints(Window->picRuler, &platform::PictureBox::Paint);
    qint32 Pos = 16;
    Window->ScrollRuler(Pos);
    QTRY_VERIFY(Paints.count() >= 1);
    QTest::qWait(50);
    Paints.clear();
    Window->ScrollRuler(Pos);
    QTest::qWait(100);
    QCOMPARE(Paints.count(), 0);
    QCOMPARE(Window->HScrollPos(), 16);
}

void tst_ruler::resizeDrawsWithNewWidth() {
    qint32 Pos = 24;
    Window->ScrollRuler(Pos);
    Window->resize(700, 400);
    QTRY_COMPARE(Window->txtText->Width(), 700 * 15.0 - 390);
    QTest::qWait(50);
    // The resize itself draws with the text area's new width, at the
    // position already drawn.
    Window->Form_Resize();
    QCOMPARE(Window->picRuler->Width(), 700 * 15.0 - 390);
    const Ruler Drawn = ReadRuler(Window);
    QCOMPARE(Drawn.Marks.size(), qRound((700 * 15.0 - 390) / 120));
    QCOMPARE(Drawn.Marks.first(), 3);
}

void tst_ruler::minimisedChangesNothing() {
    Window->showMinimized();
    QTRY_VERIFY(Window->isMinimized());
    QTest::qWait(50);
    const QRect Text = Window->txtText->geometry();
    const QRect Surface = Window->picRuler->geometry();
    const QList<PrintedText> Printed = Window->picRuler->Printed();
    Window->resize(800, 500);
    QTest::qWait(50);
    Window->Form_Resize();
    Window->picRuler_Paint();
    QCOMPARE(Window->txtText->geometry(), Text);
    QCOMPARE(Window->picRuler->geometry(), Surface);
    QCOMPARE(Window->picRuler->Printed(), Printed);
    QCOMPARE(Window->CharWidth(), 120);
}

void tst_ruler::restoreFitsTheWindow_data() {
    QTest::addColumn<QSize>("Size");
    QTest::newRow("larger") << QSize(800, 500);
    QTest::newRow("smaller") << QSize(400, 250);
}

// A window resized while minimised shows the text area fitted to its new
// size as soon as it is restored, with no further resize.
void tst_ruler::restoreFitsTheWindow() {
    QFETCH(QSize, Size);
    Window->showMinimized();
    QTRY_VERIFY(Window->isMinimized());
    Window->resize(Size);
    QTRY_COMPARE(Window->size(), Size);
    QTest::qWait(50);
    Window->showNormal();
    QTRY_VERIFY(!Window->isMinimized());
    QTRY_COMPARE(Window->txtText->geometry().bottom() + 1, Window->Status->y());
    QCOMPARE(Window->Status->geometry().bottom() + 1, Size.height());
    QCOMPARE(Window->txtText->geometry().right() + 1, Size.width());
    QTRY_COMPARE(Window->picRuler->Width(), Window->txtText->Width() + 120);
}

void tst_ruler::paintsSettle() {
    // A paint redraws the ruler and may resize it once; it never leads to
    // paints without end.
    QSignalSpy Paints(Window->picRuler, &platform::PictureBox::Paint);
    Window->resize(640, 360);
    QTRY_VERIFY(Paints.count() >= 1);
    QTest::qWait(100);
    const qsizetype Settled = Paints.count();
    QTest::qWait(200);
    QCOMPARE(Paints.count(), Settled);
    QCOMPARE(Window->picRuler->Width(), Window->txtText->Width() + 120);
}

void tst_ruler::marksLineUpWithText_data() {
    QTest::addColumn<int>("Scroll");
    QTest::newRow("unscrolled") << 0;
    QTest::newRow("80 px") << 80;
}

// Each first-line mark stands on the boundary before the text positions
// Scroll/8 + 0, 10 and 20; each digit of 10k and each second-line mark of
// 10k - 5 stands on the left edge of 1-based text column 10k and 10k - 5,
// which is the caret position 10k - 1 and 10k - 6.
void tst_ruler::marksLineUpWithText() {
    QFETCH(int, Scroll);
    Window->txtText->SetText(QStringLiteral("1234567890").repeated(30));
    Window->txtText->horizontalScrollBar()->setValue(Scroll);
    QTest::keyClick(Window->txtText, Qt::Key_Shift);
    QCOMPARE(Window->txtText->HScrollPos(), Scroll);
    QCOMPARE(Window->HScrollPos(), Scroll);
    QTest::qWait(50);
    const QImage Image = Window->grab().toImage();
    const QRect Ruler = Window->picRuler->geometry();
    const int Line = Ruler.height() / 2;

    auto EdgeOf = [this](int Position) {
        QTextCursor Cursor = Window->txtText->textCursor();
        Cursor.setPosition(Position);
        const QRect Caret = Window->txtText->cursorRect(Cursor);
        return Window->txtText->viewport()->mapTo(Window, Caret.topLeft()).x();
    };
    // Leftmost and rightmost dark pixel in the one cell around Edge on the
    // given ruler line; Left > Right when the cell is empty.
    auto DarkAround = [&](int Edge, int Row) {
        int Left = INT_MAX, Right = INT_MIN;
        for (int x = Edge - 4; x < Edge + 4; ++x)
            for (int y = Ruler.y() + Row * Line; y < Ruler.y() + (Row + 1) * Line; ++y)
                if (qGray(Image.pixel(x, y)) < 128) {
                    Left = qMin(Left, x);
                    Right = qMax(Right, x);
                }
        return std::pair(Left, Right);
    };
    // One glyph, not two halves of neighbouring marks, centred on Edge.
    auto Check = [&](int Position, int Row) {
        const int Edge = EdgeOf(Position);
        const auto [Left, Right] = DarkAround(Edge, Row);
        const QString Where = QStringLiteral("position %1 line %2: edge %3, mark %4..%5")
                                  .arg(Position)
                                  .arg(Row + 1)
                                  .arg(Edge)
                                  .arg(Left)
                                  .arg(Right);
        QVERIFY2(Left <= Right && Right - Left <= 6, qPrintable(Where));
        QVERIFY2(qAbs((Left + Right + 1) / 2.0 - Edge) <= 1.0, qPrintable(Where));
    };

    const int First = Scroll / 8;
    for (int Step : {0, 10, 20})
        Check(First + Step, 0);
    bool SawDigit = false;
    for (int Tens = 10; Tens <= First + 40; Tens += 10) {
        if (Tens - 1 < First)
            continue;
        Check(Tens - 1, 1);
        Check(Tens - 6, 1);
        // The number's leading blank leaves the cell before the digit empty.
        const auto [Left, Right] = DarkAround(EdgeOf(Tens - 1) - 8, 1);
        QVERIFY(Left > Right);
        SawDigit = true;
    }
    QVERIFY(SawDigit);
}

QTEST_MAIN(tst_ruler)
#include "tst_ruler.moc"

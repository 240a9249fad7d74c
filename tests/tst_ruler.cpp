#include "editor/fTextEdit.h"
#include "paintcounter.h"
#include "platform/controls/fonts.h"
#include "scrolling.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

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

// Qt reads the scale factor once, when the application starts: a check at
// another scale runs the current test row again in a program of its own.
const char *const ScaleVariable = "QT_SCALE_FACTOR";

void RunAtScale(double Scale) {
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(ScaleVariable), QString::number(Scale));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    const QString Row = QString::fromLatin1(QTest::currentTestFunction()) + u':' +
                        QString::fromLatin1(QTest::currentDataTag());
    Child.start(QCoreApplication::applicationFilePath(),
                {Row, QStringLiteral("-platform"), QGuiApplication::platformName()});
    const bool Finished = Child.waitForFinished(120000);
    if (!Finished)
        Child.kill();
    const QString Output = QString::fromLocal8Bit(Child.readAll());
    QVERIFY2(Finished && Child.exitStatus() == QProcess::NormalExit && Child.exitCode() == 0,
             qPrintable(Output));
}

} // namespace

class tst_ruler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void designFontIsNeverLoaded();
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
    void marksFollowEveryScroll_data();
    void marksFollowEveryScroll();
    void scrolledAsDrawnFresh_data();
    void scrolledAsDrawnFresh();
    void textShowsWholeColumns_data();
    void textShowsWholeColumns();

private:
    int EdgeOf(int Position) const;
    void ScrollBy(const QString &Action, int Length);
    void CheckRulerAgainstText();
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

// The font files this process has mapped: a face is mapped once it is first
// measured or drawn with.
QStringList MappedFontFiles() {
    QFile Maps(QStringLiteral("/proc/self/maps"));
    if (!Maps.open(QIODevice::ReadOnly))
        return {};
    QStringList Files;
    const QRegularExpression Font(QStringLiteral(R"(\.(ttf|ttc|otf|otc|pfb|pfa|pcf(\.gz)?)$)"),
                                  QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray &Line : Maps.readAll().split('\n')) {
        const qsizetype Slash = Line.indexOf('/');
        const QString Path = Slash < 0 ? QString() : QString::fromLocal8Bit(Line.mid(Slash));
        if (Font.match(Path).hasMatch() && !Files.contains(Path))
            Files << Path;
    }
    return Files;
}

// The ruler starts with the design's font, but its first drawing takes the
// text's: a window that shows the ruler never loads the design's face. (Runs
// first, before another test of this process can have loaded that face.)
void tst_ruler::designFontIsNeverLoaded() {
    QCOMPARE(Window->picRuler->FontName(), Window->txtText->FontName());
    const QStringList Shown = MappedFontFiles();
    if (Shown.isEmpty())
        QSKIP("this system maps no font files");
    const QFont Design = platform::MakeFont(QStringLiteral("MS Sans Serif"), 8.25);
    const QString Face = QFontInfo(Design).family();
    if (Face == QFontInfo(Window->txtText->font()).family() ||
        Face == QFontInfo(Window->font()).family())
        QSKIP("the design's font is a face the window shows anyway");
    QImage Image(40, 20, QImage::Format_RGB32);
    QPainter Painter(&Image);
    Painter.setFont(Design);
    Painter.drawText(2, 15, QStringLiteral("|1"));
    Painter.end();
    const QStringList After = MappedFontFiles();
    QVERIFY2(After.size() > Shown.size(), qPrintable(Face + ": " + Shown.join(QLatin1Char(' '))));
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
    QTest::newRow("smaller") << QSize(350, 200);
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
    PaintPending(Window);
    Paints.clear();
    Window->ScrollRuler(Pos);
    // A while in which no paint may come.
    QTest::qWait(100);
    QCOMPARE(Paints.count(), 0);
    QCOMPARE(Window->HScrollPos(), 16);
}

void tst_ruler::resizeDrawsWithNewWidth() {
    qint32 Pos = 24;
    Window->ScrollRuler(Pos);
    Window->resize(700, 400);
    QTRY_COMPARE(Window->txtText->Width(), 700 * 15.0 - 390);
    PaintPending(Window);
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
    QCoreApplication::sendPostedEvents();
    const QRect Text = Window->txtText->geometry();
    const QRect Surface = Window->picRuler->geometry();
    const QList<PrintedText> Printed = Window->picRuler->Printed();
    Window->resize(800, 500);
    // A while in which the minimised window's resize may change nothing.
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
    QCoreApplication::sendPostedEvents();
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
    // A while for the paints the resize leads to, and one in which no other
    // may come.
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
// Scroll/8 + 1, 10 and 20 (the one before Scroll/8 + 0, on the text's left
// edge, stands half behind the tool bar); each digit of 10k and each second-line mark of
// 10k - 5 stands on the left edge of 1-based text column 10k and 10k - 5,
// which is the caret position 10k - 1 and 10k - 6.
void tst_ruler::marksLineUpWithText() {
    QFETCH(int, Scroll);
    Window->txtText->SetText(QStringLiteral("1234567890").repeated(30));
    Window->txtText->horizontalScrollBar()->setValue(Scroll);
    QTest::keyClick(Window->txtText, Qt::Key_Shift);
    QCOMPARE(Window->txtText->HScrollPos(), Scroll);
    QCOMPARE(Window->HScrollPos(), Scroll);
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
    for (int Step : {1, 10, 20})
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

// The left edge of the text's character at Position on the first line, in
// the window's logical pixels, as the text area's own caret places it.
int tst_ruler::EdgeOf(int Position) const {
    QTextCursor Cursor = Window->txtText->textCursor();
    Cursor.setPosition(Position);
    const QRect Caret = Window->txtText->cursorRect(Cursor);
    return Window->txtText->viewport()->mapTo(Window, Caret.topLeft()).x();
}

void tst_ruler::marksFollowEveryScroll_data() {
    QTest::addColumn<double>("Scale");
    QTest::addColumn<QString>("Action");
    QTest::addColumn<int>("Length");
    // Pixels the window is made wider before and after the action.
    QTest::addColumn<int>("WiderBefore");
    QTest::addColumn<int>("WiderAfter");
    for (double Scale : {1.0, 2.0}) {
        // The text area holds 58 columns: these end 1 to 12 columns past its
        // right edge, every remainder of 8 pixels of the old viewport.
        for (int Length = 59; Length <= 70; ++Length)
            QTest::addRow("x%g, typing %d characters", Scale, Length)
                << Scale << "type" << Length << 0 << 0;
        QTest::addRow("x%g, typing 61 characters, window 6 px wider", Scale)
            << Scale << "type" << 61 << 6 << 0;
        const char *const Actions[][2] = {{"End on a long line", "end"},
                                          {"one arrow click", "arrow"},
                                          {"one page click", "page"},
                                          {"slider drag between columns", "drag"},
                                          {"slider drag fully right", "drag right"},
                                          {"two wheel steps", "wheel"},
                                          {"two fine wheel steps", "fine wheel"},
                                          {"Home back to the left edge", "home"},
                                          {"slider drag back to the left edge", "drag left"}};
        for (const auto &[Name, Action] : Actions)
            QTest::addRow("x%g, %s", Scale, Name)
                << Scale << QString::fromLatin1(Action) << 300 << 0 << 0;
        QTest::addRow("x%g, End, then the window 13 px wider", Scale)
            << Scale << "end" << 300 << 0 << 13;
        QTest::addRow("x%g, End, then the window 5 px narrower", Scale)
            << Scale << "end" << 300 << 0 << -5;
    }
}

// Scrolls the text as a user would: typing a line of Length characters
// past the right edge, or a line of Length characters moved with a key, the
// scroll bar or the wheel. Checks that the text moved by whole columns and
// that nothing of the line went out of reach.
void tst_ruler::ScrollBy(const QString &Action, int Length) {
    platform::TextBox *Text = Window->txtText;
    QScrollBar *Bar = Text->horizontalScrollBar();
    const QString Line = QStringLiteral("1234567890").repeated(30).left(Length);
    const int Left = Text->x();
    const int Right = Left + Text->viewport()->width();
    Text->setFocus();
    if (Action == QLatin1String("type")) {
        QTest::keyClicks(Text, Line);
        QVERIFY2(EdgeOf(Length) <= Right, "the caret went past the right edge");
        return;
    }
    Text->SetText(Line);
    if (Action == QLatin1String("home") || Action == QLatin1String("drag left")) {
        QTest::keyClick(Text, Qt::Key_End);
        QVERIFY(EdgeOf(0) < Left);
    }
    const int Before = EdgeOf(0);
    int Raw = -1;
    if (Action == QLatin1String("end")) {
        QTest::keyClick(Text, Qt::Key_End);
    } else if (Action == QLatin1String("arrow")) {
        Scrolling::Click(Bar, QStyle::SC_ScrollBarAddLine);
    } else if (Action == QLatin1String("page")) {
        Scrolling::Click(Bar, QStyle::SC_ScrollBarAddPage);
    } else if (Action == QLatin1String("drag")) {
        int By = 1;
        while (Scrolling::DraggedTo(Bar, By) % 2 == 0)
            ++By;
        Raw = Scrolling::DraggedTo(Bar, By);
        Scrolling::Drag(Bar, By);
    } else if (Action == QLatin1String("drag right")) {
        Scrolling::Drag(Bar, Bar->width());
    } else if (Action == QLatin1String("wheel")) {
        Scrolling::Wheel(Text->viewport(), 2);
    } else if (Action == QLatin1String("fine wheel")) {
        Scrolling::Wheel(Text->viewport(), 2, 50);
    } else if (Action == QLatin1String("home")) {
        QTest::keyClick(Text, Qt::Key_Home);
    } else if (Action == QLatin1String("drag left")) {
        Scrolling::Drag(Bar, -Bar->width());
    } else {
        QFAIL("no such action");
    }
    const int Moved = Before - EdgeOf(0);
    const QString Where = QStringLiteral("moved %1 px, dragged to %2").arg(Moved).arg(Raw);
    QVERIFY2(Moved % 8 == 0, qPrintable(Where));
    if (Action == QLatin1String("arrow"))
        QCOMPARE(Moved, 8);
    else if (Action == QLatin1String("page"))
        QVERIFY2(Moved > 0 && Moved <= Right - Left, qPrintable(Where));
    else if (Action == QLatin1String("drag"))
        QVERIFY2(Raw % 8 != 0 && qAbs(Moved - Raw) <= 4, qPrintable(Where));
    else if (Action == QLatin1String("home") || Action == QLatin1String("drag left"))
        QCOMPARE(EdgeOf(0), Left);
    else
        QVERIFY2(Moved > 0, qPrintable(Where));
    if (Action == QLatin1String("end") || Action == QLatin1String("drag right")) {
        QVERIFY2(EdgeOf(Length) <= Right, "the last column is out of reach");
        QVERIFY2(EdgeOf(Length - 1) >= Left, "scrolled past the line's end");
    }
}

// The ruler as grabbed from the screen against the ruler it should show for
// the text as it stands: on the first line a "|" centred on every boundary
// between two text columns, on the second a "|" before every fifth column
// and the number before every tenth, the boundaries taken from the text's
// caret. Both are compared pixel for pixel from half a cell left of the
// text, where the tool bar does not stand in front, to half a cell short of
// its right edge, as the window's backing store holds it after the real
// scroll.
void tst_ruler::CheckRulerAgainstText() {
    // The ruler has followed the text, and what it printed is on the screen
    // as the real scroll left it.
    QTRY_COMPARE(Window->HScrollPos(), Window->txtText->HScrollPos());
    QCoreApplication::sendPostedEvents();
    const QImage Grab = ShownOnScreen(Window);
    const qreal Scale = Window->devicePixelRatio();
    const int Bars = Window->Toolbar->geometry().right() + 1;
    const QRect Ruler = Window->picRuler->geometry();
    const int Left = Window->txtText->x();
    const QRect Area(Left - 4, Ruler.y(), Window->txtText->viewport()->width(), Ruler.height());
    const int Line = platform::TwipsToPixels(Window->picRuler->TextHeight(QStringLiteral("A")));

    QImage Expected(Area.size() * Scale, QImage::Format_RGB32);
    Expected.setDevicePixelRatio(Scale);
    Expected.fill(Grab.pixel(QPoint(Area.x(), Area.y()) * Scale));
    QPainter Painter(&Expected);
    Painter.setFont(Window->picRuler->font());
    Painter.setPen(Qt::black);
    const qreal Ascent = QFontMetricsF(Window->picRuler->font()).ascent();
    auto Draw = [&](int X, int Row, const QString &Text) {
        Painter.drawText(QPointF(X - Area.x(), Row * Line + Ascent), Text);
    };
    const int Length = Window->txtText->document()->firstBlock().length() - 1;
    int Marks = 0;
    for (int Position = 0; Position <= Length; ++Position) {
        const int Edge = EdgeOf(Position);
        if (Edge >= Area.left() + 4 && Edge + 4 <= Area.right() + 1) {
            Draw(Edge - 4, 0, QStringLiteral("|"));
            ++Marks;
        }
        // Column Position + 1 starts at Edge; its second-line mark or number
        // may reach into the area from up to three cells left of it.
        const int Column = Position + 1;
        if (Edge < Area.left() - 24 || Edge > Area.right() + 12)
            continue;
        if (Column % 10 == 0)
            Draw(Edge - 12, 1, QStringLiteral(" ") + QString::number(Column / 10));
        else if (Column % 5 == 0)
            Draw(Edge - 4, 1, QStringLiteral("|"));
    }
    Painter.end();
    QCOMPARE(Marks, Area.width() / 8);

    auto Dark = [](const QImage &Image, QPoint At) { return qGray(Image.pixel(At)) < 128; };
    for (int y = 0; y < Expected.height(); ++y)
        for (int x = 0; x < Expected.width(); ++x) {
            const QPoint On = QPoint(x, y) + Area.topLeft() * Scale;
            if (On.x() < Bars * Scale)
                continue;
            if (Dark(Grab, On) != Dark(Expected, QPoint(x, y))) {
                Grab.copy(QRect(Area.topLeft() * Scale, Expected.size()))
                    .save(QDir::temp().filePath(QStringLiteral("ruler-grabbed.png")));
                Expected.save(QDir::temp().filePath(QStringLiteral("ruler-expected.png")));
                QFAIL(qPrintable(QStringLiteral("ruler line %1 differs at x %2 (logical %3), "
                                                "text scrolled %4 px, ruler at %5 px")
                                     .arg(y / Scale < Line ? 1 : 2)
                                     .arg(On.x())
                                     .arg(On.x() / Scale)
                                     .arg(Window->txtText->HScrollPos())
                                     .arg(Window->HScrollPos())));
            }
        }
}

// After every way of scrolling sideways, the ruler on the screen numbers and
// marks the columns the text shows, at whole and fractional scales.
void tst_ruler::marksFollowEveryScroll() {
    QFETCH(double, Scale);
    QFETCH(QString, Action);
    QFETCH(int, Length);
    QFETCH(int, WiderBefore);
    QFETCH(int, WiderAfter);
    if (Window->devicePixelRatio() != Scale) {
        QVERIFY2(!qEnvironmentVariableIsSet(ScaleVariable), "the scale given was not taken");
        RunAtScale(Scale);
        return;
    }
    const QSize Size = Window->size();
    Window->resize(Size + QSize(WiderBefore, 0));
    QTRY_COMPARE(Window->txtText->width(), Window->width() - Window->txtText->x());
    ScrollBy(Action, Length);
    if (QTest::currentTestFailed())
        return;
    CheckRulerAgainstText();
    if (WiderAfter == 0 || QTest::currentTestFailed())
        return;
    Window->resize(Window->size() + QSize(WiderAfter, 0));
    QTRY_COMPARE(Window->txtText->width(), Window->width() - Window->txtText->x());
    CheckRulerAgainstText();
    if (QTest::currentTestFailed())
        return;
    // In the resized window the slider still reaches the line's end.
    Scrolling::Drag(Window->txtText->horizontalScrollBar(), Window->width());
    QVERIFY2(EdgeOf(Length) <= Window->txtText->x() + Window->txtText->viewport()->width(),
             "the last column is out of reach");
    CheckRulerAgainstText();
}

void tst_ruler::scrolledAsDrawnFresh_data() {
    QTest::addColumn<double>("Scale");
    QTest::addColumn<QString>("Action");
    for (double Scale : {1.0, 1.25, 1.5, 2.0})
        for (const char *Action : {"arrow", "type"})
            QTest::addRow("x%g, %s", Scale, Action) << Scale << QString::fromLatin1(Action);
}

// A ruler that followed a real scroll, an arrow click or typing past the
// right edge, shows on the screen what a window drawing it whole at that
// position shows, at whole and fractional scales; the scroll draws the
// ruler once, without a paint that asks for it again.
void tst_ruler::scrolledAsDrawnFresh() {
    QFETCH(double, Scale);
    QFETCH(QString, Action);
    if (Window->devicePixelRatio() != Scale) {
        QVERIFY2(!qEnvironmentVariableIsSet(ScaleVariable), "the scale given was not taken");
        RunAtScale(Scale);
        return;
    }
    platform::TextBox *Text = Window->txtText;
    Text->setFocus();
    const QString Line = QStringLiteral("1234567890").repeated(30);
    if (Action == QLatin1String("arrow"))
        Text->SetText(Line);
    PaintPending(Window);
    const QImage Unscrolled = ShownOnScreen(Window->picRuler);
    QSignalSpy Paints(Window->picRuler, &platform::PictureBox::Paint);
    if (Action == QLatin1String("arrow")) {
        for (int k = 0; k < 3; ++k)
            Scrolling::Click(Text->horizontalScrollBar(), QStyle::SC_ScrollBarAddLine);
        QTest::mouseClick(Text->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    } else {
        QTest::keyClicks(Text, Line.left(64));
    }
    QVERIFY(Window->HScrollPos() > 0);
    QTRY_COMPARE(Window->HScrollPos(), Text->HScrollPos());
    QCoreApplication::sendPostedEvents();
    const QImage Scrolled = ShownOnScreen(Window->picRuler);
    QCOMPARE(Paints.count(), 0);
    QVERIFY(Scrolled != Unscrolled);

    fTextEdit Fresh;
    Fresh.move(Window->pos());
    Fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Fresh));
    Fresh.txtText->SetText(Text->Text());
    Fresh.txtText->horizontalScrollBar()->setValue(Text->HScrollPos());
    Fresh.ShowCaretPos();
    QCOMPARE(Fresh.HScrollPos(), Window->HScrollPos());
    Fresh.picRuler->repaint();
    QCOMPARE(ShownOnScreen(Fresh.picRuler), Scrolled);
}

void tst_ruler::textShowsWholeColumns_data() {
    QTest::addColumn<int>("Width");
    for (int Width = 505; Width < 513; ++Width)
        QTest::addRow("%d px", Width) << Width;
}

// At every window width the text shows a whole number of the ruler's
// columns; what is left over beside the vertical scroll bar looks like the
// text's own blank background, not like the window behind it.
void tst_ruler::textShowsWholeColumns() {
    QFETCH(int, Width);
    Window->resize(Width, Window->height());
    QTRY_COMPARE(Window->txtText->width(), Width - Window->txtText->x());
    const QRect Text = Window->txtText->viewport()->geometry();
    QCOMPARE(Text.width() % 8, 0);
    const int Bar = Window->txtText->verticalScrollBar()->mapTo(Window->txtText, QPoint()).x();
    QVERIFY2(Bar > Text.right() && Bar - Text.right() - 1 < 8, qPrintable(QString::number(Bar)));
    const QImage Image = Window->grab().toImage();
    const QColor Blank = Window->txtText->palette().color(QPalette::Base);
    const QPoint Origin = Window->txtText->pos();
    for (int x = Text.right() + 1; x < Bar; ++x)
        for (int y = Text.top(); y <= Text.bottom(); ++y)
            QCOMPARE(Image.pixelColor(Origin + QPoint(x, y)), Blank);
}

SCRIVLO_TEST_MAIN(tst_ruler)
#include "tst_ruler.moc"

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
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

const QRgb Back = qRgb(0xC0, 0xC0, 0xC0);

bool IsBlack(QRgb Pixel) {
    return (Pixel & 0xFFFFFF) == 0;
}

// A ruler's mark is a rule one logical pixel wide at most, in whole device
// pixels.
int MarkWidth(qreal Scale) {
    return std::max(1, static_cast<int>(std::floor(Scale)));
}

// The device column a logical x falls in, as Qt places a widget's edge
// there: the text area's own left edge checks it against its pixels.
int Column(double X, qreal Scale) {
    return qRound(X * Scale);
}

// The runs of device columns, from and width, that hold black in the rows
// From to To - 1 of Image between the columns Left and Right - 1.
QList<std::pair<int, int>> BlackRuns(const QImage &Image, int Left, int Right, int From, int To) {
    QList<std::pair<int, int>> Runs;
    for (int x = Left; x < Right; ++x) {
        bool Black = false;
        for (int y = From; y < To && !Black; ++y)
            Black = IsBlack(Image.pixel(x, y));
        if (!Black)
            continue;
        if (!Runs.isEmpty() && Runs.last().first + Runs.last().second == x)
            ++Runs.last().second;
        else
            Runs.append({x, 1});
    }
    return Runs;
}

// The first-line marks the screen shows on the ruler: where each starts, in
// the window's logical pixels.
QList<int> FirstLineMarks(const fTextEdit *Window) {
    const QImage Shown = ShownOnScreen(const_cast<platform::PictureBox *>(Window->picRuler));
    const qreal Scale = Shown.devicePixelRatio();
    const int Line = platform::TwipsToPixels(Window->picRuler->TextHeight(QStringLiteral("A")));
    // The ruler reaches a cell past the text area, beyond the window's edge.
    const int Visible =
        std::min(Shown.width(), Column(Window->width() - Window->picRuler->x(), Scale));
    QList<int> Marks;
    for (const auto &[From, Width] : BlackRuns(Shown, 0, Visible, 0, Column(Line, Scale))) {
        // A run of another width is no mark: -1 stands for it.
        if (Width != MarkWidth(Scale))
            qWarning("a run of black %d device pixels wide at %d", Width, From);
        Marks << (Width == MarkWidth(Scale) ? Window->picRuler->x() + qRound(From / Scale) : -1);
    }
    return Marks;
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
    void marksEndTwoCellsShort_data();
    void marksEndTwoCellsShort();
    void scrollPositionInColumns_data();
    void scrollPositionInColumns();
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
    void scrollPaintsOnlyTheRuler();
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

void tst_ruler::marksEndTwoCellsShort_data() {
    QTest::addColumn<int>("WindowWidth");
    QTest::addColumn<int>("Marks");
    // The surface is the text area and a cell more: 60, 60.5 and 61.5 cells
    // of 8 pixels, whose halves go to the even number of cells; the two
    // rightmost cells carry no mark.
    QTest::newRow("60 cells") << 498 << 58;
    QTest::newRow("60.5 cells") << 502 << 58;
    QTest::newRow("61.5 cells") << 510 << 60;
}

// The screen shows a first-line mark on every boundary from the text's left
// edge on, one cell apart, up to two cells short of the ruler's right end.
void tst_ruler::marksEndTwoCellsShort() {
    QFETCH(int, WindowWidth);
    QFETCH(int, Marks);
    Window->resize(WindowWidth, Window->height());
    QTRY_COMPARE(Window->picRuler->width(), WindowWidth - Window->txtText->x() + 8);
    PaintsToRest(Window);
    const QList<int> Shown = FirstLineMarks(Window);
    QCOMPARE(Shown.size(), Marks);
    for (int k = 0; k < Shown.size(); ++k)
        QCOMPARE(Shown[k], Window->txtText->x() + 8 * k);
    const QRect Ruler = Window->picRuler->geometry();
    QVERIFY2(Ruler.right() + 1 - Shown.last() >= 2 * 8 &&
                 Ruler.right() + 1 - Shown.last() < 3 * 8 + 4,
             qPrintable(QString::number(Ruler.right() + 1 - Shown.last())));
}

void tst_ruler::scrollPositionInColumns_data() {
    QTest::addColumn<int>("Pos");
    QTest::addColumn<int>("Columns");
    QTest::newRow("7 px") << 7 << 0;
    QTest::newRow("8 px") << 8 << 1;
    QTest::newRow("15 px") << 15 << 1;
    QTest::newRow("80 px") << 80 << 10;
}

// Eight pixels of scrolling make a column: handed a position, the ruler
// shows what it shows over the text really scrolled by the whole columns in
// it.
void tst_ruler::scrollPositionInColumns() {
    QFETCH(int, Pos);
    QFETCH(int, Columns);
    const QString Line = QStringLiteral("1234567890").repeated(30);
    fTextEdit Scrolled;
    Scrolled.move(Window->pos());
    Scrolled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Scrolled));
    Scrolled.txtText->SetText(Line);
    Scrolled.txtText->horizontalScrollBar()->setValue(8 * Columns);
    Scrolled.ShowCaretPos();
    QCOMPARE(Scrolled.txtText->HScrollPos(), 8 * Columns);
    QCOMPARE(Scrolled.HScrollPos(), 8 * Columns);
    PaintsToRest(&Scrolled);

    Window->txtText->SetText(Line);
    qint32 Given = Pos;
    Window->ScrollRuler(Given);
    QCOMPARE(Window->HScrollPos(), Pos);
    PaintsToRest(Window);
    QCOMPARE(ShownOnScreen(Window->picRuler), ShownOnScreen(Scrolled.picRuler));
    if (Columns == 10) {
        // The number of column 10 stands half a cell left of the text and is
        // cut away: nothing shows there on the second line.
        const int Line = platform::TwipsToPixels(Window->picRuler->TextHeight(QStringLiteral("A")));
        const QImage Shown = ShownOnScreen(Window->picRuler);
        QVERIFY(BlackRuns(Shown, 0, Window->txtText->x() - Window->picRuler->x(), Line, 2 * Line)
                    .isEmpty());
    }
}

void tst_ruler::negativePositionIsZero() {
    PaintsToRest(Window);
    const QImage Unscrolled = ShownOnScreen(Window->picRuler);
    qint32 Pos = 40;
    Window->ScrollRuler(Pos);
    PaintsToRest(Window);
    QVERIFY(ShownOnScreen(Window->picRuler) != Unscrolled);
    Pos = -9;
    Window->ScrollRuler(Pos);
    QCOMPARE(Pos, 0);
    QCOMPARE(Window->HScrollPos(), 0);
    PaintsToRest(Window);
    QCOMPARE(ShownOnScreen(Window->picRuler), Unscrolled);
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
    QCOMPARE(PaintsToRest(Window->picRuler), 0);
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
    // position already drawn; the paint of the new size that follows, a
    // cell wider: 682 pixels make 85 cells, whose last two carry no mark;
    // the first shows on the text's left edge.
    Window->Form_Resize();
    QCOMPARE(Window->picRuler->Width(), 700 * 15.0 - 390);
    PaintsToRest(Window);
    QCOMPARE(Window->picRuler->Width(), 700 * 15.0 - 390 + 120);
    const QList<int> Marks = FirstLineMarks(Window);
    QCOMPARE(Marks.size(), 83);
    QCOMPARE(Marks.first(), Window->txtText->x());
    QCOMPARE(Window->HScrollPos(), 24);
}

void tst_ruler::minimisedChangesNothing() {
    Window->showMinimized();
    QTRY_VERIFY(Window->isMinimized());
    QCoreApplication::sendPostedEvents();
    const QRect Text = Window->txtText->geometry();
    const QRect Surface = Window->picRuler->geometry();
    Window->resize(800, 500);
    // What the minimised window's resize leads to is delivered first.
    PaintsToRest(Window);
    Window->Form_Resize();
    Window->picRuler_Paint();
    QCOMPARE(Window->txtText->geometry(), Text);
    QCOMPARE(Window->picRuler->geometry(), Surface);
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
    const int Painted = PaintsToRest(Window->picRuler);
    QVERIFY2(Painted >= 0 && Painted <= 2, qPrintable(QString::number(Painted)));
    QVERIFY(Paints.count() <= 3);
    QCOMPARE(Window->picRuler->Width(), Window->txtText->Width() + 120);
}

void tst_ruler::marksLineUpWithText_data() {
    QTest::addColumn<int>("Scroll");
    QTest::newRow("unscrolled") << 0;
    QTest::newRow("80 px") << 80;
}

// Each first-line mark stands on the boundary before the text positions
// Scroll/8, Scroll/8 + 1, 10 and 20, the first on the text's left edge;
// each digit of 10k and each second-line mark of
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
    for (int Step : {0, 1, 10, 20})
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
    // Whole scales, scales at which a logical pixel is no whole number of
    // device pixels but a column is (1.25, 1.5), and scales at which not
    // even a column is (1.1, 1.3).
    for (double Scale : {1.0, 1.1, 1.25, 1.3, 1.5, 2.0}) {
        const bool Whole = Scale == std::floor(Scale);
        // The text area holds 58 columns: these end 1 to 12 columns past its
        // right edge, every remainder of 8 pixels of the old viewport.
        for (int Length = 59; Length <= 70; ++Length)
            if (Whole || Length % 3 == 0)
                QTest::addRow("x%g, typing %d characters", Scale, Length)
                    << Scale << "type" << Length << 0 << 0;
        QTest::addRow("x%g, unscrolled", Scale) << Scale << "none" << 300 << 0 << 0;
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
    if (Action == QLatin1String("none")) {
        QCOMPARE(EdgeOf(0), Left);
        return;
    }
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

// The ruler as the screen shows it against the ruler it should show for the
// text as it stands, the boundaries between the text's columns taken from
// its caret: on the first line a mark on every boundary, the text's left
// edge included; on the second a mark on the boundary before every fifth
// column and the number centred on the one before every tenth. A mark is a
// solid black rule of whole device pixels starting in the device column of
// its boundary; a digit is black on the back colour, with no pixel between.
// Every device column above the text is checked, as the window's backing
// store holds it after the real scroll.
void tst_ruler::CheckRulerAgainstText() {
    QTRY_COMPARE(Window->HScrollPos(), Window->txtText->HScrollPos());
    QCoreApplication::sendPostedEvents();
    const QImage Grab = ShownOnScreen(Window);
    const qreal Scale = Window->devicePixelRatio();
    const QRect Ruler = Window->picRuler->geometry();
    const int Left = Window->txtText->x();
    const int Right = Left + Window->txtText->viewport()->width();
    const int Line = platform::TwipsToPixels(Window->picRuler->TextHeight(QStringLiteral("A")));
    const int Width = MarkWidth(Scale);
    const int Top1 = Column(Ruler.y(), Scale);
    const int Top2 = Column(Ruler.y() + Line, Scale);
    const int Bottom2 = Column(Ruler.y() + 2 * Line, Scale);
    const int From = Column(Left, Scale);
    const int To = Column(Right, Scale);
    QString Fault;
    auto Fail = [&](const QString &What, int x) {
        if (Fault.isEmpty())
            Fault = QStringLiteral(
                        "%1 at device x %2 (logical %3), text scrolled %4 px, ruler at %5 px")
                        .arg(What)
                        .arg(x)
                        .arg(x / Scale)
                        .arg(Window->txtText->HScrollPos())
                        .arg(Window->HScrollPos());
    };

    // The text's left edge as its own blank pixels show it, below its line.
    const int BaseRow = Column(Window->txtText->y() + Window->txtText->height() / 2, Scale);
    const QRgb Base = Window->txtText->palette().color(QPalette::Base).rgb();
    int TextStart = From - 4;
    while (TextStart < From + 4 && Grab.pixel(TextStart, BaseRow) != Base)
        ++TextStart;
    QCOMPARE(TextStart, From);

    QList<int> Marks;
    QList<int> Fifths;
    QList<std::pair<int, QString>> Numbers;
    const int Length = Window->txtText->document()->firstBlock().length() - 1;
    for (int Position = 0; Position <= Length; ++Position) {
        const int Edge = EdgeOf(Position);
        if (Edge >= Left && Edge < Right)
            Marks << Column(Edge, Scale);
        const int TextColumn = Position + 1;
        if (TextColumn % 10 == 0)
            Numbers.append({Edge, QString::number(TextColumn / 10)});
        else if (TextColumn % 5 == 0)
            Fifths << Column(Edge, Scale);
    }
    QCOMPARE(Marks.size(), (Right - Left) / 8);
    QCOMPARE(Marks.first(), From);

    // A rule's rows: those black in the first mark's first column.
    auto RuleRows = [&](int x, int Top, int Bottom) {
        QList<int> Rows;
        for (int y = Top; y < Bottom; ++y)
            if (IsBlack(Grab.pixel(x, y)))
                Rows << y;
        return Rows;
    };
    const QList<int> Rule = RuleRows(From, Top1, Top2);
    QVERIFY2(Rule.size() >= Line * Scale / 2 && Rule.last() - Rule.first() + 1 == Rule.size(),
             qPrintable(QStringLiteral("the first mark's rows: %1").arg(Rule.size())));
    // Whether x is one of the columns of a mark starting at one of Starts.
    auto InMark = [Width](const QList<int> &Starts, int x) {
        return std::any_of(Starts.cbegin(), Starts.cend(),
                           [x, Width](int Start) { return x >= Start && x < Start + Width; });
    };
    // The tool bar or the window left of the first mark: no part of it.
    for (int y = Top1; y < Top2; ++y)
        if (IsBlack(Grab.pixel(From - 1, y)))
            Fail(QStringLiteral("black left of the text's edge"), From - 1);
    for (int x = From; x < To; ++x) {
        const bool Mark = InMark(Marks, x);
        for (int y = Top1; y < Top2; ++y) {
            const QRgb Want = Mark && Rule.contains(y) ? qRgb(0, 0, 0) : Back;
            if ((Grab.pixel(x, y) & 0xFFFFFF) != (Want & 0xFFFFFF))
                Fail(QStringLiteral("ruler line 1, row %1: %2")
                         .arg(y - Top1)
                         .arg(QColor(Grab.pixel(x, y)).name()),
                     x);
        }
    }

    // The second line: the rule's rows as the first fifth mark in view has
    // them, as many as the first line's to within a device row.
    QList<int> Rule2;
    for (int Start : std::as_const(Fifths))
        if (Start >= From && Start + Width <= To && Rule2.isEmpty())
            Rule2 = RuleRows(Start, Top2, Bottom2);
    if (!Rule2.isEmpty())
        QVERIFY2(qAbs(Rule2.size() - Rule.size()) <= 1 &&
                     Rule2.last() - Rule2.first() + 1 == Rule2.size(),
                 qPrintable(QString::number(Rule2.size())));
    for (int x = From; x < To; ++x) {
        const bool Mark = InMark(Fifths, x);
        bool Digit = false;
        for (const auto &[Edge, Text] : std::as_const(Numbers))
            Digit = Digit ||
                    (x >= Column(Edge - 4, Scale) && x < Column(Edge - 4 + 8 * Text.size(), Scale));
        for (int y = Top2; y < Bottom2; ++y) {
            const QRgb Pixel = Grab.pixel(x, y) & 0xFFFFFF;
            const bool Black = IsBlack(Pixel);
            if (Mark && Black != Rule2.contains(y))
                Fail(QStringLiteral("second-line mark, row %1").arg(y - Top2), x);
            else if (Digit && !Black && Pixel != (Back & 0xFFFFFF))
                Fail(QStringLiteral("a digit's pixel neither black nor the back colour: %1")
                         .arg(QColor(Pixel).name()),
                     x);
            else if (!Mark && !Digit && Pixel != (Back & 0xFFFFFF))
                Fail(QStringLiteral("ruler line 2, row %1: %2")
                         .arg(y - Top2)
                         .arg(QColor(Pixel).name()),
                     x);
        }
    }
    // Each digit in view is ink of its own, as tall as two fifths of a line
    // at least.
    int Digits = 0;
    for (const auto &[Edge, Text] : std::as_const(Numbers))
        for (int k = 0; k < Text.size(); ++k) {
            const int CellFrom = Column(Edge - 4 + 8 * k, Scale);
            const int CellTo = Column(Edge + 4 + 8 * k, Scale);
            if (CellFrom < From || CellTo > To)
                continue;
            int Highest = INT_MAX, Lowest = INT_MIN;
            for (int x = CellFrom; x < CellTo; ++x)
                for (int y = Top2; y < Bottom2; ++y)
                    if (IsBlack(Grab.pixel(x, y))) {
                        Highest = std::min(Highest, y);
                        Lowest = std::max(Lowest, y);
                    }
            if (Lowest - Highest + 1 < Line * Scale * 2 / 5)
                Fail(QStringLiteral("digit %1 of %2 faint or missing: %3 rows")
                         .arg(k)
                         .arg(Text)
                         .arg(Lowest - Highest + 1),
                     CellFrom);
            ++Digits;
        }
    QVERIFY(Digits > 0);
    if (!Fault.isEmpty()) {
        const QRect Area(Column(Ruler.x(), Scale), Top1, Column(Ruler.width(), Scale),
                         Bottom2 - Top1);
        Grab.copy(Area).save(QDir::temp().filePath(QStringLiteral("ruler-grabbed.png")));
        QFAIL(qPrintable(Fault));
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
    if (qAbs(Window->devicePixelRatio() - Scale) > 1e-3) {
        QVERIFY2(!qEnvironmentVariableIsSet(ScaleVariable), "the scale given was not taken");
        RunAtScale(Scale);
        return;
    }
    const QSize Size = Window->size();
    Window->resize(Size + QSize(WiderBefore, 0));
    QTRY_COMPARE(Window->txtText->width(), Window->width() - Window->txtText->x());
    // The window is painted and at rest: what the ruler shows after the
    // scroll is what the scroll made it draw.
    PaintsToRest(Window);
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
    for (double Scale : {1.0, 1.1, 1.25, 1.3, 1.5, 2.0})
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
    if (qAbs(Window->devicePixelRatio() - Scale) > 1e-3) {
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
    // Where the ruler's bottom edge falls inside a device row, the text
    // area shares that row and whichever painted last shows there.
    const qreal Bottom = Window->picRuler->geometry().bottom() + 1;
    const int Rows = Scrolled.height() - (Bottom * Scale == std::floor(Bottom * Scale) ? 0 : 1);
    QCOMPARE(ShownOnScreen(Fresh.picRuler).copy(0, 0, Scrolled.width(), Rows),
             Scrolled.copy(0, 0, Scrolled.width(), Rows));
}

// The ruler starts over the tool bar's margin, in front of it: a key typed
// past the right edge paints the ruler once and none of the tool bar.
void tst_ruler::scrollPaintsOnlyTheRuler() {
    platform::TextBox *Text = Window->txtText;
    Text->setFocus();
    QTest::keyClicks(Text, QStringLiteral("1234567890").repeated(6));
    QCOMPARE(Window->picRuler->geometry().intersected(Window->Toolbar->geometry()).isEmpty(),
             false);
    PaintsToRest(Window);
    PaintCounter Ruler(Window->picRuler);
    std::vector<std::unique_ptr<PaintCounter>> Bar;
    Bar.push_back(std::make_unique<PaintCounter>(Window->Toolbar));
    for (QToolButton *Button : Window->Toolbar->findChildren<QToolButton *>())
        Bar.push_back(std::make_unique<PaintCounter>(Button));
    const qint32 Before = Window->HScrollPos();
    QTest::keyClick(Text, Qt::Key_A);
    PaintsToRest(Window);
    QVERIFY(Window->HScrollPos() > Before);
    QCOMPARE(Ruler.Count, 1);
    for (const auto &Counter : Bar)
        QCOMPARE(Counter->Count, 0);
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

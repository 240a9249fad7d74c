#include "paintcounter.h"
#include "platform/controls/picturebox.h"
#include "testmain.h"

#include <QFontInfo>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using platform::PictureBox;
using platform::PixelsToTwips;
using platform::TwipsToPixels;

class tst_picturebox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fontAndMeasure();
    void newFontIsMeasuredAndDrawnAgain();
    void partOfPrintsInNewFontShowsNewInk();
    void printMovesToNextLine();
    void printsAreUnsmoothed();
    void clearShowsBackColour();
    void printOutsidePaintAsksOnePaint();
    void printInsidePaintDrawsInThatPaint();
    void samePrintsAskNoPaint();
    void geometryChangeInsidePaintSettles();
    void changedPrintsShowAsDrawnWhole_data();
    void changedPrintsShowAsDrawnWhole();

private:
    QRect DarkPixels(const QImage &Image) const;
    QWidget *Window = nullptr;
    PictureBox *Box = nullptr;
};

// The box stands on a window, as a ruler does: Qt scrolls a child widget's
// pixels within its window.
void tst_picturebox::init() {
    Window = new QWidget;
    Window->resize(240, 80);
    Box = new PictureBox(Window);
    Box->SetBackColor(QColor(0xC0, 0xC0, 0xC0));
    Box->SetForeColor(Qt::black);
    Box->SetFont(QStringLiteral("Courier"), 9.75);
    Box->Move(0, 0, 3000, 600);
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void tst_picturebox::cleanup() {
    delete Window;
    Window = nullptr;
    Box = nullptr;
}

// The bounding box of the pixels that are not the back colour.
QRect tst_picturebox::DarkPixels(const QImage &Image) const {
    QRect Found;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y) != QColor(0xC0, 0xC0, 0xC0))
                Found |= QRect(x, y, 1, 1);
    return Found;
}

void tst_picturebox::fontAndMeasure() {
    QCOMPARE(Box->FontName(), QStringLiteral("Courier"));
    QCOMPARE(Box->FontSize(), 9.75);
    QVERIFY2(QFontInfo(Box->font()).family().startsWith(QStringLiteral("Nimbus Mono PS")),
             qPrintable(QFontInfo(Box->font()).family()));
    QCOMPARE(Box->TextWidth(QStringLiteral("A")), 120.0);
    QCOMPARE(Box->TextWidth(QStringLiteral(" 12")), 360.0);
    QVERIFY(Box->TextHeight(QStringLiteral("A")) >= PixelsToTwips(13));
}

// Measures and shapes are kept per font: a new font, whichever way it came,
// measures and draws in its own size.
void tst_picturebox::newFontIsMeasuredAndDrawnAgain() {
    auto MarkHeight = [this] {
        Box->Cls();
        Box->Print(QStringLiteral("|"));
        return DarkPixels(Box->grab().toImage()).height();
    };
    const int Small = MarkHeight();
    QCOMPARE(Box->TextWidth(QStringLiteral("A")), 120.0);
    Box->SetFont(QStringLiteral("Courier"), 19.5);
    QCOMPARE(Box->TextWidth(QStringLiteral("A")), 240.0);
    const int Large = MarkHeight();
    QVERIFY2(Large > Small * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(Small).arg(Large)));
    // A font set on the widget itself, then the one asked for before.
    Box->SetFont(QStringLiteral("Courier"), 9.75);
    Box->setFont(QFont(QStringLiteral("Courier"), 30));
    QVERIFY(Box->TextWidth(QStringLiteral("A")) > 240.0);
    Box->SetFont(QStringLiteral("Courier"), 9.75);
    QCOMPARE(Box->FontSize(), 9.75);
    QCOMPARE(Box->TextWidth(QStringLiteral("A")), 120.0);
    QCOMPARE(MarkHeight(), Small);
}

// Each print starts the next line at its left edge: what shows is each text
// in the fore colour, inside its own line and cell; the blank of " 1"
// leaves the first cell empty.
void tst_picturebox::printMovesToNextLine() {
    Box->Move(0, 0, 3000, 900);
    const int Line = TwipsToPixels(Box->TextHeight(QStringLiteral("A")));
    Box->SetCurrentX(240);
    Box->Print(QStringLiteral("|"));
    Box->SetCurrentX(480);
    Box->Print(QStringLiteral(" 1"));
    Box->Print(QStringLiteral("|"));
    const QImage Image = Box->grab().toImage();
    auto InkOnLine = [&](int Row) {
        return DarkPixels(Image.copy(0, Row * Line, Image.width(), Line));
    };
    const QRect Bar = InkOnLine(0);
    QVERIFY(Bar.isValid());
    QVERIFY2(Bar.left() >= 16 && Bar.right() < 24, qPrintable(QString::number(Bar.left())));
    const QRect One = InkOnLine(1);
    QVERIFY(One.isValid());
    QVERIFY2(One.left() >= 40 && One.right() < 48, qPrintable(QString::number(One.left())));
    const QRect Third = InkOnLine(2);
    QVERIFY(Third.isValid());
    QVERIFY2(Third.left() >= 0 && Third.right() < 8, qPrintable(QString::number(Third.left())));
}

// The surface draws as the design's did, with no smoothing: every pixel is
// the back colour or the fore colour, and a vertical bar is a solid rule,
// one pixel wide, on the middle of its cell (4 pixels into a cell of 8).
void tst_picturebox::printsAreUnsmoothed() {
    const QColor Back(0xC0, 0xC0, 0xC0);
    const QColor Fore(0x80, 0, 0);
    Box->SetForeColor(Fore);
    Box->SetCurrentX(240);
    Box->Print(QStringLiteral("|"));
    Box->SetCurrentX(480);
    Box->Print(QStringLiteral(" 1234567890 |"));
    const QImage Image = Box->grab().toImage();
    int Inked = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QColor Pixel = Image.pixelColor(x, y);
            QVERIFY2(Pixel == Back || Pixel == Fore,
                     qPrintable(QStringLiteral("%1 at %2,%3").arg(Pixel.name()).arg(x).arg(y)));
            Inked += Pixel == Fore;
        }
    QVERIFY(Inked > 50);
    const int Line = TwipsToPixels(Box->TextHeight(QStringLiteral("A")));
    // The rules: a column of the fore colour at most of the line's height,
    // with none beside it.
    for (const QPoint &Cell : {QPoint(16, 0), QPoint(32 + 12 * 8, 1)}) {
        const int Top = Cell.y() * Line;
        int Rows = 0;
        for (int y = Top; y < Top + Line; ++y) {
            Rows += Image.pixelColor(Cell.x() + 4, y) == Fore;
            QCOMPARE(Image.pixelColor(Cell.x() + 3, y), Back);
            QCOMPARE(Image.pixelColor(Cell.x() + 5, y), Back);
        }
        QVERIFY2(Rows >= Line / 2, qPrintable(QString::number(Rows)));
    }
}

void tst_picturebox::clearShowsBackColour() {
    Box->SetForeColor(Qt::red);
    Box->SetCurrentX(600);
    Box->SetCurrentY(90);
    Box->Print(QStringLiteral("|"));
    bool Red = false;
    const QImage Drawn = Box->grab().toImage();
    for (int x = 0; x < Drawn.width() && !Red; ++x)
        for (int y = 0; y < Drawn.height() && !Red; ++y)
            Red = Drawn.pixelColor(x, y).red() - Drawn.pixelColor(x, y).green() > 60;
    QVERIFY(Red);
    Box->Cls();
    QVERIFY(!DarkPixels(Box->grab().toImage()).isValid());
    // The drawing position is back at the top left corner.
    Box->Print(QStringLiteral("|"));
    const QRect Bar = DarkPixels(Box->grab().toImage());
    QVERIFY2(Bar.isValid() && Bar.right() < 8 && Bar.top() < 4,
             qPrintable(QStringLiteral("%1,%2").arg(Bar.right()).arg(Bar.top())));
}

// A print outside a paint asks for one paint, which shows what was printed
// without asking the owner to draw it again.
void tst_picturebox::printOutsidePaintAsksOnePaint() {
    PaintPending(Box);
    QSignalSpy Paints(Box, &PictureBox::Paint);
    Box->Cls();
    Box->SetCurrentX(240);
    Box->Print(QStringLiteral("|"));
    Box->Print(QStringLiteral("|"));
    QCOMPARE(PaintsToRest(Box), 1);
    QCOMPARE(Paints.count(), 0);
    const QImage Shown = ShownOnScreen(Box);
    const QRect Bar = DarkPixels(Shown.copy(0, 0, Shown.width(), TwipsToPixels(Box->Height()) / 2));
    QVERIFY(Bar.isValid());
    QVERIFY2(Bar.left() >= 16 && Bar.right() < 24, qPrintable(QString::number(Bar.left())));
}

void tst_picturebox::printInsidePaintDrawsInThatPaint() {
    connect(Box, &PictureBox::Paint, Box, [this] {
        Box->Cls();
        Box->SetCurrentX(240);
        Box->Print(QStringLiteral("|"));
    });
    PaintPending(Box);
    QSignalSpy Paints(Box, &PictureBox::Paint);
    const QImage Image = Box->grab().toImage();
    QCOMPARE(Paints.count(), 1);
    const QRect Bar = DarkPixels(Image);
    QVERIFY(Bar.isValid());
    QVERIFY(Bar.left() >= 16 && Bar.right() < 24);
    // The grab's paint asks for no other.
    QCOMPARE(PaintsToRest(Box), 0);
    QCOMPARE(Paints.count(), 1);
}

void tst_picturebox::samePrintsAskNoPaint() {
    auto PrintMarks = [this](double X) {
        Box->Cls();
        Box->SetCurrentX(X);
        Box->Print(QStringLiteral("|"));
        Box->Print(QStringLiteral(" 1"));
    };
    PrintMarks(240);
    PaintPending(Box);
    const QImage Before = ShownOnScreen(Box);
    // The same marks again: what shows is already right.
    PrintMarks(240);
    QCOMPARE(PaintsToRest(Box), 0);
    QCOMPARE(ShownOnScreen(Box), Before);
    // Other marks are painted, once.
    PrintMarks(480);
    QCOMPARE(PaintsToRest(Box), 1);
    const QImage After = ShownOnScreen(Box);
    const int Line = TwipsToPixels(Box->TextHeight(QStringLiteral("|")));
    const QRect Bar = DarkPixels(After.copy(0, 0, After.width(), Line));
    QVERIFY2(Bar.left() >= 32 && Bar.left() < 40, qPrintable(QString::number(Bar.left())));
    // Clearing alone is shown too.
    Box->Cls();
    QCOMPARE(PaintsToRest(Box), 1);
    QVERIFY(!DarkPixels(ShownOnScreen(Box)).isValid());
}

void tst_picturebox::geometryChangeInsidePaintSettles() {
    // A paint that resizes the surface leads to one more paint of the new
    // area, which finds the size already right; then the surface rests.
    QSignalSpy Paints(Box, &PictureBox::Paint);
    connect(Box, &PictureBox::Paint, Box, [this] {
        Box->SetFont(QStringLiteral("Courier"), 9.75);
        Box->SetWidth(4500);
        Box->SetHeight(2 * Box->TextHeight(QStringLiteral("A")));
        Box->Cls();
        Box->Print(QStringLiteral("|"));
    });
    Box->update();
    const int Painted = PaintsToRest(Box);
    QVERIFY2(Painted >= 1 && Painted <= 3, qPrintable(QString::number(Painted)));
    QVERIFY(Paints.count() >= 1 && Paints.count() <= Painted);
    QCOMPARE(Box->Width(), 4500.0);
}

// Marks and numbers as the ruler prints them, From cells left of the
// surface's edge, in one colour but for the print at Odd.
// The ink of what was printed is found again in a new font: a later paint
// of part of the surface draws every print whose new glyphs reach it, not
// only those whose glyphs in the old font did.
void tst_picturebox::partOfPrintsInNewFontShowsNewInk() {
    Box->Move(0, 0, 3000, 1200);
    Box->Cls();
    Box->Print(QStringLiteral("W"));
    PaintPending(Box);
    Box->setFont(QFont(QStringLiteral("Courier"), 40));
    PaintPending(Box);
    // Right of the small glyph, well within the large one.
    const QRect Part(24, 0, 8, Box->height());
    Box->update(Part);
    PaintPending(Box);
    const QImage Shown = ShownOnScreen(Box).copy(Part);
    Box->update();
    PaintPending(Box);
    const QImage Whole = ShownOnScreen(Box).copy(Part);
    QVERIFY(DarkPixels(Whole).isValid());
    QCOMPARE(Shown, Whole);
}

struct Marks {
    double From;
    QString Number;
    int Odd = -1;
    QColor OddColor = Qt::red;
};

void PrintMarks(PictureBox *Box, const Marks &What) {
    Box->Cls();
    for (int i = 0; i < 30; ++i) {
        Box->SetForeColor(i == What.Odd ? What.OddColor : QColor(Qt::black));
        Box->SetCurrentY(0);
        Box->SetCurrentX((i - What.From) * 120);
        Box->Print(QStringLiteral("|"));
        if (i % 10 == 3) {
            Box->SetCurrentX((i - What.From) * 120);
            Box->Print(QStringLiteral(" ") + What.Number + QString::number(i / 10));
        } else if (i % 5 == 3) {
            Box->SetCurrentX((i - What.From + 1) * 120);
            Box->Print(QStringLiteral("|"));
        }
    }
}

void tst_picturebox::changedPrintsShowAsDrawnWhole_data() {
    QTest::addColumn<double>("From");
    QTest::addColumn<double>("To");
    QTest::addColumn<QString>("Number");
    QTest::addColumn<int>("Odd");
    QTest::addColumn<bool>("NewBackColour");
    QTest::newRow("a cell left") << 2.0 << 3.0 << QString() << -1 << false;
    QTest::newRow("five cells right") << 7.0 << 2.0 << QString() << -1 << false;
    QTest::newRow("a pixel left") << 2.0 << 2.125 << QString() << -1 << false;
    QTest::newRow("a cell left, one print in red") << 2.0 << 3.0 << QString() << 12 << false;
    QTest::newRow("a cell left, other numbers") << 2.0 << 3.0 << QStringLiteral("1") << -1 << false;
    QTest::newRow("a cell left, new back colour") << 2.0 << 3.0 << QString() << -1 << true;
    QTest::newRow("in place, one print in red") << 2.0 << 2.0 << QString() << 12 << false;
}

// However the surface came to show its prints, it shows what a surface that
// printed them at once shows: prints that change it paint it whole, without
// asking the owner to draw again.
void tst_picturebox::changedPrintsShowAsDrawnWhole() {
    QFETCH(double, From);
    QFETCH(double, To);
    QFETCH(QString, Number);
    QFETCH(int, Odd);
    QFETCH(bool, NewBackColour);
    Box->Move(0, 0, 3000, 2 * Box->TextHeight(QStringLiteral("A")));
    PrintMarks(Box, {From, QString()});
    PaintPending(Box);
    const QImage Before = ShownOnScreen(Box);
    const QColor Back = NewBackColour ? QColor(0xC0, 0xE0, 0xC0) : QColor(0xC0, 0xC0, 0xC0);
    Box->SetBackColor(Back);
    QSignalSpy Paints(Box, &PictureBox::Paint);
    PaintCounter Painted(Box);
    const Marks Now{To, Number, Odd};
    PrintMarks(Box, Now);
    QTRY_VERIFY(Painted.Count >= 1);
    const QImage Shown = ShownOnScreen(Box);
    QCOMPARE(Painted.Painted, QRegion(Box->rect()));
    // A new back colour is a change of the surface itself, which asks the
    // owner to draw it again; new prints are not.
    if (!NewBackColour)
        QCOMPARE(Paints.count(), 0);

    PictureBox Fresh;
    Fresh.SetBackColor(Back);
    Fresh.SetFont(QStringLiteral("Courier"), 9.75);
    Fresh.Move(0, 0, Box->Width(), Box->Height());
    Fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Fresh));
    PrintMarks(&Fresh, Now);
    const QImage Whole = Fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(Shown != Before);
    QCOMPARE(Shown, Whole);
}

SCRIVLO_TEST_MAIN(tst_picturebox)
#include "tst_picturebox.moc"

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
    QCOMPARE(Box->Width(), 3000.0);
    QCOMPARE(Box->InnerWidth(), Box->Width());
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

void tst_picturebox::printMovesToNextLine() {
    const double Line = Box->TextHeight(QStringLiteral("A"));
    Box->SetCurrentX(240);
    Box->Print(QStringLiteral("|"));
    QCOMPARE(Box->CurrentX(), 0.0);
    QCOMPARE(Box->CurrentY(), Line);
    Box->SetCurrentX(480);
    Box->Print(QStringLiteral(" 1"));
    QCOMPARE(Box->CurrentY(), 2 * Line);
    const QList<platform::PrintedText> Expected = {
        {240, 0, QStringLiteral("|"), Qt::black},
        {480, Line, QStringLiteral(" 1"), Qt::black},
    };
    QCOMPARE(Box->Printed(), Expected);

    // What shows is the text in the fore colour, inside its own line and
    // cell; the blank of " 1" leaves the first cell empty.
    const QImage Image = Box->grab().toImage();
    const QRect Bar = DarkPixels(Image.copy(0, 0, Image.width(), TwipsToPixels(Line)));
    QVERIFY(Bar.isValid());
    QVERIFY2(Bar.left() >= 16 && Bar.right() < 24, qPrintable(QString::number(Bar.left())));
    const QRect One =
        DarkPixels(Image.copy(0, TwipsToPixels(Line), Image.width(), TwipsToPixels(Line)));
    QVERIFY(One.isValid());
    QVERIFY2(One.left() >= 40 && One.right() < 48, qPrintable(QString::number(One.left())));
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
    QCOMPARE(Box->Printed().size(), 0);
    QCOMPARE(Box->CurrentX(), 0.0);
    QCOMPARE(Box->CurrentY(), 0.0);
    QVERIFY(!DarkPixels(Box->grab().toImage()).isValid());
}

// A print outside a paint asks for one paint, which shows what was printed
// without asking the owner to draw it again.
void tst_picturebox::printOutsidePaintAsksOnePaint() {
    PaintPending(Box);
    QSignalSpy Paints(Box, &PictureBox::Paint);
    PaintCounter Painted(Box);
    Box->Cls();
    Box->SetCurrentX(240);
    Box->Print(QStringLiteral("|"));
    Box->Print(QStringLiteral("|"));
    QTRY_COMPARE(Painted.Count, 1);
    // A while in which no further paint may come.
    QTest::qWait(100);
    QCOMPARE(Painted.Count, 1);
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
    // A while in which the grab's paint may ask for no other.
    QTest::qWait(100);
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
    PaintCounter Painted(Box);
    // The same marks again: what shows is already right.
    PrintMarks(240);
    // A while in which no paint may come.
    QTest::qWait(100);
    QCOMPARE(Painted.Count, 0);
    QCOMPARE(ShownOnScreen(Box), Before);
    // Other marks are painted, once.
    PrintMarks(480);
    QTRY_COMPARE(Painted.Count, 1);
    // A while in which no further paint may come.
    QTest::qWait(100);
    QCOMPARE(Painted.Count, 1);
    const QImage After = ShownOnScreen(Box);
    const int Line = TwipsToPixels(Box->TextHeight(QStringLiteral("|")));
    const QRect Bar = DarkPixels(After.copy(0, 0, After.width(), Line));
    QVERIFY2(Bar.left() >= 32 && Bar.left() < 40, qPrintable(QString::number(Bar.left())));
    // Clearing alone is shown too.
    Painted.Clear();
    Box->Cls();
    QTRY_COMPARE(Painted.Count, 1);
    QTRY_VERIFY(!DarkPixels(ShownOnScreen(Box)).isValid());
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
    QTRY_COMPARE(Box->Width(), 4500.0);
    // A while for the paints the resize leads to, and one in which no other
    // may come.
    QTest::qWait(100);
    const qsizetype Settled = Paints.count();
    QVERIFY(Settled >= 1 && Settled <= 3);
    QTest::qWait(200);
    QCOMPARE(Paints.count(), Settled);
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
    // The width of the strip painted after the change; 0 for all of it.
    QTest::addColumn<int>("Strip");
    QTest::newRow("a cell left") << 2.0 << 3.0 << QString() << -1 << false << 8;
    QTest::newRow("five cells right") << 7.0 << 2.0 << QString() << -1 << false << 40;
    QTest::newRow("a pixel left") << 2.0 << 2.125 << QString() << -1 << false << 1;
    QTest::newRow("a cell left, one print in red") << 2.0 << 3.0 << QString() << 12 << false << 0;
    QTest::newRow("a cell left, other numbers")
        << 2.0 << 3.0 << QStringLiteral("1") << -1 << false << 0;
    QTest::newRow("a cell left, new back colour") << 2.0 << 3.0 << QString() << -1 << true << 0;
    QTest::newRow("in place, one print in red") << 2.0 << 2.0 << QString() << 12 << false << 0;
}

// However the surface came to show its prints, it shows what a surface that
// printed them at once shows; prints moved sideways by whole pixels move
// the pixels shown, and only the strip the move uncovers is painted,
// without asking the owner to draw again.
void tst_picturebox::changedPrintsShowAsDrawnWhole() {
    QFETCH(double, From);
    QFETCH(double, To);
    QFETCH(QString, Number);
    QFETCH(int, Odd);
    QFETCH(bool, NewBackColour);
    QFETCH(int, Strip);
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
    if (Strip > 0) {
        QCOMPARE(Painted.Painted.boundingRect().width(), Strip);
        QCOMPARE(Paints.count(), 0);
    } else {
        QCOMPARE(Painted.Painted, QRegion(Box->rect()));
    }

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

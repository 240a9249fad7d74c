#include "editor/fTextEdit.h"
#include "memoryuse.h"
#include "pending.h"
#include "testmain.h"

#include <QBackingStore>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

#include <algorithm>

using platform::StatusPanel;
using platform::TwipsToPixels;

// How the status bar's panels share its width as their texts change.
class tst_statuslayout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void panelsFitTheirTexts_data();
    void panelsFitTheirTexts();
    void textOfTheSameWidthMovesNothing();
    void panelDrawsItsTextAsALabel_data();
    void panelDrawsItsTextAsALabel();
    void typedPanelsShowAsPainted();
    void typingAlongALineHoldsNoMoreMemory();
    void panelsShowSharpOnAScreenOfAnotherScale();

private:
    fTextEdit *Window = nullptr;
};

void tst_statuslayout::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void tst_statuslayout::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_statuslayout::panelsFitTheirTexts_data() {
    QTest::addColumn<QString>("Row");
    QTest::addColumn<QString>("Col");
    QTest::addColumn<int>("WindowWidth");
    QTest::newRow("empty") << QString() << QString() << 505;
    QTest::newRow("short") << "1"
                           << "7" << 505;
    QTest::newRow("limit") << "600"
                           << "29998" << 505;
    QTest::newRow("long") << "1234567890"
                          << "1234567890" << 505;
    QTest::newRow("wide window") << "12"
                                 << "345" << 900;
}

// Every panel shows its whole text and keeps its minimum width, the panels
// stand in order without overlapping, the last one ends at the bar's right
// edge and the filler takes the rest.
void tst_statuslayout::panelsFitTheirTexts() {
    QFETCH(QString, Row);
    QFETCH(QString, Col);
    QFETCH(int, WindowWidth);
    Window->resize(WindowWidth, 307);
    Window->Status->Panel(QStringLiteral("row")).SetText(Row);
    Window->Status->Panel(QStringLiteral("col")).SetText(Col);
    const QList<StatusPanel> &Panels = Window->Status->Panels();
    // The design's minimum widths, in twips.
    const QList<int> MinWidths = {1440, 800, 400, 300, 400, 300};
    QCOMPARE(Panels.size(), MinWidths.size());
    QTRY_COMPARE(Window->Status->width(), WindowWidth);
    QTRY_COMPARE(Panels[5].Widget()->geometry().right(), Window->Status->width() - 1);
    int Right = -1;
    for (int i = 0; i < Panels.size(); ++i) {
        const StatusPanel &Panel = Panels[i];
        const platform::PanelLabel *Label = Panel.Widget();
        // All but the first, the filler, fit their texts.
        const bool FitsText = i > 0;
        QVERIFY(Label->width() >= TwipsToPixels(MinWidths[i]));
        QVERIFY(Label->x() > Right);
        Right = Label->geometry().right();
        // A panel with nothing to show is as narrow as it may be.
        if (FitsText && Label->Text().isEmpty())
            QCOMPARE(Label->width(), TwipsToPixels(MinWidths[i]));
        if (FitsText)
            QVERIFY2(Label->contentsRect().width() >=
                         Label->fontMetrics().horizontalAdvance(Label->Text()),
                     qPrintable(Label->Text()));
        QCOMPARE(Label->height(), Window->Status->height() - 1);
    }
    int Taken = 0;
    for (int i = 1; i < Panels.size(); ++i)
        Taken += Panels[i].Widget()->width() + 2;
    QCOMPARE(Panels[0].Widget()->width(), Window->Status->width() - Taken);
}

void tst_statuslayout::textOfTheSameWidthMovesNothing() {
    platform::StatusBar *Status = Window->Status;
    Status->Panel(QStringLiteral("col")).SetText(QStringLiteral("12"));
    QTRY_COMPARE(Status->Panels()[5].Widget()->geometry().right(), Status->width() - 1);
    QList<QRect> Before;
    for (const StatusPanel &Panel : Status->Panels())
        Before << Panel.Widget()->geometry();
    Status->Panel(QStringLiteral("col")).SetText(QStringLiteral("34"));
    // Once the layout has done what the new text asked of it, nothing moved.
    HandlePending();
    for (int i = 0; i < Status->Panels().size(); ++i)
        QCOMPARE(Status->Panels()[i].Widget()->geometry(), Before[i]);
    // A wider text widens its panel, at the filler's cost.
    Status->Panel(QStringLiteral("col")).SetText(QStringLiteral("123456789"));
    QTRY_VERIFY(Status->Panels()[5].Widget()->width() > Before[5].width());
    QVERIFY(Status->Panels()[0].Widget()->width() < Before[0].width());
    QCOMPARE(Status->Panels()[5].Widget()->geometry().right(), Before[5].right());
}

void tst_statuslayout::panelDrawsItsTextAsALabel_data() {
    QTest::addColumn<QStringList>("Texts");
    QTest::addColumn<int>("FontPixels");
    QTest::newRow("empty") << QStringList{QString()} << 0;
    QTest::newRow("number") << QStringList{"7"} << 0;
    QTest::newRow("limit") << QStringList{"29998"} << 0;
    QTest::newRow("shown before") << QStringList{"12", "345", "12"} << 0;
    QTest::newRow("new after old") << QStringList{"12", "345"} << 0;
    QTest::newRow("larger font") << QStringList{"12", "345"} << 20;
    // -1: the same font struck out, which changes no size.
    QTest::newRow("struck-out font") << QStringList{"12", "34"} << -1;
    QTest::newRow("two lines") << QStringList{"1\n2"} << 0;
    QTest::newRow("tab") << QStringList{"1\t2"} << 0;
    QTest::newRow("wider than the minimum") << QStringList{"1234567890"} << 0;
}

// A panel's text stands where a plain label of the same frame, background, font and
// size would put it, also when it comes back, and after a new font.
void tst_statuslayout::panelDrawsItsTextAsALabel() {
    QFETCH(QStringList, Texts);
    QFETCH(int, FontPixels);
    StatusPanel &Panel = Window->Status->Panel(QStringLiteral("col"));
    for (const QString &Text : Texts) {
        Panel.SetText(Text);
        Panel.Widget()->grab();
    }
    if (FontPixels != 0) {
        QFont Font = Window->Status->font();
        if (FontPixels > 0)
            Font.setPixelSize(FontPixels);
        else
            Font.setStrikeOut(true);
        Window->Status->setFont(Font);
        Panel.SetText(Texts.first());
        Panel.Widget()->grab();
        Panel.SetText(Texts.last());
    }
    platform::PanelLabel *Shown = Panel.Widget();
    QLabel Plain(Shown->Text(), Window->Status);
    Plain.setFrameStyle(Shown->frameStyle());
    Plain.setTextFormat(Qt::PlainText);
    // A panel fills its background itself.
    Plain.setAutoFillBackground(true);
    Plain.setContentsMargins(Shown->contentsMargins());
    // The panel is as wide as the label would want to be, once the bar has
    // laid it out for its last text.
    QTRY_COMPARE(Shown->width(), std::max(Plain.sizeHint().width(), Shown->minimumWidth()));
    Plain.setGeometry(Shown->geometry());
    const QImage Expected = Plain.grab().toImage();
    const QImage Drawn = Shown->grab().toImage();
    QCOMPARE(Drawn.size(), Expected.size());
    QVERIFY(Drawn == Expected);
}

// Typing repaints no more of a panel than its text; what the window shows
// afterwards is what painting it whole gives.
void tst_statuslayout::typedPanelsShowAsPainted() {
    QVERIFY(QTest::qWaitForWindowActive(Window));
    Window->txtText->setFocus();
    const auto Type = [this](const QString &Keys) {
        for (const QChar Key : Keys)
            QTest::keyClick(Window->txtText, Key.toLatin1());
        QCoreApplication::processEvents();
    };
    const QRect Bar = Window->Status->geometry();
    for (const QString Keys : {"a", "bcdefghij", "\r", "klmnopqrstuvwxyz0123456789"}) {
        if (Keys == QStringLiteral("\r"))
            QTest::keyClick(Window->txtText, Qt::Key_Return);
        else
            Type(Keys);
        QCoreApplication::processEvents();
        const QImage Shown = Window->screen()->grabWindow(Window->winId()).toImage().copy(Bar);
        const QImage Whole = Window->grab().toImage().copy(Bar);
        QCOMPARE(Shown.size(), Whole.size());
        QVERIFY2(Shown.convertToFormat(QImage::Format_RGB32) ==
                     Whole.convertToFormat(QImage::Format_RGB32),
                 qPrintable(Keys));
    }
    QCOMPARE(Window->Status->Panel(QStringLiteral("col")).Text(), QStringLiteral("27"));
}

// Typing along a line shows a new column at every key: what the panels
// keep of what they drew stays bounded, however many columns were shown.
void tst_statuslayout::typingAlongALineHoldsNoMoreMemory() {
    QVERIFY(QTest::qWaitForWindowActive(Window));
    Window->txtText->setFocus();
    const auto Type = [this](int Keys) {
        for (int i = 0; i < Keys; ++i) {
            QTest::keyClick(Window->txtText, 'x');
            // Each column is shown, as a person typing sees it.
            HandlePending();
        }
    };
    Type(100);
    const long Before = HeapInUseKiB();
    Type(600);
    const long Grown = HeapInUseKiB() - Before;
    QCOMPARE(Window->Status->Panel(QStringLiteral("col")).Text(), QStringLiteral("701"));
    qInfo("heap in use grew by %ld KiB over 600 keys along a line", Grown);
#if !defined(__SANITIZE_ADDRESS__)
    // The text area's own growth (its undo steps) comes to some 130 KiB;
    // the column panel's drawings, each kept with the paint engine Qt keeps
    // beside it, grew by 3 MiB over these 600 keys.
    QVERIFY2(Grown < 500, "the panels keep every column they showed");
#endif
}

// Moved to a screen of another scale, the panels show their texts drawn
// for that screen's pixels, as a label there shows them, not the pictures
// drawn for the screen they came from, enlarged.
void tst_statuslayout::panelsShowSharpOnAScreenOfAnotherScale() {
    const QList<QScreen *> Screens = QGuiApplication::screens();
    QScreen *Other = nullptr;
    for (QScreen *Screen : Screens)
        if (Screen->devicePixelRatio() != Window->screen()->devicePixelRatio())
            Other = Screen;
    if (Other == nullptr)
        QSKIP("one scale on every screen: run with two screens of different scales");
    StatusPanel &Panel = Window->Status->Panel(QStringLiteral("col"));
    Panel.SetText(QStringLiteral("12"));
    HandlePending();
    // Shown on the first screen, then on the other.
    QCOMPARE(Window->backingStore()->handle()->toImage().size(), Window->size());
    Window->move(Other->geometry().topLeft() + QPoint(20, 20));
    QTRY_COMPARE(Window->screen(), Other);
    QTRY_COMPARE(Window->devicePixelRatio(), Other->devicePixelRatio());
    HandlePending();
    platform::PanelLabel *Shown = Panel.Widget();
    QLabel Plain(Shown->Text(), Window->Status);
    Plain.setFrameStyle(Shown->frameStyle());
    Plain.setTextFormat(Qt::PlainText);
    Plain.setAutoFillBackground(true);
    Plain.setContentsMargins(Shown->contentsMargins());
    Plain.setGeometry(Shown->geometry());
    const QImage Expected = Plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // What the window shows where the panel stands, in the screen's pixels:
    // the window's own picture, as the platform shows it.
    const qreal Ratio = Other->devicePixelRatio();
    const QRect Where(Shown->mapTo(Window, QPoint(0, 0)) * Ratio, Shown->size() * Ratio);
    const QImage Seen = Window->backingStore()->handle()->toImage().copy(Where).convertToFormat(
        QImage::Format_RGB32);
    QCOMPARE(Seen.size(), Expected.size());
    QVERIFY(Seen == Expected);
}

SCRIVLO_TEST_MAIN(tst_statuslayout)
#include "tst_statuslayout.moc"

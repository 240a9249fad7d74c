#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/controls/twips.h"
#include "testmain.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using platform::TwipsToRect;

class tst_window : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startState();
    void designSettings();
    void toolbarEntries();
    void toolbarImagesAreDrawn();
    void imagesAtOtherRatiosAreScaled();
    void maskColourIsTransparent();
    void panels();
    void smallestWindowShowsEverything_data();
    void smallestWindowShowsEverything();
    void buttonClickReachesHandler();

private:
    fTextEdit *Window = nullptr;
};

void tst_window::init() {
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
}

void tst_window::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_window::startState() {
    QCOMPARE(Window->windowTitle(), QStringLiteral("Scrivlo / New document"));
    QCOMPARE(Window->FileName(), QStringLiteral("New document"));
    QCOMPARE(Window->txtText->Text(), QString());
    QCOMPARE(Window->IsChanged(), false);
    QCOMPARE(Window->HScrollPos(), 0);
    QCOMPARE(Window->size(), QSize(505, 307));
    QCOMPARE(Window->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    QVERIFY(!Window->windowIcon().isNull());
    // Start-up makes nothing the window does not show: no dialog waits in
    // the background, and the one window of its own is the editor's.
    QWidgetList Own;
    for (QWidget *TopLevel : QApplication::topLevelWidgets())
        if (TopLevel->parentWidget() == nullptr)
            Own << TopLevel;
    QCOMPARE(Own, QWidgetList({Window}));
    QVERIFY(Window->findChildren<QDialog *>().isEmpty());
    const QRect Screen = Window->screen()->availableGeometry();
    QVERIFY(qAbs(Window->geometry().center().x() - Screen.center().x()) <= 1);
    QVERIFY(qAbs(Window->geometry().center().y() - Screen.center().y()) <= 1);
}

// What the design's twips come to on the screen, 15 to a pixel: the bars
// along the left and bottom edges, the text area beside the tool bar and
// under the ruler, drawn without a frame, its scroll bars shown even with
// nothing to scroll, and the window's bold font in the panels' captions.
void tst_window::designSettings() {
    QCOMPARE(Window->Toolbar->geometry(), QRect(0, 0, 26, 307 - 17));
    QCOMPARE(Window->Status->geometry(), QRect(0, 307 - 17, 505, 17));
    QCOMPARE(Window->picRuler->y(), 2);
    QCOMPARE(Window->txtText->x(), 26);
    QVERIFY(Window->txtText->horizontalScrollBar()->isVisible());
    QVERIFY(Window->txtText->verticalScrollBar()->isVisible());
    // The text area's background reaches its own corner: no frame line.
    const QImage Shot = Window->grab().toImage();
    const QColor Base = Window->txtText->palette().color(QPalette::Base);
    const QPoint Corner = Window->txtText->geometry().topLeft();
    // The caret stands at the top of the first column.
    QCOMPARE(Shot.pixelColor(Corner + QPoint(4, 0)), Base);
    QCOMPARE(Shot.pixelColor(Corner + QPoint(0, 40)), Base);
    QVERIFY(Shot.pixelColor(Corner + QPoint(-1, 40)) != Base);
    // "Row", in the window's font.
    const QFontInfo Caption(Window->Status->Panels()[2].Widget()->font());
    QVERIFY(Caption.bold());
    QCOMPARE(Caption.pointSizeF(), 8.25);
    QVERIFY(!QFontInfo(Window->txtText->font()).bold());
    QVERIFY(!QFontInfo(Window->picRuler->font()).bold());
}

void tst_window::toolbarEntries() {
    struct Entry {
        const char *Key, *Tip, *Name;
    };
    const Entry Expected[] = {
        {"new", "New file", "New"},    {nullptr, nullptr, nullptr},
        {"open", "Open file", "Open"}, {nullptr, nullptr, nullptr},
        {"save", "Save file", "Save"}, {"saveas", "Save file As", "Save As"},
        {nullptr, nullptr, nullptr},   {"print", "Print file", "Print"},
    };
    // The bar's entries as the user meets them, top to bottom: each button
    // found by its key, with its tip and its name (its image: below).
    const QList<QAction *> Actions = Window->Toolbar->actions();
    QCOMPARE(Actions.size(), 8);
    for (int i = 0; i < 8; ++i) {
        const QAction *Action = Actions[i];
        if (Expected[i].Key == nullptr) {
            QVERIFY2(Action->isSeparator(), qPrintable(QString::number(i)));
            QVERIFY(Action->toolTip().isEmpty() && Action->icon().isNull());
            continue;
        }
        QVERIFY(!Action->isSeparator());
        QCOMPARE(Window->Toolbar->widgetForAction(const_cast<QAction *>(Action))->objectName(),
                 QLatin1String(Expected[i].Key));
        QCOMPARE(Action->toolTip(), QLatin1String(Expected[i].Tip));
        auto *Widget = Window->Toolbar->findChild<QToolButton *>(QLatin1String(Expected[i].Key));
        QCOMPARE(Window->Toolbar->widgetForAction(const_cast<QAction *>(Action)), Widget);
        QVERIFY(Widget != nullptr);
        QCOMPARE(Widget->toolTip(), QLatin1String(Expected[i].Tip));
        QCOMPARE(Widget->accessibleName(), QLatin1String(Expected[i].Name));
        QVERIFY(Widget->isVisible());
        QCOMPARE(Widget->iconSize(), QSize(16, 16));
        QVERIFY(Window->Toolbar->rect().contains(Widget->geometry()));
    }
}

namespace {

// Source drawn at Pixels as the screen's premultiplied surface draws it.
QImage Drawn(const QString &Source, QSize Pixels) {
    QImage Image(Pixels, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QSvgRenderer Renderer(Source);
    if (!Renderer.isValid())
        return QImage();
    QPainter Painter(&Image);
    Renderer.render(&Painter);
    return Image;
}

QImage Premultiplied(const QPixmap &Pix) {
    return Pix.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void tst_window::toolbarImagesAreDrawn() {
    // Each button's icon draws something at 16 px and at twice the pixel
    // ratio (a missing drawing leaves them blank), the mask colour comes out
    // transparent, no two are alike, and each is the SVG artwork of its
    // image drawn at that size in device pixels, not a smaller drawing
    // scaled up.
    QList<QImage> Seen;
    // Each button's image is keyed as the button.
    for (const QString Key : {"new", "open", "save", "saveas", "print"}) {
        const QIcon Shown = Window->Toolbar->findChild<QToolButton *>(Key)->icon();
        for (qreal Ratio : {1.0, 2.0}) {
            const QPixmap Pix = Shown.pixmap(QSize(16, 16), Ratio);
            QCOMPARE(Pix.size(), QSize(16, 16) * Ratio);
            const QImage Image = Pix.toImage().convertToFormat(QImage::Format_ARGB32);
            int Drawn = 0, Mask = 0;
            for (int y = 0; y < Image.height(); ++y)
                for (int x = 0; x < Image.width(); ++x) {
                    const QRgb P = Image.pixel(x, y);
                    Drawn += qAlpha(P) > 0;
                    Mask += qAlpha(P) == 255 && (P & 0xFFFFFF) == 0xC0C0C0;
                }
            QVERIFY2(Drawn > Image.width() * Image.height() / 8, qPrintable(Key));
            QCOMPARE(Mask, 0);
            QPixmap Artwork = QPixmap::fromImage(
                ::Drawn(QStringLiteral(":/artwork/%1.svg").arg(Key), Pix.size()));
            Artwork.setMask(Artwork.createMaskFromColor(QColor(0xC0, 0xC0, 0xC0)));
            QVERIFY2(Premultiplied(Pix) == Premultiplied(Artwork), qPrintable(Key));
            if (Ratio == 1.0) {
                QVERIFY2(!Seen.contains(Image), qPrintable(Key));
                Seen << Image;
            }
        }
    }
    QCOMPARE(Seen.size(), 5);
    // The window icon is its SVG artwork drawn at each size a window system
    // is offered and at twice the pixel ratio: a smaller drawing scaled up
    // would blur.
    const QIcon Icon = Window->windowIcon();
    QCOMPARE(Icon.availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32), QSize(48, 48)}));
    for (int Size : {32, 48}) {
        for (qreal Ratio : {1.0, 2.0}) {
            const QSize Pixels = QSize(Size, Size) * Ratio;
            const QImage Shown = Premultiplied(Icon.pixmap(QSize(Size, Size), Ratio));
            QCOMPARE(Shown.size(), Pixels);
            const QImage Artwork = Drawn(QStringLiteral(":/artwork/scrivlo.svg"), Pixels);
            QVERIFY(!Artwork.isNull());
            QVERIFY(Shown == Artwork);
            int Opaque = 0;
            for (int y = 0; y < Shown.height(); ++y)
                for (int x = 0; x < Shown.width(); ++x)
                    Opaque += qAlpha(Shown.pixel(x, y)) == 255;
            QVERIFY(Opaque > Shown.width() * Shown.height() / 2);
        }
    }
    // At 16 px, as title bars and task lists show it, the window icon is the
    // drawing made for that size, not the larger one scaled down; at twice
    // the pixel ratio it is the larger one drawn at 32 px.
    const QImage Small = Premultiplied(Icon.pixmap(QSize(16, 16), 1.0));
    QVERIFY(Small == Drawn(QStringLiteral(":/artwork/scrivlo-16.svg"), QSize(16, 16)));
    const QImage SmallTwice = Premultiplied(Icon.pixmap(QSize(16, 16), 2.0));
    QVERIFY(SmallTwice == Drawn(QStringLiteral(":/artwork/scrivlo.svg"), QSize(32, 32)));
}

void tst_window::imagesAtOtherRatiosAreScaled() {
    // A pixel ratio with no drawing of its own, 1.5 say, shows the smallest
    // larger drawing scaled down, at the size asked for.
    const QPixmap Pix = Window->Images->Icon(QStringLiteral("save")).pixmap(QSize(16, 16), 1.5);
    QCOMPARE(Pix.size(), QSize(24, 24));
    const QImage Larger = Drawn(QStringLiteral(":/artwork/save.svg"), QSize(32, 32));
    QVERIFY(Premultiplied(Pix) ==
            Larger.scaled(QSize(24, 24), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The window icon, drawn at 48, 64 and 96 px among others, shows its
    // 48 px drawing at 40.
    const QPixmap Icon = Window->windowIcon().pixmap(QSize(32, 32), 1.25);
    QCOMPARE(Icon.size(), QSize(40, 40));
    QVERIFY(Premultiplied(Icon) ==
            Drawn(QStringLiteral(":/artwork/scrivlo.svg"), QSize(48, 48))
                .scaled(QSize(40, 40), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void tst_window::maskColourIsTransparent() {
    // The window's list has a mask colour its images do not use; one that
    // "new" uses, the white of its page, comes out transparent where the
    // artwork shows it, and only there.
    platform::ImageList White(Window, 16, 16, QColor(Qt::white));
    White.Add(QStringLiteral("new"), QStringLiteral("new"));
    const QImage Shown = White.Icon(QStringLiteral("new"))
                             .pixmap(QSize(16, 16), 1.0)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    const QImage Artwork = Drawn(QStringLiteral(":/artwork/new.svg"), QSize(16, 16))
                               .convertToFormat(QImage::Format_ARGB32);
    int Masked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool IsWhite = Artwork.pixel(x, y) == qRgba(255, 255, 255, 255);
            Masked += IsWhite;
            QCOMPARE(qAlpha(Shown.pixel(x, y)) == 0, IsWhite || qAlpha(Artwork.pixel(x, y)) == 0);
        }
    QVERIFY(Masked > 16);
}

void tst_window::panels() {
    const QList<platform::StatusPanel> &Panels = Window->Status->Panels();
    const QStringList Keys = {"", "modified", "", "row", "", "col"};
    const QStringList Texts = {"", "", "Row", "", "Col", ""};
    const QList<int> MinWidths = {1440, 800, 400, 300, 400, 300};
    QCOMPARE(Panels.size(), 6);
    int Right = 0;
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(Panels[i].Key(), Keys[i]);
        QCOMPARE(Panels[i].Text(), Texts[i]);
        QVERIFY(Panels[i].Widget()->width() >= platform::TwipsToPixels(MinWidths[i]));
        QVERIFY(Panels[i].Widget()->x() >= Right);
        Right = Panels[i].Widget()->geometry().right();
    }
    // The filler pushes the others to the right edge, and keeps doing so.
    QVERIFY(Window->Status->width() - Right <= 3);
    Window->resize(800, 400);
    QTRY_VERIFY(Window->Status->width() - Panels[5].Widget()->geometry().right() <= 3);
    QVERIFY(Panels[0].Widget()->width() > platform::TwipsToPixels(1440));
    // A key no panel has is written nowhere, and the program goes on.
    Window->Status->Panel(QStringLiteral("rows")).SetText(QStringLiteral("7"));
    QCOMPARE(Window->Status->Panel(QStringLiteral("rows")).Text(), QString());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(Panels[i].Text(), Texts[i]);
}

void tst_window::smallestWindowShowsEverything_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Row");
    QTest::addColumn<QString>("Col");
    // The longest column number the size limit allows, and "Modified".
    QTest::newRow("longest column") << QString(fTextEdit::MaxText - 3, u'x') << "1"
                                    << "29998";
    // Row and column both of five digits, within the limit too.
    QTest::newRow("five-digit row and column")
        << QStringLiteral("\r\n").repeated(9999) + QString(9999, u'x') << "10000"
        << "10000";
}

void tst_window::smallestWindowShowsEverything() {
    QFETCH(QString, Text);
    Window->txtText->SetText(Text);
    QTest::keyClick(Window->txtText, Qt::Key_End, Qt::ControlModifier);
    QTEST(Window->Status->Panel(QStringLiteral("row")).Text(), "Row");
    QTEST(Window->Status->Panel(QStringLiteral("col")).Text(), "Col");
    Window->resize(120, 90);
    QTRY_COMPARE(Window->size(), Window->minimumSize());
    QVERIFY(Window->width() < 505 && Window->height() < 307);
    // Every button in the bar, none folded into its extension menu.
    const QRect Bar = Window->Toolbar->rect();
    for (const QString Key : {"new", "open", "save", "saveas", "print"}) {
        const QToolButton *Widget = Window->Toolbar->findChild<QToolButton *>(Key);
        QVERIFY2(Widget->isVisible() && Bar.contains(Widget->geometry()), qPrintable(Key));
    }
    // Qt's tool bar shows the button of that menu (">>") only when it folds.
    const auto *Extension = Window->Toolbar->findChild<QToolButton *>("qt_toolbar_ext_button");
    QVERIFY(Extension != nullptr);
    QVERIFY2(!Extension->isVisible(), "the bar folds buttons into its menu");
    // Every panel in the bar, its text whole within its frame and half an
    // "x" off it on either side, as a label shows it.
    const QRect Status = Window->Status->rect();
    for (const platform::StatusPanel &Panel : Window->Status->Panels()) {
        const QWidget *Label = Panel.Widget();
        QVERIFY2(Status.contains(Label->geometry()), qPrintable(Panel.Text()));
        const QFontMetrics Metrics = Label->fontMetrics();
        const int Needed = Metrics.horizontalAdvance(Panel.Text()) +
                           Metrics.horizontalAdvance(QLatin1Char('x')) +
                           Label->contentsMargins().left() + Label->contentsMargins().right();
        QVERIFY2(Label->width() >= Needed, qPrintable(Panel.Text()));
    }
}

void tst_window::buttonClickReachesHandler() {
    // The commands behind the buttons show their dialogs: the Save As
    // dialog is cancelled and the print notice closed.
    DialogCatcher Catcher;
    Catcher.Expect([](QDialog *Dialog) { Dialog->reject(); });
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QStringList Keys;
    connect(Window->Toolbar, &platform::ToolBar::ButtonClick, this,
            [&Keys](const platform::Button &Button) { Keys << Button.Key; });
    for (const char *Key : {"saveas", "new", "print"})
        QTest::mouseClick(Window->Toolbar->findChild<QToolButton *>(Key), Qt::LeftButton);
    QCOMPARE(Keys, QStringList({"saveas", "new", "print"}));
    QCOMPARE(Catcher.Dialogs.size(), 2);
    QCOMPARE(Catcher.Unexpected, 0);
}

SCRIVLO_TEST_MAIN(tst_window)
#include "tst_window.moc"

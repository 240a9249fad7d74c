#pragma once

#include "platform/controls/picturebox_moves.h"
#include "platform/controls/twips.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace platform {

// One text printed on a picture box: where it starts (twips, from the
// surface's top left corner to the text's top left corner) and in what
// colour.
struct PrintedText {
    double X;
    double Y;
    QString Text;
    QColor Color;

    bool operator==(const PrintedText &) const = default;
};

// A drawing surface for text output. Drawing behaves as if it went straight
// to the screen: the surface shows what was printed since the last clear.
// A paint the surface needs for its own sake (shown, uncovered, grabbed)
// raises Paint so that the owner can draw it all again; one that shows what
// was just printed does not, the prints being there already. Each text is
// shaped and measured once and kept for the next paints, and printing again
// exactly what the surface already shows asks for no paint. Prints that are
// the ones shown moved sideways by whole pixels scroll the surface, as Qt
// scrolls a widget: only the strip the move uncovers is painted.
//
// The part of the surface that bars docked on the window's left edge would
// cover is no part of the widget: the widget starts right of them and draws
// the surface shifted, so that no paint of it repaints the bars too and Qt
// may scroll it without repainting it whole.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *Parent = nullptr);

    // The surface's geometry in twips, the covered part included.
    double Left() const { return PixelsToTwips(Placed.x()); }
    double Top() const { return PixelsToTwips(Placed.y()); }
    double Width() const { return PixelsToTwips(Placed.width()); }
    double Height() const { return PixelsToTwips(Placed.height()); }
    void Move(double Left, double Top, double Width, double Height);
    void SetLeft(double Left) { Move(Left, Top(), Width(), Height()); }
    void SetTop(double Top) { Move(Left(), Top, Width(), Height()); }
    void SetWidth(double Width) { Move(Left(), Top(), Width, Height()); }
    void SetHeight(double Height) { Move(Left(), Top(), Width(), Height); }

    void SetBackColor(QColor Color);
    void SetForeColor(QColor Color);
    QString FontName() const { return FontPending ? AskedFontName : font().family(); }
    double FontSize() const { return FontPending ? AskedFontSize : font().pointSizeF(); }
    void SetFont(const QString &Name, double Size);

    // The drawing width inside the border, in twips; the surface has none.
    double InnerWidth() const { return Width(); }

    // Width of Text, and the height of one line of it, in the current font,
    // in twips. Either first looks up a font asked for and not yet made.
    double TextWidth(const QString &Text);
    double TextHeight(const QString &Text);

    double CurrentX() const { return PosX; }
    double CurrentY() const { return PosY; }
    void SetCurrentX(double X) { PosX = X; }
    void SetCurrentY(double Y) { PosY = Y; }

    // Fills the surface with its back colour and moves the drawing position
    // to (0, 0).
    void Cls();
    // Draws Text at the drawing position in the fore colour, without filling
    // its background, then moves the position to the start of the next line.
    void Print(const QString &Text);
    // What was printed since the last clear, in order.
    const QList<PrintedText> &Printed() const { return Output; }

signals:
    void Paint();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    // The glyphs of one text in one of the fonts that draw it, placed as
    // drawing the text with its top left corner at (0, 0) would place them.
    struct Glyphs {
        QRawFont Font;
        QList<quint32> Indexes;
        QList<QPointF> Positions;
    };

    // A text's glyphs, and the pixel columns, from its drawing position,
    // that its glyphs may colour.
    struct ShapedText {
        QList<Glyphs> Runs;
        int InkLeft = 0;
        int InkRight = 0;
    };

    void ShowPrintedSoon();
    void ShowPrinted();
    std::optional<Glyphs> PlainGlyphs(const QString &Text);
    const ShapedText &Shaped(const QString &Text);
    InkSpan Inked(const PrintedText &Entry);
    const QList<InkSpan> &OutputInk();
    void DrawPrinted(QPainter &Painter, const QList<InkSpan> &Spans, int From, int To);

    // Where the surface stands, in the window's pixels, and how far right of
    // its left edge the widget starts.
    QRect Placed;
    int Covered = 0;
    // The window whose docked bars the covered part was measured against.
    const QWidget *Bars = nullptr;

    // Measuring with the current font: every print asks for a line height.
    QFontMetricsF Metrics;
    double LineHeight;
    QColor ForeColor;
    QList<PrintedText> Output;
    // Where each print's ink is, found as it is printed; found again for
    // them all once the font or the covered part changed.
    QList<InkSpan> OutputSpans;
    bool SpansStale = false;
    double PosX = 0;
    double PosY = 0;
    bool Painting = false;
    // What the widget shows, or is about to show once the paints asked for
    // are done, and where its ink is; whether a comparison with it is
    // already on its way; and the part of the widget painted to show the
    // prints, which raises no Paint.
    QList<PrintedText> Shown;
    QList<InkSpan> ShownSpans;
    bool CheckPending = false;
    // The last move Qt made of the pixels shown: typing past the edge moves
    // them alike key after key.
    int LastMove = 0;
    QRegion Asked;
    bool Resized = false;
    QHash<QString, ShapedText> ShapedTexts;
    // The current font's glyphs, where it is fixed-pitch: an invalid one
    // where it is not; none until a text is shaped.
    std::optional<QRawFont> PlainFont;
    // The last text looked up: most prints repeat the one before.
    QString LastShapedText;
    const ShapedText *LastShape = nullptr;
    QHash<QString, double> TextWidths;
    // What SetFont was last asked for: the ruler asks for its font again on
    // every drawing.
    QString AskedFontName;
    double AskedFontSize = 0;
    bool SettingFont = false;
    // A font asked for is looked up only once something is measured, printed
    // or painted with it: the design's font, which the first drawing of the
    // ruler replaces, is then never looked up at all.
    bool FontPending = false;
    void ApplyFont();
};

} // namespace platform

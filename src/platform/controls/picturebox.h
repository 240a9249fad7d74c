#pragma once

#include "platform/controls/twips.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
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
// was just printed does not, the prints being there already. Prints that
// change what the surface shows repaint it; printing again exactly what it
// already shows asks for no paint.
//
// Text is drawn as the design's surface drew it, unsmoothed: every pixel of
// a glyph is the fore colour or untouched. A vertical bar is drawn as the
// rule it stands for: whole device pixels, one logical pixel wide at most,
// starting on the middle of its cell, which for the ruler is the boundary
// between two columns of the text.
class PictureBox : public TwipsGeometry<QWidget> {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *Parent = nullptr);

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

    void SetCurrentX(double X) { PosX = X; }
    void SetCurrentY(double Y) { PosY = Y; }

    // Fills the surface with its back colour and moves the drawing position
    // to (0, 0).
    void Cls();
    // Draws Text at the drawing position in the fore colour, without filling
    // its background, then moves the position to the start of the next line.
    void Print(const QString &Text);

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

    // A text's glyphs, and the rules that stand for its vertical bars: each
    // the middle of the bar's cell and the bar's top and bottom.
    struct ShapedText {
        QList<Glyphs> Runs;
        QList<QPointF> RuleTops;
        double RuleHeight = 0;
    };

    void ShowPrintedSoon();
    void ShowPrinted();
    std::optional<ShapedText> PlainShape(const QString &Text);
    const ShapedText &Shaped(const QString &Text);
    void DrawPrinted(QPainter &Painter);

    // Measuring with the current font: every print asks for a line height.
    QFontMetricsF Metrics;
    double LineHeight;
    QColor ForeColor;
    QList<PrintedText> Output;
    double PosX = 0;
    double PosY = 0;
    bool Painting = false;
    // What the widget shows, or is about to show once the paint asked for is
    // done; whether a comparison with it is already on its way; and the part
    // of the widget asked to be painted to show the prints, whose paint
    // raises no Paint.
    QList<PrintedText> Shown;
    bool CheckPending = false;
    QRegion PrintsAsked;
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

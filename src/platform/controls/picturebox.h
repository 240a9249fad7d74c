#pragma once

#include "platform/controls/twips.h"

#include <QColor>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QWidget>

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
// to the screen: the surface shows what was printed since the last clear,
// and every paint raises Paint so that the owner can draw it all again.
// Each text is shaped and measured once and kept for the next paints, and
// printing again exactly what the surface already shows asks for no paint.
class PictureBox : public TwipsGeometry<QWidget> {
    Q_OBJECT

public:
    explicit PictureBox(QWidget *Parent = nullptr);

    void SetBackColor(QColor Color);
    void SetForeColor(QColor Color);
    QString FontName() const { return font().family(); }
    double FontSize() const { return font().pointSizeF(); }
    void SetFont(const QString &Name, double Size);

    // The drawing area inside the border, in twips; the surface has none.
    double InnerWidth() const { return Width(); }
    double InnerHeight() const { return Height(); }

    // Width of Text, and the height of one line of it, in the current font,
    // in twips.
    double TextWidth(const QString &Text) const;
    double TextHeight(const QString &Text) const;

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

private:
    // The glyphs of one text in one of the fonts that draw it, placed as
    // drawing the text with its top left corner at (0, 0) would place them.
    struct Glyphs {
        QRawFont Font;
        QList<quint32> Indexes;
        QList<QPointF> Positions;
    };

    void Changed();
    void ShowPrinted();
    const QList<Glyphs> &Shaped(const QString &Text);

    // Measuring with the current font: every print asks for a line height.
    QFontMetricsF Metrics;
    double LineHeight;
    QColor ForeColor;
    QList<PrintedText> Output;
    double PosX = 0;
    double PosY = 0;
    bool Painting = false;
    // What the last whole paint drew, and whether a comparison with it is
    // already on its way.
    QList<PrintedText> Shown;
    bool CheckPending = false;
    QHash<QString, QList<Glyphs>> ShapedTexts;
    mutable QHash<QString, double> TextWidths;
    // What SetFont was last asked for: the ruler asks for its font again on
    // every drawing.
    QString AskedFontName;
    double AskedFontSize = 0;
    bool SettingFont = false;
};

} // namespace platform

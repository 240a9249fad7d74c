#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace platform {

PictureBox::PictureBox(QWidget *Parent) : TwipsGeometry<QWidget>(Parent) {
    // What it shows is drawn, not text a tool could read: an image.
    SetAccessibleRole(this, QAccessible::Graphic);
    setAutoFillBackground(true);
}

void PictureBox::SetBackColor(QColor Color) {
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, Color);
    setPalette(Palette);
}

void PictureBox::SetForeColor(QColor Color) {
    ForeColor = Color;
}

void PictureBox::SetFont(const QString &Name, double Size) {
    const QFont Font = MakeFont(Name, Size);
    // A font change repaints the surface; setting the font it already has
    // from within a paint must not ask for yet another paint.
    if (Font == font())
        return;
    setFont(Font);
}

double PictureBox::TextWidth(const QString &Text) const {
    return PixelsToTwips(QFontMetricsF(font()).horizontalAdvance(Text));
}

double PictureBox::TextHeight(const QString &Text) const {
    Q_UNUSED(Text);
    return PixelsToTwips(QFontMetricsF(font()).height());
}

void PictureBox::Cls() {
    Output.clear();
    PosX = 0;
    PosY = 0;
    Changed();
}

void PictureBox::Print(const QString &Text) {
    Output.append({PosX, PosY, Text, ForeColor});
    PosX = 0;
    PosY += TextHeight(Text);
    Changed();
}

// Outside a paint the surface must show the change soon; inside one, the
// paint itself draws what was printed, and asking for another paint would
// raise Paint again without end.
void PictureBox::Changed() {
    if (!Painting)
        update();
}

void PictureBox::paintEvent(QPaintEvent *) {
    Painting = true;
    emit Paint();
    Painting = false;
    QPainter Painter(this);
    Painter.setFont(font());
    const qreal Ascent = QFontMetricsF(font()).ascent();
    for (const PrintedText &Entry : Output) {
        Painter.setPen(Entry.Color);
        Painter.drawText(QPointF(TwipsToPixels(Entry.X), TwipsToPixels(Entry.Y) + Ascent),
                         Entry.Text);
    }
}

} // namespace platform

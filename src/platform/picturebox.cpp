#include "picturebox.h"

#include "fonts.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

namespace platform {

PictureBox::PictureBox(QWidget *Parent) : TwipsGeometry<QWidget>(Parent), Metrics(font()) {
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
    return PixelsToTwips(Metrics.horizontalAdvance(Text));
}

double PictureBox::TextHeight(const QString &Text) const {
    Q_UNUSED(Text);
    return PixelsToTwips(Metrics.height());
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
// raise Paint again without end. A clear and the prints after it come one
// at a time, so whether the surface must change is decided once they are
// done, when control is back in the event loop.
void PictureBox::Changed() {
    if (Painting || CheckPending)
        return;
    CheckPending = true;
    QMetaObject::invokeMethod(this, &PictureBox::ShowPrinted, Qt::QueuedConnection);
}

void PictureBox::ShowPrinted() {
    CheckPending = false;
    if (Output != Shown)
        update();
}

const QStaticText &PictureBox::Shaped(const QString &Text) {
    auto Found = ShapedTexts.find(Text);
    if (Found == ShapedTexts.end()) {
        QStaticText Static(Text);
        Static.setTextFormat(Qt::PlainText);
        Static.prepare(QTransform(), font());
        Found = ShapedTexts.insert(Text, Static);
    }
    return *Found;
}

void PictureBox::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::FontChange) {
        Metrics = QFontMetricsF(font());
        ShapedTexts.clear();
        Shown.clear();
    }
    TwipsGeometry<QWidget>::changeEvent(Event);
}

void PictureBox::paintEvent(QPaintEvent *Event) {
    Painting = true;
    emit Paint();
    Painting = false;
    QPainter Painter(this);
    Painter.setFont(font());
    for (const PrintedText &Entry : Output) {
        Painter.setPen(Entry.Color);
        Painter.drawStaticText(QPointF(TwipsToPixels(Entry.X), TwipsToPixels(Entry.Y)),
                               Shaped(Entry.Text));
    }
    // Only a paint of the whole surface leaves all of it showing Output.
    if (Event->rect().contains(rect()))
        Shown = Output;
    else
        Shown.clear();
}

} // namespace platform

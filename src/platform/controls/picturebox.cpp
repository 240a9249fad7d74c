#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace platform {

PictureBox::PictureBox(QWidget *Parent)
    : TwipsGeometry<QWidget>(Parent), Metrics(font()), LineHeight(PixelsToTwips(Metrics.height())) {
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
    // The same name and size make the same font: it is made again only when
    // they change, or when the font was changed some other way.
    if (Name == AskedFontName && Size == AskedFontSize)
        return;
    const QFont Font = MakeFont(Name, Size);
    // A font change repaints the surface; setting the font it already has
    // from within a paint must not ask for yet another paint.
    if (Font != font()) {
        SettingFont = true;
        setFont(Font);
        SettingFont = false;
    }
    AskedFontName = Name;
    AskedFontSize = Size;
}

double PictureBox::TextWidth(const QString &Text) const {
    auto Found = TextWidths.constFind(Text);
    if (Found == TextWidths.constEnd())
        Found = TextWidths.insert(Text, PixelsToTwips(Metrics.horizontalAdvance(Text)));
    return *Found;
}

double PictureBox::TextHeight(const QString &Text) const {
    Q_UNUSED(Text);
    return LineHeight;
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

// The glyphs of Text in the current font; shaped once.
const QList<PictureBox::Glyphs> &PictureBox::Shaped(const QString &Text) {
    auto Found = ShapedTexts.constFind(Text);
    if (Found == ShapedTexts.constEnd()) {
        QTextLayout Layout(Text, font());
        QTextOption Option;
        Option.setWrapMode(QTextOption::NoWrap);
        Layout.setTextOption(Option);
        Layout.beginLayout();
        const QTextLine Line = Layout.createLine();
        Layout.endLayout();
        // The line's baseline where a text drawn at its top left corner has
        // it: one ascent of the font down.
        const qreal Shift = Line.isValid() ? Metrics.ascent() - Line.ascent() : 0;
        QList<Glyphs> Runs;
        for (const QGlyphRun &Run : Layout.glyphRuns()) {
            Glyphs Placed{Run.rawFont(), Run.glyphIndexes(), Run.positions()};
            for (QPointF &Position : Placed.Positions)
                Position.ry() += Shift;
            Runs.append(Placed);
        }
        Found = ShapedTexts.insert(Text, Runs);
    }
    return *Found;
}

void PictureBox::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::FontChange) {
        Metrics = QFontMetricsF(font());
        LineHeight = PixelsToTwips(Metrics.height());
        ShapedTexts.clear();
        TextWidths.clear();
        Shown.clear();
        if (!SettingFont)
            AskedFontName.clear();
    }
    TwipsGeometry<QWidget>::changeEvent(Event);
}

// The prints are drawn in order, but all glyphs of a run of prints in one
// colour go to the painter at once: one call per font and colour instead of
// one per print.
void PictureBox::paintEvent(QPaintEvent *Event) {
    Painting = true;
    emit Paint();
    Painting = false;
    QPainter Painter(this);
    QList<Glyphs> Batch;
    auto DrawBatch = [&Painter, &Batch] {
        for (const Glyphs &Gathered : std::as_const(Batch)) {
            QGlyphRun Run;
            Run.setRawFont(Gathered.Font);
            Run.setGlyphIndexes(Gathered.Indexes);
            Run.setPositions(Gathered.Positions);
            Painter.drawGlyphRun(QPointF(0, 0), Run);
        }
        Batch.clear();
    };
    QColor BatchColor;
    for (const PrintedText &Entry : std::as_const(Output)) {
        if (Entry.Color != BatchColor) {
            DrawBatch();
            BatchColor = Entry.Color;
            Painter.setPen(Entry.Color);
        }
        const QPointF Offset(TwipsToPixels(Entry.X), TwipsToPixels(Entry.Y));
        for (const Glyphs &Run : Shaped(Entry.Text)) {
            auto Same = std::find_if(Batch.begin(), Batch.end(), [&Run](const Glyphs &Other) {
                return Other.Font == Run.Font;
            });
            if (Same == Batch.end()) {
                Same = Batch.insert(Batch.end(), Glyphs{Run.Font, {}, {}});
                Same->Indexes.reserve(Output.size());
                Same->Positions.reserve(Output.size());
            }
            Same->Indexes.append(Run.Indexes);
            for (const QPointF &Position : Run.Positions)
                Same->Positions.append(Position + Offset);
        }
    }
    DrawBatch();
    // Only a paint of the whole surface leaves all of it showing Output.
    if (Event->rect().contains(rect()))
        Shown = Output;
    else
        Shown.clear();
}

} // namespace platform

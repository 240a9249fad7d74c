#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

PictureBox::PictureBox(QWidget *Parent)
    : TwipsGeometry<QWidget>(Parent), Metrics(font()), LineHeight(PixelsToTwips(Metrics.height())) {
    // What it shows is drawn, not text a tool could read: an image.
    SetAccessibleRole(this, QAccessible::Graphic);
    // Every paint covers the whole surface, the back colour included.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    AskedFontName = Name;
    AskedFontSize = Size;
    FontPending = true;
}

void PictureBox::ApplyFont() const {
    if (!FontPending)
        return;
    auto *Self = const_cast<PictureBox *>(this);
    Self->FontPending = false;
    const QFont Font = MakeFont(AskedFontName, AskedFontSize);
    // A font change repaints the surface; setting the font it already has
    // from within a paint must not ask for yet another paint.
    if (Font != font()) {
        Self->SettingFont = true;
        Self->setFont(Font);
        Self->SettingFont = false;
    }
}

double PictureBox::TextWidth(const QString &Text) const {
    ApplyFont();
    auto Found = TextWidths.constFind(Text);
    if (Found == TextWidths.constEnd())
        Found = TextWidths.insert(Text, PixelsToTwips(Metrics.horizontalAdvance(Text)));
    return *Found;
}

double PictureBox::TextHeight(const QString &Text) const {
    Q_UNUSED(Text);
    ApplyFont();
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
const PictureBox::ShapedText &PictureBox::Shaped(const QString &Text) {
    if (LastShape != nullptr && Text == LastShapedText)
        return *LastShape;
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
        ShapedText Result;
        QRectF Ink;
        for (const QGlyphRun &Run : Layout.glyphRuns()) {
            Glyphs Placed{Run.rawFont(), Run.glyphIndexes(), Run.positions()};
            for (qsizetype i = 0; i < Placed.Positions.size(); ++i) {
                Placed.Positions[i].ry() += Shift;
                Ink |= Placed.Font.boundingRect(Placed.Indexes.value(i))
                           .translated(Placed.Positions[i]);
            }
            Result.Runs.append(Placed);
        }
        // Smoothing may colour a pixel or two beyond the outline.
        Result.InkLeft = static_cast<int>(std::floor(Ink.left())) - 2;
        Result.InkRight = static_cast<int>(std::ceil(Ink.right())) + 2;
        Found = ShapedTexts.insert(Text, Result);
    }
    LastShapedText = Text;
    LastShape = &*Found;
    return *Found;
}

QList<PictureBox::Span> PictureBox::InkSpans(const QList<PrintedText> &Prints) {
    QList<Span> Spans;
    Spans.reserve(Prints.size());
    for (const PrintedText &Entry : Prints) {
        const ShapedText &Shape = Shaped(Entry.Text);
        const int X = TwipsToPixels(Entry.X);
        Spans.append({X + Shape.InkLeft, X + Shape.InkRight});
    }
    return Spans;
}

void PictureBox::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::FontChange) {
        Metrics = QFontMetricsF(font());
        LineHeight = PixelsToTwips(Metrics.height());
        ShapedTexts.clear();
        LastShape = nullptr;
        TextWidths.clear();
        Shown.clear();
        PictureValid = false;
        // A font set on the surface some other way takes the place of the
        // one asked for; one that comes from the window does not.
        if (!SettingFont && testAttribute(Qt::WA_SetFont)) {
            AskedFontName.clear();
            FontPending = false;
        }
    }
    if (Event->type() == QEvent::PaletteChange)
        PictureValid = false;
    TwipsGeometry<QWidget>::changeEvent(Event);
}

// The prints that may colour the pixel columns From to To - 1 are drawn in
// order, but all glyphs of a run of prints in one colour go to the painter
// at once: one call per font and colour instead of one per print.
void PictureBox::DrawPrinted(QPainter &Painter, const QList<Span> &Spans, int From, int To) {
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
    for (qsizetype i = 0; i < Output.size(); ++i) {
        if (Spans[i].To <= From || Spans[i].From >= To)
            continue;
        const PrintedText &Entry = Output[i];
        if (Entry.Color != BatchColor) {
            DrawBatch();
            BatchColor = Entry.Color;
            Painter.setPen(Entry.Color);
        }
        const QPointF Offset(TwipsToPixels(Entry.X), TwipsToPixels(Entry.Y));
        for (const Glyphs &Run : Shaped(Entry.Text).Runs) {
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
}

// A picture's pixels stand one to one on the screen's only at a whole
// pixel ratio; at any other the prints are drawn on the surface itself.
bool PictureBox::PictureUsable() const {
    const qreal Ratio = devicePixelRatioF();
    return Ratio == std::floor(Ratio) && Ratio >= 1;
}

// Whether Now is Before moved Move pixels sideways (to the right when
// positive): the same text in the same colour on the same line.
bool PictureBox::Matches(const PrintedText &Now, const PrintedText &Before, int Move) const {
    return Now.Y == Before.Y && Now.Text == Before.Text && Now.Color == Before.Color &&
           TwipsToPixels(Now.X) == TwipsToPixels(Before.X) + Move;
}

// Whether the prints in Output that may colour the pixel columns From to
// To - 1 (their ink in Spans) are, in order, those that the picture shows
// there once moved Move pixels.
bool PictureBox::SameAfterMove(int Move, const QList<Span> &Spans, int From, int To) const {
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < Output.size() && (Spans[i].To <= From || Spans[i].From >= To))
            ++i;
        while (j < Pictured.size() &&
               (PicturedSpans[j].To + Move <= From || PicturedSpans[j].From + Move >= To))
            ++j;
        if (i == Output.size() || j == Pictured.size())
            return i == Output.size() && j == Pictured.size();
        if (!Matches(Output[i], Pictured[j], Move))
            return false;
        ++i;
        ++j;
    }
}

// Whether the prints are those the picture shows moved sideways by whole
// pixels, but for new ones on the side the move uncovers: then the picture
// is moved Move pixels and only the columns DrawFrom to DrawTo - 1 are
// drawn. The first print that shows is one shown before, moved; the move is
// the one under which a run of prints after it match too.
bool PictureBox::PlanMove(const QList<Span> &Spans, int &Move, int &DrawFrom, int &DrawTo) const {
    const int Width = width();
    qsizetype First = 0;
    while (First < Output.size() && (Spans[First].To <= 0 || Spans[First].From >= Width))
        ++First;
    if (First == Output.size())
        return false;
    constexpr qsizetype Run = 8;
    // A bound on the tries keeps a change that is no move cheap.
    int Tries = 32;
    for (qsizetype j = 0; j < Pictured.size() && Tries > 0; ++j) {
        Move = TwipsToPixels(Output[First].X) - TwipsToPixels(Pictured[j].X);
        if (Move == 0 || std::abs(Move) >= Width || !Matches(Output[First], Pictured[j], Move))
            continue;
        --Tries;
        qsizetype k = 1;
        while (k < Run && First + k < Output.size() && j + k < Pictured.size() &&
               Matches(Output[First + k], Pictured[j + k], Move))
            ++k;
        if (k < Run && First + k < Output.size() && j + k < Pictured.size())
            continue;
        // The prints match up to the first that differs; from there on to
        // the uncovered side everything is drawn.
        qsizetype i = 0;
        qsizetype p = 0;
        if (Move < 0) {
            int Boundary = Width + Move;
            for (; i < Output.size() && p < Pictured.size(); ++i, ++p) {
                while (i < Output.size() && (Spans[i].To <= 0 || Spans[i].From >= Boundary))
                    ++i;
                while (p < Pictured.size() && (PicturedSpans[p].To + Move <= 0 ||
                                               PicturedSpans[p].From + Move >= Boundary))
                    ++p;
                if (i < Output.size() && p < Pictured.size() &&
                    !Matches(Output[i], Pictured[p], Move))
                    break;
            }
            if (i < Output.size())
                Boundary = std::min(Boundary, Spans[i].From);
            if (p < Pictured.size())
                Boundary = std::min(Boundary, PicturedSpans[p].From + Move);
            DrawFrom = std::max(Boundary, 0);
            DrawTo = Width;
        } else {
            int Boundary = Move;
            i = Output.size() - 1;
            p = Pictured.size() - 1;
            for (; i >= 0 && p >= 0; --i, --p) {
                while (i >= 0 && (Spans[i].From >= Width || Spans[i].To <= Boundary))
                    --i;
                while (p >= 0 && (PicturedSpans[p].From + Move >= Width ||
                                  PicturedSpans[p].To + Move <= Boundary))
                    --p;
                if (i >= 0 && p >= 0 && !Matches(Output[i], Pictured[p], Move))
                    break;
            }
            if (i >= 0)
                Boundary = std::max(Boundary, Spans[i].To);
            if (p >= 0)
                Boundary = std::max(Boundary, PicturedSpans[p].To + Move);
            DrawFrom = 0;
            DrawTo = std::min(Boundary, Width);
        }
        return DrawTo - DrawFrom < Width && (Move < 0 ? SameAfterMove(Move, Spans, 0, DrawFrom)
                                                      : SameAfterMove(Move, Spans, DrawTo, Width));
    }
    return false;
}

void PictureBox::MovePicture(int Move) {
    const int Pixels = Move * static_cast<int>(Picture.devicePixelRatio());
    const int Bytes = Picture.depth() / 8;
    const int Kept = (Picture.width() - std::abs(Pixels)) * Bytes;
    for (int y = 0; y < Picture.height(); ++y) {
        uchar *Line = Picture.scanLine(y);
        if (Pixels < 0)
            std::memmove(Line, Line - Pixels * Bytes, Kept);
        else
            std::memmove(Line + Pixels * Bytes, Line, Kept);
    }
}

// Brings the picture up to what was printed: moved and drawn where it
// uncovers the surface when the prints just moved sideways, else drawn
// whole. Glyphs drawn whole pixels further along colour the same pixels
// further along, so either way the picture is the same.
void PictureBox::UpdatePicture() {
    const int Ratio = static_cast<int>(devicePixelRatioF());
    const QSize Pixels = size() * Ratio;
    if (Picture.size() != Pixels || Picture.devicePixelRatio() != Ratio)
        PictureValid = false;
    if (PictureValid && Pictured == Output)
        return;
    const QList<Span> Spans = InkSpans(Output);
    QRect Drawn = rect();
    int Move = 0;
    int DrawFrom = 0;
    int DrawTo = 0;
    if (PictureValid && PlanMove(Spans, Move, DrawFrom, DrawTo)) {
        MovePicture(Move);
        Drawn = QRect(DrawFrom, 0, DrawTo - DrawFrom, height());
    }
    if (Picture.size() != Pixels)
        Picture = QImage(Pixels, QImage::Format_ARGB32_Premultiplied);
    Picture.setDevicePixelRatio(Ratio);
    QPainter Painter(&Picture);
    Painter.setClipRect(Drawn);
    Painter.fillRect(Drawn, palette().brush(backgroundRole()));
    DrawPrinted(Painter, Spans, Drawn.left(), Drawn.left() + Drawn.width());
    Pictured = Output;
    PicturedSpans = Spans;
    PictureValid = true;
}

void PictureBox::paintEvent(QPaintEvent *Event) {
    Painting = true;
    emit Paint();
    Painting = false;
    ApplyFont();
    if (PictureUsable()) {
        UpdatePicture();
        QPainter(this).drawImage(QPointF(0, 0), Picture);
    } else {
        QPainter Painter(this);
        Painter.fillRect(rect(), palette().brush(backgroundRole()));
        DrawPrinted(Painter, InkSpans(Output), 0, width());
    }
    // Only a paint of the whole surface leaves all of it showing Output.
    if (Event->rect().contains(rect()))
        Shown = Output;
    else
        Shown.clear();
}

} // namespace platform

#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/fonts.h"
#include "platform/controls/picturebox_moves.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

PictureBox::PictureBox(QWidget *Parent)
    : QWidget(Parent), Metrics(font()), LineHeight(PixelsToTwips(Metrics.height())) {
    // What it shows is drawn, not text a tool could read: an image.
    SetAccessibleRole(this, QAccessible::Graphic);
    // Every paint covers what it paints, the back colour included; so Qt
    // fills nothing first and may move the widget's pixels when it scrolls.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::Move(double Left, double Top, double Width, double Height) {
    // The ruler is placed anew on every drawing, mostly where it was: the
    // bars along the window's edge dock once, before the controls beside
    // them are placed, so an unchanged place keeps its covered part.
    const QRect Rect = TwipsToRect(Left, Top, Width, Height);
    if (Bars != nullptr && Bars == parentWidget() && Rect == Placed &&
        geometry() == Placed.adjusted(Covered, 0, 0, 0))
        return;
    Placed = Rect;
    Bars = parentWidget();
    const int Docked = Bars != nullptr ? DockedLeft(Bars) : 0;
    const int Now = std::clamp(Docked - Placed.x(), 0, std::max(Placed.width(), 0));
    if (Now != Covered) {
        Covered = Now;
        Shown.clear();
        SpansStale = true;
    }
    setGeometry(Placed.adjusted(Covered, 0, 0, 0));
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

void PictureBox::ApplyFont() {
    if (!FontPending)
        return;
    FontPending = false;
    const QFont Font = MakeFont(AskedFontName, AskedFontSize);
    // A font change repaints the surface; setting the font it already has
    // from within a paint must not ask for yet another paint.
    if (Font != font()) {
        SettingFont = true;
        setFont(Font);
        SettingFont = false;
    }
}

double PictureBox::TextWidth(const QString &Text) {
    ApplyFont();
    auto Found = TextWidths.constFind(Text);
    if (Found == TextWidths.constEnd())
        Found = TextWidths.insert(Text, PixelsToTwips(Metrics.horizontalAdvance(Text)));
    return *Found;
}

double PictureBox::TextHeight(const QString &Text) {
    Q_UNUSED(Text);
    ApplyFont();
    return LineHeight;
}

void PictureBox::Cls() {
    Output.clear();
    OutputSpans.clear();
    SpansStale = false;
    PosX = 0;
    PosY = 0;
    ShowPrintedSoon();
}

void PictureBox::Print(const QString &Text) {
    ApplyFont();
    Output.append({PosX, PosY, Text, ForeColor});
    if (!SpansStale)
        OutputSpans.append(Inked(Output.constLast()));
    PosX = 0;
    PosY += TextHeight(Text);
    ShowPrintedSoon();
}

// Outside a paint the surface must show the change soon; inside one, the
// paint itself draws what was printed, and asking for another paint would
// raise Paint again without end. A clear and the prints after it come one
// at a time, so whether the surface must change is decided once they are
// done, when control is back in the event loop.
void PictureBox::ShowPrintedSoon() {
    if (Painting || CheckPending)
        return;
    CheckPending = true;
    QMetaObject::invokeMethod(this, &PictureBox::ShowPrinted, Qt::QueuedConnection);
}

// The widget's pixels already show the prints, or the prints are those
// shown moved sideways and Qt moves the pixels and paints what the move
// uncovers, or the widget is painted whole.
void PictureBox::ShowPrinted() {
    CheckPending = false;
    if (Output == Shown)
        return;
    ApplyFont();
    const QList<InkSpan> &Spans = OutputInk();
    const std::optional<SideMove> Move = Shown.isEmpty() || !isVisible()
                                             ? std::nullopt
                                             : FindSideMove({Output, Spans}, {Shown, ShownSpans},
                                                            width(), devicePixelRatioF(), LastMove);
    LastMove = Move ? Move->By : 0;
    if (Move) {
        // Qt paints what the move uncovers; what the prints changed beyond
        // it is painted with it.
        const QRect Redrawn(Move->From, 0, Move->To - Move->From, height());
        scroll(Move->By, 0);
        update(Redrawn);
        Asked += Redrawn;
    } else {
        update();
        Asked += rect();
    }
    Shown = Output;
    ShownSpans = Spans;
}

// A text of Latin letters, digits and marks in a fixed-pitch font, with a
// glyph for each character, is placed glyph after glyph by their advances,
// as shaping would place it: no such font kerns or joins them. It spares
// the ruler's marks and numbers a laid-out line each, and with it the
// font's least right bearing, which laying out a line first works out:
// 1.1M instructions, a hundredth of the window's start-up.
std::optional<PictureBox::Glyphs> PictureBox::PlainGlyphs(const QString &Text) {
    if (!PlainFont) {
        PlainFont = QFontInfo(font()).fixedPitch() ? QRawFont::fromFont(font()) : QRawFont();
    }
    if (!PlainFont->isValid() ||
        std::any_of(Text.cbegin(), Text.cend(), [](QChar Ch) { return Ch.unicode() >= 0x0300; }))
        return std::nullopt;
    Glyphs Result{*PlainFont, PlainFont->glyphIndexesForString(Text), {}};
    if (Result.Indexes.size() != Text.size() || Result.Indexes.contains(0))
        return std::nullopt;
    const QList<QPointF> Advances = PlainFont->advancesForGlyphIndexes(Result.Indexes);
    QPointF At(0, Metrics.ascent());
    for (const QPointF &Advance : Advances) {
        Result.Positions.append(At);
        At += Advance;
    }
    return Result;
}

// The glyphs of Text in the current font; shaped once.
const PictureBox::ShapedText &PictureBox::Shaped(const QString &Text) {
    if (LastShape != nullptr && Text == LastShapedText)
        return *LastShape;
    auto Found = ShapedTexts.constFind(Text);
    if (Found == ShapedTexts.constEnd()) {
        ShapedText Result;
        if (std::optional<Glyphs> Plain = PlainGlyphs(Text)) {
            Result.Runs.append(*Plain);
        } else {
            QTextLayout Layout(Text, font());
            QTextOption Option;
            Option.setWrapMode(QTextOption::NoWrap);
            Layout.setTextOption(Option);
            Layout.beginLayout();
            const QTextLine Line = Layout.createLine();
            Layout.endLayout();
            // The line's baseline where a text drawn at its top left corner
            // has it: one ascent of the font down.
            const qreal Shift = Line.isValid() ? Metrics.ascent() - Line.ascent() : 0;
            for (const QGlyphRun &Run : Layout.glyphRuns()) {
                Glyphs Placed{Run.rawFont(), Run.glyphIndexes(), Run.positions()};
                for (QPointF &Position : Placed.Positions)
                    Position.ry() += Shift;
                Result.Runs.append(Placed);
            }
        }
        QRectF Ink;
        for (const Glyphs &Run : std::as_const(Result.Runs))
            for (qsizetype i = 0; i < Run.Positions.size(); ++i)
                Ink |= Run.Font.boundingRect(Run.Indexes.value(i)).translated(Run.Positions[i]);
        // Smoothing may colour a pixel or two beyond the outline.
        Result.InkLeft = static_cast<int>(std::floor(Ink.left())) - 2;
        Result.InkRight = static_cast<int>(std::ceil(Ink.right())) + 2;
        Found = ShapedTexts.insert(Text, Result);
    }
    LastShapedText = Text;
    LastShape = &*Found;
    return *Found;
}

InkSpan PictureBox::Inked(const PrintedText &Entry) {
    const ShapedText &Shape = Shaped(Entry.Text);
    const int X = TwipsToPixels(Entry.X) - Covered;
    return {X, X + Shape.InkLeft, X + Shape.InkRight};
}

const QList<InkSpan> &PictureBox::OutputInk() {
    if (SpansStale) {
        SpansStale = false;
        OutputSpans.clear();
        OutputSpans.reserve(Output.size());
        for (const PrintedText &Entry : std::as_const(Output))
            OutputSpans.append(Inked(Entry));
    }
    return OutputSpans;
}

void PictureBox::changeEvent(QEvent *Event) {
    if (Event->type() == QEvent::FontChange) {
        Metrics = QFontMetricsF(font());
        LineHeight = PixelsToTwips(Metrics.height());
        ShapedTexts.clear();
        LastShape = nullptr;
        PlainFont.reset();
        TextWidths.clear();
        Shown.clear();
        SpansStale = true;
        // A font set on the surface some other way takes the place of the
        // one asked for; one that comes from the window does not.
        if (!SettingFont && testAttribute(Qt::WA_SetFont)) {
            AskedFontName.clear();
            FontPending = false;
        }
    }
    if (Event->type() == QEvent::PaletteChange)
        Shown.clear();
    QWidget::changeEvent(Event);
}

// The prints that may colour the pixel columns From to To - 1 are drawn in
// order, but all glyphs of a run of prints in one colour go to the painter
// at once: one call per font and colour instead of one per print.
void PictureBox::DrawPrinted(QPainter &Painter, const QList<InkSpan> &Spans, int From, int To) {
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
        const QPointF Offset(TwipsToPixels(Entry.X) - Covered, TwipsToPixels(Entry.Y));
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

// A surface of a new size is painted for its own sake, whatever printed
// when it changed.
void PictureBox::resizeEvent(QResizeEvent *Event) {
    Resized = true;
    QWidget::resizeEvent(Event);
}

// A paint the prints asked for shows them; any other paint raises Paint
// first, and when the owner printed something else there, the rest of the
// widget is painted too.
void PictureBox::paintEvent(QPaintEvent *Event) {
    const bool Own = !Resized && (Event->region() - Asked).isEmpty();
    Asked = QRegion();
    Resized = false;
    if (!Own) {
        Painting = true;
        emit Paint();
        Painting = false;
        if (Output != Shown && !(QRegion(rect()) - Event->region()).isEmpty())
            update();
    }
    ApplyFont();
    const QRect Area = Event->rect();
    QPainter Painter(this);
    Painter.setClipRegion(Event->region());
    Painter.fillRect(Area, palette().brush(backgroundRole()));
    const QList<InkSpan> &Spans = OutputInk();
    DrawPrinted(Painter, Spans, Area.left(), Area.left() + Area.width());
    Shown = Output;
    ShownSpans = Spans;
}

} // namespace platform

#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/fonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
    Placed = TwipsToRect(Left, Top, Width, Height);
    const int Bars = parentWidget() != nullptr ? DockedLeft(parentWidget()) : 0;
    const int Now = std::clamp(Bars - Placed.x(), 0, std::max(Placed.width(), 0));
    if (Now != Covered) {
        Covered = Now;
        Shown.clear();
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

// The widget's pixels already show the prints, or the prints are those
// shown moved sideways and Qt moves the pixels and paints what the move
// uncovers, or the widget is painted whole.
void PictureBox::ShowPrinted() {
    CheckPending = false;
    if (Output == Shown)
        return;
    ApplyFont();
    const QList<Span> Spans = InkSpans(Output);
    int Move = 0;
    QRect Redrawn;
    if (MovedBy(Spans, Move, Redrawn)) {
        // Qt paints what the move uncovers; what the prints changed beyond
        // it is painted with it.
        scroll(Move, 0);
        update(Redrawn);
        Asked += Redrawn;
    } else {
        update();
        Asked += rect();
    }
    Shown = Output;
    ShownSpans = Spans;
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
        const int X = TwipsToPixels(Entry.X) - Covered;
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

// Whether Now is Before moved Move pixels sideways (to the right when
// positive): the same text in the same colour on the same line.
bool PictureBox::Matches(const PrintedText &Now, const PrintedText &Before, int Move) const {
    return Now.Y == Before.Y && Now.Text == Before.Text && Now.Color == Before.Color &&
           TwipsToPixels(Now.X) == TwipsToPixels(Before.X) + Move;
}

// Whether the prints that may colour the pixels From to To - 1 are, in
// order, the ones shown there before, moved Move pixels: then those pixels
// are right once moved, glyphs drawn whole pixels further along colouring
// the same pixels further along.
bool PictureBox::SameAfterMove(const QList<Span> &Spans, int Move, int From, int To) const {
    auto Outside = [From, To](const Span &Ink, int By) {
        return Ink.To + By <= From || Ink.From + By >= To;
    };
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < Output.size() && Outside(Spans[i], 0))
            ++i;
        while (j < Shown.size() && Outside(ShownSpans[j], Move))
            ++j;
        if (i == Output.size() || j == Shown.size())
            return i == Output.size() && j == Shown.size();
        if (!Matches(Output[i], Shown[j], Move))
            return false;
        ++i;
        ++j;
    }
}

// The pixels a move of Move keeps, up to where the prints there first differ
// from the ones shown, moved: coming from the side the move keeps, the
// first print that differs and every print after it are drawn again. The
// ruler's marks do differ there, its last cells carrying none.
int PictureBox::KeptUpTo(const QList<Span> &Spans, int Move) const {
    const int Width = width();
    qsizetype i = Move < 0 ? 0 : Output.size() - 1;
    qsizetype j = Move < 0 ? 0 : Shown.size() - 1;
    const qsizetype Step = Move < 0 ? 1 : -1;
    const int From = std::max(Move, 0);
    const int To = Width + std::min(Move, 0);
    auto Outside = [From, To](const Span &Ink, int By) {
        return Ink.To + By <= From || Ink.From + By >= To;
    };
    auto Valid = [Step](qsizetype k, qsizetype Size) { return Step > 0 ? k < Size : k >= 0; };
    for (;; i += Step, j += Step) {
        while (Valid(i, Output.size()) && Outside(Spans[i], 0))
            i += Step;
        while (Valid(j, Shown.size()) && Outside(ShownSpans[j], Move))
            j += Step;
        const bool Now = Valid(i, Output.size());
        const bool Before = Valid(j, Shown.size());
        if (!Now && !Before)
            return Move < 0 ? To : From;
        if (Now && Before && Matches(Output[i], Shown[j], Move))
            continue;
        if (Move < 0)
            return std::min(Now ? Spans[i].From : To, Before ? ShownSpans[j].From + Move : To);
        return std::max(Now ? Spans[i].To : From, Before ? ShownSpans[j].To + Move : From);
    }
}

// Whether the prints are those shown moved by whole pixels, and by how
// many. The first print fully in view is one shown before, moved; each
// print shown before like it gives a move to try, the nearest first; a
// move that would keep less than half the pixels is no cheaper than a
// paint of them all. Redrawn is what must be painted after the move.
bool PictureBox::MovedBy(const QList<Span> &Spans, int &Move, QRect &Redrawn) const {
    const int Width = width();
    // Qt moves device pixels: a move of logical pixels that is no whole
    // number of them cannot be moved.
    const qreal Ratio = devicePixelRatioF();
    if (Shown.isEmpty() || !isVisible())
        return false;
    qsizetype First = 0;
    while (First < Output.size() && (Spans[First].From < 0 || Spans[First].To > Width))
        ++First;
    if (First == Output.size())
        return false;
    const PrintedText &Now = Output[First];
    const int X = TwipsToPixels(Now.X);
    QList<int> Tries;
    for (const PrintedText &Before : Shown) {
        const int By = X - TwipsToPixels(Before.X);
        if (By != 0 && std::abs(By) < Width && Before.Y == Now.Y && Before.Text == Now.Text &&
            Before.Color == Now.Color && By * Ratio == std::floor(By * Ratio))
            Tries.append(By);
    }
    std::sort(Tries.begin(), Tries.end(), [](int A, int B) { return std::abs(A) < std::abs(B); });
    for (const int By : std::as_const(Tries)) {
        const int Kept = KeptUpTo(Spans, By);
        const int From = By < 0 ? 0 : Kept;
        const int To = By < 0 ? Kept : Width;
        if (2 * (To - From) >= Width && SameAfterMove(Spans, By, From, To)) {
            Move = By;
            Redrawn = By < 0 ? QRect(To, 0, Width - To, height()) : QRect(0, 0, From, height());
            return true;
        }
    }
    return false;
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
    const QList<Span> Spans = InkSpans(Output);
    DrawPrinted(Painter, Spans, Area.left(), Area.left() + Area.width());
    Shown = Output;
    ShownSpans = Spans;
}

} // namespace platform

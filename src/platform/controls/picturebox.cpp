#include "platform/controls/picturebox.h"

#include "platform/controls/accessible.h"
#include "platform/controls/fonts.h"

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

namespace {
const QChar Bar = QLatin1Char('|');
}

PictureBox::PictureBox(QWidget *Parent)
    : TwipsGeometry<QWidget>(Parent), Metrics(font()), LineHeight(PixelsToTwips(Metrics.height())) {
    // What it shows is drawn, not text a tool could read: an image.
    SetAccessibleRole(this, QAccessible::Graphic);
    // Every paint covers what it paints, the back colour included; so Qt
    // fills nothing first.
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

void PictureBox::ApplyFont() {
    if (!FontPending)
        return;
    FontPending = false;
    QFont Font = MakeFont(AskedFontName, AskedFontSize);
    Font.setStyleStrategy(QFont::NoAntialias);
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
    PosX = 0;
    PosY = 0;
    ShowPrintedSoon();
}

void PictureBox::Print(const QString &Text) {
    ApplyFont();
    Output.append({PosX, PosY, Text, ForeColor});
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

void PictureBox::ShowPrinted() {
    CheckPending = false;
    if (Output == Shown)
        return;
    update();
    PrintsAsked += rect();
    Shown = Output;
}

// A text of Latin letters, digits and marks in a fixed-pitch font, with a
// glyph for each character, is placed glyph after glyph by their advances,
// as shaping would place it: no such font kerns or joins them. It spares
// the ruler's marks and numbers a laid-out line each, and with it the
// font's least right bearing, which laying out a line first works out:
// 1.1M instructions, a hundredth of the window's start-up. Its vertical
// bars become rules on the middle of their cells, where the font centres
// the bar's glyph.
std::optional<PictureBox::ShapedText> PictureBox::PlainShape(const QString &Text) {
    if (!PlainFont) {
        PlainFont = QFontInfo(font()).fixedPitch() ? QRawFont::fromFont(font()) : QRawFont();
    }
    if (!PlainFont->isValid() ||
        std::any_of(Text.cbegin(), Text.cend(), [](QChar Ch) { return Ch.unicode() >= 0x0300; }))
        return std::nullopt;
    const QList<quint32> Indexes = PlainFont->glyphIndexesForString(Text);
    if (Indexes.size() != Text.size() || Indexes.contains(0))
        return std::nullopt;
    const QList<QPointF> Advances = PlainFont->advancesForGlyphIndexes(Indexes);
    ShapedText Result;
    Glyphs Run{*PlainFont, {}, {}};
    QPointF At(0, Metrics.ascent());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == Bar) {
            const QRectF Ink = PlainFont->boundingRect(Indexes[i]);
            Result.RuleTops.append(At + QPointF(Advances[i].x() / 2, Ink.top()));
            Result.RuleHeight = Ink.height();
        } else {
            Run.Indexes.append(Indexes[i]);
            Run.Positions.append(At);
        }
        At += Advances[i];
    }
    if (!Run.Indexes.isEmpty())
        Result.Runs.append(Run);
    return Result;
}

// The glyphs of Text in the current font; shaped once.
const PictureBox::ShapedText &PictureBox::Shaped(const QString &Text) {
    if (LastShape != nullptr && Text == LastShapedText)
        return *LastShape;
    auto Found = ShapedTexts.constFind(Text);
    if (Found == ShapedTexts.constEnd()) {
        std::optional<ShapedText> Result = PlainShape(Text);
        if (!Result) {
            Result.emplace();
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
                Result->Runs.append(Placed);
            }
        }
        Found = ShapedTexts.insert(Text, *Result);
    }
    LastShapedText = Text;
    LastShape = &*Found;
    return *Found;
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

// The prints are drawn in order, but all glyphs of a run of prints in one
// colour go to the painter at once: one call per font and colour instead of
// one per print. A rule is whole device pixels wide, so that it is the fore
// colour all over, with no smoothing at its sides.
void PictureBox::DrawPrinted(QPainter &Painter) {
    const qreal Ratio = devicePixelRatioF();
    const qreal RuleWidth = std::max(1.0, std::floor(Ratio)) / Ratio;
    QList<Glyphs> Batch;
    QList<QRectF> Rules;
    auto DrawBatch = [&Painter, &Batch, &Rules](const QColor &Color) {
        for (const Glyphs &Gathered : std::as_const(Batch)) {
            QGlyphRun Run;
            Run.setRawFont(Gathered.Font);
            Run.setGlyphIndexes(Gathered.Indexes);
            Run.setPositions(Gathered.Positions);
            Painter.drawGlyphRun(QPointF(0, 0), Run);
        }
        for (const QRectF &Rule : std::as_const(Rules))
            Painter.fillRect(Rule, Color);
        Batch.clear();
        Rules.clear();
    };
    QColor BatchColor;
    for (const PrintedText &Entry : std::as_const(Output)) {
        if (Entry.Color != BatchColor) {
            DrawBatch(BatchColor);
            BatchColor = Entry.Color;
            Painter.setPen(Entry.Color);
        }
        const QPointF Offset(TwipsToPixels(Entry.X), TwipsToPixels(Entry.Y));
        const ShapedText &Shape = Shaped(Entry.Text);
        for (const QPointF &Top : Shape.RuleTops)
            Rules.append(QRectF(Offset + Top, QSizeF(RuleWidth, Shape.RuleHeight)));
        for (const Glyphs &Run : Shape.Runs) {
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
    DrawBatch(BatchColor);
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
    const bool Own = !Resized && (Event->region() - PrintsAsked).isEmpty();
    PrintsAsked = QRegion();
    Resized = false;
    if (!Own) {
        Painting = true;
        emit Paint();
        Painting = false;
        if (Output != Shown && !(QRegion(rect()) - Event->region()).isEmpty())
            update();
    }
    ApplyFont();
    QPainter Painter(this);
    Painter.setClipRegion(Event->region());
    Painter.fillRect(Event->rect(), palette().brush(backgroundRole()));
    DrawPrinted(Painter);
    Shown = Output;
}

} // namespace platform

#include "platform/controls/statusbar.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/twips.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace platform {

namespace {
// Pixels above the panels, and between two of them.
constexpr int TopMargin = 1;
constexpr int Spacing = 2;
constexpr Qt::Alignment PanelAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// How a label sets its text: aligned, in the reading direction, with tabs.
int TextFlags(Qt::LayoutDirection Direction) {
    return int(QStyle::visualAlignment(Direction, PanelAlignment)) | Qt::TextExpandTabs;
}
constexpr int PanelFrame = QFrame::Panel | QFrame::Sunken;
const QMargins PanelMargins(2, 0, 2, 0);

// Assistive tools read a panel as static text named by what it shows, as
// they would read a label. A caption and the number it names are one item
// to them, named by both, the caption first ("Row 2"), and standing where
// the two panels stand: a screen reader reads each item of a status bar,
// and would read a caption on its own and again as the label of its number
// ("Row. Row 2.").
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(PanelLabel *Label)
        : QAccessibleWidget(Label, QAccessible::StaticText) {}

    QString text(QAccessible::Text Kind) const override {
        if (Kind != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(Kind);
        const PanelLabel *Label = Panel();
        if (Label->Caption() == nullptr)
            return Label->Text();
        if (Label->Text().isEmpty())
            return Label->Caption()->Text();
        return Label->Caption()->Text() + u' ' + Label->Text();
    }

    QRect rect() const override {
        const PanelLabel *Caption = Panel()->Caption();
        const QRect Own = QAccessibleWidget::rect();
        if (Caption == nullptr || !Caption->isVisible())
            return Own;
        return Own.united(QRect(Caption->mapToGlobal(QPoint(0, 0)), Caption->size()));
    }

private:
    PanelLabel *Panel() const { return static_cast<PanelLabel *>(widget()); }
};

// The status bar to assistive tools: its items, left to right, each
// caption within the item of the number it names.
class BarAccessible : public ListedAccessible {
public:
    explicit BarAccessible(StatusBar *Bar) : ListedAccessible(Bar, QAccessible::StatusBar) {}

protected:
    QList<QWidget *> Listed() const override {
        QList<QWidget *> Result;
        for (const StatusPanel &Panel : static_cast<StatusBar *>(widget())->Panels())
            if (Panel.Widget()->Captioned() == nullptr)
                Result << Panel.Widget();
        return Result;
    }
};

} // namespace

QAccessibleInterface *PanelFactory(const QString &ClassName, QObject *Object) {
    if (ClassName == QLatin1String(StatusBar::staticMetaObject.className()))
        if (auto *Bar = qobject_cast<StatusBar *>(Object))
            return new BarAccessible(Bar);
    if (ClassName != QLatin1String(PanelLabel::staticMetaObject.className()))
        return nullptr;
    auto *Label = qobject_cast<PanelLabel *>(Object);
    return Label != nullptr ? new PanelAccessible(Label) : nullptr;
}

PanelLabel::PanelLabel(const QString &Text, StatusBar *Bar)
    : QFrame(Bar), Bar(Bar), PanelText(Text) {
    setFrameStyle(PanelFrame);
    // A panel paints every pixel of itself, the background in the bar's
    // colour too: a new number then repaints the panel alone, not the bar
    // and the window behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContentsMargins(PanelMargins);
}

void PanelLabel::SetText(const QString &Text) {
    if (Text == PanelText)
        return;
    PanelText = Text;
    // The bar moves the panels at once where the width changes, which
    // repaints this one whole; else the frame around the text stays.
    Bar->TextChanged(this);
    update(contentsRect());
    if (accessibleName().isEmpty()) {
        QAccessibleEvent Event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&Event);
    }
}

void PanelLabel::SetCaption(PanelLabel *Caption) {
    CaptionPanel = Caption;
    if (Caption != nullptr)
        Caption->CaptionedPanel = this;
}

void PanelLabel::changeEvent(QEvent *Event) {
    switch (Event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        Drawn.clear();
        break;
    default:
        break;
    }
    QFrame::changeEvent(Event);
}

QSize PanelLabel::sizeHint() const {
    return QSize(Bar->WantedWidth(this), 0);
}

void PanelLabel::resizeEvent(QResizeEvent *Event) {
    Drawn.clear();
    QFrame::resizeEvent(Event);
}

// The whole panel as a label of the same frame, background and font draws
// it: a framed label keeps its text half an "x" off the frame.
void PanelLabel::Draw(QPainter &Painter) {
    Painter.setFont(font());
    Painter.fillRect(rect(), palette().brush(backgroundRole()));
    drawFrame(&Painter);
    const QRect Room =
        contentsRect().adjusted(fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2, 0, 0, 0);
    style()->drawItemText(&Painter, Room, TextFlags(layoutDirection()), palette(), isEnabled(),
                          PanelText, foregroundRole());
}

// The row and column panels show the same few numbers again and again:
// each is drawn once for the panel's size and font and kept, and a paint
// copies what it covers. Drawn again at each paint, as a label draws it,
// a key typed inside a line costs some 40k instructions more. Only the last
// few are kept: typing along a line shows a new column at every key, and
// a drawing kept for each (with the paint engine Qt keeps beside it) held
// some 800 KiB after 600 keys.
void PanelLabel::paintEvent(QPaintEvent *Event) {
    constexpr qsizetype KeptDrawings = 8;
    QPainter Painter(this);
    const qreal Ratio = Painter.device()->devicePixelRatio();
    if (Ratio != DrawnRatio) {
        Drawn.clear();
        DrawnRatio = Ratio;
    }
    auto Drawing = Drawn.constFind(PanelText);
    if (Drawing == Drawn.cend()) {
        if (Drawn.size() >= KeptDrawings)
            Drawn.clear();
        QPixmap Picture(size() * Ratio);
        Picture.setDevicePixelRatio(Ratio);
        QPainter Into(&Picture);
        Draw(Into);
        Into.end();
        Drawing = Drawn.insert(PanelText, Picture);
    }
    const QRect Area = Event->rect();
    Painter.drawPixmap(Area, *Drawing,
                       QRectF(QPointF(Area.topLeft()) * Ratio, QSizeF(Area.size()) * Ratio));
}

StatusPanel::StatusPanel(const QString &Key, PanelLabel *Label) : PanelKey(Key), Label(Label) {}

QString StatusPanel::Text() const {
    return Label != nullptr ? Label->Text() : QString();
}

void StatusPanel::SetText(const QString &Text) {
    if (Label != nullptr)
        Label->SetText(Text);
}

void StatusPanel::SetCaption(const StatusPanel &Caption) {
    if (Label != nullptr)
        Label->SetCaption(Caption.Widget());
}

StatusBar::StatusBar(QWidget *Parent, int HeightTwips)
    : QWidget(Parent), UnknownKeyPanel(QString(), nullptr) {
    new Docker(this, DockEdge::Bottom, TwipsToPixels(HeightTwips));
    auto *Row = new QHBoxLayout(this);
    Row->setContentsMargins(0, TopMargin, 0, 0);
    Row->setSpacing(Spacing);
}

void StatusBar::AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize,
                         int MinWidthTwips) {
    auto *Label = new PanelLabel(Text, this);
    Label->setMinimumWidth(TwipsToPixels(MinWidthTwips));
    const bool Spring = AutoSize == PanelSize::Spring;
    Label->setSizePolicy(Spring ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                         QSizePolicy::Ignored);
    // No accessible name of its own: a panel is read out as the text it
    // shows, and announces each change of it.
    Entries.append(StatusPanel(Key, Label));
    Sizings.append(AutoSize);
    static_cast<QHBoxLayout *>(layout())->addWidget(Label, Spring ? 1 : 0);
}

bool StatusBar::event(QEvent *Event) {
    if (Event->type() == QEvent::FontChange)
        FitWidths.clear();
    return QWidget::event(Event);
}

namespace {

// As a label measures itself: its text, a whole "x" more for the half "x"
// that keeps the text off the frame on either side, and the contents
// margins; never less than the panel's minimum width.
int MeasuredWidth(const PanelLabel *Label, const QString &Text) {
    const QFontMetrics Metrics = Label->fontMetrics();
    const int Indent = Metrics.horizontalAdvance(QLatin1Char('x'));
    const int Margins = PanelMargins.left() + PanelMargins.right();
    const int Flags = TextFlags(Label->layoutDirection()) & ~int(Qt::AlignVCenter);
    const QRect Box = Metrics.boundingRect(0, 0, 2000 - Indent - Margins, 2000, Flags, Text);
    return std::max(Box.width() + Indent + Margins, Label->minimumWidth());
}

} // namespace

// Measuring a text shapes it; the row and column numbers come back again
// and again, and every panel has the bar's font and frame, so a width is
// known by the text and the panel's minimum width. Measured again at every
// new text instead, a key typed inside a line costs 469k instructions,
// not 457k.
int StatusBar::FitWidth(const PanelLabel *Label) const {
    const QPair<int, QString> Key(Label->minimumWidth(), Label->Text());
    const auto Measured = FitWidths.constFind(Key);
    if (Measured != FitWidths.cend())
        return *Measured;
    if (FitWidths.size() > 1000)
        FitWidths.clear();
    const int Width = MeasuredWidth(Label, Label->Text());
    FitWidths.insert(Key, Width);
    return Width;
}

double StatusBar::WidthFor(const QStringList &Texts) const {
    int Width = Spacing * (int(Entries.size()) - 1);
    for (int i = 0; i < Entries.size(); ++i) {
        const PanelLabel *Label = Entries[i].Widget();
        Width += Sizings[i] == PanelSize::Spring ? Label->minimumWidth()
                                                 : MeasuredWidth(Label, Texts.value(i));
    }
    return PixelsToTwips(Width);
}

int StatusBar::WantedWidth(const PanelLabel *Label) const {
    for (int i = 0; i < Entries.size(); ++i)
        if (Entries[i].Widget() == Label && Sizings[i] == PanelSize::Contents)
            return std::max(Label->minimumWidth(), FitWidth(Label));
    return Label->minimumWidth();
}

// A panel that fits its text keeps its place while the new text wants the
// width the old one had; most new numbers are as wide as the last. Where
// the width changes, the panels move at once.
void StatusBar::TextChanged(PanelLabel *Label) {
    if (WantedWidth(Label) == Label->width())
        return;
    Label->updateGeometry();
    layout()->activate();
}

StatusPanel &StatusBar::Panel(const QString &Key) {
    for (StatusPanel &Entry : Entries)
        if (!Key.isEmpty() && Entry.Key() == Key)
            return Entry;
    return UnknownKeyPanel;
}

double StatusBar::Height() const {
    return PixelsToTwips(height());
}

} // namespace platform

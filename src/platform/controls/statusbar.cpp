#include "platform/controls/statusbar.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/twips.h"

#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStaticText>

#include <algorithm>

namespace platform {

namespace {
// Pixels above the panels, and between two of them.
constexpr int TopMargin = 1;
constexpr int Spacing = 2;

// A panel's label. The row and column panels change with nearly every key
// and show the same few numbers again and again: each text is shaped once
// and kept, and drawn where the label would draw it. A text of one line set
// from the left, as every panel's is, starts at the left of the label's
// contents and stands where any other text of the font would; any other
// text is left to the label itself.
class PanelLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void changeEvent(QEvent *Event) override {
        if (Event->type() == QEvent::FontChange) {
            Shaped.clear();
            ShapedFor = QRect();
        }
        QLabel::changeEvent(Event);
    }

    void paintEvent(QPaintEvent *Event) override {
        const QString &Shown = text();
        const bool Plain = (alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignLeft &&
                           margin() == 0 && layoutDirection() == Qt::LeftToRight &&
                           !Shown.contains(QLatin1Char('\n')) && !Shown.isRightToLeft();
        if (!Plain) {
            QLabel::paintEvent(Event);
            return;
        }
        QPainter Painter(this);
        drawFrame(&Painter);
        // A framed label with no indent of its own keeps its text half an
        // "x" off the frame.
        const int Indent = indent() >= 0 ? indent()
                           : frameWidth() > 0
                               ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                               : 0;
        const QRect Room = contentsRect().adjusted(Indent, 0, 0, 0);
        if (Room != ShapedFor) {
            // Where the label sets a line vertically depends on the font, not
            // on the text.
            ShapedFor = Room;
            Top = Painter.boundingRect(QRectF(Room), int(alignment()), QStringLiteral("0")).top();
        }
        auto Found = Shaped.constFind(Shown);
        if (Found == Shaped.cend()) {
            if (Shaped.size() > 200)
                Shaped.clear();
            QStaticText Text(Shown);
            Text.setTextFormat(Qt::PlainText);
            Text.prepare(QTransform(), font());
            Found = Shaped.insert(Shown, Text);
        }
        Painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        Painter.drawStaticText(QPointF(Room.left(), Top), *Found);
    }

private:
    QHash<QString, QStaticText> Shaped;
    QRect ShapedFor;
    qreal Top = 0;
};
} // namespace

StatusPanel::StatusPanel(const QString &Key, QLabel *Label, int MinWidthTwips)
    : PanelKey(Key), Label(Label), MinWidthTwips(MinWidthTwips) {}

QString StatusPanel::Text() const {
    return Label != nullptr ? Label->text() : QString();
}

void StatusPanel::SetText(const QString &Text) {
    if (Label != nullptr)
        Label->setText(Text);
}

StatusBar::StatusBar(QWidget *Parent, int HeightTwips)
    : QWidget(Parent), Nowhere(QString(), nullptr, 0) {
    SetAccessibleRole(this, QAccessible::StatusBar);
    new Docker(this, DockEdge::Bottom, TwipsToPixels(HeightTwips));
}

void StatusBar::AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize,
                         int MinWidthTwips) {
    auto *Label = new PanelLabel(Text, this);
    Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label->setTextFormat(Qt::PlainText);
    // A panel paints its own background, the bar's colour: a new number
    // then repaints the panel alone, not the bar and the window behind it.
    Label->setAutoFillBackground(true);
    Label->setContentsMargins(2, 0, 2, 0);
    Label->setMinimumWidth(TwipsToPixels(MinWidthTwips));
    // No accessible name of its own: a label is read out as the text it
    // shows, and announces each change of it.
    Entries.append(StatusPanel(Key, Label, MinWidthTwips));
    Sizings.append(AutoSize);
    Label->show();
    Arrange();
}

// A panel's new text reaches the bar as a layout request; one set while the
// bar was hidden is laid out when it shows.
bool StatusBar::event(QEvent *Event) {
    if (Event->type() == QEvent::FontChange)
        FitWidths.clear();
    if (Event->type() == QEvent::LayoutRequest || Event->type() == QEvent::Show)
        Arrange();
    return QWidget::event(Event);
}

void StatusBar::resizeEvent(QResizeEvent *) {
    Widths.clear();
    Arrange();
}

// Measuring a text shapes it; the row and column numbers come back again
// and again, and every panel has the bar's font and frame, so a width is
// known by the text and the panel's minimum width.
int StatusBar::FitWidth(const QLabel *Label) {
    const QPair<int, QString> Key(Label->minimumWidth(), Label->text());
    const auto Known = FitWidths.constFind(Key);
    if (Known != FitWidths.cend())
        return *Known;
    if (FitWidths.size() > 1000)
        FitWidths.clear();
    const int Width = Label->sizeHint().width();
    FitWidths.insert(Key, Width);
    return Width;
}

void StatusBar::Arrange() {
    QList<int> Wanted;
    int Fixed = 0;
    for (int i = 0; i < Entries.size(); ++i) {
        const QLabel *Label = Entries[i].Widget();
        const bool Spring = Sizings[i] == PanelSize::Spring;
        const int Width =
            Spring ? Label->minimumWidth() : std::max(Label->minimumWidth(), FitWidth(Label));
        Wanted.append(Width);
        if (!Spring)
            Fixed += Width;
    }
    const int Room = width() - Fixed - Spacing * (int(Entries.size()) - 1);
    for (int i = 0; i < Entries.size(); ++i)
        if (Sizings[i] == PanelSize::Spring)
            Wanted[i] = std::max(Wanted[i], Room);
    if (Wanted == Widths)
        return;
    Widths = Wanted;
    int X = 0;
    for (int i = 0; i < Entries.size(); ++i) {
        Entries[i].Widget()->setGeometry(X, TopMargin, Widths[i], height() - TopMargin);
        X += Widths[i] + Spacing;
    }
}

StatusPanel &StatusBar::Panel(const QString &Key) {
    for (StatusPanel &Entry : Entries)
        if (!Key.isEmpty() && Entry.Key() == Key)
            return Entry;
    return Nowhere;
}

double StatusBar::Height() const {
    return PixelsToTwips(height());
}

} // namespace platform

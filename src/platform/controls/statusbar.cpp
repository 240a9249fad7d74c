#include "platform/controls/statusbar.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/twips.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace platform {

namespace {
// Pixels above the panels, and between two of them.
constexpr int TopMargin = 1;
constexpr int Spacing = 2;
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
    auto *Label = new QLabel(Text, this);
    Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label->setTextFormat(Qt::PlainText);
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

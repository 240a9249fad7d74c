#include "statusbar.h"

#include "dock.h"
#include "twips.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>

namespace platform {

namespace {
// Pixels above the panels, and between two of them.
constexpr int TopMargin = 1;
constexpr int Spacing = 2;
} // namespace

StatusPanel::StatusPanel(const QString &Key, QLabel *Label, PanelSize AutoSize, int MinWidthTwips)
    : PanelKey(Key), Label(Label), Sizing(AutoSize), MinWidthTwips(MinWidthTwips) {}

QString StatusPanel::Text() const {
    return Label->text();
}

void StatusPanel::SetText(const QString &Text) {
    Label->setText(Text);
}

StatusBar::StatusBar(QWidget *Parent, int HeightTwips) : QWidget(Parent) {
    new Docker(this, DockEdge::Bottom, TwipsToPixels(HeightTwips));
}

void StatusBar::AddPanel(const QString &Key, const QString &Text, PanelSize AutoSize,
                         int MinWidthTwips) {
    auto *Label = new QLabel(Text, this);
    Label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label->setTextFormat(Qt::PlainText);
    Label->setContentsMargins(2, 0, 2, 0);
    Label->setMinimumWidth(TwipsToPixels(MinWidthTwips));
    Label->setAccessibleName(Key.isEmpty() ? Text : Key);
    Entries.append(StatusPanel(Key, Label, AutoSize, MinWidthTwips));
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
    for (const StatusPanel &Entry : std::as_const(Entries)) {
        const QLabel *Label = Entry.Widget();
        const int Width = Entry.AutoSize() == PanelSize::Spring
                              ? Label->minimumWidth()
                              : std::max(Label->minimumWidth(), FitWidth(Label));
        Wanted.append(Width);
        if (Entry.AutoSize() != PanelSize::Spring)
            Fixed += Width;
    }
    const int Room = width() - Fixed - Spacing * (int(Entries.size()) - 1);
    for (int i = 0; i < Entries.size(); ++i)
        if (Entries[i].AutoSize() == PanelSize::Spring)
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
    qFatal("status bar has no panel keyed %s", qPrintable(Key));
}

double StatusBar::Height() const {
    return PixelsToTwips(height());
}

} // namespace platform

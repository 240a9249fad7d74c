#include "platform/controls/statusbar.h"

#include "platform/controls/accessible.h"
#include "platform/controls/dock.h"
#include "platform/controls/twips.h"

#include <QHBoxLayout>
#include <QLabel>

namespace platform {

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
    Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 1, 0, 0);
    Layout->setSpacing(2);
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
    Label->setSizePolicy(AutoSize == PanelSize::Spring ? QSizePolicy::Ignored
                                                       : QSizePolicy::Minimum,
                         QSizePolicy::Ignored);
    Layout->addWidget(Label, AutoSize == PanelSize::Spring ? 1 : 0);
    Entries.append(StatusPanel(Key, Label, MinWidthTwips));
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

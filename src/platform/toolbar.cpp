/*
 * Builds a fixed vertical bar of icon buttons, docked to the left edge. Each button or separator
 * is an entry in Entries and an action at the same index in Actions; clicks, icons and lookups
 * rely on that pairing. Buttons are added before SetImageList, which gives icons only to those
 * already there.
 */
#include "toolbar.h"

#include "dock.h"
#include "imagelist.h"
#include "twips.h"

#include <QAction>
#include <QToolButton>

namespace platform {

ToolBar::ToolBar(QWidget *Parent, int WidthTwips) : QToolBar(Parent) {
    setOrientation(Qt::Vertical);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setContentsMargins(0, 0, 0, 0);
    // The docker belongs to the bar and follows its window's resizes.
    new Docker(this, DockEdge::Left, TwipsToPixels(WidthTwips));
}

void ToolBar::AddButton(const QString &Key, const QString &ToolTipText, const QString &Image,
                        const QString &Name) {
    Entries.append({Key, ToolTipText, Image, Name, false});
    const int Index = Entries.size() - 1;
    QAction *Action = addAction(Name);
    Action->setToolTip(ToolTipText);
    widgetForAction(Action)->setAccessibleName(Name);
    // The index stays right as the bar grows, since entries are only appended: a button added
    // after one button and a separator keeps 2.
    connect(Action, &QAction::triggered, this, [this, Index] { emit ButtonClick(Entries[Index]); });
    Actions.append(Action);
}

void ToolBar::AddSeparator() {
    Entries.append({QString(), QString(), QString(), QString(), true});
    Actions.append(addSeparator());
}

void ToolBar::SetImageList(const ImageList *Images) {
    setIconSize(QSize(Images->ImageWidth(), Images->ImageHeight()));
    for (int i = 0; i < Entries.size(); ++i)
        if (!Entries[i].Separator)
            Actions[i]->setIcon(Images->Icon(Entries[i].Image));
}

// Finds the first button with Key, or null; separators are skipped, so an empty key cannot match
// one.
QToolButton *ToolBar::ButtonWidget(const QString &Key) const {
    for (int i = 0; i < Entries.size(); ++i)
        if (!Entries[i].Separator && Entries[i].Key == Key)
            return qobject_cast<QToolButton *>(widgetForAction(Actions[i]));
    return nullptr;
}

} // namespace platform

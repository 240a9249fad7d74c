/*
 * Places a bar at its parent's edge on construction and after each parent resize; dockers learn of
 * bottom bars through a property on the sibling widgets.
 */
#include "platform/controls/dock.h"

#include <QEvent>

#include <algorithm>

namespace platform {

namespace {
const char *const BottomHeightProperty = "platform.bottomBarHeight";
} // namespace

Docker::Docker(QWidget *Bar, DockEdge Edge, int Thickness)
    : QObject(Bar), Bar(Bar), Edge(Edge), Size(Thickness) {
    // Left bars read this only while docking, so a bottom bar made later shortens them at their
    // next Dock().
    Bar->setProperty(BottomHeightProperty, Edge == DockEdge::Bottom ? Thickness : 0);
    if (Bar->parentWidget() != nullptr)
        Bar->parentWidget()->installEventFilter(this);
    Dock();
}

void Docker::Dock() {
    const QWidget *Parent = Bar->parentWidget();
    if (Parent == nullptr)
        return;
    if (Edge == DockEdge::Bottom) {
        Bar->setGeometry(0, Parent->height() - Size, Parent->width(), Size);
    } else {
        int Bottom = 0;
        // Children without the property add 0; with a parent 400 high and one bottom bar of 20,
        // the left bar gets 380.
        for (const QObject *Child : Parent->children())
            if (Child->isWidgetType())
                Bottom += Child->property(BottomHeightProperty).toInt();
        Bar->setGeometry(0, 0, Size, Parent->height() - Bottom);
    }
}

bool Docker::eventFilter(QObject *Watched, QEvent *Event) {
    if (Watched == Bar->parentWidget() && Event->type() == QEvent::Resize)
        Dock();
    // False lets the parent handle the resize itself.
    return false;
}

} // namespace platform

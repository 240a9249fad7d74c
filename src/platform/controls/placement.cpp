/*
 * Sizes and places a dialog by the screen of its parent's window; without such a window, one
 * function gives no size and the other leaves the dialog where it is.
 */
#include "platform/controls/placement.h"

#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

// The window a dialog is shown over, when it has one on a screen.
const QWidget *OwnerOf(const QWidget *Dialog) {
    const QWidget *Owner =
        Dialog->parentWidget() != nullptr ? Dialog->parentWidget()->window() : nullptr;
    return Owner != nullptr && Owner->screen() != nullptr ? Owner : nullptr;
}

QSize FrameOf(const QWidget *Owner) {
    return Owner->frameGeometry().size() - Owner->size();
}

} // namespace

std::optional<QSize> RoomOverOwner(const QWidget *Dialog) {
    const QWidget *Owner = OwnerOf(Dialog);
    if (Owner == nullptr)
        return std::nullopt;
    return Owner->screen()->availableGeometry().size() - FrameOf(Owner);
}

void CentreOverOwner(QWidget *Dialog) {
    const QWidget *Owner = OwnerOf(Dialog);
    if (Owner == nullptr)
        return;
    const QRect Room = Owner->screen()->availableGeometry();
    QRect Placed(QPoint(0, 0), Dialog->size() + FrameOf(Owner));
    Placed.moveCenter(Owner->frameGeometry().center());
    // The outer qMax wins, so a dialog wider than the room keeps its left edge in view. In a room
    // from 0 to 1919, a framed width of 400 turns a left of 1700 into 1520.
    Placed.moveLeft(qMax(Room.left(), qMin(Placed.left(), Room.right() + 1 - Placed.width())));
    Placed.moveTop(qMax(Room.top(), qMin(Placed.top(), Room.bottom() + 1 - Placed.height())));
    // A window's move() places the frame's corner, so Placed includes the frame.
    Dialog->move(Placed.topLeft());
}

} // namespace platform

#include "placement.h"

#include <QScreen>
#include <QWidget>

namespace platform {

void CentreOverOwner(QWidget *Dialog) {
    const QWidget *Owner =
        Dialog->parentWidget() != nullptr ? Dialog->parentWidget()->window() : nullptr;
    if (Owner == nullptr || Owner->screen() == nullptr)
        return;
    // The dialog's frame is not known before it is shown: the owner's, from
    // the same window manager, stands for it.
    const QSize Frame = Owner->frameGeometry().size() - Owner->size();
    const QRect Room = Owner->screen()->availableGeometry();
    QRect Placed(QPoint(0, 0), Dialog->size() + Frame);
    Placed.moveCenter(Owner->frameGeometry().center());
    Placed.moveLeft(qMax(Room.left(), qMin(Placed.left(), Room.right() + 1 - Placed.width())));
    Placed.moveTop(qMax(Room.top(), qMin(Placed.top(), Room.bottom() + 1 - Placed.height())));
    Dialog->move(Placed.topLeft());
}

} // namespace platform

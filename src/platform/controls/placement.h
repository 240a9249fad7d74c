#pragma once

#include <QSize>

#include <optional>

class QWidget;

namespace platform {

// The largest size a dialog may have for it and its frame to fit the screen
// of its parent's window; none when it has no such window. The
// dialog's frame is not known before it is shown: that of its parent's
// window, from the same window manager, stands for it.
std::optional<QSize> RoomOverOwner(const QWidget *Dialog);

// Places a dialog about to be shown centred over its parent's window, as
// far as the screen of that window allows, so that none of it is off the
// screen. Call it once the dialog has the size it is shown at.
void CentreOverOwner(QWidget *Dialog);

} // namespace platform

#pragma once

class QWidget;

namespace platform {

// Places a dialog about to be shown centred over its parent's window, as
// far as the screen of that window allows, so that none of it is off the
// screen. Call it once the dialog has the size it is shown at.
void CentreOverOwner(QWidget *Dialog);

} // namespace platform

#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The font a control is given by name and size. Everything else is set
// here, so that it never takes the window's bold from its parent and the
// text area and the ruler resolve to the same face. The face is a
// fixed-pitch one even where the machine lacks the family named, so that
// the ruler's columns are the text's. Full hinting snaps the advance to
// whole pixels: 8 px a character for "Courier" at 9.75 pt, which the
// ruler's 8-pixel columns rely on.
QFont MakeFont(const QString &Name, double Size);

} // namespace platform

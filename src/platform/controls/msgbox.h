#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace platform {

// Style values: one icon plus one set of buttons; no set of buttons is OK
// alone.
enum MsgBoxStyle : int {
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbCritical = 16,
    vbQuestion = 32,
    vbInformation = 64,
};

// The button that closed the box.
enum MsgBoxResult : int {
    vbOK = 1,
    vbCancel = 2,
    vbYes = 6,
    vbNo = 7,
};

// Shows Text (CR LF starts a new line) in a modal box and returns the
// button pressed.
int MsgBox(const QString &Text, int Style);

// Puts aside the file descriptors a box needs to be drawn, so that a box
// is shown even once the process has no other left; called once, at
// start-up.
void KeepDescriptorsForBoxes();

// The accessibility factory that reads a box's title as its name and its
// text as its value; installed once, at start-up.
QAccessibleInterface *BoxFactory(const QString &ClassName, QObject *Object);

} // namespace platform

#pragma once

#include <QAccessible>

class QWidget;

namespace platform {

// Gives Widget the role assistive tools announce for it, where Qt would
// call a plain widget a client area ("filler"). Call it while the widget
// is being built, before any tool has asked for it.
void SetAccessibleRole(QWidget *Widget, QAccessible::Role Role);

// The accessibility factory that gives those roles; installed once, at
// start-up.
QAccessibleInterface *RoleFactory(const QString &ClassName, QObject *Object);

} // namespace platform

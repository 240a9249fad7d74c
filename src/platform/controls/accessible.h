#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>

class QWidget;

namespace platform {

// Gives Widget the role assistive tools announce for it, where Qt would
// call a plain widget a client area ("filler"). Call it while the widget
// is being built, before any tool has asked for it.
void SetAccessibleRole(QWidget *Widget, QAccessible::Role Role);

// The accessibility factory that gives those roles; installed once, at
// start-up.
QAccessibleInterface *RoleFactory(const QString &ClassName, QObject *Object);

// A bar to assistive tools: the children it lists, in their order, in
// place of every child widget Qt would show of it.
class ListedAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override;
    QAccessibleInterface *child(int Index) const override;
    int indexOfChild(const QAccessibleInterface *Child) const override;

protected:
    virtual QList<QWidget *> Listed() const = 0;
};

} // namespace platform

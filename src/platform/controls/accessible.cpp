#include "platform/controls/accessible.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace platform {

namespace {

const char *const RoleProperty = "platform.accessibleRole";

} // namespace

// Asked for each class of an object, most derived first: the role is given
// at the object's own class, before Qt's defaults for its base classes.
QAccessibleInterface *RoleFactory(const QString &ClassName, QObject *Object) {
    auto *Widget = qobject_cast<QWidget *>(Object);
    if (Widget == nullptr || ClassName != QLatin1String(Object->metaObject()->className()))
        return nullptr;
    const QVariant Role = Widget->property(RoleProperty);
    if (!Role.isValid())
        return nullptr;
    return new QAccessibleWidget(Widget, static_cast<QAccessible::Role>(Role.toInt()));
}

void SetAccessibleRole(QWidget *Widget, QAccessible::Role Role) {
    Widget->setProperty(RoleProperty, static_cast<int>(Role));
}

int ListedAccessible::childCount() const {
    return int(Listed().size());
}

QAccessibleInterface *ListedAccessible::child(int Index) const {
    const QList<QWidget *> Shown = Listed();
    if (Index < 0 || Index >= Shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(Shown[Index]);
}

int ListedAccessible::indexOfChild(const QAccessibleInterface *Child) const {
    return Child != nullptr ? int(Listed().indexOf(qobject_cast<QWidget *>(Child->object()))) : -1;
}

} // namespace platform

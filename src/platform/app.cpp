#include "app.h"

#include <QCoreApplication>

namespace platform {

QString AppPath() {
    return QCoreApplication::applicationDirPath();
}

QString AppTitle() {
    return QStringLiteral("Quorvel");
}

} // namespace platform

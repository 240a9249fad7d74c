/*
 * Asks Qt for the program's folder, which needs the application object to exist first.
 */
#include "apppath.h"

#include <QCoreApplication>

namespace platform {

QString AppPath() {
    return QCoreApplication::applicationDirPath();
}

} // namespace platform

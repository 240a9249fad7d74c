#include "platform/app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace platform {

QString AppPath() {
    return QCoreApplication::applicationDirPath();
}

// A build tree or a copy carried on a stick is the user's own folder; an
// installed program's (/usr/bin) is the system's, where the first save of
// every ordinary user would fail.
QString StartFolder() {
    const QString Own = AppPath();
    if (::access(QFile::encodeName(Own).constData(), W_OK | X_OK) == 0)
        return Own;
    return QDir::homePath();
}

QString AppTitle() {
    return QStringLiteral("Quorvel");
}

} // namespace platform

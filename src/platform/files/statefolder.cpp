#include "platform/files/statefolder.h"

#include "platform/files/syserror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace platform {

QByteArray StateFolder() {
    QString Home = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(Home))
        Home = QDir::homePath() + QStringLiteral("/.local/state");
    QDir().mkpath(Home);
    const QByteArray Path = QFile::encodeName(Home + QStringLiteral("/scrivlo"));
    if (::mkdir(Path.constData(), 0700) != 0 && errno != EEXIST)
        throw SystemError(errno);
    return Path;
}

QByteArray StateFolderPath() {
    QString Home = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(Home))
        Home = QDir::homePath() + QStringLiteral("/.local/state");
    return QFile::encodeName(Home + QStringLiteral("/scrivlo"));
}

} // namespace platform

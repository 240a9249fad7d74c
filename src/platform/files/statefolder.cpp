#include "platform/files/statefolder.h"

#include "platform/files/handle.h"
#include "platform/files/syserror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Makes the folder Path, and any of its parents missing, each for the user
// alone, as the base directories' rule asks, and syncs each new name in
// its parent: a copy made in a folder that a crash then forgets would be
// lost with it. Qt's mkpath syncs nothing.
void MakeFolders(const QByteArray &Path) {
    struct stat Info;
    if (::stat(Path.constData(), &Info) == 0)
        return;
    if (errno != ENOENT)
        throw SystemError(errno);
    const qsizetype Slash = Path.lastIndexOf('/');
    const QByteArray Parent = Slash <= 0 ? QByteArray("/") : Path.left(Slash);
    MakeFolders(Parent);
    if (::mkdir(Path.constData(), 0700) != 0) {
        if (errno == EEXIST)
            return;
        throw SystemError(errno);
    }
    // A parent that may be searched but not read cannot be synced itself:
    // its file system is, through the new folder.
    const Handle Above(::open(Parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Above.IsOpen()) {
        if (::fsync(Above.Get()) != 0)
            throw SystemError(errno);
        return;
    }
    const Handle Made(::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!Made.IsOpen() || ::syncfs(Made.Get()) != 0)
        throw SystemError(errno);
}

} // namespace

QByteArray StateFolderPath() {
    QString Home = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(Home))
        Home = QDir::homePath() + QStringLiteral("/.local/state");
    return QFile::encodeName(QDir::cleanPath(Home + QStringLiteral("/scrivlo")));
}

QByteArray StateFolder() {
    const QByteArray Path = StateFolderPath();
    MakeFolders(Path);
    // Another user's folder, or one that others may look into, would show
    // them the copies' names, which are the paths of the user's files.
    const Handle Made(::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat Info;
    if (!Made.IsOpen() || ::fstat(Made.Get(), &Info) != 0)
        throw SystemError(errno);
    if (Info.st_uid != ::geteuid())
        throw SystemError(EACCES);
    // Only what others may do is taken away: a folder its user made
    // read-only stays so, and the copies are then refused, not forced in.
    if ((Info.st_mode & 07077) != 0 && ::fchmod(Made.Get(), Info.st_mode & 0700) != 0)
        throw SystemError(errno);
    return Path;
}

} // namespace platform

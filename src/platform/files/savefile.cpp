#include "platform/files/savefile.h"

#include "platform/files/handle.h"
#include "platform/files/inplace.h"
#include "platform/files/lookup.h"
#include "platform/files/newfile.h"
#include "platform/files/replace.h"
#include "platform/files/syserror.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct SplitPath {
    QByteArray Folder;
    QByteArray Name;
};

SplitPath Split(const QByteArray &Path) {
    const qsizetype Slash = Path.lastIndexOf('/');
    if (Slash < 0)
        return {".", Path};
    return {Slash == 0 ? QByteArray("/") : Path.left(Slash), Path.mid(Slash + 1)};
}

bool SameFile(const struct stat &One, const struct stat &Other) {
    return One.st_dev == Other.st_dev && One.st_ino == Other.st_ino;
}

// Where the open file File lies, as the kernel names it.
QByteArray PathOf(int File) {
    QByteArray Path(PATH_MAX, Qt::Uninitialized);
    const ssize_t Length = ::readlink(Descriptor(File).constData(), Path.data(), Path.size());
    if (Length < 0)
        throw SystemError(errno);
    Path.truncate(Length);
    if (!Path.startsWith('/'))
        throw SystemError(ENOENT);
    return Path;
}

// The file that was opened, as it is open for writing and, where the
// process may, reading.
struct OpenFile {
    Handle Fd;
    bool Readable = false;
    struct stat Info {};
};

// Opens the regular file that PathOnly (open only as a path) is, without
// opening a fifo or a device.
void OpenThroughPath(int PathOnly, OpenFile &File) {
    if (::fstat(PathOnly, &File.Info) != 0)
        throw SystemError(errno);
    if (!S_ISREG(File.Info.st_mode))
        throw NotRegular(S_ISDIR(File.Info.st_mode));
    const QByteArray Self = Descriptor(PathOnly);
    File.Fd.Reset(::open(Self.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    File.Readable = File.Fd.Get() >= 0;
    if (!File.Readable && errno == EACCES)
        File.Fd.Reset(::open(Self.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (File.Fd.Get() < 0)
        throw SystemError(errno);
    if (::fstat(File.Fd.Get(), &File.Info) != 0)
        throw SystemError(errno);
}

// Where the open file lies, as the kernel names it; it must still have
// that name, as it is to be replaced there.
SplitPath PlaceOf(const OpenFile &File) {
    return Split(PathOf(File.Fd.Get()));
}

} // namespace

FileIdentity WriteWholeFile(const QString &Path, const QByteArray &Bytes) {
    const QByteArray Name = QFile::encodeName(Path);
    OpenFile File;
    {
        Found Where;
        LookUp(Name, Where);
        // A new name, or one that a link leads to, appears only with every
        // byte in it.
        if (!Where.File.IsOpen()) {
            const Folder In(PathOf(Where.In.Get()));
            struct stat Found, Opened;
            if (::fstat(Where.In.Get(), &Found) != 0 || ::fstat(In.Get(), &Opened) != 0)
                throw SystemError(errno);
            // Moved away since it was found.
            if (!SameFile(Found, Opened))
                throw SystemError(ENOENT);
            RemoveLeftTemporaries(In, Where.Name);
            return CreateNew(In, Where.Name, Bytes);
        }
        OpenThroughPath(Where.File.Get(), File);
    }
    const SplitPath Place = PlaceOf(File);
    const Folder In(Place.Folder);
    RemoveLeftTemporaries(In, Place.Name);
    struct stat There;
    if (::fstatat(In.Get(), Place.Name.constData(), &There, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(There, File.Info))
        throw SystemError(ENOENT);
    FileIdentity Written;
    // A new file would leave a second hard link with the old text.
    if (File.Info.st_nlink == 1 &&
        ReplaceFile(In, Place.Name, File.Fd.Get(), File.Info, Bytes, Written))
        return Written;
    return WriteInPlace(In, Place.Name, File.Fd.Get(), File.Readable, File.Info, Bytes);
}

bool MakesThroughLink(const QString &Path, QString &Made) {
    try {
        Found Where;
        LookUp(QFile::encodeName(Path), Where);
        if (Where.File.IsOpen() || !Where.NameWasLink)
            return false;
        QByteArray Folder = PathOf(Where.In.Get());
        if (!Folder.endsWith('/'))
            Folder += '/';
        Made = QFile::decodeName(Folder + Where.Name);
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace platform

#include "savefile.h"

#include "syserror.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

namespace platform {

namespace {

// QSaveFile reports success after a short write on a full disk and after a
// failed flush of its buffer, so every step is checked here and its reason
// taken from errno at the failing call.
void WriteChecked(QSaveFile &File, const QByteArray &Bytes) {
    errno = 0;
    if (File.write(Bytes) != Bytes.size())
        throw FileError(File);
    errno = 0;
    if (!File.flush())
        throw FileError(File);
    if (::fdatasync(File.handle()) != 0)
        throw SystemError(errno);
    errno = 0;
    if (!File.commit())
        throw FileError(File);
}

// Only a regular file, or nothing yet, may be replaced; a symbolic link
// counts as its target.
void CheckWriteTarget(const QString &Path) {
    const QFileInfo Target(Path);
    if (Target.exists() && !Target.isFile())
        throw NotRegular(Target.isDir());
}

} // namespace

void WriteWholeFile(const QString &Path, const QByteArray &Bytes) {
    CheckWriteTarget(Path);
    QSaveFile File(Path);
    File.setDirectWriteFallback(true);
    errno = 0;
    if (!File.open(QIODevice::WriteOnly))
        throw FileError(File);
    try {
        WriteChecked(File, Bytes);
    } catch (const Error &) {
        File.cancelWriting();
        throw;
    }
}

} // namespace platform

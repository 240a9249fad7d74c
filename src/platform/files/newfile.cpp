#include "platform/files/newfile.h"

#include "platform/files/syserror.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The name and six random characters, as in "a.txt.Xy3kQ9". Where the
// folder has refused that as too long, the name is cut short so as to fit
// the longest name the folder takes; only then is that limit asked for, as
// nearly every name fits.
QByteArray TempName(const Folder &In, const QByteArray &Name, bool ShortenToFit) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Suffix(".");
    for (int Letter = 0; Letter < 6; ++Letter)
        Suffix += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    if (!ShortenToFit)
        return Name + Suffix;
    return Shortened(Name, In.NameMax() - Suffix.size()) + Suffix;
}

// Names a file system without unnamed files gives for O_TMPFILE: an older
// kernel takes the flag for O_DIRECTORY.
bool NoUnnamedFiles(int Failure) {
    return Failure == EOPNOTSUPP || Failure == EISDIR || Failure == EINVAL;
}

// False for a name that another file has, else the failure thrown.
bool Taken(int Failure) {
    if (Failure == EEXIST)
        return false;
    throw SystemError(Failure);
}

} // namespace

Folder::Folder(const QByteArray &Path) : Where(Path) {
    Fd.Reset(::open(Path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Fd.Get() < 0 && errno == EACCES) {
        Syncable = false;
        Fd.Reset(::open(Path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (Fd.Get() < 0)
        throw SystemError(errno);
}

void Folder::Sync(int FileThere) const {
    if ((Syncable ? ::fsync(Fd.Get()) : ::syncfs(FileThere)) != 0)
        throw SystemError(errno);
}

long Folder::NameMax() const {
    const long Longest = ::fpathconf(Fd.Get(), _PC_NAME_MAX);
    return Longest > 0 ? Longest : NAME_MAX;
}

bool Folder::KeepsEveryName() const {
    int Flags = 0;
    // A file system that keeps no such flags, or a folder open only as a
    // path, tells nothing; the save then learns it from the folder's
    // refusal.
    return ::ioctl(Fd.Get(), FS_IOC_GETFLAGS, &Flags) == 0 &&
           (Flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

QByteArray Descriptor(int File) {
    return "/proc/self/fd/" + QByteArray::number(File);
}

QByteArray Shortened(const QByteArray &Name, qsizetype Room) {
    qsizetype Kept = qBound(qsizetype(0), Room, Name.size());
    while (Kept > 0 && Kept < Name.size() && (uchar(Name[Kept]) & 0xC0) == 0x80)
        --Kept;
    return Name.left(Kept);
}

void WriteAt(int File, const char *Data, qsizetype Size, qint64 At) {
    for (qsizetype Done = 0; Done < Size;) {
        const ssize_t Wrote = ::pwrite(File, Data + Done, Size - Done, At + Done);
        if (Wrote < 0 && errno == EINTR)
            continue;
        if (Wrote <= 0)
            throw SystemError(Wrote < 0 ? errno : EIO);
        Done += Wrote;
    }
}

void WriteFromStart(int File, const QByteArray &Bytes) {
    WriteAt(File, Bytes.constData(), Bytes.size(), 0);
}

void Flush(int File) {
    if (::fdatasync(File) != 0)
        throw SystemError(errno);
}

void FlushAll(int File) {
    if (::fsync(File) != 0)
        throw SystemError(errno);
}

NewFile::NewFile(const Folder &In, const QByteArray &ForName, mode_t Mode)
    : In(In), ForName(ForName) {
    File.Reset(::openat(In.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, Mode));
    Unnamed = File.IsOpen();
    Reason = errno;
    if (!File.IsOpen() && NoUnnamedFiles(Reason))
        MakeNamed(Mode);
}

void NewFile::MakeNamed(mode_t Mode) {
    bool ShortenToFit = false;
    for (int Attempt = 0; Attempt < 100 && !File.IsOpen(); ++Attempt) {
        const QByteArray Candidate = TempName(In, ForName, ShortenToFit);
        File.Reset(::openat(In.Get(), Candidate.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, Mode));
        if (File.IsOpen())
            OwnName = Candidate;
        else if (errno == ENAMETOOLONG && !ShortenToFit)
            ShortenToFit = true;
        else if (errno != EEXIST)
            break;
    }
    Reason = errno;
}

NewFile::~NewFile() {
    File.Reset();
    if (!OwnName.isEmpty())
        ::unlinkat(In.Get(), OwnName.constData(), 0);
}

bool NewFile::Link(const QByteArray &Name) const {
    // Linking the file by its descriptor (AT_EMPTY_PATH) is for root alone;
    // through /proc it is for its owner too.
    const QByteArray Self = Descriptor(File.Get());
    return ::linkat(AT_FDCWD, Self.constData(), In.Get(), Name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

// No call puts an unnamed file in the place of a name: it is given a name
// of its own first, and only for as long as the rename takes.
void NewFile::Replace() {
    bool ShortenToFit = false;
    for (int Attempt = 0; Unnamed && Attempt < 100; ++Attempt) {
        const QByteArray Candidate = TempName(In, ForName, ShortenToFit);
        if (Link(Candidate)) {
            OwnName = Candidate;
            Unnamed = false;
        } else if (errno == ENAMETOOLONG && !ShortenToFit) {
            ShortenToFit = true;
        } else if (errno != EEXIST) {
            throw SystemError(errno);
        }
    }
    if (Unnamed)
        throw SystemError(EEXIST);
    if (::renameat(In.Get(), OwnName.constData(), In.Get(), ForName.constData()) != 0)
        throw SystemError(errno);
    OwnName.clear();
}

void NewFile::Create() {
    if (!CreateUnlessTaken(ForName))
        throw SystemError(EEXIST);
}

bool NewFile::CreateUnlessTaken(const QByteArray &Name) {
    if (Unnamed) {
        if (!Link(Name))
            return Taken(errno);
        Unnamed = false;
        return true;
    }
    if (::renameat2(In.Get(), OwnName.constData(), In.Get(), Name.constData(), RENAME_NOREPLACE) ==
        0) {
        OwnName.clear();
        return true;
    }
    // A file system that cannot refuse to replace in a rename gets a
    // second name, which never takes another file's place, for the own one;
    // one without hard links is trusted to have no file of that name where
    // none is found a moment before.
    if (errno != EINVAL)
        return Taken(errno);
    if (::linkat(In.Get(), OwnName.constData(), In.Get(), Name.constData(), 0) == 0) {
        if (::unlinkat(In.Get(), OwnName.constData(), 0) == 0)
            OwnName.clear();
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return Taken(errno);
    struct stat There;
    if (::fstatat(In.Get(), Name.constData(), &There, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    if (errno != ENOENT)
        throw SystemError(errno);
    if (::renameat(In.Get(), OwnName.constData(), In.Get(), Name.constData()) != 0)
        throw SystemError(errno);
    OwnName.clear();
    return true;
}

} // namespace platform

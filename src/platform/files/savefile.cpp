#include "platform/files/savefile.h"

#include "platform/files/syserror.h"

#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// A file descriptor, closed when it leaves scope. A failure of that close
// is ignored: every byte was flushed to the disk and checked before.
class Handle {
public:
    explicit Handle(int Fd) : Fd(Fd) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() {
        if (Fd >= 0)
            ::close(Fd);
    }
    int Get() const { return Fd; }

private:
    int Fd;
};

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

// The file a path names through any symbolic links, also where the last
// link points at a file not made yet, with what lstat found there: for a
// path that is no link that is what stat finds, so the file is looked up
// once.
struct Found {
    QByteArray Path;
    int Failure = 0; // errno of the lookup, 0 where Info holds the file
    struct stat Info {};
};

Found FollowLinks(QByteArray Path) {
    constexpr int MostLinks = 40; // as many as the kernel follows
    for (int Links = 0; Links < MostLinks; ++Links) {
        Found File{Path};
        if (::lstat(Path.constData(), &File.Info) != 0)
            File.Failure = errno;
        if (File.Failure != 0 || !S_ISLNK(File.Info.st_mode))
            return File;
        QByteArray Target(PATH_MAX, Qt::Uninitialized);
        const ssize_t Length = ::readlink(Path.constData(), Target.data(), Target.size());
        if (Length < 0)
            throw SystemError(errno);
        Target.truncate(Length);
        Path = Target.startsWith('/') ? Target : Split(Path).Folder + '/' + Target;
    }
    throw SystemError(ELOOP);
}

// The file's own name and six random characters, as in "a.txt.Xy3kQ9".
// Where the folder has refused that as too long, the name is cut short at
// the start of a character so as to fit the longest name the folder takes;
// only then is that limit asked for, as nearly every name fits.
QByteArray TempName(const QByteArray &Folder, const QByteArray &Name, bool Fit) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Suffix(".");
    for (int Letter = 0; Letter < 6; ++Letter)
        Suffix += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    if (!Fit)
        return Name + Suffix;
    long Longest = ::pathconf(Folder.constData(), _PC_NAME_MAX);
    if (Longest <= 0)
        Longest = NAME_MAX;
    qsizetype Kept = qMin(Name.size(), qsizetype(Longest) - Suffix.size());
    while (Kept > 0 && Kept < Name.size() && (uchar(Name[Kept]) & 0xC0) == 0x80)
        --Kept;
    return Name.left(Kept) + Suffix;
}

// A new file beside the one it is to replace, removed again unless it took
// that file's place.
class TempFile {
public:
    // Mode is the new file's permissions before the umask.
    TempFile(const SplitPath &Target, mode_t Mode) {
        bool Fit = false;
        for (int Attempt = 0; Attempt < 100 && File < 0; ++Attempt) {
            const QByteArray Candidate =
                Target.Folder + '/' + TempName(Target.Folder, Target.Name, Fit);
            File = ::open(Candidate.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, Mode);
            if (File >= 0)
                Path = Candidate;
            else if (errno == ENAMETOOLONG && !Fit)
                Fit = true;
            else if (errno != EEXIST)
                break;
        }
        Reason = errno;
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile() {
        if (File >= 0)
            ::close(File);
        if (!Path.isEmpty())
            ::unlink(Path.constData());
    }

    bool IsOpen() const { return File >= 0; }
    // Why the file could not be made.
    int Failure() const { return Reason; }
    int Get() const { return File; }
    // Puts the file in Target's place.
    void Replace(const QByteArray &Target) {
        if (::rename(Path.constData(), Target.constData()) != 0)
            throw SystemError(errno);
        Path.clear();
    }

private:
    int File = -1;
    int Reason = 0;
    QByteArray Path;
};

void WriteFromStart(int File, const QByteArray &Bytes) {
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Wrote = ::pwrite(File, Bytes.constData() + Done, Bytes.size() - Done, Done);
        if (Wrote < 0 && errno == EINTR)
            continue;
        if (Wrote <= 0)
            throw SystemError(Wrote < 0 ? errno : EIO);
        Done += Wrote;
    }
}

void Flush(int File) {
    if (::fdatasync(File) != 0)
        throw SystemError(errno);
}

// The names of a file's extended attributes, none where its file system
// keeps none; false where they cannot be read.
bool AttributeNames(int File, QList<QByteArray> &Names) {
    QByteArray List;
    for (;;) {
        const ssize_t Size = ::flistxattr(File, nullptr, 0);
        if (Size < 0)
            return errno == ENOTSUP;
        List.resize(Size);
        const ssize_t Got = Size == 0 ? 0 : ::flistxattr(File, List.data(), List.size());
        if (Got >= 0) {
            List.truncate(Got);
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    Names.clear();
    for (const QByteArray &Name : List.split('\0'))
        if (!Name.isEmpty())
            Names.append(Name);
    return true;
}

bool AttributeValue(int File, const QByteArray &Name, QByteArray &Value) {
    for (;;) {
        const ssize_t Size = ::fgetxattr(File, Name.constData(), nullptr, 0);
        if (Size < 0)
            return false;
        Value.resize(Size);
        const ssize_t Got =
            Size == 0 ? 0 : ::fgetxattr(File, Name.constData(), Value.data(), Value.size());
        if (Got >= 0) {
            Value.truncate(Got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives New exactly Old's extended attributes, which hold its POSIX ACLs
// among others; a new file may have got some of its own from the folder's
// default ACL. False where one cannot be read, set or removed. Attributes
// the system hides from the process (the trusted ones, from anyone but
// root) are not seen, and so not kept.
bool CopyAttributes(int Old, int New) {
    QList<QByteArray> OldNames, NewNames;
    if (!AttributeNames(Old, OldNames) || !AttributeNames(New, NewNames))
        return false;
    for (const QByteArray &Name : NewNames)
        if (!OldNames.contains(Name) && ::fremovexattr(New, Name.constData()) != 0)
            return false;
    for (const QByteArray &Name : OldNames) {
        QByteArray Value, Present;
        if (!AttributeValue(Old, Name, Value))
            return false;
        if (AttributeValue(New, Name, Present) && Present == Value)
            continue;
        if (::fsetxattr(New, Name.constData(), Value.constData(), Value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file the old one's owner, group, extended attributes and
// permissions, in that order: a change of owner drops the set-user-ID bit
// and a file capability, and setting an ACL rewrites the permissions. False
// where the process may not.
bool CarryIdentity(int Old, const struct stat &Was, int New) {
    struct stat Made;
    if (::fstat(New, &Made) != 0)
        return false;
    if ((Made.st_uid != Was.st_uid || Made.st_gid != Was.st_gid) &&
        ::fchown(New, Was.st_uid, Was.st_gid) != 0)
        return false;
    return CopyAttributes(Old, New) && ::fchmod(New, Was.st_mode & 07777) == 0;
}

// The room for every new byte is reserved before the first old one is
// overwritten, so a full disk, a quota or a file size limit refuses the
// save while the old file is whole. What remains possible is a failure of
// the device itself while the bytes are overwritten or flushed, and on a
// copy-on-write file system a disk too full for the overwrite's new
// blocks: the file then holds new bytes over part of the old ones, and the
// save is reported as failed.
void WriteInPlace(int File, const QByteArray &Bytes) {
    if (!Bytes.isEmpty()) {
        int Failure;
        do
            Failure = ::posix_fallocate(File, 0, Bytes.size());
        while (Failure == EINTR);
        if (Failure != 0)
            throw SystemError(Failure);
    }
    WriteFromStart(File, Bytes);
    if (::ftruncate(File, Bytes.size()) != 0)
        throw SystemError(errno);
    Flush(File);
}

// Replaces the file at Target, open as Old, with a new file holding Bytes.
// False, with the old file untouched, where the folder takes no new file
// or the new one cannot be given the old one's identity.
bool Replace(const QByteArray &Target, int Old, const struct stat &Was, const QByteArray &Bytes) {
    TempFile New(Split(Target), 0600);
    if (!New.IsOpen()) {
        if (New.Failure() == EACCES)
            return false;
        throw SystemError(New.Failure());
    }
    if (!CarryIdentity(Old, Was, New.Get()))
        return false;
    WriteFromStart(New.Get(), Bytes);
    Flush(New.Get());
    New.Replace(Target);
    return true;
}

// A file that does not exist yet appears only with every byte in it.
void CreateNew(const QByteArray &Target, const QByteArray &Bytes) {
    TempFile New(Split(Target), 0666);
    if (!New.IsOpen())
        throw SystemError(New.Failure());
    WriteFromStart(New.Get(), Bytes);
    Flush(New.Get());
    New.Replace(Target);
}

} // namespace

void WriteWholeFile(const QString &Path, const QByteArray &Bytes) {
    const Found File = FollowLinks(QFile::encodeName(Path));
    const QByteArray &Target = File.Path;
    if (File.Failure != 0) {
        if (File.Failure != ENOENT)
            throw SystemError(File.Failure);
        CreateNew(Target, Bytes);
        return;
    }
    struct stat Was = File.Info;
    if (!S_ISREG(Was.st_mode))
        throw NotRegular(S_ISDIR(Was.st_mode));
    // A fifo put in the file's place meanwhile opens at once and is refused.
    const Handle Old(::open(Target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (Old.Get() < 0)
        throw SystemError(errno);
    if (::fstat(Old.Get(), &Was) != 0)
        throw SystemError(errno);
    if (!S_ISREG(Was.st_mode))
        throw NotRegular(S_ISDIR(Was.st_mode));
    // A new file would leave a second hard link with the old text.
    if (Was.st_nlink > 1 || !Replace(Target, Old.Get(), Was, Bytes))
        WriteInPlace(Old.Get(), Bytes);
}

} // namespace platform

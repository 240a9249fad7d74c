#include "platform/files/newfile.h"

#include "platform/files/statefolder.h"
#include "platform/files/syserror.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The name and six random characters, as in "a.txt.Xy3kQ9". Where the
// folder has refused that as too long, the name is cut short so as to fit
// the longest name the folder takes; only then is that limit asked for, as
// nearly every name fits.
QByteArray RandomSuffix() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Suffix(".");
    for (int Letter = 0; Letter < 6; ++Letter)
        Suffix += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    return Suffix;
}

QByteArray TempName(const Folder &In, const QByteArray &Name, bool ShortenToFit) {
    const QByteArray Suffix = RandomSuffix();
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

qsizetype ReadAt(int File, char *Data, qsizetype Size, qint64 At) {
    qsizetype Done = 0;
    while (Done < Size) {
        const ssize_t Got = ::pread(File, Data + Done, Size - Done, At + Done);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw SystemError(errno);
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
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

namespace {

// "#temp.Xy3kQ9": no copy's name starts so, nor does unsaved text's.
constexpr char NotePrefix[] = "#temp.";
// A note: the inode in a field of fixed width, a line end and the path.
constexpr int InodeWidth = 20;

// A name of its own that a save of the file Name gives a new file: Name,
// cut short or not, and "." and six letters or digits.
bool OwnNameFor(const QByteArray &Own, const QByteArray &Name) {
    if (Own.size() < 8 || Own[Own.size() - 7] != '.')
        return false;
    for (const char Letter : Own.right(6))
        if (!std::isalnum(uchar(Letter)))
            return false;
    const QByteArray Start = Own.left(Own.size() - 7);
    return !Start.isEmpty() && Name.startsWith(Start);
}

} // namespace

void TempNote::Write(const QByteArray &Path, quint64 Inode) {
    try {
        if (!Fd.IsOpen()) {
            State = std::make_unique<Folder>(StateFolder());
            for (int Attempt = 0; Attempt < 100 && !Fd.IsOpen(); ++Attempt) {
                Name = "#temp" + RandomSuffix();
                Fd.Reset(::openat(State->Get(), Name.constData(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
                if (!Fd.IsOpen() && errno != EEXIST)
                    break;
            }
            // A later save leaves a file that a note names alone while the
            // save that wrote it is under way.
            if (!Fd.IsOpen() || ::flock(Fd.Get(), LOCK_EX) != 0) {
                Remove();
                return;
            }
        }
        const QByteArray Text =
            QByteArray::number(Inode).rightJustified(InodeWidth, '0') + '\n' + Path;
        WriteFromStart(Fd.Get(), Text);
        if (::ftruncate(Fd.Get(), Text.size()) != 0)
            Remove();
    } catch (const Error &) {
        // Without a note the file is made all the same; only a crash would
        // then leave it unknown.
        Remove();
    }
}

void TempNote::Remove() {
    if (Fd.IsOpen())
        ::unlinkat(State->Get(), Name.constData(), 0);
    Fd.Reset();
}

void RemoveLeftTemporaries(const Folder &In, const QByteArray &Name) {
    const QByteArray State = StateFolderPath();
    const QStringList Notes = QDir(QFile::decodeName(State))
                                  .entryList({QString::fromLatin1(NotePrefix) + u'*'},
                                             QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &Entry : Notes) {
        const QByteArray NotePath = State + '/' + QFile::encodeName(Entry);
        const Handle Fd(::open(NotePath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        // A note still locked is that of a save under way.
        if (!Fd.IsOpen() || ::flock(Fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QByteArray Text(InodeWidth + 1 + PATH_MAX, Qt::Uninitialized);
        const ssize_t Got = ::pread(Fd.Get(), Text.data(), Text.size(), 0);
        if (Got < 0)
            continue;
        Text.truncate(Got);
        const qsizetype Slash = Text.lastIndexOf('/');
        if (Text.size() > InodeWidth && Text[InodeWidth] == '\n' && Slash > InodeWidth) {
            const QByteArray Folder = Text.mid(InodeWidth + 1, Slash - InodeWidth - 1);
            const QByteArray Own = Text.mid(Slash + 1);
            // Another file's note is left for a save of that file.
            if (Folder != In.Path() || !OwnNameFor(Own, Name))
                continue;
            const quint64 Inode = Text.left(InodeWidth).toULongLong();
            struct stat Info;
            if (::fstatat(In.Get(), Own.constData(), &Info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(Info.st_mode) &&
                (Inode != 0
                     ? Info.st_ino == Inode
                     : Info.st_size == 0 && Info.st_nlink == 1 && Info.st_uid == ::geteuid()) &&
                ::unlinkat(In.Get(), Own.constData(), 0) != 0)
                continue;
        }
        ::unlink(NotePath.constData());
    }
}

NewFile::NewFile(const Folder &In, const QByteArray &ForName, mode_t Mode, bool Noted)
    : In(In), ForName(ForName), Noted(Noted) {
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
        if (Noted)
            Note.Write(In.Path() + '/' + Candidate, 0);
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
    struct stat Made;
    if (!File.IsOpen())
        Note.Remove();
    else if (Noted && ::fstat(File.Get(), &Made) == 0)
        Note.Write(In.Path() + '/' + OwnName, Made.st_ino);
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
    struct stat Made;
    if (::fstat(File.Get(), &Made) != 0)
        throw SystemError(errno);
    for (int Attempt = 0; Unnamed && Attempt < 100; ++Attempt) {
        const QByteArray Candidate = TempName(In, ForName, ShortenToFit);
        if (Noted)
            Note.Write(In.Path() + '/' + Candidate, Made.st_ino);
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
    Note.Remove();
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
        Note.Remove();
        return true;
    }
    // A file system that cannot refuse to replace in a rename gets a
    // second name, which never takes another file's place, for the own one;
    // one without hard links is trusted to have no file of that name where
    // none is found a moment before.
    if (errno != EINVAL)
        return Taken(errno);
    if (::linkat(In.Get(), OwnName.constData(), In.Get(), Name.constData(), 0) == 0) {
        if (::unlinkat(In.Get(), OwnName.constData(), 0) == 0) {
            OwnName.clear();
            Note.Remove();
        }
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
    Note.Remove();
    return true;
}

} // namespace platform

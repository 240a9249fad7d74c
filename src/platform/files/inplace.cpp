#include "platform/files/inplace.h"

#include "platform/files/newfile.h"
#include "platform/files/statefolder.h"
#include "platform/files/syserror.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 Block = 64 * 1024;

// How many copies of one file may stand side by side: those that saves
// cut short left, until the user chose what becomes of them, and the one
// of the save under way.
constexpr int MostCopies = 99;

// What the names of a file's copies start with: its whole path, each "/"
// written "%" and each "\", "%" and "~" after a "\", so that no two paths
// give the same; a path too long for that is named by its SHA-256 after a
// "#", and its path is written beside each copy (COPY.path). Neither can
// start like the names of unsaved text kept in the same folder.
QByteArray CopyKey(const QByteArray &Path, long Longest) {
    QByteArray Key;
    for (const char Byte : Path) {
        if (Byte == '/') {
            Key += '%';
            continue;
        }
        if (Byte == '\\' || Byte == '%' || Byte == '~')
            Key += '\\';
        Key += Byte;
    }
    // Room for "~99" after it.
    if (Key.size() + 3 <= Longest)
        return Key;
    return '#' + QCryptographicHash::hash(Path, QCryptographicHash::Sha256).toHex();
}

bool Hashed(const QByteArray &Key) {
    return Key.startsWith('#');
}

// The Number-th copy of the file Key names: "KEY~", "KEY~2", ...
QByteArray CopyName(const QByteArray &Key, int Number) {
    return Key + '~' + (Number > 1 ? QByteArray::number(Number) : QByteArray());
}

// Which copy of the file Key names Name is: 0 where it is none.
int CopyNumber(const QByteArray &Key, const QByteArray &Name) {
    if (!Name.startsWith(Key + '~'))
        return 0;
    const QByteArray Rest = Name.mid(Key.size() + 1);
    if (Rest.isEmpty())
        return 1;
    bool Number = false;
    const int Value = Rest.toInt(&Number);
    return Number && Value >= 2 && Value <= MostCopies && QByteArray::number(Value) == Rest ? Value
                                                                                            : 0;
}

// Copies From's bytes, from the start to its end, to the start of To;
// returns how many there were.
qint64 CopyBytes(int From, int To) {
    QByteArray Buffer(Block, Qt::Uninitialized);
    qint64 Done = 0;
    for (;;) {
        const qsizetype Got = ReadAt(From, Buffer.data(), Buffer.size(), Done);
        if (Got == 0)
            return Done;
        WriteAt(To, Buffer.constData(), Got, Done);
        Done += Got;
    }
}

// A synced copy of a file's old bytes in the state folder, under a name
// that no file there had, removed when it leaves scope unless kept.
class OldCopy {
public:
    OldCopy(const QByteArray &Path, int File) : State(StateFolder()) {
        const QByteArray Key = CopyKey(Path, State.NameMax());
        Copy = std::make_unique<NewFile>(State, Key, 0600, false);
        if (!Copy->IsOpen())
            throw SystemError(Copy->Failure());
        // Locked before it has a name, and for as long as the save runs,
        // so that another Scrivlo never tells of it as a copy left by a
        // save cut short: the kernel lets go of the lock when the save ends
        // however it ends, and a copy then left is one. A file system that
        // locks nothing still keeps the copy; it is then told of too soon,
        // never lost.
        ::flock(Copy->Get(), LOCK_EX);
        Length = CopyBytes(File, Copy->Get());
        Flush(Copy->Get());
        for (int Number = 1; Number <= MostCopies && Name.isEmpty(); ++Number)
            if (Copy->CreateUnlessTaken(CopyName(Key, Number)))
                Name = CopyName(Key, Number);
        if (Name.isEmpty())
            throw SystemError(EEXIST);
        // A copy named but not made whole goes: the save stops there, with
        // the file untouched.
        try {
            if (Hashed(Key))
                WritePath(Path);
            State.Sync(Copy->Get());
        } catch (const Error &) {
            Remove();
            throw;
        }
    }
    OldCopy(const OldCopy &) = delete;
    OldCopy &operator=(const OldCopy &) = delete;
    ~OldCopy() {
        if (!Kept)
            Remove();
    }

    int Get() const { return Copy->Get(); }
    qint64 Size() const { return Length; }
    void Keep() { Kept = true; }

private:
    void Remove() {
        if (Name.isEmpty())
            return;
        ::unlinkat(State.Get(), Name.constData(), 0);
        ::unlinkat(State.Get(), (Name + ".path").constData(), 0);
    }

    // The path of the file, beside a copy whose name does not tell it.
    void WritePath(const QByteArray &Path) {
        const Handle Beside(::openat(State.Get(), (Name + ".path").constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!Beside.IsOpen())
            throw SystemError(errno);
        WriteFromStart(Beside.Get(), Path + '\n');
        Flush(Beside.Get());
    }

    Folder State;
    std::unique_ptr<NewFile> Copy;
    QByteArray Name;
    qint64 Length = 0;
    bool Kept = false;
};

// The room for every new byte is reserved before the first old one is
// overwritten, so that a full disk, a quota or a file size limit refuses
// the save while the old file is whole; the file keeps its size meanwhile,
// so that a crash leaves no zeros after its old bytes. A file system that
// reserves no room has its free space checked instead.
void Reserve(int File, const struct stat &Was, qint64 Size) {
    // A reservation that keeps the size is not held to the size limit.
    rlimit Limit;
    if (::getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(Size) > Limit.rlim_cur)
        throw SystemError(EFBIG);
    int Failed;
    do
        Failed = ::fallocate(File, FALLOC_FL_KEEP_SIZE, 0, Size);
    while (Failed != 0 && errno == EINTR);
    if (Failed == 0)
        return;
    if (errno != EOPNOTSUPP)
        throw SystemError(errno);
    struct statvfs Disk;
    if (::fstatvfs(File, &Disk) != 0)
        throw SystemError(errno);
    const qint64 Free = qint64(::geteuid() == 0 ? Disk.f_bfree : Disk.f_bavail) * Disk.f_frsize;
    if (Size - qint64(Was.st_blocks) * 512 > Free)
        throw SystemError(ENOSPC);
}

void Overwrite(int File, const QByteArray &Bytes) {
    WriteFromStart(File, Bytes);
    if (::ftruncate(File, Bytes.size()) != 0)
        throw SystemError(errno);
    Flush(File);
}

} // namespace

FileIdentity WriteInPlace(const Folder &In, const QByteArray &Name, int File, bool Readable,
                          const struct stat &Was, const QByteArray &Bytes) {
    if (!Readable)
        throw SystemError(EACCES);
    OldCopy Copy(In.Path() + '/' + Name, File);
    Reserve(File, Was, Bytes.size());
    try {
        Overwrite(File, Bytes);
    } catch (const Error &) {
        try {
            CopyBytes(Copy.Get(), File);
            if (::ftruncate(File, Copy.Size()) != 0)
                throw SystemError(errno);
            Flush(File);
        } catch (const Error &) {
            Copy.Keep();
        }
        throw;
    }
    struct stat Now;
    if (::fstat(File, &Now) != 0)
        throw SystemError(errno);
    return IdentityOf(Now);
}

namespace {

// Whether a save under way holds the copy at Path (see OldCopy).
bool HeldBySave(const QByteArray &Path) {
    const Handle Copy(::open(Path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A copy that cannot be looked into is told of all the same.
    return Copy.IsOpen() && ::flock(Copy.Get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// The copy at Path, where it is a regular file that no save holds.
bool FoundLeft(const QByteArray &Path, LeftCopy &Found) {
    struct stat Info;
    if (::lstat(Path.constData(), &Info) != 0 || !S_ISREG(Info.st_mode) || HeldBySave(Path))
        return false;
    Found = LeftCopy{QFile::decodeName(Path), IdentityOf(Info)};
    return true;
}

bool Older(const LeftCopy &One, const LeftCopy &Other) {
    return One.Identity.ModifiedNs < Other.Identity.ModifiedNs;
}

} // namespace

bool FileOfCopyName(const QByteArray &Name, QByteArray &Path, bool &Hashed) {
    Path.clear();
    Hashed = false;
    const qsizetype Tilde = Name.lastIndexOf('~');
    if (Tilde < 0)
        return false;
    const QByteArray Key = Name.left(Tilde);
    if (CopyNumber(Key, Name) == 0)
        return false;
    Hashed = Key.startsWith('#');
    if (Hashed) {
        const QByteArray Hash = Key.mid(1);
        return Hash.size() == 64 && std::all_of(Hash.begin(), Hash.end(), [](char Digit) {
                   return (Digit >= '0' && Digit <= '9') || (Digit >= 'a' && Digit <= 'f');
               });
    }
    // Every "/" was written "%", and every "\", "%" and "~" after a "\":
    // the "~" before the number is the first one left bare.
    for (qsizetype At = 0; At < Key.size(); ++At) {
        const char Byte = Key[At];
        if (Byte == '%') {
            Path += '/';
        } else if (Byte == '\\') {
            if (++At == Key.size() || (Key[At] != '\\' && Key[At] != '%' && Key[At] != '~'))
                return false;
            Path += Key[At];
        } else if (Byte == '~') {
            return false;
        } else {
            Path += Byte;
        }
    }
    // Only a whole path is named so.
    return Path.startsWith('/');
}

QList<LeftCopyOfFile> AllLeftCopies() {
    QList<LeftCopyOfFile> Copies;
    const QByteArray State = StateFolderPath();
    const QStringList Names =
        QDir(QFile::decodeName(State)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &Entry : Names) {
        QByteArray Path;
        bool Hashed = false;
        LeftCopyOfFile Left;
        const QByteArray Name = QFile::encodeName(Entry);
        if (!FileOfCopyName(Name, Path, Hashed) || !FoundLeft(State + '/' + Name, Left.Copy))
            continue;
        if (Hashed) {
            QFile Beside(QFile::decodeName(State + '/' + Name + ".path"));
            if (Beside.open(QIODevice::ReadOnly)) {
                Path = Beside.read(PATH_MAX + 1);
                if (Path.endsWith('\n'))
                    Path.chop(1);
                if (!Path.startsWith('/') || Path.contains('\n') || Path.contains('\0'))
                    Path.clear();
            }
        }
        Left.FilePath = QFile::decodeName(Path);
        Copies.append(Left);
    }
    std::sort(Copies.begin(), Copies.end(),
              [](const LeftCopyOfFile &One, const LeftCopyOfFile &Other) {
                  return One.FilePath != Other.FilePath ? One.FilePath < Other.FilePath
                                                        : Older(One.Copy, Other.Copy);
              });
    return Copies;
}

QList<LeftCopy> LeftCopiesOf(const QString &FilePath) {
    QList<LeftCopy> Copies;
    const QByteArray State = StateFolderPath();
    // The path as the kernel names the file; a file that is gone has its
    // copies found by the path as given.
    QByteArray Path = QFile::encodeName(QDir::cleanPath(QDir().absoluteFilePath(FilePath)));
    if (char *Real = ::realpath(Path.constData(), nullptr)) {
        Path = Real;
        std::free(Real);
    }
    const long Longest = ::pathconf(State.constData(), _PC_NAME_MAX);
    const QByteArray Key = CopyKey(Path, Longest > 0 ? Longest : NAME_MAX);
    // A key may hold a wildcard's characters: every name is looked at.
    const QStringList Names =
        QDir(QFile::decodeName(State)).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &Entry : Names) {
        LeftCopy Found;
        if (CopyNumber(Key, QFile::encodeName(Entry)) > 0 &&
            FoundLeft(State + '/' + QFile::encodeName(Entry), Found))
            Copies.append(Found);
    }
    std::sort(Copies.begin(), Copies.end(), Older);
    return Copies;
}

bool RemoveLeftCopy(const LeftCopy &Copy) {
    const QByteArray Name = QFile::encodeName(Copy.Path);
    struct stat Info;
    if (::lstat(Name.constData(), &Info) != 0 || !S_ISREG(Info.st_mode) ||
        IdentityOf(Info) != Copy.Identity || ::unlink(Name.constData()) != 0)
        return false;
    ::unlink((Name + ".path").constData());
    return true;
}

} // namespace platform

#include "platform/files/newfile.h"

#include "platform/files/syserror.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The name and six random characters, as in "a.txt.Xy3kQ9". Where the
// folder has refused that as too long, the name is cut short at the start
// of a character so as to fit the longest name the folder takes; only then
// is that limit asked for, as nearly every name fits.
QByteArray TempName(const Folder &In, const QByteArray &Name, bool ShortenToFit) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Suffix(".");
    for (int Letter = 0; Letter < 6; ++Letter)
        Suffix += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    if (!ShortenToFit)
        return Name + Suffix;
    long Longest = ::fpathconf(In.Get(), _PC_NAME_MAX);
    if (Longest <= 0)
        Longest = NAME_MAX;
    qsizetype Kept = qMin(Name.size(), qsizetype(Longest) - Suffix.size());
    while (Kept > 0 && Kept < Name.size() && (uchar(Name[Kept]) & 0xC0) == 0x80)
        --Kept;
    return Name.left(Kept) + Suffix;
}

// Names a file system without unnamed files gives for O_TMPFILE: an older
// kernel takes the flag for O_DIRECTORY.
bool NoUnnamedFiles(int Failure) {
    return Failure == EOPNOTSUPP || Failure == EISDIR || Failure == EINVAL;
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

void Folder::Sync() const {
    if (Syncable && ::fsync(Fd.Get()) != 0)
        throw SystemError(errno);
}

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
    const QByteArray Self = "/proc/self/fd/" + QByteArray::number(File.Get());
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
    if (Unnamed) {
        if (!Link(ForName))
            throw SystemError(errno);
        Unnamed = false;
        return;
    }
    int Failed =
        ::renameat2(In.Get(), OwnName.constData(), In.Get(), ForName.constData(), RENAME_NOREPLACE);
    // A file system that cannot refuse to replace is trusted to have no
    // file of that name yet, as it had none a moment ago.
    if (Failed != 0 && errno == EINVAL)
        Failed = ::renameat(In.Get(), OwnName.constData(), In.Get(), ForName.constData());
    if (Failed != 0)
        throw SystemError(errno);
    OwnName.clear();
}

} // namespace platform

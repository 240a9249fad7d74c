#include "platform/files/inplace.h"

#include "platform/files/newfile.h"
#include "platform/files/statefolder.h"
#include "platform/files/syserror.h"


#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr qint64 Block = 64 * 1024;

// A copy's name in the state folder tells the whole path of the file it
// keeps, each "/" written "%"; a path too long for a name keeps its end.
QByteArray StateName(const QByteArray &Path, const Folder &State) {
    QByteArray Name = Path;
    Name.replace('/', '%');
    Name += '~';
    long Longest = ::fpathconf(State.Get(), _PC_NAME_MAX);
    if (Longest <= 0)
        Longest = NAME_MAX;
    qsizetype From = qMax<qsizetype>(0, Name.size() - Longest);
    while (From < Name.size() && (uchar(Name[From]) & 0xC0) == 0x80)
        ++From;
    return Name.mid(From);
}

// Copies From's bytes, from the start to its end, to the start of To;
// returns how many there were.
qint64 CopyBytes(int From, int To) {
    QByteArray Buffer(Block, Qt::Uninitialized);
    qint64 Done = 0;
    for (;;) {
        const ssize_t Got = ::pread(From, Buffer.data(), Buffer.size(), Done);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw SystemError(errno);
        if (Got == 0)
            return Done;
        for (ssize_t Put = 0; Put < Got;) {
            const ssize_t Wrote = ::pwrite(To, Buffer.constData() + Put, Got - Put, Done + Put);
            if (Wrote < 0 && errno == EINTR)
                continue;
            if (Wrote <= 0)
                throw SystemError(Wrote < 0 ? errno : EIO);
            Put += Wrote;
        }
        Done += Got;
    }
}

// A synced copy of a file's old bytes under a name of its own, removed
// when it leaves scope unless kept.
class OldCopy {
public:
    OldCopy(const Folder &In, const QByteArray &Name, int File) {
        try {
            Make(In, Name + '~', File);
        } catch (const Error &Beside) {
            // The folder's refusal is what the user is told where the
            // state folder cannot take the copy either.
            try {
                State = std::make_unique<Folder>(StateFolder());
                Make(*State, StateName(In.Path() + '/' + Name, *State), File);
            } catch (const Error &) {
                throw Beside;
            }
        }
    }
    OldCopy(const OldCopy &) = delete;
    OldCopy &operator=(const OldCopy &) = delete;
    ~OldCopy() {
        if (Where != nullptr && !Kept)
            ::unlinkat(Where->Get(), CopyName.constData(), 0);
    }

    int Get() const { return Copy->Get(); }
    qint64 Size() const { return Length; }
    void Keep() { Kept = true; }

private:
    void Make(const Folder &In, const QByteArray &Name, int File) {
        auto Made = std::make_unique<NewFile>(In, Name, 0600);
        if (!Made->IsOpen())
            throw SystemError(Made->Failure());
        Length = CopyBytes(File, Made->Get());
        Flush(Made->Get());
        // A copy left by an earlier save gives way to this one.
        if (::unlinkat(In.Get(), Name.constData(), 0) != 0 && errno != ENOENT)
            throw SystemError(errno);
        Made->Create();
        Where = &In;
        CopyName = Name;
        Copy = std::move(Made);
        In.Sync();
    }

    std::unique_ptr<Folder> State;
    std::unique_ptr<NewFile> Copy;
    const Folder *Where = nullptr;
    QByteArray CopyName;
    qint64 Length = 0;
    bool Kept = false;
};

// The room for every new byte is reserved before the first old one is
// overwritten, so that a full disk, a quota or a file size limit refuses
// the save while the old file is whole. A file system that reserves no
// room has its free space and the size limit checked instead.
void Reserve(int File, const struct stat &Was, qint64 Size) {
    if (Size == 0)
        return;
    int Failed;
    do
        Failed = ::fallocate(File, 0, 0, Size);
    while (Failed != 0 && errno == EINTR);
    if (Failed == 0)
        return;
    if (errno != EOPNOTSUPP)
        throw SystemError(errno);
    rlimit Limit;
    if (::getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(Size) > Limit.rlim_cur)
        throw SystemError(EFBIG);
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
    OldCopy Copy(In, Name, File);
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

} // namespace platform

#include "platform/files/replace.h"

#include "platform/files/newfile.h"
#include "platform/files/syserror.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

namespace {

FileIdentity IdentityOfOpen(int File) {
    struct stat Info;
    if (::fstat(File, &Info) != 0)
        throw SystemError(errno);
    return IdentityOf(Info);
}

} // namespace

bool ReplaceFile(const Folder &In, const QByteArray &Name, int Old, const struct stat &Was,
                 const QByteArray &Bytes, FileIdentity &Written) {
    // A folder that lets no name be replaced would keep the new file's own
    // name beside the old one.
    if (In.KeepsEveryName())
        return false;
    NewFile New(In, Name, 0600);
    if (!New.IsOpen()) {
        if (New.Failure() == EACCES || New.Failure() == EPERM)
            return false;
        throw SystemError(New.Failure());
    }
    // The identity is given after the bytes: a write by anyone but root
    // drops the set-user-ID and set-group-ID bits.
    WriteFromStart(New.Get(), Bytes);
    if (!CarryIdentity(Old, Was, New.Get()))
        return false;
    FlushAll(New.Get());
    // A file that is a mount point of its own (a single file bind-mounted
    // over another) cannot be replaced, nor can a name in a folder that
    // keeps every name where the file system does not tell that first;
    // both are written in place.
    try {
        New.Replace();
    } catch (const Error &Refused) {
        if (Refused.Number != EBUSY && Refused.Number != EPERM)
            throw;
        return false;
    }
    In.Sync(New.Get());
    Written = IdentityOfOpen(New.Get());
    return true;
}

FileIdentity CreateNew(const Folder &In, const QByteArray &Name, const QByteArray &Bytes) {
    NewFile New(In, Name, 0666);
    if (!New.IsOpen())
        throw SystemError(New.Failure());
    WriteFromStart(New.Get(), Bytes);
    Flush(New.Get());
    New.Create();
    In.Sync(New.Get());
    return IdentityOfOpen(New.Get());
}

} // namespace platform

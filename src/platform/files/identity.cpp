#include "platform/files/identity.h"

#include "platform/error.h"
#include "platform/files/lookup.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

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

// Gives New exactly Old's extended attributes; a new file may have got
// some of its own from the folder's default ACL. False where one cannot be
// read, set or removed. Attributes the system hides from the process (the
// trusted ones, from anyone but root) are not seen, and so not kept.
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

} // namespace

FileIdentity IdentityOf(const struct stat &Info) {
    const auto Ns = [](const timespec &Time) {
        return qint64(Time.tv_sec) * 1000000000 + Time.tv_nsec;
    };
    return FileIdentity{quint64(Info.st_dev), quint64(Info.st_ino), qint64(Info.st_size),
                        Ns(Info.st_mtim), Ns(Info.st_ctim)};
}

bool CurrentIdentity(const QString &Path, FileIdentity &Identity) {
    Found Where;
    try {
        LookUp(QFile::encodeName(Path), Where);
    } catch (const Error &) {
        return false;
    }
    struct stat Info;
    if (!Where.File.IsOpen() || ::fstat(Where.File.Get(), &Info) != 0)
        return false;
    Identity = IdentityOf(Info);
    return true;
}

// In this order: a change of owner drops the set-user-ID bit and a file
// capability, and setting an ACL rewrites the permissions.
bool CarryIdentity(int Old, const struct stat &Was, int New) {
    struct stat Made;
    if (::fstat(New, &Made) != 0)
        return false;
    if ((Made.st_uid != Was.st_uid || Made.st_gid != Was.st_gid) &&
        ::fchown(New, Was.st_uid, Was.st_gid) != 0)
        return false;
    return CopyAttributes(Old, New) && ::fchmod(New, Was.st_mode & 07777) == 0;
}

} // namespace platform

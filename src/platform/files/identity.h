#pragma once

#include <QString>
#include <QtGlobal>

struct stat;

namespace platform {

// Which file a name stood for and how it was then: the device and inode
// tell one file from another put in its place, the size and the times of
// the last change of its bytes and of the file at all (in nanoseconds) a
// change of the file itself. Another program may put the first time back
// (touch -r, cp -p, rsync -t); the second it cannot set.
struct FileIdentity {
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1;
    qint64 ModifiedNs = 0;
    qint64 ChangedNs = 0;

    bool operator==(const FileIdentity &) const = default;
};

FileIdentity IdentityOf(const struct stat &Info);

// The identity of the file Path names now, found as a save finds it
// (LookUp); false where nothing is found there or a link is not followed.
bool CurrentIdentity(const QString &Path, FileIdentity &Identity);

// Gives the new file New the owner, group, extended attributes (POSIX ACLs
// among them) and every permission bit of the old file Old, whose status
// was Was. False where the process may not.
bool CarryIdentity(int Old, const struct stat &Was, int New);

} // namespace platform

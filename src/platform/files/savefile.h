#pragma once

#include "platform/files/identity.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at Path with Bytes, throwing Error with the system's
// reason on any failure; a failure leaves every byte of the old file.
// Path is followed one name at a time, each symbolic link only where the
// kernel's protection of links (fs.protected_symlinks) would follow it,
// whether that protection is on or not, and a folder, a fifo or a device
// is never replaced. A file that a link leads to but that does not exist
// yet is made as a new name is. Returns the file as it was written.
//
// An existing file keeps what it was: its owner and group, every
// permission bit, extended attributes (its POSIX ACLs among them) and hard
// links. The bytes go to a new file in the same folder that takes the old
// one's place only when every one of them reached the disk and the new file
// carries all of that. Where the folder takes no new file or lets none take
// a name's place, the file is mounted on its own, has a second hard link or
// the process may not give a new file the old one's owner, group or
// attributes, the file is written in place, with a copy of its old bytes
// kept in the state folder until the new ones are on the disk. A file made
// new gets the permissions 0666 less the umask. Files of its own that a
// crashed save of the same file left beside it are removed first.
FileIdentity WriteWholeFile(const QString &Path, const QByteArray &Bytes);

// Whether WriteWholeFile(Path) would make a new file where the symbolic
// link Path leads, a name nothing has yet: true with that file's path in
// Made. False for a plain new name (in a folder reached through links or
// not), a file that exists, and a path that cannot be looked up, whose save
// tells why.
bool MakesThroughLink(const QString &Path, QString &Made);

} // namespace platform

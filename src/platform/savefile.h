#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at Path with Bytes, throwing Error with the system's
// reason on any failure; a failure leaves every byte of the old file. A
// symbolic link is followed to its target, and a folder, a fifo or a
// device is never replaced.
//
// An existing file keeps what it was: its owner and group, permissions,
// extended attributes (its POSIX ACLs among them) and hard links. The bytes
// go to a new file in the same folder that takes the old one's place only
// when every one of them reached the disk and the new file carries all of
// that. Where the folder takes no new file, the file has a second hard link
// or the process may not give a new file the old one's owner, group or
// attributes, the file is written in place, once the room for the new
// bytes is reserved on the disk.
void WriteWholeFile(const QString &Path, const QByteArray &Bytes);

} // namespace platform

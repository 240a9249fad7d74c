#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at Path with Bytes, throwing Error with the system's
// reason on any failure. The bytes go to a temporary file in the same
// folder that takes the file's place only when every one of them reached
// the disk, so a failure leaves the old file whole. A symbolic link is
// followed to its target, and the file keeps its permissions. Where the
// folder takes no new file but the file itself is writable, the file is
// written in place; a failure there leaves what was written. A folder, a
// fifo or a device is never replaced.
void WriteWholeFile(const QString &Path, const QByteArray &Bytes);

} // namespace platform

#pragma once

#include "platform/files/identity.h"

#include <QByteArray>

struct stat;

namespace platform {

class Folder;

// Writes Bytes over the file named Name in In, open as File (for reading
// too where Readable) with the status Was, keeping its inode, owner and
// links. A complete copy of its old bytes is synced first beside it, as
// NAME~, or, where the folder takes no new name, in the program's state
// folder; it is removed once the new bytes are on the disk. A failure
// before that puts the old bytes back, or keeps the copy where even that
// fails. Returns the file as it is then.
FileIdentity WriteInPlace(const Folder &In, const QByteArray &Name, int File, bool Readable,
                          const struct stat &Was, const QByteArray &Bytes);

} // namespace platform

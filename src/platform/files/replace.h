#pragma once

#include "platform/files/identity.h"

#include <QByteArray>

struct stat;

namespace platform {

class Folder;

// Puts a new file holding Bytes in the place of the file named Name in In,
// open as Old with the status Was, once every byte reached the disk and the
// new file carries the old one's identity; the name is then made durable.
// False, with the old file untouched, where the folder takes no new file
// or the new one cannot be given the old one's identity. Written tells the
// new file as it is then.
bool ReplaceFile(const Folder &In, const QByteArray &Name, int Old, const struct stat &Was,
                 const QByteArray &Bytes, FileIdentity &Written);

// Makes the file Name in In holding Bytes where no file has that name (one
// made there meanwhile is never replaced: EEXIST): the name appears only
// with every byte in it. The permissions are 0666 less the umask, or what
// the folder's default ACL gives.
FileIdentity CreateNew(const Folder &In, const QByteArray &Name, const QByteArray &Bytes);

} // namespace platform

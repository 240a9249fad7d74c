#pragma once

#include "platform/files/handle.h"

#include <QByteArray>

namespace platform {

// Where a path leads, as LookUp finds it: the folder that holds its last
// name, open only as a path, that name, and the file it names, open only
// as a path, or none where nothing has that name yet.
struct Found {
    Handle In;
    QByteArray Name;
    Handle File;
    // The last name of the path was a link, followed to Name.
    bool NameWasLink = false;
};

// Finds Path one name at a time, as the kernel would, and follows each
// symbolic link on the way only where the kernel's protection of links
// (fs.protected_symlinks) would, whether that protection is on or not: a
// link refused fails as the kernel's refusal does (EACCES). Throws Error.
void LookUp(const QByteArray &Path, Found &Where);

} // namespace platform

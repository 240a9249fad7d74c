#pragma once

#include "platform/files/identity.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct stat;

namespace platform {

class Folder;

// Writes Bytes over the file named Name in In, open as File (for reading
// too where Readable) with the status Was, keeping its inode, owner and
// links. A complete copy of its old bytes is synced first in the program's
// state folder, under a name made from the file's path that no other file
// there has; it is removed once the new bytes are on the disk. A failure
// before that puts the old bytes back, or keeps the copy where even that
// fails. No copy that an earlier save left is touched. Returns the file as
// it is then.
FileIdentity WriteInPlace(const Folder &In, const QByteArray &Name, int File, bool Readable,
                          const struct stat &Was, const QByteArray &Bytes);

// A copy of a file's old bytes that a save cut short left in the state
// folder, as it was found.
struct LeftCopy {
    QString Path;
    FileIdentity Identity;
};

// The copies left of the file at FilePath, the oldest first. A copy that a
// save under way holds (another Scrivlo's) is no left copy.
QList<LeftCopy> LeftCopiesOf(const QString &FilePath);

// A left copy and the path of the file it keeps the old bytes of: empty
// where its name does not tell that path and the path kept beside it
// cannot be read.
struct LeftCopyOfFile {
    QString FilePath;
    LeftCopy Copy;
};

// Every copy left in the state folder, of whatever file, by file path and
// then the oldest first; nothing where the folder is not there (nothing is
// made). Unsaved text and the notes of a save's names are no such copies.
QList<LeftCopyOfFile> AllLeftCopies();

// The path of the file that the copy named Name (a name in the state
// folder) keeps, as its name tells it: false where Name is no copy's name.
// A copy named by a hash gives Hashed true and no path: that path is kept
// beside it.
bool FileOfCopyName(const QByteArray &Name, QByteArray &Path, bool &Hashed);

// Removes Copy where it is still the file it was found as; false where it
// is not, or cannot be removed.
bool RemoveLeftCopy(const LeftCopy &Copy);

} // namespace platform

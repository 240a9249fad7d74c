#pragma once

#include "platform/error.h"
#include "platform/files/handle.h"
#include "platform/files/identity.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace platform {

class Folder;

// What a copy of unsaved text holds: the text exactly, the document's
// file (empty while it has none) as it was last loaded or saved, and when
// the copy was written.
struct UnsavedText {
    QString Text;
    QString Path;
    FileIdentity Identity;
    qint64 WrittenMs = 0;
};

// A copy in the state folder that no running program holds: its owner has
// stopped. This program holds it from the moment it was found until it is
// dropped or taken over, so that no other one shows it at the same time.
// Good is false for a copy that cannot be read whole, is none of ours or
// names what no document can be; Fault then says why.
struct LeftUnsaved {
    QByteArray Path;
    qint64 ModifiedNs = 0;
    bool Good = false;
    UnsavedText Copy;
    Error Fault;
    std::shared_ptr<Handle> Held;
};

// The copies left by programs no longer running, newest first. A copy
// that another running program holds is neither listed nor touched. No
// state folder yet: none.
std::vector<LeftUnsaved> FindLeftUnsaved();

// The bytes of a copy, and back. Read throws Error for bytes that are not
// a whole copy of this version.
QByteArray CopyBytes(const UnsavedText &Copy);
UnsavedText ReadCopy(const QByteArray &Bytes);

// The one copy of this program's unsaved text, named "unsaved-" and a
// random name in the state folder, held by a lock on the file while the
// program runs: another program sees it held and leaves it alone. Each
// version is written as a new file that takes the old one's name only once
// it is whole, so that a kill at any moment leaves one whole version.
class UnsavedCopy {
public:
    UnsavedCopy();
    UnsavedCopy(const UnsavedCopy &) = delete;
    UnsavedCopy &operator=(const UnsavedCopy &) = delete;
    // The copy stays where it is: only its lock ends.
    ~UnsavedCopy();

    bool Exists() const { return Held && Held->IsOpen(); }
    // The copy's path, once it exists.
    QByteArray Where() const;
    // Puts Copy in the place of the last version. Durable: its bytes and
    // its name reach the disk before the call returns. Throws Error.
    void Write(const UnsavedText &Copy, bool Durable);
    // Makes the version last written durable. Throws Error.
    void MakeDurable();
    // Makes Left this program's copy, to be written over from now on.
    void Take(LeftUnsaved &Left);
    // Removes the copy; a copy that cannot be removed is only let go.
    void Remove();

private:
    std::unique_ptr<Folder> In;
    QByteArray Name;
    std::shared_ptr<Handle> Held;
};

// Removes a copy left by a stopped program that this one holds.
void RemoveLeftUnsaved(LeftUnsaved &Left);

} // namespace platform

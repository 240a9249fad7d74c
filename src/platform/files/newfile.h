#pragma once

#include "platform/files/handle.h"

#include <QByteArray>

#include <memory>
#include <sys/types.h>

namespace platform {

// A folder that new names are made in, open so that they can be made
// durable; Path is the folder as the kernel names it.
class Folder {
public:
    // Throws Error where the folder does not open.
    explicit Folder(const QByteArray &Path);
    const QByteArray &Path() const { return Where; }
    int Get() const { return Fd.Get(); }
    // Makes the names made in the folder and removed from it durable. A
    // folder that opened only as a path cannot be synced itself: its whole
    // file system is synced instead, through FileThere, a file open on it.
    void Sync(int FileThere) const;
    // The longest name the folder takes.
    long NameMax() const;
    // Whether the folder takes new names but lets none be removed or
    // replaced (chattr +a), or takes none at all (chattr +i).
    bool KeepsEveryName() const;

private:
    QByteArray Where;
    Handle Fd;
    // A folder that may be searched but not read opens only as a path,
    // which cannot be synced.
    bool Syncable = true;
};

// "/proc/self/fd/N", the name through which the kernel reaches the open
// file N.
QByteArray Descriptor(int File);
// Name cut short, at the start of a character, to at most Room bytes.
QByteArray Shortened(const QByteArray &Name, qsizetype Room);
// Reads up to Size bytes of File from the offset At into Data, stopping
// early only at the end of the file; returns how many there were.
qsizetype ReadAt(int File, char *Data, qsizetype Size, qint64 At);
// Writes Size bytes of Data to File from the offset At.
void WriteAt(int File, const char *Data, qsizetype Size, qint64 At);
// Writes Bytes over the start of File.
void WriteFromStart(int File, const QByteArray &Bytes);
// Waits until every byte written to File is on the disk.
void Flush(int File);
// The same, and File's owner, permissions and attributes.
void FlushAll(int File);

// A note in the state folder of a name of its own that a save gives a new
// file beside the user's, kept (and locked) while the file has that name,
// so that a later save knows such a file, left by a crash, as its own
// beyond doubt: by its inode, or, where the crash came after the note but
// before the file had an inode to note, as an empty file of the user's.
class TempNote {
public:
    TempNote() = default;
    TempNote(const TempNote &) = delete;
    TempNote &operator=(const TempNote &) = delete;
    ~TempNote() { Remove(); }
    // Notes that the file Path, of the inode Inode (0 where it has none
    // yet), is this save's; nothing where no note can be kept.
    void Write(const QByteArray &Path, quint64 Inode);
    void Remove();

private:
    std::unique_ptr<Folder> State;
    Handle Fd;
    QByteArray Name;
};

// Removes the files of their own names that saves of the file Name in In
// left, where a note tells them as such; leaves every other file.
void RemoveLeftTemporaries(const Folder &In, const QByteArray &Name);

// A new file in a folder, with no name there until it is given one: where
// the file system has unnamed files, a crash leaves nothing of it. Elsewhere
// it is made under a name of its own, removed again unless it was given the
// one it is for.
class NewFile {
public:
    // Mode is the new file's permissions before the umask. A name of its
    // own is noted (TempNote) where Noted.
    NewFile(const Folder &In, const QByteArray &ForName, mode_t Mode, bool Noted = true);
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile();

    bool IsOpen() const { return File.IsOpen(); }
    // Why the file could not be made.
    int Failure() const { return Reason; }
    int Get() const { return File.Get(); }
    // Gives the file the name it is for, in place of the file that has it.
    void Replace();
    // Gives the file the name it is for, which no file may have yet.
    void Create();
    // Gives the file the name Name, false where a file has that name: no
    // file is ever replaced.
    bool CreateUnlessTaken(const QByteArray &Name);

private:
    void MakeNamed(mode_t Mode);
    // Names an unnamed file Name; false with errno where that fails.
    bool Link(const QByteArray &Name) const;

    const Folder &In;
    const QByteArray ForName;
    const bool Noted;
    TempNote Note;
    Handle File;
    int Reason = 0;
    // The file's own name while it has one and not yet the one it is for.
    QByteArray OwnName;
    bool Unnamed = false;
};

} // namespace platform

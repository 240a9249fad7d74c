#pragma once

#include "platform/files/codepage.h"
#include "platform/files/identity.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace platform {

// A text file read or written line by line, opened and closed within one
// procedure. Failures throw Error with the system's description. Leaving
// scope releases the file and ignores any error of that; output that was
// not closed is dropped.
class SeqFile {
public:
    SeqFile() = default;
    SeqFile(const SeqFile &) = delete;
    SeqFile &operator=(const SeqFile &) = delete;

    // Only a regular file opens: a fifo would block the open, and a device
    // such as /dev/zero never ends.
    void OpenInput(const QString &Path);
    bool AtEnd();
    // The next line without its end (CR LF, a lone CR or a lone LF), cut
    // after MaxLength characters so that even an endless line returns.
    QString LineInput(qint32 MaxLength);

    void OpenOutput(const QString &Path);
    // Adds Text and CR LF; a character the code page has no byte for throws
    // before anything is written.
    void Print(QStringView Text);

    // Input: closes the file. Output: writes everything printed through
    // WriteWholeFile: a new file takes the old one's place once all of it
    // reached the disk, or the old one is written over with a copy of its
    // old bytes kept until the new ones are there.
    void Close();

    // The file as it was opened for input, or as output wrote it.
    const FileIdentity &Identity() const { return File; }

private:
    // Makes sure unread bytes are in the buffer unless the file has ended.
    void Fill();

    CodePage Ansi;
    QFile Input;
    // Input is read in blocks; the bytes from Next on are not yet taken.
    QByteArray Buffer;
    qsizetype Next = 0;
    QString OutputPath;
    QByteArray Output;
    FileIdentity File;
};

} // namespace platform

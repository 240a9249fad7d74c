/*
 * Reads lines byte by byte from a checked descriptor, and gathers printed lines in memory until
 * Close hands them to WriteWholeFile in one piece.
 */
#include "seqfile.h"

#include "savefile.h"
#include "syserror.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void SeqFile::OpenInput(const QString &Path) {
    // O_NONBLOCK lets a fifo open at once, so that it can be refused.
    const int Fd =
        ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        throw SystemError(errno);
    struct stat Info;
    if (::fstat(Fd, &Info) != 0) {
        // The reason is taken before close, which may change errno.
        const Error Failure = SystemError(errno);
        ::close(Fd);
        throw Failure;
    }
    if (!S_ISREG(Info.st_mode)) {
        ::close(Fd);
        throw NotRegular(S_ISDIR(Info.st_mode));
    }
    errno = 0;
    // Input closes the descriptor only once this open succeeds; until then each failing path
    // closes it here.
    if (!Input.open(Fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const Error Failure = FileError(Input);
        ::close(Fd);
        throw Failure;
    }
}

bool SeqFile::AtEnd() const {
    return Input.atEnd();
}

char SeqFile::NextByte() {
    char Byte = 0;
    errno = 0;
    if (!Input.getChar(&Byte) && Input.error() != QFileDevice::NoError)
        throw FileError(Input);
    return Byte;
}

QString SeqFile::LineInput(qint32 MaxLength) {
    QByteArray Line;
    // A line cut by the limit leaves its rest, line end included, for the next call: with
    // MaxLength 3, "abcde" comes as "abc", then "de".
    while (Line.size() < MaxLength && !Input.atEnd()) {
        const char Byte = NextByte();
        if (Byte == '\n')
            break;
        if (Byte == '\r') {
            char Next = 0;
            // Peeking leaves a byte other than LF unread, so a lone CR takes nothing from the next
            // line.
            if (Input.peek(&Next, 1) == 1 && Next == '\n')
                NextByte();
            break;
        }
        Line += Byte;
    }
    return Ansi.ToUnicode(Line);
}

void SeqFile::OpenOutput(const QString &Path) {
    CheckWriteTarget(Path);
    OutputPath = Path;
    Output.clear();
}

void SeqFile::Print(const QString &Text) {
    Output += Ansi.FromUnicode(Text + QStringLiteral("\r\n"));
}

void SeqFile::Close() {
    if (Input.isOpen())
        Input.close();
    if (!OutputPath.isEmpty()) {
        const QString Path = OutputPath;
        // Cleared before the write, so that a second Close after a failure does not write again.
        OutputPath.clear();
        WriteWholeFile(Path, Output);
    }
}

} // namespace platform

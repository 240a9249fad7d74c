#include "platform/files/seqfile.h"

#include "platform/files/handle.h"
#include "platform/files/savefile.h"
#include "platform/files/syserror.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

void SeqFile::OpenInput(const QString &Path) {
    // O_NONBLOCK lets a fifo open at once, so that it can be refused.
    Handle Fd(
        ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!Fd.IsOpen())
        throw SystemError(errno);
    struct stat Info;
    if (::fstat(Fd.Get(), &Info) != 0)
        throw SystemError(errno);
    if (!S_ISREG(Info.st_mode))
        throw NotRegular(S_ISDIR(Info.st_mode));
    File = IdentityOf(Info);
    errno = 0;
    if (!Input.open(Fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        throw FileError(Input);
    Fd.Release();
}

void SeqFile::Fill() {
    if (Next < Buffer.size() || !Input.isOpen())
        return;
    constexpr qint64 Block = 64 * 1024;
    Buffer.resize(Block);
    errno = 0;
    const qint64 Got = Input.read(Buffer.data(), Block);
    if (Got < 0)
        throw FileError(Input);
    Buffer.resize(Got);
    Next = 0;
}

bool SeqFile::AtEnd() {
    Fill();
    return Next >= Buffer.size();
}

QString SeqFile::LineInput(qint32 MaxLength) {
    QByteArray Line;
    while (Line.size() < MaxLength && !AtEnd()) {
        const char *Start = Buffer.constData() + Next;
        const qsizetype Room = std::min(Buffer.size() - Next, qsizetype(MaxLength) - Line.size());
        qsizetype Length = 0;
        while (Length < Room && Start[Length] != '\n' && Start[Length] != '\r')
            ++Length;
        if (Length == Room) {
            Line.append(Start, Length);
            Next += Length;
            continue;
        }
        // A line that lies whole in the buffer, as nearly every one does, is
        // decoded from there without a copy. Decoded before its end is taken:
        // taking it may refill the buffer.
        const QString Text = Line.isEmpty() ? Ansi.ToUnicode(QByteArrayView(Start, Length))
                                            : Ansi.ToUnicode(Line.append(Start, Length));
        Next += Length;
        const char End = Buffer[Next++];
        if (End == '\r' && !AtEnd() && Buffer[Next] == '\n')
            ++Next;
        return Text;
    }
    return Ansi.ToUnicode(Line);
}

void SeqFile::OpenOutput(const QString &Path) {
    OutputPath = Path;
    Output.clear();
}

void SeqFile::Print(QStringView Text) {
    // Encoded straight into the output, with room for the line end: a
    // whole text printed at once is then never copied again.
    const qsizetype Needed = Output.size() + Text.size() + 2;
    if (Output.capacity() < Needed)
        Output.reserve(std::max(Needed, 2 * Output.capacity()));
    Ansi.FromUnicode(Text, Output);
    Output += "\r\n";
}

void SeqFile::Close() {
    if (Input.isOpen())
        Input.close();
    if (!OutputPath.isEmpty()) {
        const QString Path = OutputPath;
        OutputPath.clear();
        File = WriteWholeFile(Path, Output);
    }
}

} // namespace platform

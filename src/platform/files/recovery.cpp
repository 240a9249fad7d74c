#include "platform/files/recovery.h"

#include "platform/files/newfile.h"
#include "platform/files/statefolder.h"
#include "platform/files/syserror.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QByteArray Prefix = "unsaved-";
const QByteArray Magic = "Scrivlo unsaved text\n";
constexpr int Version = 1;
// Far more than a text under the size limit takes, every character four
// bytes of UTF-8: a bigger file is none of ours, and is not read in.
constexpr qint64 LargestCopy = 1 << 20;

Error CopyFault(const char *Why) {
    return Error{EBADMSG, QString::fromLatin1(Why)};
}

QByteArray Sum(const QByteArray &Bytes) {
    return QCryptographicHash::hash(Bytes, QCryptographicHash::Sha256).toHex();
}

// The copy's bytes, read a field at a time; any field that is not there
// whole throws.
class Reader {
public:
    explicit Reader(const QByteArray &Bytes) : Bytes(Bytes) {}

    QByteArray Line(const char *Key) {
        const QByteArray Start = QByteArray(Key) + ' ';
        const qsizetype End = Bytes.indexOf('\n', At);
        if (End < 0 || !Bytes.mid(At, End - At).startsWith(Start))
            throw CopyFault("it is cut short or was changed");
        const QByteArray Value = Bytes.mid(At + Start.size(), End - At - Start.size());
        At = End + 1;
        return Value;
    }
    qint64 Number(const char *Key) { return ToNumber(Line(Key)); }
    static qint64 ToNumber(const QByteArray &Text) {
        bool Ok = false;
        const qint64 Value = Text.toLongLong(&Ok);
        if (!Ok)
            throw CopyFault("it is cut short or was changed");
        return Value;
    }
    QString Block(const char *Key) {
        const qint64 Size = Number(Key);
        if (Size < 0 || Size > Bytes.size() - At - 1 || Bytes[At + Size] != '\n')
            throw CopyFault("it is cut short or was changed");
        const QByteArray Utf8 = Bytes.mid(At, Size);
        At += Size + 1;
        QStringDecoder Decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString Text = Decode(Utf8);
        if (Decode.hasError())
            throw CopyFault("it is cut short or was changed");
        return Text;
    }
    qsizetype Position() const { return At; }

private:
    const QByteArray &Bytes;
    qsizetype At = 0;
};

// A path a document can have: a whole path, no longer than the system
// takes, with no NUL in it.
bool PossiblePath(const QString &Path) {
    const QByteArray Name = Path.toUtf8();
    return Name.startsWith('/') && Name.size() < PATH_MAX && !Name.contains('\0');
}

QByteArray NewName() {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray Name = Prefix;
    for (int Letter = 0; Letter < 12; ++Letter)
        Name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    return Name;
}

// A name of a copy, not one of a new file on its way to it.
bool CopyName(const char *Name) {
    const QByteArray Text(Name);
    return Text.startsWith(Prefix) && Text.size() > Prefix.size() && !Text.contains('.');
}

QByteArray ReadAll(int File, const struct stat &Info) {
    if (Info.st_size > LargestCopy)
        throw CopyFault("it is too large to be a copy of unsaved text");
    QByteArray Bytes(Info.st_size, Qt::Uninitialized);
    Bytes.truncate(ReadAt(File, Bytes.data(), Bytes.size(), 0));
    return Bytes;
}

// Reads the copy Name of the folder Dir into Left. False where there is
// nothing to list: the copy is gone, or a running program holds it.
bool Examine(int Dir, const char *Name, LeftUnsaved &Left) {
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        auto Held = std::make_shared<Handle>(
            ::openat(Dir, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!Held->IsOpen()) {
            if (errno == ENOENT)
                return false;
            Left.Fault =
                errno == ELOOP ? CopyFault("it is not a copy of unsaved text") : SystemError(errno);
            return true;
        }
        if (::flock(Held->Get(), LOCK_EX | LOCK_NB) != 0)
            return false;
        // The owner puts each new version, locked, in the old one's place
        // before it lets the old one go: a lock taken on a version no
        // longer named is looked at again.
        struct stat Info, Named;
        if (::fstat(Held->Get(), &Info) != 0)
            throw SystemError(errno);
        if (::fstatat(Dir, Name, &Named, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (Info.st_ino != Named.st_ino || Info.st_dev != Named.st_dev)
            continue;
        Left.Held = Held;
        Left.ModifiedNs = qint64(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
        try {
            if (!S_ISREG(Info.st_mode) || Info.st_uid != ::geteuid())
                throw CopyFault("it is not a copy of unsaved text");
            Left.Copy = ReadCopy(ReadAll(Held->Get(), Info));
            Left.Good = true;
        } catch (const Error &Failure) {
            Left.Fault = Failure;
        }
        return true;
    }
    return false;
}

} // namespace

QByteArray CopyBytes(const UnsavedText &Copy) {
    const QByteArray Path = Copy.Path.toUtf8();
    const QByteArray Text = Copy.Text.toUtf8();
    const FileIdentity &Id = Copy.Identity;
    QByteArray Bytes = Magic;
    Bytes += "version " + QByteArray::number(Version) + '\n';
    Bytes += "written " + QByteArray::number(Copy.WrittenMs) + '\n';
    Bytes += "path " + QByteArray::number(Path.size()) + '\n' + Path + '\n';
    Bytes += "file " + QByteArray::number(Id.Device) + ' ' + QByteArray::number(Id.Inode) + ' ' +
             QByteArray::number(Id.Size) + ' ' + QByteArray::number(Id.ModifiedNs) + '\n';
    Bytes += "text " + QByteArray::number(Text.size()) + '\n' + Text + '\n';
    Bytes += "sum " + Sum(Bytes) + '\n';
    return Bytes;
}

UnsavedText ReadCopy(const QByteArray &Bytes) {
    if (!Bytes.startsWith(Magic))
        throw CopyFault("it is not a copy of unsaved text");
    Reader Fields(Bytes);
    Fields.Line("Scrivlo unsaved");
    const qint64 Written = Fields.Number("version");
    if (Written > Version)
        throw CopyFault("a newer version of Scrivlo wrote it");
    if (Written != Version)
        throw CopyFault("it is cut short or was changed");
    UnsavedText Copy;
    Copy.WrittenMs = Fields.Number("written");
    Copy.Path = Fields.Block("path");
    const QList<QByteArray> Id = Fields.Line("file").split(' ');
    if (Id.size() != 4)
        throw CopyFault("it is cut short or was changed");
    Copy.Identity.Device = quint64(Reader::ToNumber(Id[0]));
    Copy.Identity.Inode = quint64(Reader::ToNumber(Id[1]));
    Copy.Identity.Size = Reader::ToNumber(Id[2]);
    Copy.Identity.ModifiedNs = Reader::ToNumber(Id[3]);
    Copy.Text = Fields.Block("text");
    const qsizetype Summed = Fields.Position();
    if (Fields.Line("sum") != Sum(Bytes.left(Summed)) || Fields.Position() != Bytes.size())
        throw CopyFault("it is cut short or was changed");
    if (Copy.Path.isEmpty() ? Copy.Identity != FileIdentity() : !PossiblePath(Copy.Path))
        throw CopyFault("it names a file no document can have");
    return Copy;
}

std::vector<LeftUnsaved> FindLeftUnsaved() {
    std::vector<LeftUnsaved> Found;
    const QByteArray Path = StateFolderPath();
    DIR *List = ::opendir(Path.constData());
    if (List == nullptr)
        return Found;
    const int Dir = ::dirfd(List);
    try {
        while (const dirent *Entry = ::readdir(List)) {
            if (!CopyName(Entry->d_name))
                continue;
            LeftUnsaved Left;
            Left.Path = Path + '/' + Entry->d_name;
            if (Examine(Dir, Entry->d_name, Left))
                Found.push_back(std::move(Left));
        }
    } catch (const Error &) {
        // A folder that cannot be looked through further offers what was
        // found so far.
    }
    ::closedir(List);
    std::sort(Found.begin(), Found.end(), [](const LeftUnsaved &A, const LeftUnsaved &B) {
        return A.ModifiedNs > B.ModifiedNs;
    });
    return Found;
}

void RemoveLeftUnsaved(LeftUnsaved &Left) {
    if (Left.Held)
        ::unlink(Left.Path.constData());
    Left.Held.reset();
}

UnsavedCopy::UnsavedCopy() = default;

UnsavedCopy::~UnsavedCopy() = default;

QByteArray UnsavedCopy::Where() const {
    return In ? In->Path() + '/' + Name : QByteArray();
}

void UnsavedCopy::Write(const UnsavedText &Copy, bool Durable) {
    if (!In)
        In = std::make_unique<Folder>(StateFolder());
    if (Name.isEmpty())
        Name = NewName();
    try {
        NewFile New(*In, Name, 0600);
        if (!New.IsOpen())
            throw SystemError(New.Failure());
        WriteFromStart(New.Get(), CopyBytes(Copy));
        if (Durable)
            Flush(New.Get());
        // The new version is locked before it takes the name, so that the
        // name stands for a locked file at every moment.
        auto Hold = std::make_shared<Handle>(::fcntl(New.Get(), F_DUPFD_CLOEXEC, 0));
        if (!Hold->IsOpen() || ::flock(Hold->Get(), LOCK_EX | LOCK_NB) != 0)
            throw SystemError(errno);
        if (Exists())
            New.Replace();
        else
            New.Create();
        if (Durable)
            In->Sync(New.Get());
        Held = Hold;
    } catch (const Error &) {
        if (!Exists())
            Name.clear();
        throw;
    }
}

void UnsavedCopy::MakeDurable() {
    if (!Exists())
        return;
    Flush(Held->Get());
    In->Sync(Held->Get());
}

void UnsavedCopy::Take(LeftUnsaved &Left) {
    const qsizetype Slash = Left.Path.lastIndexOf('/');
    In = std::make_unique<Folder>(Left.Path.left(Slash));
    Name = Left.Path.mid(Slash + 1);
    Held = std::move(Left.Held);
}

void UnsavedCopy::Remove() {
    if (!Exists())
        return;
    ::unlinkat(In->Get(), Name.constData(), 0);
    try {
        In->Sync(Held->Get());
    } catch (const Error &) {
        // The name may come back after a power cut: the copy is offered
        // again, and nothing is lost.
    }
    Held.reset();
    Name.clear();
}

} // namespace platform

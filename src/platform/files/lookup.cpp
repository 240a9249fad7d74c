#include "platform/files/lookup.h"

#include "platform/files/syserror.h"

#include <QByteArrayList>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's own rule for links (fs.protected_symlinks): in a sticky
// folder that anyone may write to, a link is followed only where it is the
// user's own or the folder owner's, since anyone else may have planted it
// there to have the user's file written where they chose. Kept here even
// where that protection is off.
bool MayFollow(const struct stat &Holder, const struct stat &Link) {
    if ((Holder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return Link.st_uid == ::geteuid() || Link.st_uid == Holder.st_uid;
}

// As many links as the kernel follows in one path before it gives ELOOP.
constexpr int MostLinks = 40;

QByteArray LinkTarget(int Link) {
    QByteArray Target(PATH_MAX, Qt::Uninitialized);
    const ssize_t Length = ::readlinkat(Link, "", Target.data(), Target.size());
    if (Length < 0)
        throw SystemError(errno);
    Target.truncate(Length);
    return Target;
}

void Prepend(QByteArrayList &Names, const QByteArray &Path) {
    QByteArrayList Own = Path.split('/');
    Own.removeAll(QByteArray());
    Own.removeAll(QByteArray("."));
    Names = Own + Names;
}

int OpenFolder(const char *Path) {
    const int Folder = ::open(Path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0)
        throw SystemError(errno);
    return Folder;
}

} // namespace

void LookUp(const QByteArray &Path, Found &Where) {
    Where.In.Reset(OpenFolder(Path.startsWith('/') ? "/" : "."));
    QByteArrayList Names;
    Prepend(Names, Path);
    // A name written with a slash after it can only be a folder's.
    const bool FolderOnly = Path.endsWith('/');
    int Links = 0;
    while (!Names.isEmpty()) {
        const QByteArray Name = Names.takeFirst();
        const bool Last = Names.isEmpty();
        // A folder on the way is opened as a folder, so that one mounted on
        // demand (autofs) is mounted.
        Handle Next(::openat(Where.In.Get(), Name.constData(),
                             O_PATH | O_NOFOLLOW | O_CLOEXEC | (Last ? 0 : O_DIRECTORY)));
        if (!Next.IsOpen() && !Last && errno == ENOTDIR)
            Next.Reset(::openat(Where.In.Get(), Name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!Next.IsOpen()) {
            if (!Last || errno != ENOENT)
                throw SystemError(errno);
            if (FolderOnly)
                throw SystemError(EISDIR);
            Where.Name = Name;
            return;
        }
        struct stat Info, Holder;
        if (::fstat(Next.Get(), &Info) != 0)
            throw SystemError(errno);
        if (S_ISLNK(Info.st_mode)) {
            if (++Links > MostLinks)
                throw SystemError(ELOOP);
            if (::fstat(Where.In.Get(), &Holder) != 0)
                throw SystemError(errno);
            if (!MayFollow(Holder, Info))
                throw SystemError(EACCES);
            if (Last)
                Where.NameWasLink = true;
            const QByteArray Target = LinkTarget(Next.Get());
            if (Target.startsWith('/'))
                Where.In.Reset(OpenFolder("/"));
            Prepend(Names, Target);
            if (Names.isEmpty())
                Names.append(".");
        } else if (Last) {
            if (FolderOnly && !S_ISDIR(Info.st_mode))
                throw SystemError(ENOTDIR);
            Where.Name = Name;
            Where.File.Reset(Next.Release());
            return;
        } else if (!S_ISDIR(Info.st_mode)) {
            throw SystemError(ENOTDIR);
        } else {
            Where.In.Reset(Next.Release());
        }
    }
    // A path of no names ("/"), or one that ends in a link to ".", names
    // the folder itself.
    Where.Name = ".";
    Where.File.Reset(::openat(Where.In.Get(), ".", O_PATH | O_CLOEXEC));
    if (!Where.File.IsOpen())
        throw SystemError(errno);
}

} // namespace platform

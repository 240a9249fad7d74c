#include "platform/app.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace platform {

QString AppPath() {
    return QCoreApplication::applicationDirPath();
}

namespace {

// Whether Folder is where installed programs stand: the binary folder this
// program was built to be installed in, or one of the system's own, which a
// package or `cmake --install --prefix` may have put it in instead.
bool IsInstallFolder(const QString &Folder) {
    const QString Own = QFileInfo(Folder).canonicalFilePath();
    for (const QString &Installed :
         {QStringLiteral(SCRIVLO_INSTALL_BINDIR), QStringLiteral("/usr/bin"),
          QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")})
        if (!Own.isEmpty() && QFileInfo(Installed).canonicalFilePath() == Own)
            return true;
    return false;
}

} // namespace

// A build tree or a copy carried on a stick is the user's own folder; an
// installed program's (/usr/bin) is the system's, where the first save of
// every ordinary user would fail, and where root's would put the user's
// files among the system's programs: an installed program starts in the
// home folder for everyone, root included, and so does one in a folder the
// user may not create files in.
QString StartFolder() {
    const QString Own = AppPath();
    if (!IsInstallFolder(Own) && ::access(QFile::encodeName(Own).constData(), W_OK | X_OK) == 0)
        return Own;
    return QDir::homePath();
}

QString AppTitle() {
    return QStringLiteral("Quorvel");
}

} // namespace platform

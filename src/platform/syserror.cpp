#include "syserror.h"

#include <QFileDevice>

#include <cerrno>
#include <cstring>

namespace platform {

Error SystemError(int Number) {
    return Error{Number, QString::fromLocal8Bit(std::strerror(Number))};
}

Error FileError(const QFileDevice &File) {
    if (errno != 0)
        return SystemError(errno);
    return Error{qint32(File.error()), File.errorString()};
}

Error NotRegular(bool IsFolder) {
    if (IsFolder)
        return SystemError(EISDIR);
    return Error{EINVAL, QStringLiteral("Not a regular file")};
}

} // namespace platform

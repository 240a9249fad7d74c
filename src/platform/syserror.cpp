#include "syserror.h"

#include <QFileDevice>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <langinfo.h>

namespace platform {

namespace {

// The system words its messages in the character set of the user's
// locale, which Qt's "local 8-bit" would take for UTF-8 whatever it is: a
// Windows-1251 locale is the rule among this editor's users.
QString FromLocaleText(const char *Text) {
    QStringDecoder Decoder(nl_langinfo(CODESET), QStringDecoder::Flag::Stateless);
    if (!Decoder.isValid())
        return QString::fromLocal8Bit(Text);
    return Decoder.decode(QByteArrayView(Text));
}

} // namespace

Error SystemError(int Number) {
    return Error{Number, FromLocaleText(std::strerror(Number))};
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

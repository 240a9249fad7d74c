#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// The 8-bit code page of the documents, Windows-1251, the character set of
// the window's Cyrillic fonts. Every byte has a character: the one byte the
// code page leaves undefined, 0x98, reads as U+0098 and is written back as
// 0x98.
class CodePage {
public:
    // Both throw Error when this system lacks the code page.
    QString ToUnicode(QByteArrayView Bytes) const;
    // Throws Error naming the first character the code page has no byte for,
    // with its row and column in Text (lines end at CR LF).
    QByteArray FromUnicode(QStringView Text) const;
    // The same, appended to Bytes, which a throw leaves as it was.
    void FromUnicode(QStringView Text, QByteArray &Bytes) const;
};

} // namespace platform

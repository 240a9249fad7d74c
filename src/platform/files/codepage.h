#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

namespace platform {

// The 8-bit code page of the documents, Windows-1251, the character set of
// the window's Cyrillic fonts, as Qt's converter has it. Every byte has a
// character: the one byte the code page leaves undefined, 0x98, reads as
// U+0098 and is written back as 0x98.
class CodePage {
public:
    CodePage();

    // Both throw Error when this system lacks the code page.
    QString ToUnicode(QByteArrayView Bytes) const;
    // Text's bytes appended to Bytes. Throws Error naming the first
    // character the code page has no byte for, with its row and column in
    // Text (lines end at CR LF), and leaves Bytes as it was.
    void FromUnicode(QStringView Text, QByteArray &Bytes) const;

private:
    // One for all the lines a file is read by: opening a converter costs
    // more than decoding a line.
    mutable QStringDecoder Decoder;
};

} // namespace platform

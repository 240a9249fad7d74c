#include "platform/files/codepage.h"

#include <QStringEncoder>

#include <cerrno>

namespace platform {

namespace {

constexpr const char *Name = "windows-1251";

Error Unavailable() {
    return Error{EINVAL, QStringLiteral("Code page Windows-1251 is not available")};
}

// Length of the character that starts at At: two for a surrogate pair.
qsizetype LengthAt(QStringView Text, qsizetype At) {
    const bool Pair =
        Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate();
    return Pair ? 2 : 1;
}

// The first character of Text that the code page has no byte for, named
// with its row and column: Qt's converter keeps its error once it has one,
// so the character it first sets it on is that one.
Error Unencodable(QStringView Text) {
    QStringEncoder Encoder(Name, QStringEncoder::Flag::Stateless);
    qint32 Row = 1, Col = 1;
    for (qsizetype At = 0; At < Text.size(); At += LengthAt(Text, At)) {
        const QStringView Ch = Text.mid(At, LengthAt(Text, At));
        const QByteArray Byte = Encoder.encode(Ch);
        if (Encoder.hasError() || Byte.size() != 1) {
            const char32_t Point =
                Ch.size() == 2 ? QChar::surrogateToUcs4(Ch[0], Ch[1]) : Ch[0].unicode();
            const QString Hex =
                QString::number(quint32(Point), 16).toUpper().rightJustified(4, u'0');
            return Error{EILSEQ,
                         QStringLiteral("Character '%1' (U+%2) at row %3, column %4 is not "
                                        "in Windows-1251")
                             .arg(Ch.toString(), Hex, QString::number(Row), QString::number(Col))};
        }
        if (Ch == u'\n') {
            ++Row;
            Col = 1;
        } else if (Ch != u'\r') {
            Col += Ch.size();
        }
    }
    return Error{EILSEQ, QStringLiteral("Text is not in Windows-1251")};
}

} // namespace

CodePage::CodePage() : Decoder(Name, QStringDecoder::Flag::Stateless) {}

QString CodePage::ToUnicode(QByteArrayView Bytes) const {
    if (!Decoder.isValid())
        throw Unavailable();
    return Decoder.decode(Bytes);
}

// A converter of its own for every text: Qt's keeps an error once it has
// one. A character the code page lacks sets it (and is written as 0x1A),
// and the text is then refused, naming the first such character.
void CodePage::FromUnicode(QStringView Text, QByteArray &Bytes) const {
    QStringEncoder Encoder(Name, QStringEncoder::Flag::Stateless);
    if (!Encoder.isValid())
        throw Unavailable();
    const QByteArray Encoded = Encoder.encode(Text);
    if (Encoder.hasError())
        throw Unencodable(Text);
    Bytes.append(Encoded);
}

} // namespace platform

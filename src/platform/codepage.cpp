/*
 * Converts text between Unicode and Windows-1251, refusing text the code page cannot hold instead
 * of losing characters. FromUnicode encodes the whole text at once; only when that fails does
 * Unencodable go through it again, one character at a time, to name the culprit and its place in
 * the error thrown.
 */
#include "codepage.h"

#include <cerrno>

namespace platform {

namespace {

const char *const Name = "windows-1251";

bool Encodable(const QString &Ch) {
    QStringEncoder One(Name, QStringEncoder::Flag::Stateless);
    const QByteArray Bytes = One.encode(Ch);
    return !One.hasError();
}

// Length of the character that starts at At: two for a surrogate pair.
qsizetype LengthAt(const QString &Text, qsizetype At) {
    const bool Pair =
        Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate();
    return Pair ? 2 : 1;
}

// For "a", CR LF, "bé" the error names U+00E9 at row 2, column 2.
Error Unencodable(const QString &Text) {
    qint32 Row = 1, Col = 1;
    for (qsizetype At = 0; At < Text.size(); At += LengthAt(Text, At)) {
        const QString Ch = Text.mid(At, LengthAt(Text, At));
        if (!Encodable(Ch)) {
            const char32_t Code =
                Ch.size() == 2 ? QChar::surrogateToUcs4(Ch[0], Ch[1]) : Ch[0].unicode();
            const QString Hex =
                QString::number(quint32(Code), 16).toUpper().rightJustified(4, u'0');
            return Error{EILSEQ, QStringLiteral("Character '%1' (U+%2) at row %3, column %4 is not "
                                                "in Windows-1251")
                                     .arg(Ch, Hex, QString::number(Row), QString::number(Col))};
        }
        if (Ch == u'\n') {
            ++Row;
            Col = 1;
        } else if (Ch != u'\r') {
            // Columns count UTF-16 units: a surrogate pair at column 3 puts the next character at
            // 5.
            Col += Ch.size();
        }
    }
    // Reached when each character encodes on its own though the whole text did not.
    return Error{EILSEQ, QStringLiteral("Text is not in Windows-1251")};
}

} // namespace

CodePage::CodePage()
    : Decoder(Name, QStringDecoder::Flag::Stateless),
      Encoder(Name, QStringEncoder::Flag::Stateless) {}

void CodePage::CheckAvailable() const {
    if (!Decoder.isValid() || !Encoder.isValid())
        throw Error{EINVAL, QStringLiteral("Code page Windows-1251 is not available")};
}

QString CodePage::ToUnicode(QByteArrayView Bytes) {
    CheckAvailable();
    return Decoder.decode(Bytes);
}

QByteArray CodePage::FromUnicode(const QString &Text) {
    CheckAvailable();
    QByteArray Bytes = Encoder.encode(Text);
    if (Encoder.hasError()) {
        // The encoder is a member that serves later calls, so this text's error must not stay in
        // it.
        Encoder.resetState();
        throw Unencodable(Text);
    }
    return Bytes;
}

} // namespace platform

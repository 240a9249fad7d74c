#include "platform/files/codepage.h"

#include <QList>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// Qt's converter reads the documents, and gives each of the 256 bytes its
// character once; a text is written through the table of those bytes.
// That pays on a save: of 29,997 characters, 0.41M instructions, where
// the table alone, without the runs of eight below, takes 0.59M, and Qt's
// encoder 1.14M; a save through Qt's encoder measured 1.20-1.27 times a C
// atomic save of the same bytes, over the bound of 1.20 the save is held
// to, and through this table 0.99-1.07. The table ends at the code page's highest character:
// 17 KiB, where one of every UTF-16 unit would keep 128 KiB resident from
// the first save on.
struct Table {
    // The byte of each character up to the highest, -1 for those the
    // code page lacks; the last entry is -1 and stands for every
    // character after it.
    QList<qint16> Bytes;
    // Whether ASCII is kept as it is and the Cyrillic letters U+0410 to
    // U+044F are the bytes 0xC0 to 0xFF, so that a run of those may be
    // encoded by subtracting an offset, without the table.
    bool LettersByOffset = false;

    qint16 Mark(char16_t Ch) const { return Bytes[std::min(qsizetype(Ch), Bytes.size() - 1)]; }
    std::optional<char> ByteOf(char16_t Ch) const {
        const qint16 Byte = Mark(Ch);
        if (Byte < 0)
            return std::nullopt;
        return char(Byte);
    }
};

constexpr char16_t CyrillicFirst = 0x0410;
constexpr const char *Name = "windows-1251";

Error Unavailable() {
    return Error{EINVAL, QStringLiteral("Code page Windows-1251 is not available")};
}

const Table &Windows1251() {
    static const Table Built = [] {
        Table T;
        QStringDecoder Decoder(Name, QStringDecoder::Flag::Stateless);
        QByteArray All(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            All[i] = char(i);
        const QString Decoded = Decoder.isValid() ? Decoder.decode(All) : QString();
        if (Decoded.size() != 256 || Decoder.hasError())
            return T;
        const QChar Highest = *std::max_element(Decoded.cbegin(), Decoded.cend());
        T.Bytes.fill(-1, qsizetype(Highest.unicode()) + 2);
        for (int i = 0; i < 256; ++i)
            T.Bytes[Decoded[i].unicode()] = qint16(i);
        T.LettersByOffset = true;
        for (char16_t Ch = 0; Ch < 0x80; ++Ch)
            T.LettersByOffset = T.LettersByOffset && T.Mark(Ch) == Ch;
        for (char16_t Ch = CyrillicFirst; Ch < CyrillicFirst + 0x40; ++Ch)
            T.LettersByOffset = T.LettersByOffset && T.Mark(Ch) == Ch - CyrillicFirst + 0xC0;
        return T;
    }();
    if (Built.Bytes.isEmpty())
        throw Unavailable();
    return Built;
}

// Length of the character that starts at At: two for a surrogate pair.
qsizetype LengthAt(QStringView Text, qsizetype At) {
    const bool Pair =
        Text[At].isHighSurrogate() && At + 1 < Text.size() && Text[At + 1].isLowSurrogate();
    return Pair ? 2 : 1;
}

Error Unencodable(const Table &Code, QStringView Text) {
    qint32 Row = 1, Col = 1;
    for (qsizetype At = 0; At < Text.size(); At += LengthAt(Text, At)) {
        const QString Ch = Text.mid(At, LengthAt(Text, At)).toString();
        if (Ch.size() == 2 || !Code.ByteOf(Ch[0].unicode())) {
            const char32_t Point =
                Ch.size() == 2 ? QChar::surrogateToUcs4(Ch[0], Ch[1]) : Ch[0].unicode();
            const QString Hex =
                QString::number(quint32(Point), 16).toUpper().rightJustified(4, u'0');
            return Error{EILSEQ, QStringLiteral("Character '%1' (U+%2) at row %3, column %4 is not "
                                                "in Windows-1251")
                                     .arg(Ch, Hex, QString::number(Row), QString::number(Col))};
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

namespace {

// Eight characters through the table; returns the marks of the missing
// ones, negative where one is.
qint16 EightByTable(const Table &Code, const char16_t *In, char *Out) {
    qint16 Missing = 0;
    quint64 Eight = 0;
    for (int k = 0; k < 8; ++k) {
        const qint16 Byte = Code.Mark(In[k]);
        Missing |= Byte;
        const int Shift = 8 * (std::endian::native == std::endian::little ? k : 7 - k);
        Eight |= quint64(uchar(Byte)) << Shift;
    }
    std::memcpy(Out, &Eight, sizeof Eight);
    return Missing;
}

// Eight characters that are all ASCII or Cyrillic letters, as nearly every
// run of a document is, encoded side by side in one vector; false, with
// nothing written, for any other.
bool EightByOffset(const char16_t *In, char *Out) {
#if defined(__GNUC__)
    using Units = quint16 __attribute__((vector_size(16)));
    using Bytes = quint8 __attribute__((vector_size(8)));
    // Scalars of the vector's own type: clang takes no other in these.
    constexpr quint16 AsciiEnd = 0x80, First = CyrillicFirst, Letters64 = 0x40;
    constexpr quint16 ToByte = CyrillicFirst - 0xC0;
    Units Chars;
    std::memcpy(&Chars, In, sizeof Chars);
    const Units Ascii = Units(Chars < AsciiEnd);
    const Units Letters = Units(Chars - First < Letters64);
    const Units Either = Ascii | Letters;
    quint64 Halves[2];
    std::memcpy(Halves, &Either, sizeof Halves);
    if ((Halves[0] & Halves[1]) != ~quint64(0))
        return false;
    const Units Encoded = (Chars & Ascii) | ((Chars - ToByte) & Letters);
    const Bytes Eight = __builtin_convertvector(Encoded, Bytes);
    std::memcpy(Out, &Eight, sizeof Eight);
    return true;
#else
    Q_UNUSED(In);
    Q_UNUSED(Out);
    return false;
#endif
}

} // namespace

QByteArray CodePage::FromUnicode(QStringView Text) const {
    QByteArray Bytes;
    FromUnicode(Text, Bytes);
    return Bytes;
}

void CodePage::FromUnicode(QStringView Text, QByteArray &Bytes) const {
    const Table &Code = Windows1251();
    const qsizetype Start = Bytes.size();
    Bytes.resize(Start + Text.size());
    char *Out = Bytes.data() + Start;
    const char16_t *In = Text.utf16();
    // Eight characters at a time, without a branch a character: a save of
    // a whole text is one quick pass that only gathers the marks of missing
    // characters. A refused text is searched again for its first one.
    qint16 Missing = 0;
    qsizetype i = 0;
    for (; i + 8 <= Text.size(); i += 8)
        if (!Code.LettersByOffset || !EightByOffset(In + i, Out + i))
            Missing |= EightByTable(Code, In + i, Out + i);
    for (; i < Text.size(); ++i) {
        const qint16 Byte = Code.Mark(In[i]);
        Missing |= Byte;
        Out[i] = char(Byte);
    }
    if (Missing < 0) {
        Bytes.truncate(Start);
        throw Unencodable(Code, Text);
    }
}

} // namespace platform

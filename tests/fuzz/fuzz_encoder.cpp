// Any UTF-16 text through the code page the editor saves with. Either every
// character has its byte, and the bytes read back as the text, or the save
// is refused with a message naming the first character that has none, at
// its row and column: for the text area's text, where the status bar shows
// the caret in front of it.
#include "platform/files/codepage.h"
#include "textpath.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>
#include <vector>

namespace {

struct Harness {
    platform::CodePage Ansi;
    // Whether Qt's own converter takes each UTF-16 unit to one byte and back.
    std::vector<bool> HasByte = std::vector<bool>(0x10000);
};
Harness *State = nullptr;

bool RoundTrips(char16_t Unit) {
    if (QChar::isSurrogate(Unit))
        return false;
    QStringEncoder Encoder("windows-1251", QStringEncoder::Flag::Stateless);
    QStringDecoder Decoder("windows-1251", QStringDecoder::Flag::Stateless);
    const QString Ch(QChar{Unit});
    const QByteArray Byte = Encoder.encode(Ch);
    if (Encoder.hasError() || Byte.size() != 1)
        return false;
    const QString Back = Decoder.decode(Byte);
    return !Decoder.hasError() && Back == Ch;
}

// The refusal the text should get: the first character without a byte (a
// surrogate pair is one character, and none has a byte), its code point, and
// its row and column counted from 1. A line ends at LF; its CR belongs to
// the line end and takes no column.
QString Refusal(const QString &Text) {
    qsizetype Row = 1, Col = 1;
    for (qsizetype At = 0; At < Text.size(); ++At) {
        const char16_t Unit = Text[At].unicode();
        if (!State->HasByte[Unit]) {
            const bool Pair = QChar::isHighSurrogate(Unit) && At + 1 < Text.size() &&
                              Text[At + 1].isLowSurrogate();
            const char32_t Point = Pair ? QChar::surrogateToUcs4(Text[At], Text[At + 1]) : Unit;
            return QStringLiteral("Character '%1' (U+%2) at row %3, column %4 is not in "
                                  "Windows-1251")
                .arg(Text.mid(At, Pair ? 2 : 1),
                     QString::number(quint32(Point), 16).toUpper().rightJustified(4, u'0'),
                     QString::number(Row), QString::number(Col));
        }
        if (Unit == u'\n') {
            ++Row;
            Col = 1;
        } else if (Unit != u'\r') {
            ++Col;
        }
    }
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static int Argc = 1;
    static char Name[] = "fuzz_encoder";
    static char *Argv[] = {Name, nullptr};
    new QCoreApplication(Argc, Argv);
    State = new Harness;
    int Bytes = 0;
    for (char32_t Unit = 0; Unit < 0x10000; ++Unit) {
        State->HasByte[Unit] = RoundTrips(char16_t(Unit));
        Bytes += State->HasByte[Unit];
    }
    // Every byte but the undefined 0x98 has one character in Qt's converter.
    Check(Bytes >= 255, "Qt converts Windows-1251");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
    QString Text(qsizetype(Size / 2), Qt::Uninitialized);
    std::memcpy(Text.data(), Data, size_t(Text.size()) * sizeof(QChar));
    const QString Want = Refusal(Text);
    // Encoded after bytes already there, as a file's output gathers them.
    const QByteArray Before("\xcf\xf0\r\n");
    QByteArray Saved = Before;
    try {
        State->Ansi.FromUnicode(Text, Saved);
        Check(Want.isEmpty(), "a character without a byte is refused");
        Check(Saved.startsWith(Before), "the bytes before stay");
        Check(Saved.size() == Before.size() + Text.size(), "one byte per character");
        Check(State->Ansi.ToUnicode(Saved.sliced(Before.size())) == Text,
              "the saved bytes read back as the text");
    } catch (const platform::Error &Failure) {
        Check(!Want.isEmpty(), "a text the code page holds saves");
        Check(Saved == Before, "a refused text adds no byte");
        Check(Failure.Description == Want,
              "the refusal names the first character without a byte, at its row and column");
    }
    return 0;
}

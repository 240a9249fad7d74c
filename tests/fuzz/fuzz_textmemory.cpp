// Any bytes as a file held in memory, through the editor's load (the line
// reader, Windows-1251 and the text area's conversion of line ends) and back
// to bytes through the code page the save writes with. No disk and no sync
// is in the way: a short input takes well under a millisecond, and
// fuzz_textpath takes the same inputs through a real save.
//
// Its corpus reaches the 30000-character limit with many short lines. The
// text area lays out a line whole, and one near the limit takes tens of
// milliseconds where 600 lines of 48 take a few; the single long lines at
// the limit are fuzz_textpath's seeds.
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/codepage.h"
#include "startup.h"
#include "textpath.h"

#include <QApplication>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Harness {
    fTextEdit Window;
    DialogCatcher Catcher;
    platform::CodePage Ansi;
    // A memory file: the line reader opens it by its path like any regular
    // file.
    int Fd = -1;
    QString Path;
    // What the text area holds: the text before the first load, then what
    // the last load that succeeded put there. Each input loads over the one
    // before it, as a user opens one file after another; putting a fixed
    // text back after each would cost another layout every input.
    QString Shown;
    // The code page's character for each byte. The save's encoding maps
    // each character on its own, and gives each of these its byte back
    // (checked once at the start): a text holding exactly these characters
    // for the file's bytes is one that encodes back to those bytes, and
    // comparing with the table spares every input a second conversion of
    // the whole text through code traced by the fuzzer.
    QString ByteChars;
};
Harness *State = nullptr;

SCRIVLO_ORACLE bool HoldsCharsOf(const QString &Text, const QByteArray &Bytes) {
    if (Text.size() != Bytes.size())
        return false;
    const QChar *Chars = State->ByteChars.constData();
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i] != Chars[uchar(Bytes[i])])
            return false;
    return true;
}

const QString Before = QStringLiteral("text before the load\r\n");

void PutInput(const QByteArray &In) {
    Check(::ftruncate(State->Fd, 0) == 0, "input emptied");
    qsizetype Done = 0;
    while (Done < In.size()) {
        const ssize_t Put =
            ::pwrite(State->Fd, In.constData() + Done, size_t(In.size() - Done), Done);
        Check(Put > 0, "input written");
        Done += Put;
    }
}

void LoadAndCheck(const QByteArray &In) {
    PutInput(In);
    const QByteArray Want = Expected(In);
    const bool Loaded = State->Window.LoadText(State->Path);
    if (Want.size() >= TextLimit) {
        Check(!Loaded, "a file at the limit is refused");
        Check(State->Window.txtText->Text() == State->Shown, "a refused file leaves the text");
        Check(State->Catcher.Dialogs.size() == 1 &&
                  State->Catcher.Dialogs[0].Text.endsWith(QStringLiteral(" too large (>30K)")),
              "a refused file says why");
        return;
    }
    Check(Loaded, "a file under the limit loads");
    Check(State->Catcher.Dialogs.isEmpty(), "a load that succeeds shows nothing");
    const QString Text = State->Window.txtText->Text();
    Check(Text.size() == Want.size(), "one character per byte, each line ended by CR LF");
    Check(HoldsCharsOf(Text, Want),
          "the loaded text gives the file's bytes back, each line ending in CR LF");
    State->Shown = Text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static int Argc = 1;
    static char Name[] = "fuzz_textmemory";
    static char *Argv[] = {Name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(Argc, Argv);
    StartUp();
    State = new Harness;
    State->Fd = ::memfd_create("scrivlo-fuzz-input", MFD_CLOEXEC);
    Check(State->Fd >= 0, "memory file");
    State->Path = QStringLiteral("/proc/self/fd/%1").arg(State->Fd);
    QByteArray AllBytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        AllBytes[i] = char(i);
    State->ByteChars = State->Ansi.ToUnicode(AllBytes);
    QByteArray Encoded;
    State->Ansi.FromUnicode(State->ByteChars, Encoded);
    Check(Encoded == AllBytes, "every byte's character encodes back to that byte");
    State->Shown = Before;
    State->Window.txtText->SetText(State->Shown);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
    LoadAndCheck(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    State->Catcher.Dialogs.clear();
    return 0;
}

// Any bytes as a file held in memory, through the editor's load (the line
// reader, Windows-1251 and the text area's conversion of line ends) and back
// to bytes through the code page the save writes with. No disk and no sync
// is in the way, so this runs thousands of inputs a second; fuzz_textpath
// takes the same inputs through a real save.
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/codepage.h"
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
};
Harness *State = nullptr;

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
        Check(State->Window.txtText->Text() == Before, "a refused file leaves the text");
        Check(State->Catcher.Dialogs.size() == 1 &&
                  State->Catcher.Dialogs[0].Text.endsWith(QStringLiteral(" too large (>30K)")),
              "a refused file says why");
        return;
    }
    Check(Loaded, "a file under the limit loads");
    Check(State->Catcher.Dialogs.isEmpty(), "a load that succeeds shows nothing");
    const QString Text = State->Window.txtText->Text();
    Check(Text.size() == Want.size(), "one character per byte, each line ended by CR LF");
    Check(State->Ansi.FromUnicode(Text) == Want,
          "the loaded text gives the file's bytes back, each line ending in CR LF");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static int Argc = 1;
    static char Name[] = "fuzz_textmemory";
    static char *Argv[] = {Name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(Argc, Argv);
    State = new Harness;
    State->Fd = ::memfd_create("scrivlo-fuzz-input", MFD_CLOEXEC);
    Check(State->Fd >= 0, "memory file");
    State->Path = QStringLiteral("/proc/self/fd/%1").arg(State->Fd);
    State->Window.txtText->SetText(Before);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
    LoadAndCheck(QByteArray(reinterpret_cast<const char *>(Data), qsizetype(Size)));
    // Each input leaves the text it found, so that what it allocated it also
    // freed: libFuzzer looks for a leak only when the counts differ.
    State->Window.txtText->SetText(Before);
    State->Catcher.Dialogs.clear();
    return 0;
}

// Any bytes as a file, through the real load path into a real text area and
// the real save path back to a file. A file whose text reaches the limit is
// refused and leaves the text area as it was; any other file loads, and
// saving it gives its bytes back with every line ending in CR LF.
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "startup.h"
#include "testfiles.h"
#include "textpath.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Harness {
    // The saves keep their notes in a state folder of the harness's own,
    // not in the home of the user who runs it.
    StateHome Notes;
    QTemporaryDir Dir;
    fTextEdit Window;
    DialogCatcher Catcher;
};
Harness *State = nullptr;

QByteArray ReadAll(const QString &Path) {
    QFile File(Path);
    Check(File.open(QIODevice::ReadOnly), "saved file opens");
    return File.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static int Argc = 1;
    static char Name[] = "fuzz_textpath";
    static char *Argv[] = {Name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(Argc, Argv);
    StartUp();
    State = new Harness;
    Check(State->Dir.isValid(), "temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
    const QByteArray In(reinterpret_cast<const char *>(Data), qsizetype(Size));
    const QString InPath = State->Dir.filePath(QStringLiteral("in.txt"));
    const QString OutPath = State->Dir.filePath(QStringLiteral("out.txt"));
    {
        QFile File(InPath);
        Check(File.open(QIODevice::WriteOnly | QIODevice::Truncate), "input file opens");
        Check(File.write(In) == In.size(), "input file written");
    }
    const QString Before = QStringLiteral("text before the load\r\n");
    State->Window.txtText->SetText(Before);
    State->Catcher.Dialogs.clear();

    const QByteArray Want = Expected(In);
    const bool Loaded = State->Window.LoadText(InPath);
    if (Want.size() >= TextLimit) {
        Check(!Loaded, "a file at the limit is refused");
        Check(State->Window.txtText->Text() == Before, "a refused file leaves the text");
        Check(State->Catcher.Dialogs.size() == 1 &&
                  State->Catcher.Dialogs[0].Text.endsWith(QStringLiteral(" too large (>30K)")),
              "a refused file says why");
        return 0;
    }
    Check(Loaded, "a file under the limit loads");
    Check(State->Catcher.Dialogs.isEmpty(), "a load that succeeds shows nothing");
    Check(State->Window.SaveText(OutPath), "the loaded text saves");
    Check(ReadAll(OutPath) == (Want.isEmpty() ? QByteArray("\r\n") : Want),
          "saving gives the file's bytes back, each line ending in CR LF");
    return 0;
}

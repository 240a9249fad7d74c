// What the Open dialog costs in memory: one Open in the editor against a
// bare window that only loads the same file, and against one opening it
// through Qt's own file dialog, and a long series of Open, edit and Save in the editor, the heap in
// use taken after every cycle. Each side runs in a process of its own, started fresh.
//
//   bench_memory open editor|bare|load   one Open: resident and heap, before
//                                        and after; load: the bare window
//                                        loading the file with no dialog;
//                                        resident split into the process's
//                                        own pages and those of files
//                                        mapped (libraries, fonts)
//   bench_memory soak CYCLES        Open, a key, Save, CYCLES times
//
// Prints one line of figures that scripts/bench reads.
#include "editor/fTextEdit.h"
#include "floorwindow.h"
#include "memoryuse.h"
#include "startup.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>

namespace {

// How long a person looks at the dialog: long enough for it to list the
// folder and draw its icons.
constexpr int ListedAfter = 150;
int AfterOpen = 1500;

void Settle() {
    for (int k = 0; k < 5; ++k) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
}

// Answers every file dialog that shows with Path, as a person choosing
// the file does: typed into the name box, key by key, which wakes the
// box's completer and its listing of every folder on the way, then Enter.
// Set in one go, the name cost 1.7 MiB less than a person's Open through
// the real window does.
class Answerer : public QObject {
public:
    explicit Answerer(const QString &Path) : Path(Path) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override {
        auto *Dialog = qobject_cast<QFileDialog *>(Watched);
        if (Event->type() == QEvent::Show && Dialog != nullptr)
            // The person sees the folder listed, with its icons, first.
            QTimer::singleShot(ListedAfter, Dialog, [this, Dialog] {
                if (auto *Name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    QTest::keyClicks(Name, Path);
                    QTest::keyClick(Name, Qt::Key_Return);
                }
                if (Dialog->isVisible()) {
                    std::fprintf(stderr, "bench_memory: Enter in the name box left the dialog\n");
                    static_cast<QDialog *>(Dialog)->done(QDialog::Accepted);
                }
            });
        return false;
    }

private:
    QString Path;
};

QString Fixture(const QTemporaryDir &Dir) {
    const QString Line = QStringLiteral("Съешь же ещё этих мягких булок, да выпей чаю. 12\r\n");
    QString Text;
    while (Text.size() + Line.size() < 29997)
        Text += Line;
    const QString Path = Dir.filePath(QStringLiteral("lines.txt"));
    QFile File(Path);
    File.open(QIODevice::WriteOnly);
    File.write(QStringEncoder("windows-1251").encode(Text));
    return Path;
}

// The bare window's Open: Qt's own file dialog, not the platform's, in the
// program's folder, then the file read, decoded and shown.
void BareOpen(QWidget *Window, QPlainTextEdit *Text, const QString &Path) {
    QString Chosen = Path;
    if (Window != nullptr) {
        QFileDialog Dialog(Window, QStringLiteral("Edit file"),
                           QCoreApplication::applicationDirPath(),
                           QStringLiteral("Text Files (*.txt);;All Files (*)"));
        Dialog.setOption(QFileDialog::DontUseNativeDialog);
        Dialog.setWindowModality(Qt::WindowModal);
        if (Dialog.exec() != QDialog::Accepted)
            return;
        Chosen = Dialog.selectedFiles().value(0);
    }
    QFile File(Chosen);
    File.open(QIODevice::ReadOnly);
    QStringDecoder Decoder("windows-1251");
    Text->setPlainText(QString(Decoder.decode(File.readAll()))
                           .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void Click(fTextEdit &Window, const char *Key) {
    QTest::mouseClick(Window.Toolbar->findChild<QToolButton *>(QLatin1String(Key)), Qt::LeftButton);
}

int OneOpen(const char *Side, const QString &Path) {
    const bool Editor = std::strcmp(Side, "editor") == 0;
    Answerer Answers(Path);
    std::unique_ptr<fTextEdit> Window;
    std::unique_ptr<FloorWindow> Bare;
    if (Editor) {
        Window = std::make_unique<fTextEdit>();
        Window->show();
        if (!QTest::qWaitForWindowExposed(Window.get()))
            return 1;
    } else {
        Bare = std::make_unique<FloorWindow>();
        Bare->Window.show();
        if (!QTest::qWaitForWindowExposed(&Bare->Window))
            return 1;
    }
    Settle();
    const long Resident = ResidentKiB();
    const long Anonymous = StatusKiB("RssAnon");
    const long Files = StatusKiB("RssFile") + StatusKiB("RssShmem");
    const long Heap = HeapInUseKiB();
    if (Editor)
        Click(*Window, "open");
    else
        BareOpen(std::strcmp(Side, "bare") == 0 ? &Bare->Window : nullptr, Bare->Text, Path);
    // As a person looks at the opened file: the dialog's listing threads
    // finish what they started meanwhile.
    QTest::qWait(AfterOpen);
    Settle();
    const bool Opened =
        Editor ? Window->FileName() == Path : Bare->Text->document()->blockCount() > 500;
    std::fflush(stderr);
    std::printf("open %s resident %ld KiB heap %ld KiB opened %d anonymous %ld KiB files %ld KiB\n",
                Side, ResidentKiB() - Resident, HeapInUseKiB() - Heap, Opened,
                StatusKiB("RssAnon") - Anonymous,
                StatusKiB("RssFile") + StatusKiB("RssShmem") - Files);
    return Opened ? 0 : 1;
}

int Soak(int Cycles, const QString &Path) {
    Answerer Answers(Path);
    fTextEdit Window;
    Window.show();
    if (!QTest::qWaitForWindowExposed(&Window))
        return 1;
    std::vector<long> Heap;
    std::vector<long> Resident;
    for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
        Click(Window, "open");
        if (Window.FileName() != Path || Window.IsChanged())
            return 1;
        QTest::keyClick(Window.txtText, Qt::Key_A);
        QTest::keyClick(Window.txtText, Qt::Key_Backspace);
        Click(Window, "save");
        QCoreApplication::processEvents();
        Heap.push_back(HeapInUseKiB());
        Resident.push_back(ResidentKiB());
    }
    const int From = std::min(49, Cycles - 1);
    std::printf("soak cycles %d heap growth %ld KiB resident growth %ld KiB from cycle %d\n",
                Cycles, Heap.back() - Heap[From], Resident.back() - Resident[From], From + 1);
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    // The settings the program starts with, its pixmap cache's bound
    // among them, whose memory is measured here.
    StartUp();
    QTemporaryDir Dir;
    const QString Path = Fixture(Dir);
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return OneOpen(argv[2], Path);
    if (argc >= 3 && std::strcmp(argv[1], "soak") == 0)
        return Soak(std::max(1, std::atoi(argv[2])), Path);
    std::fprintf(stderr, "usage: bench_memory open editor|bare|load | soak CYCLES\n");
    return 2;
}

// Replays the fuzzing corpus through the text path as an ordinary test.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

// Takes the place of libFuzzer's own driver: main sets up the linked target once, then feeds it
// each corpus file in turn, and a failed check aborts the process before the final count is
// printed.
extern "C" int LLVMFuzzerInitialize(int *, char ***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS\n", argv[0]);
        return 2;
    }
    const QString Corpus = QString::fromLocal8Bit(argv[1]);
    LLVMFuzzerInitialize(&argc, &argv);
    int Passed = 0;
    // Sorted by name so that runs repeat in the same order, since a target may carry state from
    // one input to the next; subfolders are not entered.
    for (const QFileInfo &Entry : QDir(Corpus).entryInfoList(QDir::Files, QDir::Name)) {
        QFile File(Entry.filePath());
        if (!File.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(Entry.filePath()));
            return 1;
        }
        const QByteArray Bytes = File.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(Bytes.constData()),
                               size_t(Bytes.size()));
        ++Passed;
    }
    // A missing folder also lists no files, and without this would pass as "0 passed, 0 failed".
    if (Passed == 0) {
        std::fprintf(stderr, "empty corpus %s\n", qPrintable(Corpus));
        return 1;
    }
    std::printf("%d passed, 0 failed\n", Passed);
    return 0;
}

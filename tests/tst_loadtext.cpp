/*
 * Drives a fresh editor window and its file reader against fixtures built in a temporary
 * directory. Each row of the load table names a fixture kind, which Make turns into something on
 * disk; one shared check then loads it and compares the result, the text area and the dialog shown
 * with the row's columns. That check runs in a child process when the fixture depends on file
 * permissions, otherwise in the test process. A second table feeds the reader directly, without
 * the window, with lines placed around its block boundary.
 */
#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/seqfile.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Loading a file into the text area: how its lines come in, the size limit,
// and every reason a file does not open or read.
class tst_loadtext : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void load_data();
    void load();
    void linesAcrossReadBlocks_data();
    void linesAcrossReadBlocks();

private:
    // Owned by the test: init makes a new one before each data row and cleanup deletes it, so no
    // text carries over between rows.
    fTextEdit *Window = nullptr;
};

namespace {

// Makes the fixture a row names: "file" holding Content, "folder", "fifo",
// "missing", "unreadable" (a file no one but root may read) or "endless" (a
// 16 GiB file with no line end in it, taking no disk space).
bool Make(const QString &Kind, const QString &Path, const QByteArray &Content) {
    const QByteArray Name = QFile::encodeName(Path);
    if (Kind == "file")
        return WriteBytes(Path, Content);
    if (Kind == "folder")
        return QDir().mkdir(Path);
    if (Kind == "fifo")
        return ::mkfifo(Name.constData(), 0666) == 0;
    if (Kind == "unreadable")
        return WriteBytes(Path, Content) && ::chmod(Name.constData(), 0) == 0;
    // Extending an empty file with truncate leaves a hole that reads as zero bytes. The qint64
    // matters: 16 << 30 does not fit in an int.
    if (Kind == "endless")
        return WriteBytes(Path, QByteArray()) &&
               ::truncate(Name.constData(), qint64(16) << 30) == 0;
    // "missing" succeeds with nothing created; a misspelt kind returns false and fails the row at
    // once.
    return Kind == "missing";
}

} // namespace

void tst_loadtext::init() {
    Window = new fTextEdit;
}

void tst_loadtext::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_loadtext::load_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<bool>("Loaded");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Message"); // %1 stands for the path
    // The text put in the area before loading; rows that fail expect it back unchanged.
    const QString Previous = "previous\r\n";
    const QString TooLarge = "File %1 too large (>30K)";
    QTest::newRow("empty") << "file" << QByteArray() << true << ""
                           << "";
    QTest::newRow("abc without end") << "file" << QByteArray("abc") << true << "abc\r\n"
                                     << "";
    QTest::newRow("cr lf") << "file" << QByteArray("a\r\nb\r\n") << true << "a\r\nb\r\n"
                           << "";
    QTest::newRow("lone cr") << "file" << QByteArray("a\rb\r") << true << "a\r\nb\r\n"
                             << "";
    QTest::newRow("lone lf") << "file" << QByteArray("a\nb") << true << "a\r\nb\r\n"
                             << "";
    // Six lines: a, empty (lone CR), b, empty (lone CR), empty (CR LF), c.
    QTest::newRow("mixed") << "file" << QByteArray("a\r\n\rb\n\r\r\nc") << true
                           << "a\r\n\r\nb\r\n\r\n\r\nc\r\n"
                           << "";
    // The explicit length 4 is needed because the NUL would otherwise end the array after "a".
    QTest::newRow("nul and 0x98") << "file" << QByteArray("a\0b\x98", 4) << true
                                  << QString("a") + QChar(0) + "b" + QChar(0x98) + "\r\n"
                                  << "";
    QTest::newRow("cyrillic") << "file" << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n") << true
                              << QString::fromUtf8("Привет\r\n") << "";
    // The line end added on loading counts towards the limit: 29997 + 2 = 29999 loads, while 29998
    // + 2 = 30000 in the next row is refused.
    QTest::newRow("3 under the limit")
        << "file" << QByteArray(29997, 'x') << true << QString(29997, 'x') + "\r\n"
        << "";
    QTest::newRow("2 under the limit")
        << "file" << QByteArray(29998, 'x') << false << Previous << TooLarge;
    QTest::newRow("many short lines")
        << "file" << QByteArray("ab\n").repeated(10000) << false << Previous << TooLarge;
    QTest::newRow("endless line") << "endless" << QByteArray() << false << Previous << TooLarge;
    QTest::newRow("folder") << "folder" << QByteArray() << false << Previous
                            << "Open file error %1(Is a directory)";
    QTest::newRow("fifo") << "fifo" << QByteArray() << false << Previous
                          << "Open file error %1(Not a regular file)";
    QTest::newRow("missing") << "missing" << QByteArray() << false << Previous
                             << "Open file error %1(No such file or directory)";
    QTest::newRow("unreadable") << "unreadable" << QByteArray("abc") << false << Previous
                                << "Open file error %1(Permission denied)";
}

void tst_loadtext::load() {
    QFETCH(QString, Kind);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Message);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("doc.txt");
    QVERIFY(Make(Kind, Path, Content));
    const auto Check = [&] {
        Window->txtText->SetText("previous\r\n");
        DialogCatcher Catcher;
        if (!Message.isEmpty())
            Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        // Compared again after the load, so a descriptor left open shows up on failing paths as
        // well as on successful ones.
        const int Open = OpenDescriptors();
        QElapsedTimer Clock;
        Clock.start();
        QTEST(Window->LoadText(Path), "Loaded");
        QVERIFY2(Clock.elapsed() < 10000, "loading ran on past the limit");
        QCOMPARE(OpenDescriptors(), Open);
        QTEST(Window->txtText->Text(), "Text");
        QCOMPARE(Catcher.Unexpected, 0);
        QCOMPARE(Catcher.Dialogs.size(), Message.isEmpty() ? 0 : 1);
        if (!Message.isEmpty()) {
            QCOMPARE(Catcher.Dialogs[0].Text, Message.arg(Path));
            QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Critical);
        }
    };
    // Root ignores permission bits, so the load must run as another user. The temporary directory
    // is private to its owner; 0755 lets that user reach the file, so the refusal comes from the
    // file itself. The switch happens in a child, leaving the parent able to remove the directory.
    if (Kind == "unreadable") {
        QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), 0755) == 0);
        RUN_IN_CHILD(([&] {
            QVERIFY(ChildProcess::BecomeNobody());
            Check();
        }));
    } else {
        Check();
    }
}

// The line reader takes the file in blocks of 64 KiB; a line or a CR LF may
// cross from one block into the next.
void tst_loadtext::linesAcrossReadBlocks_data() {
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<QStringList>("Lines");
    constexpr int Block = 64 * 1024;
    // 65636 bytes, so the first line cannot fit in one block; byte 0xE0 is Cyrillic U+0430 in
    // windows-1251.
    const QByteArray Long(Block + 100, '\xe0');
    QTest::newRow("line longer than a block")
        << (Long + "\r\nb") << QStringList{QString(Long.size(), QChar(0x430)), "b"};
    // 65535 bytes put the CR last in the first block and the LF first in the second; taken as two
    // line ends, they would give an extra empty line.
    const QByteArray Upto(Block - 1, 'a');
    QTest::newRow("cr lf across the block end")
        << (Upto + "\r\nc\r\n") << QStringList{QString(Upto), "c"};
    // 65533 bytes and the LF leave room for "xy" in the first block, so "z" comes from the second.
    const QByteArray Start(Block - 3, 'a');
    QTest::newRow("line across the block end")
        << (Start + "\nxyz\rq") << QStringList{QString(Start), "xyz", "q"};
}

void tst_loadtext::linesAcrossReadBlocks() {
    QFETCH(QByteArray, Content);
    QFETCH(QStringList, Lines);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("doc.txt");
    QVERIFY(Make("file", Path, Content));
    // Read without LoadText, whose size limit would refuse lines this long.
    platform::SeqFile File;
    File.OpenInput(Path);
    QStringList Read;
    while (!File.AtEnd())
        Read << File.LineInput(1 << 20);
    File.Close();
    QCOMPARE(Read, Lines);
}

SCRIVLO_TEST_MAIN(tst_loadtext)
#include "tst_loadtext.moc"

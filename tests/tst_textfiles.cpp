/*
 * Checks that Windows-1251 text goes from disk into the text window and back unchanged, apart from
 * line ends, and that a refused load or save leaves the old text or the old file alone. Each test
 * builds its fixture in a temporary folder, calls the window's load or save, then compares the
 * result, the message boxes caught and usually the names left in the folder. The catcher must be
 * told of a message box before the call that raises it. Tests that lower the file size limit,
 * mount a disk or give up root's rights do so in a child process, so that later tests keep theirs.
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
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once for
// each row. The test finds a column by its name in QFETCH or QTEST, so a column renamed in one
// place must be renamed in the other, which the compiler does not check.
class tst_textfiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void load_data();
    void load();
    void linesAcrossReadBlocks_data();
    void linesAcrossReadBlocks();
    void save_data();
    void save();
    void everyByteComesBackOnSave();
    void unencodableTextIsRefused_data();
    void unencodableTextIsRefused();
    void targetThatIsNotAFileIsRefused_data();
    void targetThatIsNotAFileIsRefused();
    void permissionsAndLinksAreKept();
    void fullDiskKeepsOldFileAndDocument_data();
    void fullDiskKeepsOldFileAndDocument();
    void permissionsOfUnprivilegedUser_data();
    void permissionsOfUnprivilegedUser();
    void savedFileKeepsItsIdentity_data();
    void savedFileKeepsItsIdentity();
    void longNameSavesTwice_data();
    void longNameSavesTwice();

private:
    // Owned here: init makes it and cleanup deletes it around each data row, so no row starts with
    // the text, file name or changed flag that another row left.
    fTextEdit *Window = nullptr;
    StateHome State;
};

namespace {

// Uses lstat, so a symbolic link that leads to a fifo does not count as one, and a path that does
// not exist gives false.
bool IsFifo(const QString &Path) {
    struct stat Info;
    return ::lstat(QFile::encodeName(Path).constData(), &Info) == 0 && S_ISFIFO(Info.st_mode);
}

// Makes the fixture a row names: "file" holding Content, "folder", "fifo",
// "missing", "unreadable" (a file no one but root may read) or "endless" (a
// 16 GiB file with no line end in it, taking no disk space).
bool Make(const QString &Kind, const QString &Path, const QByteArray &Content) {
    // The system calls below take the name as bytes in the file system's encoding, while the Qt
    // calls take Path itself.
    const QByteArray Name = QFile::encodeName(Path);
    if (Kind == "file")
        return WriteBytes(Path, Content);
    if (Kind == "folder")
        return QDir().mkdir(Path);
    if (Kind == "fifo")
        return ::mkfifo(Name.constData(), 0666) == 0;
    // Mode 0 does not keep root out, so a test has to give up root's rights before it can see the
    // refusal.
    if (Kind == "unreadable")
        return WriteBytes(Path, Content) && ::chmod(Name.constData(), 0) == 0;
    // Truncating an empty file to a greater length makes a hole that reads as zero bytes. The cast
    // comes before the shift because 16 << 30 is 17179869184, too large for an int.
    if (Kind == "endless")
        return WriteBytes(Path, QByteArray()) &&
               ::truncate(Name.constData(), qint64(16) << 30) == 0;
    // Nothing is made for "missing", and that counts as success. Any other kind not handled above
    // gives false, so a misspelled row fails at once instead of testing the wrong thing.
    return Kind == "missing";
}

// Hidden brings in names that begin with a dot, and System brings in fifos, which Qt otherwise
// leaves out. Without them a leftover temporary file could go unnoticed and the fifo fixture would
// not be listed.
QStringList Entries(const QString &Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                  QDir::Hidden);
}

// Words instead of a bool, so that a failed comparison says which state the window was in.
QString ChangedFlagText(fTextEdit *Window) {
    return Window->IsChanged() ? "changed" : "unchanged";
}

// What a save may change of a file besides its bytes, as stat(1) and
// getfattr(1) would show it.
struct FileState {
    QByteArray Bytes;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;
    nlink_t Links = 0;
    // Tells a file written in place, which keeps its number, from a new file renamed over the old
    // one, which has another.
    ino_t Inode = 0;
    // The extended attributes, POSIX ACLs among them, by name.
    QMap<QByteArray, QByteArray> Attributes;
};

// Follows symbolic links, so the state is that of the file a link leads to. If stat fails, the
// numbers stay 0.
FileState StateOf(const QString &Path) {
    FileState State;
    const QByteArray Name = QFile::encodeName(Path);
    State.Bytes = ReadBytes(Path);
    struct stat Info;
    if (::stat(Name.constData(), &Info) == 0) {
        State.Owner = Info.st_uid;
        State.Group = Info.st_gid;
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
        // becomes 0640.
        State.Mode = Info.st_mode & 07777;
        State.Links = Info.st_nlink;
        State.Inode = Info.st_ino;
    }
    char Names[4096];
    const ssize_t Size = ::listxattr(Name.constData(), Names, sizeof Names);
    // The names lie one after another, each ended by a zero byte. For "user.a" and "user.b" Size
    // is 14, and At goes 0, 7, 14 and stops. A failed listing gives -1, so the loop does not run
    // and the map stays empty.
    for (ssize_t At = 0; At < Size; At += ssize_t(std::strlen(Names + At)) + 1) {
        char Value[4096];
        const ssize_t Length = ::getxattr(Name.constData(), Names + At, Value, sizeof Value);
        // An attribute whose value cannot be read gives a Length of -1. It is kept with an empty
        // value, so its name still takes part in the comparison.
        State.Attributes.insert(Names + At, QByteArray(Value, qMax<ssize_t>(Length, 0)));
    }
    return State;
}

// Runs a tool of the system, such as setfacl; false with the reason in
// Output when it fails.
bool RunTool(const QString &Program, const QStringList &Arguments, QByteArray &Output) {
    // Merging the channels puts the tool's error output into Output, which the callers show when a
    // check fails.
    QProcess Tool;
    Tool.setProcessChannelMode(QProcess::MergedChannels);
    Tool.start(Program, Arguments);
    const bool Finished = Tool.waitForFinished(30000);
    Output = Tool.readAll();
    // A tool that is not installed, one still running after 30 seconds, one that crashed and one
    // that exits with a code other than 0 all count as failures.
    if (Finished && Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0)
        return true;
    // The command line and Qt's reason go before the tool's own words, because a tool that never
    // started has printed nothing.
    Output =
        (Program + ' ' + Arguments.join(' ') + ": " + Tool.errorString() + "\n").toLocal8Bit() +
        Output;
    return false;
}

// Writes Path until the disk it is on is full.
bool FillDisk(const QString &Path) {
    // O_EXCL makes the open fail if the name is taken, so no other fixture can be overwritten by
    // the filler.
    const int File = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const QByteArray Block(4096, 'f');
    while (File >= 0 && ::write(File, Block.constData(), Block.size()) > 0) {
    }
    // errno is read before the close, which may change it. Only ENOSPC counts as full: a write
    // stopped by a size limit or an input/output error gives false.
    const bool Full = File >= 0 && errno == ENOSPC;
    if (File >= 0)
        ::close(File);
    return Full;
}

} // namespace

// When this check fails, Qt Test runs none of the test functions.
void tst_textfiles::initTestCase() {
    QVERIFY(State.IsValid());
}

void tst_textfiles::init() {
    Window = new fTextEdit;
}

void tst_textfiles::cleanup() {
    delete Window;
    Window = nullptr;
}

// An empty Message means that the load must raise no message box. Loaded lines end in CR LF
// whatever ended them in the file, and a last line without an end gets one.
void tst_textfiles::load_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<bool>("Loaded");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Message"); // %1 stands for the path
    // load puts this text into the window first, so rows that expect it back show that a refused
    // load does not touch the document.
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
    // Six lines come out: "a", an empty one from the lone CR, "b", an empty one from the next lone
    // CR, an empty one from the CR LF after it, and "c".
    QTest::newRow("mixed") << "file" << QByteArray("a\r\n\rb\n\r\r\nc") << true
                           << "a\r\n\r\nb\r\n\r\n\r\nc\r\n"
                           << "";
    // The length is given because the constructor would otherwise stop at the zero byte.
    // Windows-1251 assigns no character to 0x98, so it is loaded as U+0098.
    QTest::newRow("nul and 0x98") << "file" << QByteArray("a\0b\x98", 4) << true
                                  << QString("a") + QChar(0) + "b" + QChar(0x98) + "\r\n"
                                  << "";
    QTest::newRow("cyrillic") << "file" << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n") << true
                              << QString::fromUtf8("Привет\r\n") << "";
    // The CR LF added at the end counts towards the limit: 29997 + 2 = 29999 is loaded, while
    // 29998 + 2 = 30000 in the next row is refused.
    QTest::newRow("3 under the limit")
        << "file" << QByteArray(29997, 'x') << true << QString(29997, 'x') + "\r\n"
        << "";
    QTest::newRow("2 under the limit")
        << "file" << QByteArray(29998, 'x') << false << Previous << TooLarge;
    // 30000 bytes in the file, and 40000 characters once each LF has become CR LF. No single line
    // comes near the limit, so the sum over the lines must be what is checked.
    QTest::newRow("many short lines")
        << "file" << QByteArray("ab\n").repeated(10000) << false << Previous << TooLarge;
    // Reading up to a line end would mean reading 16 GiB, so the limit has to apply in the middle
    // of a line as well. The clock in load catches a reader that goes on.
    QTest::newRow("endless line") << "endless" << QByteArray() << false << Previous << TooLarge;
    QTest::newRow("folder") << "folder" << QByteArray() << false << Previous
                            << "Open file error %1(Is a directory)";
    // An ordinary open of a fifo for reading waits until something opens it for writing, which
    // nothing does here. The refusal therefore has to come without such a wait.
    QTest::newRow("fifo") << "fifo" << QByteArray() << false << Previous
                          << "Open file error %1(Not a regular file)";
    QTest::newRow("missing") << "missing" << QByteArray() << false << Previous
                             << "Open file error %1(No such file or directory)";
    QTest::newRow("unreadable") << "unreadable" << QByteArray("abc") << false << Previous
                                << "Open file error %1(Permission denied)";
}

void tst_textfiles::load() {
    QFETCH(QString, Kind);
    QFETCH(QByteArray, Content);
    QFETCH(QString, Message);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("doc.txt");
    QVERIFY(Make(Kind, Path, Content));
    // Kept in a lambda so that it can run in this process or in a child. A failed check macro
    // returns from the lambda only, so nothing that relies on its success may follow the call.
    const auto Check = [&] {
        Window->txtText->SetText("previous\r\n");
        DialogCatcher Catcher;
        if (!Message.isEmpty())
            Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        QElapsedTimer Clock;
        Clock.start();
        QTEST(Window->LoadText(Path), "Loaded");
        QVERIFY2(Clock.elapsed() < 10000, "loading ran on past the limit");
        QTEST(Window->txtText->Text(), "Text");
        QCOMPARE(Catcher.Unexpected, 0);
        QCOMPARE(Catcher.Dialogs.size(), Message.isEmpty() ? 0 : 1);
        if (!Message.isEmpty()) {
            QCOMPARE(Catcher.Dialogs[0].Text, Message.arg(Path));
            QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Critical);
        }
    };
    // The folder is made for its owner alone. Opening it to others lets nobody reach the file, so
    // that "Permission denied" comes from the file's own mode and not from the folder's.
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
void tst_textfiles::linesAcrossReadBlocks_data() {
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<QStringList>("Lines");
    constexpr int Block = 64 * 1024;
    // 65636 bytes, so the line has to be put together from two blocks. Byte 0xE0 is U+0430 in
    // Windows-1251, which shows that both parts are decoded.
    const QByteArray Long(Block + 100, '\xe0');
    QTest::newRow("line longer than a block")
        << (Long + "\r\nb") << QStringList{QString(Long.size(), QChar(0x430)), "b"};
    // The a's fill bytes 0 to 65534, the CR is byte 65535, the last of the first block, and the LF
    // is the first of the second. A reader that forgot the CR between blocks would return an extra
    // empty line.
    const QByteArray Upto(Block - 1, 'a');
    QTest::newRow("cr lf across the block end")
        << (Upto + "\r\nc\r\n") << QStringList{QString(Upto), "c"};
    // The LF is byte 65533, so "xy" ends the first block and "z" begins the second. The last line,
    // "q", has no line end and must still be returned.
    const QByteArray Start(Block - 3, 'a');
    QTest::newRow("line across the block end")
        << (Start + "\nxyz\rq") << QStringList{QString(Start), "xyz", "q"};
}

void tst_textfiles::linesAcrossReadBlocks() {
    QFETCH(QByteArray, Content);
    QFETCH(QStringList, Lines);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("doc.txt");
    QVERIFY(Make("file", Path, Content));
    // The reader is used directly because these lines are longer than the window would load. The
    // number passed to LineInput, 1048576, is far above the longest line's 65636 characters.
    platform::SeqFile File;
    File.OpenInput(Path);
    QStringList Read;
    while (!File.AtEnd())
        Read << File.LineInput(1 << 20);
    File.Close();
    QCOMPARE(Read, Lines);
}

// A CR LF is added only to text that does not already end with one: "abc" gains it, "a\r\nb\r\n"
// stays as it is, and empty text becomes a single line end.
void tst_textfiles::save_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    QTest::newRow("abc") << "abc" << QByteArray("abc\r\n");
    QTest::newRow("ends with a line end") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty line at the end") << "a\r\n\r\n" << QByteArray("a\r\n\r\n");
    QTest::newRow("cyrillic and 0x98") << QString::fromUtf8("Привет") + QChar(0x98)
                                       << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\x98\r\n");
    // Џ and ё lie just before А and just after я, which the encoder takes
    // eight side by side.
    QTest::newRow("runs of Cyrillic with Џ and ё")
        << QString::fromUtf8("Џабвгдежабвгдежё")
        << QByteArray("\x8f\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xb8\r\n");
}

void tst_textfiles::save() {
    QFETCH(QString, Text);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    // The old content is longer than what any row saves, so bytes left over from it would show up
    // at the end.
    QVERIFY(WriteBytes(Path, "an older and longer version\r\n"));
    Window->txtText->SetText(Text);
    DialogCatcher Catcher;
    QVERIFY(Window->SaveText(Path));
    QTEST(ReadBytes(Path), "Bytes");
    QCOMPARE(Catcher.Dialogs.size(), 0);
    // No temporary file may stay beside the saved one.
    QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
}

void tst_textfiles::everyByteComesBackOnSave() {
    QByteArray Bytes;
    // CR and LF are left out because a lone one would come back as CR LF. The other 254 values and
    // the final CR LF make 256 bytes, one character each after loading.
    for (int Byte = 0; Byte < 256; ++Byte)
        if (Byte != '\r' && Byte != '\n')
            Bytes += char(Byte);
    Bytes += "\r\n";
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    QVERIFY(WriteBytes(Dir.filePath("in.txt"), Bytes));
    DialogCatcher Catcher;
    QVERIFY(Window->LoadText(Dir.filePath("in.txt")));
    QCOMPARE(Window->txtText->Text().size(), 256);
    QVERIFY(Window->SaveText(Dir.filePath("out.txt")));
    // Compared as hexadecimal text, so that a failure shows control characters legibly.
    QCOMPARE(ReadBytes(Dir.filePath("out.txt")).toHex(' '), Bytes.toHex(' '));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

// Rows and columns count from 1, and the first character that does not fit is the one reported: in
// the second row that is the one at column 2, not the é after it.
void tst_textfiles::unencodableTextIsRefused_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description");
    QTest::newRow("accent") << QString::fromUtf8("ab\r\ncdé")
                            << QString::fromUtf8("Character 'é' (U+00E9) at row 2, column 3 is "
                                                 "not in Windows-1251");
    QTest::newRow("first of two") << QString::fromUtf8("Да\r\nx中é")
                                  << QString::fromUtf8("Character '中' (U+4E2D) at row 2, column 2 "
                                                       "is not in Windows-1251");
    // Eight characters side by side, as the encoder takes a run of ASCII
    // and Cyrillic letters: one just past either range is still refused.
    QTest::newRow("Latin-1 letter in a run of ASCII")
        << QString::fromUtf8("abcdefgé")
        << QString::fromUtf8("Character 'é' (U+00E9) at row 1, column 8 is not in Windows-1251");
    QTest::newRow("letter past я in a run of Cyrillic")
        << QString::fromUtf8("абвгдежѐ")
        << QString::fromUtf8("Character 'ѐ' (U+0450) at row 1, column 8 is not in Windows-1251");
    // The emoji takes two UTF-16 units, yet the message must name the whole character, U+1F600,
    // and not half of the pair.
    QTest::newRow("emoji") << QString::fromUtf8("😀😀x")
                           << QString::fromUtf8("Character '😀' (U+1F600) at row 1, column 1 is "
                                                "not in Windows-1251");
}

void tst_textfiles::unencodableTextIsRefused() {
    QFETCH(QString, Text);
    QFETCH(QString, Description);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    QVERIFY(WriteBytes(Path, "old\r\n"));
    Window->txtText->SetText(Text);
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QVERIFY(!Window->SaveText(Path));
    // A name that does not exist yet: the refused save must not leave an empty or partial new.txt,
    // which the listing below would show.
    QVERIFY(!Window->SaveText(Dir.filePath("new.txt")));
    QCOMPARE(Catcher.Dialogs.size(), 2);
    QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");
    QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Critical);
    QCOMPARE(ReadBytes(Path), QByteArray("old\r\n"));
    QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
}

void tst_textfiles::targetThatIsNotAFileIsRefused_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Description");
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    // Opening a fifo for writing waits for a reader, and there is none here, so the save has to
    // recognise the fifo without such an open.
    QTest::newRow("fifo") << "fifo"
                          << "Not a regular file";
}

void tst_textfiles::targetThatIsNotAFileIsRefused() {
    QFETCH(QString, Kind);
    QFETCH(QString, Description);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("target.txt");
    QVERIFY(Make(Kind, Path, QByteArray()));
    Window->txtText->SetText("abc");
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    QVERIFY(!Window->SaveText(Path));
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");
    // A save that renamed a new file over the target would turn the fifo into a regular file.
    QCOMPARE(Kind == "folder" ? QFileInfo(Path).isDir() : IsFifo(Path), true);
    QCOMPARE(Entries(Dir.path()), QStringList{"target.txt"});
}

void tst_textfiles::permissionsAndLinksAreKept() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Real = Dir.filePath("real.txt"), Link = Dir.filePath("link.txt");
    QVERIFY(WriteBytes(Real, "old\r\n"));
    QVERIFY(::chmod(QFile::encodeName(Real).constData(), 0640) == 0);
    // The target is stored as a relative name, which is resolved from the link's own folder.
    QVERIFY(QFile::link("real.txt", Link));
    Window->txtText->SetText("new");
    DialogCatcher Catcher;
    QVERIFY(Window->SaveText(Link));
    QCOMPARE(ReadBytes(Real), QByteArray("new\r\n"));
    // Saving through a link must change the file it leads to. Renaming a new file over the link
    // would leave real.txt with its old content.
    QVERIFY(QFileInfo(Link).isSymLink());
    struct stat Info;
    QVERIFY(::stat(QFile::encodeName(Real).constData(), &Info) == 0);
    QCOMPARE(Info.st_mode & 07777, mode_t(0640));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

void tst_textfiles::fullDiskKeepsOldFileAndDocument_data() {
    QTest::addColumn<int>("Length");
    // Each limit is smaller than the text to be saved but larger than the 5 bytes of the old file.
    QTest::addColumn<qint64>("Limit");
    // Qt's buffer holds 16 KiB: a smaller text fails only when it is
    // flushed, a larger one in the write itself.
    QTest::newRow("larger than the write buffer") << 20000 << qint64(8192);
    QTest::newRow("smaller than the write buffer") << 1000 << qint64(512);
}

void tst_textfiles::fullDiskKeepsOldFileAndDocument() {
    QFETCH(int, Length);
    QFETCH(qint64, Limit);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    QVERIFY(WriteBytes(Path, "old\r\n"));
    // A file size limit takes the place of a full disk, hence the message "File too large". The
    // child keeps the limit away from the tests that follow.
    RUN_IN_CHILD([&] {
        QVERIFY(ChildProcess::LimitFileSize(Limit));
        DialogCatcher Catcher;
        // The file is opened through the toolbar so that the window takes Path as its file name,
        // which the save button then uses without asking.
        Catcher.Expect(DialogCatcher::Type(Path));
        Window->Toolbar->ButtonWidget("open")->click();
        QCOMPARE(Window->FileName(), Path);
        // The text already ends in CR LF, so none is added and exactly Length bytes are to be
        // written: 998 x's and 2 more make 1000.
        const QString Text = QString(Length - 2, 'x') + "\r\n";
        Window->txtText->SetText(Text);
        Window->SetChanged(true);
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        Window->Toolbar->ButtonWidget("save")->click();
        QCOMPARE(Catcher.Unexpected, 0);
        // The first dialog asked for the name to open, the second reports the failed save.
        QCOMPARE(Catcher.Dialogs.size(), 2);
        QCOMPARE(Catcher.Dialogs[1].Text, "File write error " + Path + "(File too large)");
        QCOMPARE(ReadBytes(Path), QByteArray("old\r\n"));
        QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
        // After the failure the user must be able to try again: the name, the changed flag and the
        // text are all still there.
        QCOMPARE(Window->FileName(), Path);
        QCOMPARE(ChangedFlagText(Window), "changed");
        QCOMPARE(Window->txtText->Text(), Text);
    });
}

void tst_textfiles::permissionsOfUnprivilegedUser_data() {
    QTest::addColumn<int>("FolderMode");
    QTest::addColumn<QByteArray>("Existing"); // empty when the file is new
    QTest::addColumn<int>("FileMode");
    QTest::addColumn<qint64>("Limit"); // the file size limit; 0 for none
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description"); // empty when the save succeeds
    QTest::addColumn<QByteArray>("After");    // the file afterwards
    const QByteArray None = "<none>";
    // Mode 0555 lets nobody create a file beside the old one, so the save can succeed only by
    // writing into the existing file.
    QTest::newRow("read-only folder, writable file")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(0) << "new"
        << "" << QByteArray("new\r\n");
    QTest::newRow("read-only folder, new file") << 0555 << QByteArray() << 0 << qint64(0) << "new"
                                                << "Permission denied" << None;
    // The folder would allow a new file to be renamed over this one, but a file the user may not
    // write must still be refused.
    QTest::newRow("read-only file") << 0777 << QByteArray("old\r\n") << 0444 << qint64(0) << "new"
                                    << "Permission denied" << QByteArray("old\r\n");
    // Writing in place fails at byte 512 of 2002, and the old content must nevertheless be there
    // afterwards.
    QTest::newRow("read-only folder, writable file, full disk")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(512) << QString(2000, 'x')
        << "File too large" << QByteArray("old\r\n");
}

void tst_textfiles::permissionsOfUnprivilegedUser() {
    QFETCH(int, FolderMode);
    QFETCH(QByteArray, Existing);
    QFETCH(int, FileMode);
    QFETCH(qint64, Limit);
    QFETCH(QString, Text);
    QFETCH(QString, Description);
    QFETCH(QByteArray, After);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    if (!Existing.isEmpty()) {
        QVERIFY(WriteBytes(Path, Existing));
        QVERIFY(::chmod(QFile::encodeName(Path).constData(), FileMode) == 0);
    }
    // Comes after the file is made, because a read-only folder would not let an ordinary user
    // create it.
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), FolderMode) == 0);
    RUN_IN_CHILD([&] {
        if (Limit > 0)
            QVERIFY(ChildProcess::LimitFileSize(Limit));
        QVERIFY(ChildProcess::BecomeNobody());
        Window->txtText->SetText(Text);
        DialogCatcher Catcher;
        if (!Description.isEmpty())
            Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        QCOMPARE(Window->SaveText(Path), Description.isEmpty());
        QCOMPARE(Catcher.Unexpected, 0);
        if (!Description.isEmpty())
            QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");
        QCOMPARE(QFile::exists(Path) ? ReadBytes(Path) : QByteArray("<none>"), After);
        QCOMPARE(Entries(Dir.path()), After == "<none>" ? QStringList() : QStringList{"a.txt"});
    });
}

// InPlace is true where a new file would not do: none can be made in the folder, it could not get
// the old owner or attribute, or it would break a hard link. Rows that fail set it too. Where it
// is false, either way of saving will do if the rest is kept.
void tst_textfiles::savedFileKeepsItsIdentity_data() {
    QTest::addColumn<QString>("Disk"); // "disk", "small tmpfs" (full) or "size limit"
    QTest::addColumn<QString>("User"); // who saves: "root" or "nobody"
    QTest::addColumn<int>("FolderMode");
    QTest::addColumn<int>("Owner"); // the file's owner and group
    QTest::addColumn<int>("Group");
    QTest::addColumn<int>("FileMode");
    QTest::addColumn<QString>("Extra");       // what else the file or folder has
    QTest::addColumn<int>("Length");          // of the new text, in bytes
    QTest::addColumn<QString>("Description"); // empty when the save succeeds
    QTest::addColumn<bool>("InPlace");        // the file must keep its inode
    const int Nobody = 65534;
    const QString Full = "No space left on device", Limit = "File too large";
    // The old file has 1400 bytes. A text of 4200 has to grow past 4096, the size limit used
    // below, and past one 4096-byte page of a tmpfs. A text of 10 has to cut the old file short.
    QTest::newRow("read-only folder, as nobody")
        << "disk"
        << "nobody" << 0555 << Nobody << Nobody << 0644 << "" << 4200 << "" << true;
    QTest::newRow("read-only folder, shorter text, as nobody")
        << "disk"
        << "nobody" << 0555 << Nobody << Nobody << 0644 << "" << 10 << "" << true;
    QTest::newRow("read-only folder, full tmpfs, as nobody")
        << "small tmpfs"
        << "nobody" << 0555 << Nobody << Nobody << 0644 << "" << 4200 << Full << true;
    QTest::newRow("read-only folder, size limit, as nobody")
        << "size limit"
        << "nobody" << 0555 << Nobody << Nobody << 0644 << "" << 4200 << Limit << true;
    QTest::newRow("writable folder, full tmpfs, as root")
        << "small tmpfs"
        << "root" << 0755 << 0 << 0 << 0644 << "" << 4200 << Full << true;
    QTest::newRow("another owner's file, as root")
        << "disk"
        << "root" << 0755 << Nobody << Nobody << 0640 << "" << 4200 << "" << false;
    // Nobody may give a file away: the file is written in place instead.
    QTest::newRow("root's file in a shared folder, as nobody")
        << "disk"
        << "nobody" << 0777 << 0 << 0 << 0666 << "" << 4200 << "" << true;
    QTest::newRow("second hard link, as root")
        << "disk"
        << "root" << 0755 << 0 << 0 << 0644 << "second link" << 4200 << "" << true;
    QTest::newRow("second hard link, shorter text, as root")
        << "disk"
        << "root" << 0755 << 0 << 0 << 0644 << "second link" << 10 << "" << true;
    QTest::newRow("second hard link, full tmpfs, as root")
        << "small tmpfs"
        << "root" << 0755 << 0 << 0 << 0644 << "second link" << 4200 << Full << true;
    QTest::newRow("second hard link, size limit, as root")
        << "size limit"
        << "root" << 0755 << 0 << 0 << 0644 << "second link" << 4200 << Limit << true;
    QTest::newRow("POSIX ACL, as root")
        << "disk"
        << "root" << 0755 << 0 << 0 << 0640 << "acl" << 4200 << "" << false;
    QTest::newRow("POSIX ACL, as its owner nobody")
        << "disk"
        << "nobody" << 0777 << Nobody << Nobody << 0640 << "acl" << 4200 << "" << false;
    // A new file in the folder would get an ACL the old file does not have.
    QTest::newRow("folder's default ACL, file without one, as root")
        << "disk"
        << "root" << 0755 << 0 << 0 << 0644 << "default acl" << 4200 << "" << false;
    // Only root may set a security attribute: the file is written in place.
    QTest::newRow("security attribute, as its owner nobody")
        << "disk"
        << "nobody" << 0777 << Nobody << Nobody << 0644 << "security attribute" << 4200 << ""
        << true;
}

// The whole row runs in a child: a small disk is mounted where only the
// child sees it, and the child may drop to nobody.
void tst_textfiles::savedFileKeepsItsIdentity() {
    if (::geteuid() != 0)
        QSKIP("the fixtures give files to other users, which only root may do");
    QFETCH(QString, Disk);
    QFETCH(QString, User);
    QFETCH(int, FolderMode);
    QFETCH(int, Owner);
    QFETCH(int, Group);
    QFETCH(int, FileMode);
    QFETCH(QString, Extra);
    QFETCH(int, Length);
    QFETCH(QString, Description);
    QFETCH(bool, InPlace);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = Dir.path(), Path = Dir.filePath("old.txt");
    const QString Other = Dir.filePath("other.txt");
    QByteArray Old;
    for (int Line = 1; Line <= 100; ++Line)
        Old += QString("old line %1\r\n").arg(Line, 3, 10, QChar('0')).toLatin1();
    RUN_IN_CHILD([&] {
        // The disk is mounted before anything is made in the folder, since a mount hides what was
        // there.
        if (Disk == "small tmpfs")
            ChildProcess::MountSmallDiskOrSkip(Folder, 64 * 1024);
        QByteArray Output;
        // Set before the file is written, so the file inherits an ACL, which setfacl -b then takes
        // off again. The folder keeps its default, ready for any new file a save may make.
        if (Extra == "default acl")
            QVERIFY2(RunTool("setfacl", {"-d", "-m", "u:65534:rw", Folder}, Output), Output);
        QVERIFY(WriteBytes(Path, Old));
        const QByteArray Name = QFile::encodeName(Path);
        QVERIFY(::chown(Name.constData(), Owner, Group) == 0);
        QVERIFY(::chmod(Name.constData(), FileMode) == 0);
        if (Extra == "default acl")
            QVERIFY2(RunTool("setfacl", {"-b", Path}, Output), Output);
        if (Extra == "second link")
            QVERIFY(::link(Name.constData(), QFile::encodeName(Other).constData()) == 0);
        // Follows the chmod, because on a file with an ACL the group bits of chmod set the ACL's
        // mask.
        if (Extra == "acl")
            QVERIFY2(RunTool("setfacl", {"-m", "u:65534:r", Path}, Output), Output);
        if (Extra == "security attribute")
            QVERIFY2(::setxattr(Name.constData(), "security.scrivlo", "kept", 4, 0) == 0,
                     std::strerror(errno));
        // The folder's mode, the filler, the size limit and the change of user come last: each
        // could stop the fixtures above from being made. Root can still write the filler into a
        // folder of mode 0555.
        QVERIFY(::chmod(QFile::encodeName(Folder).constData(), FolderMode) == 0);
        if (Disk == "small tmpfs")
            QVERIFY(FillDisk(Dir.filePath("filler")));
        // Taken after the fixtures are finished, so the comparison is with what the file really
        // has and not with the row's numbers.
        const FileState Before = StateOf(Path);
        QByteArray AclBefore;
        if (Extra == "acl")
            QVERIFY2(RunTool("getfacl", {Path}, AclBefore), AclBefore);
        const QStringList Names = Entries(Folder);
        if (Disk == "size limit")
            QVERIFY(ChildProcess::LimitFileSize(4096));
        if (User == "nobody")
            QVERIFY(ChildProcess::BecomeNobody());

        const QString Text = QString(Length - 2, 'n') + "\r\n";
        Window->txtText->SetText(Text);
        DialogCatcher Catcher;
        if (!Description.isEmpty())
            Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        QCOMPARE(Window->SaveText(Path), Description.isEmpty());
        QCOMPARE(Catcher.Unexpected, 0);
        QCOMPARE(Catcher.Dialogs.size(), Description.isEmpty() ? 0 : 1);
        if (!Description.isEmpty())
            QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");

        const FileState After = StateOf(Path);
        // The text is plain ASCII, so its Latin-1 bytes are those of Windows-1251. After a failed
        // save the old 1400 bytes must be back in full.
        QCOMPARE(After.Bytes, Description.isEmpty() ? Text.toLatin1() : Old);
        QCOMPARE(After.Owner, Before.Owner);
        QCOMPARE(After.Group, Before.Group);
        QCOMPARE(After.Mode, Before.Mode);
        QCOMPARE(After.Links, Before.Links);
        // Catches an ACL or security attribute that was lost, and equally one gained from the
        // folder's default ACL.
        QCOMPARE(After.Attributes, Before.Attributes);
        if (InPlace || !Description.isEmpty())
            QCOMPARE(After.Inode, Before.Inode);
        // Both names must still lead to one file. Had the save replaced only Path, other.txt would
        // keep the old text and another inode.
        if (Extra == "second link") {
            QCOMPARE(ReadBytes(Other), After.Bytes);
            QCOMPARE(StateOf(Other).Inode, After.Inode);
        }
        if (Extra == "acl") {
            QByteArray AclAfter;
            QVERIFY2(RunTool("getfacl", {Path}, AclAfter), AclAfter);
            QCOMPARE(AclAfter, AclBefore);
        }
        // The filler and the second link are among the names, so this shows both that nothing was
        // left behind and that nothing was removed.
        QCOMPARE(Entries(Folder), Names);
    });
}

// Common Linux file systems allow 255 bytes in a name. A temporary name made by adding seven or
// more bytes to these would be too long. The Cyrillic name has only 128 characters but 124 * 2 + 4
// = 252 bytes, so lengths must be counted in bytes.
void tst_textfiles::longNameSavesTwice_data() {
    QTest::addColumn<QString>("Name");
    QTest::newRow("249 bytes") << QString(245, 'b') + ".txt";
    QTest::newRow("255 bytes") << QString(251, 'a') + ".txt";
    QTest::newRow("124 Cyrillic letters") << QString(124, QChar(0x0436)) + ".txt";
}

void tst_textfiles::longNameSavesTwice() {
    QFETCH(QString, Name);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath(Name);
    QVERIFY2(WriteBytes(Path, "old\r\n"), std::strerror(errno));
    QVERIFY(::chmod(QFile::encodeName(Path).constData(), 0640) == 0);
    DialogCatcher Catcher;
    // Gives the text of the last message box, so that a failed save reports its reason in the
    // test's output.
    const auto Failure = [&] {
        return Catcher.Dialogs.isEmpty() ? "" : Catcher.Dialogs.last().Text;
    };
    Window->txtText->SetText("first");
    QVERIFY2(Window->SaveText(Path), qPrintable(Failure()));
    QCOMPARE(ReadBytes(Path), QByteArray("first\r\n"));
    // The second save starts from the file the first one left, so it fails if that one spoiled the
    // name, the mode or the folder.
    Window->txtText->SetText("second");
    QVERIFY2(Window->SaveText(Path), qPrintable(Failure()));
    QCOMPARE(ReadBytes(Path), QByteArray("second\r\n"));
    QCOMPARE(Catcher.Dialogs.size(), 0);
    QCOMPARE(Entries(Dir.path()), QStringList{Name});
    QCOMPARE(StateOf(Path).Mode, mode_t(0640));
}

SCRIVLO_TEST_MAIN(tst_textfiles)
#include "tst_textfiles.moc"

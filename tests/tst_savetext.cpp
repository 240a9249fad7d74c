/*
 * Drives the save of an fTextEdit window and compares what it leaves behind: the bytes of the
 * file, the names in its folder, the dialogs raised and, in places, the open descriptors. Test
 * functions with a "_data" partner run once per row of that table, and every run gets its own
 * window from init(). A DialogCatcher is set up before the save, so that an error box is recorded
 * and answered instead of waiting for a user. Checks that need a file size limit or another user
 * run inside RUN_IN_CHILD, after the files have been prepared outside it.
 */
#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Saving the text area to a file: the bytes written, and every refusal,
// which leaves the old file and the document as they were.
class tst_savetext : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void save_data();
    void save();
    void everyByteComesBackOnSave();
    void unencodableTextIsRefused_data();
    void unencodableTextIsRefused();
    void targetThatIsNotAFileIsRefused_data();
    void targetThatIsNotAFileIsRefused();
    void fullDiskKeepsOldFileAndDocument_data();
    void fullDiskKeepsOldFileAndDocument();
    void permissionsOfUnprivilegedUser_data();
    void permissionsOfUnprivilegedUser();
    void longNameSavesTwice_data();
    void longNameSavesTwice();

private:
    // Owned by the fixture: init() makes it before each test function and each data row, cleanup()
    // deletes it, so no text or changed flag passes from one row to the next.
    fTextEdit *Window = nullptr;
    StateHome State;
};

namespace {

// Uses lstat, so a symbolic link is judged as itself and not by what it points to. A path that
// does not exist gives false.
bool IsFifo(const QString &Path) {
    struct stat Info;
    return ::lstat(QFile::encodeName(Path).constData(), &Info) == 0 && S_ISFIFO(Info.st_mode);
}

// Words in place of a bool, so that a failed comparison prints which state was found.
QString ChangedFlagText(fTextEdit *Window) {
    return Window->IsChanged() ? "changed" : "unchanged";
}

} // namespace

// A failure here makes Qt Test skip all the test functions.
void tst_savetext::initTestCase() {
    QVERIFY(State.IsValid());
}

void tst_savetext::init() {
    Window = new fTextEdit;
}

// Qt Test calls this after a failed row too, so the window goes even when a check returned early.
void tst_savetext::cleanup() {
    delete Window;
    Window = nullptr;
}

// Bytes is Text in Windows-1251, with CR LF added only when the text does not already end in one:
// "abc" gains two bytes, "a\r\nb\r\n" none, and the empty text becomes a single line end.
void tst_savetext::save_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    QTest::newRow("abc") << "abc" << QByteArray("abc\r\n");
    QTest::newRow("ends with a line end") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty line at the end") << "a\r\n\r\n" << QByteArray("a\r\n\r\n");
    // U+0410 to U+044F map to 0xC0 to 0xFF in order: П is U+041F, 15 past А, hence 0xCF.
    // Windows-1251 assigns no character to 0x98, so U+0098 has to come out as that same byte.
    QTest::newRow("cyrillic and 0x98") << QString::fromUtf8("Привет") + QChar(0x98)
                                       << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\x98\r\n");
    // Џ and ё lie just before А and just after я, which the encoder takes
    // eight side by side.
    QTest::newRow("runs of Cyrillic with Џ and ё")
        << QString::fromUtf8("Џабвгдежабвгдежё")
        << QByteArray("\x8f\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xe0\xe1\xe2\xe3\xe4\xe5\xe6\xb8\r\n");
    // ™ is the code page's highest character.
    QTest::newRow("trade mark") << QString::fromUtf8("a™") << QByteArray("a\x99\r\n");
}

void tst_savetext::save() {
    QFETCH(QString, Text);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    // These 29 bytes are more than any row saves (18 at most), so a save that wrote over the file
    // without shortening it would leave a tail.
    QVERIFY(WriteBytes(Path, "an older and longer version\r\n"));
    Window->txtText->SetText(Text);
    DialogCatcher Catcher;
    const int Open = OpenDescriptors();
    QVERIFY(Window->SaveText(Path));
    QCOMPARE(OpenDescriptors(), Open);
    QTEST(ReadBytes(Path), "Bytes");
    QCOMPARE(Catcher.Dialogs.size(), 0);
    // The only entry must be the target: a helper file left in the folder would show up here.
    QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
}

// Round trip of 254 byte values plus one closing CR LF, 256 bytes in all. The text must then have
// 256 characters, which holds only if each byte, NUL and 0x98 included, becomes one character and
// the line end stays two.
void tst_savetext::everyByteComesBackOnSave() {
    QByteArray Bytes;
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
    // Compared as spaced hex, so that a failure shows control bytes readably.
    QCOMPARE(ReadBytes(Dir.filePath("out.txt")).toHex(' '), Bytes.toHex(' '));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

// Rows and columns count from 1 and a line end starts a new row: in "ab\r\ncdé" the é is the third
// character of row 2.
void tst_savetext::unencodableTextIsRefused_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description");
    QTest::newRow("accent") << QString::fromUtf8("ab\r\ncdé")
                            << QString::fromUtf8("Character 'é' (U+00E9) at row 2, column 3 is "
                                                 "not in Windows-1251");
    // Only the first character that cannot be encoded is named; the é after it goes unreported.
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
    // ™ is U+2122, so ℣ is the very next code point.
    QTest::newRow("just past the highest character")
        << QString::fromUtf8("a™℣")
        << QString::fromUtf8("Character '℣' (U+2123) at row 1, column 3 is not in Windows-1251");
    QTest::newRow("last UTF-16 unit") << QString::fromUtf8("ab\uFFFF")
                                      << QString::fromUtf8("Character '\uFFFF' (U+FFFF) at row 1, "
                                                           "column 3 is not in Windows-1251");
    // Each emoji is two UTF-16 units, D83D and DE00 here. The message must join them into U+1F600
    // and not report half of the pair.
    QTest::newRow("emoji") << QString::fromUtf8("😀😀x")
                           << QString::fromUtf8("Character '😀' (U+1F600) at row 1, column 1 is "
                                                "not in Windows-1251");
}

void tst_savetext::unencodableTextIsRefused() {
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
    // The same refusal for a name that does not exist yet: the folder check below shows that no
    // new.txt was created.
    QVERIFY(!Window->SaveText(Dir.filePath("new.txt")));
    QCOMPARE(Catcher.Dialogs.size(), 2);
    QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");
    QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Critical);
    QCOMPARE(ReadBytes(Path), QByteArray("old\r\n"));
    QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
}

void tst_savetext::targetThatIsNotAFileIsRefused_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Description");
    QTest::newRow("folder") << "folder"
                            << "Is a directory";
    QTest::newRow("fifo") << "fifo"
                          << "Not a regular file";
}

void tst_savetext::targetThatIsNotAFileIsRefused() {
    QFETCH(QString, Kind);
    QFETCH(QString, Description);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("target.txt");
    // Nothing reads the fifo, so a save that simply opened it for blocking writes would hang here
    // instead of failing.
    QVERIFY(Kind == "folder" ? QDir().mkdir(Path)
                             : ::mkfifo(QFile::encodeName(Path).constData(), 0666) == 0);
    Window->txtText->SetText("abc");
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    const int Open = OpenDescriptors();
    QVERIFY(!Window->SaveText(Path));
    QCOMPARE(OpenDescriptors(), Open);
    QCOMPARE(Catcher.Dialogs.size(), 1);
    QCOMPARE(Catcher.Dialogs[0].Text, "File write error " + Path + "(" + Description + ")");
    // The name alone proves little: a save that renamed a new file over the fifo would keep the
    // name but change the kind.
    QCOMPARE(Kind == "folder" ? QFileInfo(Path).isDir() : IsFifo(Path), true);
    QCOMPARE(Entries(Dir.path()), QStringList{"target.txt"});
}

void tst_savetext::fullDiskKeepsOldFileAndDocument_data() {
    // Length is the number of bytes to save, its CR LF included.
    QTest::addColumn<int>("Length");
    QTest::addColumn<qint64>("Limit");
    // The limit cuts the new file's first write short, at the end of a page
    // after two whole ones or within the first, and the next write fails.
    QTest::newRow("limit after two pages") << 20000 << qint64(8192);
    QTest::newRow("limit within the first page") << 1000 << qint64(512);
}

void tst_savetext::fullDiskKeepsOldFileAndDocument() {
    QFETCH(int, Length);
    QFETCH(qint64, Limit);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    QVERIFY(WriteBytes(Path, "old\r\n"));
    // The limit is set inside the child, so that it does not hold for later tests in this process.
    RUN_IN_CHILD([&] {
        QVERIFY(ChildProcess::LimitFileSize(Limit));
        DialogCatcher Catcher;
        Catcher.Expect(DialogCatcher::Type(Path));
        // Opening through the toolbar gives the window its file name, which the save button then
        // uses without asking. That dialog is Dialogs[0], so the write error is Dialogs[1].
        Window->Toolbar->findChild<QToolButton *>("open")->click();
        QCOMPARE(Window->FileName(), Path);
        // For Length 1000 this is 998 letters and CR LF, which passes the limit of 512.
        const QString Text = QString(Length - 2, 'x') + "\r\n";
        Window->txtText->SetText(Text);
        // Set by hand, so that the check after the failed save shows the flag was not cleared.
        Window->SetChanged(true);
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        Window->Toolbar->findChild<QToolButton *>("save")->click();
        QCOMPARE(Catcher.Unexpected, 0);
        QCOMPARE(Catcher.Dialogs.size(), 2);
        QCOMPARE(Catcher.Dialogs[1].Text, "File write error " + Path + "(File too large)");
        QCOMPARE(ReadBytes(Path), QByteArray("old\r\n"));
        QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
        QCOMPARE(Window->FileName(), Path);
        QCOMPARE(ChangedFlagText(Window), "changed");
        QCOMPARE(Window->txtText->Text(), Text);
    });
}

void tst_savetext::permissionsOfUnprivilegedUser_data() {
    QTest::addColumn<int>("FolderMode");
    QTest::addColumn<QByteArray>("Existing"); // empty when the file is new
    QTest::addColumn<int>("FileMode");
    QTest::addColumn<qint64>("Limit"); // the file size limit; 0 for none
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description"); // empty when the save succeeds
    QTest::addColumn<QByteArray>("After");    // the file afterwards
    // Marks a file that must not exist, which an empty array could not tell from an empty file.
    const QByteArray None = "<none>";
    // No file can be created beside the old one here, so the save has to write into the existing
    // file itself.
    QTest::newRow("read-only folder, writable file")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(0) << "new"
        << "" << QByteArray("new\r\n");
    QTest::newRow("read-only folder, new file") << 0555 << QByteArray() << 0 << qint64(0) << "new"
                                                << "Permission denied" << None;
    // Folder rights alone would let a new file be renamed over this one; the save must still
    // respect the file's own mode.
    QTest::newRow("read-only file") << 0777 << QByteArray("old\r\n") << 0444 << qint64(0) << "new"
                                    << "Permission denied" << QByteArray("old\r\n");
    // The existing file has to be written in place, runs out of room at 512 of 2002 bytes, and
    // must still hold its old content afterwards.
    QTest::newRow("read-only folder, writable file, full disk")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(512) << QString(2000, 'x')
        << "File too large" << QByteArray("old\r\n");
}

void tst_savetext::permissionsOfUnprivilegedUser() {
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
        // chmod sets the exact mode, whereas a mode given at creation is cut by the umask.
        QVERIFY(::chmod(QFile::encodeName(Path).constData(), FileMode) == 0);
    }
    // Comes after the file is written, since 0555 forbids creating entries. It still allows
    // listing and reading, which the checks at the end need.
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), FolderMode) == 0);
    RUN_IN_CHILD([&] {
        if (Limit > 0)
            QVERIFY(ChildProcess::LimitFileSize(Limit));
        // Root passes permission checks regardless of mode bits, so the refusals only appear once
        // the child has given up that user.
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

// Common file systems allow 255 bytes in a name. A helper file named by adding to the target's
// name would pass that: 249 bytes leave room for six more, 255 for none.
void tst_savetext::longNameSavesTwice_data() {
    QTest::addColumn<QString>("Name");
    QTest::newRow("249 bytes") << QString(245, 'b') + ".txt";
    QTest::newRow("255 bytes") << QString(251, 'a') + ".txt";
    // The limit counts bytes, not characters: ж takes two in UTF-8, so these 128 characters make
    // 124 * 2 + 4 = 252 bytes.
    QTest::newRow("124 Cyrillic letters") << QString(124, QChar(0x0436)) + ".txt";
}

void tst_savetext::longNameSavesTwice() {
    QFETCH(QString, Name);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath(Name);
    QVERIFY2(WriteBytes(Path, "old\r\n"), std::strerror(errno));
    // An unusual mode, so that a file recreated with default rights would be noticed at the end.
    QVERIFY(::chmod(QFile::encodeName(Path).constData(), 0640) == 0);
    DialogCatcher Catcher;
    const auto Failure = [&] {
        return Catcher.Dialogs.isEmpty() ? "" : Catcher.Dialogs.last().Text;
    };
    Window->txtText->SetText("first");
    QVERIFY2(Window->SaveText(Path), qPrintable(Failure()));
    QCOMPARE(ReadBytes(Path), QByteArray("first\r\n"));
    // The second save meets the file that the first one left, so a leftover or a changed mode from
    // the first would get in its way.
    Window->txtText->SetText("second");
    QVERIFY2(Window->SaveText(Path), qPrintable(Failure()));
    QCOMPARE(ReadBytes(Path), QByteArray("second\r\n"));
    QCOMPARE(Catcher.Dialogs.size(), 0);
    QCOMPARE(Entries(Dir.path()), QStringList{Name});
    struct stat Info;
    QVERIFY(::stat(QFile::encodeName(Path).constData(), &Info) == 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    QCOMPARE(Info.st_mode & 07777, mode_t(0640));
}

SCRIVLO_TEST_MAIN(tst_savetext)
#include "tst_savetext.moc"

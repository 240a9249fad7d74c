#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "misc/modMisc.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

class tst_textfiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void load_data();
    void load();
    void fileExists_data();
    void fileExists();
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

private:
    fTextEdit *Window = nullptr;
};

namespace {

bool IsFifo(const QString &Path) {
    struct stat Info;
    return ::lstat(QFile::encodeName(Path).constData(), &Info) == 0 && S_ISFIFO(Info.st_mode);
}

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
    if (Kind == "endless")
        return WriteBytes(Path, QByteArray()) &&
               ::truncate(Name.constData(), qint64(16) << 30) == 0;
    return Kind == "missing";
}

QStringList Entries(const QString &Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                  QDir::Hidden);
}

QString ChangedFlagText(fTextEdit *Window) {
    return Window->IsChanged() ? "changed" : "unchanged";
}

} // namespace

void tst_textfiles::init() {
    Window = new fTextEdit;
}

void tst_textfiles::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_textfiles::load_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QByteArray>("Content");
    QTest::addColumn<bool>("Loaded");
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Message"); // %1 stands for the path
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
    QTest::newRow("mixed") << "file" << QByteArray("a\r\n\rb\n\r\r\nc") << true
                           << "a\r\n\r\nb\r\n\r\n\r\nc\r\n"
                           << "";
    QTest::newRow("nul and 0x98") << "file" << QByteArray("a\0b\x98", 4) << true
                                  << QString("a") + QChar(0) + "b" + QChar(0x98) + "\r\n"
                                  << "";
    QTest::newRow("cyrillic") << "file" << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n") << true
                              << QString::fromUtf8("Привет\r\n") << "";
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

void tst_textfiles::load() {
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

void tst_textfiles::fileExists_data() {
    QTest::addColumn<QString>("Kind");
    QTest::addColumn<QString>("Name"); // %1 stands for the fixture's path
    QTest::addColumn<bool>("Exists");
    QTest::newRow("file") << "file"
                          << "%1" << true;
    QTest::newRow("file and separator") << "file"
                                        << "%1/" << true;
    QTest::newRow("file and two separators") << "file"
                                             << "%1//" << false;
    QTest::newRow("empty file") << "file"
                                << "%1" << true;
    QTest::newRow("folder") << "folder"
                            << "%1" << false;
    QTest::newRow("folder and separator") << "folder"
                                          << "%1/" << false;
    QTest::newRow("missing") << "missing"
                             << "%1" << false;
    QTest::newRow("fifo") << "fifo"
                          << "%1" << false;
    QTest::newRow("unreadable") << "unreadable"
                                << "%1" << false;
    QTest::newRow("empty text") << "missing"
                                << "" << false;
    QTest::newRow("separator alone") << "missing"
                                     << "/" << false;
}

void tst_textfiles::fileExists() {
    QFETCH(QString, Kind);
    QFETCH(QString, Name);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    QVERIFY(Make(Kind, Path, "abc"));
    const auto Check = [&] {
        DialogCatcher Catcher;
        QTEST(modMisc::FileExists(Name.contains("%1") ? Name.arg(Path) : Name), "Exists");
        QCOMPARE(Catcher.Dialogs.size(), 0);
    };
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

void tst_textfiles::save_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QByteArray>("Bytes");
    QTest::newRow("empty") << "" << QByteArray("\r\n");
    QTest::newRow("abc") << "abc" << QByteArray("abc\r\n");
    QTest::newRow("ends with a line end") << "a\r\nb\r\n" << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty line at the end") << "a\r\n\r\n" << QByteArray("a\r\n\r\n");
    QTest::newRow("cyrillic and 0x98") << QString::fromUtf8("Привет") + QChar(0x98)
                                       << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\x98\r\n");
}

void tst_textfiles::save() {
    QFETCH(QString, Text);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Path = Dir.filePath("a.txt");
    QVERIFY(WriteBytes(Path, "an older and longer version\r\n"));
    Window->txtText->SetText(Text);
    DialogCatcher Catcher;
    QVERIFY(Window->SaveText(Path));
    QTEST(ReadBytes(Path), "Bytes");
    QCOMPARE(Catcher.Dialogs.size(), 0);
    QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
}

void tst_textfiles::everyByteComesBackOnSave() {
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
    QCOMPARE(ReadBytes(Dir.filePath("out.txt")).toHex(' '), Bytes.toHex(' '));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

void tst_textfiles::unencodableTextIsRefused_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description");
    QTest::newRow("accent") << QString::fromUtf8("ab\r\ncdé")
                            << QString::fromUtf8("Character 'é' (U+00E9) at row 2, column 3 is "
                                                 "not in Windows-1251");
    QTest::newRow("first of two") << QString::fromUtf8("Да\r\nx中é")
                                  << QString::fromUtf8("Character '中' (U+4E2D) at row 2, column 2 "
                                                       "is not in Windows-1251");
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
    QCOMPARE(Kind == "folder" ? QFileInfo(Path).isDir() : IsFifo(Path), true);
    QCOMPARE(Entries(Dir.path()), QStringList{"target.txt"});
}

void tst_textfiles::permissionsAndLinksAreKept() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Real = Dir.filePath("real.txt"), Link = Dir.filePath("link.txt");
    QVERIFY(WriteBytes(Real, "old\r\n"));
    QVERIFY(::chmod(QFile::encodeName(Real).constData(), 0640) == 0);
    QVERIFY(QFile::link("real.txt", Link));
    Window->txtText->SetText("new");
    DialogCatcher Catcher;
    QVERIFY(Window->SaveText(Link));
    QCOMPARE(ReadBytes(Real), QByteArray("new\r\n"));
    QVERIFY(QFileInfo(Link).isSymLink());
    struct stat Info;
    QVERIFY(::stat(QFile::encodeName(Real).constData(), &Info) == 0);
    QCOMPARE(Info.st_mode & 07777, mode_t(0640));
    QCOMPARE(Catcher.Dialogs.size(), 0);
}

void tst_textfiles::fullDiskKeepsOldFileAndDocument_data() {
    QTest::addColumn<int>("Length");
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
    RUN_IN_CHILD([&] {
        QVERIFY(ChildProcess::LimitFileSize(Limit));
        DialogCatcher Catcher;
        Catcher.Expect(DialogCatcher::Type(Path));
        Window->Toolbar->ButtonWidget("open")->click();
        QCOMPARE(Window->FileName(), Path);
        const QString Text = QString(Length - 2, 'x') + "\r\n";
        Window->txtText->SetText(Text);
        Window->SetChanged(true);
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        Window->Toolbar->ButtonWidget("save")->click();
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

void tst_textfiles::permissionsOfUnprivilegedUser_data() {
    QTest::addColumn<int>("FolderMode");
    QTest::addColumn<QByteArray>("Existing"); // empty when the file is new
    QTest::addColumn<int>("FileMode");
    QTest::addColumn<qint64>("Limit"); // the file size limit; 0 for none
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Description"); // empty when the save succeeds
    QTest::addColumn<QByteArray>("After");    // the file afterwards
    const QByteArray None = "<none>";
    QTest::newRow("read-only folder, writable file")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(0) << "new"
        << "" << QByteArray("new\r\n");
    QTest::newRow("read-only folder, new file") << 0555 << QByteArray() << 0 << qint64(0) << "new"
                                                << "Permission denied" << None;
    QTest::newRow("read-only file") << 0777 << QByteArray("old\r\n") << 0444 << qint64(0) << "new"
                                    << "Permission denied" << QByteArray("old\r\n");
    // Written in place, a failed write cannot keep the old file, but it is
    // still reported.
    QTest::newRow("read-only folder, writable file, full disk")
        << 0555 << QByteArray("old\r\n") << 0666 << qint64(512) << QString(2000, 'x')
        << "File too large" << QByteArray(512, 'x');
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

QTEST_MAIN(tst_textfiles)
#include "tst_textfiles.moc"

#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// What the disk holds after a save, as another program would find it: the
// bytes, the owner, group, permissions and POSIX ACL of the file, and what
// else is left in its folder. Each row runs in a child of its own, which
// may drop to another user or be given a file size limit.
class tst_savedfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newFileThroughALink_data();
    void newFileThroughALink();
    void fileKeepsWhatItWas_data();
    void fileKeepsWhatItWas();
    void linksLeadWhereTheKernelLeads_data();
    void linksLeadWhereTheKernelLeads();

private:
    StateHome State;
    fTextEdit *Window = nullptr;
};

namespace {

const int Nobody = 65534;

struct Status {
    bool Exists = false;
    bool IsLink = false;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;
};

Status StatusOf(const QString &Path) {
    struct stat Info;
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
        return {};
    return {true, S_ISLNK(Info.st_mode), Info.st_uid, Info.st_gid, mode_t(Info.st_mode & 07777)};
}

// Runs a tool of the system (setfacl, getfacl); false with the reason in
// Output where it fails.
bool RunTool(const QString &Program, const QStringList &Arguments, QByteArray &Output) {
    QProcess Tool;
    Tool.setProcessChannelMode(QProcess::MergedChannels);
    Tool.start(Program, Arguments);
    const bool Finished = Tool.waitForFinished(30000);
    Output = Tool.readAll();
    if (Finished && Tool.exitStatus() == QProcess::NormalExit && Tool.exitCode() == 0)
        return true;
    Output =
        (Program + ' ' + Arguments.join(' ') + ": " + Tool.errorString() + "\n").toLocal8Bit() +
        Output;
    return false;
}

QByteArray Acl(const QString &Path) {
    QByteArray Output;
    if (!RunTool("getfacl", {"-c", Path}, Output))
        return "getfacl failed: " + Output;
    return Output;
}

} // namespace

void tst_savedfile::initTestCase() {
    QVERIFY(State.IsValid());
}

void tst_savedfile::init() {
    Window = new fTextEdit;
}

void tst_savedfile::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_savedfile::newFileThroughALink_data() {
    QTest::addColumn<bool>("Yes"); // the answer to whether to make it
    QTest::addColumn<int>("Umask");
    QTest::addColumn<qint64>("SizeLimit");    // the child's file size limit, 0 for none
    QTest::addColumn<QString>("Description"); // empty where the save succeeds
    QTest::addColumn<int>("Mode");            // of the file made
    QTest::newRow("umask 022") << true << 022 << qint64(0) << "" << 0644;
    QTest::newRow("umask 002") << true << 002 << qint64(0) << "" << 0664;
    QTest::newRow("umask 077") << true << 077 << qint64(0) << "" << 0600;
    QTest::newRow("size limit") << true << 022 << qint64(1024) << "File too large" << 0;
    QTest::newRow("not to be made") << false << 022 << qint64(0) << "" << 0;
}

// a.txt is the user's own link to target.txt, which does not exist: a save
// asks first, then makes target.txt as it makes a new name, with the
// permissions 0666 less the umask, and only with every byte in it; a
// failed save, or a No, leaves no file.
void tst_savedfile::newFileThroughALink() {
    QFETCH(bool, Yes);
    QFETCH(int, Umask);
    QFETCH(qint64, SizeLimit);
    QFETCH(QString, Description);
    QFETCH(int, Mode);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Link = Dir.filePath("a.txt"), Target = Dir.filePath("target.txt");
    QVERIFY(QFile::link("target.txt", Link));
    const QString Text = QString(4998, 'x') + "\r\n";
    RUN_IN_CHILD([&] {
        ::umask(mode_t(Umask));
        if (SizeLimit > 0)
            QVERIFY(ChildProcess::LimitFileSize(SizeLimit));
        Window->txtText->SetText(Text);
        DialogCatcher Catcher;
        Catcher.Expect(DialogCatcher::Press(Yes ? QMessageBox::Yes : QMessageBox::No));
        if (!Description.isEmpty())
            Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
        QCOMPARE(Window->SaveText(Link), Yes && Description.isEmpty());
        QCOMPARE(Catcher.Unexpected, 0);
        QCOMPARE(Catcher.Dialogs.size(), Description.isEmpty() ? 1 : 2);
        const QString Made = QFileInfo(Dir.path()).canonicalFilePath() + "/target.txt";
        QCOMPARE(Catcher.Dialogs[0].Icon, QMessageBox::Question);
        QCOMPARE(Catcher.Dialogs[0].Text,
                 "File '" + Link + "' is a link to '" + Made +
                     "', which does not exist.\nDo you want to create it ?");
        if (!Description.isEmpty())
            QCOMPARE(Catcher.Dialogs[1].Text, "File write error " + Link + "(" + Description + ")");
    });
    QVERIFY(StatusOf(Link).IsLink);
    if (Yes && Description.isEmpty()) {
        QCOMPARE(ReadBytes(Target), Text.toLatin1());
        QCOMPARE(StatusOf(Target).Mode, mode_t(Mode));
        QCOMPARE(Entries(Dir.path()), QStringList({"a.txt", "target.txt"}));
    } else {
        QCOMPARE(StatusOf(Target).Exists, false);
        QCOMPARE(Entries(Dir.path()), QStringList{"a.txt"});
    }
}

void tst_savedfile::fileKeepsWhatItWas_data() {
    // Who saves: "root", or "owner", the file's owner, who is not root
    // (root runs the row as user 65534).
    QTest::addColumn<QString>("Saver");
    QTest::addColumn<int>("FolderMode");
    QTest::addColumn<int>("Group"); // the file's, -1 for the saver's own
    QTest::addColumn<int>("FileMode");
    QTest::addColumn<QString>("FileAcl");   // setfacl -m of the file, if any
    QTest::addColumn<QString>("FolderAcl"); // setfacl -d -m of the folder, if any
    // Only the owner's write permission: the file is replaced, as it need
    // not be read for that.
    QTest::newRow("write-only file, as its owner") << "owner" << 0755 << -1 << 0200 << ""
                                                   << "";
    // The folder may be searched and written by the saver but not listed,
    // as 0733 is for all but its owner: names are made in it all the same.
    QTest::newRow("folder not readable, as its owner") << "owner" << 0333 << -1 << 0644 << ""
                                                       << "";
    QTest::newRow("a group other than the saver's, as root")
        << "root" << 0755 << Nobody << 0640 << ""
        << "";
    QTest::newRow("another group and owner, as root") << "root" << 0755 << 12345 << 0664 << ""
                                                      << "";
    // A new file in the folder gets the folder's default ACL: the file's
    // own must come back in its place.
    QTest::newRow("the file's own ACL and the folder's default ACL, as its owner")
        << "owner" << 0755 << -1 << 0640 << "u:65534:r"
        << "u:65534:rw";
    QTest::newRow("the file's own ACL and the folder's default ACL, as root")
        << "root" << 0755 << -1 << 0640 << "u:65534:r,g:65534:r"
        << "u:65534:rwx";
}

void tst_savedfile::fileKeepsWhatItWas() {
    QFETCH(QString, Saver);
    QFETCH(int, FolderMode);
    QFETCH(int, Group);
    QFETCH(int, FileMode);
    QFETCH(QString, FileAcl);
    QFETCH(QString, FolderAcl);
    const bool Root = ::geteuid() == 0;
    if (!Root && (Saver == "root" || Group >= 0))
        QSKIP("the fixture gives a file to another user or group, which only root may do");
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = Dir.filePath("folder"), Path = Folder + "/a.txt";
    QVERIFY(QDir().mkdir(Folder));
    // The other user passes through the test's folder to the one inside.
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), 0711) == 0);
    const QByteArray Old = "old text\r\n";
    QVERIFY(WriteBytes(Path, Old));
    const QByteArray Name = QFile::encodeName(Path);
    const bool ToNobody = Root && Saver == "owner";
    const uid_t Owner = ToNobody ? Nobody : ::geteuid();
    QByteArray Output;
    if (!FolderAcl.isEmpty())
        QVERIFY2(RunTool("setfacl", {"-d", "-m", FolderAcl, Folder}, Output), Output);
    const gid_t OwnGroup = ToNobody ? gid_t(Nobody) : gid_t(-1);
    QVERIFY(::chown(Name.constData(), Owner, Group >= 0 ? gid_t(Group) : OwnGroup) == 0);
    if (ToNobody)
        QVERIFY(::chown(QFile::encodeName(Folder).constData(), Nobody, Nobody) == 0);
    QVERIFY(::chmod(Name.constData(), mode_t(FileMode)) == 0);
    if (!FileAcl.isEmpty())
        QVERIFY2(RunTool("setfacl", {"-m", FileAcl, Path}, Output), Output);
    const Status Before = StatusOf(Path);
    const QByteArray AclBefore = Acl(Path);
    QVERIFY(::chmod(QFile::encodeName(Folder).constData(), mode_t(FolderMode)) == 0);

    const QString Text = "new text\r\n";
    RUN_IN_CHILD([&] {
        if (ToNobody)
            QVERIFY(ChildProcess::BecomeNobody());
        Window->txtText->SetText(Text);
        DialogCatcher Catcher;
        const bool Saved = Window->SaveText(Path);
        QVERIFY2(Saved, qPrintable(Catcher.Dialogs.value(0).Text));
        QCOMPARE(Catcher.Dialogs.size(), 0);
    });
    // Looked at by the test's own user, who may need to list the folder
    // and read the file first.
    QVERIFY(::chmod(QFile::encodeName(Folder).constData(), 0755) == 0);
    const Status After = StatusOf(Path);
    QCOMPARE(After.Owner, Before.Owner);
    QCOMPARE(After.Group, Before.Group);
    QCOMPARE(After.Mode, Before.Mode);
    QCOMPARE(Acl(Path), AclBefore);
    QVERIFY(::chmod(Name.constData(), 0644) == 0);
    QCOMPARE(ReadBytes(Path), Text.toLatin1());
    QCOMPARE(Entries(Folder), QStringList{"a.txt"});
}

void tst_savedfile::linksLeadWhereTheKernelLeads_data() {
    // In the test's folder, which holds the file real/a.txt: links made
    // in order (NAME=TARGET, "@" standing for the folder's own path), the
    // path saved to and the file that must get the bytes.
    QTest::addColumn<QStringList>("Links");
    QTest::addColumn<QString>("Saved");
    QTest::addColumn<QString>("Written");
    // Whether to make the file is asked where the name saved to is itself
    // a link to a file not made yet, not where a folder on the way is one.
    QTest::addColumn<bool>("Asked");
    QTest::newRow("relative link up and down")
        << QStringList{"side/b.txt=../real/a.txt"} << "side/b.txt"
        << "real/a.txt" << false;
    QTest::newRow("absolute link") << QStringList{"b.txt=@/real/a.txt"} << "b.txt"
                                   << "real/a.txt" << false;
    QTest::newRow("a link to a link") << QStringList{"c.txt=real/a.txt", "b.txt=c.txt"} << "b.txt"
                                      << "real/a.txt" << false;
    QTest::newRow("a folder on the way, then up")
        << QStringList{"side/deep=../real"} << "side/deep/../side/x/../../real/a.txt"
        << "real/a.txt" << false;
    QTest::newRow("a link to a folder, to a name not made yet")
        << QStringList{"side/to=@/real"} << "side/to/new.txt"
        << "real/new.txt" << false;
    QTest::newRow("a link to a link to no file")
        << QStringList{"b.txt=side/c.txt", "side/c.txt=../real/made.txt"} << "b.txt"
        << "real/made.txt" << true;
}

// The save finds the file one name at a time and follows each link
// itself: it must end where the kernel's own lookup ends.
void tst_savedfile::linksLeadWhereTheKernelLeads() {
    QFETCH(QStringList, Links);
    QFETCH(QString, Saved);
    QFETCH(QString, Written);
    QFETCH(bool, Asked);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    QVERIFY(QDir(Dir.path()).mkpath("real") && QDir(Dir.path()).mkpath("side/x"));
    QVERIFY(WriteBytes(Dir.filePath("real/a.txt"), "old\r\n"));
    for (const QString &Made : Links) {
        const QString Name = Made.section('=', 0, 0);
        const QString Target = Made.section('=', 1).replace('@', Dir.path());
        QVERIFY(::symlink(QFile::encodeName(Target).constData(),
                          QFile::encodeName(Dir.filePath(Name)).constData()) == 0);
    }
    Window->txtText->SetText("new");
    DialogCatcher Catcher;
    if (Asked)
        Catcher.Expect(DialogCatcher::Press(QMessageBox::Yes));
    const bool SavedOk = Window->SaveText(Dir.filePath(Saved));
    QVERIFY2(SavedOk, qPrintable(Catcher.Dialogs.value(Asked ? 1 : 0).Text));
    QCOMPARE(Catcher.Unexpected, 0);
    QCOMPARE(Catcher.Dialogs.size(), Asked ? 1 : 0);
    QCOMPARE(ReadBytes(Dir.filePath(Written)), QByteArray("new\r\n"));
    for (const QString &Made : Links)
        QVERIFY(StatusOf(Dir.filePath(Made.section('=', 0, 0))).IsLink);
}

SCRIVLO_TEST_MAIN(tst_savedfile)
#include "tst_savedfile.moc"

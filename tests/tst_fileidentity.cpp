#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// What a save keeps of the file besides its bytes: owner, group, mode,
// links and extended attributes, and whether the file was replaced or
// written in place to keep them.
class tst_fileidentity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void permissionsAndLinksAreKept();
    void savedFileKeepsItsIdentity_data();
    void savedFileKeepsItsIdentity();
    void saveWithoutExtendedAttributes();

private:
    fTextEdit *Window = nullptr;
    StateHome State;
};

namespace {

// What a save may change of a file besides its bytes, as stat(1) and
// getfattr(1) would show it.
struct FileState {
    QByteArray Bytes;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;
    nlink_t Links = 0;
    ino_t Inode = 0;
    // The extended attributes, POSIX ACLs among them, by name.
    QMap<QByteArray, QByteArray> Attributes;
};

FileState StateOf(const QString &Path) {
    FileState State;
    const QByteArray Name = QFile::encodeName(Path);
    State.Bytes = ReadBytes(Path);
    struct stat Info;
    if (::stat(Name.constData(), &Info) == 0) {
        State.Owner = Info.st_uid;
        State.Group = Info.st_gid;
        State.Mode = Info.st_mode & 07777;
        State.Links = Info.st_nlink;
        State.Inode = Info.st_ino;
    }
    char Names[4096];
    const ssize_t Size = ::listxattr(Name.constData(), Names, sizeof Names);
    for (ssize_t At = 0; At < Size; At += ssize_t(std::strlen(Names + At)) + 1) {
        char Value[4096];
        const ssize_t Length = ::getxattr(Name.constData(), Names + At, Value, sizeof Value);
        State.Attributes.insert(Names + At, QByteArray(Value, qMax<ssize_t>(Length, 0)));
    }
    return State;
}

// Runs a tool of the system, such as setfacl; false with the reason in
// Output when it fails.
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

// Writes Path until the disk it is on is full.
bool FillDisk(const QString &Path) {
    const int File = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const QByteArray Block(4096, 'f');
    while (File >= 0 && ::write(File, Block.constData(), Block.size()) > 0) {
    }
    const bool Full = File >= 0 && errno == ENOSPC;
    if (File >= 0)
        ::close(File);
    return Full;
}

} // namespace

void tst_fileidentity::initTestCase() {
    QVERIFY(State.IsValid());
}

void tst_fileidentity::init() {
    Window = new fTextEdit;
}

void tst_fileidentity::cleanup() {
    delete Window;
    Window = nullptr;
}

void tst_fileidentity::permissionsAndLinksAreKept() {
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

void tst_fileidentity::savedFileKeepsItsIdentity_data() {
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
void tst_fileidentity::savedFileKeepsItsIdentity() {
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
        if (Disk == "small tmpfs")
            ChildProcess::MountSmallDiskOrSkip(Folder, 64 * 1024);
        QByteArray Output;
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
        if (Extra == "acl")
            QVERIFY2(RunTool("setfacl", {"-m", "u:65534:r", Path}, Output), Output);
        if (Extra == "security attribute")
            QVERIFY2(::setxattr(Name.constData(), "security.scrivlo", "kept", 4, 0) == 0,
                     std::strerror(errno));
        QVERIFY(::chmod(QFile::encodeName(Folder).constData(), FolderMode) == 0);
        if (Disk == "small tmpfs")
            QVERIFY(FillDisk(Dir.filePath("filler")));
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
        QCOMPARE(After.Bytes, Description.isEmpty() ? Text.toLatin1() : Old);
        QCOMPARE(After.Owner, Before.Owner);
        QCOMPARE(After.Group, Before.Group);
        QCOMPARE(After.Mode, Before.Mode);
        QCOMPARE(After.Links, Before.Links);
        QCOMPARE(After.Attributes, Before.Attributes);
        if (InPlace || !Description.isEmpty())
            QCOMPARE(After.Inode, Before.Inode);
        if (Extra == "second link") {
            QCOMPARE(ReadBytes(Other), After.Bytes);
            QCOMPARE(StateOf(Other).Inode, After.Inode);
        }
        if (Extra == "acl") {
            QByteArray AclAfter;
            QVERIFY2(RunTool("getfacl", {Path}, AclAfter), AclAfter);
            QCOMPARE(AclAfter, AclBefore);
        }
        QCOMPARE(Entries(Folder), Names);
    });
}

// A file system that keeps no extended attributes (FUSE's bindfs with
// --xattr-none answers ENOTSUP) has none to carry: a plain save replaces the
// file there like anywhere else, and is not written in place.
void tst_fileidentity::saveWithoutExtendedAttributes() {
    if (::geteuid() != 0)
        QSKIP("only root mounts a file system here");
    const QString BindFs = QStandardPaths::findExecutable("bindfs");
    if (BindFs.isEmpty())
        QSKIP("bindfs is not installed (scripts/setup installs it)");
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Disk = Dir.filePath("disk"), Mounted = Dir.filePath("mounted");
    QVERIFY(QDir().mkdir(Disk) && QDir().mkdir(Mounted));
    QByteArray Output;
    // FUSE would keep the replaced file, still open in the save, under a
    // hidden name until it is released: hard_remove removes it at once.
    if (!RunTool(BindFs, {"--xattr-none", "-o", "hard_remove", Disk, Mounted}, Output))
        QSKIP(qPrintable("no FUSE file system can be mounted here: " + QString(Output)));
    const auto Unmount =
        qScopeGuard([&] { ::umount2(QFile::encodeName(Mounted).constData(), MNT_DETACH); });
    const QString Path = Mounted + "/a.txt";
    QVERIFY(WriteBytes(Path, "old\r\n"));
    const ssize_t Listed = ::listxattr(QFile::encodeName(Path).constData(), nullptr, 0);
    QVERIFY2(Listed < 0 && errno == ENOTSUP, "the mounted file system keeps extended attributes");
    const FileState Before = StateOf(Disk + "/a.txt");

    Window->txtText->SetText("new");
    DialogCatcher Catcher;
    QVERIFY(Window->SaveText(Path));
    QCOMPARE(Catcher.Dialogs.size(), 0);

    const FileState After = StateOf(Disk + "/a.txt");
    QCOMPARE(After.Bytes, QByteArray("new\r\n"));
    QVERIFY(After.Inode != Before.Inode);
    QCOMPARE(After.Mode, Before.Mode);
    QCOMPARE(Entries(Disk), QStringList{"a.txt"});
    QCOMPARE(Entries(State.Copies()), QStringList());
}

SCRIVLO_TEST_MAIN(tst_fileidentity)
#include "tst_fileidentity.moc"

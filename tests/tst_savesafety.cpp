#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// What a save over an existing file keeps from harm, driven through the
// window's own buttons and its real message boxes: links the kernel
// refuses to follow, another program's changes, every permission bit.
class tst_savesafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void linkFollowedOnlyAsTheKernelDoes_data();
    void linkFollowedOnlyAsTheKernelDoes();
    void changeByAnotherProgram_data();
    void changeByAnotherProgram();
    void everyModeBitIsKept_data();
    void everyModeBitIsKept();
    void newFileTakesTheUmask_data();
    void newFileTakesTheUmask();
    void namesBesideTheFileSurvive_data();
    void namesBesideTheFileSurvive();
    void savedWhereNoNewFileCanTakeItsPlace_data();
    void savedWhereNoNewFileCanTakeItsPlace();

private:
    // Opens Path through the Open button and its dialog.
    void Open(const QString &Path);

    StateHome State;
    QTemporaryDir *Dir = nullptr;
    fTextEdit *Window = nullptr;
    DialogCatcher *Catcher = nullptr;
};

namespace {

const QString Critical = QStringLiteral("critical");

struct Status {
    bool Exists = false;
    bool IsLink = false;
    uid_t Owner = 0;
    mode_t Mode = 0;
    ino_t Inode = 0;
    time_t Modified = 0; // in whole seconds
};

Status StatusOf(const QString &Path) {
    struct stat Info;
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
        return {};
    return {true,        S_ISLNK(Info.st_mode), Info.st_uid, mode_t(Info.st_mode & 07777),
            Info.st_ino, Info.st_mtim.tv_sec};
}

// Another program: the shell running Script on the file $0.
bool Shell(const QString &Script, const QString &Path) {
    // With -c the argument after the script becomes $0, so the path is not parsed as shell code
    // and may hold spaces or quotes. With -e the first failing command ends the script with an
    // error, which makes Shell return false.
    QProcess Sh;
    Sh.start(QStringLiteral("sh"), {QStringLiteral("-ec"), Script, Path});
    return Sh.waitForFinished(30000) && Sh.exitStatus() == QProcess::NormalExit &&
           Sh.exitCode() == 0;
}

QString Overwrite(const QString &Path) {
    return "File '" + Path + "' was changed by another program.\nDo you want to overwrite it ?";
}

} // namespace

void tst_savesafety::initTestCase() {
    QVERIFY(State.IsValid());
}

void tst_savesafety::init() {
    // No test finds another's copies.
    for (const QString &Left : Entries(State.Copies()))
        QVERIFY(QFile::remove(State.Copies() + u'/' + Left));
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
    // Others must reach the folders inside.
    QVERIFY(::chmod(QFile::encodeName(Dir->path()).constData(), 0755) == 0);
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Catcher = new DialogCatcher;
}

// Goes in the reverse order of init, so the opened file's folder is still there while the window
// is destroyed.
void tst_savesafety::cleanup() {
    delete Catcher;
    delete Window;
    delete Dir;
}

void tst_savesafety::Open(const QString &Path) {
    Catcher->Expect(DialogCatcher::Type(Path));
    Window->Toolbar->findChild<QToolButton *>("open")->click();
    QCOMPARE(Window->FileName(), Path);
}

void tst_savesafety::linkFollowedOnlyAsTheKernelDoes_data() {
    QTest::addColumn<bool>("NobodysLink");   // else root's own
    QTest::addColumn<int>("FolderMode");     // of the shared folder
    QTest::addColumn<bool>("NobodysFolder"); // else root's
    QTest::addColumn<bool>("TargetExists");  // else the link names a file not made yet
    QTest::addColumn<bool>("OnTheWay");      // the link stands for a folder on the way
    QTest::addColumn<bool>("Followed");
    QTest::newRow("another user's link") << true << 01777 << false << true << false << false;
    QTest::newRow("another user's link to no file")
        << true << 01777 << false << false << false << false;
    QTest::newRow("another user's link to a folder on the way")
        << true << 01777 << false << true << true << false;
    QTest::newRow("root's own link") << false << 01777 << false << true << false << true;
    QTest::newRow("root's own link to no file")
        << false << 01777 << false << false << false << true;
    QTest::newRow("the folder owner's link") << true << 01777 << true << true << false << true;
    QTest::newRow("another user's link, folder not sticky")
        << true << 0777 << false << true << false << true;
    QTest::newRow("another user's link to no file, folder not sticky")
        << true << 0777 << false << false << false << true;
}

// Root edits a file of user 65534 in a sticky folder open to everyone;
// meanwhile that user puts a link to a file only root may read, or to a
// name root would make, in its place. The kernel's protection of links
// (fs.protected_symlinks) refuses root to follow a link there that another
// user owns, save the folder's owner; a save keeps to that rule itself,
// whether the protection is on or not: it reads each link and follows it
// itself, so that the kernel never does, and the rows hold on any machine.
// The test never sets the protection, nor could it for itself alone: the
// setting is the whole machine's. The shared folder lies in one only root
// may enter, so that nobody else can use it meanwhile, and the links are
// given to the other user as they are made: the rule looks at nothing but
// who owns them.
void tst_savesafety::linkFollowedOnlyAsTheKernelDoes() {
    if (::geteuid() != 0)
        QSKIP("the fixture gives a file to another user, which only root may do");
    QFETCH(bool, NobodysLink);
    QFETCH(int, FolderMode);
    QFETCH(bool, NobodysFolder);
    QFETCH(bool, TargetExists);
    QFETCH(bool, OnTheWay);
    QFETCH(bool, Followed);
    const QString Private = Dir->filePath("private");
    const QString Sticky = Private + "/shared", Elsewhere = Private + "/elsewhere";
    // The file behind the link: where the link stands for a folder, the
    // file of the same name in the folder it leads to.
    const QString Secret = OnTheWay ? Elsewhere + "/report.txt" : Private + "/secret.txt";
    const QString Report = OnTheWay ? Sticky + "/folder/report.txt" : Sticky + "/report.txt";
    const QString Planted = OnTheWay ? Sticky + "/folder" : Report;
    QVERIFY(QDir().mkdir(Private, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkdir(Sticky) && QDir().mkdir(Elsewhere));
    {
        const QByteArray Shared = QFile::encodeName(Sticky);
        QVERIFY(::chmod(Shared.constData(), mode_t(FolderMode)) == 0);
        if (NobodysFolder)
            QVERIFY(::chown(Shared.constData(), 65534, 65534) == 0);
        if (TargetExists) {
            QVERIFY(WriteBytes(Secret, "secret\r\n"));
            QVERIFY(::chmod(QFile::encodeName(Secret).constData(), 0600) == 0);
        }
        if (OnTheWay) {
            QVERIFY(QDir().mkdir(Sticky + "/folder"));
            QVERIFY(::chown(QFile::encodeName(Sticky + "/folder").constData(), 65534, 65534) == 0);
        }
        QVERIFY(WriteBytes(Report, "report\r\n"));
        QVERIFY(::chown(QFile::encodeName(Report).constData(), 65534, 65534) == 0);
        Open(Report);

        if (OnTheWay) {
            QVERIFY(QFile::remove(Report));
            QVERIFY(QDir(Planted).removeRecursively());
        } else {
            QVERIFY(QFile::remove(Report));
        }
        QVERIFY(QFile::link(OnTheWay ? Elsewhere : Secret, Planted));
        if (NobodysLink)
            QVERIFY(::lchown(QFile::encodeName(Planted).constData(), 65534, 65534) == 0);
        QVERIFY(StatusOf(Planted).IsLink);
        QCOMPARE(StatusOf(Planted).Owner, NobodysLink ? uid_t(65534) : uid_t(0));

        QTest::keyClicks(Window->txtText, "typed ");
        const QString Text = Window->txtText->Text();
        // A link followed asks first: to another file than the one loaded
        // whether to overwrite it, to a file not made yet whether to make
        // it.
        Catcher->Expect(DialogCatcher::Press(Followed ? QMessageBox::Yes : QMessageBox::Ok));
        Window->Toolbar->findChild<QToolButton *>("save")->click();
        QCOMPARE(Catcher->Unexpected, 0);
        QCOMPARE(Catcher->Dialogs.size(), 2);
        const QString Made = QFileInfo(QFileInfo(Secret).path()).canonicalFilePath() + '/' +
                             QFileInfo(Secret).fileName();
        if (Followed)
            QCOMPARE(Catcher->Dialogs[1].Text,
                     TargetExists ? Overwrite(Report)
                                  : "File '" + Report + "' is a link to '" + Made +
                                        "', which does not exist.\nDo you want to create it ?");
        if (Followed) {
            QCOMPARE(ReadBytes(Secret), QByteArray("typed report\r\n"));
            QCOMPARE(Window->IsChanged(), false);
        } else {
            QCOMPARE(Catcher->Dialogs[1].Icon, QMessageBox::Critical);
            QCOMPARE(Catcher->Dialogs[1].Text,
                     "File write error " + Report + "(Permission denied)");
            QCOMPARE(ReadBytes(Secret), TargetExists ? QByteArray("secret\r\n") : "<none>");
            QCOMPARE(Window->IsChanged(), true);
        }
        QCOMPARE(Window->txtText->Text(), Text);
        QVERIFY(StatusOf(Planted).IsLink);
        if (TargetExists)
            QCOMPARE(StatusOf(Secret).Mode, mode_t(0600));
        if (StatusOf(Secret).Exists)
            QCOMPARE(StatusOf(Secret).Owner, uid_t(0));
        const QStringList Behind =
            TargetExists || Followed ? QStringList{QFileInfo(Secret).fileName()} : QStringList();
        QCOMPARE(Entries(OnTheWay ? Elsewhere : Private),
                 OnTheWay ? Behind : QStringList({"elsewhere"}) + Behind + QStringList{"shared"});
        QCOMPARE(Entries(Sticky), QStringList{QFileInfo(Planted).fileName()});
    }
}

void tst_savesafety::changeByAnotherProgram_data() {
    QTest::addColumn<QString>("Change"); // the other program's shell script on its file $0
    QTest::addColumn<QString>("Command");
    QTest::addColumn<QString>("Answer"); // to the question; empty where none is asked
    // The change comes within the second of the editor's last save.
    QTest::addColumn<bool>("SameSecond");
    const QString Append = "printf 'more\\r\\n' >>\"$0\"";
    // The same size and modification time, but another file.
    const QString Swap = "printf 'other!\\r\\n' >\"$0.new\"; touch -r \"$0\" \"$0.new\"; "
                         "mv \"$0.new\" \"$0\"";
    const QString Touch = "touch -d '2001-02-03 04:05:06.789' \"$0\"";
    // The same size, and the modification time put back as it was.
    const QString PutBack = "cp -p \"$0\" \"$0.was\"; printf '12TEXT\\r\\n' >\"$0\"; "
                            "touch -r \"$0.was\" \"$0\"; rm \"$0.was\"";
    const QString SameSize = "printf '12TEXT\\r\\n' >\"$0\"";
    QTest::newRow("grown, Yes") << Append << "save"
                                << "yes" << false;
    QTest::newRow("grown, No") << Append << "save"
                               << "no" << false;
    QTest::newRow("another file in its place, Yes") << Swap << "save"
                                                    << "yes" << false;
    QTest::newRow("only touched, No") << Touch << "save"
                                      << "no" << false;
    QTest::newRow("grown, No, from New's prompt") << Append << "new"
                                                  << "no" << false;
    QTest::newRow("grown, Yes, from New's prompt") << Append << "new"
                                                   << "yes" << false;
    QTest::newRow("removed") << "rm \"$0\""
                             << "save"
                             << "" << false;
    QTest::newRow("nothing, the editor's own save only") << "true"
                                                         << "save"
                                                         << "" << false;
    QTest::newRow("same size, modification time put back, Yes") << PutBack << "save"
                                                                << "yes" << false;
    QTest::newRow("same size, modification time put back, No") << PutBack << "save"
                                                               << "no" << false;
    QTest::newRow("same size, within the same second, No") << SameSize << "save"
                                                           << "no" << true;
}

void tst_savesafety::changeByAnotherProgram() {
    QFETCH(QString, Change);
    QFETCH(QString, Command);
    QFETCH(QString, Answer);
    QFETCH(bool, SameSecond);
    const QString Path = Dir->filePath("a.txt");
    QVERIFY(WriteBytes(Path, "text\r\n"));
    Open(Path);
    // The editor's own saves, after a load and after a save, ask nothing.
    QTest::keyClicks(Window->txtText, "1");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QTest::keyClicks(Window->txtText, "2");
    // Early in a second, so that the change comes within it.
    if (SameSecond)
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() % 1000 < 300, 2000);
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(ReadBytes(Path), QByteArray("12text\r\n"));
    QCOMPARE(Catcher->Dialogs.size(), 1);

    const time_t SavedAt = StatusOf(Path).Modified;
    QVERIFY(Shell(Change, Path));
    if (SameSecond)
        QCOMPARE(StatusOf(Path).Modified, SavedAt);
    const QByteArray Theirs = ReadBytes(Path);
    QTest::keyClicks(Window->txtText, "3");
    const QString Text = Window->txtText->Text();
    if (Command == "new")
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Yes));
    if (!Answer.isEmpty())
        Catcher->Expect(DialogCatcher::Press(Answer == "yes" ? QMessageBox::Yes : QMessageBox::No));
    Window->Toolbar->findChild<QToolButton *>(Command)->click();
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Pending(), 0);
    const int Asked = Command == "new" ? 2 : 1;
    QCOMPARE(Catcher->Dialogs.size(), Asked + (Answer.isEmpty() ? 0 : 1));
    if (!Answer.isEmpty()) {
        const DialogCatcher::ShownDialog &Question = Catcher->Dialogs.last();
        QCOMPARE(Question.Title, "Quorvel");
        QCOMPARE(Question.Icon, QMessageBox::Question);
        QCOMPARE(Question.Buttons, QStringList({"Yes", "No"}));
        QCOMPARE(Question.Text, Overwrite(Path));
    }
    const bool Saved = Answer != "no";
    QCOMPARE(ReadBytes(Path), Saved ? QByteArray("123text\r\n") : Theirs);
    // No stops the command that asked for the save, as a failed save does.
    const bool Dropped = Command == "new" && Saved;
    QCOMPARE(Window->txtText->Text(), Dropped ? QString() : Text);
    QCOMPARE(Window->FileName(), Dropped ? "New document" : Path);
    QCOMPARE(Window->IsChanged(), !Saved);
    QCOMPARE(QDir(Dir->path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"a.txt"});
}

// Linux can clear the set-ID bits when a file changes owner or is written without privilege, so a
// replacement may lose them while its other bits are right.
void tst_savesafety::everyModeBitIsKept_data() {
    QTest::addColumn<int>("Mode");
    QTest::newRow("set-group-ID") << 02664;
    QTest::newRow("set-user-ID") << 04755;
    QTest::newRow("sticky") << 01644;
    QTest::newRow("all three, private") << 07700;
    QTest::newRow("none") << 0640;
}

// A file in a folder of its own is replaced by a new one, which must carry
// every bit of the old one's permissions.
void tst_savesafety::everyModeBitIsKept() {
    QFETCH(int, Mode);
    const QString Path = Dir->filePath("a.txt");
    QVERIFY(WriteBytes(Path, "text\r\n"));
    QVERIFY(::chmod(QFile::encodeName(Path).constData(), mode_t(Mode)) == 0);
    QCOMPARE(StatusOf(Path).Mode, mode_t(Mode));
    const ino_t Before = StatusOf(Path).Inode;
    Open(Path);
    QTest::keyClicks(Window->txtText, "new ");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(Catcher->Dialogs.size(), 1);
    QCOMPARE(ReadBytes(Path), QByteArray("new text\r\n"));
    QVERIFY(StatusOf(Path).Inode != Before);
    QCOMPARE(StatusOf(Path).Mode, mode_t(Mode));
}

// The expected mode is 0666 without the umask's bits: 022 gives 0644 and 077 gives 0600.
void tst_savesafety::newFileTakesTheUmask_data() {
    QTest::addColumn<int>("Umask");
    QTest::addColumn<int>("Mode");
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("002") << 002 << 0664;
    QTest::newRow("none") << 0 << 0666;
    QTest::newRow("077") << 077 << 0600;
}

void tst_savesafety::newFileTakesTheUmask() {
    QFETCH(int, Umask);
    QFETCH(int, Mode);
    const mode_t Was = ::umask(mode_t(Umask));
    QTest::keyClicks(Window->txtText, "new");
    const QString Path = Dir->filePath("new.txt");
    Catcher->Expect(DialogCatcher::Type(Path));
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    ::umask(Was);
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Window->FileName(), Path);
    QCOMPARE(ReadBytes(Path), QByteArray("new\r\n"));
    QCOMPARE(StatusOf(Path).Mode, mode_t(Mode));
}

void tst_savesafety::namesBesideTheFileSurvive_data() {
    QTest::addColumn<QString>("Other"); // the name beside a.txt, or "state" for a left copy
    QTest::addColumn<bool>("Nobodys");  // it is user 65534's, in a sticky folder
    QTest::newRow("the user's own a.txt~") << "a.txt~" << false;
    QTest::newRow("another user's a.txt~ in a sticky folder") << "a.txt~" << true;
    QTest::newRow("a copy an earlier save left in the state folder") << "state" << false;
    // A note of a name a save gave its own file names this one, whose
    // inode is another: a crash cannot have left it.
    QTest::newRow("the user's a.txt.backup that a stale note names") << "a.txt.backup" << false;
}

// A file with a second link is written in place, with a copy of its old
// bytes kept meanwhile; no file the save did not make is removed or
// replaced: not a NAME~ of the user's or another user's beside it, nor a
// copy that a save cut short left, which the Open tells of.
void tst_savesafety::namesBesideTheFileSurvive() {
    QFETCH(QString, Other);
    QFETCH(bool, Nobodys);
    if (Nobodys && ::geteuid() != 0)
        QSKIP("the fixture gives a file to another user, which only root may do");
    const QString Folder = Dir->filePath("docs");
    QVERIFY(QDir().mkdir(Folder));
    if (Nobodys)
        QVERIFY(::chmod(QFile::encodeName(Folder).constData(), 01777) == 0);
    const QString Path = Folder + "/a.txt";
    QVERIFY(WriteBytes(Path, "text\r\n"));
    QVERIFY(::link(QFile::encodeName(Path).constData(),
                   QFile::encodeName(Folder + "/b.txt").constData()) == 0);
    QString OtherPath = Folder + u'/' + Other;
    if (Other == "state") {
        QVERIFY(QDir().mkpath(State.Copies()));
        QString Name = Path;
        Name.replace(u'/', u'%');
        OtherPath = State.Copies() + u'/' + Name + u'~';
    }
    QVERIFY(WriteBytes(OtherPath, "theirs\r\n"));
    if (Other == "a.txt.backup") {
        QVERIFY(QDir().mkpath(State.Copies()));
        const QByteArray Inode = QByteArray::number(quint64(StatusOf(OtherPath).Inode) + 1);
        QVERIFY(WriteBytes(State.Copies() + "/#temp.Abc123",
                           Inode.rightJustified(20, '0') + '\n' + OtherPath.toLocal8Bit()));
    }
    if (Nobodys)
        QVERIFY(::chown(QFile::encodeName(OtherPath).constData(), 65534, 65534) == 0);
    const Status Before = StatusOf(OtherPath);
    // The left copy is told of, and kept by No.
    Catcher->Expect(DialogCatcher::Type(Path));
    if (Other == "state")
        Catcher->Expect(DialogCatcher::Press(QMessageBox::No));
    Window->Toolbar->findChild<QToolButton *>("open")->click();
    QCOMPARE(Window->FileName(), Path);
    QCOMPARE(Catcher->Dialogs.size(), Other == "state" ? 2 : 1);
    if (Other == "state") {
        QCOMPARE(Catcher->Dialogs[1].Title, "Quorvel");
        QVERIFY(Catcher->Dialogs[1].Text.contains(OtherPath));
    }
    QTest::keyClicks(Window->txtText, "new ");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Dialogs.size(), Other == "state" ? 2 : 1);
    QCOMPARE(ReadBytes(Path), QByteArray("new text\r\n"));
    QCOMPARE(ReadBytes(Folder + "/b.txt"), QByteArray("new text\r\n"));
    QCOMPARE(ReadBytes(OtherPath), QByteArray("theirs\r\n"));
    QCOMPARE(StatusOf(OtherPath).Inode, Before.Inode);
    QCOMPARE(StatusOf(OtherPath).Owner, Before.Owner);
    QStringList Beside{"a.txt", "b.txt"};
    if (Other != "state")
        Beside.append(Other);
    Beside.sort();
    QCOMPARE(Entries(Folder), Beside);
    // The stale note is gone with the save; the left copy stays.
    QCOMPARE(Entries(State.Copies()),
             Other == "state" ? QStringList{QFileInfo(OtherPath).fileName()} : QStringList());
}

namespace {

// Sets or clears a file's or folder's flags (chattr); false where that
// cannot be done.
bool SetFlags(const QString &Path, int Flags, bool On) {
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_NONBLOCK);
    int Now = 0;
    bool Done = Fd >= 0 && ::ioctl(Fd, FS_IOC_GETFLAGS, &Now) == 0;
    if (Done) {
        Now = On ? Now | Flags : Now & ~Flags;
        Done = ::ioctl(Fd, FS_IOC_SETFLAGS, &Now) == 0;
    }
    if (Fd >= 0)
        ::close(Fd);
    return Done;
}

} // namespace

void tst_savesafety::savedWhereNoNewFileCanTakeItsPlace_data() {
    QTest::addColumn<QString>("Case");
    QTest::addColumn<QString>("Description"); // empty where the save is done
    QTest::newRow("immutable folder") << "immutable folder"
                                      << "";
    // A FUSE folder tells no flags: the refusal itself is the reason.
    QTest::newRow("immutable folder, through FUSE") << "immutable FUSE folder"
                                                    << "";
    QTest::newRow("append-only folder") << "append-only folder"
                                        << "";
    QTest::newRow("a file bind-mounted over another") << "bind mount"
                                                      << "";
    QTest::newRow("immutable file: neither way") << "immutable file"
                                                 << "Operation not permitted";
}

// A folder that lets no name be made or replaced (chattr +i, +a), or a
// file that is a mount point of its own (as a container mounts a single
// file), is written in place; a file that cannot be written either way is
// refused with the system's reason, the file and the folder untouched.
void tst_savesafety::savedWhereNoNewFileCanTakeItsPlace() {
    QFETCH(QString, Case);
    QFETCH(QString, Description);
    if (::geteuid() != 0)
        QSKIP("only root may set a folder's flags or mount a file here");
    const QString Folder = Dir->filePath("docs");
    const QString Source = Dir->filePath("source.txt");
    QVERIFY(QDir().mkdir(Folder));
    QVERIFY(WriteBytes(Folder + "/a.txt", "text\r\n"));
    QVERIFY(WriteBytes(Source, "mounted\r\n"));
    const int Flag = Case.startsWith("append") ? FS_APPEND_FL : FS_IMMUTABLE_FL;
    const QString Flagged = Case.endsWith("folder") ? Folder : Folder + "/a.txt";
    const bool Fuse = Case.contains("FUSE");
    QProcess Bindfs;
    if (Fuse) {
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
            QSKIP("bindfs is not installed (scripts/setup installs it)");
        // Mounted in a mount namespace of the test program's own.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            QSKIP("no mount namespace of the test's own");
        QVERIFY(QDir().mkdir(Dir->filePath("fuse")));
        Bindfs.start("bindfs",
                     {"-f", "-o", "attr_timeout=0,entry_timeout=0", Folder, Dir->filePath("fuse")});
        QVERIFY(Bindfs.waitForStarted());
        QTRY_VERIFY(QFileInfo::exists(Dir->filePath("fuse/a.txt")));
    }
    struct Unmount {
        QProcess &Bindfs;
        QString Mount;
        ~Unmount() {
            if (Bindfs.state() == QProcess::NotRunning)
                return;
            ::umount2(QFile::encodeName(Mount).constData(), MNT_DETACH);
            Bindfs.terminate();
            Bindfs.waitForFinished();
        }
    } const Unmounted{Bindfs, Dir->filePath("fuse")};
    // Where the editor reaches the file.
    const QString Path = Fuse ? Dir->filePath("fuse/a.txt") : Folder + "/a.txt";
    struct Unflag {
        QString Path;
        int Flag;
        ~Unflag() { SetFlags(Path, Flag, false); }
    } const Cleared{Flagged, Flag};
    const ino_t Inode = StatusOf(Path).Inode;
    const auto SaveThere = [&](DialogCatcher &Boxes) {
        Boxes.Expect(DialogCatcher::Type(Path));
        Window->Toolbar->findChild<QToolButton *>("open")->click();
        QCOMPARE(Window->FileName(), Path);
        QTest::keyClicks(Window->txtText, "new ");
        if (!Description.isEmpty())
            Boxes.Expect(DialogCatcher::Press(QMessageBox::Ok));
        Window->Toolbar->findChild<QToolButton *>("save")->click();
        QCOMPARE(Boxes.Unexpected, 0);
        if (!Description.isEmpty()) {
            QCOMPARE(Boxes.Dialogs.size(), 2);
            QCOMPARE(Boxes.Dialogs[1].Text, "File write error " + Path + "(" + Description + ")");
            QCOMPARE(Window->IsChanged(), true);
        } else {
            QCOMPARE(Boxes.Dialogs.size(), 1);
            QCOMPARE(Window->IsChanged(), false);
        }
        const QByteArray Saved = Case == "bind mount" ? "new mounted\r\n" : "new text\r\n";
        QCOMPARE(ReadBytes(Path), Description.isEmpty() ? Saved : QByteArray("text\r\n"));
        if (Case == "bind mount")
            QCOMPARE(ReadBytes(Source), Saved);
        else
            QCOMPARE(StatusOf(Path).Inode, Inode);
        QCOMPARE(Entries(Folder), QStringList{"a.txt"});
        QCOMPARE(Entries(State.Copies()), QStringList());
    };
    if (Case != "bind mount") {
        if (!SetFlags(Flagged, Flag, true))
            QSKIP("this file system keeps no such flags");
        SaveThere(*Catcher);
        return;
    }
    // The mount is made in a mount namespace of the test program's own
    // (a child would inherit a window it cannot paint: the painting thread
    // stays behind in a fork), and goes with it.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(QFile::encodeName(Source).constData(), QFile::encodeName(Path).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        QSKIP("a file cannot be bind-mounted here");
    SaveThere(*Catcher);
    QVERIFY(::umount(QFile::encodeName(Path).constData()) == 0);
    QCOMPARE(ReadBytes(Path), QByteArray("text\r\n"));
}

SCRIVLO_TEST_MAIN(tst_savesafety)
#include "tst_savesafety.moc"

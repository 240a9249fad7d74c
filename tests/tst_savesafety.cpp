#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <cstring>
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
};

Status StatusOf(const QString &Path) {
    struct stat Info;
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
        return {};
    return {true, S_ISLNK(Info.st_mode), Info.st_uid, mode_t(Info.st_mode & 07777), Info.st_ino};
}

// fs.protected_symlinks set for the test's time, put back as it was after.
class ProtectedSymlinks {
public:
    explicit ProtectedSymlinks(const QByteArray &Value) {
        QFile Setting(Path);
        if (!Setting.open(QIODevice::ReadOnly))
            return;
        Was = Setting.readAll().trimmed();
        Setting.close();
        Set = Write(Value);
    }
    ~ProtectedSymlinks() {
        if (Set)
            Write(Was);
    }
    bool IsSet() const { return Set; }

private:
    bool Write(const QByteArray &Value) {
        QFile Setting(Path);
        return Setting.open(QIODevice::WriteOnly) && Setting.write(Value + '\n') > 0 &&
               Setting.flush();
    }

    const QString Path = QStringLiteral("/proc/sys/fs/protected_symlinks");
    QByteArray Was;
    bool Set = false;
};

// Another program: the shell running Script on the file $0.
bool Shell(const QString &Script, const QString &Path) {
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
    Dir = new QTemporaryDir;
    QVERIFY2(Dir->isValid(), qPrintable(Dir->errorString()));
    // Others must reach the folders inside.
    QVERIFY(::chmod(QFile::encodeName(Dir->path()).constData(), 0755) == 0);
    Window = new fTextEdit;
    Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(Window));
    Catcher = new DialogCatcher;
}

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
    QTest::addColumn<QByteArray>("Protected"); // fs.protected_symlinks
    QTest::addColumn<bool>("NobodysLink");     // else root's own
    QTest::addColumn<bool>("TargetExists");    // else the link names a file not made yet
    QTest::addColumn<bool>("Followed");
    QTest::newRow("another user's link, protected") << QByteArray("1") << true << true << false;
    QTest::newRow("root's own link, protected") << QByteArray("1") << false << true << true;
    QTest::newRow("another user's link, not protected") << QByteArray("0") << true << true << true;
    QTest::newRow("another user's link to no file, protected")
        << QByteArray("1") << true << false << false;
    QTest::newRow("root's own link to no file, protected")
        << QByteArray("1") << false << false << true;
}

// Root edits a file of user 65534 in a sticky folder open to everyone;
// meanwhile that user puts a link to a file only root may read, or to a
// name root would make, in its place. The kernel refuses root to follow a
// link there that another user owns; a save must not follow it either.
void tst_savesafety::linkFollowedOnlyAsTheKernelDoes() {
    if (::geteuid() != 0)
        QSKIP("the fixture gives a file to another user, which only root may do");
    QFETCH(QByteArray, Protected);
    QFETCH(bool, NobodysLink);
    QFETCH(bool, TargetExists);
    QFETCH(bool, Followed);
    const ProtectedSymlinks Setting(Protected);
    if (!Setting.IsSet())
        QSKIP("fs.protected_symlinks cannot be set here");
    const QString Sticky = Dir->filePath("shared"), Secret = Dir->filePath("secret.txt");
    const QString Report = Sticky + "/report.txt";
    QVERIFY(QDir().mkdir(Sticky));
    QVERIFY(::chmod(QFile::encodeName(Sticky).constData(), 01777) == 0);
    if (TargetExists) {
        QVERIFY(WriteBytes(Secret, "secret\r\n"));
        QVERIFY(::chmod(QFile::encodeName(Secret).constData(), 0600) == 0);
    }
    QVERIFY(WriteBytes(Report, "report\r\n"));
    QVERIFY(::chown(QFile::encodeName(Report).constData(), 65534, 65534) == 0);
    Open(Report);

    const auto PlantLink = [&] {
        QVERIFY(::unlink(QFile::encodeName(Report).constData()) == 0);
        QVERIFY(QFile::link(Secret, Report));
    };
    if (NobodysLink) {
        RUN_IN_CHILD([&] {
            QVERIFY(ChildProcess::BecomeNobody());
            PlantLink();
        });
    } else {
        PlantLink();
    }
    QCOMPARE(StatusOf(Report).Owner, NobodysLink ? uid_t(65534) : uid_t(0));

    QTest::keyClicks(Window->txtText, "typed ");
    const QString Text = Window->txtText->Text();
    // A link to another file than the one loaded asks first; one to a file
    // not made yet writes it.
    const bool Asked = Followed && TargetExists;
    if (Asked)
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Yes));
    if (!Followed)
        Catcher->Expect(DialogCatcher::Press(QMessageBox::Ok));
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(Catcher->Unexpected, 0);
    QCOMPARE(Catcher->Dialogs.size(), Followed && !TargetExists ? 1 : 2);
    if (Asked)
        QCOMPARE(Catcher->Dialogs[1].Text, Overwrite(Report));
    if (Followed) {
        QCOMPARE(ReadBytes(Secret), QByteArray("typed report\r\n"));
        QCOMPARE(Window->IsChanged(), false);
    } else {
        QCOMPARE(Catcher->Dialogs[1].Icon, QMessageBox::Critical);
        QCOMPARE(Catcher->Dialogs[1].Text, "File write error " + Report + "(Permission denied)");
        QCOMPARE(ReadBytes(Secret), TargetExists ? QByteArray("secret\r\n") : "<none>");
        QCOMPARE(Window->IsChanged(), true);
    }
    QCOMPARE(Window->txtText->Text(), Text);
    QVERIFY(StatusOf(Report).IsLink);
    if (TargetExists)
        QCOMPARE(StatusOf(Secret).Mode, mode_t(0600));
    if (StatusOf(Secret).Exists)
        QCOMPARE(StatusOf(Secret).Owner, uid_t(0));
    const auto Listed = [](const QString &Folder) {
        return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                      QDir::System);
    };
    QCOMPARE(Listed(Dir->path()), TargetExists || Followed ? QStringList({"secret.txt", "shared"})
                                                           : QStringList{"shared"});
    QCOMPARE(Listed(Sticky), QStringList{"report.txt"});
}

void tst_savesafety::changeByAnotherProgram_data() {
    QTest::addColumn<QString>("Change"); // the other program's shell script on its file $0
    QTest::addColumn<QString>("Command");
    QTest::addColumn<QString>("Answer"); // to the question; empty where none is asked
    const QString Append = "printf 'more\\r\\n' >>\"$0\"";
    // The same size and modification time, but another file.
    const QString Swap = "printf 'other!\\r\\n' >\"$0.new\"; touch -r \"$0\" \"$0.new\"; "
                         "mv \"$0.new\" \"$0\"";
    const QString Touch = "touch -d '2001-02-03 04:05:06.789' \"$0\"";
    QTest::newRow("grown, Yes") << Append << "save"
                                << "yes";
    QTest::newRow("grown, No") << Append << "save"
                               << "no";
    QTest::newRow("another file in its place, Yes") << Swap << "save"
                                                    << "yes";
    QTest::newRow("only touched, No") << Touch << "save"
                                      << "no";
    QTest::newRow("grown, No, from New's prompt") << Append << "new"
                                                  << "no";
    QTest::newRow("grown, Yes, from New's prompt") << Append << "new"
                                                   << "yes";
    QTest::newRow("removed") << "rm \"$0\""
                             << "save"
                             << "";
    QTest::newRow("nothing, the editor's own save only") << "true"
                                                         << "save"
                                                         << "";
}

void tst_savesafety::changeByAnotherProgram() {
    QFETCH(QString, Change);
    QFETCH(QString, Command);
    QFETCH(QString, Answer);
    const QString Path = Dir->filePath("a.txt");
    QVERIFY(WriteBytes(Path, "text\r\n"));
    Open(Path);
    // The editor's own saves, after a load and after a save, ask nothing.
    QTest::keyClicks(Window->txtText, "1");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QTest::keyClicks(Window->txtText, "2");
    Window->Toolbar->findChild<QToolButton *>("save")->click();
    QCOMPARE(ReadBytes(Path), QByteArray("12text\r\n"));
    QCOMPARE(Catcher->Dialogs.size(), 1);

    QVERIFY(Shell(Change, Path));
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

SCRIVLO_TEST_MAIN(tst_savesafety)
#include "tst_savesafety.moc"

#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "platform/files/inplace.h"
#include "startup.h"
#include "testfiles.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <functional>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

// A save killed with SIGKILL at each of its calls that touch the disk, one
// run for each. The saving program is this test's own executable run as
// the saver (a real window, offscreen, that opens the file and saves a new
// text); strace holds it at the chosen call for a minute, so that it is
// certainly killed there and not a call later. The disk is then judged as
// the user would find it.
class tst_crashsave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void killedAtEveryCall_data();
    void killedAtEveryCall();
    void savesWhereNoFileIsUnnamed_data();
    void savesWhereNoFileIsUnnamed();
    void failedOverwritePutsOldBytesBack_data();
    void failedOverwritePutsOldBytesBack();
    void sizeLimitRefusedBeforeOverwrite_data();
    void sizeLimitRefusedBeforeOverwrite();
    void leftCopyIsToldAtOpen_data();
    void leftCopyIsToldAtOpen();
    void collidingPathsKeepTwoCopies_data();
    void collidingPathsKeepTwoCopies();
    void copyNamesTellTheirFiles_data();
    void copyNamesTellTheirFiles();
    void leftCopiesAreToldAtStart();
    void manyLeftCopiesAreCounted();
    void failedSaveWithoutUnnamedFilesLeavesNothing();
    void copyNotMadeDurableIsRemoved();
    void nearlyFullDiskWithoutReservation_data();
    void nearlyFullDiskWithoutReservation();
    void copyNamedAtTheLongestName_data();
    void copyNamedAtTheLongestName();

private:
    StateHome State;
};

namespace {

// Every call of a save that changes or syncs the disk, and every open.
const QString Traced = QStringLiteral("openat,linkat,renameat,renameat2,unlinkat,pwrite64,"
                                      "fdatasync,fsync,syncfs,ftruncate,fallocate,fchown,"
                                      "fchmod,fsetxattr,fremovexattr,mkdir");
constexpr int HoldMicroseconds = 60 * 1000 * 1000;

QByteArray Lines(const char *Word, int Count) {
    QByteArray Text;
    for (int Line = 1; Line <= Count; ++Line)
        Text +=
            QByteArray(Word) + " line " + QByteArray::number(Line).rightJustified(3, '0') + "\r\n";
    return Text;
}

// The new text is the shorter, so that a file overwritten but not yet cut
// to its new size holds the new text and the old one's tail.
const QByteArray Old = Lines("old", 100);
const QByteArray New = Lines("new", 80);

// The saver: opens Path in the window, says "ready", waits for a line on
// its input and clicks Save with New in the text area. It prints the text
// of every message box the save showed, and ends with 0 when the save was
// done. Options: "nobody" saves as user 65534, "limit=N" under a file size
// limit of N bytes, "lines=N" a text of N lines in place of New,
// "unopened" saves over the file without opening it first (as Save As
// does), for a file too large to open, "answer=yes|no|cancel" answers the
// box that tells of a copy a save cut short left (its title printed first)
// and saves the text opened where that is the copy's.
int RunSaver(const QString &Path, const QStringList &Options) {
    // strace attaches to the saver from outside, which Yama's ptrace scope
    // allows only to a process the saver names.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    QByteArray Text = New;
    const bool Unopened = Options.contains(QStringLiteral("unopened"));
    QString Answer;
    for (const QString &Option : Options) {
        if (Option == QStringLiteral("nobody") && !ChildProcess::BecomeNobody())
            return 10;
        if (Option.startsWith(QStringLiteral("limit=")) &&
            !ChildProcess::LimitFileSize(Option.mid(6).toLongLong()))
            return 10;
        if (Option.startsWith(QStringLiteral("lines=")))
            Text = Lines("new", Option.mid(6).toInt());
        if (Option.startsWith(QStringLiteral("answer=")))
            Answer = Option.mid(7);
    }
    int Argc = 1;
    char Name[] = "saver";
    char *Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    StartUp();
    fTextEdit Window;
    DialogCatcher Catcher;
    const int Opened = Unopened ? 0 : Answer.isEmpty() ? 1 : 2;
    if (!Unopened) {
        Catcher.Expect(DialogCatcher::Type(Path));
        if (!Answer.isEmpty())
            Catcher.Expect(DialogCatcher::Press(Answer == "yes"  ? QMessageBox::Yes
                                                : Answer == "no" ? QMessageBox::No
                                                                 : QMessageBox::Cancel));
        Window.Toolbar->findChild<QToolButton *>("open")->click();
        if (!Answer.isEmpty() && Catcher.Dialogs.size() >= 2)
            std::printf("%s\n", qPrintable(Catcher.Dialogs[1].Title));
        if (Answer == "cancel") {
            for (const DialogCatcher::ShownDialog &Box : Catcher.Dialogs.mid(1))
                std::printf("%s\n", qPrintable(Box.Text));
            return Window.FileName() == "New document" && Catcher.Pending() == 0 ? 20 : 21;
        }
        if (Window.FileName() != Path || Catcher.Pending() != 0)
            return 11;
    }
    if (Answer != "yes")
        Window.txtText->SetText(QString::fromLatin1(Text));
    else if (!Window.IsChanged())
        return 15;
    Window.SetChanged(true);
    std::printf("ready\n");
    std::fflush(stdout);
    char Line[16];
    if (std::fgets(Line, sizeof Line, stdin) == nullptr)
        return 12;
    if (Unopened) {
        Window.SetChanged(!Window.SaveText(Path));
    } else {
        Window.Toolbar->findChild<QToolButton *>("save")->click();
    }
    for (const DialogCatcher::ShownDialog &Box : Catcher.Dialogs.mid(Opened == 2 ? 1 : Opened))
        std::printf("%s\n", qPrintable(Box.Text));
    return Catcher.Dialogs.size() == Opened && !Window.IsChanged() ? 0 : 13;
}

struct Call {
    QString Name;
    int Occurrence = 0; // 1 for the first call of that name
};

// The calls strace logged, in order, each with how many of its name came
// before it.
QList<Call> CallsIn(const QByteArray &Log) {
    static const QRegularExpression Entry(QStringLiteral("^([a-z0-9_]+)\\("));
    QList<Call> Calls;
    QMap<QString, int> Seen;
    for (const QByteArray &Line : Log.split('\n')) {
        const QRegularExpressionMatch Match = Entry.match(QString::fromLatin1(Line));
        if (Match.hasMatch())
            Calls.append({Match.captured(1), ++Seen[Match.captured(1)]});
    }
    return Calls;
}

int Count(const QByteArray &Log, const QString &Name) {
    int Found = 0;
    for (const Call &Logged : CallsIn(Log))
        Found += Logged.Name == Name;
    return Found;
}

QStringList FilesUnder(const QString &Folder) {
    QStringList Files;
    QDirIterator It(Folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (It.hasNext())
        Files.append(It.next());
    return Files;
}

struct Inode {
    ino_t Number = 0;
    mode_t Mode = 0;
};

Inode InodeOf(const QString &Path) {
    struct stat Info;
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
        return {};
    return {Info.st_ino, mode_t(Info.st_mode & 07777)};
}

// How a row sets up its file: "replace" (a file of its own), "second link"
// (a second hard link b.txt, written in place) or "read-only folder"
// (written in place by an unprivileged user, the copy kept in the state
// folder).
struct Fixture {
    QString Folder;
    QString Path;
    bool AsNobody = false;
    // More of the saver's options.
    QStringList Options;
    QString Name = QStringLiteral("a.txt");
    // The file's text before the save and the one saved.
    QByteArray Was = Old;
    QByteArray Becomes = New;
};

bool SetAppendOnly(const QString &Folder, bool On);

bool Prepare(const QString &Way, const QString &Folder, Fixture &Made) {
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
    if (Way == QStringLiteral("append-only folder"))
        SetAppendOnly(Folder, false);
    QDir(Folder).removeRecursively();
    if (!QDir().mkpath(Folder))
        return false;
    Made.Folder = Folder;
    Made.Path = Folder + u'/' + Made.Name;
    const bool Unreadable = Way == QStringLiteral("unreadable folder");
    Made.AsNobody = (Way == QStringLiteral("read-only folder") || Unreadable) && ::geteuid() == 0;
    const QByteArray Name = QFile::encodeName(Made.Path);
    if (Way == QStringLiteral("new"))
        return true;
    if (!WriteBytes(Made.Path, Made.Was) || ::chmod(Name.constData(), 0640) != 0)
        return false;
    if (Way == QStringLiteral("append-only folder"))
        return SetAppendOnly(Folder, true);
    if (Way == QStringLiteral("second link") &&
        ::link(Name.constData(), QFile::encodeName(Folder + "/b.txt").constData()) != 0)
        return false;
    if (Made.AsNobody && ::chown(Name.constData(), 65534, 65534) != 0)
        return false;
    if (Way == QStringLiteral("read-only folder") &&
        ::chmod(QFile::encodeName(Folder).constData(), 0555) != 0)
        return false;
    // Searched and written, but not read, by the saver.
    if (Unreadable && ::chmod(QFile::encodeName(Folder).constData(), 0333) != 0)
        return false;
    return true;
}

// What the user finds after the save, killed or not: the file holds all
// its old or all its new bytes, or a copy holds all the old ones; anything
// else in the folder or the state folder is a whole copy of the old or of
// the new text; the file keeps its permissions, and its second name
// (second link) its inode.
void Judge(const QString &Way, const Fixture &Made, const QString &StateFolder,
           const QString &Point) {
    const QByteArray Bytes = ReadBytes(Made.Path);
    const QByteArray &Old = Made.Was, &New = Made.Becomes;
    // A file lengthened before its new bytes are written holds zeros.
    QVERIFY2(!Bytes.contains('\0'), qPrintable(Point + ": the file holds zeros"));
    QStringList Expected{QStringLiteral("a.txt")};
    if (Way == QStringLiteral("second link"))
        Expected.append(QStringLiteral("b.txt"));
    bool OldKept = Bytes == Old;
    QStringList Copies;
    for (const QString &Name : Entries(Made.Folder))
        if (!Expected.contains(Name))
            Copies.append(Made.Folder + u'/' + Name);
    // Notes of the names a save gives its files hold no text.
    for (const QString &Name : FilesUnder(StateFolder))
        if (!QFileInfo(Name).fileName().startsWith(QStringLiteral("#temp.")))
            Copies.append(Name);
    for (const QString &Copy : Copies) {
        const QByteArray Held = ReadBytes(Copy);
        // A file the save made before it wrote to it may be empty.
        QVERIFY2(Held == Old || Held == New || Held.isEmpty(),
                 qPrintable(Point + ": " + Copy + " holds " + QString::number(Held.size()) +
                            " bytes, neither the old text nor the new"));
        // None lets anyone read more than the file does (a new file:
        // 0666 less the umask).
        const mode_t Umask = ::umask(0);
        ::umask(Umask);
        const mode_t Bound = Way == QStringLiteral("new") ? 0666 & ~Umask : 0640;
        QVERIFY2((InodeOf(Copy).Mode & ~Bound) == 0,
                 qPrintable(Point + ": " + Copy + " has the mode " +
                            QString::number(InodeOf(Copy).Mode, 8)));
        OldKept = OldKept || Held == Old;
    }
    if (Way == QStringLiteral("new")) {
        QVERIFY2(Bytes == "<none>" || Bytes == New,
                 qPrintable(Point + ": the new file holds " + QString::number(Bytes.size()) +
                            " bytes, not the whole text"));
        return;
    }
    QVERIFY2(Bytes == Old || Bytes == New || OldKept,
             qPrintable(Point + ": the file holds " + QString::number(Bytes.size()) +
                        " bytes, neither the old text nor the new, and no copy keeps the old"));
    QCOMPARE(InodeOf(Made.Path).Mode, mode_t(0640));
    if (Way == QStringLiteral("second link")) {
        QCOMPARE(InodeOf(Made.Folder + "/b.txt").Number, InodeOf(Made.Path).Number);
        QCOMPARE(ReadBytes(Made.Folder + "/b.txt"), Bytes);
    }
}

// Faults strace injects, each a call's name and what befalls it, as
// "error=EOPNOTSUPP" or "error=EIO:when=2".
using Faults = QMap<QString, QString>;

// How a save under strace went: the saver's exit code (-1 where it was
// killed) and the texts of the message boxes it showed.
struct Outcome {
    int ExitCode = -1;
    QByteArray Shown;
};

// One save under strace, which logs the calls of Traced to Log, injects
// Injected and holds the save at the Hold call (none where Hold.Name is
// empty); WhileHeld runs while it is held there, then it is killed. False, with the reason in
// Failure, where the run could not be made.
bool RunSave(const Fixture &Made, const QString &Log, const Call &Hold, const Faults &Injected,
             Outcome &Result, QString &Failure, const std::function<void()> &WhileHeld = {}) {
    QProcess Saver;
    Saver.setStandardErrorFile(Log + QStringLiteral(".saver"));
    // LeakSanitizer, in a sanitizer build, stops the process with ptrace to
    // look for leaks, which it cannot where strace traces it.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       Environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":detect_leaks=0"));
    Saver.setProcessEnvironment(Environment);
    QStringList SaverArguments{QStringLiteral("--saver"), Made.Path};
    if (Made.AsNobody)
        SaverArguments.append(QStringLiteral("nobody"));
    SaverArguments += Made.Options;
    Saver.start(QCoreApplication::applicationFilePath(), SaverArguments);
    if (!Saver.waitForStarted() || !Saver.waitForReadyRead(30000) ||
        !Saver.readLine().startsWith("ready")) {
        Failure = QStringLiteral("the saver did not get ready: ") + Saver.errorString();
        Saver.kill();
        Saver.waitForFinished();
        return false;
    }
    const qint64 Pid = Saver.processId();
    QStringList Arguments{"-p", QString::number(Pid), "-o", Log, "-y", "-e", "trace=" + Traced};
    Faults Injections = Injected;
    if (!Hold.Name.isEmpty()) {
        const QString Delay =
            QStringLiteral("delay_enter=%1:when=%2").arg(HoldMicroseconds).arg(Hold.Occurrence);
        QString &Fault = Injections[Hold.Name];
        Fault = Fault.isEmpty() ? Delay : Fault + u':' + Delay;
    }
    for (auto Fault = Injections.cbegin(); Fault != Injections.cend(); ++Fault)
        Arguments << "-e"
                  << "inject=" + Fault.key() + u':' + Fault.value();
    QProcess Tracer;
    Tracer.setProcessChannelMode(QProcess::MergedChannels);
    Tracer.start(QStringLiteral("strace"), Arguments);
    // strace has attached once the kernel names it the saver's tracer.
    const QDeadlineTimer Deadline(30000);
    QByteArray Status;
    while (!Status.contains("TracerPid:\t") || Status.contains("TracerPid:\t0\n")) {
        if (Deadline.hasExpired() || Tracer.state() == QProcess::NotRunning) {
            Tracer.waitForFinished(1000);
            Failure = QStringLiteral("strace did not attach: ") +
                      QString::fromLocal8Bit(Tracer.readAll()).trimmed();
            Saver.kill();
            Saver.waitForFinished();
            return false;
        }
        QThread::msleep(5);
        Status = ReadBytes(QStringLiteral("/proc/%1/status").arg(Pid));
    }
    Saver.write("go\n");
    Saver.waitForBytesWritten();
    if (!Hold.Name.isEmpty()) {
        while (Count(ReadBytes(Log), Hold.Name) < Hold.Occurrence &&
               Saver.state() == QProcess::Running && !Deadline.hasExpired())
            Saver.waitForFinished(5);
        if (Saver.state() == QProcess::Running) {
            if (WhileHeld)
                WhileHeld();
            // Held by strace, the saver dies only once strace lets it go:
            // the kernel then skips the call it was held at, as a killed
            // process makes no further call.
            ::kill(pid_t(Pid), SIGKILL);
            Tracer.terminate();
        }
    }
    Saver.waitForFinished(30000);
    Tracer.waitForFinished(30000);
    Result.ExitCode = Saver.exitStatus() == QProcess::NormalExit ? Saver.exitCode() : -1;
    Result.Shown = Saver.readAll();
    if (Hold.Name.isEmpty() && Result.ExitCode < 0) {
        Failure = QStringLiteral("the save that nothing stopped was killed: ") +
                  QString::fromLocal8Bit(Tracer.readAll());
        return false;
    }
    return true;
}

// The log's lines from the first whose text matches First on.
qsizetype LineMatching(const QList<QByteArray> &Lines, const QRegularExpression &Pattern,
                       qsizetype From = 0) {
    for (qsizetype At = From; At < Lines.size(); ++At)
        if (Pattern.match(QString::fromLocal8Bit(Lines[At])).hasMatch())
            return At;
    return -1;
}

} // namespace

void tst_crashsave::initTestCase() {
    QVERIFY(State.IsValid());
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (scripts/setup installs it)");
}

// Each test starts with no state folder: a save makes it.
void tst_crashsave::init() {
    const QString Home = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    for (const QString &Folder : {Home + "/scrivlo", Home + "/nobody/scrivlo"})
        QVERIFY(!QFileInfo::exists(Folder) || QDir(Folder).removeRecursively());
}

void tst_crashsave::killedAtEveryCall_data() {
    QTest::addColumn<QString>("Way");
    QTest::addColumn<bool>("NoFallocate");
    QTest::addColumn<bool>("Fuse"); // the folder on a FUSE file system, without unnamed files
    QTest::addColumn<int>("Lines"); // of the new text
    QTest::newRow("replaced") << "replace" << false << false << 80;
    QTest::newRow("new file") << "new" << false << false << 80;
    QTest::newRow("in place, second hard link") << "second link" << false << false << 80;
    QTest::newRow("in place, second hard link, growing") << "second link" << false << false << 120;
    QTest::newRow("in place, second hard link, no fallocate, growing")
        << "second link" << true << false << 120;
    QTest::newRow("in place, read-only folder") << "read-only folder" << false << false << 80;
    QTest::newRow("replaced, unreadable folder") << "unreadable folder" << false << false << 80;
    QTest::newRow("in place, append-only folder") << "append-only folder" << false << false << 80;
    QTest::newRow("replaced, FUSE folder") << "replace" << false << true << 80;
    QTest::newRow("new file, FUSE folder") << "new" << false << true << 80;
}

namespace {

// The names and bytes of the copies in the state folder.
QMap<QString, QByteArray> CopiesIn(const QString &StateFolder) {
    QMap<QString, QByteArray> Copies;
    for (const QString &Copy : FilesUnder(StateFolder))
        Copies.insert(Copy, ReadBytes(Copy));
    return Copies;
}

// A save that nothing stops, without strace, as the next save after a
// crash; the saver's exit code.
int SaveAgain(const Fixture &Made, const QStringList &More = {"unopened"},
              QByteArray *Shown = nullptr) {
    QProcess Saver;
    QStringList Arguments = QStringList{QStringLiteral("--saver"), Made.Path} + More;
    if (Made.AsNobody)
        Arguments.append(QStringLiteral("nobody"));
    Arguments += Made.Options;
    Saver.start(QCoreApplication::applicationFilePath(), Arguments);
    // What the saver shows before it is ready comes first, then the save's.
    QByteArray Before;
    bool Ready = false;
    while (!Ready && Saver.waitForStarted() &&
           (Saver.canReadLine() || Saver.waitForReadyRead(30000))) {
        while (!Ready && Saver.canReadLine()) {
            const QByteArray Line = Saver.readLine();
            Ready = Line.startsWith("ready");
            if (!Ready)
                Before += Line;
        }
    }
    if (Ready) {
        Saver.write("go\n");
        Saver.waitForBytesWritten();
    }
    Saver.waitForFinished(30000);
    if (Shown != nullptr)
        *Shown = Before + Saver.readAll();
    return Saver.exitStatus() == QProcess::NormalExit ? Saver.exitCode() : -1;
}

// Every name a save gives a file of its bytes (linkat, renameat) comes
// after those bytes were synced: each file written before it was synced
// after its last write. Notes of a save's own names are no bytes of the
// user's.
void DataSyncedBeforeNamed(const QByteArray &Log) {
    static const QRegularExpression Call(QStringLiteral("^([a-z0-9_]+)\\((\\d+)<([^>]*)>"));
    QMap<QString, bool> Unsynced; // by descriptor
    for (const QByteArray &Line : Log.split('\n')) {
        const QRegularExpressionMatch Match = Call.match(QString::fromLocal8Bit(Line));
        const QString Name = Match.captured(1);
        if (Line.startsWith("linkat(") || Line.startsWith("renameat")) {
            for (auto Fd = Unsynced.cbegin(); Fd != Unsynced.cend(); ++Fd)
                QVERIFY2(!Fd.value(), qPrintable("named before descriptor " + Fd.key() +
                                                 " was synced: " + QString::fromLocal8Bit(Line) +
                                                 "\n" + QString::fromLocal8Bit(Log)));
            continue;
        }
        if (!Match.hasMatch() || Match.captured(3).contains(QStringLiteral("#temp.")))
            continue;
        if (Name == "pwrite64")
            Unsynced[Match.captured(2)] = true;
        else if (Name == "fsync" || Name == "fdatasync")
            Unsynced[Match.captured(2)] = false;
    }
}

bool SetAppendOnly(const QString &Folder, bool On) {
    const int Fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY);
    int Flags = 0;
    const bool Done = Fd >= 0 && ::ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0 &&
                      (Flags = On ? Flags | FS_APPEND_FL : Flags & ~FS_APPEND_FL,
                       ::ioctl(Fd, FS_IOC_SETFLAGS, &Flags) == 0);
    if (Fd >= 0)
        ::close(Fd);
    return Done;
}

} // namespace

void KillMatrix(const QString &Way, bool NoFallocate, int NewLines, const QString &Folder,
                const QString &StateFolder, const QString &Log, bool InChild) {
    // A folder left append-only by a failed check could not be removed.
    struct Unflag {
        QString Folder;
        ~Unflag() { SetAppendOnly(Folder, false); }
    } const AppendOnlyCleared{Folder};
    Fixture Made;
    Made.Becomes = Lines("new", NewLines);
    Made.Options = QStringList{QStringLiteral("lines=%1").arg(NewLines)};
    if (Way == "new")
        Made.Options.append(QStringLiteral("unopened"));
    QString Failure;

    // First a save that nothing stops, which gives the calls to stop at.
    QVERIFY(Prepare(Way, Folder, Made));
    Faults Injected;
    if (NoFallocate)
        Injected.insert("fallocate", "error=EOPNOTSUPP");
    Outcome Result;
    if (!RunSave(Made, Log, Call(), Injected, Result, Failure)) {
        if (Failure.contains("did not attach")) {
            if (InChild)
                ChildProcess::Skip(Failure);
            QSKIP(qPrintable(Failure));
        }
        QFAIL(qPrintable(Failure));
    }
    QVERIFY2(Result.ExitCode == 0, Result.Shown.constData());
    const QByteArray Done = ReadBytes(Log);
    QCOMPARE(ReadBytes(Made.Path), Made.Becomes);
    Judge(Way, Made, StateFolder, "not killed");
    QStringList Left = Entries(Folder);
    Left.removeAll("b.txt");
    QCOMPARE(Left, QStringList{"a.txt"});
    QCOMPARE(FilesUnder(StateFolder), QStringList());
    // The new name, and the copy's before the file is overwritten, are made
    // durable: the folder holding them is synced after they are made, and
    // the bytes before they are given a name.
    DataSyncedBeforeNamed(Done);
    const QList<QByteArray> Lines = Done.split('\n');
    const QString Quoted = QRegularExpression::escape(Folder);
    // The state folder, where a save makes it, is made durable in its
    // parent before anything is kept in it.
    static const QRegularExpression MadeState("^mkdir\\(\"(.*)/scrivlo\", 0700\\) = 0");
    const qsizetype StateMade = LineMatching(Lines, MadeState);
    if (StateMade >= 0) {
        const QString Parent = QRegularExpression::escape(
            MadeState.match(QString::fromLocal8Bit(Lines[StateMade])).captured(1));
        const qsizetype Synced =
            LineMatching(Lines, QRegularExpression("^fsync\\(\\d+<" + Parent + ">\\)"), StateMade);
        QVERIFY2(Synced > StateMade &&
                     Synced < LineMatching(
                                  Lines,
                                  QRegularExpression("^openat\\(.*\"" + Parent + "/scrivlo[\"/]"),
                                  StateMade + 1),
                 Done.constData());
    }
    // A folder that cannot be synced, as it opens only for search, has
    // its whole file system synced after the new name is made.
    if (Way == "unreadable folder")
        QVERIFY2(LineMatching(Lines, QRegularExpression("^syncfs\\(")) >
                     LineMatching(Lines, QRegularExpression("^renameat2?\\(.*\"a\\.txt\"")),
                 Done.constData());
    else if (Way == "replace" || Way == "new") {
        const qsizetype Renamed = LineMatching(
            Lines, QRegularExpression("^(renameat2?|linkat)\\(.*\"a\\.txt\"(, \\w+)?\\) += 0"));
        QVERIFY2(Renamed >= 0, Done.constData());
        QVERIFY2(LineMatching(Lines, QRegularExpression("^fsync\\(\\d+<" + Quoted + ">\\)"),
                              Renamed) > Renamed,
                 Done.constData());
    } else {
        const qsizetype Linked =
            LineMatching(Lines, QRegularExpression("^(linkat|renameat2)\\(.*~"));
        const qsizetype Overwritten =
            LineMatching(Lines, QRegularExpression("^pwrite64\\(\\d+<" + Quoted + "/a\\.txt>"));
        QVERIFY2(Linked >= 0 && Overwritten > Linked, Done.constData());
        const qsizetype Synced =
            LineMatching(Lines, QRegularExpression("^fsync\\(\\d+<[^>]*>\\)"), Linked);
        QVERIFY2(Synced > Linked && Synced < Overwritten, Done.constData());
    }

    const QList<Call> Calls = CallsIn(Done);
    QVERIFY2(Calls.size() >= 8, Done.constData());
    QStringList Names;
    for (const Call &Hold : Calls)
        Names.append(Hold.Name);
    qInfo("killed at each of %d calls: %s", int(Calls.size()), qPrintable(Names.join(' ')));
    for (const Call &Hold : Calls) {
        const QString Point =
            QStringLiteral("killed at %1 #%2").arg(Hold.Name).arg(Hold.Occurrence);
        QVERIFY(Prepare(Way, Folder, Made));
        for (const QString &Copy : FilesUnder(StateFolder))
            QVERIFY(QFile::remove(Copy));
        QVERIFY2(RunSave(Made, Log, Hold, Injected, Result, Failure), qPrintable(Failure));
        Judge(Way, Made, StateFolder, Point);
        // The next save leaves nothing of its own beside the file, and
        // every copy of old bytes where it was, for the user to be told of.
        QMap<QString, QByteArray> Copies = CopiesIn(StateFolder);
        for (auto Copy = Copies.begin(); Copy != Copies.end();)
            Copy = Copy.key().contains("#temp.") ? Copies.erase(Copy) : std::next(Copy);
        QVERIFY2(SaveAgain(Made) == 0, qPrintable(Point + ": the next save failed"));
        QCOMPARE(ReadBytes(Made.Path), Made.Becomes);
        Left = Entries(Folder);
        Left.removeAll("b.txt");
        QVERIFY2(Left == QStringList{"a.txt"},
                 qPrintable(Point + ": the next save left " + Left.join(' ')));
        QVERIFY2(CopiesIn(StateFolder) == Copies,
                 qPrintable(Point + ": the next save changed the copies: " +
                            FilesUnder(StateFolder).join(' ')));
        if (QTest::currentTestFailed()) {
            qWarning("%s; strace logged:\n%s", qPrintable(Point), ReadBytes(Log).constData());
            break;
        }
    }
    // The folder may be removed again.
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
}

void tst_crashsave::killedAtEveryCall() {
    QFETCH(QString, Way);
    QFETCH(bool, NoFallocate);
    QFETCH(bool, Fuse);
    QFETCH(int, Lines);
    if ((Way == "append-only folder" || Way == "unreadable folder" || Fuse) && ::geteuid() != 0)
        QSKIP("only root may make a folder append-only, mount a FUSE folder, or list a folder "
              "that its saver may not read");
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    // The unprivileged saver must reach the folder.
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), 0755) == 0);
    const QString Top = QFileInfo(Dir.path()).canonicalFilePath();
    const QString StateFolder = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    const QString Log = Dir.filePath("strace.log");
    if (!Fuse) {
        KillMatrix(Way, NoFallocate, Lines, Top + "/docs", StateFolder, Log, false);
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        QSKIP("bindfs is not installed (scripts/setup installs it)");
    QVERIFY(QDir().mkpath(Top + "/real") && QDir().mkpath(Top + "/fuse"));
    RUN_IN_CHILD([&] {
        // The FUSE folder is mounted where only this child and the programs
        // it starts see it, and goes with them.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ChildProcess::Skip(QStringLiteral("no mount namespace of the test's own"));
        const QByteArray Real = QFile::encodeName(Top + "/real");
        const QByteArray Mount = QFile::encodeName(Top + "/fuse");
        const pid_t Bindfs = ::fork();
        if (Bindfs == 0) {
            // Nothing cached: a second link made a moment ago is seen at once.
            ::execlp("bindfs", "bindfs", "-f", "-o", "attr_timeout=0,entry_timeout=0",
                     Real.constData(), Mount.constData(), nullptr);
            ::_exit(127);
        }
        struct statfs Disk {};
        for (int Wait = 0; Wait < 1000 && (::statfs(Mount.constData(), &Disk) != 0 ||
                                           Disk.f_type != 0x65735546); // FUSE_SUPER_MAGIC
             ++Wait)
            QThread::msleep(10);
        if (Disk.f_type == 0x65735546)
            KillMatrix(Way, NoFallocate, Lines, Top + "/fuse/docs", StateFolder, Log, true);
        else
            QFAIL("bindfs did not mount its folder");
        ::kill(Bindfs, SIGTERM);
        ::waitpid(Bindfs, nullptr, 0);
    });
}

void tst_crashsave::savesWhereNoFileIsUnnamed_data() {
    QTest::addColumn<QString>("Way");
    QTest::newRow("replaced") << "replace";
    QTest::newRow("in place, second hard link") << "second link";
}

// A file system without unnamed files (O_TMPFILE) refuses them with
// EOPNOTSUPP: the save then makes its new file, or the copy, under a name
// of its own, and leaves nothing of it once done.
void tst_crashsave::savesWhereNoFileIsUnnamed() {
    QFETCH(QString, Way);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    const QString Log = Dir.filePath("strace.log");
    Fixture Made;
    Outcome Result;
    QString Failure;
    // The state folder is there for both runs, which then make the same
    // calls up to the unnamed file.
    QVERIFY(QDir().mkpath(State.Copies()));
    QVERIFY(Prepare(Way, Folder, Made));
    if (!RunSave(Made, Log, Call(), Faults(), Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    int Unnamed = 0;
    for (const QByteArray &Line : ReadBytes(Log).split('\n'))
        if (Line.startsWith("openat(")) {
            ++Unnamed;
            if (Line.contains("O_TMPFILE"))
                break;
        }
    QVERIFY2(ReadBytes(Log).contains("O_TMPFILE"), ReadBytes(Log).constData());

    QVERIFY(Prepare(Way, Folder, Made));
    const Faults Refused{{"openat", QStringLiteral("error=EOPNOTSUPP:when=%1").arg(Unnamed)}};
    QVERIFY2(RunSave(Made, Log, Call(), Refused, Result, Failure), qPrintable(Failure));
    const QByteArray Done = ReadBytes(Log);
    QVERIFY2(Result.ExitCode == 0, (Result.Shown + Done).constData());
    QVERIFY2(Done.contains("O_TMPFILE") && Done.contains("O_CREAT|O_EXCL"), Done.constData());
    QCOMPARE(ReadBytes(Made.Path), New);
    Judge(Way, Made, State.Copies(), "not killed");
    QStringList Left = Entries(Folder);
    Left.removeAll("b.txt");
    QCOMPARE(Left, QStringList{"a.txt"});
}

void tst_crashsave::failedOverwritePutsOldBytesBack_data() {
    QTest::addColumn<QString>("Fault"); // what befalls ftruncate
    QTest::addColumn<bool>("CopyKept");
    QTest::addColumn<int>("OldLines"); // of the file's old text
    QTest::newRow("the overwrite fails") << "error=EIO:when=1" << false << 100;
    QTest::newRow("the overwrite and putting back fail") << "error=EIO" << true << 100;
    // More than one block of the copy's: too large to open, saved over.
    QTest::newRow("the overwrite fails, 70 kB") << "error=EIO:when=1" << false << 5000;
    QTest::newRow("the overwrite and putting back fail, 70 kB") << "error=EIO" << true << 5000;
}

// The device fails once the new bytes are written over the old ones, as
// the file is cut to its new size: the old bytes are put back from the
// copy, which is kept where even that fails, in the state folder under
// the file's path.
void tst_crashsave::failedOverwritePutsOldBytesBack() {
    QFETCH(QString, Fault);
    QFETCH(bool, CopyKept);
    QFETCH(int, OldLines);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    const QString Log = Dir.filePath("strace.log");
    // A state folder that others may look into is made the user's alone.
    QVERIFY(QDir().mkpath(State.Copies()));
    QVERIFY(::chmod(QFile::encodeName(State.Copies()).constData(), 0755) == 0);
    Fixture Made;
    Made.Was = Lines("old", OldLines);
    if (OldLines > 1000)
        Made.Options.append(QStringLiteral("unopened"));
    Outcome Result;
    QString Failure;
    QVERIFY(Prepare("second link", Folder, Made));
    if (!RunSave(Made, Log, Call(), Faults{{"ftruncate", Fault}}, Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    QCOMPARE(Result.ExitCode, 13);
    QCOMPARE(Result.Shown,
             "File write error " + Made.Path.toLocal8Bit() + "(Input/output error)\n");
    Judge("second link", Made, State.Copies(), Fault);
    QCOMPARE(Entries(Folder), QStringList({"a.txt", "b.txt"}));
    QString Copy = Made.Path;
    Copy.replace(u'/', u'%');
    if (CopyKept) {
        QCOMPARE(Entries(State.Copies()), QStringList{Copy + u'~'});
        QCOMPARE(ReadBytes(State.Copies() + u'/' + Copy + u'~'), Made.Was);
        QCOMPARE(InodeOf(State.Copies() + u'/' + Copy + u'~').Mode, mode_t(0600));
    } else {
        QCOMPARE(ReadBytes(Made.Path), Made.Was);
        QCOMPARE(Entries(State.Copies()), QStringList());
    }
    // The folder and the copies in it are the user's alone.
    QCOMPARE(InodeOf(State.Copies()).Mode, mode_t(0700));
}

void tst_crashsave::sizeLimitRefusedBeforeOverwrite_data() {
    QTest::addColumn<bool>("NoFallocate");
    QTest::newRow("room reserved") << false;
    QTest::newRow("no fallocate, the limit checked") << true;
}

// A text that would grow the file past the file size limit is refused
// before a byte of the file is overwritten: the room is reserved, or,
// where the file system reserves none, the limit is checked first.
void tst_crashsave::sizeLimitRefusedBeforeOverwrite() {
    QFETCH(bool, NoFallocate);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    const QString Log = Dir.filePath("strace.log");
    Fixture Made;
    Outcome Result;
    QString Failure;
    QVERIFY(Prepare("second link", Folder, Made));
    // The old text fits, and so does its copy; 200 new lines do not.
    Made.Options = QStringList{"limit=2000", "lines=200"};
    QVERIFY(Old.size() < 2000 && Lines("new", 200).size() > 2000);
    Faults Injected;
    if (NoFallocate)
        Injected.insert("fallocate", "error=EOPNOTSUPP");
    if (!RunSave(Made, Log, Call(), Injected, Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    const QByteArray Done = ReadBytes(Log);
    QCOMPARE(Result.ExitCode, 13);
    QCOMPARE(Result.Shown, "File write error " + Made.Path.toLocal8Bit() + "(File too large)\n");
    QCOMPARE(ReadBytes(Made.Path), Old);
    QCOMPARE(Entries(Folder), QStringList({"a.txt", "b.txt"}));
    const QRegularExpression Overwritten("^pwrite64\\(\\d+<" +
                                         QRegularExpression::escape(Made.Path) + ">");
    QVERIFY2(LineMatching(Done.split('\n'), Overwritten) < 0, Done.constData());
}

namespace {

// Cuts a save of Made short where it overwrites the file in place (before
// the file is cut to its new size): the file holds the new text and the
// old one's tail, the copy all of the old one.
bool CutShort(const Fixture &Made, const QString &Log, QString &Failure) {
    Outcome Result;
    return RunSave(Made, Log, Call{QStringLiteral("ftruncate"), 1}, Faults(), Result, Failure);
}

// The state folder's copies, without the paths written beside some.
QStringList CopyNames(const QString &StateFolder) {
    QStringList Names = Entries(StateFolder);
    Names.removeIf([](const QString &Name) { return Name.endsWith(QStringLiteral(".path")); });
    return Names;
}

} // namespace

void tst_crashsave::leftCopyIsToldAtOpen_data() {
    QTest::addColumn<QString>("Answer");
    QTest::newRow("Yes: the copy's text saved over the file") << "yes";
    QTest::newRow("No: the file as it is, the copy kept") << "no";
    QTest::newRow("Cancel: nothing opened") << "cancel";
}

// A save cut short while it overwrote a file with a second link leaves the
// file torn and a copy of its old bytes; the next Open of that file tells
// where the copy is and what it holds, and the user chooses.
void tst_crashsave::leftCopyIsToldAtOpen() {
    QFETCH(QString, Answer);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    Fixture Made;
    QString Failure;
    QVERIFY(Prepare("second link", Folder, Made));
    if (!CutShort(Made, Dir.filePath("strace.log"), Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    const QByteArray Torn = ReadBytes(Made.Path);
    QVERIFY(Torn != Old && Torn.startsWith(New));
    QString Copy = Made.Path;
    Copy.replace(u'/', u'%');
    Copy = State.Copies() + u'/' + Copy + u'~';
    QCOMPARE(FilesUnder(State.Copies()), QStringList{Copy});
    QCOMPARE(ReadBytes(Copy), Old);

    QByteArray Shown;
    const int Code = SaveAgain(Made, {"answer=" + Answer}, &Shown);
    const QList<QByteArray> Boxes = Shown.split('\n');
    QVERIFY2(Boxes.size() >= 2, Shown.constData());
    QCOMPARE(Boxes[0], QByteArray("Quorvel"));
    QVERIFY2(Boxes[1].contains(Made.Path.toLocal8Bit()) && Boxes[1].contains(Copy.toLocal8Bit()) &&
                 Boxes[1].contains(QByteArray::number(Old.size()) + " bytes"),
             Shown.constData());
    QCOMPARE(ReadBytes(Folder + "/b.txt"), ReadBytes(Made.Path));
    if (Answer == "yes") {
        QCOMPARE(Code, 0);
        QCOMPARE(ReadBytes(Made.Path), Old);
        QCOMPARE(FilesUnder(State.Copies()), QStringList());
    } else {
        QCOMPARE(Code, Answer == "no" ? 0 : 20);
        QCOMPARE(ReadBytes(Made.Path), Answer == "no" ? New : Torn);
        QCOMPARE(FilesUnder(State.Copies()), QStringList{Copy});
        QCOMPARE(ReadBytes(Copy), Old);
    }
    QCOMPARE(Entries(Folder), QStringList({"a.txt", "b.txt"}));
}

void tst_crashsave::collidingPathsKeepTwoCopies_data() {
    // Two files, each as a folder under the test's and a name in it.
    QTest::addColumn<QString>("FirstFolder");
    QTest::addColumn<QString>("FirstName");
    QTest::addColumn<QString>("SecondFolder");
    QTest::addColumn<QString>("SecondName");
    QTest::addColumn<bool>("Hashed");
    QTest::newRow("a % for a /") << "x%y"
                                 << "z.txt"
                                 << "x"
                                 << "y%z.txt" << false;
    QTest::newRow("an escape") << "p"
                               << "x%y.txt"
                               << "p/x\\"
                               << "y.txt" << false;
    const QString Long(250, u's');
    QTest::newRow("the same last 255 bytes") << "one/" + Long << "a.txt"
                                             << "two/" + Long << "a.txt" << true;
}

// Two files whose paths differ keep a copy each when saves of both are cut
// short; a path too long for a name has its copy named by a hash and its
// path written beside it.
void tst_crashsave::collidingPathsKeepTwoCopies() {
    QFETCH(QString, FirstFolder);
    QFETCH(QString, FirstName);
    QFETCH(QString, SecondFolder);
    QFETCH(QString, SecondName);
    QFETCH(bool, Hashed);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Top = QFileInfo(Dir.path()).canonicalFilePath();
    Fixture First, Second;
    First.Options = Second.Options = QStringList{"unopened"};
    First.Name = FirstName;
    First.Was = Lines("first", 100);
    Second.Name = SecondName;
    Second.Was = Lines("second", 100);
    QString Failure;
    QVERIFY(Prepare("second link", Top + u'/' + FirstFolder, First));
    QVERIFY(Prepare("second link", Top + u'/' + SecondFolder, Second));
    for (const Fixture *Made : {&First, &Second})
        if (!CutShort(*Made, Dir.filePath("strace.log"), Failure)) {
            if (Failure.contains("did not attach"))
                QSKIP(qPrintable(Failure));
            QFAIL(qPrintable(Failure));
        }
    const QStringList Copies = CopyNames(State.Copies());
    QCOMPARE(Copies.size(), 2);
    QStringList Held;
    for (const QString &Copy : Copies) {
        Held.append(QString::fromLatin1(ReadBytes(State.Copies() + u'/' + Copy)));
        QCOMPARE(Copy.startsWith(u'#'), Hashed);
        if (Hashed)
            Held.last() += "from " + ReadBytes(State.Copies() + u'/' + Copy + ".path");
    }
    Held.sort();
    QStringList Expected{QString::fromLatin1(First.Was), QString::fromLatin1(Second.Was)};
    if (Hashed) {
        Expected[0] += "from " + First.Path + u'\n';
        Expected[1] += "from " + Second.Path + u'\n';
    }
    Expected.sort();
    QCOMPARE(Held, Expected);
    // Every copy tells the path of its own file, by its name or beside it.
    QStringList Files;
    for (const platform::LeftCopyOfFile &Left : platform::AllLeftCopies())
        Files.append(Left.FilePath);
    QStringList Paths{First.Path, Second.Path};
    Paths.sort();
    QCOMPARE(Files, Paths);
    // Each file's Open finds its own copy alone (the file dialog's
    // completion cannot be typed through with both x and x%y beside).
    for (const Fixture *Made : {&First, &Second}) {
        const QList<platform::LeftCopy> Found = platform::LeftCopiesOf(Made->Path);
        QCOMPARE(Found.size(), 1);
        QCOMPARE(ReadBytes(Found[0].Path), Made->Was);
    }
}

void tst_crashsave::copyNamesTellTheirFiles_data() {
    QTest::addColumn<QByteArray>("Name");
    // What NAME.path holds; none where null.
    QTest::addColumn<QByteArray>("Beside");
    // Whether a save under way holds the copy.
    QTest::addColumn<bool>("Held");
    // The file the copy is told of for; "-" where it is no copy.
    QTest::addColumn<QString>("File");
    const QByteArray None;
    QTest::newRow("a path") << QByteArray("%home%u%a.txt~") << None << false << "/home/u/a.txt";
    QTest::newRow("the second copy") << QByteArray("%d%a.txt~2") << None << false << "/d/a.txt";
    QTest::newRow("the 99th copy") << QByteArray("%d%a.txt~99") << None << false << "/d/a.txt";
    QTest::newRow("a % in a name") << QByteArray("%x\\%y%z.txt~") << None << false << "/x%y/z.txt";
    QTest::newRow("a \\ in a name")
        << QByteArray("%p%x\\\\%y.txt~") << None << false << "/p/x\\/y.txt";
    QTest::newRow("a ~ in a name") << QByteArray("%d%a.txt\\~~") << None << false << "/d/a.txt~";
    QTest::newRow("not ASCII") << QByteArray("%d%\xc3\xa4.txt~") << None << false
                               << QString::fromUtf8("/d/\xc3\xa4.txt");
    const QString Long = "/d/" + QString(300, u'l') + "/a.txt";
    const QByteArray Hashed =
        '#' + QCryptographicHash::hash(Long.toUtf8(), QCryptographicHash::Sha256).toHex();
    QTest::newRow("a long path, kept beside")
        << QByteArray(Hashed + '~') << (Long.toUtf8() + '\n') << false << Long;
    QTest::newRow("a long path, not kept beside")
        << QByteArray(Hashed + "~3") << None << false << "";
    QTest::newRow("held by a save under way") << QByteArray("%d%a.txt~") << None << true << "-";
    QTest::newRow("unsaved text") << QByteArray("unsaved-Xy3kQ9") << None << false << "-";
    QTest::newRow("a note of a save's name") << QByteArray("#temp.Xy3kQ9") << None << false << "-";
    QTest::newRow("a path beside, alone") << QByteArray(Hashed + "~.path") << None << false << "-";
    QTest::newRow("copy number 1 written out") << QByteArray("%d%a.txt~1") << None << false << "-";
    QTest::newRow("copy number 100") << QByteArray("%d%a.txt~100") << None << false << "-";
    QTest::newRow("copy number 02") << QByteArray("%d%a.txt~02") << None << false << "-";
    QTest::newRow("a bare ~ before the end") << QByteArray("%d%a~b.txt~") << None << false << "-";
    QTest::newRow("an escape of nothing") << QByteArray("%d%a\\b.txt~") << None << false << "-";
    QTest::newRow("no whole path") << QByteArray("a.txt~") << None << false << "-";
    QTest::newRow("a short hash") << QByteArray("#0123abc~") << None << false << "-";
}

// The state folder's names tell which file each copy keeps the old bytes
// of; unsaved text, notes, paths kept beside and names no save gives are
// no copies, nor is one that a save under way holds.
void tst_crashsave::copyNamesTellTheirFiles() {
    QFETCH(QByteArray, Name);
    QFETCH(QByteArray, Beside);
    QFETCH(bool, Held);
    QFETCH(QString, File);
    QVERIFY(QDir().mkpath(State.Copies()));
    const QString Copy = State.Copies() + u'/' + QFile::decodeName(Name);
    QVERIFY(WriteBytes(Copy, "old bytes"));
    if (!Beside.isNull())
        QVERIFY(WriteBytes(Copy + ".path", Beside));
    QFile Holder(Copy);
    if (Held)
        QVERIFY(Holder.open(QIODevice::ReadOnly) && ::flock(Holder.handle(), LOCK_EX) == 0);
    const QList<platform::LeftCopyOfFile> Found = platform::AllLeftCopies();
    if (File == "-") {
        QCOMPARE(Found.size(), 0);
        if (Held)
            QCOMPARE(platform::LeftCopiesOf("/d/a.txt").size(), 0);
        return;
    }
    QCOMPARE(Found.size(), 1);
    QCOMPARE(Found[0].FilePath, File);
    QCOMPARE(Found[0].Copy.Path, Copy);
    QCOMPARE(Found[0].Copy.Identity.Size, qint64(9));
    if (!File.isEmpty())
        QCOMPARE(platform::LeftCopiesOf(File).size(), 1);
}

namespace {

// Starts the window as the program does (see RunStarter) and gives what
// its message boxes showed.
int Start(QByteArray &Shown) {
    QProcess Starter;
    Starter.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--starter")});
    if (!Starter.waitForFinished(30000))
        Starter.kill();
    Starter.waitForFinished();
    Shown = Starter.readAllStandardOutput();
    return Starter.exitStatus() == QProcess::NormalExit ? Starter.exitCode() : -1;
}

} // namespace

// At start, before the window shows, the copies of old bytes that saves
// cut short left are told of in one box that names each file and its
// copy, and none is removed; the copy a save under way holds is no such
// copy, and without one the start shows nothing and makes nothing.
void tst_crashsave::leftCopiesAreToldAtStart() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    Fixture Made;
    QVERIFY(Prepare("second link", Folder, Made));
    QByteArray Shown;
    QCOMPARE(Start(Shown), 0);
    QCOMPARE(Shown, QByteArray("0 boxes\n"));
    QVERIFY(!QFileInfo::exists(State.Copies()));

    QString Name = Made.Path;
    Name.replace(u'/', u'%');
    Name += u'~';
    const QString Copy = State.Copies() + u'/' + Name;
    QStringList WhileSaving;
    QByteArray ShownWhileSaving;
    int CodeWhileSaving = -2;
    const auto StartWhileSaving = [&] {
        WhileSaving = CopyNames(State.Copies());
        CodeWhileSaving = Start(ShownWhileSaving);
    };
    Outcome Result;
    QString Failure;
    if (!RunSave(Made, Dir.filePath("strace.log"), Call{QStringLiteral("ftruncate"), 1}, Faults(),
                 Result, Failure, StartWhileSaving)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    QCOMPARE(WhileSaving, QStringList{Name});
    QCOMPARE(CodeWhileSaving, 0);
    QCOMPARE(ShownWhileSaving, QByteArray("0 boxes\n"));

    // The kill left the copy: it is told of, and kept.
    const QByteArray Torn = ReadBytes(Made.Path);
    QCOMPARE(ReadBytes(Copy), Old);
    const Inode Before = InodeOf(Copy);
    QCOMPARE(Start(Shown), 0);
    const QList<QByteArray> Box = Shown.split('\n');
    QVERIFY2(Box.size() >= 5 && Box[0] == "1 boxes", Shown.constData());
    QCOMPARE(Box[1], QByteArray("Quorvel"));
    QCOMPARE(Box[2], QByteArray::number(int(QMessageBox::Information)));
    QCOMPARE(Box[3], QByteArray("OK"));
    QVERIFY2(Box[4].contains("'" + Made.Path.toLocal8Bit() + "': '" + Copy.toLocal8Bit() + "' (" +
                             QByteArray::number(Old.size()) + " bytes)"),
             Shown.constData());
    QVERIFY2(Box[4].contains("Opening the file offers the copy's text"), Shown.constData());
    QCOMPARE(CopyNames(State.Copies()), QStringList{Name});
    QCOMPARE(ReadBytes(Copy), Old);
    QCOMPARE(InodeOf(Copy).Number, Before.Number);
    QCOMPARE(ReadBytes(Made.Path), Torn);
    QCOMPARE(Entries(Folder), QStringList({"a.txt", "b.txt"}));
}

// A box that named every one of many copies would be taller than the
// screen: the first ten are named, the rest counted, with their folder.
void tst_crashsave::manyLeftCopiesAreCounted() {
    QVERIFY(QDir().mkpath(State.Copies()));
    for (int File = 1; File <= 12; ++File)
        QVERIFY(WriteBytes(
            State.Copies() + QStringLiteral("/%d%f%1.txt~").arg(File, 2, 10, QChar(u'0')), "old"));
    QByteArray Shown;
    QCOMPARE(Start(Shown), 0);
    const QList<QByteArray> Box = Shown.split('\n');
    QVERIFY2(Box.size() >= 5 && Box[0] == "1 boxes", Shown.constData());
    QVERIFY2(Box[4].startsWith("Saves that were cut short left copies"), Shown.constData());
    QVERIFY2(Box[4].contains("'/d/f01.txt'") && Box[4].contains("'/d/f10.txt'") &&
                 !Box[4].contains("f11.txt"),
             Shown.constData());
    QVERIFY2(Box[4].contains("and 2 more in '" + State.Copies().toLocal8Bit() + "'"),
             Shown.constData());
    QCOMPARE(CopyNames(State.Copies()).size(), 12);
}

// Where the file system has no unnamed files, a save that fails after its
// new file was made under a name of its own removes that file again.
void tst_crashsave::failedSaveWithoutUnnamedFilesLeavesNothing() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    Fixture Made;
    Outcome Result;
    QString Failure;
    QVERIFY(Prepare("replace", Folder, Made));
    // The state folder is there already: the first fsync is the new file's.
    QVERIFY(QDir().mkpath(State.Copies()));
    if (!RunSave(Made, Dir.filePath("strace.log"), Call(), Faults(), Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    int Unnamed = 0;
    for (const QByteArray &Line : ReadBytes(Dir.filePath("strace.log")).split('\n'))
        if (Line.startsWith("openat(")) {
            ++Unnamed;
            if (Line.contains("O_TMPFILE"))
                break;
        }
    QVERIFY(Prepare("replace", Folder, Made));
    const Faults Refused{{"openat", QStringLiteral("error=EOPNOTSUPP:when=%1").arg(Unnamed)},
                         {"fsync", QStringLiteral("error=EIO:when=1")}};
    if (!RunSave(Made, Dir.filePath("strace.log"), Call(), Refused, Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    const QByteArray Done = ReadBytes(Dir.filePath("strace.log"));
    QVERIFY2(Done.contains("O_CREAT|O_EXCL"), Done.constData());
    QCOMPARE(Result.ExitCode, 13);
    QCOMPARE(Result.Shown,
             "File write error " + Made.Path.toLocal8Bit() + "(Input/output error)\n");
    QCOMPARE(ReadBytes(Made.Path), Old);
    QCOMPARE(Entries(Folder), QStringList{"a.txt"});
    QCOMPARE(FilesUnder(State.Copies()), QStringList());
}

// The copy of a file's old bytes is named, then its folder synced; where
// that fails the save stops before the file is touched, and takes the
// copy it named with it.
void tst_crashsave::copyNotMadeDurableIsRemoved() {
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    Fixture Made;
    Outcome Result;
    QString Failure;
    QVERIFY(Prepare("second link", Folder, Made));
    // The state folder is there already: the first fsync is its own.
    QVERIFY(QDir().mkpath(State.Copies()));
    if (!RunSave(Made, Dir.filePath("strace.log"), Call(),
                 Faults{{"fsync", QStringLiteral("error=EIO:when=1")}}, Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    const QByteArray Done = ReadBytes(Dir.filePath("strace.log"));
    QVERIFY2(QRegularExpression("fsync\\(\\d+<[^>]*/scrivlo>\\) += -1 EIO")
                 .match(QString::fromLocal8Bit(Done))
                 .hasMatch(),
             Done.constData());
    QCOMPARE(Result.ExitCode, 13);
    QCOMPARE(Result.Shown,
             "File write error " + Made.Path.toLocal8Bit() + "(Input/output error)\n");
    QCOMPARE(ReadBytes(Made.Path), Old);
    QCOMPARE(Entries(Folder), QStringList({"a.txt", "b.txt"}));
    QCOMPARE(FilesUnder(State.Copies()), QStringList());
}

void tst_crashsave::nearlyFullDiskWithoutReservation_data() {
    QTest::addColumn<int>("FreeKiB");
    QTest::addColumn<bool>("Saved");
    // The new text needs one page more than the old one holds.
    QTest::newRow("room for it") << 8 << true;
    QTest::newRow("no room for it") << 2 << false;
}

// A file system that reserves no room (a FUSE folder here) has its free
// space weighed against what the new text needs beyond the blocks the old
// one has: a save that fits is done, one that does not is refused before a
// byte is overwritten.
void tst_crashsave::nearlyFullDiskWithoutReservation() {
    QFETCH(int, FreeKiB);
    QFETCH(bool, Saved);
    if (::geteuid() != 0)
        QSKIP("only root may mount a FUSE folder here");
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        QSKIP("bindfs is not installed (scripts/setup installs it)");
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Top = QFileInfo(Dir.path()).canonicalFilePath();
    QVERIFY(QDir().mkpath(Top + "/real") && QDir().mkpath(Top + "/fuse"));
    const auto OnSmallFuseDisk = [&] {
        ChildProcess::MountSmallDiskOrSkip(Top + "/real", 256 * 1024);
        const QByteArray Real = QFile::encodeName(Top + "/real");
        const QByteArray Mount = QFile::encodeName(Top + "/fuse");
        const pid_t Bindfs = ::fork();
        if (Bindfs == 0) {
            // Nothing cached: a second link made a moment ago is seen at once.
            ::execlp("bindfs", "bindfs", "-f", "-o", "attr_timeout=0,entry_timeout=0",
                     Real.constData(), Mount.constData(), nullptr);
            ::_exit(127);
        }
        struct statfs Disk {};
        for (int Wait = 0;
             Wait < 1000 && (::statfs(Mount.constData(), &Disk) != 0 || Disk.f_type != 0x65735546);
             ++Wait)
            QThread::msleep(10);
        const auto Checks = [&] {
            QCOMPARE(qint64(Disk.f_type), qint64(0x65735546));
            Fixture Made;
            Made.Was = Lines("old", 1400);
            Made.Becomes = Lines("new", 1700);
            Made.Options = QStringList{"lines=1700"};
            QVERIFY(Prepare("second link", Top + "/fuse/docs", Made));
            // Fill the disk, then free what the row leaves.
            const QString Filler = Top + "/real/filler";
            QFile Fill(Filler);
            QVERIFY(Fill.open(QIODevice::WriteOnly));
            const QByteArray Page(4096, 'f');
            while (Fill.write(Page) == Page.size() && Fill.flush()) {
            }
            Fill.close();
            QVERIFY(::truncate(QFile::encodeName(Filler).constData(),
                               QFileInfo(Filler).size() / 4096 * 4096 - FreeKiB * 1024) == 0);
            QByteArray Shown;
            const QStringList Options{"unopened", "lines=1700"};
            QVERIFY2(SaveAgain(Made, Options, &Shown) == (Saved ? 0 : 13), Shown.constData());
            QCOMPARE(ReadBytes(Made.Path), Saved ? Made.Becomes : Made.Was);
            if (!Saved)
                QCOMPARE(Shown, "File write error " + Made.Path.toLocal8Bit() +
                                    "(No space left on device)\n");
        };
        Checks();
        ::kill(Bindfs, SIGTERM);
        ::waitpid(Bindfs, nullptr, 0);
    };
    RUN_IN_CHILD(OnSmallFuseDisk);
}

void tst_crashsave::copyNamedAtTheLongestName_data() {
    QTest::addColumn<int>("Length"); // of the path
    QTest::addColumn<bool>("Hashed");
    // A copy's name is the path and "~", "~2" up to "~99", in 255 bytes.
    QTest::newRow("252 bytes, named by its path") << 252 << false;
    QTest::newRow("253 bytes, named by a hash") << 253 << true;
}

// A path as long as a name may be, or a byte longer, keeps its copy.
void tst_crashsave::copyNamedAtTheLongestName() {
    QFETCH(int, Length);
    QFETCH(bool, Hashed);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Top = QFileInfo(Dir.path()).canonicalFilePath();
    const int Padding = Length - int((Top + "/d/a.txt").toLocal8Bit().size());
    QVERIFY(Padding > 0 && Padding < 250);
    Fixture Made;
    Made.Options = QStringList{"unopened"};
    QVERIFY(Prepare("second link", Top + "/d" + QString(Padding, u'p'), Made));
    QCOMPARE(Made.Path.toLocal8Bit().size(), Length);
    QString Failure;
    if (!CutShort(Made, Dir.filePath("strace.log"), Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    const QStringList Copies = CopyNames(State.Copies());
    QCOMPARE(Copies.size(), 1);
    QCOMPARE(ReadBytes(State.Copies() + u'/' + Copies[0]), Old);
    QString Named = Made.Path;
    Named.replace(u'/', u'%');
    if (Hashed) {
        QVERIFY2(Copies[0].startsWith(u'#') && Copies[0].endsWith(u'~'), qPrintable(Copies[0]));
        QCOMPARE(ReadBytes(State.Copies() + u'/' + Copies[0] + ".path"),
                 Made.Path.toLocal8Bit() + '\n');
    } else {
        QCOMPARE(Copies[0], Named + u'~');
    }
}

// The starter: makes the window and runs what the program runs before it
// shows it, with every message box answered OK; prints how many boxes
// there were, then each one's title, icon, buttons and text (its lines
// joined by " | ").
int RunStarter() {
    int Argc = 1;
    char Name[] = "starter";
    char *Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    StartUp();
    fTextEdit Window;
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Press(QMessageBox::Ok));
    Window.OfferUnsavedText();
    Window.TellLeftCopies();
    std::printf("%d boxes\n", int(Catcher.Dialogs.size()));
    for (const DialogCatcher::ShownDialog &Box : Catcher.Dialogs) {
        QString Text = Box.Text;
        Text.replace(u'\n', QStringLiteral(" | "));
        std::printf("%s\n%d\n%s\n%s\n", qPrintable(Box.Title), int(Box.Icon),
                    qPrintable(Box.Buttons.join(u',')), qPrintable(Text));
    }
    return Catcher.Unexpected == 0 ? 0 : 14;
}

int main(int argc, char *argv[]) {
    if (argc == 2 && qstrcmp(argv[1], "--starter") == 0)
        return RunStarter();
    if (argc >= 3 && qstrcmp(argv[1], "--saver") == 0) {
        QStringList Options;
        for (int Option = 3; Option < argc; ++Option)
            Options.append(QString::fromLocal8Bit(argv[Option]));
        return RunSaver(QString::fromLocal8Bit(argv[2]), Options);
    }
    QCoreApplication App(argc, argv);
    tst_crashsave Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_crashsave.moc"

#include "childprocess.h"
#include "dialogcatcher.h"
#include "editor/fTextEdit.h"
#include "startup.h"
#include "testfiles.h"

#include <QApplication>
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

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/stat.h>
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
    void killedAtEveryCall_data();
    void killedAtEveryCall();
    void savesWhereNoFileIsUnnamed_data();
    void savesWhereNoFileIsUnnamed();
    void failedOverwritePutsOldBytesBack_data();
    void failedOverwritePutsOldBytesBack();
    void sizeLimitRefusedBeforeOverwrite_data();
    void sizeLimitRefusedBeforeOverwrite();

private:
    StateHome State;
};

namespace {

// Every call of a save that changes or syncs the disk, and every open.
const QString Traced = QStringLiteral("openat,linkat,renameat,renameat2,unlinkat,pwrite64,"
                                      "fdatasync,fsync,ftruncate,fallocate,fchown,fchmod,"
                                      "fsetxattr,fremovexattr,mkdir");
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
// limit of N bytes, "lines=N" a text of N lines in place of New.
int RunSaver(const QString &Path, const QStringList &Options) {
    // strace attaches to the saver from outside, which Yama's ptrace scope
    // allows only to a process the saver names.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    QByteArray Text = New;
    for (const QString &Option : Options) {
        if (Option == QStringLiteral("nobody") && !ChildProcess::BecomeNobody())
            return 10;
        if (Option.startsWith(QStringLiteral("limit=")) &&
            !ChildProcess::LimitFileSize(Option.mid(6).toLongLong()))
            return 10;
        if (Option.startsWith(QStringLiteral("lines=")))
            Text = Lines("new", Option.mid(6).toInt());
    }
    int Argc = 1;
    char Name[] = "saver";
    char *Argv[] = {Name, nullptr};
    QApplication App(Argc, Argv);
    StartUp();
    fTextEdit Window;
    DialogCatcher Catcher;
    Catcher.Expect(DialogCatcher::Type(Path));
    Window.Toolbar->findChild<QToolButton *>("open")->click();
    if (Window.FileName() != Path)
        return 11;
    Window.txtText->SetText(QString::fromLatin1(Text));
    Window.SetChanged(true);
    std::printf("ready\n");
    std::fflush(stdout);
    char Line[16];
    if (std::fgets(Line, sizeof Line, stdin) == nullptr)
        return 12;
    Window.Toolbar->findChild<QToolButton *>("save")->click();
    for (const DialogCatcher::ShownDialog &Box : Catcher.Dialogs.mid(1))
        std::printf("%s\n", qPrintable(Box.Text));
    return Catcher.Dialogs.size() == 1 && !Window.IsChanged() ? 0 : 13;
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
};

bool Prepare(const QString &Way, const QString &Folder, Fixture &Made) {
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
    QDir(Folder).removeRecursively();
    if (!QDir().mkpath(Folder))
        return false;
    Made.Folder = Folder;
    Made.Path = Folder + QStringLiteral("/a.txt");
    Made.AsNobody = Way == QStringLiteral("read-only folder") && ::geteuid() == 0;
    const QByteArray Name = QFile::encodeName(Made.Path);
    if (!WriteBytes(Made.Path, Old) || ::chmod(Name.constData(), 0640) != 0)
        return false;
    if (Way == QStringLiteral("second link") &&
        ::link(Name.constData(), QFile::encodeName(Folder + "/b.txt").constData()) != 0)
        return false;
    if (Made.AsNobody && ::chown(Name.constData(), 65534, 65534) != 0)
        return false;
    if (Way == QStringLiteral("read-only folder") &&
        ::chmod(QFile::encodeName(Folder).constData(), 0555) != 0)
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
    QStringList Expected{QStringLiteral("a.txt")};
    if (Way == QStringLiteral("second link"))
        Expected.append(QStringLiteral("b.txt"));
    bool OldKept = Bytes == Old;
    QStringList Copies;
    for (const QString &Name : Entries(Made.Folder))
        if (!Expected.contains(Name))
            Copies.append(Made.Folder + u'/' + Name);
    Copies += FilesUnder(StateFolder);
    for (const QString &Copy : Copies) {
        const QByteArray Held = ReadBytes(Copy);
        QVERIFY2(Held == Old || Held == New,
                 qPrintable(Point + ": " + Copy + " holds " + QString::number(Held.size()) +
                            " bytes, neither the old text nor the new"));
        OldKept = OldKept || Held == Old;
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
// empty); killed there. False, with the reason in Failure, where the run
// could not be made.
bool RunSave(const Fixture &Made, const QString &Log, const Call &Hold, const Faults &Injected,
             Outcome &Result, QString &Failure) {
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

void tst_crashsave::killedAtEveryCall_data() {
    QTest::addColumn<QString>("Way");
    QTest::addColumn<bool>("NoFallocate");
    QTest::newRow("replaced") << "replace" << false;
    QTest::newRow("in place, second hard link") << "second link" << false;
    QTest::newRow("in place, second hard link, no fallocate") << "second link" << true;
    QTest::newRow("in place, read-only folder") << "read-only folder" << false;
}

void tst_crashsave::killedAtEveryCall() {
    QFETCH(QString, Way);
    QFETCH(bool, NoFallocate);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    // The unprivileged saver must reach the folder.
    QVERIFY(::chmod(QFile::encodeName(Dir.path()).constData(), 0755) == 0);
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    const QString StateFolder = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    const QString Log = Dir.filePath("strace.log");
    Fixture Made;
    QString Failure;

    // First a save that nothing stops, which gives the calls to stop at.
    QVERIFY(Prepare(Way, Folder, Made));
    Faults Injected;
    if (NoFallocate)
        Injected.insert("fallocate", "error=EOPNOTSUPP");
    Outcome Result;
    if (!RunSave(Made, Log, Call(), Injected, Result, Failure)) {
        if (Failure.contains("did not attach"))
            QSKIP(qPrintable(Failure));
        QFAIL(qPrintable(Failure));
    }
    QVERIFY2(Result.ExitCode == 0, Result.Shown.constData());
    const QByteArray Done = ReadBytes(Log);
    QCOMPARE(ReadBytes(Made.Path), New);
    Judge(Way, Made, StateFolder, "not killed");
    QStringList Left = Entries(Folder);
    Left.removeAll("b.txt");
    QCOMPARE(Left, QStringList{"a.txt"});
    QCOMPARE(FilesUnder(StateFolder), QStringList());
    // The new name, and the copy's before the file is overwritten, are made
    // durable: the folder holding them is synced after they are made.
    const QList<QByteArray> Lines = Done.split('\n');
    const QString Quoted = QRegularExpression::escape(Folder);
    if (Way == "replace") {
        const qsizetype Renamed =
            LineMatching(Lines, QRegularExpression("^renameat2?\\(.*\"a\\.txt\""));
        QVERIFY2(Renamed >= 0, Done.constData());
        QVERIFY2(LineMatching(Lines, QRegularExpression("^fsync\\(\\d+<" + Quoted + ">\\)"),
                              Renamed) > Renamed,
                 Done.constData());
    } else {
        const qsizetype Linked = LineMatching(Lines, QRegularExpression("^linkat\\("));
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
        if (QTest::currentTestFailed()) {
            qWarning("%s; strace logged:\n%s", qPrintable(Point), ReadBytes(Log).constData());
            break;
        }
    }
    // The folder may be removed again.
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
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
    QTest::newRow("the overwrite fails") << "error=EIO:when=1" << false;
    QTest::newRow("the overwrite and putting back fail") << "error=EIO" << true;
}

// The device fails once the new bytes are written over the old ones, as
// the file is cut to its new size: the old bytes are put back from the
// copy, which is kept where even that fails.
void tst_crashsave::failedOverwritePutsOldBytesBack() {
    QFETCH(QString, Fault);
    QFETCH(bool, CopyKept);
    QTemporaryDir Dir;
    QVERIFY2(Dir.isValid(), qPrintable(Dir.errorString()));
    const QString Folder = QFileInfo(Dir.path()).canonicalFilePath() + "/docs";
    const QString Log = Dir.filePath("strace.log");
    Fixture Made;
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
    QStringList Expected{"a.txt", "b.txt"};
    if (CopyKept)
        Expected.insert(1, "a.txt~");
    QCOMPARE(Entries(Folder), Expected);
    if (CopyKept)
        QCOMPARE(ReadBytes(Folder + "/a.txt~"), Old);
    else
        QCOMPARE(ReadBytes(Made.Path), Old);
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

int main(int argc, char *argv[]) {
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

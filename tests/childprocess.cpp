/*
 * Runs a check in a forked child and turns the way it ended into an Outcome. Run takes the child's
 * output through a pipe, reads it to the end and only then reaps the child, so a full pipe cannot
 * block both. The exit code carries the verdict: 0 passed, 1 failed, 77 skipped, while -1 stays
 * when there was no exit code to read. The helpers after Run alter the whole process, so the check
 * calls them inside the child.
 */
#include "childprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProcess {

namespace {

constexpr int SkipCode = 77;
constexpr qint64 TimeLimit = 120000;

QString CallFailed(const char *Call) {
    return QString::fromLatin1(Call) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

[[noreturn]] void RunChild(int Out, const std::function<void()> &Check) {
    ::dup2(Out, STDOUT_FILENO);
    ::dup2(Out, STDERR_FILENO);
    ::close(Out);
    // Stays 1 if the check throws, so a caught exception counts as a failure.
    int Code = 1;
    try {
        Check();
        Code = QTest::currentTestFailed() ? 1 : 0;
    } catch (const std::exception &Failure) {
        std::fprintf(stderr, "the child's check threw: %s\n", Failure.what());
    }
    // _exit leaves stdio buffers unwritten, so they are flushed first.
    std::fflush(nullptr);
    // The test's objects and the runner belong to the parent: the child
    // ends here, with no destructor, no exit handler and no further test.
    ::_exit(Code);
}

// What the child prints, until it closes its end or the time is up.
QByteArray ReadToEnd(int Fd, bool &TimedOut) {
    QByteArray Output;
    const QDeadlineTimer Deadline(TimeLimit);
    char Block[4096];
    for (;;) {
        pollfd Poll{Fd, POLLIN, 0};
        // Each wait gets only what is left of the one limit: 100 s after the start, at most 20 s.
        const int Ready = ::poll(&Poll, 1, int(Deadline.remainingTime()));
        if (Ready < 0 && errno == EINTR)
            continue;
        // A poll error other than EINTR counts as a timeout too, so Run kills the child instead of
        // waiting on it.
        if (Ready <= 0) {
            TimedOut = true;
            return Output;
        }
        const ssize_t Got = ::read(Fd, Block, sizeof Block);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            return Output;
        Output.append(Block, Got);
    }
}

} // namespace

Outcome Run(const std::function<void()> &Check) {
    Outcome Result;
    int Pipe[2];
    if (::pipe2(Pipe, O_CLOEXEC) != 0) {
        Result.Output = CallFailed("pipe2");
        return Result;
    }
    // Nothing the parent buffered may come out twice.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        RunChild(Pipe[1], Check);
    }
    ::close(Pipe[1]);
    if (Child < 0) {
        Result.Output = CallFailed("fork");
        ::close(Pipe[0]);
        return Result;
    }
    bool TimedOut = false;
    // The parent's write end is closed by now; while it was open, the read would never meet the
    // end of the output.
    Result.Output = QString::fromLocal8Bit(ReadToEnd(Pipe[0], TimedOut));
    ::close(Pipe[0]);
    if (TimedOut)
        ::kill(Child, SIGKILL);
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    if (TimedOut)
        Result.Output.prepend(
            QStringLiteral("the child did not finish in %1 s\n").arg(TimeLimit / 1000));
    else if (WIFSIGNALED(Status))
        Result.Output.prepend(
            QStringLiteral("the child ended by signal %1\n").arg(WTERMSIG(Status)));
    else if (WIFEXITED(Status))
        Result.ExitCode = WEXITSTATUS(Status);
    // A timeout or a signal leaves -1, so neither can pass for a skip.
    Result.Skipped = Result.ExitCode == SkipCode;
    if (Result.Skipped)
        Result.Output = Result.Output.trimmed();
    return Result;
}

bool BecomeNobody() {
    if (::geteuid() != 0)
        return true;
    const QByteArray State = qgetenv("XDG_STATE_HOME");
    if (!State.isEmpty()) {
        const QByteArray Own = State + "/nobody";
        if ((::mkdir(Own.constData(), 0700) != 0 && errno != EEXIST) ||
            ::chown(Own.constData(), 65534, 65534) != 0 ||
            ::setenv("XDG_STATE_HOME", Own.constData(), 1) != 0)
            return false;
    }
    // The user goes last: once root is given up, the groups can no longer be changed.
    return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

bool LimitFileSize(qint64 Bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The hard limit drops too, so an unprivileged child cannot raise it again.
    const rlimit Limit{rlim_t(Bytes), rlim_t(Bytes)};
    return ::setrlimit(RLIMIT_FSIZE, &Limit) == 0;
}

void MountSmallDiskOrSkip(const QString &Folder, qint64 Bytes) {
    const QByteArray Options = "size=" + QByteArray::number(Bytes) + ",mode=0755";
    // The order keeps the disk private: first a separate namespace, then no propagation from /
    // down, then the mount, which a shared / could otherwise pass on to the parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0)
        Skip(QStringLiteral("no mount namespace of the test's own for a small disk (") +
             CallFailed("unshare") + u')');
    // The mount stays in the child's namespace and ends with it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                Options.constData()) != 0)
        Skip(QStringLiteral("a small tmpfs cannot be mounted here (") + CallFailed("mount") + u')');
}

void Skip(const QString &Reason) {
    std::fputs(Reason.toLocal8Bit().constData(), stdout);
    std::fflush(nullptr);
    ::_exit(SkipCode);
}

} // namespace ChildProcess

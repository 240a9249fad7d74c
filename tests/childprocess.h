#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

// Some checks need a process of their own: a file size limit would stop the
// test runner itself, permissions mean nothing to root, who runs the tests
// on CI, and a small disk is mounted where only that process sees it. Such
// a check runs in a child forked from the test program, which shares the
// test's objects as they were at the fork and runs no program of its own:
// the checkout, wherever it lies, need not be readable by the user the
// child becomes.
namespace ChildProcess {

struct Outcome {
    int ExitCode = -1;
    bool Skipped = false;
    // What the child printed, its failed checks included.
    QString Output;
};

// Runs Check in a forked child and waits for it. The child ends with code 0
// when none of the test's checks failed in it. A fork copies only the
// calling thread: the tests fork while the program has no other (a file
// dialog's folder model starts one, so it is opened in the child).
Outcome Run(const std::function<void()> &Check);

// The following run in the child only.

// Drops to the unprivileged user and group 65534 for good when the child
// runs as root, with a state folder of its own ($XDG_STATE_HOME) inside the
// one the test set; any other user is unprivileged already.
bool BecomeNobody();
// Files the child writes may not grow past Bytes; SIGXFSZ is ignored, so a
// write past the limit fails with EFBIG instead of ending the child.
bool LimitFileSize(qint64 Bytes);
// Mounts a tmpfs of Bytes on Folder in a mount namespace of the child's
// own, so that the disk is gone with the child; where the child may not
// mount one, the test is skipped.
void MountSmallDiskOrSkip(const QString &Folder, qint64 Bytes);
// Ends the child and skips the test with Reason.
[[noreturn]] void Skip(const QString &Reason);

} // namespace ChildProcess

// Runs Check, a callable holding the rest of the current test's checks, in a
// child process and checks that it passed.
#define RUN_IN_CHILD(Check)                                                                        \
    do {                                                                                           \
        const ChildProcess::Outcome Child_ = ChildProcess::Run(Check);                             \
        if (Child_.Skipped)                                                                        \
            QSKIP(qPrintable(Child_.Output));                                                      \
        QVERIFY2(Child_.ExitCode == 0, qPrintable(Child_.Output));                                 \
    } while (false)

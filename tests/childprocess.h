#pragma once

#include <QString>
#include <functional>

// Some checks need a process of their own: a file size limit would stop the
// test runner itself, and permissions mean nothing to root, who runs the
// tests on CI. Such a check runs its test function and data row again in a
// child process of this test program, which sees InChild() and works in the
// folder the parent handed down.
namespace ChildProcess {

// Runs in the child between fork and exec.
using Setup = std::function<void()>;

bool InChild();
QString Folder();

struct Outcome {
    int ExitCode = -1;
    QString Output;
};
// Runs the current test function and data row in a child process working
// in Folder, after Prepare, and waits for it.
Outcome RunCurrentTest(const QString &Folder, Setup Prepare);

// The child drops to the unprivileged user 65534 when it runs as root.
Setup AsNobody();
// Files the child writes may not grow past Bytes; SIGXFSZ is ignored, so
// a write past the limit fails with EFBIG instead of ending the child.
Setup WithFileSizeLimit(qint64 Bytes);

} // namespace ChildProcess

// Runs the rest of the current test in a child process and checks that it
// passed; the parent's part of the test ends here.
#define RUN_IN_CHILD(Folder, Prepare)                                                              \
    do {                                                                                           \
        const ChildProcess::Outcome Child_ = ChildProcess::RunCurrentTest(Folder, Prepare);        \
        QVERIFY2(Child_.ExitCode == 0, qPrintable(Child_.Output));                                 \
        return;                                                                                    \
    } while (false)

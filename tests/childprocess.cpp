#include "childprocess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ChildProcess {

namespace {

const char *const ChildVariable = "SCRIVLO_TEST_CHILD_FOLDER";

} // namespace

bool InChild() {
    return qEnvironmentVariableIsSet(ChildVariable);
}

QString Folder() {
    return qEnvironmentVariable(ChildVariable);
}

Outcome RunCurrentTest(const QString &Folder, Setup Prepare) {
    QString Test = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag() != nullptr)
        Test += u':' + QString::fromLatin1(QTest::currentDataTag());
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QString::fromLatin1(ChildVariable), Folder);
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.setChildProcessModifier(Prepare);
    Child.start(QCoreApplication::applicationFilePath(),
                {Test, QStringLiteral("-platform"), QGuiApplication::platformName()});
    Outcome Result;
    if (!Child.waitForFinished(120000)) {
        Child.kill();
        Child.waitForFinished();
        Result.Output = QStringLiteral("child did not finish: ") + Child.errorString() + u'\n';
    } else if (Child.exitStatus() == QProcess::NormalExit) {
        Result.ExitCode = Child.exitCode();
    }
    Result.Output += QString::fromLocal8Bit(Child.readAll());
    return Result;
}

Setup AsNobody() {
    return [] {
        if (::geteuid() != 0)
            return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(125);
    };
}

Setup WithFileSizeLimit(qint64 Bytes) {
    return [Bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{rlim_t(Bytes), rlim_t(Bytes)};
        if (::setrlimit(RLIMIT_FSIZE, &Limit) != 0)
            ::_exit(125);
    };
}

} // namespace ChildProcess

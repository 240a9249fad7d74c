#include "platform/stops.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const int Stops[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int Wake[2] = {-1, -1};
QPointer<QObject> Keeper;
std::function<void()> Keep;
bool Kept = false;

void Caught(int Signal) {
    const int Saved = errno;
    const char Number = char(Signal);
    // A full pipe already holds a stop for the loop to read.
    [[maybe_unused]] const ssize_t Wrote = ::write(Wake[1], &Number, 1);
    errno = Saved;
}

void KeepOnce() {
    if (Kept || Keeper.isNull())
        return;
    Kept = true;
    Keep();
}

// exit() with the window still there: the display connection was lost.
// The text is read only from the thread that owns the window.
void KeepAtExit() {
    const QCoreApplication *App = QCoreApplication::instance();
    if (App != nullptr && QThread::currentThread() == App->thread())
        KeepOnce();
}

[[noreturn]] void EndBy(int Signal) {
    std::signal(Signal, SIG_DFL);
    sigset_t Only;
    sigemptyset(&Only);
    sigaddset(&Only, Signal);
    sigprocmask(SIG_UNBLOCK, &Only, nullptr);
    std::raise(Signal);
    // A signal whose default is to be ignored cannot be one of these.
    std::_Exit(128 + Signal);
}

void ReadStop() {
    char Number = 0;
    if (::read(Wake[0], &Number, 1) != 1)
        return;
    KeepOnce();
    EndBy(Number);
}

} // namespace

void CatchStops(QObject *Owner, std::function<void()> BeforeStop) {
    Keeper = Owner;
    Keep = std::move(BeforeStop);
    std::atexit(KeepAtExit);
    if (::pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *Notifier = new QSocketNotifier(Wake[0], QSocketNotifier::Read, Owner);
    QObject::connect(Notifier, &QSocketNotifier::activated, Owner, ReadStop);
    struct sigaction Action = {};
    Action.sa_handler = Caught;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : Stops)
        ::sigaction(Signal, &Action, nullptr);
}

} // namespace platform

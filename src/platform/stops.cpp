#include "platform/stops.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

namespace {

const int Stops[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int Wake[2] = {-1, -1};
QPointer<QObject> Keeper;
std::function<void()> Keep;
bool Kept = false;
QtMessageHandler PassOn = nullptr;
// The display connection's reader thread waits here while the main thread
// brings the copy up to date.
std::mutex KeptLock;
std::condition_variable KeptDone;
bool KeptThere = false;
// Read from the pipe: no signal, the display connection is lost.
constexpr char LostDisplay = 0;

void Caught(int Signal) {
    const int Saved = errno;
    const char Number = char(Signal);
    // A full pipe already holds a stop for the loop to read.
    [[maybe_unused]] const ssize_t Wrote = ::write(Wake[1], &Number, 1);
    errno = Saved;
}

void KeepOnce() {
    if (!Kept && !Keeper.isNull()) {
        Kept = true;
        Keep();
    }
    const std::lock_guard<std::mutex> Hold(KeptLock);
    KeptThere = true;
    KeptDone.notify_all();
}

bool InMainThread() {
    const QCoreApplication *App = QCoreApplication::instance();
    return App != nullptr && QThread::currentThread() == App->thread();
}

// Qt's Wayland client ends the program with _exit() from the thread that
// reads the compositor's messages, right after it says why; nothing runs
// after that. Its message is the one moment left: that thread asks the
// main thread to bring the copy up to date and waits for it, a while at
// most, as the main thread may itself wait for the lost compositor.
void WatchMessages(QtMsgType Type, const QMessageLogContext &Context, const QString &Message) {
    if (PassOn != nullptr)
        PassOn(Type, Context, Message);
    if (!Message.startsWith(QLatin1String("The Wayland connection broke")) || InMainThread())
        return;
    [[maybe_unused]] const ssize_t Wrote = ::write(Wake[1], &LostDisplay, 1);
    std::unique_lock<std::mutex> Hold(KeptLock);
    KeptDone.wait_for(Hold, std::chrono::seconds(3), [] { return KeptThere; });
}

// exit() with the window still there: the display connection was lost.
// The text is read only from the thread that owns the window.
void KeepAtExit() {
    if (InMainThread())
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
    if (Number != LostDisplay)
        EndBy(Number);
}

} // namespace

void CatchStops(QObject *Owner, std::function<void()> BeforeStop) {
    Keeper = Owner;
    Keep = std::move(BeforeStop);
    std::atexit(KeepAtExit);
    if (::pipe2(Wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    PassOn = qInstallMessageHandler(WatchMessages);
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

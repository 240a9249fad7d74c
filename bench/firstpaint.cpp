// Linked beside a program's own main, unchanged: the process ends as soon
// as its first paint has reached the display server, before anything is
// torn down, so that an instruction count of the whole process is the
// count of its start-up to the first paint, the same way for every program
// it is linked into.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <unistd.h>

namespace {

class EndAfterFirstPaint : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *Event) override {
        if (Event->type() == QEvent::Paint && !Seen) {
            Seen = true;
            // Queued: the painting of every widget and the flush of the
            // window's pixels finish first. The round trip of sync() returns
            // once the server has handled all of it.
            QTimer::singleShot(0, [] {
                QGuiApplication::sync();
                _exit(0);
            });
        }
        return false;
    }

private:
    bool Seen = false;
};

void WatchForFirstPaint() {
    QCoreApplication::instance()->installEventFilter(new EndAfterFirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForFirstPaint)

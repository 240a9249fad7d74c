#include "editor/fTextEdit.h"

#include <QApplication>
#include <QThreadPool>

#include <csignal>

int main(int argc, char *argv[]) {
    // A write past the file size limit (RLIMIT_FSIZE) would end the
    // program with SIGXFSZ, the user's text with it: ignored, it fails with
    // EFBIG, and the save is refused like any other.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program reads no command line: Qt is handed only the program's
    // name, so that none of its own options (-reverse, -stylesheet, -style,
    // -platform …) changes the program. The display is still found through
    // the environment (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, scaling).
    int QtArgc = argc > 0 ? 1 : 0;
    char *QtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication App(QtArgc, QtArgv);
    // Qt's raster painting splits a long run of spans (a vertical line of
    // the always-shown scroll bar, say) into pieces for the global thread
    // pool and waits for them, which starts a thread for each piece, up to
    // one a core; the editor's drawings are small, and one thread is as
    // quick at them without the memory of the others.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // One name on every desktop: X11's window class is the application
    // name, a Wayland compositor's app id the desktop file name, and both
    // are the desktop entry's. Message boxes carry their own title.
    QApplication::setApplicationName(QStringLiteral(SCRIVLO_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCRIVLO_APP_ID));
    fTextEdit Window;
    Window.show();
    return QApplication::exec();
}

#include "editor/fTextEdit.h"
#include "platform/stops.h"
#include "startup.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // The program reads no command line: Qt is handed only the program's
    // name, so that none of its own options (-reverse, -stylesheet, -style,
    // -platform …) changes the program. The display is still found through
    // the environment (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, scaling).
    int QtArgc = argc > 0 ? 1 : 0;
    char *QtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication App(QtArgc, QtArgv);
    StartUp();
    // One name on every desktop: X11's window class is the application
    // name, a Wayland compositor's app id the desktop file name, and both
    // are the desktop entry's. Message boxes carry their own title.
    QApplication::setApplicationName(QStringLiteral(SCRIVLO_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCRIVLO_APP_ID));
    fTextEdit Window;
    // Before the window takes keys: a text a stopped run left unsaved is
    // offered back first, then the copies of old bytes that saves cut
    // short left are told of.
    Window.OfferUnsavedText();
    Window.TellLeftCopies();
    Window.KeepUnsavedText();
    platform::CatchStops(&Window, [&Window] { Window.UpdateUnsavedCopy(true); });
    Window.show();
    return QApplication::exec();
}

#include "editor/fTextEdit.h"
#include "platform/app.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // The program reads no command line: Qt is handed only the program's
    // name, so that none of its own options (-reverse, -stylesheet, -style,
    // -platform …) changes the program. The display is still found through
    // the environment (DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM, scaling).
    int QtArgc = argc > 0 ? 1 : 0;
    char *QtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    QApplication App(QtArgc, QtArgv);
    QApplication::setApplicationName(platform::AppTitle());
    // Wayland compositors find the desktop entry, and so the icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCRIVLO_APP_ID));
    fTextEdit Window;
    Window.show();
    return QApplication::exec();
}

#include "editor/fTextEdit.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    // One name on every desktop: X11's window class is the application
    // name, a Wayland compositor's app id the desktop file name, and both
    // are the desktop entry's. Message boxes carry their own title.
    QApplication::setApplicationName(QStringLiteral(SCRIVLO_APP_ID));
    QGuiApplication::setDesktopFileName(QStringLiteral(SCRIVLO_APP_ID));
    fTextEdit Window;
    Window.show();
    return QApplication::exec();
}

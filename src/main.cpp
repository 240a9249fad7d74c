#include "editor/fTextEdit.h"
#include "platform/app.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(platform::AppTitle());
    // Wayland compositors find the desktop entry, and so the icon, by this.
    QGuiApplication::setDesktopFileName(QStringLiteral(SCRIVLO_APP_ID));
    fTextEdit Window;
    Window.show();
    return QApplication::exec();
}

#include "editor/fTextEdit.h"
#include "platform/msgbox.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    QApplication::setApplicationName(platform::AppTitle());
    fTextEdit Window;
    Window.show();
    return QApplication::exec();
}

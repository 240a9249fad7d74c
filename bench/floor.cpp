// The start-up floor: the bare window of floorwindow.h, shown.
#include "floorwindow.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
    FloorWindow Floor;
    Floor.Window.show();
    return QApplication::exec();
}

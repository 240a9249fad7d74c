// The start-up floors: the bare window of floorwindow.h, shown; built with
// DESIGN_FLOOR, the bare window doing the design's own work.
#include "floorwindow.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication App(argc, argv);
#ifdef DESIGN_FLOOR
    DesignFloorWindow Floor;
#else
    FloorWindow Floor;
#endif
    Floor.Window.show();
    return QApplication::exec();
}

#include "modMisc.h"

bool modMisc::FileExists(QString) {
    return false;
}

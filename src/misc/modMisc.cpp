#include "modMisc.h"

#include "seqfile.h"

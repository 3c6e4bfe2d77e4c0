#include "launcher.h"

int lc_available(void) { return 0; }

// Until the live console run is built there is no snapshot, the console RAM reads as zero and there is
// nothing to stop.
#include "novadeck/nd_live.h"

int ndlive_saved(const char*) { return 0; }

uint32_t ndlive_r32(unsigned) { return 0; }

void ndlive_stop(void) {}

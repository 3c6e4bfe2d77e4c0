// The console sound driver is not built yet, so it is never booted and adds nothing to the mix.
#include "novadeck/nd_sound.h"

void ndsnd_add(uint32_t*, int, int, int) {}

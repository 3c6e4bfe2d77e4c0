// The console sound driver is not built yet, so it is never booted, adds nothing to the mix and
// ignores the console's accesses.
#include "novadeck/nd_sound.h"

void ndsnd_add(uint32_t*, int, int, int) {}
int ndsnd_ready(void) { return 0; }
int ndsnd_zread(int) { return 0; }
void ndsnd_zwrite(int, int) {}
void ndsnd_zreset(int) {}

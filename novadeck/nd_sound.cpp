// The console sound driver is not built yet, so it never boots, is never ready, takes no commands,
// adds nothing to the mix and ignores the console's accesses.
#include "novadeck/nd_sound.h"

int (*ndsnd_command_hook)(int command);

void ndsnd_add(uint32_t*, int, int, int) {}

int ndsnd_boot(const uint8_t*, int) { return 0; }

int ndsnd_ready(void) { return 0; }

void ndsnd_command(int) {}

void ndsnd_shutdown(void) {}

int ndsnd_zread(int) { return 0; }

void ndsnd_zwrite(int, int) {}

void ndsnd_zreset(int) {}

// Original Mode's screens, race display and pause menu are not built yet: nothing is drawn over the
// arcade picture and the pause menu continues at once.
#include "original.h"

void nd_compose(uint32_t*, int) {}

void nd_pause_reset(void) {}

int nd_pause_menu(uint32_t*, int, int, const GameInput* input, int*, int*, const char*) { return input ? 1 : 0; }

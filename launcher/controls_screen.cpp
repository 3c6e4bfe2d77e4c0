// This build has no controls screen yet: it never opens, so the launcher stays on its main page and
// no key is ever captured for binding.
#include "controls_screen.h"

#include "launcher.h"

void controls_reset(void) {}
int controls_open(const ControlsHost*) { return 0; }
void controls_nav(int) {}
void controls_click(int, int) {}
void controls_pad_step(void) {}
void draw_controls(void) {}

int lc_wants_key(void) { return 0; }
void lc_raw_key(int) {}

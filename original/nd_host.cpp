// Until Original Mode is built the host configures it off: no overlay, no console music, and no exit,
// reset or cheat ever happens.
#include "nd_host.h"

void vrc_nd_set_save_path(const char*) {}
void vrc_nd_configure(int, int) {}
void vrc_nd_dev_race(int) {}
void vrc_nd_set_music(int) {}
int vrc_nd_music_active(void) { return 0; }
int vrc_nd_overlay_active(void) { return 0; }
int vrc_nd_exit_requested(void) { return 0; }
int vrc_nd_reset_requested(void) { return 0; }
void vrc_nd_before_reset(void) {}
void vrc_nd_cheat_money(void) {}
void vrc_nd_cheat_upgrade(void) {}

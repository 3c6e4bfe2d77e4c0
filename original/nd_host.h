// Original Mode as the host calls it: configuration at start-up and after resets, the per-frame
// requests the main loop acts on, and the development keys.
#pragma once

void vrc_nd_set_save_path(const char* path);
void vrc_nd_configure(int enhancements, int controls);
void vrc_nd_dev_race(int race);
void vrc_nd_set_music(int on);
int vrc_nd_music_active(void);
int vrc_nd_overlay_active(void);
int vrc_nd_exit_requested(void);
int vrc_nd_reset_requested(void);
void vrc_nd_before_reset(void);
void vrc_nd_cheat_money(void);
void vrc_nd_cheat_upgrade(void);

// Original Mode switched off: the career mode, the console-style steering and the pause menu are not
// built yet, so nd_enabled stays 0 and each step answers as the mode does while it is off: no frozen
// or extra frames, no overlay, the input passed through, the board's own steering, no pause.
#include "original.h"

#include "music.h"

int nd_enabled = 0;
int32_t nd_grip_q8 = 256;

int nd_frozen(void) { return 0; }

void nd_pre_frame(void) {}

void nd_post_frame(void) {}

int nd_extra_frames(void) { return 0; }

void nd_compose(uint32_t*, int) {}

void nd_filter_input(GameInput*) {}

int nd_steer_adc(float, int*) { return 0; }

int vrc_nd_pause_allowed(void) { return 0; }

void nd_pause_reset(void) {}

int nd_pause_menu(uint32_t*, int, int, const GameInput* input, int*, int*, const char*) { return input ? 1 : 0; }

// With the mode off every command reaches the soundtrack and the sound program unchanged, no preview
// plays, the console soundtrack is off and nothing is muted.
int vrc_nd_route_sound(int command) {
    vrc_music_on_command(static_cast<unsigned>(command));
    return command;
}

int vrc_nd_preview(void) { return 0; }

int vrc_nd_audio_mode(void) { return 0; }

int nd_mute(void) { return 0; }

// Original Mode as the board calls it: the per-frame steps around the arcade frame, the input filter,
// the console-style steering and the pause menu. The board calls none of these while nd_enabled is 0.
#pragma once

#include <cstdint>

struct GameInput;

extern int nd_enabled;  // 1 when Original Mode's enhancements or the console-style steering are on

// The bike's grip (corner push) factor in 1/256 units; 256 leaves the game's handling unchanged.
extern int32_t nd_grip_q8;

int nd_frozen(void);
void nd_pre_frame(void);
void nd_post_frame(void);
int nd_extra_frames(void);
void nd_compose(uint32_t* framebuffer, int width);
void nd_filter_input(GameInput* input);
int nd_steer_adc(float steer, int* out);
int vrc_nd_pause_allowed(void);
void nd_pause_reset(void);
int nd_pause_menu(uint32_t* framebuffer, int width, int tick, const GameInput* input, int* music, int* effects,
                  const char* display);

// Sound. The byte the sound program reads in place of a command from the latch (low 8 bits count),
// after handing it on to the soundtrack and the console driver.
int vrc_nd_route_sound(int command);
int vrc_nd_preview(void);     // 0 none, 1 the board's sound CPU plays a preview, 2 an MP3 track does
int vrc_nd_audio_mode(void);  // 0 board sound, 1 console soundtrack on, 2 the live console game owns the audio
int nd_mute(void);            // 1 when the board's own sound is silenced behind the mode

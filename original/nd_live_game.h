// The live console game as the rest of Original Mode calls it: opening it, the rival's time it read,
// the race handed back to it, and the finish run-off that ends its races.
#pragma once

#include <cstdint>

// Opens the live game from the snapshot (load 1) or by booting the console game (load 0); returns the
// new phase: 11, or 2 (the mode's own title, nd_live 0, have_save from the career's save) when the
// console game cannot be started or the snapshot is refused; a refused snapshot is put aside and told
// (nd_keep_unreadable).
int live_open(int load);
// Prepares the finish run-off and enters phase 12; 0 when it cannot (the caller ends the race at once).
int finish_begin(void);
// One frame of the run-off (phase 12), before the arcade frame.
void nd_run_off_step(void);

extern int live_rival;        // the rival's race time in arcade frames, read at race start; 0 none
extern int live_time_frames;  // the race time handed back to the console game
extern int live_retired;
extern int live_prev_state;   // the console game's state after the previous live frame

// What the screens show of the live game and its run-off.
extern uint32_t live_img[224][320];  // the console picture of the last live frame, 0x00RRGGBB
extern const char* cheat_text;       // the development cheat's notice
extern int cheat_msg;                // frames the notice stays
extern uint32_t* fin_bg;             // the last race picture without the player's bike, 576 x 224; null before a run-off
extern int fin_w;                    // that picture's width

// How much of a race's hand-back one host frame does: 0 (the program's way) as many console frames as
// fit in kHandbackBudgetMs, so the window never stands still for long; above 0 that many frames;
// below 0 all of it at once. The result is the same either way: only the host frames differ.
constexpr int kHandbackBudgetMs = 30;
extern int nd_handback_frames;

// What the run-off asks of the board's video; tests and tools may put a made-up picture in its place.
struct FinishVideo {
    int (*width)(void);
    void (*render)(uint32_t* buffer);  // the current picture, honouring vrc_video_hide_player
    int (*horizon)(void);
    int (*road_extent)(unsigned line, int* first, int* last);
};
extern const FinishVideo* nd_finish_video;
// The run-off's sprite of the bike (six words in sprite-RAM order) for a height in lines, a centre
// column and a bottom line of a picture of the given width, in run-off frame t; 0 when the bike is
// too small to show.
int nd_bike_sprite(float height, float xn, int bottom, int width, int t, uint16_t words[6]);

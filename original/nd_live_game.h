// The live console game as the rest of Original Mode calls it: opening it, the rival's time it read,
// the race handed back to it, and the finish run-off that ends its races.
#pragma once

#include <cstdint>

// Opens the live game from the snapshot (load 1) or by booting the console game (load 0); returns the
// new phase: 11, or 2 (the mode's own title, nd_live 0) when it cannot be opened.
int live_open(int load);
// Prepares the finish run-off and enters phase 12; 0 when it cannot (the caller ends the race at once).
int finish_begin(void);

extern int live_rival;        // the rival's race time in arcade frames, read at race start; 0 none
extern int live_time_frames;  // the race time handed back to the console game
extern int live_retired;

// What the screens show of the live game and its run-off.
extern uint32_t live_img[224][320];  // the console picture of the last live frame, 0x00RRGGBB
extern const char* cheat_text;       // the development cheat's notice
extern int cheat_msg;                // frames the notice stays
extern uint32_t* fin_bg;             // the last race picture without the player's bike, 576 x 224; null before a run-off
extern int fin_w;                    // that picture's width

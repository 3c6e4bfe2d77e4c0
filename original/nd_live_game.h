// The live console game as the rest of Original Mode calls it: opening it, the rival's time it read,
// the race handed back to it, and the finish run-off that ends its races.
#pragma once

// Opens the live game from the snapshot (load 1) or by booting the console game (load 0); returns the
// new phase: 11, or 2 (the mode's own title, nd_live 0) when it cannot be opened.
int live_open(int load);
// Prepares the finish run-off and enters phase 12; 0 when it cannot (the caller ends the race at once).
int finish_begin(void);

extern int live_rival;        // the rival's race time in arcade frames, read at race start; 0 none
extern int live_time_frames;  // the race time handed back to the console game
extern int live_retired;

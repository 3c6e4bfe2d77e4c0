// The mark that a pause without Original Mode's pause menu puts on the presented picture, so that a
// player in full screen (where no window title is seen) can tell a paused game from a frozen one.
#pragma once

#include <cstdint>

// What to present of a game frame of w x h pixels (0x00RRGGBB, rows without gaps): the frame itself,
// unless the game is paused without the pause menu; then a copy in out (room for out_size pixels)
// carrying a small "PAUSED" panel in its middle. The frame is never written, so whatever the game
// draws next shows unmarked once the pause ends. A frame larger than out is presented unmarked.
const uint32_t* host_pause_picture(const uint32_t* frame, int w, int h, int paused, int pause_menu, uint32_t* out,
                                   long out_size);

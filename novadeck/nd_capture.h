// The console ROM check and the start-up capture, as the host calls them, and the captured record that
// Original Mode reads.
#pragma once

#include <cstdint>

// The console game's pictures, font and palettes taken at start-up, with the console ROM image.
struct NdGfx {
    uint32_t ok;                        // 1 once a capture has completed
    uint32_t screens[8][224][320];      // 0x00RRGGBB: title, menu background, command menu on items 1..6
    uint32_t backdrop;                  // 0x00RRGGBB
    uint8_t font[128][64];              // 8 x 8 colour indices by ASCII code
    uint8_t present[128];               // 1 for each code with a glyph
    uint32_t palettes[4][16];           // 0x00RRGGBB
    uint8_t* rom;                       // the console ROM image, owned by the record
    int32_t rom_size;
};

// The capture's record; null until a capture whose ROM passed the check.
extern NdGfx* ndgfx;

// 1 when the file is a usable console ROM, else 0 with the reason in msg.
int ndgfx_check(const char* path, char* msg, int msg_size);
// Captures the console game's screens from the ROM; 1 on success, else 0 with the reason in msg.
int ndgfx_capture(const char* path, char* msg, int msg_size);

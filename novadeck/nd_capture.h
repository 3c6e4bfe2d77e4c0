// The console ROM check and the start-up capture, as the host calls them, and the captured records that
// Original Mode reads.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kNdRomSize = 524288;   // the supported console ROM image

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

// The console game's race display, taken from the first race of the capture.
struct NdHud {
    uint32_t ok;
    uint32_t image[40][320];            // 0xFF000000 | 0x00RRGGBB where set, 0 where transparent
    uint32_t palette[64];               // 0x00RRGGBB
    uint8_t tiles[3][64];               // three 8 x 8 glyph tiles of colour indices
};

// The capture's records; null until a capture whose ROM passed the check (ndhud: until its race
// display was taken). Both live for the process.
extern NdGfx* ndgfx;
extern NdHud* ndhud;

// The capture's progress, 0 to 100; written by the capture, which may run on a thread of its own,
// and read by the launcher's loading bar.
extern std::atomic<int> ndgfx_progress;

// The file as an image (a raw file, or the first member of a zip archive of 256 KB to 4 MB that
// unpacks): a malloc'd buffer and its size, or null.
uint8_t* load_rom_file(const char* path, int32_t* size);

// 1 when this build knows the checksum of the supported console ROM; until then no file passes.
int ndgfx_rom_configured(void);

// 1 only when the file holds the supported console ROM; a short reason in msg either way.
int ndgfx_check(const char* path, char* msg, int msg_size);

// Runs the console game from the ROM to capture its screens, font, palettes, race display, scenery
// and roadside objects. 1 on success (msg untouched), else 0 with the reason in msg.
int ndgfx_capture(const char* path, char* msg, int msg_size);

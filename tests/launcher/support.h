// A launcher under test: scripted ROM checks, the board's text tiles, the host's record and a fresh
// start for every test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls_screen.h"
#include "lc_internal.h"

namespace lt {

// A ROM check's scripted answer, and how often it was asked.
struct ScriptedCheck {
    int ok;
    const char* line1;
    const char* line2;
    int calls;
};
extern ScriptedCheck rom, nd;
int rom_check(char* line1, int size1, char* line2, int size2);
int nd_check(char* line1, int size1, char* line2, int size2);

// The record as the host fills it, with the six display shapes and a console ROM check.
LauncherSettings host_settings(void);

// Everything back to its start: no launcher, no font, no board memory, no hooks, checks failing with the
// host's texts for a missing arcade set and a missing console ROM.
void reset(void);
// lc_begin with the record, the scripted arcade check and no picture.
void begin(const LauncherSettings& s);
// Board memory whose text tiles draw every printable character except the digits in a bold style of
// their own (the digits' tiles are empty).
void install_tile_font(void);

// The host's pad and key functions, faked: listed controllers with names and readings, and every save
// with the texts it would write.
constexpr int kFakePads = 16;
struct FakePads {
    int count;                     // controllers listed (may be anything, also negative)
    const char* names[kFakePads];  // null: the host gives no name
    PadState reading[kFakePads];
    uint32_t unreadable;           // bit i: controller i fails to read
    int saves;
    std::string saved_actions, saved_device, saved_keys;  // as the last save wrote them
};
extern FakePads pads;
// The fake host with the functions whose bits are in `have`.
enum { kHasCount = 1, kHasName = 2, kHasRead = 4, kHasKeyName = 8, kHasSave = 16, kHasAll = 31 };
const ControlsHost* fake_host(int have = kHasAll);
// The mapping's texts now, as a save would write them.
std::string actions_text(void);
std::string keys_text(void);

// The canvas pixel at (x, y).
inline uint32_t at(int x, int y) { return cv[y][x]; }
// The canvas region's pixels equal to colour.
int count(int x0, int y0, int x1, int y1, uint32_t colour);
// The text is drawn there (at scale 1 or 2): every body pixel of its glyphs in the colour, every outline
// pixel black.
bool shows(int x, int y, const char* text, uint32_t colour, int scale = 1);
// A PNG made here with zlib: rows of raw pixel bytes (3 or 4 a pixel), each row written with the given
// filter type; extra chunks may be put before IDAT.
std::vector<uint8_t> make_png(int w, int h, int colour_type, const std::vector<uint8_t>& pixels,
                              const std::vector<int>& filters, int idat_parts = 1);

}  // namespace lt

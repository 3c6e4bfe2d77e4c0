// What the launcher's units share: its one state record, the canvas and the drawing helpers the pages
// use. Nothing outside launcher/ (and its tests) includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glyphs.h"
#include "launcher.h"

constexpr int kLcRows = 9;
constexpr int kLcRowConfigure = 7;
constexpr int kLcRowPlay = 8;
constexpr int kLcLineSize = 256;
constexpr int kLcLoadMsgSize = 64;

struct LauncherState {
    LauncherSettings S;     // the copy of the host's record
    LcRomCheck check_rom;   // the arcade ROM check
    int result;             // -1 running, 0 quit, 1 play
    uint8_t page;           // 0 main page, 1 controls screen
    int cur;                // selected row
    int val[kLcRows];       // row values (rows 0..6)
    int last_nonnd;         // last MUSIC value that was not the console soundtrack
    int rom_ok;
    int nd_ok;
    char rom_msg[kLcLineSize], rom_detail[kLcLineSize];
    char nd_msg[kLcLineSize], nd_detail[kLcLineSize];
    double last_check;      // time of the last ROM re-check; -1 before the first tick
    int blink;
    uint8_t folder_click;
    uint8_t loading;
    const ControlsHost* host;
    // The loading screen.
    float load_frac;
    char load_msg[kLcLoadMsgSize];
};
extern LauncherState lc;

// Colours of the pages (0xAARRGGBB).
constexpr uint32_t kLcPanel = 0xA8040A24;
constexpr uint32_t kLcWhite = 0xFFF7F7F7;
constexpr uint32_t kLcYellow = 0xFFF7F700;
constexpr uint32_t kLcGrey = 0xFF6B6B84;
constexpr uint32_t kLcLavender = 0xFFC5C5E6;
constexpr uint32_t kLcGreen = 0x00F700;   // opaque once drawn (text_wrap adds the alpha)
constexpr uint32_t kLcRed = 0xF70000;
constexpr uint32_t kLcOrange = 0xF74200;
constexpr uint32_t kLcBlack = 0xFF000000;
// Buttons and boxes: the border of an unfocused one, its inside, and the inside of a focused one.
constexpr uint32_t kLcSlate = 0xFF7078A0;
constexpr uint32_t kLcNavy = 0xFF10184A;
constexpr uint32_t kLcBlue = 0xFF283070;
// The image where no picture shows.
constexpr uint32_t kLcNoPicture = 0x000A0E28;

// The canvas, rows top to bottom.
extern uint32_t cv[kLcCanvasH][kLcCanvasW];
void cv_clear(void);
void cv_fill(int x0, int y0, int x1, int y1, uint32_t colour);  // inclusive corners, clipped
// A one-pixel border on the outer rows and columns of the rectangle; and the rectangle filled inside it.
void cv_frame(int x0, int y0, int x1, int y1, uint32_t colour);
void cv_box(int x0, int y0, int x1, int y1, uint32_t fill, uint32_t border);
void text_at(int x, int y, const char* text, uint32_t colour, int scale);
int text_wrap(int y, const char* text, uint32_t rgb);
// The controls screen's buttons all stand on one row.
constexpr int kLcButtonTop = 290, kLcButtonBottom = 305;
void button(int x, const char* label, int focused);
void rrect(int x, int y, int w, int h, int r, uint32_t colour);

// The font: built once from the built-in glyphs, and once more from the arcade text tiles the first
// time the arcade check has passed.
void lc_font_build(int rom_ok);
extern uint8_t glyph[128][8][8];
// The whole font back to its start (tests and a fresh launcher).
void lc_font_reset(void);

// The background picture, decoded by lc_begin when none is held; the composed image's canvas copy is
// dropped so that the next lc_image recomposes every row.
void lc_picture_load(const uint8_t* png, size_t size);
void lc_image_invalidate(void);
void lc_image_free(void);

// The PNG reader: 8-bit RGB or RGBA, not interlaced. 1 with a new[]-allocated picture of 0xFFRRGGBB
// pixels, else 0 with nothing allocated.
int lc_png_decode(const uint8_t* data, size_t size, uint32_t** pixels, int* width, int* height);

// The pages.
void draw(void);
void draw_main(void);
void draw_loading_bar(void);

// What the screen tests share: a console capture and an arcade tile font made up for the tests (both
// fonts draw the same 5 x 7 letters), a frame of any width over a made-up arcade picture with guard
// pixels after it, and sheets of one screen at several widths for the golden pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "novadeck/nd_capture.h"

extern NdHud fake_hud;

namespace st {

// Console palettes: line 0 reds, 1 whites, 2 greens, 3 blues; glyph colour index 1 is the letter's
// upper part, 2 its lower part, 3 its shadow.
uint32_t console_colour(int line, int index);
// The race display's colours: 16 + 1..3 the digits, 32 + 1..3 the time marks and lap marks, 48 + 1..3
// the speed; the progress tiles draw with 16 + 1 (track), 32 + 2 (lap mark) and 16 + 3 (start).
uint32_t hud_colour(int index);

// The made-up records, each with ok set; ndgfx and ndhud point at them.
void install_capture(void);
// The made-up font in the board's tile ROM (a letter's body in value 3, its shadow in value 1, which
// draws black), decoded for the board's text, with the board's text colour sets 1 (yellow) and 2
// (light grey) converted. Tile 58 holds a "^" and tiles 25, 26 and 27 the apostrophe, double quote and "=".
void install_arcade_font(void);
// Every piece of display state the screens read back to a quiet start (no notices, no blinking off).
void reset_screens(void);

// A frame of 224 rows of width pixels holding the arcade picture, followed by guard pixels.
struct Frame {
    int width = 320;
    std::vector<uint32_t> px;
    int xo(void) const { return (width - 320) / 2; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    uint32_t pic(int x, int y) const { return at(xo() + x, y); }   // picture x
    bool guard_intact(void) const;
};
constexpr uint32_t kGuard = 0xDEADBEEF;
// The arcade picture under the mode's screens at picture x, row y: a sky and ground with squares.
uint32_t arcade_pixel(int x, int y);
Frame arcade_frame(int width);
// nd_compose over the arcade picture at a width.
Frame composed(int width);
// Pixels of a colour inside frame columns x0..x1 and rows y0..y1.
int count(const Frame& f, int x0, int y0, int x1, int y1, uint32_t colour);
// Counts pixels in a rectangle that differ from what another frame has there.
int changed(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1);

// Reads n characters from frame x, row y, 8 pixels apart (16 at scale 2): each cell is read as the
// character whose glyph, drawn alone, matches every pixel it covers (the largest such glyph), " " when
// none does. The console font through a 16-colour run, the tile font in one colour, and the board's
// own text in one of its colour sets.
std::string read_console(const Frame& f, int x, int y, int n, const uint32_t* colours);
std::string read_console(const Frame& f, int x, int y, int n, int line);  // a palette line of the capture
std::string read_tiles(const Frame& f, int x, int y, int n, uint32_t colour, int scale = 1);
std::string read_board_text(const Frame& f, int x, int y, int n, int colour);

// Frames of the three view widths one above another, for a golden picture; compared with
// golden/<name>.png (the new sheet is written beside the build). Empty when they are the same, else
// what differs.
std::string compare_sheet(const std::string& name, const std::vector<Frame>& frames);

// An idle board with the made-up tile font, the mode reset with its save file, the display quiet.
class ScreenTest : public testing::Test {
protected:
    void SetUp() override;
};

}  // namespace st

/*
 * Builds the console capture and arcade tile font that screen tests draw against, plus helpers
 * that read back and compare what was drawn. install_capture fills fake_gfx with letters from
 * kTestLetters, four palettes, eight made-up screens and fake_hud, then points ndhud at the HUD;
 * install_arcade_font writes the same letters into the arcade's tile planes and palette RAM. Test
 * frames start from a cached checkered picture followed by guard pixels, and nd_compose draws over
 * them. They are then read back by drawing every printable character alone and matching its
 * pixels, or stacked into a sheet and compared with a golden PNG. ScreenTest::SetUp boots the
 * board and installs the font before reset_screens clears the shared screen globals.
 */
#include "screens_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "board.h"
#include "memory.h"
#include "nd_draw.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "original.h"
#include "letters.h"
#include "png.h"
#include "support.h"
#include "video.h"

// The HUD capture that make_hud fills and install_capture publishes through ndhud; every screen
// test shares it.
NdHud fake_hud;

namespace st {
namespace {


// The console font has letters, digits and these marks, as the console game has.
bool console_has(char ch) {
    // A null char is rejected before strchr, which would otherwise match the string's terminator.
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || (ch && std::strchr("!\"$',-.:<>?", ch));
}

// An 8 x 8 cell of a letter: value body in the letter's pixels (lower for rows 4 and after), shadow
// one pixel down and right where the letter is not.
void letter_cell(const TestLetter& l, int upper, int lower, int shadow, uint8_t out[64]) {
    // Rows are 5 bits wide, with bit 0x10 as the left column. The shadow pass runs first so the
    // body overwrites it where they overlap. The body lands in columns 1 to 5 and the shadow in
    // columns 2 to 6, so columns 0 and 7 always stay 0.
    std::memset(out, 0, 64);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (l.rows[r] & (0x10 >> c)) out[8 * (r + 1) + c + 2] = static_cast<uint8_t>(shadow);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (l.rows[r] & (0x10 >> c)) out[8 * r + c + 1] = static_cast<uint8_t>(r < 4 ? upper : lower);
}

// The ASCII code is the tile by default, with a few marks moved to other tiles; -1 leaves a
// character out of the tile font.
int arcade_tile_of(char ch) {
    switch (ch) {
    case '"': return 26;
    case '\'': return 25;
    case '=': return 27;
    case '^': return 58;
    case ':': return -1;  // tile 58 is the "^": a colon must come from the built-in glyph
    default: return static_cast<uint8_t>(ch);
    }
}

// Adds lift to each 8-bit channel of 0xRRGGBB and clamps it to 0..255: shade(0x102858, 80) is
// 0x6078A8, and a negative lift darkens.
uint32_t shade(uint32_t base, int lift) {
    const auto ch = [lift](uint32_t v) {
        const int x = static_cast<int>(v) + lift;
        return static_cast<uint32_t>(x < 0 ? 0 : x > 255 ? 255 : x);
    };
    return ch(base >> 16 & 0xFF) << 16 | ch(base >> 8 & 0xFF) << 8 | ch(base & 0xFF);
}

// Picture k: a vertical shade of its own colour, a lighter frame, a bar that moves with k (the menu
// cursor of screens 2..7), its number large in the corner, and edge columns of their own colours so
// that stretched margins show.
void make_screen(int k, uint32_t (*screen)[320]) {
    // Screens 2 to 7 share one base colour, so only the bar and the number tell them apart.
    static const uint32_t base[8] = {0x301048, 0x083838, 0x102858, 0x102858, 0x102858, 0x102858, 0x102858, 0x102858};
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) {
            // One step lighter every 8 rows: lift 0 at the top, 27 at row 216.
            uint32_t c = shade(base[k], y / 8);
            if (x < 4 || x >= 316 || y < 4 || y >= 220) c = shade(base[k], 80);
            // The bar of screen k covers rows 60 + 20 * (k - 2) to 11 rows below; screen 7's is
            // rows 160 to 171.
            if (k >= 2 && y >= 60 + 20 * (k - 2) && y < 72 + 20 * (k - 2) && x >= 8 && x < 312) c = shade(base[k], 40);
            screen[y][x] = c;
        }
    // The digit's cell is nonzero only on the letter's body. Each body pixel becomes a 4 by 4
    // block, inside x 280 to 299 and y 180 to 207, clear of the frame. A digit with no letter
    // leaves the cell empty.
    uint8_t cell[64] = {};
    for (const TestLetter& l : kTestLetters)
        if (l.ch == '0' + k) letter_cell(l, 1, 1, 0, cell);
    for (int i = 0; i < 64; ++i)
        if (cell[i])
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) screen[180 + 4 * (i / 8) + dy][276 + 4 * (i % 8) + dx] = shade(base[k], 60);
    // Written last, so the two edge colours override the frame on every row.
    for (int y = 0; y < 224; ++y) {
        screen[y][0] = 0x602020;
        screen[y][319] = 0x206020;
    }
}

// Characters sit 8 pixels apart, and one missing from kTestLetters leaves a blank cell. Pixels are
// opaque, in hud_colour(index).
void hud_text(int x, int y, const char* text, int index) {
    for (; *text; ++text, x += 8)
        for (const TestLetter& l : kTestLetters)
            if (l.ch == *text) {
                uint8_t cell[64];
                letter_cell(l, index, index, 0, cell);
                for (int i = 0; i < 64; ++i)
                    if (cell[i]) fake_hud.image[y + i / 8][x + i % 8] = 0xFF000000 | hud_colour(index);
            }
}

// x1 is inclusive.
void hud_line(int x0, int x1, int y, int index) {
    for (int x = x0; x <= x1; ++x) fake_hud.image[y][x] = 0xFF000000 | hud_colour(index);
}

void make_hud(void) {
    std::memset(&fake_hud, 0, sizeof fake_hud);
    // The palette matches hud_colour, so image pixels and tile indices resolve to the same
    // colours.
    for (int i = 0; i < 64; ++i) fake_hud.palette[i] = hud_colour(i);
    // Left part: the time's label; the lap time itself is drawn right of it. Right part: the speed's.
    hud_line(0, 103, 2, 8);
    hud_line(0, 103, 12, 8);
    hud_text(8, 16, "TIME", 9);
    hud_line(176, 319, 2, 8);
    hud_line(176, 319, 12, 8);
    hud_text(184, 16, "SPEED", 9);
    hud_text(280, 16, "KM", 9);
    // A stroke captured at the bottom that belongs on rows 24 and 25.
    hud_line(48, 63, 30, 10);
    hud_line(48, 63, 31, 10);
    // Tiles: the empty track (rows 2 and 5), the lap mark (column 6), the start (columns 0 and 1).
    for (int j = 0; j < 8; ++j) fake_hud.tiles[0][16 + j] = fake_hud.tiles[0][40 + j] = 4;
    // The copies are taken before any mark is added, so tiles 1 and 2 keep the empty track rows
    // under their marks.
    std::memcpy(fake_hud.tiles[1], fake_hud.tiles[0], 64);
    std::memcpy(fake_hud.tiles[2], fake_hud.tiles[0], 64);
    for (int r = 1; r < 7; ++r) {
        fake_hud.tiles[1][8 * r + 6] = 5;
        fake_hud.tiles[2][8 * r] = fake_hud.tiles[2][8 * r + 1] = 6;
    }
    // ok is set only after the image, palette and tiles are complete.
    fake_hud.ok = 1;
}

// Keeps 5 bits per channel: the top 4 go in nibbles 0, 1 and 2, and the lowest bit of red, green
// and blue goes in bits 12, 13 and 14. Example: 0xF8F800 gives 15 | 15 << 4 | 1 << 12 | 1 << 13 =
// 0x30FF.
uint16_t arcade_word(uint32_t rgb) {
    const unsigned r = rgb >> 19 & 31, g = rgb >> 11 & 31, b = rgb >> 3 & 31;
    return static_cast<uint16_t>((r >> 1) | (g >> 1) << 4 | (b >> 1) << 8 | (r & 1) << 12 | (g & 1) << 13 | (b & 1) << 14);
}

// Two bytes per entry, high byte first.
void put_palette(int entry, uint32_t rgb) {
    const uint16_t w = arcade_word(rgb);
    M[mem::kPaletteRam + 2 * entry] = static_cast<uint8_t>(w >> 8);
    M[mem::kPaletteRam + 2 * entry + 1] = static_cast<uint8_t>(w);
}

constexpr uint32_t kUnset = 0x01000000;  // no drawing function writes a top byte

// Reads cells against every character drawn alone by draw (at frame x 0, row 0 of a 320-pixel frame).
std::string read_cells(const Frame& f, int x, int y, int n, int size, const std::function<void(unsigned)>& draw) {
    // The drawing target is switched to scratch for the trials and restored at the end, so callers
    // keep drawing where they were.
    uint32_t* const keep_fb = FB;
    const int keep_fw = FW;
    std::vector<uint32_t> scratch(320 * 224, kUnset);
    std::string text;
    for (int k = 0; k < n; ++k) {
        // A cell that no character matches reads as a space.
        char best = ' ';
        int best_count = 0;
        for (unsigned ch = 33; ch < 127; ++ch) {
            for (int i = 0; i < size; ++i) std::fill_n(scratch.begin() + 320 * i, size, kUnset);  // all a glyph covers
            nd_target(scratch.data(), 320);
            draw(ch);
            int drawn = 0;
            bool match = true;
            for (int i = 0; i < size && match; ++i)
                for (int j = 0; j < size && match; ++j) {
                    const uint32_t want = scratch[static_cast<size_t>(i) * 320 + j];
                    if (want == kUnset) continue;
                    const int fx = x + size * k + j, fy = y + i;
                    // Every pixel a trial draws must match the frame, and one outside the frame
                    // counts as a mismatch; scratch pixels left at kUnset are ignored.
                    match = fx >= 0 && fx < f.width && fy >= 0 && fy < 224 && f.at(fx, fy) == want;
                    ++drawn;
                }
            // The match drawing the most pixels wins, so a glyph matching only part of a fuller
            // one loses to it; on a tie the lower code is kept.
            if (match && drawn > best_count) {
                best = static_cast<char>(ch);
                best_count = drawn;
            }
        }
        text += best;
    }
    nd_target(keep_fb, keep_fw);
    return text;
}

}  // namespace

// Console glyphs are 8 pixels square, drawn with hud_glyph in the given colours.
std::string read_console(const Frame& f, int x, int y, int n, const uint32_t* colours) {
    return read_cells(f, x, y, n, 8, [colours](unsigned ch) { hud_glyph(0, 0, ch, colours); });
}

// line selects one of fake_gfx's four palettes.
std::string read_console(const Frame& f, int x, int y, int n, int line) {
    return read_console(f, x, y, n, fake_gfx.palettes[line]);
}

// Cells are 8 * scale pixels square.
std::string read_tiles(const Frame& f, int x, int y, int n, uint32_t colour, int scale) {
    return read_cells(f, x, y, n, 8 * scale, [colour, scale](unsigned ch) { chr(0, 0, ch, colour, scale); });
}

// The text routine draws into FB, which read_cells has pointed at its scratch buffer during each
// trial.
std::string read_board_text(const Frame& f, int x, int y, int n, int colour) {
    return read_cells(f, x, y, n, 8, [colour](unsigned ch) {
        const char text[2] = {static_cast<char>(ch), 0};
        vrc_video_arcade_text(FB, FW, 0, 0, text, colour);
    });
}

uint32_t console_colour(int line, int index) {
    static const uint32_t lines[4][3] = {{0xF83820, 0xB02818, 0x380800},
                                         {0xF8F8F8, 0xB8B8C8, 0x282830},
                                         {0x38F838, 0x20B020, 0x003000},
                                         {0x80C8F8, 0x4888D0, 0x102040}};
    if (index >= 1 && index <= 3) return lines[line][index - 1];
    return static_cast<uint32_t>(0x101010 * index + line);
}

// Named indices get fixed colours; the rest get 0x030201 * index, so 4 gives 0x0C0804.
uint32_t hud_colour(int index) {
    switch (index) {
    case 8: return 0x8080F8;
    case 9: return 0xC0C0F8;
    case 10: return 0xF8F800;
    case 16 + 1: return 0xF8E040;
    case 16 + 2: return 0xC8A020;
    case 16 + 3: case 32 + 3: case 48 + 3: return 0x202020;
    case 16 + 4: return 0x6070A0;
    case 16 + 6: return 0x30C0F0;
    case 32 + 1: case 32 + 2: return 0xF88020;
    case 32 + 5: return 0xF84080;
    case 48 + 1: return 0xF0F0F0;
    case 48 + 2: return 0xA8A8A8;
    default: return static_cast<uint32_t>(0x030201 * index);
    }
}

void install_capture(void) {
    // The capture has no ROM, and its font and presence flags are cleared, so only characters
    // passing console_has exist: body indices 1 and 2, shadow 3.
    fake_capture(true, 0);
    std::memset(fake_gfx.font, 0, sizeof fake_gfx.font);
    std::memset(fake_gfx.present, 0, sizeof fake_gfx.present);
    for (const TestLetter& l : kTestLetters)
        if (console_has(l.ch)) {
            letter_cell(l, 1, 2, 3, fake_gfx.font[static_cast<uint8_t>(l.ch)]);
            fake_gfx.present[static_cast<uint8_t>(l.ch)] = 1;
        }
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 16; ++c) fake_gfx.palettes[p][c] = console_colour(p, c);
    for (int k = 0; k < 8; ++k) make_screen(k, fake_gfx.screens[k]);
    fake_gfx.backdrop = 0x102858;
    make_hud();
    // ndhud is set only after make_hud has filled the HUD, and nd_test_forget_display runs after
    // all capture data is in place.
    ndhud = &fake_hud;
    nd_test_forget_display();
}

void install_arcade_font(void) {
    // Three planes of 0x8000 bytes; a tile is 8 bytes, one per row, with bit 0x80 as the leftmost
    // pixel.
    std::memset(M + mem::kTileGfx, 0, 0x18000);
    for (const TestLetter& l : kTestLetters) {
        const int tile = arcade_tile_of(l.ch);
        if (tile < 0) continue;
        uint8_t cell[64];
        // Body value 3 sets planes 0 and 1; shadow value 1 sets only plane 0.
        letter_cell(l, 3, 3, 1, cell);
        for (int i = 0; i < 64; ++i)
            for (int plane = 0; plane < 3; ++plane)
                if (cell[i] >> plane & 1) M[mem::kTileGfx + 0x8000 * plane + 8 * tile + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    vrc_video_init();
    // Entries 8 + 3 and 16 + 3 colour the letter bodies (value 3), and 8 + 1 and 16 + 1 their
    // shadows (value 1): yellow and light grey text with black shadows.
    put_palette(8 + 3, 0xF8F800);
    put_palette(8 + 1, 0x000000);
    put_palette(16 + 3, 0xC8C8C8);
    put_palette(16 + 1, 0x000000);
    // Static keeps the 576 by 224 buffer off the stack.
    static uint32_t scratch[576 * 224];
    vrc_video_render(scratch);
}

void reset_screens(void) {
    ndhud = nullptr;
    vrc_frame_no = 0;
    modesel_on_title = cur_modesel = 0;
    races_unavailable = nullptr;
    finish_t = cheat_msg = dev_race = 0;
    cheat_text = nullptr;
    fin_bg = nullptr;
    fin_w = 0;
    msg_t = msg_you_cs = msg_rv_cs = 0;
    gap_timer = 0;
    gap_secs = 0.0f;
    broken_part = -1;
    back_held = 0;
    lap_start_f = 0;
    bar_acc = 0;
    std::memset(wear_d, 0, sizeof wear_d);
    std::memset(live_img, 0, sizeof live_img);
    result_time = result_rival = result_win = result_prize = 0;
    // browse starts from the profile's grades for every part.
    for (int k = 0; k < kParts; ++k) browse[k] = pf.grade[k];
}

void ScreenTest::SetUp() {
    ASSERT_TRUE(boot_idle_board());
    reset_mode(1, 0, test_file(".sav"));
    // The arcade font is installed before reset_screens clears the screen globals.
    install_arcade_font();
    reset_screens();
}

bool Frame::guard_intact(void) const {
    // Only the guard pixels after the width * 224 picture are checked; a draw past the picture's
    // end changes one of them.
    for (size_t i = static_cast<size_t>(width) * 224; i < px.size(); ++i)
        if (px[i] != kGuard) return false;
    return true;
}

uint32_t arcade_pixel(int x, int y) {
    // Squares are 16 pixels. Adding 512 keeps x non-negative down to -512, so division does not
    // round toward zero across 0: x -1 falls in square 31 and x 0 in square 32.
    const bool square = (((x + 512) / 16) + y / 16) % 2 == 0;
    // The sky above row 96 lightens by 1 every 3 rows, the ground below by 1 every 4 rows, and
    // alternate squares are 24 lighter.
    const uint32_t c = y < 96 ? shade(0x3060C0, y / 3) : shade(0x307030, (y - 96) / 4);
    return square ? shade(c, 24) : c;
}

Frame arcade_frame(int width) {
    // One cached frame per width below 1024; at() throws for a larger width. The frame is returned
    // by value.
    static std::vector<Frame> made(1024);  // by width: the tests ask for the same few many times
    Frame& f = made.at(static_cast<size_t>(width));
    if (f.px.empty()) {
        f.width = width;
        // The 1024 guard pixels after the picture are what guard_intact checks.
        f.px.assign(static_cast<size_t>(width) * 224 + 1024, kGuard);
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < width; ++x) f.px[static_cast<size_t>(y) * width + x] = arcade_pixel(x - f.xo(), y);
    }
    return f;
}

Frame composed(int width) {
    Frame f = arcade_frame(width);
    // nd_compose draws over the returned copy, leaving the cached frame untouched.
    nd_compose(f.px.data(), width);
    return f;
}

// Both bounds are inclusive.
int count(const Frame& f, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += f.at(x, y) == colour;
    return n;
}

// Both bounds are inclusive, and both frames are read at the same coordinates.
int changed(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

std::string compare_sheet(const std::string& name, const std::vector<Frame>& frames) {
    // Frames are stacked top to bottom, each centred in a 576-pixel row, 8 grey rows apart, with
    // alpha bits dropped. The new sheet is written before the golden is read, so a missing or
    // differing golden can be inspected; an empty string means a match.
    constexpr int kWidth = 576, kGap = 8;
    const int height = static_cast<int>(frames.size()) * (224 + kGap) - kGap;
    std::vector<uint32_t> sheet(static_cast<size_t>(kWidth) * height, 0x404040);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const int left = (kWidth - f.width) / 2, top = static_cast<int>(i) * (224 + kGap);
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < f.width; ++x) sheet[static_cast<size_t>(top + y) * kWidth + left + x] = f.at(x, y) & 0xFFFFFF;
    }
    std::string msg;
    const std::string out = std::string(ORIGINAL_TEST_TMP) + "/" + name + ".png";
    if (!vt::write_png(out, sheet.data(), kWidth, height, &msg)) return msg;
    std::vector<uint32_t> golden;
    int w = 0, h = 0;
    if (!vt::read_png(std::string(ORIGINAL_GOLDEN_DIR) + "/" + name + ".png", &golden, &w, &h, &msg))
        return msg + "; the new picture is " + out;
    // Sizes are checked before pixels, since a smaller golden would be indexed past its end.
    if (w != kWidth || h != height) return "the golden picture's size differs; the new picture is " + out;
    int differ = 0;
    for (size_t i = 0; i < sheet.size(); ++i) differ += golden[i] != sheet[i];
    return differ ? std::to_string(differ) + " pixels differ from golden/" + name + ".png; the new picture is " + out : "";
}

}  // namespace st

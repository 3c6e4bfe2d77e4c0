// Drawn console frames of synthetic video memory compared with reviewed pictures: each scroll mode,
// flips, the window, the sprite limit per line, priorities, display off and 256-pixel lines. Every run
// writes its pictures beside the build as PNGs; a picture that differs from its golden file fails with
// the count of differing pixels. To accept a change, look at the new PNG and copy it over the golden one.
#include <gtest/gtest.h>

#include <cmath>

#include "render_scenes.h"
#include "support.h"

namespace {

using namespace nds;

// An upright "F" (asymmetric both ways, so every flip shows) and a diamond, as 8 x 8 art.
const char* const kLetterF[8] = {"#######.", "##......", "##......", "######..",
                                 "##......", "##......", "##......", "........"};
const char* const kDiamond[8] = {"...##...", "..#oo#..", ".#oooo#.", "#oooooo#",
                                 "#oooooo#", ".#oooo#.", "..#oo#..", "...##..."};

void art_tile(int tile, const char* const rows[8], int ink, int fill, int paper)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const char c = rows[y][x];
            set_tile_pixel(tile, x, y, c == '#' ? ink : c == 'o' ? fill : paper);
        }
}

// Tiles: 1 F on paper, 2 F transparent around, 3 diamond, 4-11 diagonal stripes in 8 phases, 12 a
// checker, 16-19 the four quarters of a 16 x 16 F for 2 x 2 sprites (column by column).
void paint_tiles(void)
{
    art_tile(1, kLetterF, 15, 0, 4);
    art_tile(2, kLetterF, 14, 0, 0);
    art_tile(3, kDiamond, 13, 9, 0);
    for (int k = 0; k < 8; ++k)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) set_tile_pixel(4 + k, x, y, ((x + y + k) & 7) < 4 ? 6 : 10);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) set_tile_pixel(12, x, y, ((x >> 1) + (y >> 1)) & 1 ? 3 : 12);
    // The big F: each quarter is the small F's pixels doubled.
    for (int q = 0; q < 4; ++q) {
        const int qx = q >> 1, qy = q & 1;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const char c = kLetterF[(qy * 8 + y) / 2][(qx * 8 + x) / 2];
                set_tile_pixel(16 + q, x, y, c == '#' ? 11 : 0);
            }
    }
}

// Plane B: stripes whose phase follows the cell, with a checker every seventh cell; plane A: a
// scattering of Fs and diamonds, high priority on the diamonds.
void paint_planes(void)
{
    for (int cy = 0; cy < 32; ++cy)
        for (int cx = 0; cx < 64; ++cx) {
            const unsigned b = (cx + 2 * cy) % 7 == 0 ? 12 : 4 + static_cast<unsigned>((cx + cy) & 7);
            put_entry(kPlaneB, 64, cx, cy, 0x2000 | b);
            if ((cx * 3 + cy * 5) % 4 == 0) put_entry(kPlaneA, 64, cx, cy, 0x4002);
            else if ((cx + cy * 3) % 11 == 0) put_entry(kPlaneA, 64, cx, cy, 0xC003);
        }
}

std::vector<uint32_t> draw(void)
{
    nd_run_frame(ND_DRAW);
    return ndt::picture();
}

void scene_base(void)
{
    start_scene();
    paint_tiles();
    paint_planes();
}

struct Golden {
    const char* name;
    void (*build)();
};

const Golden kGoldens[] = {
    {"scroll_whole",
     [] {
         scene_base();
         put_hscroll(0, 0, 37);
         put_hscroll(0, 1, 0x3F3);   // -13
         nd_machine.vsram[0] = 21;
         nd_machine.vsram[1] = 0x3FB;   // -5
     }},
    {"scroll_strips",
     [] {
         scene_base();
         nd_machine.reg[11] = 2;
         for (int s = 0; s < 28; ++s) {
             put_hscroll(8 * s, 0, static_cast<unsigned>(6 * s));
             put_hscroll(8 * s, 1, static_cast<unsigned>(-3 * s) & 0x3FF);
             put_hscroll(8 * s + 1, 0, 200);   // between strips: never used
         }
     }},
    {"scroll_lines",
     [] {
         scene_base();
         nd_machine.reg[11] = 3;
         for (int n = 0; n < kNdHeight; ++n) {
             put_hscroll(n, 0, static_cast<unsigned>(std::lround(20 * std::sin(n / 10.0))) & 0x3FF);
             put_hscroll(n, 1, static_cast<unsigned>(n / 2));
         }
     }},
    {"scroll_columns",
     [] {
         scene_base();
         nd_machine.reg[11] = 4;
         for (int c = 0; c < 20; ++c) {
             nd_machine.vsram[2 * c] = static_cast<uint16_t>(4 * c);
             nd_machine.vsram[2 * c + 1] = static_cast<uint16_t>(-2 * c) & 0x3FF;
         }
     }},
    {"flips",
     [] {
         start_scene();
         paint_tiles();
         fill_plane(kPlaneB, 64, 32, 0x200C);
         // Plane A: the F in its four flips, then the same F with palettes 1-3.
         const unsigned flips[4] = {0x0000, 0x0800, 0x1000, 0x1800};
         for (int k = 0; k < 4; ++k) {
             put_entry(kPlaneA, 64, 2 + 3 * k, 2, 0x4001 | flips[k]);
             put_entry(kPlaneA, 64, 2 + 3 * k, 4, static_cast<unsigned>(k) << 13 | 0x0001);
         }
         // Sprites: the 16 x 16 F in its four flips, and a 4 x 1 strip of diamonds and Fs flipped.
         for (int k = 0; k < 4; ++k) put_sprite(k, 80, 20 + 40 * k, 0x5, k + 1, 0x0010 | flips[k]);
         put_sprite(4, 130, 20, 0xC, 5, 0x0001);
         put_sprite(5, 150, 20, 0xC, 0, 0x0801);
     }},
    {"window",
     [] {
         scene_base();
         for (int cy = 0; cy < 28; ++cy)
             for (int cx = 0; cx < 64; ++cx) put_entry(kWindow, 64, cx, cy, 0x6000 | static_cast<unsigned>((cx + cy) % 3 + 1));
         nd_machine.reg[18] = 0x03;   // lines 0-23
         nd_machine.reg[17] = 0x8F;   // and right of column 240 below
         put_hscroll(0, 0, 17);
         nd_machine.vsram[0] = 9;
     }},
    {"sprite_limit",
     [] {
         start_scene();
         paint_tiles();
         fill_plane(kPlaneB, 64, 32, 0x200C);
         // 25 sprites of 1 x 2 cells in a row on lines 100-115: the last five are not drawn.
         for (int k = 0; k < 25; ++k) put_sprite(k, 100, 4 + 12 * k, 0x1, k + 1, 0x0003);
         // Overlapping pairs: the earlier in the list covers the later.
         put_sprite(25, 30, 60, 0x5, 26, 0x0010);
         put_sprite(26, 36, 66, 0x5, 27, 0x6010);
         // Sprites partly outside the picture.
         put_sprite(27, 160, -6, 0x5, 28, 0x0010);
         put_sprite(28, 160, 310, 0x5, 29, 0x0010);
         put_sprite(29, -8, 150, 0x5, 0, 0x0010);
     }},
    {"priorities",
     [] {
         start_scene();
         paint_tiles();
         // Four bands of plane B (low, high) x plane A (low, high), each with a low and a high sprite
         // across the edges of plane A.
         for (int band = 0; band < 4; ++band) {
             const unsigned b_high = band & 1 ? 0x8000 : 0, a_high = band & 2 ? 0x8000 : 0;
             for (int cy = 5 * band; cy < 5 * band + 4; ++cy)
                 for (int cx = 0; cx < 40; ++cx) {
                     put_entry(kPlaneB, 64, cx, cy, 0x200C | b_high);
                     if (cx >= 10 && cx < 30) put_entry(kPlaneA, 64, cx, cy, 0x4001 | a_high);
                 }
             put_sprite(2 * band, 40 * band + 4, 72, 0x5, 2 * band + 1, 0x0010);
             put_sprite(2 * band + 1, 40 * band + 4, 232, 0x5, band < 3 ? 2 * band + 2 : 0, 0x8010);
         }
     }},
    {"display_off",
     [] {
         scene_base();
         nd_machine.reg[1] = 0x04;
         nd_machine.reg[7] = 0x27;
     }},
    {"narrow_256",
     [] {
         scene_base();
         nd_machine.reg[12] = 0x00;
         nd_machine.reg[3] = 0x2E;   // window table at 0xB800 with rows of 32 cells
         for (int cy = 0; cy < 28; ++cy)
             for (int cx = 0; cx < 32; ++cx) put_entry(0xB800, 32, cx, cy, 0x6003);
         nd_machine.reg[17] = 0x88;   // from column 128 rightwards
         put_sprite(0, 100, 240, 0x5, 0, 0x0010);   // across the right edge at 256
     }},
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenFrames : public testing::TestWithParam<Golden> {
protected:
    void TearDown() override { ndt::stop(); }
};

TEST_P(GoldenFrames, FrameMatchesThePicture)
{
    GetParam().build();
    EXPECT_TRUE(ndt::matches_golden(GetParam().name, draw()));
}

INSTANTIATE_TEST_SUITE_P(Frames, GoldenFrames, testing::ValuesIn(kGoldens),
                         [](const testing::TestParamInfo<Golden>& i) { return std::string(i.param.name); });

}  // namespace

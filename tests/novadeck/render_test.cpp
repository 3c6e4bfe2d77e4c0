// The line renderer's rules on synthetic video memory: scrolling, plane sizes, the window, sprites
// with their per-line limit and flips, priorities, display off, 256-pixel lines, plane B's own
// pixels and the colour conversion.
#include <gtest/gtest.h>

#include <cstring>

#include "render_scenes.h"
#include "support.h"

namespace {

using namespace nds;

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { start_scene(); }
    void TearDown() override { ndt::stop(); }
};

// The bounding box of the pixels of one colour index on the drawn frame.
struct Box {
    int x0 = kNdWidth, y0 = kNdHeight, x1 = -1, y1 = -1;
};
Box box_of(int index)
{
    Box b;
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 0; x < kNdWidth; ++x)
            if (nd_pix[y][x] == index) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

// One marked cell of plane B, cell (2, 3), moved about by each scroll mode.
TEST_F(Renderer, ScrollModesMoveTheMarkedCell)
{
    struct Case {
        const char* what;
        int reg11;
        void (*setup)();
        int x0, y0;   // where the cell's 8 x 8 box shows
    };
    const Case cases[] = {
        {"whole screen", 0, [] { put_hscroll(0, 1, 5); }, 21, 24},
        {"whole screen, vertical", 0, [] { nd_machine.vsram[1] = 10; }, 16, 14},
        {"a scroll of -1 wraps", 0, [] { put_hscroll(0, 1, 0x3FF); }, 15, 24},
        {"mode 1 takes entry 0", 1, [] { put_hscroll(0, 1, 7); put_hscroll(24, 1, 90); }, 23, 24},
        {"columns of two cells", 4, [] { nd_machine.vsram[3] = 8; nd_machine.vsram[1] = 100; }, 16, 16},
        {"eight-line strips", 2, [] { put_hscroll(24, 1, 40); put_hscroll(25, 1, 90); }, 56, 24},
        {"the vertical scroll is 10 bits", 0, [] { nd_machine.vsram[1] = 0x400 + 10; }, 16, 14},
    };
    for (const Case& c : cases) {
        start_scene();
        solid_tile(1, 5);
        put_entry(kPlaneB, 64, 2, 3, 0x2001);
        nd_machine.reg[11] = static_cast<uint8_t>(c.reg11);
        c.setup();
        nd_run_frame(ND_DRAW);
        const Box b = box_of(0x15);
        EXPECT_EQ(b.x0, c.x0) << c.what;
        EXPECT_EQ(b.y0, c.y0) << c.what;
        EXPECT_EQ(b.x1 - b.x0, 8) << c.what;
        EXPECT_EQ(b.y1 - b.y0, 8) << c.what;
    }

    // Line by line: entry n moves line n.
    start_scene();
    solid_tile(1, 5);
    put_entry(kPlaneB, 64, 2, 3, 0x2001);
    nd_machine.reg[11] = 3;
    for (int n = 0; n < kNdHeight; ++n) put_hscroll(n, 1, n);
    nd_run_frame(ND_DRAW);
    for (int n = 24; n < 32; ++n) {
        EXPECT_EQ(nd_pix[n][16 + n - 1], 0x3F) << n;
        EXPECT_EQ(nd_pix[n][16 + n], 0x15) << n;
        EXPECT_EQ(nd_lb[n].hs, n) << n;
    }
}

TEST_F(Renderer, PlaneSizeCodes)
{
    // Size code 2 is the unused one; it falls to 32 cells like code 0.
    struct Case {
        int code;
        int cells;
    };
    for (const Case& c : {Case{0, 32}, Case{1, 64}, Case{2, 32}, Case{3, 128}}) {
        start_scene();
        nd_machine.reg[16] = static_cast<uint8_t>(c.code | c.code << 4);
        solid_tile(1, 5);
        put_entry(kPlaneB, c.cells, 0, 0, 0x2001);
        nd_machine.vsram[1] = 248;   // lines 8-15 show plane rows 256-263
        nd_run_frame(ND_DRAW);
        EXPECT_EQ(nd_lb[0].pw, c.cells) << c.code;
        EXPECT_EQ(nd_lb[0].ph, c.cells) << c.code;
        EXPECT_EQ(nd_la[0].pw, c.cells) << c.code;
        EXPECT_EQ(nd_pix[8][256] == 0x15, c.cells == 32) << "the plane repeats after 256 pixels only at 32 cells, code " << c.code;
        EXPECT_EQ(nd_pix[8][0] == 0x15, c.cells == 32) << "and after 256 lines, code " << c.code;
    }
}

TEST_F(Renderer, WindowCoverage)
{
    struct Case {
        int reg17, reg18;
        int line, x;
        bool window;
    };
    const Case cases[] = {
        {0x00, 0x83, 23, 100, false}, {0x00, 0x83, 24, 100, true},  {0x00, 0x83, 223, 0, true},
        {0x00, 0x03, 0, 319, true},   {0x00, 0x03, 23, 100, true},  {0x00, 0x03, 24, 100, false},
        {0x05, 0x00, 100, 79, true},  {0x05, 0x00, 100, 80, false}, {0x85, 0x00, 100, 79, false},
        {0x85, 0x00, 100, 80, true},  {0x85, 0x00, 100, 319, true}, {0x1F, 0x00, 100, 319, true},
        {0x00, 0x00, 0, 0, false},    {0x85, 0x83, 30, 0, true},   // inside the vertical range: the whole line
    };
    for (const Case& c : cases) {
        start_scene();
        fill_plane(kPlaneA, 64, 32, 0x4002);   // palette 2
        fill_plane(kWindow, 64, 32, 0x6003);   // palette 3
        fill_plane(kPlaneB, 64, 32, 0x2001);
        solid_tile(1, 1);
        solid_tile(2, 2);
        solid_tile(3, 3);
        nd_machine.reg[17] = static_cast<uint8_t>(c.reg17);
        nd_machine.reg[18] = static_cast<uint8_t>(c.reg18);
        nd_run_frame(ND_DRAW);
        EXPECT_EQ(nd_pix[c.line][c.x], c.window ? 0x33 : 0x22)
            << std::hex << "17=" << c.reg17 << " 18=" << c.reg18 << std::dec << " at " << c.x << "," << c.line;
        nd_run_frame(ND_DRAW_NO_WINDOW);
        EXPECT_EQ(nd_pix[c.line][c.x], c.window ? 0x11 : 0x22) << "without the window plane, plane B shows through";
    }
}

TEST_F(Renderer, SpritesPerLineAndOverlap)
{
    for (int t = 1; t <= 15; ++t) solid_tile(t, t);
    // 21 sprites of 1 x 1 cells on lines 50-57, 12 pixels apart; sprite 21 is not drawn.
    for (int k = 0; k < 21; ++k) put_sprite(k, 50, 12 * k, 0x0, k + 1, 0x0000 | ((k % 15) + 1));
    // Sprites 21 and 22 on lines 100-107 at one place: the earlier in the list shows.
    put_sprite(20, 50, 12 * 20, 0x0, 21, 1);
    put_sprite(21, 100, 40, 0x0, 22, 0x0005);
    put_sprite(22, 100, 40, 0x0, 23, 0x0006);
    // Sprite 23's left half is transparent, so sprite 24 shows through it.
    half_tile(16, 7);
    put_sprite(23, 150, 40, 0x0, 24, 0x0010);
    put_sprite(24, 150, 40, 0x0, 0, 0x0008);
    nd_run_frame(ND_DRAW);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(nd_pix[53][12 * k + 4], (k % 15) + 1) << "sprite " << k;
    EXPECT_EQ(nd_pix[53][12 * 20 + 4], 0x3F) << "the 21st sprite of a line";
    EXPECT_EQ(nd_pix[103][44], 5);
    EXPECT_EQ(nd_pix[153][41], 8) << "through the transparent half";
    EXPECT_EQ(nd_pix[153][45], 7);
    EXPECT_EQ(nd_pix[158][45], 0x3F) << "below the sprites";

    // Moving the first ten sprites off the line frees their places for the 21st.
    for (int k = 0; k < 10; ++k) put_sprite(k, 10, 12 * k, 0x0, k + 1, 1);
    nd_run_frame(ND_DRAW);
    EXPECT_EQ(nd_pix[53][12 * 20 + 4], 1);
}

TEST_F(Renderer, SpriteListWalk)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> links;   // entry, link
        int count;
    };
    const Case cases[] = {
        {"entry 0 alone", {{0, 0}}, 1},
        {"along the links", {{0, 5}, {5, 2}, {2, 0}}, 3},
        {"a loop stops at 80", {{0, 1}, {1, 0x81}}, 80},   // link bits 0-6 only: 0x81 is entry 1
    };
    for (const Case& c : cases) {
        start_scene();
        for (const auto& l : c.links) nd_machine.vram[kSprites + 8 * l.first + 3] = static_cast<uint8_t>(l.second);
        NdSprite list[kNdSpriteEntries];
        EXPECT_EQ(nd_sprites(list), c.count) << c.what;
    }
    start_scene();
    put_sprite(0, -3, 300, 0xE, 0, 0xFFFF);
    nd_machine.vram[kSprites] |= 0xFC;   // bits 10-15 of the y word are not part of it
    nd_machine.vram[kSprites + 6] |= 0xFE;
    NdSprite list[kNdSpriteEntries];
    ASSERT_EQ(nd_sprites(list), 1);
    EXPECT_EQ(list[0].y, -3);
    EXPECT_EQ(list[0].x, 300);
    EXPECT_EQ(list[0].w, 4);
    EXPECT_EQ(list[0].h, 3);
    EXPECT_EQ(list[0].tile, 0xFFFF);
}

TEST_F(Renderer, SpriteFlipsMirrorCellsAndPixels)
{
    // A 2 x 2 sprite from tiles 4-7, column by column: (0,0) 4, (0,1) 5, (1,0) 6, (1,1) 7; each tile
    // has one marked pixel at its top left.
    for (int t = 4; t < 8; ++t) {
        solid_tile(t, t);
        set_tile_pixel(t, 0, 0, 15);
    }
    struct Case {
        unsigned flips;
        int top_left_tile;
        int mark_x, mark_y;   // where the top-left tile's marked pixel shows, in the sprite
    };
    const Case cases[] = {{0, 4, 0, 0}, {0x0800, 6, 7, 0}, {0x1000, 5, 0, 7}, {0x1800, 7, 7, 7}};
    for (const Case& c : cases) {
        put_sprite(0, 20, 20, 0x5, 0, c.flips | 4);
        nd_run_frame(ND_DRAW);
        EXPECT_EQ(nd_pix[20 + 3][20 + 3], c.top_left_tile) << std::hex << c.flips;
        EXPECT_EQ(nd_pix[20 + c.mark_y][20 + c.mark_x], 15) << std::hex << c.flips;
    }
}

TEST_F(Renderer, Priorities)
{
    enum { None, Low, High };
    struct Case {
        int sprite, a, b;
        int shows;   // palette line of the winner: 0 sprite, 2 plane A, 1 plane B, -1 backdrop
    };
    const Case cases[] = {
        {None, None, None, -1}, {Low, Low, Low, 0},  {Low, High, Low, 2}, {Low, Low, High, 1},
        {High, High, High, 0},  {None, Low, High, 1}, {None, High, High, 2}, {High, None, None, 0},
        {Low, None, None, 0},   {None, None, Low, 1},
    };
    for (const Case& c : cases) {
        start_scene();
        solid_tile(1, 9);
        if (c.a != None) put_entry(kPlaneA, 64, 0, 0, 0x4001 | (c.a == High ? 0x8000 : 0));
        if (c.b != None) put_entry(kPlaneB, 64, 0, 0, 0x2001 | (c.b == High ? 0x8000 : 0));
        if (c.sprite != None) put_sprite(0, 0, 0, 0x0, 0, 0x0001 | (c.sprite == High ? 0x8000 : 0));
        nd_run_frame(ND_DRAW);
        EXPECT_EQ(nd_pix[4][4], c.shows < 0 ? 0x3F : c.shows * 16 + 9) << c.sprite << c.a << c.b;
        EXPECT_EQ(nd_lb_pix[4][4], c.b != None ? 0x19 : 0) << "plane B's own pixel whatever is above it";
    }
}

TEST_F(Renderer, DisplayOffShowsTheBackdropAndKeepsTheLineRecords)
{
    fill_plane(kPlaneB, 64, 32, 0x2001);
    solid_tile(1, 4);
    put_hscroll(0, 0, 12);
    nd_run_frame(ND_DRAW);
    static uint8_t lb_before[kNdHeight][kNdWidth];
    std::memcpy(lb_before, nd_lb_pix, sizeof lb_before);
    const NdPlaneLine la = nd_la[100], lb = nd_lb[100];
    nd_machine.reg[1] = 0x04;
    nd_machine.reg[7] = 0x2A;
    put_hscroll(0, 0, 40);
    nd_run_frame(ND_DRAW);
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 0; x < kNdWidth; ++x) ASSERT_EQ(nd_pix[y][x], 0x2A) << x << "," << y;
    EXPECT_EQ(std::memcmp(lb_before, nd_lb_pix, sizeof lb_before), 0);
    EXPECT_EQ(nd_la[100].hs, la.hs);
    EXPECT_EQ(nd_lb[100].nt, lb.nt);
}

TEST_F(Renderer, NarrowLines)
{
    fill_plane(kPlaneB, 64, 32, 0x2001);
    solid_tile(1, 4);
    nd_machine.reg[12] = 0x00;
    // The window's rows are 32 cells and its table may start at any 2 KB; the sprite table at any 512 bytes.
    nd_machine.reg[3] = 0x2E;
    nd_machine.reg[18] = 0x01;
    solid_tile(2, 6);
    put_vram16(0xB800 + 2 * 32 * 0 + 2 * 31, 0x6002);   // row 0, cell 31
    nd_machine.reg[5] = 0x55;
    solid_tile(3, 7);
    put_sprite_at(0xAA00, 0, 100, 250, 0x0, 0, 0x0003);   // half of it past column 255
    nd_run_frame(ND_DRAW);
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 256; x < kNdWidth; ++x) {
            ASSERT_EQ(nd_pix[y][x], 0) << x << "," << y;
            ASSERT_EQ(nd_lb_pix[y][x], 0) << x << "," << y;
        }
    EXPECT_EQ(nd_pix[10][255], 0x14);
    EXPECT_EQ(nd_pix[3][250], 0x36) << "window row 0, cell 31";
    EXPECT_EQ(nd_pix[3][247], 0x14);
    EXPECT_EQ(nd_pix[103][255], 7);
}

TEST(ColourConversion, EightLevelsPerChannel)
{
    struct Case {
        unsigned word;
        uint32_t rgb;
    };
    const Case cases[] = {
        {0x0000, 0x000000}, {0x0EEE, 0xFFFFFF}, {0x0002, 0x340000}, {0x0020, 0x003400}, {0x0200, 0x000034},
        {0x0E00, 0x0000FF}, {0x00A4, 0x57AC00}, {0x0446, 0x745757}, {0xF111, 0x000000},   // odd bits ignored
    };
    for (const Case& c : cases) EXPECT_EQ(nd_col(c.word), c.rgb) << std::hex << c.word;
}

}  // namespace

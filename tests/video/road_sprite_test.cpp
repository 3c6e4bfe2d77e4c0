// The road (background fill, two roads merged by the mode) and the sprite list.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Road graphics rows 10..13 hold one value across the row (0, 1, 2, 3); road 1 has the same at
// rows 266..269. A value-3 row reads 7 in columns 248..255.
constexpr int kRowOf[4] = {10, 11, 12, 13};

class Road : public testing::Test {
protected:
    void SetUp() override
    {
        vt::reset_board();
        vt::distinct_palette();
        for (int v = 0; v < 4; v++) {
            vt::fill_road_rom_row(kRowOf[v], v);
            vt::fill_road_rom_row(256 + kRowOf[v], v);
        }
        vrc_video_init();
        for (int y = 0; y < 224; y++) {
            vt::put_road_line(0, y, 0x800);
            vt::put_road_line(1, y, 0x800);
        }
        // Colour table entries 20..27 (line words of rows 10..13): background group 3 for both roads.
        for (int e = 0; e < 512; e++) vt::put_road_colour(e, 0x0300);
    }
    // Shows on a line the road's graphics row holding value v (3 also gives 7 at road columns
    // 248..255), with road column u0 at frame column 0.
    static void show(int road, int line, int v, int u0, uint16_t extra = 0)
    {
        const uint16_t d = static_cast<uint16_t>(2 * kRowOf[v] | extra);
        vt::put_road_line(road, line, d);
        vt::put_road_pos(road, d & 0x1FF, static_cast<uint16_t>((u0 - 0xA08 + vid::g_xo) & 0xFFFF));
    }
};

// Palette entries of each pixel value (0, 1, 2, 3, 7) with colour table word 0x0300.
constexpr int kRoad0Colour[8] = {0x7F6, 0x7F4, 0x7F2, 0x7C3, 0, 0, 0, 0x7F0};
constexpr int kRoad1Colour[8] = {0x7FE, 0x7FC, 0x7FA, 0x7D3, 0, 0, 0, 0x7F8};

TEST_F(Road, HiddenLinesAreFilledWithTheirBackgroundEntry)
{
    const struct {
        int mode;
        bool hide0, hide1;
        int fill;   // palette entry expected across the line, or -1 when a road is drawn there
    } cases[] = {
        {0, true, false, 0x7C5}, {0, true, true, 0x7C5}, {0, false, true, -1},  {3, false, true, 0x7CA},
        {3, true, false, -1},    {1, true, true, 0x7C5}, {2, true, true, 0x7CA}, {1, true, false, -1},
        {2, false, true, -1},    {1, false, false, -1},
    };
    for (const auto& c : cases) {
        vt::set_road_control(c.mode);
        show(0, 77, 1, 0, c.hide0 ? 0x800 : 0);
        show(1, 77, 1, 0, c.hide1 ? 0x800 : 0);
        // The hidden words' low six bits: 2 x 11 = 22 | 0x800 gives 0x16; use 5 and 10 instead.
        if (c.hide0) vt::put_road_line(0, 77, 0x805);
        if (c.hide1) vt::put_road_line(1, 77, 0x80A);
        const auto f = vt::render();
        for (int x : {0, 100, 319}) {
            if (c.fill >= 0) EXPECT_EQ(vt::px(f, x, 77), vt::col(c.fill)) << "mode " << c.mode << " column " << x;
            else EXPECT_NE(vt::px(f, x, 77), vt::col(0x7C5)) << "mode " << c.mode << " column " << x;
        }
    }
}

TEST_F(Road, ModeZeroShowsTilesOverTheFillAndRoadBelow)
{
    vt::fill_tile(32 * 9 + 1, 4);   // group 9, value 4: entry 76
    vrc_video_init();
    vt::put_text_word(0xE98, 0);
    for (int r = 0; r < 32; r++) vt::put_tile_word(0, r, 30, 32 * 9 + 1);   // plane columns 240..247
    vrc_video_set_margin(64);
    for (int y = 0; y < 224; y++) {
        if (y < 100) vt::put_road_line(0, y, static_cast<uint16_t>(0x800 | (y & 0x3F)));
        else show(0, y, 2, 0);
    }
    const auto f = vt::render();
    // Plane column 240 is at frame column 240 - 192 + 64 = 112.
    EXPECT_EQ(vt::px(f, 112, 50), vt::col(76));
    EXPECT_EQ(vt::px(f, 0, 50), vt::col(0x7C0 + 50));
    EXPECT_EQ(vt::px(f, 447, 99), vt::col(0x7C0 + (99 & 0x3F)));
    for (int x : {0, 112, 300, 447}) EXPECT_EQ(vt::px(f, x, 150), vt::col(0x7F2)) << "column " << x;
}

TEST_F(Road, ModesOneAndTwoMergeByThePriorityTable)
{
    // Road 1 wins for these of its pixel values, by road 0's pixel value (0, 1, 2, 3, 7).
    const struct {
        int mode, a;
        std::vector<int> road1_wins;
    } cases[] = {
        {1, 0, {7}}, {1, 1, {0, 7}}, {1, 2, {0, 7}}, {1, 3, {0, 1, 2, 7}}, {1, 7, {}},
        {2, 0, {0, 7}}, {2, 1, {0, 7}}, {2, 2, {0, 7}}, {2, 3, {0, 1, 2, 3, 7}}, {2, 7, {7}},
    };
    for (const auto& c : cases) {
        for (int b : {0, 1, 2, 3, 7}) {
            vt::set_road_control(c.mode);
            // At frame column 10 each road shows road column 250 (marked) for 7, else column 100.
            show(0, 60, c.a == 7 ? 3 : c.a, (c.a == 7 ? 250 : 100) - 10);
            show(1, 60, b == 7 ? 3 : b, (b == 7 ? 250 : 100) - 10);
            const auto f = vt::render();
            bool wins = false;
            for (int w : c.road1_wins) wins |= w == b;
            const int entry = wins ? kRoad1Colour[b] : kRoad0Colour[c.a];
            EXPECT_EQ(vt::px(f, 10, 60), vt::col(entry)) << "mode " << c.mode << " road 0 pixel " << c.a << " road 1 pixel " << b;
        }
    }
}

TEST_F(Road, ColourTableBitsSelectEachPixelsEntry)
{
    const struct {
        int road, v;
        uint16_t colour_word, extra;
        int entry;
    } cases[] = {
        {0, 0, 0x0001, 0, 0x7F7}, {0, 0, 0x00FE, 0, 0x7F6}, {0, 1, 0x0002, 0, 0x7F5}, {0, 2, 0x0004, 0, 0x7F3},
        {0, 3, 0x2A00, 0, 0x7CA}, {0, 3, 0x2A01, 0x200, 0x7F7}, {1, 0, 0x0010, 0, 0x7FF}, {1, 0, 0x00EF, 0, 0x7FE},
        {1, 1, 0x0020, 0, 0x7FD}, {1, 2, 0x0040, 0, 0x7FB},     {1, 3, 0x0F00, 0, 0x7DF}, {1, 3, 0x0F00, 0x200, 0x7FE},
    };
    for (const auto& c : cases) {
        vt::set_road_control(c.road == 0 ? 0 : 3);
        show(c.road, 30, c.v, 0, c.extra);
        vt::put_road_colour((2 * kRowOf[c.v] | c.extra) & 0x1FF, c.colour_word);
        const auto f = vt::render();
        EXPECT_EQ(vt::px(f, 5, 30), vt::col(c.entry)) << "road " << c.road << " value " << c.v << std::hex
                                                        << " colour word " << c.colour_word;
        vt::put_road_colour((2 * kRowOf[c.v] | c.extra) & 0x1FF, 0x0300);
    }
    // Pixel 7 takes bit 3 (road 0) or bit 7 (road 1).
    vt::set_road_control(0);
    show(0, 30, 3, 0);
    vt::put_road_colour(2 * kRowOf[3], 0x0008);
    auto f = vt::render();
    EXPECT_EQ(vt::px(f, 250, 30), vt::col(0x7F1));
    vt::set_road_control(3);
    show(1, 30, 3, 0);
    vt::put_road_colour(2 * kRowOf[3], 0x0080);
    f = vt::render();
    EXPECT_EQ(vt::px(f, 250, 30), vt::col(0x7F9));
}

TEST_F(Road, ColumnsBeyondTheGraphicsShowTheBackground)
{
    vt::set_road_control(0);
    show(0, 40, 1, 4000);
    auto f = vt::render();
    for (int x = 0; x < 96; x++) ASSERT_EQ(vt::px(f, x, 40), vt::col(0x7C3)) << "column " << x;
    EXPECT_EQ(vt::px(f, 96, 40), vt::col(0x7F4)) << "road column 0";
    EXPECT_EQ(vt::px(f, 319, 40), vt::col(0x7F4));
    // Road column 512 onward is background again; with a margin the same road column moves right.
    vrc_video_set_margin(100);
    show(0, 40, 1, 4000 - 100);
    f = vt::render();
    EXPECT_EQ(vt::px(f, 195, 40), vt::col(0x7C3));
    EXPECT_EQ(vt::px(f, 196, 40), vt::col(0x7F4));
    show(0, 40, 1, 0);
    f = vt::render();
    EXPECT_EQ(vt::px(f, 511, 40), vt::col(0x7F4));
    EXPECT_EQ(vt::px(f, 512, 40), vt::col(0x7C3));
}

class Sprites : public Road {
protected:
    static constexpr unsigned kData = 0x1000;
    // Source rows of 8 pixels: row r, pixel i has value 1 + (r + i) % 14. Returns the pitch.
    static int put_rows(int bank, unsigned at, int rows, int width = 8)
    {
        int pitch = 0;
        for (int r = 0; r < rows; r++) {
            std::vector<int> p;
            for (int i = 0; i < width; i++) p.push_back(1 + (r + i) % 14);
            pitch = vt::put_sprite_row(bank, at + r * (width / 4 + 1), p);
        }
        return pitch;
    }
    static uint16_t words2(bool flip, int pitch) { return static_cast<uint16_t>((flip ? 0x100 : 0) | (pitch & 0xFF)); }
    // Source row shown on a line at frame columns x..x+7, or -1 when none matches.
    static int source_row(const std::vector<uint32_t>& f, int x, int y, int colour)
    {
        for (int r = 0; r < 64; r++) {
            bool all = true;
            for (int i = 0; i < 8 && all; i++) all = vt::px(f, x + i, y) == vt::col(0x400 + 16 * colour + 1 + (r + i) % 14);
            if (all) return r;
        }
        return -1;
    }
    void SetUp() override
    {
        Road::SetUp();
        vt::set_road_control(0);
    }
};

TEST_F(Sprites, VerticalZoomSkipsSourceRows)
{
    const int pitch = put_rows(2, kData, 40);
    const struct {
        int vz;
        std::vector<int> rows;
    } cases[] = {{0, {0, 1, 2, 3, 4, 5}}, {16, {0, 2, 3, 5, 6, 8}}, {31, {0, 2, 4, 6, 8, 10}}};
    for (const auto& c : cases) {
        const uint16_t w[6] = {static_cast<uint16_t>(20 << 8 | 10), 184 + 40, words2(false, pitch),
                               static_cast<uint16_t>(kData - pitch), 0x0200 | 7,
                               static_cast<uint16_t>(c.vz << 5)};
        vt::put_sprite(0, w);
        const auto f = vt::render();
        for (size_t i = 0; i < c.rows.size(); i++) {
            EXPECT_EQ(source_row(f, 40, 10 + static_cast<int>(i), 7), c.rows[i]) << "vz " << c.vz << " line " << 10 + i;
        }
        EXPECT_EQ(vt::px(f, 40, 9), vt::col(0x7C0));
        EXPECT_EQ(vt::px(f, 40, 20), vt::col(0x7C0)) << "bottom line is exclusive";
        EXPECT_EQ(vt::px(f, 48, 10), vt::col(0x7C0)) << "the row ends at its 15";
    }
}

TEST_F(Sprites, HorizontalZoomDropsPixelsEvenly)
{
    std::vector<int> row;
    for (int i = 0; i < 64; i++) row.push_back(1 + i % 14);
    vt::put_sprite_row(0, kData, row);
    const struct {
        int hz;
        std::vector<int> shown;   // source pixel drawn at frame columns 0, 1, ...
        int width;
    } cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7}, 64},
        {31, {1, 3, 5, 7, 9, 11, 13, 15}, 33},
        {16, {0, 1, 2, 4, 5, 6, 8, 9}, 48},
    };
    for (const auto& c : cases) {
        const uint16_t w[6] = {0x0201, 184, 0, static_cast<uint16_t>(kData), 3, static_cast<uint16_t>(c.hz)};
        vt::put_sprite(0, w);
        const auto f = vt::render();
        for (size_t i = 0; i < c.shown.size(); i++) {
            EXPECT_EQ(vt::px(f, static_cast<int>(i), 1), vt::col(0x400 + 3 * 16 + 1 + c.shown[i] % 14))
                << "hz " << c.hz << " column " << i;
        }
        EXPECT_NE(vt::px(f, c.width - 1, 1), vt::col(0x7C0)) << "hz " << c.hz;
        EXPECT_EQ(vt::px(f, c.width, 1), vt::col(0x7C0)) << "hz " << c.hz;
    }
}

TEST_F(Sprites, FlippedRowsRunDownwardFromTheLowNibble)
{
    vt::put_sprite_gfx(1, 0x200, 0xF123);
    vt::put_sprite_gfx(1, 0x201, 0x4567);
    vt::put_sprite_gfx(1, 0x202, 0x89AB);
    const uint16_t w[6] = {0x0100, 184, 0x0100, 0x202, 0x0100 | 2, 0};
    vt::put_sprite(0, w);
    const auto f = vt::render();
    const int expect[11] = {0xB, 0xA, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 11; i++) EXPECT_EQ(vt::px(f, i, 0), vt::col(0x400 + 2 * 16 + expect[i])) << "column " << i;
    EXPECT_EQ(vt::px(f, 11, 0), vt::col(0x7C0));
    EXPECT_EQ(vt::sprite_ram_word(0, 7), 0x200) << "the last word read";
}

TEST_F(Sprites, PlacementFollowsTheMargin)
{
    const int pitch = put_rows(0, kData, 1);
    const struct {
        int margin;
        uint16_t x;
        int column;   // -1: not on screen
    } cases[] = {{0, 184, 0}, {64, 184, 64}, {128, 600, 544}, {64, 600, -1}, {0, 600, -1}, {0, 184 + 512, 0}, {128, 184 + 4096, 128}};
    for (const auto& c : cases) {
        vrc_video_set_margin(c.margin);
        const uint16_t w[6] = {0x0100, c.x, words2(false, pitch), static_cast<uint16_t>(kData - pitch), 4, 0};
        vt::put_sprite(0, w);
        const auto f = vt::render();
        int found = -1;
        for (int x = 0; x < vrc_video_width() && found < 0; x++)
            if (vt::px(f, x, 0) != vt::col(0x7C0)) found = x;
        EXPECT_EQ(found, c.column) << "margin " << c.margin << " x " << c.x;
    }
}

TEST_F(Sprites, ListEndsAtBit15AndExtraSpritesLieOnTop)
{
    const int pitch = put_rows(0, kData, 4);
    const uint16_t a[6] = {0x0400, 184, words2(false, pitch), static_cast<uint16_t>(kData - pitch), 5, 0};
    const uint16_t b[6] = {0x0400, 188, words2(false, pitch), static_cast<uint16_t>(kData - pitch), 6, 0};
    vt::put_sprite(0, a);
    vt::put_sprite(1, b);
    auto f = vt::render();
    EXPECT_EQ(vt::px(f, 2, 0), vt::col(0x400 + 5 * 16 + 3));
    EXPECT_EQ(vt::px(f, 4, 0), vt::col(0x400 + 6 * 16 + 1)) << "the later entry overwrites";
    const uint16_t end[6] = {0, 0, 0x8000, 0, 0, 0};
    vt::put_sprite(0, end);
    std::copy(a, a + 6, vrc_video_extra_sprites[0]);
    vrc_video_extra_sprites[0][1] = 190;
    vrc_video_nextra = 1;
    f = vt::render();
    EXPECT_EQ(vt::px(f, 4, 0), vt::col(0x7C0)) << "entry 1 lies after the end of the list";
    EXPECT_EQ(vt::px(f, 6, 0), vt::col(0x400 + 5 * 16 + 1)) << "the extra sprite is drawn";
    vt::put_sprite(0, b);
    vrc_video_nextra = 100;   // more than there are: the four entries at most
    f = vt::render();
    EXPECT_EQ(vt::px(f, 6, 0), vt::col(0x400 + 5 * 16 + 1)) << "the extra sprite over entry 1";
}

TEST_F(Sprites, PlayersBikeIsLeftOutWhileHidden)
{
    const int pitch = put_rows(0, kData, 16);
    const struct {
        int bottom, x;
        bool left_out;
    } cases[] = {{200, 300, true}, {190, 264, true}, {224, 424, true}, {189, 300, false}, {200, 263, false}, {200, 425, false}};
    for (const auto& c : cases) {
        vrc_video_hide_player = 1;
        const uint16_t w[6] = {static_cast<uint16_t>(c.bottom << 8 | (c.bottom - 4)), static_cast<uint16_t>(c.x),
                               words2(false, pitch), static_cast<uint16_t>(kData - pitch), 4, 0x0060};
        vt::put_sprite(0, w);
        vt::put_sprite(1, w);
        std::copy(w, w + 6, vrc_video_extra_sprites[0]);
        vrc_video_extra_sprites[0][4] = 5;
        const uint16_t marker = 0xABCD;
        M[mem::kSpriteRam + 14] = marker >> 8;
        M[mem::kSpriteRam + 15] = marker & 0xFF;
        vrc_video_nextra = 0;
        auto f = vt::render();
        const int col = c.x - 184, line = std::min(c.bottom - 1, 223);
        const bool on_screen = col >= 0 && col < 320;
        if (on_screen) {
            EXPECT_EQ(vt::px(f, col, line) == vt::col(0x7C0), c.left_out) << "bottom " << c.bottom << " x " << c.x;
        }
        EXPECT_EQ(vt::sprite_ram_word(0, 7) == marker, c.left_out) << "write-back, bottom " << c.bottom << " x " << c.x;
        EXPECT_EQ(vt::sprite_ram_word(0, 5), c.left_out ? 0x0060 : 0x0060 | (12 << 10));
        vrc_video_nextra = 1;
        f = vt::render();
        if (on_screen) {
            EXPECT_EQ(vt::px(f, col, line), vt::col(0x400 + 5 * 16 + 1 + 3)) << "the extra sprite is drawn, its last line from source row 3";
        }
    }
}

TEST_F(Sprites, WriteBackHoldsTheZoomAccumulatorAndTheLastWord)
{
    const int pitch = put_rows(0, kData, 64);
    const struct {
        int top, bottom, vz;
        unsigned k;
        unsigned rows;   // source rows advanced by the last line
        int last_line;
    } cases[] = {
        {10, 30, 3, 28, 21, 29},      // 60 = 32 + 28: one extra row
        {200, 250, 3, 22, 54, 223},   // lines past 223 count for the accumulator, not for the last word
        {10, 11, 31, 31, 1, 10},
        {0, 40, 16, 0, 60, 39},
    };
    for (const auto& c : cases) {
        const uint16_t w5 = static_cast<uint16_t>(0xFC00 | c.vz << 5 | 7);
        const uint16_t w[6] = {static_cast<uint16_t>(c.bottom << 8 | c.top), 184, words2(false, pitch),
                               static_cast<uint16_t>(kData - pitch), 4, w5};
        vt::put_sprite(0, w);
        vt::render();
        EXPECT_EQ(vt::sprite_ram_word(0, 5), (w5 & 0x3FF) | c.k << 10) << "lines " << c.top << ".." << c.bottom;
        EXPECT_EQ(vt::sprite_ram_word(0, 1), 184) << "words 0-4 are not written";
        // The last line drawn: the word holding its 15, pitch - 1 words into its row.
        if (c.bottom <= 224) {
            EXPECT_EQ(vt::sprite_ram_word(0, 7), kData - pitch + c.rows * pitch + pitch - 1) << "lines " << c.top << ".." << c.bottom;
        }
    }
    // Rendering again writes the same words.
    const uint16_t w[6] = {static_cast<uint16_t>(30 << 8 | 10), 184, words2(false, pitch),
                           static_cast<uint16_t>(kData - pitch), 4, static_cast<uint16_t>(3 << 5)};
    vt::put_sprite(0, w);
    vt::render();
    const uint16_t w5 = vt::sprite_ram_word(0, 5), w7 = vt::sprite_ram_word(0, 7);
    vt::render();
    EXPECT_EQ(vt::sprite_ram_word(0, 5), w5);
    EXPECT_EQ(vt::sprite_ram_word(0, 7), w7);
}

TEST_F(Sprites, HiddenOrEmptySpritesWriteOnlyTheirAddress)
{
    const struct {
        uint16_t w0, w2;
    } cases[] = {{0x2010, 0x4000}, {0x1010, 0}, {0x0F10, 0}};
    for (const auto& c : cases) {
        const uint16_t w[6] = {c.w0, 184, c.w2, 0x4321, 4, 0x0123};
        vt::put_sprite(0, w);
        M[mem::kSpriteRam + 10] = 0x55;
        M[mem::kSpriteRam + 11] = 0x66;
        const auto f = vt::render();
        EXPECT_EQ(vt::sprite_ram_word(0, 7), 0x4321);
        EXPECT_EQ(vt::sprite_ram_word(0, 5), 0x5566) << "word 5 untouched";
        EXPECT_EQ(vt::px(f, 0, 16), vt::col(0x7C0));
    }
}

TEST_F(Sprites, RowsEndAfter512WordsOrAtColumn511)
{
    // No 15 anywhere: a row without zoom takes 512 words; with hz 16 three columns per word reach
    // 1023 = 512 + 511 columns after 341 words.
    const struct {
        int hz;
        unsigned words;
    } cases[] = {{0, 512}, {16, 341}};
    for (const auto& c : cases) {
        const uint16_t w[6] = {0x0100, 184, 0, 0x0100, 4, static_cast<uint16_t>(c.hz)};
        vt::put_sprite(0, w);
        vt::render();
        EXPECT_EQ(vt::sprite_ram_word(0, 7), 0x0100 + c.words - 1) << "hz " << c.hz;
    }
    // The bank wraps at 64K words.
    const uint16_t w[6] = {0x0100, 184, 0, 0xFFF0, 4, 0};
    vt::put_sprite(0, w);
    vt::render();
    EXPECT_EQ(vt::sprite_ram_word(0, 7), (0xFFF0 + 511) & 0xFFFF);
    // Rows of many lines running far past the right edge: the last word is that of line 223's row,
    // one word further on per line.
    const uint16_t tall[6] = {250 << 8 | 200, 184, 1, 0x0100, 4, 0};
    vt::put_sprite(0, tall);
    vt::render();
    EXPECT_EQ(vt::sprite_ram_word(0, 7), 0x0100 + 24 + 511);
}

TEST_F(Sprites, RowsWrapAroundTheirBank)
{
    // With hz 8 a row of transparent words takes 146 words and ends on the line at column 454 of the
    // widest view. Rows of bank 1 whose last word lies across either end of the bank draw the bank's
    // own word there (value 1), not the neighbouring bank's (value 2).
    vrc_video_set_margin(128);
    for (unsigned i = 0; i < 0x10000; i++) vt::put_sprite_gfx(1, i, 0);
    vt::put_sprite_gfx(1, 0x0000, 0x1111);
    vt::put_sprite_gfx(1, 0xFFFF, 0x1111);
    vt::put_sprite_gfx(2, 0x0000, 0x2222);
    vt::put_sprite_gfx(0, 0xFFFF, 0x2222);
    const struct {
        bool flip;
        uint16_t at;
    } cases[] = {{false, 0x10000 - 145}, {true, 144}};
    for (const auto& c : cases) {
        const uint16_t w[6] = {0x0100, 0, words2(c.flip, 0), c.at, 0x0104, 8};
        vt::put_sprite(0, w);
        const auto f = vt::render();
        EXPECT_EQ(vt::px(f, 454, 0), vt::col(0x400 + 16 * 4 + 1)) << (c.flip ? "flipped" : "unflipped");
        EXPECT_EQ(vt::px(f, 455, 0), vt::col(0x7C0)) << (c.flip ? "flipped" : "unflipped");
    }
}

TEST_F(Sprites, LinesBelowTheScreenAreNotDrawn)
{
    const int pitch = put_rows(0, kData, 40);
    const uint16_t w[6] = {static_cast<uint16_t>(250 << 8 | 215), 184, words2(false, pitch),
                           static_cast<uint16_t>(kData - pitch), 4, 0};
    vt::put_sprite(0, w);
    const auto f = vt::render();
    EXPECT_EQ(source_row(f, 0, 215, 4), 0);
    EXPECT_EQ(source_row(f, 0, 223, 4), 8);
    EXPECT_EQ(vt::sprite_ram_word(0, 7), kData - pitch + 9 * pitch + pitch - 1);
}

}  // namespace

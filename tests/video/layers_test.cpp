// Tile layers, text layer and composition.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// Tiles 32g + 28 (g = 0..127) are coded by column: value c + 1 at column c, 0 at column 7. Tiles 32g + 29
// are coded by row the same way. The colour group of both is g, so a pixel tells its plane position;
// tile 0 and the font's characters stay free.
constexpr int kColumnCoded = 0;
constexpr int kRowCoded = 1;

void make_coded_tiles(void)
{
    for (int g = 0; g < 128; g++) {
        for (int r = 0; r < 8; r++) {
            for (int c = 0; c < 8; c++) {
                vt::set_tile_pixel(32 * g + 28, r, c, c == 7 ? 0 : c + 1);
                vt::set_tile_pixel(32 * g + 29, r, c, r == 7 ? 0 : r + 1);
            }
        }
    }
}

// Four pages from `first`, as a plane with page word (first+3, first+2, first+1, first): column-coded
// tiles carry the plane's tile column, row-coded ones its tile row.
void fill_plane(int first, int coding, uint16_t priority = 0)
{
    for (int q = 0; q < 4; q++) {
        for (int row = 0; row < 32; row++) {
            for (int col = 0; col < 64; col++) {
                const int plane_col = col + 64 * (q & 1), plane_row = row + 32 * (q >> 1);
                const int tile = coding == kColumnCoded ? 32 * plane_col + 28 : 32 * (plane_row & 127) + 29;
                vt::put_tile_word(first + q, row, col, static_cast<uint16_t>(tile | priority));
            }
        }
    }
}

uint16_t page_word(int first)
{
    return static_cast<uint16_t>(first | (first + 1) << 4 | (first + 2) << 8 | (first + 3) << 12);
}

// The colour a coded plane shows at a plane column (column-coded) or plane row (row-coded).
uint32_t coded_colour(int pos)
{
    pos &= 0x3FF;
    return (pos & 7) == 7 ? vt::col(0x7C0) : vt::col((pos >> 3) * 8 + (pos & 7) + 1);
}

// Layer control words in text RAM: page 0xE80, vertical 0xE90, horizontal 0xE98; set 0..3.
void set_page(int set, uint16_t w) { vt::put_text_word(0xE80 + 2 * set, w); }
void set_ys(int set, uint16_t w) { vt::put_text_word(0xE90 + 2 * set, w); }
void set_xs(int set, uint16_t w) { vt::put_text_word(0xE98 + 2 * set, w); }
void set_row_word(int layer, int row, uint16_t w) { vt::put_text_word(0xF80 + 0x40 * layer + 2 * row, w); }
void set_column_word(int layer, int n, uint16_t w) { vt::put_text_word(0xF00 + 0x40 * layer + 2 * n, w); }

class Layers : public testing::Test {
protected:
    void SetUp() override
    {
        vt::reset_board();
        vt::distinct_palette();
        make_coded_tiles();
        vrc_video_init();
        // Layer 1 stays on empty pages 8..11 unless a test gives it a plane.
        set_page(1, page_word(8));
        set_page(3, page_word(8));
        // Every road line hidden with background entry 0x7C0.
        for (int y = 0; y < 224; y++) {
            vt::put_road_line(0, y, 0x800);
            vt::put_road_line(1, y, 0x800);
        }
    }
};

struct PlacementCase {
    int margin;
    uint16_t x;
    int column;   // frame column
    int plane;    // plane column expected there, then +1 per column for 8 columns, or -1 mirrored
    int dir;
};

TEST_F(Layers, HorizontalScrollPlacesPlaneColumnsAndMirrorsTheRightMargin)
{
    fill_plane(0, kColumnCoded);
    set_page(0, page_word(0));
    const PlacementCase cases[] = {
        {0, 0, 0, 192, 1},       {128, 0, 128, 192, 1},  {128, 0, 0, 64, 1},     {0, 10, 0, 182, 1},
        {0, 0x3FF, 0, 193, 1},   {0, 0x7C00, 0, 192, 1}, {0, 200, 0, 1016, 1},   {64, 0, 200, 328, 1},
        {128, 0, 448, 511, -1},  {128, 0, 568, 391, -1}, {64, 0x39C, 384, 612, 1},
        {64, 0x3CE, 384, 461, -1}, {64, 0x3CE, 406, 439, -1}, {64, 0x3CE, 414, 592, 1}, {32, 0x204, 352, 1020, 1},
    };
    for (const PlacementCase& c : cases) {
        vrc_video_set_margin(c.margin);
        set_xs(0, c.x);
        const auto f = vt::render();
        for (int k = 0; k < 8 && c.column + k < vrc_video_width(); k++) {
            EXPECT_EQ(vt::px(f, c.column + k, 50), coded_colour(c.plane + c.dir * k))
                << "margin " << c.margin << " x " << std::hex << c.x << std::dec << " column " << c.column + k;
        }
    }
}

TEST_F(Layers, RowTableScrollsEachEightLineRow)
{
    fill_plane(0, kColumnCoded);
    set_page(0, page_word(0));
    set_xs(0, 0x8000 | 40);   // per-row scroll: the layer's own x word no longer counts
    set_row_word(0, 3, 8);
    set_row_word(0, 4, 0x3F8);
    const auto f = vt::render();
    EXPECT_EQ(vt::px(f, 0, 23), coded_colour(192));
    EXPECT_EQ(vt::px(f, 0, 24), coded_colour(184));
    EXPECT_EQ(vt::px(f, 0, 31), coded_colour(184));
    EXPECT_EQ(vt::px(f, 0, 32), coded_colour(200));
    EXPECT_EQ(vt::px(f, 0, 40), coded_colour(192));
}

TEST_F(Layers, RowWordBit15SelectsTheAlternateSet)
{
    fill_plane(0, kColumnCoded);
    fill_plane(4, kRowCoded);
    set_page(0, page_word(0));
    set_page(2, page_word(4));
    set_ys(2, 100);
    set_xs(2, 0);
    set_ys(0, 0x8000);   // column scroll on the normal set, which the alternate rows must ignore
    for (int n = 11; n < 32; n++) set_column_word(0, n, 0);
    set_row_word(0, 5, 0x8000);
    const auto f = vt::render();
    for (int y = 40; y < 48; y++) EXPECT_EQ(vt::px(f, 3, y), coded_colour(100 + y)) << "line " << y;
    EXPECT_EQ(vt::px(f, 3, 39), coded_colour(195));
    EXPECT_EQ(vt::px(f, 3, 48), coded_colour(195));
}

TEST_F(Layers, VerticalScrollAndPageQuarters)
{
    fill_plane(0, kRowCoded);
    fill_plane(4, kColumnCoded);
    set_page(0, page_word(0));
    set_ys(0, 0x1F0);
    auto f = vt::render();
    EXPECT_EQ(vt::px(f, 0, 0), coded_colour(0x1F0));
    EXPECT_EQ(vt::px(f, 0, 20), coded_colour((0x1F0 + 20) & 0x1FF)) << "wraps to plane row 4";
    // Bottom-left page (bits 8-11) from the column-coded set for plane rows 256..511.
    set_page(0, 0x0400);
    set_ys(0, 250);
    f = vt::render();
    EXPECT_EQ(vt::px(f, 0, 5), coded_colour(255));
    EXPECT_EQ(vt::px(f, 0, 6), coded_colour(192)) << "plane row 256: page 4, column-coded";
}

TEST_F(Layers, ColumnScrollUsesTheEdgeWordsInTheMargins)
{
    fill_plane(0, kRowCoded);
    set_page(0, page_word(0));
    set_ys(0, 0x8000);
    for (int n = 0; n < 32; n++) set_column_word(0, n, static_cast<uint16_t>(8 * n));
    vrc_video_set_margin(64);
    const auto f = vt::render();
    const struct {
        int column, word;
    } cases[] = {{0, 11}, {63, 11}, {64, 11}, {71, 11}, {72, 12}, {87, 12}, {88, 13}, {375, 30}, {376, 31}, {447, 31}};
    for (const auto& c : cases) {
        EXPECT_EQ(vt::px(f, c.column, 2), coded_colour(8 * c.word + 2)) << "column " << c.column;
    }
}

// Where one sprite pixel shows against each layer it may lie behind.
class Composition : public Layers {
protected:
    static constexpr int kSpriteColour = 5;
    static constexpr int kSpriteValue = 4;
    // A solid 8 x 8 sprite at frame columns 0..7, lines 0..7.
    void sprite(int priority, int colour = kSpriteColour)
    {
        const int words = vt::put_sprite_row(0, 0x100, std::vector<int>(8, kSpriteValue));
        const uint16_t w[6] = {0x0800, 184, static_cast<uint16_t>(0x00), static_cast<uint16_t>(0x100),
                               static_cast<uint16_t>(priority << 6 | colour), 0};
        (void)words;
        vt::put_sprite(0, w);
        vt::put_sprite(1, kEnd);
    }
    static constexpr uint16_t kEnd[6] = {0, 0, 0x8000, 0, 0, 0};
    // A solid tile of value 2 and group 5 under frame columns 0..7, line 0..7 of layer 0 or 1.
    void tile(int layer, int priority)
    {
        vt::fill_tile(32 * 5, 2);
        vrc_video_init();
        const int first = layer == 0 ? 0 : 8;
        vt::put_tile_word(first, 0, 24, static_cast<uint16_t>(32 * 5 | priority << 15));
        set_page(layer, page_word(first));
    }
};

TEST_F(Composition, SpritePriorityAgainstEachLayer)
{
    enum Under { kNone, kBackLow, kBackHigh, kFrontLow, kFrontHigh, kText };
    // shown[under][sprite priority]
    const bool shown[6][4] = {
        {true, true, true, true},    {false, true, true, true},   {false, false, true, true},
        {false, false, true, true},  {false, false, false, true}, {false, false, false, false},
    };
    for (int under = kNone; under <= kText; under++) {
        for (int p = 0; p < 4; p++) {
            SetUp();
            uint32_t layer_colour = 0;
            if (under == kText) {
                vt::fill_tile('#', 5);
                vrc_video_init();
                vt::put_text_cell(0, 24, 0x0300 | '#');
            } else if (under != kNone) {
                tile(under <= kBackHigh ? 1 : 0, under == kBackHigh || under == kFrontHigh);
            }
            sprite(p);
            const auto f = vt::render();
            if (under == kText) layer_colour = vt::col(3 * 8 + 5);
            else if (under == kNone) layer_colour = vt::col(0x7C0);
            else layer_colour = vt::col(5 * 8 + 2);
            const uint32_t expect = shown[under][p] ? vt::col(0x400 + 16 * kSpriteColour + kSpriteValue) : layer_colour;
            EXPECT_EQ(vt::px(f, 3, 3), expect) << "layer " << under << " sprite priority " << p;
            EXPECT_EQ(vt::px(f, 8, 3), vt::col(0x7C0)) << "beside the sprite";
        }
    }
}

TEST_F(Composition, ShadowSpriteShowsTheSecondHalfOfTheEntryUnderneath)
{
    vt::put_palette(0x123, 0x8123);   // bit 15: highlight
    vt::fill_tile(32 * 0x24, 3);       // group 0x24, value 3: palette entry 0x123
    vrc_video_init();
    vt::put_tile_word(0, 0, 24, 32 * 0x24);
    set_page(0, page_word(0));
    sprite(2, 63);   // in front of layer 0 low
    auto f = vt::render();
    EXPECT_EQ(vt::px(f, 2, 2), vt::col(4096 + 0x123));
    EXPECT_NE(vt::col(4096 + 0x123), vt::col(0x123));
    // Over the road background fill (entry 0x7C5) alone.
    for (int y = 0; y < 224; y++) vt::put_road_line(0, y, 0x805);
    set_page(0, page_word(8));
    f = vt::render();
    EXPECT_EQ(vt::px(f, 2, 2), vt::col(4096 + 0x7C5));
    EXPECT_EQ(vt::px(f, 9, 2), vt::col(0x7C5));
}

TEST_F(Composition, RoadCoversTileLayersButTheirPriorityStillHidesSprites)
{
    tile(0, 1);   // layer 0 high under columns 0..7
    vt::fill_road_rom_row(0, 0);
    vrc_video_init();
    for (int y = 0; y < 224; y++) vt::put_road_line(0, y, 0);
    vt::put_road_pos(0, 0, 0xF5F8);   // road column 0 at frame column 0
    sprite(1);
    const auto f = vt::render();
    EXPECT_EQ(vt::px(f, 3, 3), vt::col(0x7F6)) << "road pixel 0 of road 0, not the tile, not the sprite";
}

class Text : public Layers {
protected:
    void SetUp() override
    {
        Layers::SetUp();
        vt::load_font();
        vrc_video_init();
    }
    // Leftmost column of any pixel that is not the road background in the rows of a text row.
    static int leftmost(const std::vector<uint32_t>& f, int row, int from = 0)
    {
        for (int x = from; x < vrc_video_width(); x++)
            for (int k = 0; k < 8; k++)
                if (vt::px(f, x, 8 * row + k) != vt::col(0x7C0)) return x;
        return -1;
    }
    static int drawn(const std::vector<uint32_t>& f, int x0, int x1, int y0, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += vt::px(f, x, y) != vt::col(0x7C0);
        return n;
    }
    static void race_display_markers(void)
    {
        vt::put_text_cell(1, 26, 0x94);
        vt::put_text_cell(1, 40, 0xA0);
        vt::put_text_cell(1, 47, 0xB0);
    }
};

TEST_F(Text, RaceDisplayMovesToTheEdgesOfTheWidePicture)
{
    const struct {
        int margin, row, col, x;
    } cases[] = {
        {64, 1, 24, 0},    {64, 1, 39, 120},  {64, 1, 41, 200},  {64, 1, 46, 240}, {64, 1, 48, 320},
        {64, 1, 63, 440},  {64, 3, 39, 120},  {64, 4, 40, 128},  {64, 4, 41, 200}, {64, 5, 45, 232},
        {64, 5, 46, 304},  {64, 6, 50, 208},  {64, 7, 50, 272},  {64, 0, 24, 64},  {0, 1, 24, 0},
        {0, 1, 48, 192},   {0, 6, 50, 208},   {128, 2, 30, 48},  {128, 2, 50, 464},
    };
    for (const auto& c : cases) {
        vt::reset_board();
        vt::distinct_palette();
        vt::load_font();
        vrc_video_init();
        race_display_markers();
        vrc_video_set_margin(c.margin);
        vt::put_text_cell(c.row, c.col, 'H');
        const auto f = vt::render();
        // 'H' has its first glyph column one pixel into the cell.
        EXPECT_EQ(leftmost(f, c.row) - 1, c.x) << "margin " << c.margin << " row " << c.row << " col " << c.col;
    }
}

TEST_F(Text, InsertCoinsRowMovesRightOrIsHidden)
{
    vt::put_text_string(14, 37, "INSERT COINS", 1, 0);
    vt::put_text_string(13, 37, "INSERT COINS", 1, 0);
    const auto shown = vt::render();
    vt::put_text_cell(14, 48, 'Z');   // no longer the title
    const auto plain = vt::render();
    for (int x = 8 * 13; x < 8 * 24; x++) {
        for (int y = 8 * 14; y < 8 * 15; y++) {
            ASSERT_EQ(vt::px(shown, x + 15, y), vt::px(plain, x, y)) << "column " << x << " line " << y;
        }
    }
    vt::put_text_cell(14, 48, 'S');
    vrc_video_hide_title_text = 1;
    const auto hidden = vt::render();
    EXPECT_EQ(drawn(hidden, 0, 320, 8 * 14, 8 * 15), 0);
    EXPECT_GT(drawn(hidden, 0, 320, 8 * 13, 8 * 14), 0) << "only the title row is left out";
}

TEST_F(Text, MarginTilesRepeatTheEdgeCells)
{
    vrc_video_set_margin(20);
    vt::put_text_cell(3, 24, 'H');
    vt::put_text_cell(3, 63, 'O');
    vt::put_text_cell(5, 24, 'H');   // column 63 blank: no margin tiles on either side
    const auto f = vt::render();
    // Left: copies at 12 and 4, and a clipped one at -4; right: at 340, 348 and a clipped one at 356.
    for (int k = 0; k < 8; k++) {
        for (int i = 0; i < 8; i++) {
            const int y = 24 + k;
            EXPECT_EQ(vt::px(f, 12 + i, y), vt::px(f, 20 + i, y));
            EXPECT_EQ(vt::px(f, 4 + i, y), vt::px(f, 20 + i, y));
            if (i >= 4) {
                EXPECT_EQ(vt::px(f, i - 4, y), vt::px(f, 20 + i, y));
            }
            EXPECT_EQ(vt::px(f, 340 + i, y), vt::px(f, 332 + i, y));
            EXPECT_EQ(vt::px(f, 348 + i, y), vt::px(f, 332 + i, y));
            if (i < 4) {
                EXPECT_EQ(vt::px(f, 356 + i, y), vt::px(f, 332 + i, y));
            }
        }
    }
    EXPECT_GT(drawn(f, 0, 20, 24, 32), 0);
    EXPECT_EQ(drawn(f, 0, 20, 40, 48), 0);
    EXPECT_EQ(drawn(f, 340, 360, 40, 48), 0);
}

TEST_F(Text, PassOneDrawsOverPassZero)
{
    // Row 6 of the race display moves flush left, onto the left margin's copies of its column-24 cell.
    vrc_video_set_margin(64);
    race_display_markers();
    vt::put_text_cell(6, 63, 'O');
    vt::put_text_cell(6, 24, 0x8000 | 0x0200 | 'H');
    vt::put_text_cell(6, 25, 0x0100 | 'O');
    const auto f = vt::render();
    // At columns 8..15 the pass-0 'O' (colour 1) lies under a pass-1 copy of 'H' (colour 2).
    EXPECT_EQ(vt::px(f, 9, 48), vt::col(2 * 8 + 3)) << "the 'H' stroke";
    EXPECT_EQ(vt::px(f, 11, 48), vt::col(1 * 8 + 3)) << "the 'O' top, where 'H' is transparent";
}

TEST_F(Text, ConsoleCourseRaceLeavesTheTextOut)
{
    auto scene = vt::make_scene();
    scene->ok = 0;   // the text rule looks at the pointer only
    vt::put_text_cell(10, 30, 'H');
    vrc_nd_scene = scene.get();
    auto f = vt::render();
    EXPECT_GT(drawn(f, 0, 320, 80, 88), 0) << "no race display: text drawn";
    race_display_markers();
    f = vt::render();
    EXPECT_EQ(drawn(f, 0, 320, 80, 88), 0);
    vrc_nd_scene = nullptr;
    f = vt::render();
    EXPECT_GT(drawn(f, 0, 320, 80, 88), 0);
}

TEST_F(Text, MenuFramesRepeatColumnZeroInTheRightMargin)
{
    vrc_video_set_margin(32);
    fill_plane(0, kColumnCoded);
    set_page(0, page_word(0));
    const struct {
        int frame, stamp;
        bool copied;
    } cases[] = {{100, 98, true}, {100, 100, true}, {100, 97, false}, {5, -100, false}};
    for (const auto& c : cases) {
        vrc_frame_no = c.frame;
        vrc_menu_last_frame = c.stamp;
        const auto f = vt::render();
        int same = 0;
        for (int y = 0; y < 224; y++)
            for (int x = 352; x < 384; x++) same += vt::px(f, x, y) == vt::px(f, 0, y);
        EXPECT_EQ(same == 224 * 32, c.copied) << "frame " << c.frame << " stamp " << c.stamp;
    }
}

}  // namespace

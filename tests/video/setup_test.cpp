// Decoding at reset, colour ramps, palette conversion, margins and the read-only video services.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

// Every test here starts from vt::reset_board, so the ROM and RAM regions are zero, the margin is
// 0 and the globals the renderer reads are cleared. Tests that change the margin or the block rely
// on this to leave nothing behind.
class VideoSetup : public testing::Test {
protected:
    void SetUp() override { vt::reset_board(); }
};

TEST_F(VideoSetup, RampsMatchTheListedIntensities)
{
    constexpr uint8_t normal[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                                    91,  99,  107, 115, 123, 132, 140, 148, 156, 164, 173,
                                    181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
    constexpr uint8_t shadow[32] = {0,  7,  13, 20, 26,  32,  39,  45,  52,  58,  64,
                                    71, 77, 84, 90, 97,  103, 110, 116, 123, 129, 136,
                                    142, 149, 155, 161, 168, 174, 181, 187, 193, 200};
    constexpr uint8_t hilight[32] = {55,  62,  68,  74,  81,  87,  94,  100, 106, 113, 119,
                                     126, 132, 139, 145, 152, 158, 165, 171, 178, 184, 191,
                                     197, 203, 210, 216, 223, 229, 235, 242, 248, 255};
    // The ramps are built by vrc_video_init, so they are checked only after it. Each ramp has one
    // entry per component value 0..31.
    vrc_video_init();
    for (int v = 0; v < 32; v++) {
        EXPECT_EQ(vid::pal_normal[v], normal[v]) << "component " << v;
        EXPECT_EQ(vid::pal_shadow[v], shadow[v]) << "component " << v;
        EXPECT_EQ(vid::pal_hilight[v], hilight[v]) << "component " << v;
    }
}

// Three plane bytes of one tile row and the eight pixel values they should decode to, leftmost
// column first.
struct TileRowCase {
    uint8_t b0, b1, b2;
    uint8_t pixels[8];
};

TEST_F(VideoSetup, TileRowsTakeOneBitPerPlaneLeftmostFromBit7)
{
    // In the first case column 0 has bit 7 set in planes 0 and 2, giving 1 + 4 = 5, while columns
    // 1..7 have only plane 2, giving 4. In the third case column 2 is set in plane 0 (0xF0) and
    // plane 1 (0x3C), giving 3.
    const TileRowCase cases[] = {
        {0x80, 0x00, 0xFF, {5, 4, 4, 4, 4, 4, 4, 4}},
        {0x01, 0x02, 0x04, {0, 0, 0, 0, 0, 4, 2, 1}},
        {0xF0, 0x3C, 0x0F, {1, 1, 3, 3, 6, 6, 4, 4}},
        {0x00, 0x00, 0x00, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const int tile = 0xABC, row = 5;
    for (const TileRowCase& c : cases) {
        // Planes lie 0x8000 bytes apart, and each plane holds 8 bytes per tile, one per row.
        M[mem::kTileGfx + 8 * tile + row] = c.b0;
        M[mem::kTileGfx + 0x8000 + 8 * tile + row] = c.b1;
        M[mem::kTileGfx + 0x10000 + 8 * tile + row] = c.b2;
        // Decoding happens only at init, so it is rerun after each case's writes. Every case
        // rewrites all three bytes, so nothing carries over from the case before.
        vrc_video_init();
        for (int col = 0; col < 8; col++) {
            // tilepix holds 64 values per tile, 8 per row.
            EXPECT_EQ(vid::tilepix[64 * tile + 8 * row + col], c.pixels[col])
                << std::hex << "planes " << int(c.b0) << "," << int(c.b1) << "," << int(c.b2) << " column " << col;
        }
        // Only row 5 is ever written, so row 4 must stay 0 from the zeroed block.
        EXPECT_EQ(vid::tilepix[64 * tile + 8 * (row - 1)], 0) << "neighbouring row untouched";
    }
}

TEST_F(VideoSetup, RoadRowsMarkColumns248To255AndKeepTheBlankRow)
{
    // Row 7 all 0xFF in both planes; row 3 value 1 everywhere; row 300 in the second 32 KB.
    std::memset(M + mem::kRoadGfx + 7 * 64, 0xFF, 64);
    // Plane 1 starts 0x4000 bytes after plane 0. Each graphics row is 64 bytes, which is 512
    // one-bit columns.
    std::memset(M + mem::kRoadGfx + 0x4000 + 7 * 64, 0xFF, 64);
    std::memset(M + mem::kRoadGfx + 3 * 64, 0xFF, 64);
    vt::set_road_rom_pixel(300, 17, 2);
    std::memset(M + mem::kRoadGfx, 0x55, 64);   // row 0: alternating 0 and 1 ...
    std::memset(M + mem::kRoadGfx + 0x4000, 0xAA, 64);   // ... with plane 1 opposite: 2 and 1
    vrc_video_init();
    for (int x = 0; x < 512; x++) {
        const bool marked = x >= 248 && x <= 255;
        // With both planes set the value is 3, and only columns 248..255 of such a row read back
        // as 7.
        EXPECT_EQ(vid::roadgfx[7 * 512 + x], marked ? 7 : 3) << "column " << x;
        EXPECT_EQ(vid::roadgfx[3 * 512 + x], 1) << "value 1 is never marked, column " << x;
        // Plane 0 (0x55) sets the odd columns and plane 1 (0xAA) sets the even ones, so even
        // columns decode to 2 and odd columns to 1.
        EXPECT_EQ(vid::roadgfx[0 * 512 + x], x & 1 ? 1 : 2) << "column " << x;
        // roadgfx keeps one row past the 512 decoded ones, at index 512; it is filled with 3 and
        // has no marked columns.
        EXPECT_EQ(vid::roadgfx[512 * 512 + x], 3) << "blank row, column " << x;
        EXPECT_EQ(vid::roadgfx[300 * 512 + x], x == 17 ? 2 : 0) << "second half, column " << x;
    }
}

// A palette word, its expected normal colour and the colour stored 4096 entries higher, each as
// 0xRRGGBB.
struct PaletteCase {
    uint16_t word;
    uint32_t normal;
    uint32_t second;   // shadow, or highlight with bit 15
};

TEST_F(VideoSetup, PaletteWordsConvertThroughTheRamps)
{
    // Each 4-bit component becomes a ramp index of twice its nibble plus one of bits 12..14 (red,
    // green, blue). So 0x0420 gives green index 4 and blue index 8: normal 0x21 and 0x42, shadow
    // 0x1A and 0x34. 0x8F00 has bit 15, so its second colour comes from the highlight ramp: 0x37
    // for the two zero components and 0xF8 for blue index 30.
    const PaletteCase cases[] = {
        {0x0000, 0x000000, 0x000000}, {0x8000, 0x000000, 0x373737}, {0x7FFF, 0xFFFFFF, 0xC8C8C8},
        {0xFFFF, 0xFFFFFF, 0xFFFFFF}, {0x000F, 0xF70000, 0xC10000}, {0x1000, 0x080000, 0x070000},
        {0x2000, 0x000800, 0x000700}, {0x4000, 0x000008, 0x000007}, {0x8F00, 0x0000F7, 0x3737F8},
        {0x0420, 0x002142, 0x001A34},
    };
    vrc_video_init();
    for (size_t i = 0; i < std::size(cases); i++) vt::put_palette(static_cast<int>(100 + i), cases[i].word);
    // Palette words are converted during a render, and col reads the converted table of the last
    // one.
    vt::render();
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(vt::col(static_cast<int>(100 + i)), cases[i].normal) << std::hex << "word " << cases[i].word;
        // Each converted entry has a second colour 4096 entries on. It uses the shadow ramp for
        // words without bit 15 and the highlight ramp for words with it.
        EXPECT_EQ(vt::col(static_cast<int>(4096 + 100 + i)), cases[i].second) << std::hex << "word " << cases[i].word;
    }
}

TEST_F(VideoSetup, MarginIsClampedAndSetsTheWidth)
{
    const struct {
        int margin, xo, width;
    } cases[] = {{-5, 0, 320}, {0, 0, 320}, {1, 1, 322}, {64, 64, 448}, {128, 128, 576}, {129, 128, 576}, {300, 128, 576}};
    for (const auto& c : cases) {
        vrc_video_set_margin(c.margin);
        EXPECT_EQ(vid::g_xo, c.xo) << "margin " << c.margin;
        EXPECT_EQ(vrc_video_width(), c.width) << "margin " << c.margin;
    }
}

// Gives the text tests a decoded font and a palette with one distinct colour per entry, so a
// pixel's group and value can be told from its colour. The render is needed so that col returns
// converted colours, and the 320 x 224 buffer starts filled with kBack.
class ArcadeText : public VideoSetup {
protected:
    void SetUp() override
    {
        VideoSetup::SetUp();
        vt::load_font();
        vt::distinct_palette();
        vrc_video_init();
        vt::render();
        buf.assign(320 * 224, kBack);
    }
    static constexpr uint32_t kBack = 0x123456;
    std::vector<uint32_t> buf;
    // Counts the pixels that differ from kBack in the half-open rectangle [x0, x1) x [y0, y1).
    int drawn_in(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += buf[y * 320 + x] != kBack;
        return n;
    }
};

TEST_F(ArcadeText, DrawsFontTilesInTheColourGroup)
{
    vrc_video_arcade_text(buf.data(), 320, 16, 8, "H", 2 + 8);
    // 'H' has its glyph (value 3) at rows 0..6, columns 1..5 of the cell; colour 10 counts as 2.
    EXPECT_EQ(buf[8 * 320 + 17], vt::col(2 * 8 + 3));
    EXPECT_EQ(buf[9 * 320 + 18], vt::col(2 * 8 + 1)) << "shadow pixel of value 1";
    EXPECT_EQ(buf[8 * 320 + 16], kBack) << "value 0 keeps the buffer";
    // Nothing may be drawn outside the 8 x 8 cell at (16, 8).
    EXPECT_EQ(drawn_in(0, 320, 0, 224), drawn_in(16, 24, 8, 16));
}

TEST_F(ArcadeText, ClipsToTheGivenRectangle)
{
    // Drawn at x = -4, the first character loses its four left columns, so it must match columns
    // 4..7 of the same character drawn at x = 0.
    vrc_video_arcade_text(buf.data(), 320, -4, 0, "H", 0);
    const int clipped = drawn_in(0, 320, 0, 224);
    buf.assign(buf.size(), kBack);
    vrc_video_arcade_text(buf.data(), 320, 0, 0, "H", 0);
    EXPECT_EQ(clipped, drawn_in(4, 8, 0, 8)) << "only the right half of the first character";
    EXPECT_GT(clipped, 0);

    buf.assign(buf.size(), kBack);
    // At y = 220 only four of the cell's eight rows fit in the 224-line buffer.
    vrc_video_arcade_text(buf.data(), 320, 0, 220, "H", 0);
    const int top = drawn_in(0, 320, 0, 224);
    buf.assign(buf.size(), kBack);
    vrc_video_arcade_text(buf.data(), 320, 0, 100, "H", 0);
    EXPECT_EQ(top, drawn_in(0, 8, 100, 104)) << "only the top four rows";

    buf.assign(buf.size(), kBack);
    std::string many(100, 'H');
    // A 320-wide buffer holds 40 cells of 8 columns each, so the other 60 characters are dropped.
    vrc_video_arcade_text(buf.data(), 320, 0, 0, many.c_str(), 0);
    EXPECT_EQ(drawn_in(0, 320, 0, 224), 40 * drawn_in(0, 8, 0, 8)) << "the first 40 characters";

    buf.assign(buf.size(), kBack);
    // Positions far off either side must draw nothing at all.
    vrc_video_arcade_text(buf.data(), 320, -100000, -100000, "HHH", 0);
    vrc_video_arcade_text(buf.data(), 320, 100000, 100000, "HHH", 0);
    EXPECT_EQ(drawn_in(0, 320, 0, 224), 0);
}

TEST_F(VideoSetup, TitleRecentCountsRendersWithoutInsertCoins)
{
    vrc_video_init();
    // Row 14, column 37 is where the title text is recognised, and one render with it there makes
    // title_recent report 1.
    vt::put_text_string(14, 37, "INSERT COINS", 0, 0);
    vt::render();
    EXPECT_EQ(vrc_video_title_recent(), 1);
    // Clearing the string's fourth cell stops the text being recognised, so renders from here on
    // count as renders without the title.
    vt::put_text_cell(14, 40, 0);
    // title_recent stays 1 for 149 more renders and drops to 0 at the 150th.
    for (int i = 1; i < 150; i++) {
        vt::render();
        ASSERT_EQ(vrc_video_title_recent(), 1) << "render " << i << " without the title";
    }
    vt::render();
    EXPECT_EQ(vrc_video_title_recent(), 0) << "150 renders without the title";
    for (int i = 0; i < 1000; i++) vt::render();
    // title_seen saturates at 1000 instead of growing with every render.
    EXPECT_EQ(vid::title_seen, 1000) << "the counter stops";
    // The last argument sets pass bit 15, which must not stop the text being recognised.
    vt::put_text_string(14, 37, "INSERT COINS", 0, 1);
    vt::render();
    EXPECT_EQ(vrc_video_title_recent(), 1) << "the title cells are recognised in either pass";
}

struct HorizonCase {
    int mode;
    int hidden0_until;   // road 0 hidden on lines below this
    int hidden1_until;
    int horizon;
};

TEST_F(VideoSetup, HorizonFollowsTheRoadMode)
{
    // Mode 0 follows road 0 alone and mode 3 follows road 1 alone. Modes 1 and 2 take the earlier
    // of the two first shown lines, so 80 and 30 give 30. With no line shown the result is 224.
    const HorizonCase cases[] = {
        {0, 224, 0, 224}, {0, 50, 0, 50},   {3, 0, 224, 224}, {3, 224, 70, 70},
        {1, 80, 30, 30},  {2, 30, 80, 30},  {1, 224, 224, 224}, {2, 0, 224, 0},
    };
    for (const HorizonCase& c : cases) {
        vt::set_road_control(c.mode | 0x100);
        for (int y = 0; y < 224; y++) {
            // Every line of both roads is rewritten in each case, so no hidden line carries over
            // from the case before.
            vt::put_road_line(0, y, y < c.hidden0_until ? 0x800 : 0);
            vt::put_road_line(1, y, y < c.hidden1_until ? 0x800 : 0);
        }
        EXPECT_EQ(vrc_video_horizon(), c.horizon) << "mode " << c.mode << " hidden " << c.hidden0_until << "/"
                                                  << c.hidden1_until;
    }
}

class RoadExtent : public VideoSetup {
protected:
    void SetUp() override
    {
        VideoSetup::SetUp();
        // Graphics row 4 of road 0 and row 260 of road 1: road (value 0 or 1) in columns 100..199; the
        // background's marked columns 248..255 (value 7) count as road too.
        vt::fill_road_rom_row(4, 3);
        vt::fill_road_rom_row(260, 3);
        for (int c = 100; c < 200; c++) {
            vt::set_road_rom_pixel(4, c, 0);
            vt::set_road_rom_pixel(260, c, 1);
        }
        // Init runs after the ROM writes because road graphics are decoded only then.
        vrc_video_init();
    }
    // Shows the road's graphics row 4 on a line, with road column 0 at frame column `at`.
    void place(int road, int line, int at)
    {
        vt::put_road_line(road, line, 8);
        // Inverts the position arithmetic so that road column 0 lands at frame column `at`, with
        // the result wrapped to 16 bits. Both the line word and the position entry are 8, and `at`
        // is in frame coordinates, which include the margin g_xo.
        vt::put_road_pos(road, 8, static_cast<uint16_t>((vid::g_xo - 0xA08 - at) & 0xFFFF));
    }
};

TEST_F(RoadExtent, HiddenLinesAndRoadsOffTheGraphicsGiveNone)
{
    // first and last start at 7 to show that the call overwrites them with -1 when it finds no
    // road.
    int first = 7, last = 7;
    vt::set_road_control(1);
    vt::put_road_line(0, 50, 0x800);
    vt::put_road_line(1, 50, 0x800);
    EXPECT_EQ(vrc_video_road_extent(50, &first, &last), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    // Both shown, but each starts at road column 1024: beyond the graphics across the whole width.
    place(0, 50, -1024);
    place(1, 50, -1024);
    EXPECT_EQ(vrc_video_road_extent(50, &first, &last), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(vrc_video_road_extent(224, &first, &last), 0) << "a line past the screen has no road";
}

TEST_F(RoadExtent, ScansRoadZeroThenRoadOne)
{
    int first, last;
    // A road's span is columns 100..199 plus 248..255, shifted by that road's frame position. In
    // case four, road 0 covers 150..305 and road 1 covers 40..195, and the result is 150..195. In
    // case five, with margin 128, the spans 188..343 and 248..403 are joined to 188..403. In case
    // six, road 0 starts at 400, past the 320-wide frame, so road 1's 100..255 is returned.
    const struct {
        int mode, margin, at0, at1, first, last;
    } cases[] = {
        {0, 0, 0, 0, 100, 255},       {0, 64, 0, 0, 164, 319},     {3, 0, 10, 40, 140, 295},
        {1, 0, 50, -60, 150, 195},    {2, 128, -40, 20, 188, 403}, {1, 0, 300, 0, 100, 255},
    };
    for (const auto& c : cases) {
        vrc_video_set_margin(c.margin);
        vt::set_road_control(c.mode);
        // The offsets are given relative to the margin, so the spans move with g_xo.
        place(0, 120, c.at0 + vid::g_xo);
        place(1, 120, c.at1 + vid::g_xo);
        EXPECT_EQ(vrc_video_road_extent(120, &first, &last), 1) << "mode " << c.mode;
        EXPECT_EQ(first, c.first) << "mode " << c.mode << " margin " << c.margin;
        EXPECT_EQ(last, c.last) << "mode " << c.mode << " margin " << c.margin;
    }
}

}  // namespace

namespace {

TEST_F(VideoSetup, RenderWritesExactlyThePictureAndInitKeepsTheGeometry)
{
    vrc_video_set_margin(30);
    vt::render();
    const uint32_t colour = vt::col(5);
    vrc_video_init();
    EXPECT_EQ(vrc_video_width(), 380) << "a reset keeps the view";
    EXPECT_EQ(vt::col(5), colour) << "and the colours of the last render";
    for (int margin : {0, 30, 128}) {
        vrc_video_set_margin(margin);
        // The buffer is 16 pixels longer than the largest frame and filled with a sentinel, so any
        // write past width x 224 shows up.
        std::vector<uint32_t> buf(kFrameMaxWidth * kFrameHeight + 16, 0xDEADBEEF);
        vrc_video_render(buf.data());
        const size_t n = static_cast<size_t>(vrc_video_width()) * kFrameHeight;
        for (size_t i = 0; i < buf.size(); i++) {
            // Every pixel below width x 224 must have been written, and none after it.
            ASSERT_EQ(buf[i] == 0xDEADBEEF, i >= n) << "margin " << margin << " pixel " << i;
        }
    }
}

TEST_F(VideoSetup, NothingIsReadBeforeABlockIsLoaded)
{
    uint8_t* const block = M;
    // With M null no board block is loaded. init, render, road_extent and horizon must then give
    // black pixels, no road and horizon 224 without reading memory.
    M = nullptr;
    vrc_video_init();
    std::vector<uint32_t> buf(kFrameMaxWidth * kFrameHeight, 0xDEADBEEF);
    vrc_video_render(buf.data());
    int first = 5, last = 5;
    const int found = vrc_video_road_extent(10, &first, &last);
    const int horizon = vrc_video_horizon();
    M = block;
    EXPECT_EQ(buf[0], 0u);
    EXPECT_EQ(buf[320 * 224 - 1], 0u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(horizon, 224);
}

}  // namespace

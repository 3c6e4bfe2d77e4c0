// The canvas over the picture: blending, recomposing only changed rows, pictures of other sizes, the
// view rectangle and click mapping, and the font with its text rule.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

class LauncherCanvas : public ::testing::Test {
protected:
    void SetUp() override { lt::reset(); }
    void TearDown() override { lt::reset(); }

    // A launcher showing a picture of w x h pixels of one colour (or of the given pixels).
    void begin_with_picture(int w, int h, const std::vector<uint8_t>& rgb) {
        png_ = lt::make_png(w, h, 2, rgb, {0});
        LauncherSettings s = lt::host_settings();
        lc_begin(&s, lt::rom_check, png_.data(), png_.size());
        cv_clear();
    }
    std::vector<uint8_t> png_;
};

uint32_t image(int x, int y) { return lc_image()[static_cast<size_t>(y) * kLcImageW + x] & 0xFFFFFF; }

TEST_F(LauncherCanvas, BlendsByAlphaOverThePicture) {
    begin_with_picture(1, 1, {0, 0, 0});  // black
    struct Case {
        uint32_t canvas;
        uint32_t want;
    };
    const Case cases[] = {
        {0x80FFFFFF, 0x7F7F7F},  // white at alpha 128: 255 x 128 >> 8
        {0xFF123456, 0x123456},  // opaque: the colour itself
        {0x00FFFFFF, 0x000000},  // transparent: the picture
        {0xA8040A24, 0x020617},  // the panel: 4 x 168 >> 8, 10 x 168 >> 8, 36 x 168 >> 8
    };
    for (size_t i = 0; i < std::size(cases); ++i) cv[100][10 * i] = cases[i].canvas;
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                EXPECT_EQ(image(30 * static_cast<int>(i) + dx, 300 + dy), cases[i].want) << i;
    // An opaque pixel's block carries no top byte; one where the picture shows unblended carries 0xFF.
    EXPECT_EQ(lc_image()[300 * kLcImageW + 30] >> 24, 0u);
    EXPECT_EQ(lc_image()[0] >> 24, 0xFFu);
}

TEST_F(LauncherCanvas, BlendOverAColouredPicture) {
    begin_with_picture(1, 1, {0x20, 0x80, 0xF0});
    cv[0][0] = 0x40FF0000;  // red at alpha 64
    const uint32_t want = ((0xFF0000u * 64 + 0x2000F0u * 191) >> 8 & 0xFF00FF) | ((0x8000u * 191) >> 8 & 0xFF00);
    EXPECT_EQ(image(0, 0), want);
    EXPECT_EQ(image(2, 2), want);
}

TEST_F(LauncherCanvas, OnlyChangedRowsAreRecomposed) {
    begin_with_picture(1, 1, {0, 0, 0});
    lc_image();
    // Mark two image rows behind the launcher's back; only the rows of a changed canvas row come back.
    uint32_t* img = const_cast<uint32_t*>(lc_image());
    img[30 * kLcImageW + 9] = 0x00ABCDEF;
    img[33 * kLcImageW + 9] = 0x00ABCDEF;
    cv[11][1] = 0xFFFFFFFF;
    lc_image();
    EXPECT_EQ(image(9, 30), 0xABCDEFu) << "row 10 of the canvas did not change";
    EXPECT_EQ(image(9, 33), 0u) << "row 11 of the canvas changed: its image rows were recomposed";
    for (int y = 33; y < 36; ++y) EXPECT_EQ(image(4, y), 0xFFFFFFu);
    // A new launcher recomposes everything.
    LauncherSettings s = lt::host_settings();
    lt::begin(s);
    lc_image();
    cv_clear();
    img = const_cast<uint32_t*>(lc_image());
    img[30 * kLcImageW + 5] = 0x00ABCDEF;
    lt::begin(s);
    cv_clear();
    EXPECT_NE(image(5, 30), 0xABCDEFu);
}

TEST_F(LauncherCanvas, PicturesOfOtherSizesAndNone) {
    // 960x540: every picture pixel doubled.
    std::vector<uint8_t> rgb(960 * 540 * 3);
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * 960 + x) * 3];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x >> 8 | (y >> 8) << 4);
        }
    begin_with_picture(960, 540, rgb);
    int w, h;
    ASSERT_NE(lc_background(&w, &h), nullptr);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 540);
    for (int y : {0, 1, 539 * 2, 1079})
        for (int x : {0, 1, 700, 1919}) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y / 2) * 960 + x / 2) * 3];
            EXPECT_EQ(image(x, y), static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) << x << "," << y;
        }
    lc_end();
    // 1 x 1: the whole image in its colour.
    begin_with_picture(1, 1, {0x11, 0x22, 0x33});
    EXPECT_EQ(image(0, 0), 0x112233u);
    EXPECT_EQ(image(1919, 1079), 0x112233u);
    lc_end();
    // A damaged picture leaves none: the plain fill.
    std::vector<uint8_t> bad = lt::make_png(2, 2, 3, std::vector<uint8_t>(12), {0});
    LauncherSettings s = lt::host_settings();
    lc_begin(&s, lt::rom_check, bad.data(), bad.size());
    cv_clear();
    EXPECT_EQ(lc_background(nullptr, nullptr), nullptr);
    EXPECT_EQ(image(960, 540), kLcNoPicture);
}

TEST(LauncherView, RectangleAndClickMapping) {
    struct Case {
        int W, H, x, y, w, h;
    };
    const Case cases[] = {
        {1000, 1000, 0, 219, 1000, 562}, {2000, 900, 200, 0, 1600, 900}, {1920, 1080, 0, 0, 1920, 1080},
        {1280, 720, 0, 0, 1280, 720},    {1600, 1000, 0, 50, 1600, 900}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int x, y, w, h;
        lc_view_rect(c.W, c.H, &x, &y, &w, &h);
        EXPECT_EQ(x, c.x) << c.W << "x" << c.H;
        EXPECT_EQ(y, c.y) << c.W << "x" << c.H;
        EXPECT_EQ(w, c.w) << c.W << "x" << c.H;
        EXPECT_EQ(h, c.h) << c.W << "x" << c.H;
    }
    struct Click {
        int W, H, px, py, cx, cy;
    };
    const Click clicks[] = {
        {1000, 1000, 0, 0, 0, -140},     // the top-left corner, above the rectangle
        {1920, 1080, 1919, 1079, 639, 359},
        {1920, 1080, 3 * 129, 3 * 208, 129, 208},
        {1600, 1000, 800, 49, 320, 0},   // less than a canvas pixel above the rectangle truncates to 0
        {1600, 1000, 800, 40, 320, -4},
        {0, 0, 5, 5, -1, -1},
    };
    for (const Click& c : clicks) {
        int cx, cy;
        lc_to_canvas(c.W, c.H, c.px, c.py, &cx, &cy);
        EXPECT_EQ(cx, c.cx) << c.W << "x" << c.H << " at " << c.px << "," << c.py;
        EXPECT_EQ(cy, c.cy) << c.W << "x" << c.H << " at " << c.px << "," << c.py;
    }
}

// The glyph cell of a character as a picture: '.' clear, 'o' outline, '#' body.
std::string cell(int code) {
    std::string s;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) s += ".o##"[glyph[code][r][c]];
        s += '\n';
    }
    return s;
}

TEST_F(LauncherCanvas, BuiltinFontUntilTheArcadeCheckPasses) {
    lt::install_tile_font();
    LauncherSettings s = lt::host_settings();
    lt::begin(s);  // the arcade check fails: the tiles are not used
    EXPECT_EQ(cell('A'),
              ".ooooo..\n"
              "oo###oo.\n"
              "o#ooo#o.\n"
              "o#ooo#o.\n"
              "o#####o.\n"
              "o#ooo#o.\n"
              "o#o.o#o.\n"
              "o#o.o#o.\n");
    EXPECT_EQ(cell(' '), std::string(8, '.') + "\n" + std::string(8, '.') + "\n" + std::string(8, '.') + "\n" +
                             std::string(8, '.') + "\n" + std::string(8, '.') + "\n" + std::string(8, '.') + "\n" +
                             std::string(8, '.') + "\n" + std::string(8, '.') + "\n");
    EXPECT_EQ(cell('$'), cell('?')) << "a character the built-in font lacks is drawn as ?";
    std::string a_builtin = cell('A'), colon = cell(':');

    // The check passes on a re-check: the font comes from the tiles, except ':' and the empty digits.
    lt::rom.ok = 1;
    lc_tick(0.0);
    lc_tick(2.6);
    EXPECT_NE(cell('A'), a_builtin);
    EXPECT_EQ(glyph['A'][0][2], 3) << "plane 2 gives class 3";
    EXPECT_EQ(glyph['A'][4][1], 2) << "plane 1 alone gives class 2";
    EXPECT_EQ(glyph['A'][1][4], 1) << "plane 0 alone gives class 1 (the shadow)";
    EXPECT_EQ(cell(':'), colon);
    EXPECT_EQ(glyph['7'][1][1], 3) << "an empty tile falls back on the built-in glyph";

    // Once built from the tiles the font never changes, even when the set goes away again.
    std::string a_tiles = cell('A');
    lt::rom.ok = 0;
    lt::begin(s);
    EXPECT_EQ(cell('A'), a_tiles);
}

TEST_F(LauncherCanvas, TextRule) {
    LauncherSettings s = lt::host_settings();
    lt::begin(s);
    const uint32_t colour = 0xFF102030;
    struct Case {
        const char* text;
        const char* same_as;
    };
    const Case cases[] = {{"velo", "VELO"}, {"\x80\xFF", "??"}, {"\x1F", "?"}};
    for (const Case& c : cases) {
        cv_clear();
        text_at(8, 8, c.text, colour, 1);
        std::vector<uint32_t> a(&cv[0][0], &cv[0][0] + kLcCanvasW * 20);
        cv_clear();
        text_at(8, 8, c.same_as, colour, 1);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), &cv[0][0])) << c.same_as;
    }
    // Outline black, body in the colour, clear pixels untouched; scale 2 doubles every pixel.
    cv_clear();
    cv[0][7] = 0x12345678;
    text_at(0, 0, "A", colour, 1);
    EXPECT_EQ(lt::at(1, 0), 0xFF000000u);
    EXPECT_EQ(lt::at(2, 1), colour);
    EXPECT_EQ(lt::at(7, 0), 0x12345678u);
    cv_clear();
    text_at(0, 0, "A", colour, 2);
    EXPECT_EQ(lt::at(4, 2), colour);
    EXPECT_EQ(lt::at(5, 3), colour);
    EXPECT_EQ(lt::count(0, 0, 15, 15, colour), 4 * 18) << "A has 18 body pixels";
    // Pixels outside the canvas are skipped; nothing wraps onto the other side.
    int corner = 0;  // body pixels of A in the top-left 4x4 of its cell
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) corner += glyph['A'][r][c] >= 2;
    cv_clear();
    text_at(636, 356, "AB", colour, 1);
    EXPECT_EQ(lt::count(0, 0, 639, 359, colour), corner);
    EXPECT_EQ(lt::count(636, 356, 639, 359, colour), corner);
}

}  // namespace

// The mode's text and glyph drawing: the console font and the tile font with its built-in glyphs,
// boxes, clipping at the frame's edges, records the capture left partial, and the texts of times,
// money, blinking, wrapped lines and part effects.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "nd_draw.h"
#include "screens_support.h"
#include "support.h"

namespace {

using Drawing = st::ScreenTest;

TEST_F(Drawing, ConsoleGlyphsFoldCaseAndSkipWhatTheFontLacks) {
    st::install_capture();
    st::Frame f = st::arcade_frame(428);
    const st::Frame before = f;
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    nd_chr(100, 50, 'a', 1);
    EXPECT_EQ(st::read_console(f, f.xo() + 100, 50, 1, 1), "A");
    EXPECT_EQ(f.pic(102, 50), st::console_colour(1, 1)) << "the letter's upper part";
    EXPECT_EQ(f.pic(101, 54), st::console_colour(1, 2)) << "its lower part";
    EXPECT_EQ(f.pic(103, 51), st::console_colour(1, 3)) << "its shadow";
    // A space, '%' and code 200 have no console glyph, so the 24 columns they would cover stay as
    // they were.
    nd_chr(120, 50, ' ', 1);
    nd_chr(128, 50, '%', 1);
    nd_chr(136, 50, 200, 1);
    EXPECT_EQ(st::changed(f, before, f.xo() + 120, 50, f.xo() + 143, 57), 0);

    // Here mtr puts the 10-character text's last glyph at 39 x 8 = 312 and its first at 312 - 9 x
    // 8 = 240, on row 27 x 8 = 216.
    mtr(39, 27, "MAX MONEY!", 2);
    EXPECT_EQ(st::read_console(f, f.xo() + 240, 216, 10, 2), "MAX MONEY!") << "the M at 240, the ! at 312";
    mtr(10, 10, "", 2);

    // The mirrored glyph puts its point at x 205, five pixels in, while x 202 is left as it was.
    nd_chr_mirror(200, 60, 3);
    EXPECT_EQ(f.pic(205, 60), st::console_colour(3, 1)) << "the arrow's point, mirrored to the left";
    EXPECT_EQ(f.pic(202, 60), before.pic(202, 60));

    // hud_glyph does not fold case, so the lower-case 'a' draws nothing, while 'A' reads back
    // using entry 16 of the display's palette.
    hud_glyph(220, 60, 'a', fake_hud.palette + 16);
    EXPECT_EQ(st::changed(f, before, f.xo() + 220, 60, f.xo() + 227, 67), 0) << "the display's glyphs are not folded";
    hud_glyph(220, 60, 'A', fake_hud.palette + 16);
    EXPECT_EQ(st::read_console(f, f.xo() + 220, 60, 1, fake_hud.palette + 16), "A");
}

TEST_F(Drawing, DisplayTilesDrawOnlyWhatTheyAddToTheirBase) {
    st::install_capture();
    st::Frame f = st::arcade_frame(320);
    const st::Frame before = f;
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    const uint8_t* track = fake_hud.tiles[0];
    // A tile drawn over itself as its base adds nothing, so no pixel changes.
    hud_tile(0, track, fake_hud.palette + 16, track);
    EXPECT_EQ(st::changed(f, before, 0, 32, 7, 39), 0);
    // With no base, every set pixel of the tile is drawn: the 16 rail pixels in palette entry 4.
    hud_tile(0, track, fake_hud.palette + 16, nullptr);
    EXPECT_EQ(st::count(f, 0, 32, 7, 39, st::hud_colour(16 + 4)), 16) << "both rails of the track";
    // Over the track as base, tile 1 changes only the 6 pixels it adds, the lap mark in entry 5.
    hud_tile(8, fake_hud.tiles[1], fake_hud.palette + 32, track);
    EXPECT_EQ(st::changed(f, before, 8, 32, 15, 39), 6) << "only the lap mark";
    EXPECT_EQ(f.at(14, 33), st::hud_colour(32 + 5));
}

TEST_F(Drawing, GlyphsAreClippedAtTheFrameEdges) {
    st::install_capture();
    st::Frame f = st::arcade_frame(320);
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    nd_chr(316, 220, 'H', 1);      // columns 1 and 5 of the H: one inside, one beyond the right edge
    // At x -4, the H's column 5 lands on frame column 1 and its column 1 falls off the left edge.
    nd_chr(-4, 0, 'H', 1);
    nd_chr_mirror(316, 222, 1);
    hud_glyph(316, 223, 'H', fake_gfx.palettes[1]);
    chr(312, 180, 'H', kWhite, 2);
    chr(-12, 100, 'H', kWhite, 2);
    // Boxes and glyphs reaching past the right, left and bottom edges are clipped; guard_intact
    // checks that the frame's guard was not written.
    bx(300, 120, 40, 40, kRed);
    bx(-20, 150, 40, 100, kRed);
    EXPECT_TRUE(f.guard_intact());
    EXPECT_EQ(f.at(317, 220), st::console_colour(1, 1));
    EXPECT_EQ(f.at(1, 0), st::console_colour(1, 1)) << "the H's right column at 1";
    EXPECT_EQ(f.at(314, 180), kWhite) << "a scale-2 glyph 8 pixels from the edge keeps its left half";

    // A width outside 320..576 is no target at all.
    for (int width : {0, 319, 577}) EXPECT_FALSE(nd_target(f.px.data(), width)) << width;
    EXPECT_FALSE(nd_target(nullptr, 428));
    chr(10, 10, 'H', kWhite, 1);
    EXPECT_TRUE(f.guard_intact());
}

TEST_F(Drawing, ACaptureWithOutOfRangeColourIndicesStaysInsideItsPalettes) {
    // Every byte of the record is 0xFF; then the four 16-entry palettes are filled with 0x100 x
    // line + entry, so a drawn colour tells which line and entry were read.
    std::unique_ptr<NdGfx> gfx(new NdGfx);
    std::memset(gfx.get(), 0xFF, sizeof *gfx);
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 16; ++c) gfx->palettes[p][c] = static_cast<uint32_t>(0x100 * p + c);
    ndgfx = gfx.get();
    st::Frame f = st::arcade_frame(320);
    const st::Frame before = f;
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    nd_chr(0, 0, 'A', 7);   // palette line 7 is line 3
    EXPECT_EQ(st::count(f, 0, 0, 7, 7, 0x30F), 64) << "index 0xFF is read as 15";
    nd_chr(8, 0, 127, 1);
    nd_chr(16, 0, 255, 1);
    EXPECT_EQ(st::changed(f, before, 8, 0, 23, 7), 0) << "codes above 126 have no glyph";
    // With no capture record, the console glyph, its mirror and the display glyph all draw
    // nothing.
    ndgfx = nullptr;
    nd_chr(24, 0, 'A', 1);
    nd_chr_mirror(24, 0, 1);
    hud_glyph(24, 0, 'A', nd_palette(1));
    EXPECT_EQ(st::changed(f, before, 24, 0, 31, 7), 0) << "no capture, no console text";
}

TEST_F(Drawing, TileFontGlyphs) {
    st::Frame f = st::arcade_frame(428);
    const st::Frame before = f;
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    const int x = f.xo() + 16;
    chr(x, 10, ':', kRed, 1);  // tile 58 holds a "^": the colon is the built-in glyph
    // The built-in colon lights 8 pixels, casts no shadow, and draws none of tile 58's pixels.
    EXPECT_EQ(st::count(f, x, 10, x + 7, 17, kRed), 8);
    EXPECT_EQ(f.at(x + 2, 11), kRed);
    EXPECT_EQ(f.at(x + 3, 10), before.at(x + 3, 10)) << "nothing of the ^";
    EXPECT_EQ(st::count(f, x, 10, x + 7, 17, 0), 0) << "built-in glyphs have no shadow";

    // '=' comes from tile 27, whose pixels of value 1 draw black rather than in the given colour.
    chr(x + 8, 10, '=', kCyan, 1);  // tile 27
    EXPECT_EQ(f.at(x + 9, 12), kCyan);
    EXPECT_EQ(f.at(x + 14, 13), 0u) << "a pixel of value 1 is black whatever the colour";
    chr(x + 16, 10, '$', kGreen, 1);
    EXPECT_EQ(f.at(x + 16 + 3, 10), kGreen) << "the built-in dollar's top stroke";
    // Lower case is folded for the tile font too, while '@' and space draw nothing.
    chr(x + 24, 10, 'q', kWhite, 1);
    EXPECT_EQ(st::read_tiles(f, x + 24, 10, 1, kWhite), "Q") << "lower case is folded";
    chr(x + 32, 10, '@', kWhite, 1);
    chr(x + 40, 10, ' ', kWhite, 1);
    EXPECT_EQ(st::changed(f, before, x + 32, 10, x + 47, 17), 0) << "characters the font lacks draw nothing";

    // At scale 2, each of the I's 11 font pixels covers a 2 x 2 block, 44 pixels in all.
    chr(x, 40, 'I', kYellow, 2);
    EXPECT_EQ(st::count(f, x, 40, x + 15, 55, kYellow), 4 * 11) << "each font pixel a 2 x 2 block";
    EXPECT_EQ(st::read_tiles(f, x, 40, 1, kYellow, 2), "I");
}

TEST_F(Drawing, ABoxOverTheWholePictureAtWidth320) {
    st::Frame f = st::arcade_frame(320);
    ASSERT_TRUE(nd_target(f.px.data(), f.width));
    // A box has a one-pixel border in its colour and a kBoxFill interior: at 320 x 224 that is 318
    // x 222 = 70596 fill pixels and 71680 - 70596 = 1084 border pixels, which is 2 x 320 + 2 x
    // 222.
    bx(0, 0, 320, 224, kRed);
    EXPECT_EQ(st::count(f, 0, 0, 319, 223, kBoxFill), 318 * 222);
    EXPECT_EQ(st::count(f, 0, 0, 319, 223, kRed), 320 * 224 - 318 * 222);
    bx(10, 10, 0, -3, kCyan);
    EXPECT_EQ(f.at(10, 10), kCyan) << "a box is at least one pixel";
}

TEST(Texts, TimesInHundredths) {
    struct Case {
        int64_t frames;
        const char* text;
    };
    // Zero and negative frame counts print as dashes, and minutes are not capped, so INT_MAX
    // frames show 595980 minutes.
    const Case cases[] = {{3600, "0'59\"95"}, {60, "0'01\"00"}, {1, "0'00\"02"}, {6480, "1'47\"90"},
                          {INT_MAX, "595980'53\"56"}, {0, "-'--\"--"}, {-5, "-'--\"--"}};
    for (const Case& c : cases) {
        char text[32];
        race_time(text, sizeof text, c.frames);
        EXPECT_STREQ(text, c.text) << c.frames;
    }
    struct Short {
        int cs;
        const char* text;
    };
    // short_time takes hundredths directly; the 60000 case shows minutes growing to two digits
    // rather than wrapping.
    for (const Short& c : {Short{0, "0'00\"00"}, Short{3050, "0'30\"50"}, Short{59999, "9'59\"99"}, Short{60000, "10'00\"00"}}) {
        char text[16];
        short_time(text, sizeof text, c.cs);
        EXPECT_STREQ(text, c.text) << c.cs;
    }
}

TEST(Texts, MoneyWithACommaEveryThreeDigits) {
    struct Case {
        int64_t money;
        const char* text;
    };
    // A comma goes before each group of three digits counted from the right; a negative amount
    // puts its minus sign after the dollar sign.
    const Case cases[] = {{0, "$0"},           {500, "$500"},           {1000, "$1,000"},
                          {999999, "$999,999"}, {1234567, "$1,234,567"}, {INT32_MAX, "$2,147,483,647"},
                          {-1500, "$-1,500"}};
    for (const Case& c : cases) {
        char text[40];
        money_text(text, sizeof text, c.money);
        EXPECT_STREQ(text, c.text) << c.money;
    }
}

TEST(Texts, BlinkWindows) {
    struct Case {
        int frame;
        bool a, b;
    };
    // Both blinks repeat every 64 frames. blink_a is off only in frames 48 to 63 of each cycle,
    // and blink_b is on only in the first 16 of every 32 frames while blink_a is on, so frame 80,
    // 16 into a cycle, has a on and b off.
    const Case cases[] = {{0, true, true},   {15, true, true},   {16, true, false}, {31, true, false}, {32, true, true},
                          {47, true, true},  {48, false, false}, {63, false, false}, {64, true, true}, {80, true, false}, {112, false, false}};
    // vrc_frame_no is shared state, so it is restored after the cases.
    const int keep = vrc_frame_no;
    for (const Case& c : cases) {
        vrc_frame_no = c.frame;
        EXPECT_EQ(blink_a(), c.a) << c.frame;
        EXPECT_EQ(blink_b(), c.b) << c.frame;
    }
    vrc_frame_no = keep;
}

// Collects the lines wrap_text hands back; keep_line also checks that they arrive numbered 0, 1, 2
// in order.
std::vector<std::string> wrapped;
void keep_line(int line, const char* text) {
    EXPECT_EQ(line, static_cast<int>(wrapped.size()));
    wrapped.push_back(text);
}

TEST(Texts, WrappingByWords) {
    struct Case {
        const char* text;
        int width, lines;
        std::vector<std::string> expect;
    };
    // Each line holds at most width characters and at most lines lines are kept, so the third case
    // stops after SEVEN EIGHT NINE. A word longer than 17 is cut to its first 17 letters with the
    // rest dropped, exactly 17 characters fit on one line, and an empty text produces no call.
    const Case cases[] = {
        {"WELCOME TO THE BIG LEAGUE.", 17, 3, {"WELCOME TO THE", "BIG LEAGUE."}},
        {"\"WELCOME TO THE BIG LEAGUE.\"", 21, 7, {"\"WELCOME TO THE BIG", "LEAGUE.\""}},
        {"ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN", 17, 3,
         {"ONE TWO THREE", "FOUR FIVE SIX", "SEVEN EIGHT NINE"}},
        {"A ABCDEFGHIJKLMNOPQRSTUVWXYZ B", 17, 3, {"A", "ABCDEFGHIJKLMNOPQ", "B"}},
        {"EXACTLY SEVENTEEN", 17, 3, {"EXACTLY SEVENTEEN"}},
        {"", 17, 3, {}},
    };
    for (const Case& c : cases) {
        wrapped.clear();
        wrap_text(c.text, c.width, c.lines, keep_line);
        EXPECT_EQ(wrapped, c.expect) << c.text;
    }
}

TEST(Texts, PartEffects) {
    struct Case {
        int part, grade;
        const char* text;
    };
    // Part 6, ENGINE grade 6 and BRAKE grade -1 give an empty text; the buffer starts as "x" so
    // the test can see it cleared. ENGINE grade 3 shows TURBO in place of a top speed.
    const Case cases[] = {{kFrame, 0, "STEER 3  COUNTER 6"}, {kEngine, 0, "POWER 70% TOP 257KM"},
                          {kEngine, 2, "POWER 90% TOP 297KM"}, {kEngine, 3, "POWER 100% TURBO"},
                          {kBrake, 4, "BRAKES 130%"},       {kMuffler, 3, "POWER +10%"},
                          {kOil, 1, "POWER +2%"},           {kTire, 0, "GRIP 77%"},
                          {kTire, 4, "GRIP 125%"},          {6, 0, ""},
                          {kEngine, 6, ""},                 {kBrake, -1, ""}};
    for (const Case& c : cases) {
        char text[64] = "x";
        part_effect(c.part, c.grade, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.part << " " << c.grade;
    }
}

}  // namespace

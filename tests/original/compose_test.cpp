// The compositor: which phases leave the arcade picture alone, black it out, dim it under a menu or
// cover it, which race display a race gets, the live picture in wide views with its notices, the
// run-off's fade, and every width and capture record drawing inside the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "board.h"
#include "nd_draw.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "original.h"
#include "screens_support.h"
#include "support.h"

namespace {

using Compose = st::ScreenTest;

// Frames match only when their whole pixel vectors are equal, so a difference in size counts as
// much as any changed pixel.
bool same(const st::Frame& a, const st::Frame& b) { return a.px == b.px; }

// Counts the pixels equal to 0 over every column and all 224 rows; at width 428 that count must be
// 428 x 224 = 95872 for the frame to be all black.
bool all_black(const st::Frame& f) { return st::count(f, 0, 0, f.width - 1, 223, 0) == f.width * 224; }

// Scales each of the three colour bytes by the factor and truncates, dropping anything above bit
// 23; for example 0xFFFFFF at 0.45 gives 255 x 0.45 = 114.75, so 0x727272.
uint32_t scaled(uint32_t pixel, float factor) {
    const auto byte = [factor](uint32_t b) { return static_cast<uint32_t>(static_cast<float>(b) * factor); };
    return byte(pixel >> 16 & 0xFF) << 16 | byte(pixel >> 8 & 0xFF) << 8 | byte(pixel & 0xFF);
}

// With the mode configured as (0, 1), every phase from kPhaseArcade through kPhaseRunOff, each
// with racing set, must compose to the unmodified arcade frame; under (1, 0) only the arcade phase
// is checked.
TEST_F(Compose, TheArcadePictureStaysWithTheSteeringAloneAndInTheArcade) {
    st::install_capture();
    vrc_nd_configure(0, 1);
    for (int p = kPhaseArcade; p <= kPhaseRunOff; ++p) {
        phase = p;
        racing = 1;
        EXPECT_TRUE(same(st::composed(428), st::arcade_frame(428))) << "phase " << p;
    }
    vrc_nd_configure(1, 0);
    phase = kPhaseArcade;
    EXPECT_TRUE(same(st::composed(428), st::arcade_frame(428)));
}

TEST_F(Compose, TheLiveGameHidesTheArcadesLaunchScreens) {
    struct Case {
        int live, phase, menu_frames_ago, game_state;
        bool black;
    };
    // Read as a table: with the live game on, both launch cases are black, and a race is black
    // while the menu routine ran one or two frames ago or the game state is 0 or 3; three or more
    // frames after the menu, with state 1 or 2, the arcade picture shows. With the live game off,
    // neither case is blacked out.
    const Case cases[] = {
        {1, kPhaseLaunch, 100, 0, true}, {1, kPhaseLaunch, 100, 2, true}, {1, kPhaseRace, 1, 2, true},
        {1, kPhaseRace, 2, 1, true},     {1, kPhaseRace, 3, 2, false},    {1, kPhaseRace, 100, 1, false},
        {1, kPhaseRace, 100, 0, true},   {1, kPhaseRace, 100, 3, true},   {0, kPhaseLaunch, 1, 0, false},
        {0, kPhaseRace, 100, 0, false},
    };
    // A fixed frame number keeps vrc_menu_last_frame, which is computed from it below, positive
    // for every case.
    vrc_frame_no = 1000;
    for (const Case& c : cases) {
        nd_live = c.live;
        phase = c.phase;
        racing = 0;
        vrc_menu_last_frame = vrc_frame_no - c.menu_frames_ago;
        arcade_state(1, c.game_state);
        const st::Frame f = st::composed(428);
        EXPECT_EQ(all_black(f), c.black) << "live " << c.live << " phase " << c.phase << " menu " << c.menu_frames_ago
                                         << " state " << c.game_state;
        // Where the frame is not black, it must be the arcade frame exactly, not a dimmed or
        // covered one.
        if (!c.black) {
            EXPECT_TRUE(same(f, st::arcade_frame(428)));
        }
    }
}

TEST_F(Compose, OnlyAConsoleCourseWithBothCapturesGetsTheConsoleDisplay) {
    struct Case {
        int race, hud_ok, gfx_ok;
        bool console;
    };
    // The console display needs a non-negative nd_race and both captures reporting ok. Race -1, or
    // either capture failing, gives the fallback, and race 0 counts as a console course.
    const Case cases[] = {{2, 1, 1, true}, {-1, 1, 1, false}, {2, 0, 1, false}, {2, 1, 0, false}, {0, 1, 1, true}};
    for (const Case& c : cases) {
        st::install_capture();
        fake_hud.ok = static_cast<uint32_t>(c.hud_ok);
        fake_gfx.ok = static_cast<uint32_t>(c.gfx_ok);
        phase = kPhaseRace;
        racing = 1;
        nd_race = c.race;
        nd_laps = 3;
        const st::Frame f = st::composed(320);
        // The two probes exclude each other: hud colour 9 at (9, 16) is the captured display's
        // label and cyan at (132, 30) is the fallback's box, so exactly one must match in each
        // case.
        EXPECT_EQ(f.at(9, 16) == st::hud_colour(9), c.console) << "the captured display's label, race " << c.race;
        EXPECT_EQ(f.at(132, 30) == kCyan, !c.console) << "the fallback's box, race " << c.race;
    }
    // With racing cleared, the same race phase leaves the picture untouched.
    racing = 0;
    EXPECT_TRUE(same(st::composed(320), st::arcade_frame(320))) << "no display before the race begins";
}

TEST_F(Compose, TheRunOffFadesToBlack) {
    struct Case {
        int t;
        uint32_t white_becomes;
    };
    // White fades over 40 frames after t = 170, scaled by (210 - t) / 40 and truncated: at 171
    // that is 255 x 39 / 40 = 248 (0xF8), at 190 half of 255 gives 127 (0x7F), at 209 it gives 6,
    // and from 210 on it is black.
    const Case cases[] = {{0, 0xFFFFFF},   {170, 0xFFFFFF}, {171, 0xF8F8F8}, {190, 0x7F7F7F},
                          {209, 0x060606}, {210, 0},        {230, 0}};
    phase = kPhaseRunOff;
    for (const Case& c : cases) {
        finish_t = c.t;
        st::Frame f = st::arcade_frame(428);
        // The picture area is painted white and nd_compose is called on it directly, so each
        // pixel's value after composing shows the fade factor alone.
        std::fill(f.px.begin(), f.px.begin() + 428 * 224, 0xFFFFFFu);
        nd_compose(f.px.data(), f.width);
        EXPECT_EQ(st::count(f, 0, 0, 427, 223, c.white_becomes), 428 * 224) << c.t;
    }
}

TEST_F(Compose, FallbackMenusDimThePictureAndConsoleScreensCoverIt) {
    struct Case {
        int phase;
        float factor;
    };
    // The mode select dims the arcade picture to 45 percent and every other listed menu to 22
    // percent; no capture is installed yet, so all of these are fallback screens.
    const Case cases[] = {{kPhaseModeSelect, 0.45f}, {kPhaseTitle, 0.22f},  {kPhaseConfirm, 0.22f},
                          {kPhaseCommand, 0.22f},    {kPhaseParts, 0.22f},  {kPhaseMechanic, 0.22f},
                          {kPhaseCourse, 0.22f},     {kPhaseResult, 0.22f}};
    for (const Case& c : cases) {
        phase = c.phase;
        const st::Frame f = st::composed(428);
        // At width 428 the 320-wide picture starts at frame column 54, so frame column 0 is arcade
        // column -54 and column 427 is arcade column 373; both corners must be the dimmed arcade
        // pixel.
        EXPECT_EQ(f.at(0, 0), scaled(st::arcade_pixel(-54, 0), c.factor)) << "phase " << c.phase;
        EXPECT_EQ(f.at(427, 223), scaled(st::arcade_pixel(373, 223), c.factor)) << "phase " << c.phase;
    }

    // Even with both captures installed, the mode select is still drawn over the dimmed picture,
    // with its yellow at picture position (56, 72).
    st::install_capture();
    phase = kPhaseModeSelect;
    st::Frame f = st::composed(428);
    EXPECT_EQ(f.at(0, 0), scaled(st::arcade_pixel(-54, 0), 0.45f)) << "the mode select never uses a console screen";
    EXPECT_EQ(f.pic(56, 72), kYellow);
    // With modesel_on_title set, the picture stays at full brightness, and the menu text is read
    // back at positions measured from the picture's left edge, with the cursor beside the second
    // item.
    modesel_on_title = 1;
    cur_modesel = 1;
    f = st::composed(428);
    EXPECT_EQ(f.at(0, 0), st::arcade_pixel(-54, 0)) << "over the frozen title the picture is not dimmed";
    EXPECT_EQ(st::read_board_text(f, f.xo() + 123, 112, 11, 2), "ARCADE MODE");
    EXPECT_EQ(st::read_board_text(f, f.xo() + 115, 124, 13, 1), "ORIGINAL MODE");
    EXPECT_EQ(st::read_board_text(f, f.xo() + 101, 124, 1, 1), ">");
    EXPECT_EQ(st::read_board_text(f, f.xo() + 131, 136, 9, 2), "EXIT GAME");
    vrc_frame_no = 16;
    f = st::composed(428);
    EXPECT_EQ(st::read_board_text(f, f.xo() + 101, 124, 1, 1), " ") << "its cursor blinks 16 frames on, 16 off";

    // With captures, the title uses console screen 0 and the command and result phases use screen
    // 1. Frame columns 0 and 427 take screen columns 0 and 319, so the screen's edge columns run
    // out to the frame's edges, and picture column 200 maps straight across.
    for (int p : {kPhaseTitle, kPhaseCommand, kPhaseResult}) {
        phase = p;
        f = st::composed(428);
        const int screen = p == kPhaseTitle ? 0 : 1;
        EXPECT_EQ(f.at(0, 100), fake_gfx.screens[screen][100][0]) << "phase " << p;
        EXPECT_EQ(f.at(427, 100), fake_gfx.screens[screen][100][319]) << "phase " << p;
        EXPECT_EQ(f.pic(200, 100), fake_gfx.screens[screen][100][200]) << "phase " << p;
    }
}

// With a save present, the confirmation's red box covers the upper part of the title while the
// title's cyan box still shows below it; both texts are read back as tile-font glyphs.
TEST_F(Compose, TheFallbackConfirmationStandsOverTheTitle) {
    phase = kPhaseConfirm;
    have_save = 1;
    const st::Frame f = st::composed(320);
    EXPECT_EQ(f.pic(50, 80), kRed);
    EXPECT_EQ(f.pic(90, 143), kCyan) << "the title's box below the confirmation";
    EXPECT_EQ(st::read_tiles(f, 56, 40, 13, kYellow, 2), "ORIGINAL MODE");
    EXPECT_EQ(st::read_tiles(f, 92, 90, 17, kWhite), "START A NEW GAME?");
}

// Each row is the left colour in column 0, the right colour in column 319 and a third colour
// between. The counts show the left colour filling xo + 1 frame columns, the 318 inner columns
// placed one to one, and the right colour filling every column from xo + 319 to the frame's end.
TEST_F(Compose, TheLivePictureStretchesItsEdgeColumns) {
    constexpr uint32_t kLeft = 0x112233, kInside = 0x445566, kRight = 0x778899;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) live_img[y][x] = x == 0 ? kLeft : x == 319 ? kRight : kInside;
    phase = kPhaseLive;
    nd_live = 1;
    for (int width : {320, 322, 428, 576}) {
        const st::Frame f = st::composed(width);
        const int xo = f.xo();
        EXPECT_EQ(st::count(f, 0, 0, xo, 223, kLeft), (xo + 1) * 224) << width;
        EXPECT_EQ(st::count(f, xo + 1, 0, xo + 318, 223, kInside), 318 * 224) << width;
        EXPECT_EQ(st::count(f, xo + 319, 0, width - 1, 223, kRight), (width - xo - 319) * 224) << width;
    }
}

// The development notice is drawn at the picture's left edge on row 216 and the cheat notice
// right-aligned, starting at 312 - 8 x 13 = 208 so its 14th glyph sits at 312. Black at columns
// 159 and 176, with the live picture at 168, shows the gap between the two.
TEST_F(Compose, TheCheatAndDevelopmentNoticesStandSideBySide) {
    st::install_capture();
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) live_img[y][x] = 0x445566;
    phase = kPhaseLive;
    nd_live = 1;
    cheat_text = "BIKE UPGRADED!";
    cheat_msg = 150;
    dev_race = 3;
    nd_fake.course_available = 1;
    nd_fake.course_laps = 5;
    st::Frame f = st::composed(428);
    EXPECT_EQ(st::read_console(f, f.xo(), 216, 18, 1), "DEV RACE 3  5 LAPS");
    EXPECT_EQ(st::read_console(f, f.xo() + 312 - 8 * 13, 216, 14, 2), "BIKE UPGRADED!");
    EXPECT_EQ(f.pic(159, 223), 0u);
    EXPECT_EQ(f.pic(168, 223), 0x445566u) << "between the two notices";
    EXPECT_EQ(f.pic(176, 223), 0u);
    EXPECT_EQ(cheat_msg, 149) << "counted down once a composed frame";

    // With the course info marked unavailable, the lap count reads 0 even though course_laps is 5.
    nd_fake.info_ok = 0;
    f = st::composed(428);
    EXPECT_EQ(st::read_console(f, f.xo(), 216, 18, 1), "DEV RACE 3  0 LAPS");
    fake_gfx.ok = 0;
    f = st::composed(428);
    EXPECT_EQ(f.pic(0, 223), 0x445566u) << "no notices without the console font";
    // cheat_msg already stood at 148 after the previous frame, so the frame without the console
    // font drew no notice and did not count it down either.
    EXPECT_EQ(cheat_msg, 148);
}

// Every width, including two the board never sets, every phase, and capture records that are missing,
// made up, failed, or full of out-of-range bytes: nothing is drawn outside the frame or read outside a
// table (the ASan build checks the reads).
TEST_F(Compose, AnyWidthAndAnyCaptureRecordDrawsInsideTheFrame) {
    // Every byte of both capture records is 0xFF, and the graphics record's rom pointer is
    // cleared.
    std::unique_ptr<NdGfx> bad_gfx(new NdGfx);
    std::unique_ptr<NdHud> bad_hud(new NdHud);
    std::memset(bad_gfx.get(), 0xFF, sizeof *bad_gfx);
    std::memset(bad_hud.get(), 0xFF, sizeof *bad_hud);
    bad_gfx->rom = nullptr;
    // A run-off background of 576 x 224 pixels; the live passes below claim a width of 100000 for
    // it.
    std::vector<uint32_t> odd_run_off(576 * 224, 0x123456);
    enum Record { kNone, kMadeUp, kFailed, kBytes };
    // kNone leaves both record pointers null, kMadeUp installs the test's capture, kFailed
    // installs it with both ok flags cleared, and kBytes points at the 0xFF-filled records.
    for (int record : {kNone, kMadeUp, kFailed, kBytes}) {
        ndgfx = nullptr;
        ndhud = nullptr;
        if (record == kMadeUp || record == kFailed) st::install_capture();
        if (record == kFailed) fake_gfx.ok = fake_hud.ok = 0;
        if (record == kBytes) {
            ndgfx = bad_gfx.get();
            ndhud = bad_hud.get();
        }
        // 319 and 577 lie just outside 320 to 576; for those widths the composed frame must equal
        // the arcade frame, meaning nothing was drawn.
        for (int width : {319, 320, 321, 322, 427, 428, 575, 576, 577}) {
            for (int p = kPhaseArcade; p <= kPhaseRunOff; ++p) {
                for (int live = 0; live <= 1; ++live) {
                    phase = p;
                    nd_live = live;
                    racing = 1;
                    nd_race = p % 2 ? 2 : -1;
                    nd_laps = 3;
                    // Every piece of state read here is set to an extreme or arbitrary value, such
                    // as an all-ones bar accumulator, a 70000 you-time and a broken part that
                    // cycles with the phase.
                    bar_acc = 0xFFFFFFFF;
                    broken_part = p % kParts;
                    msg_t = 5;
                    msg_you_cs = 70000;
                    gap_timer = 1;
                    back_held = 20;
                    finish_t = 180;
                    cheat_msg = 5;
                    cheat_text = "MAX MONEY!";
                    dev_race = 7;
                    fin_bg = odd_run_off.data();
                    fin_w = live ? 100000 : 576;
                    msg_timer = 10;
                    const st::Frame f = st::composed(width);
                    ASSERT_TRUE(f.guard_intact()) << "record " << record << " width " << width << " phase " << p;
                    if (width < 320 || width > 576) {
                        ASSERT_TRUE(same(f, st::arcade_frame(width))) << width;
                    }
                }
            }
            // The pause menu is drawn at each width with a display name longer than any menu row,
            // and it too must leave the frame's guard intact.
            st::Frame f = st::arcade_frame(width);
            int music = 5, effects = 5;
            nd_pause_reset();
            nd_pause_menu(f.px.data(), width, 0, nullptr, &music, &effects, "A DISPLAY NAME MUCH LONGER THAN ANY");
            ASSERT_TRUE(f.guard_intact()) << "pause, width " << width;
        }
    }
}

}  // namespace

// The menus' screens, console look and fallback: what they read from the career and where they show
// it, that drawing leaves the career alone, and that texts longer than their place are cut there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "nd_draw.h"
#include "nd_state.h"
#include "original.h"
#include "screens_support.h"
#include "support.h"

namespace {

using ConsoleScreens = st::ScreenTest;
using FallbackScreens = st::ScreenTest;

// Writes the values into pf.condition from index 0 in order; entries past the list keep what they
// held.
void conditions(std::initializer_list<int> values) {
    int k = 0;
    for (int v : values) pf.condition[k++] = v;
}

// For each case the career is copied, the screen composed, and the copy compared byte for byte, so
// any write during drawing fails the case.
TEST_F(ConsoleScreens, TheResultShowsTheRivalJustBeatenAndLeavesTheCareerAlone) {
    st::install_capture();
    phase = kPhaseResult;
    launch_course = 1;
    pf.rivals[1] = 3;
    pf.money = 4000;
    struct Case {
        int win, retired;
        const char* rival;
        const char* line;
        const char* verdict;
        int verdict_line;
    };
    // The verdict's palette line: 2 (greens) for a win, 0 (reds) for a loss or retirement.
    const Case cases[] = {{1, 0, "RAJ TEMPEST", "YOU'RE FASTER", "YOU WIN!", 2},
                          {0, 0, "MEI SHADOWRUN", "TOO SLOW! TRY", "YOU LOSE", 0},
                          {0, 1, "MEI SHADOWRUN", "GIVING UP", "RETIRED", 0}};
    for (const Case& c : cases) {
        result_win = c.win;
        race_retired = static_cast<uint8_t>(c.retired);
        const OriginalProfile before = pf;
        const st::Frame f = st::composed(320);
        EXPECT_EQ(std::memcmp(&pf, &before, sizeof pf), 0) << "drawing changed the career";
        const int n = static_cast<int>(std::strlen(c.rival));
        EXPECT_EQ(st::read_console(f, 160, 16, n, 1), c.rival);
        EXPECT_EQ(st::read_console(f, 168, 32, static_cast<int>(std::strlen(c.line)), 3), c.line);
        EXPECT_EQ(st::read_console(f, 152, 64, static_cast<int>(std::strlen(c.verdict)), c.verdict_line), c.verdict);
    }
    // With the count one higher and a win, the name read is the one the loss cases showed at 3,
    // and composing leaves the count at 4.
    pf.rivals[1] = 4;
    result_win = 1;
    EXPECT_EQ(st::read_console(st::composed(320), 160, 16, 13, 1), "MEI SHADOWRUN") << "the fourth rival beaten";
    EXPECT_EQ(pf.rivals[1], 4);
}

// The cases fix the list's rules: at most two parts, in index order, with index 1 never listed
// even when worn; all zero reads NONE. Shorter lists must be followed by spaces up to 18 cells, so
// nothing from an earlier list may remain.
TEST_F(ConsoleScreens, TheWearList) {
    st::install_capture();
    phase = kPhaseResult;
    struct Case {
        int wear[kParts];
        const char* list;
    };
    const Case cases[] = {{{2, 1, 3, 0, 0, 0}, "FRAME -2 BRAKE -3"},
                          {{0, 0, 0, 0, 0, 0}, "NONE"},
                          {{1, 1, 1, 1, 1, 1}, "FRAME -1 BRAKE -1"},
                          {{0, 0, 0, 1, 1, 1}, "MUFFLER -1 OIL -1"},
                          {{0, 0, 0, 0, 12, 2}, "OIL -12 TIRE -2"}};
    for (const Case& c : cases) {
        std::memcpy(wear_d, c.wear, sizeof wear_d);
        const st::Frame f = st::composed(320);
        EXPECT_EQ(st::read_console(f, 80, 136, 18, 3), std::string(c.list) + std::string(18 - std::strlen(c.list), ' '));
    }
}

// The worst condition names the part: all 15 reads TOP CONDITION!, 13 still does, 12 and 7 read
// NEEDS WORK, 6 and below WORN OUT. Ties go to the lower index (FRAME over index 5 at 6, ENGINE
// over 2..5 at 12), and -1 counts as worse than 0. Each text is padded to 19 cells.
TEST_F(ConsoleScreens, TheConditionLineNamesTheWorstPart) {
    st::install_capture();
    phase = kPhaseCommand;
    struct Case {
        std::initializer_list<int> condition;
        const char* text;
    };
    const Case cases[] = {{{15, 15, 15, 15, 15, 15}, "TOP CONDITION!     "},
                          {{6, 15, 15, 15, 15, 6}, "FRAME IS WORN OUT! "},
                          {{15, 12, 12, 12, 12, 12}, "ENGINE NEEDS WORK. "},
                          {{15, 15, 15, 13, 15, 15}, "TOP CONDITION!     "},
                          {{15, 15, 15, 15, 7, 15}, "OIL NEEDS WORK.    "},
                          {{15, -1, 15, 15, 0, 15}, "ENGINE IS WORN OUT!"}};
    for (const Case& c : cases) {
        conditions(c.condition);
        EXPECT_EQ(st::read_console(st::composed(320), 80, 128, 19, 3), c.text);
    }
}

// cur_title 1 puts the cursor on the second row; without a save the first row reads NEW GAME and
// row 200 stays blank.
TEST_F(ConsoleScreens, TitleRowsAndTheSavedLine) {
    st::install_capture();
    phase = kPhaseTitle;
    cur_title = 1;
    st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 128, 144, 8, 3), "NEW GAME") << "without a save";
    EXPECT_EQ(st::read_console(f, 112, 160, 6, 3), "> BACK");
    EXPECT_EQ(st::read_console(f, 0, 200, 40, 3), std::string(40, ' '));
    have_save = 1;
    pf.money = 2500;
    pf.wins = 3;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 128, 144, 8, 3), "CONTINUE");
    // 20 cells from x 80 end at 240, centring the line on x 160 of the 320-pixel picture.
    EXPECT_EQ(st::read_console(f, 80, 200, 20, 3), "SAVED: $2500  WINS 3") << "centred";
    nd_live = 1;
    EXPECT_EQ(st::read_console(st::composed(320), 80, 200, 20, 3), std::string(20, ' ')) << "not in the live game";
}

// With two courses open, course 0 shows only a right arrow and course 1 only a left one; rivals[0]
// at 4 gives REMATCH, and the prize follows the selected course.
TEST_F(ConsoleScreens, TheCourseSelect) {
    st::install_capture();
    phase = kPhaseCourse;
    pf.rivals[0] = 4;
    pf.unlocked = 2;
    st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 128, 18, 3), " AFRICA BEGINNER >");
    EXPECT_EQ(st::read_console(f, 80, 136, 17, 3), "6 STAGES  REMATCH");
    EXPECT_EQ(st::read_console(f, 80, 184, 20, 3), "PRIZE $3000  A:START");
    EXPECT_EQ(st::read_console(f, 16, 56, 5, 3), ">RACE") << "the cursor on RACE";
    sel_course = 1;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 128, 15, 3), "<ASIA JUNIOR   ");
    EXPECT_EQ(st::read_console(f, 80, 184, 21, 3), "PRIZE $10000  A:START");
}

// HIGH PERFORMANCE wraps across three lines, the last one starting three cells right at x 256.
TEST_F(ConsoleScreens, PartBoxesAndEffects) {
    st::install_capture();
    phase = kPhaseParts;
    cur_part = kTire;
    browse[kTire] = 2;
    pf.money = 1000;
    st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 224, 176, 4, 0), "TIRE") << "the chosen part's name";
    EXPECT_EQ(st::read_console(f, 232, 184, 4, 3), "HIGH");
    EXPECT_EQ(st::read_console(f, 232, 192, 8, 3), "PERFORM-");
    EXPECT_EQ(st::read_console(f, 256, 200, 5, 3), "-ANCE");
    EXPECT_EQ(st::read_console(f, 232, 208, 8, 0), "    1500") << "a price the money does not cover";
    EXPECT_EQ(st::read_console(f, 280, 176, 2, 3), "<>");
    EXPECT_EQ(st::read_console(f, 80, 32, 8, 3), "GRIP 95 ") << "the per cent sign left out";
    EXPECT_EQ(st::read_console(f, 80, 48, 16, 3), "A: BUY   B: BACK");
    EXPECT_EQ(st::read_console(f, 64, 152, 3, 2), "600") << "the fitted ENGINE's price";

    // With ENGINE fitted at grade 1, browsing grade 0 shows its figures; browsing grade 1, the
    // fitted one, shows the condition line and a browse hint instead.
    cur_part = kEngine;
    browse[kEngine] = 0;
    pf.grade[kEngine] = 1;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 19, 3), "POWER 70  TOP 257KM");
    EXPECT_EQ(st::read_console(f, 16, 120, 6, 0), "ENGINE");
    EXPECT_EQ(st::read_console(f, 24, 136, 6, 3), "OHC   ") << "a short first line from the box's column";
    browse[kEngine] = 1;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 19, 3), "TOP CONDITION!     ");
    EXPECT_EQ(st::read_console(f, 80, 48, 20, 3), "< > BROWSE   B: BACK");
    EXPECT_EQ(st::read_console(f, 16, 120, 6, 0), "ENGINE");

    cur_part = kFrame;
    browse[kFrame] = 2;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 16, 72, 9, 3), "ALUMINIUM") << "a long first line a column to the left";
    // While msg_timer runs, the message takes row 40 and row 32 is blanked.
    std::snprintf(msg, sizeof msg, "NOT ENOUGH MONEY");
    msg_timer = 5;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 40, 16, 3), "NOT ENOUGH MONEY");
    EXPECT_EQ(st::read_console(f, 80, 32, 6, 3), "      ");
}

// Each meter is 15 cells on a 4-pixel pitch, 3 pixels wide and 6 rows high, so 60 columns hold 15
// x 3 x 6 = 270 pixels when full. BRAKE at 4 fills 4 x 3 x 6 = 72 in red and leaves the rest
// empty.
TEST_F(ConsoleScreens, TheMechanicsMetersAndCosts) {
    st::install_capture();
    phase = kPhaseMechanic;
    pf.grade[kFrame] = 5;
    conditions({0, 15, 4, 9, 15, 15});
    cur_mech = kFrame;
    st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 24, 3), "FIX THE FRAME? $3000000 ") << "15 x 8000000 / 40";
    // 3000000 for FRAME plus 110 and 45 gives the 3000155 total.
    EXPECT_EQ(st::read_console(f, 80, 48, 22, 3), "DOWN: ALL FOR $3000155") << "with BRAKE 110 and MUFFLER 45";
    EXPECT_EQ(st::count(f, 24, 97, 83, 102, 0x203030), 15 * 3 * 6) << "FRAME at 0: every cell empty";
    EXPECT_EQ(st::count(f, 24, 209, 83, 214, st::console_colour(0, 2)), 4 * 3 * 6) << "BRAKE at 4: four red cells";
    EXPECT_EQ(st::count(f, 232, 97, 291, 102, st::console_colour(1, 2)), 9 * 3 * 6) << "MUFFLER at 9";
    EXPECT_EQ(st::count(f, 24, 153, 83, 158, st::console_colour(2, 2)), 15 * 3 * 6) << "ENGINE at 15";
    cur_mech = kEngine;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 20, 3), "THE ENGINE IS FINE. ");
    cur_mech = 6;
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 24, 1), "FIX EVERYTHING? $3000155");
    conditions({15, 15, 15, 15, 15, 15});
    f = st::composed(320);
    EXPECT_EQ(st::read_console(f, 80, 32, 19, 1), "EVERYTHING IS FINE.");
    EXPECT_EQ(st::read_console(f, 80, 48, 19, 3), "A: REPAIR   B: BACK");
}

// No capture is installed, so these screens use the tile font. At width 428 the picture starts at
// (428 - 320) / 2 = 54.
TEST_F(FallbackScreens, MoneyCoursesAndLockedCourses) {
    phase = kPhaseCourse;
    pf.money = 1234567;
    st::Frame f = st::composed(428);
    // 10 cells of 8 pixels from picture x 72 end at 152.
    EXPECT_EQ(st::read_tiles(f, f.xo() + 72, 190, 10, kYellow), "$1,234,567") << "ending at 152";
    EXPECT_EQ(st::read_tiles(f, f.xo() + 28, 54, 6, kYellow), "AFRICA");
    EXPECT_EQ(st::read_tiles(f, f.xo() + 28, 63, 8, kGrey), "6 STAGES");
    // With the new profile only the first course is open; the other three, 20 rows apart, show
    // their names in grey with LOCKED in red beneath.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(st::read_tiles(f, f.xo() + 28, 54 + 20 * i, static_cast<int>(std::strlen(course_name[i])), kGrey),
                  course_name[i]);
        EXPECT_EQ(st::read_tiles(f, f.xo() + 28, 63 + 20 * i, 6, kRed), "LOCKED");
    }
    // The course arrows appear only when more than one course is open; with three open and course
    // 2 chosen, "<" is yellow and ">" grey.
    phase = kPhaseCommand;
    f = st::composed(428);
    EXPECT_EQ(st::read_tiles(f, f.xo() + 136, 130, 1, kGrey), " ") << "no course arrows with one course open";
    EXPECT_EQ(st::read_tiles(f, f.xo() + 148, 130, 6, kGrey), "      ");
    pf.unlocked = 3;
    sel_course = 2;
    f = st::composed(428);
    EXPECT_EQ(st::read_tiles(f, f.xo() + 136, 130, 1, kYellow), "<");
    EXPECT_EQ(st::read_tiles(f, f.xo() + 298, 130, 1, kGrey), ">");
    EXPECT_EQ(st::read_tiles(f, f.xo() + 148, 130, 6, kGrey), "COURSE");
}

// The fallback quotes the condition line and colours it: red when worn out, yellow when it needs
// work, green at top condition, which 13 on index 5 still counts as.
TEST_F(FallbackScreens, ConditionLinesInTheirColours) {
    phase = kPhaseCommand;
    struct Case {
        std::initializer_list<int> condition;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {{{6, 15, 15, 15, 15, 6}, "\"YOUR FRAME IS WORN OUT!\"", kRed},
                          {{15, 12, 12, 12, 12, 12}, "\"THE ENGINE COULD USE SOME WORK.\"", kYellow},
                          {{15, 15, 15, 15, 15, 13}, "\"TOP CONDITION!\"", kGreen}};
    for (const Case& c : cases) {
        conditions(c.condition);
        EXPECT_EQ(st::read_tiles(st::composed(320), 16, 166, static_cast<int>(std::strlen(c.text)), c.colour), c.text);
    }
}

// With 100 in hand, browsing grade 1 shows RADIAL in white and its $400 in red; the fitted grade
// reads green with FITTED.
TEST_F(FallbackScreens, ThePartsListTheMechanicAndTheResult) {
    phase = kPhaseParts;
    cur_part = kTire;
    pf.money = 100;
    st::Frame f = st::composed(320);
    EXPECT_EQ(st::read_tiles(f, 96, 162, 6, kGreen), "NORMAL") << "the fitted grade in green";
    EXPECT_EQ(st::read_tiles(f, 258, 172, 6, kGreen), "FITTED");
    EXPECT_EQ(st::read_tiles(f, 16, 172, 3, kGrey), "1/5");
    EXPECT_EQ(st::read_tiles(f, 56, 172, 8, kGrey), "GRIP 77%");
    browse[kTire] = 1;
    f = st::composed(320);
    EXPECT_EQ(st::read_tiles(f, 96, 162, 6, kWhite), "RADIAL");
    EXPECT_EQ(st::read_tiles(f, 274, 172, 4, kRed), "$400") << "more than the money";

    phase = kPhaseMechanic;
    cur_mech = kFrame;
    pf.condition[kFrame] = -1;
    f = st::composed(320);
    // A condition of -1 empties all 15 cells, each 3 pixels wide and 7 rows high here.
    EXPECT_EQ(st::count(f, 96, 50, 155, 56, 0x202838), 15 * 3 * 7) << "a broken part's meter is empty";
    EXPECT_EQ(st::read_tiles(f, 274, 50, 4, kRed), "$480") << "16 x 1200 / 40";
    EXPECT_EQ(st::read_tiles(f, 290, 68, 2, kGreen), "OK");

    // Retired with 3 wear on TIRE: the heading and verdict are drawn at scale 2 in red, the TIRE
    // wear as -3 in red.
    phase = kPhaseResult;
    race_retired = 1;
    wear_d[kTire] = 3;
    f = st::composed(320);
    EXPECT_EQ(st::read_tiles(f, 104, 14, 7, kRed, 2), "RETIRED");
    EXPECT_EQ(st::read_tiles(f, 260, 48, 1, kWhite), "-");
    EXPECT_EQ(st::read_tiles(f, 96, 112, 8, kRed, 2), "YOU LOSE");
    EXPECT_EQ(st::read_tiles(f, 252, 176, 2, kRed), "-3");
    EXPECT_EQ(st::read_tiles(f, 136, 154, 2, kGreen), "OK");
    EXPECT_EQ(st::read_tiles(f, 104, 212, 14, kGrey), "PLEASE WAIT...");
}

// Names, messages and display names can be longer than the place the Parts give them: they are cut
// there and never reach the margins of a wide view.
TEST_F(FallbackScreens, TextsLongerThanTheirBoxAreCut) {
    phase = kPhaseCommand;
    pf.grade[kBrake] = 2;  // VENTILATED DISC
    pf.grade[kTire] = 2;   // HIGH PERFORMANCE
    pf.grade[kEngine] = 4;
    pf.grade[kFrame] = 2;
    // At width 576 the picture starts at 128. Each line is cut to 37 cells from picture x 16,
    // ending at 312; the 37th cell, picture x 304..311, holds no letter, and its last column keeps
    // the box's border.
    st::Frame f = st::composed(576);
    EXPECT_EQ(st::read_tiles(f, f.xo() + 16, 192, 37, kGrey), "VENTILATED DISC BRAKE / HIGH PERFORM ");
    EXPECT_EQ(st::read_tiles(f, f.xo() + 16, 180, 37, kGrey), "CERAMIC TURBO / ALUMINIUM DOUBLE CRA ");
    EXPECT_EQ(f.pic(311, 195), kCyan) << "the box's border stays";

    phase = kPhaseParts;
    // A 60-letter message is longer than the box; only 36 M cells, picture x 16 to 304, may be
    // drawn.
    std::snprintf(msg, sizeof msg, "%s", std::string(60, 'M').c_str());
    msg_timer = 10;
    // The same screen without the message: msg_timer is 0 only for this compose and set back to
    // 10, so the next compose shows the message.
    const st::Frame dimmed = [] {
        msg_timer = 0;
        st::Frame plain = st::composed(576);
        msg_timer = 10;
        return plain;
    }();
    f = st::composed(576);
    // Neither margin outside the 320-pixel picture differs from the screen without the message.
    EXPECT_EQ(st::changed(f, dimmed, 0, 0, f.xo() - 1, 223), 0);
    EXPECT_EQ(st::changed(f, dimmed, f.xo() + 320, 0, 575, 223), 0);
    EXPECT_EQ(st::read_tiles(f, f.xo() + 16, 102, 36, kWhite), std::string(36, 'M'));
    EXPECT_EQ(f.pic(8, 96), kYellow) << "the box fits the picture";
}

TEST_F(ConsoleScreens, TextsLongerThanThePictureAreCut) {
    st::install_capture();
    phase = kPhaseMechanic;
    cur_mech = 6;
    std::snprintf(msg, sizeof msg, "THE MACHINE IS IN TOP CONDITION");
    msg_timer = 10;
    st::Frame f = st::composed(576);
    // 30 cells from x 80 end at 320, the picture's right edge, so the 31st letter and beyond are
    // cut.
    EXPECT_EQ(st::read_console(f, f.xo() + 80, 40, 30, 3), "THE MACHINE IS IN TOP CONDITIO");
    // In every row, each left margin pixel must equal the capture's first pixel of that row and
    // each right one its last pixel, so no text reaches either margin.
    for (int y = 0; y < 224; ++y) {
        ASSERT_EQ(st::count(f, 0, y, f.xo() - 1, y, fake_gfx.screens[2][y][0]), f.xo()) << y;
        ASSERT_EQ(st::count(f, f.xo() + 320, y, 575, y, fake_gfx.screens[2][y][319]), f.xo()) << y;
    }
}

}  // namespace

// The pause menu: inputs act on their press only (and not for buttons held as the pause opens), its
// results, the sound page and its levels, and where its rows, cursors and arrows are drawn.
#include <gtest/gtest.h>

#include <string>

#include "board.h"
#include "nd_draw.h"
#include "original.h"
#include "screens_support.h"

namespace {

// Drives the menu one input at a time through step and draws it through draw. SetUp resets the
// menu so each test opens it fresh, with music and effects both at 5.
class Pause : public st::ScreenTest {
protected:
    void SetUp() override {
        st::ScreenTest::SetUp();
        st::install_capture();
        nd_pause_reset();
    }
    // With no pixel buffer the call is used for its result alone: 0 for nothing, 1 CONTINUE, 2
    // EXIT, and 3 or 4 for the next or previous display shape, as the tests below expect.
    int step(const GameInput& in) { return nd_pause_menu(nullptr, 320, 0, &in, &music, &effects, "16:9"); }
    // Sets one button through a pointer to member, then sends an empty input so that the next
    // press is a new one and not a held one. Only the first step's result is returned.
    int press(int32_t GameInput::*field) {
        GameInput in{};
        in.*field = 1;
        const int result = step(in);
        step(GameInput{});
        return result;
    }
    st::Frame draw(int tick, const char* display = "16:9", int width = 320) {
        st::Frame f = st::arcade_frame(width);
        nd_pause_menu(f.px.data(), width, tick, nullptr, &music, &effects, display);
        return f;
    }
    // Passed by address, so the sound page changes them in place and a test can set a level
    // between presses.
    int music = 5, effects = 5;
};

TEST_F(Pause, AButtonHeldAsThePauseOpensActsOnlyOnceReleasedAndPressedAgain) {
    GameInput held{};
    held.select = 1;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(step(held), 0);
    EXPECT_EQ(step(GameInput{}), 0);
    EXPECT_EQ(step(held), 1) << "CONTINUE";
    // After a reset, start also counts as held: its first step is ignored, and only the press
    // after the release confirms.
    nd_pause_reset();
    GameInput start{};
    start.start = 1;
    step(start);
    step(GameInput{});
    EXPECT_EQ(step(start), 1) << "start confirms when select is not pressed";
}

TEST_F(Pause, MainPageResults) {
    // The empty first step ends the held-at-open state so the presses below count. The main rows
    // run CONTINUE, DISPLAY, SOUND, EXIT and wrap at both ends.
    step(GameInput{});
    EXPECT_EQ(press(&GameInput::right), 0) << "right means nothing on CONTINUE";
    EXPECT_EQ(press(&GameInput::down), 0);
    GameInput right{};
    right.right = 1;
    EXPECT_EQ(step(right), 3) << "next display shape";
    EXPECT_EQ(step(right), 0) << "holding does not repeat";
    step(GameInput{});
    EXPECT_EQ(press(&GameInput::left), 4);
    EXPECT_EQ(press(&GameInput::select), 3);
    EXPECT_EQ(press(&GameInput::up), 0);
    EXPECT_EQ(press(&GameInput::up), 0);
    EXPECT_EQ(press(&GameInput::select), 2) << "up twice from DISPLAY wraps to EXIT";
    EXPECT_EQ(press(&GameInput::back), 1) << "back continues the game";
}

TEST_F(Pause, TheSoundPageChangesTheLevelsWithinTheirRange) {
    step(GameInput{});
    press(&GameInput::down);
    press(&GameInput::down);
    EXPECT_EQ(press(&GameInput::select), 0) << "SOUND opens its page";
    // The page opens on MUSIC. From 9, one right reaches 10 and the second stays there.
    music = 9;
    press(&GameInput::right);
    press(&GameInput::right);
    EXPECT_EQ(music, 10) << "right stops at 10";
    press(&GameInput::down);
    effects = 1;
    press(&GameInput::left);
    press(&GameInput::left);
    EXPECT_EQ(effects, 0) << "left stops at 0";
    EXPECT_EQ(music, 10);
    EXPECT_EQ(press(&GameInput::back), 0) << "back on the sound page only leaves it";
    EXPECT_EQ(press(&GameInput::select), 0) << "the cursor is back on SOUND";
    press(&GameInput::up);
    press(&GameInput::up);
    press(&GameInput::up);  // round through BACK and EFFECTS to MUSIC
    press(&GameInput::left);
    EXPECT_EQ(music, 9);
    EXPECT_EQ(effects, 0);
    press(&GameInput::up);
    EXPECT_EQ(press(&GameInput::select), 0) << "BACK";
    press(&GameInput::up);
    press(&GameInput::up);
    EXPECT_EQ(press(&GameInput::select), 1) << "from SOUND up to DISPLAY, up to CONTINUE";
}

// Texts are centred on x 160 at 8 pixels a character: CONTINUE's 8 start at 160 - 32 = 128,
// SOUND's 5 at 140, EXIT's 4 at 144. Rows are 16 pixels apart from y 104.
TEST_F(Pause, RowsCursorsAndArrows) {
    step(GameInput{});
    press(&GameInput::down);  // DISPLAY
    st::Frame f = draw(0);
    EXPECT_EQ(st::read_console(f, 124, 80, 9, 1), "P A U S E");
    EXPECT_EQ(st::read_console(f, 128, 104, 8, 3), "CONTINUE");
    EXPECT_EQ(st::read_console(f, 96, 120, 16, 1), "DISPLAY   16:9 >") << "16 characters from x 96, the > at 216";
    EXPECT_EQ(st::read_console(f, 80, 120, 1, 3), ">") << "the cursor";
    EXPECT_EQ(f.at(165, 120), st::console_colour(1, 1)) << "the left arrow at 160";
    EXPECT_EQ(st::read_console(f, 216, 120, 1, 1), ">");
    EXPECT_EQ(st::read_console(f, 140, 136, 5, 3), "SOUND");
    EXPECT_EQ(st::read_console(f, 144, 152, 4, 3), "EXIT");

    // Tick 48 falls in the hidden half of the title's 96-tick cycle, and (48 / 16) % 4 = 3 hides
    // the cursor.
    f = draw(48);
    EXPECT_EQ(st::read_console(f, 124, 80, 9, 1), "         ") << "the title shows 48 ticks and hides 48";
    EXPECT_EQ(st::read_console(f, 80, 120, 1, 3), " ") << "the cursor hides while (tick / 16) % 4 is 3";
    EXPECT_EQ(st::read_console(draw(96), 124, 80, 9, 1), "P A U S E");

    press(&GameInput::down);
    press(&GameInput::select);  // the sound page, on MUSIC
    struct Case {
        int level;
        bool left, right;
    };
    // Level 10 has no right arrow, 0 no left one and 5 both. The 14-character row starts at 160 -
    // 56 = 104, its level fills cells 10 and 11, and cell 8 at 168 takes the left arrow.
    for (const Case& c : {Case{10, true, false}, Case{0, false, true}, Case{5, true, true}}) {
        music = c.level;
        f = draw(0);
        char row[16];
        std::snprintf(row, sizeof row, "MUSIC     %2d %c", c.level, c.right ? '>' : ' ');
        EXPECT_EQ(st::read_console(f, 104, 104, 14, 1), row) << "14 characters from x 104, the > at 208";
        EXPECT_EQ(f.at(173, 104) == st::console_colour(1, 1), c.left) << "the left arrow at 168, level " << c.level;
    }
    EXPECT_EQ(st::read_console(f, 104, 120, 14, 3), "EFFECTS    5 >");
    EXPECT_EQ(st::read_console(f, 144, 136, 4, 3), "BACK");
}

TEST_F(Pause, ALongDisplayNameStaysInsideThePicture) {
    const st::Frame f = draw(0, "A DISPLAY NAME THAT GOES ON AND ON", 576);
    const st::Frame plain = st::arcade_frame(576);
    EXPECT_EQ(st::changed(f, plain, 0, 0, f.xo() - 1, 223), 0);
    EXPECT_EQ(st::changed(f, plain, f.xo() + 320, 0, 575, 223), 0);
    // The row is 35 characters from x 20; the arrows stand on two of its cells (28 and 140).
    EXPECT_EQ(st::read_console(f, f.xo() + 20, 120, 15, 3), "DISPLAY   A DIS");
    // Reading from 148 skips the cell under the arrow at 140. The 23 characters shown are the 5
    // before it, the one under it and these 17.
    EXPECT_EQ(st::read_console(f, f.xo() + 148, 120, 19, 3), "LAY NAME THAT GOE  ") << "cut to 23 characters";
    EXPECT_EQ(st::read_console(draw(0, nullptr), 96, 120, 16, 3), "DISPLAY        >");
}

}  // namespace

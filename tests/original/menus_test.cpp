// The career's own menus: title and confirmation, command menu and course choice, parts shop,
// mechanic and repair costs, the race result, and the message line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board.h"
#include "nd_state.h"
#include "original.h"
#include "support.h"

namespace {

// Each test starts from an idle board and a mode reset whose save file is the test's own, which
// tests read back to see what was written.
class Menus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        save = test_file(".sav");
        reset_mode(1, 0, save);
    }
    // A button pressed for one frame and released in the next.
    static void press(int32_t GameInput::*field) {
        GameInput in{};
        in.*field = 1;
        nd_filter_input(&in);
        GameInput none{};
        nd_filter_input(&none);
    }
    std::string save;
};

// Without a save the title has two items, NEW GAME at 0 and BACK at 1. After up wraps to 1, the
// two downs go to 0 and back to 1.
TEST_F(Menus, TheTitleOffersContinueOnlyWithASave) {
    phase = kPhaseTitle;
    press(&GameInput::up);
    EXPECT_EQ(cur_title, 1) << "up from NEW GAME wraps to BACK";
    press(&GameInput::down);
    press(&GameInput::down);
    EXPECT_EQ(cur_title, 1) << "two items: CONTINUE is never reached";
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseArcade) << "BACK";
    EXPECT_EQ(reset_request, 1);

    // With a save the list is three long: up from 0 wraps to 2, and down from 2 wraps to 0. Item 0
    // is CONTINUE, as the unchanged 4321 and the command cursor at 0 show; 1 is NEW GAME and 2 is
    // BACK.
    have_save = 1;
    phase = kPhaseTitle;
    cur_title = 0;
    press(&GameInput::up);
    EXPECT_EQ(cur_title, 2);
    press(&GameInput::down);
    pf.money = 4321;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseCommand) << "CONTINUE";
    EXPECT_EQ(pf.money, 4321);
    EXPECT_EQ(cur_menu, 0);

    phase = kPhaseTitle;
    cur_title = 1;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseConfirm) << "NEW GAME over a save asks first";
    // Left and right move the confirmation cursor and down does not, so right then left brings it
    // back to 1.
    press(&GameInput::right);
    press(&GameInput::left);
    press(&GameInput::down);
    EXPECT_EQ(cur_title, 1);
    GameInput both{};
    both.left = both.right = 1;
    nd_filter_input(&both);
    EXPECT_EQ(cur_title, 0) << "once per frame however many";
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseTitle) << "NO";
    EXPECT_EQ(pf.money, 4321);
    phase = kPhaseConfirm;
    cur_title = 1;
    // BACK from the confirmation returns to the title with the cursor on 0.
    press(&GameInput::back);
    EXPECT_EQ(phase, kPhaseTitle);
    EXPECT_EQ(cur_title, 0);
    phase = kPhaseConfirm;
    cur_title = 1;
    // YES starts a new career: money 0 and tire condition 15. The save file already holds money=0
    // before any further step.
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseCommand) << "YES: a new career";
    EXPECT_EQ(pf.money, 0);
    EXPECT_EQ(pf.condition[kTire], 15);
    EXPECT_NE(read_file(save).find("money=0\n"), std::string::npos) << "saved at once";
}

// After SetUp there is no save and the cursor is on NEW GAME, so SELECT starts a new career. With
// nd_live set, the phase stays on the title and nd_live drops to 0.
TEST_F(Menus, ANewCareerInTheLiveGameFallsBackToTheOwnTitleWhileTheConsoleGameIsNotThere) {
    nd_live = 1;
    phase = kPhaseTitle;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseTitle);
    EXPECT_EQ(nd_live, 0);
}

// The command menu has four items, so up from 0 wraps to 3 and down from 3 goes back to 0. The
// course choice moves only across unlocked courses: 0 and 1 when two are open.
TEST_F(Menus, CommandMenuAndCourseChoice) {
    phase = kPhaseCommand;
    press(&GameInput::up);
    EXPECT_EQ(cur_menu, 3);
    press(&GameInput::down);
    EXPECT_EQ(cur_menu, 0);
    pf.unlocked = 2;
    for (int i = 0; i < 3; ++i) press(&GameInput::right);
    EXPECT_EQ(sel_course, 1) << "stops at ASIA";
    for (int i = 0; i < 3; ++i) press(&GameInput::left);
    EXPECT_EQ(sel_course, 0);

    // A course beyond the open ones, 3 with one open, is set back to 0 when RACE opens the course
    // choice.
    pf.unlocked = 1;
    sel_course = 3;
    cur_menu = 2;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseCourse);
    EXPECT_EQ(sel_course, 0) << "RACE moves a choice past the open courses to the last open one";
    press(&GameInput::back);
    EXPECT_EQ(phase, kPhaseCommand);

    // The race installed depends on the course and the rivals beaten. Course 0 gives race 0 with
    // up to one beaten and race 1 from two; course 2 with two gives 5; course 3 gives 6 with none
    // or four.
    struct Case {
        int course, beaten, race;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}, {2, 2, 5}, {3, 0, 6}, {3, 4, 6}};
    for (const Case& c : cases) {
        // An available course and four unlocked let every case launch. installs is cleared each
        // time, so it must hold exactly that one race.
        nd_fake.course_available = 1;
        nd_fake.installs.clear();
        pf.unlocked = 4;
        pf.rivals[c.course] = c.beaten;
        sel_course = c.course;
        phase = kPhaseCourse;
        press(&GameInput::select);
        EXPECT_EQ(phase, kPhaseLaunch);
        EXPECT_EQ(launch_course, c.course);
        EXPECT_EQ(nd_fake.installs, std::vector<int>{c.race}) << c.course << " with " << c.beaten << " beaten";
    }

    phase = kPhaseCommand;
    cur_menu = 3;
    // The file is removed first, so any content after END can only come from END's save.
    std::remove(save.c_str());
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseArcade) << "END";
    EXPECT_EQ(reset_request, 1);
    EXPECT_FALSE(read_file(save).empty()) << "END saves";
}

// SELECT on the command menu's first item opens the shop. Up from FRAME wraps to TIRE, and SELECT
// on the fitted grade buys nothing.
TEST_F(Menus, PartsShop) {
    phase = kPhaseCommand;
    press(&GameInput::select);
    ASSERT_EQ(phase, kPhaseParts);
    press(&GameInput::up);
    EXPECT_EQ(cur_part, kTire) << "up from FRAME";
    press(&GameInput::down);
    press(&GameInput::select);
    EXPECT_STREQ(msg, "ALREADY FITTED");
    GameInput in{};
    in.right = in.down = 1;  // browses the part the frame began on, then moves
    nd_filter_input(&in);
    GameInput none{};
    nd_filter_input(&none);
    EXPECT_EQ(browse[kFrame], 1);
    EXPECT_EQ(cur_part, kEngine);
    // Eight rights from grade 1 stop at 5, because the grade does not go past the last.
    for (int i = 0; i < 8; ++i) press(&GameInput::right);
    EXPECT_EQ(browse[kEngine], 5) << "TWIN TURBO, the last grade";
    // Grade 5 costs 8192000. One less is refused, the exact sum leaves 0, and buying raises the
    // condition from 3 to 15.
    pf.money = 8191999;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "NOT ENOUGH MONEY");
    pf.money = 8192000;
    pf.condition[kEngine] = 3;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "FITTED. TOP CONDITION!");
    EXPECT_EQ(pf.money, 0);
    EXPECT_EQ(pf.grade[kEngine], 5);
    EXPECT_EQ(pf.condition[kEngine], 15);
    EXPECT_NE(read_file(save).find("part1=5\n"), std::string::npos) << "saved at once";
    // Each grade down costs a sixteenth as much: 8192000, 512000, 32000. The fitted grade 5 gives
    // no credit toward grade 4.
    press(&GameInput::left);
    pf.money = 512000;
    press(&GameInput::select);
    EXPECT_EQ(pf.grade[kEngine], 4) << "a lower grade is bought at its full price";
    EXPECT_EQ(pf.money, 0);

    // A directory at the save path plus .tmp makes the save fail here. The money is exactly grade
    // 3's price, and the directory is removed afterwards so no later step meets it.
    std::remove(save.c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + save + ".tmp'").c_str()), 0);
    press(&GameInput::left);
    pf.money = 32000;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "COULD NOT SAVE THE GAME") << "the purchase stands, the failed save is told";
    EXPECT_EQ(pf.grade[kEngine], 3);
    ASSERT_EQ(std::system(("rmdir '" + save + ".tmp'").c_str()), 0);
    press(&GameInput::back);
    EXPECT_EQ(phase, kPhaseCommand);
}

// Each case sets one part's grade and condition. Condition 15 costs nothing, and -1, below the
// range, is still priced. OIL costs 10 at 14 and 37 at 0, so the price does not grow in step with
// the points lost.
TEST_F(Menus, RepairCosts) {
    const struct {
        int part, grade, condition;
        int64_t cost;
    } cases[] = {
        {kOil, 0, 14, 10},   {kOil, 0, 0, 37},  {kFrame, 5, 0, 3000000}, {kFrame, 5, 15, 0},
        {kBrake, 0, 14, 10}, {kTire, 0, 13, 15}, {kEngine, 5, -1, 3276800}, {kMuffler, 3, 14, 2250},
    };
    for (const auto& c : cases) {
        pf.grade[c.part] = c.grade;
        pf.condition[c.part] = c.condition;
        EXPECT_EQ(nd_repair_cost(c.part), c.cost) << part_label[c.part] << " " << c.grade << " at " << c.condition;
    }
}

// Cursor 6 is all parts, reached by up from 0. With every part at 15 there is nothing to pay, and
// the file, new with the test, stays empty.
TEST_F(Menus, Mechanic) {
    phase = kPhaseMechanic;
    press(&GameInput::up);
    EXPECT_EQ(cur_mech, 6) << "up from FRAME to all parts";
    press(&GameInput::select);
    EXPECT_STREQ(msg, "THE MACHINE IS IN TOP CONDITION");
    EXPECT_TRUE(read_file(save).empty()) << "nothing to pay, nothing saved";
    // Down from 6 wraps to FRAME.
    press(&GameInput::down);
    press(&GameInput::select);
    EXPECT_STREQ(msg, "THAT PART IS FINE");
    pf.condition[kFrame] = 0;
    pf.condition[kOil] = 14;
    // FRAME at grade 0 and condition 0 costs 450, so 449 is short. 460 leaves 10, and only FRAME
    // is repaired while OIL stays at 14.
    pf.money = 449;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "NOT ENOUGH MONEY") << "15 x 1200 / 40 = 450";
    pf.money = 460;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "ALL FIXED!");
    EXPECT_EQ(pf.money, 10);
    EXPECT_EQ(pf.condition[kFrame], 15);
    EXPECT_EQ(pf.condition[kOil], 14);
    // Up from FRAME reaches all parts, which now costs only the OIL's 10 and leaves 0. A broken
    // TIRE then cannot be paid for and stays at 0.
    press(&GameInput::up);
    press(&GameInput::select);
    EXPECT_STREQ(msg, "ALL FIXED!") << "all parts: the OIL's 10";
    EXPECT_EQ(pf.money, 0);
    EXPECT_EQ(pf.condition[kOil], 15);
    pf.condition[kTire] = 0;
    press(&GameInput::select);
    EXPECT_STREQ(msg, "NOT ENOUGH MONEY");
    EXPECT_EQ(pf.condition[kTire], 0);
    press(&GameInput::back);
    EXPECT_EQ(phase, kPhaseCommand);
}

// SELECT in the shop sets a message at 150, which the release frame counts to 149; 149 more empty
// frames bring it to 0.
TEST_F(Menus, TheMessageFadesAndGoesWithThePhase) {
    phase = kPhaseParts;
    press(&GameInput::select);
    EXPECT_EQ(msg_timer, 149) << "counted down in the next frame";
    GameInput none{};
    for (int i = 0; i < 149; ++i) nd_filter_input(&none);
    EXPECT_EQ(msg_timer, 0);
    // A fresh message, then BACK to the command menu: the next frame finds the timer cleared.
    press(&GameInput::select);
    press(&GameInput::back);
    nd_filter_input(&none);
    EXPECT_EQ(msg_timer, 0) << "a new phase clears it";
}

// SELECT is ignored until result_ready is set, and leaving puts the command cursor on RACE.
TEST_F(Menus, TheResultIsLeftOnceTheArcadeRests) {
    phase = kPhaseResult;
    result_ready = 0;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseResult);
    result_ready = 1;
    press(&GameInput::select);
    EXPECT_EQ(phase, kPhaseCommand);
    EXPECT_EQ(cur_menu, 2) << "RACE offered again";
}

}  // namespace

// The phase machine: the menu signals and their key repeat, the mode select, the arcade-mode
// pass-through, the race launch, the race and live-game filters, extra frames and the host's queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "memory.h"
#include "nd_host.h"
#include "nd_state.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "support.h"
#include "video.h"

namespace {

// Each test starts from an idle board and a reset mode with the test's own save file. step plays
// one whole frame of the host.
class Mode : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        save = test_file(".sav");
        reset_mode(1, 0, save);
    }
    // One frame of the filter, then the arcade frame (its menu routine running when menu is set).
    GameInput step(GameInput in = GameInput{}) {
        nd_filter_input(&in);
        // Recording this frame number as the menu's last frame is how the mode learns the arcade's
        // menu ran. The mode only reads it in a later filter, which is why the first step with
        // menu set leaves the phase alone.
        if (menu) vrc_menu_last_frame = vrc_frame_no;
        // The counter advances after the filter, so the recorded number names the frame just
        // played.
        ++vrc_frame_no;
        return in;
    }
    // Unlike press in the menus test, this builds the input without filtering it, so the caller
    // chooses the frames.
    static GameInput with(int32_t GameInput::*field) {
        GameInput in{};
        in.*field = 1;
        return in;
    }
    // When set, every step counts as a frame in which the arcade's menu routine ran.
    bool menu = false;
    std::string save;
};

// Over 40 held frames a direction fires on frame 0, then from 22 every 5 frames: 22, 27, 32, 37,
// with 42 past the end. SELECT and BACK fire on frame 0 only, and one empty step clears the
// signal.
TEST_F(Mode, DirectionsRepeatFromTheTwentySecondHeldFrameConfirmAndBackDoNot) {
    struct Signal {
        int32_t GameInput::*field;
        int* signal;
        std::vector<int> fires;  // held frames (from 0) on which the signal is 1
    };
    const std::vector<int> repeat = {0, 22, 27, 32, 37};
    const Signal signals[] = {{&GameInput::up, &k_up, repeat},       {&GameInput::down, &k_down, repeat},
                              {&GameInput::left, &k_left, repeat},   {&GameInput::right, &k_right, repeat},
                              {&GameInput::select, &k_ok, {0}},      {&GameInput::back, &k_back, {0}}};
    for (const Signal& s : signals) {
        phase = kPhaseRunOff;  // where the signals are derived and nothing acts on them
        std::vector<int> fired;
        for (int f = 0; f < 40; ++f) {
            step(with(s.field));
            if (*s.signal) fired.push_back(f);
        }
        EXPECT_EQ(fired, s.fires);
        step();
        EXPECT_EQ(*s.signal, 0);
        step(with(s.field));
        EXPECT_EQ(*s.signal, 1) << "a fresh press fires again";
        step();
    }
}

// Only the case with player, state and entry all 0 opens the mode select, and only there does
// START not reach the arcade. reset_mode before each case puts the phase back after one opens.
TEST_F(Mode, StartOpensTheModeSelectOnlyOnTheIdleArcade) {
    struct Case {
        int player, game_state, entry;
        bool opens;
        bool start_kept;  // START reaches the arcade
    } cases[] = {{0, 0, 0, true, false}, {1, 2, 0, false, true}, {0, 1, 0, false, true},
                 {0, 3, 0, false, true}, {0, 0, 1, false, true}};
    for (const Case& c : cases) {
        reset_mode(1, 0, save);
        arcade_state(c.player, c.game_state);
        entry_ran(c.entry);
        const GameInput out = step(with(&GameInput::start));
        EXPECT_EQ(phase == kPhaseModeSelect, c.opens) << c.player << c.game_state << c.entry;
        EXPECT_EQ(out.start != 0, c.start_kept) << c.player << c.game_state << c.entry;
    }
    reset_mode(1, 0, save);
    // SELECT on the idle arcade passes through and leaves the phase unchanged.
    EXPECT_EQ(step(with(&GameInput::select)).select, 1) << "only START opens it";
    EXPECT_EQ(phase, kPhaseArcade);
}

TEST_F(Mode, HeldStartDoesNotConfirmAndTheCursorWraps) {
    // Held START opens the select on its first frame, and the 29 further held frames leave it
    // open.
    for (int f = 0; f < 30; ++f) step(with(&GameInput::start));
    ASSERT_EQ(phase, kPhaseModeSelect);
    // modesel_on_title follows vrc_video_title_recent at opening, and both the freeze and the
    // hidden title text follow modesel_on_title.
    EXPECT_EQ(modesel_on_title, vrc_video_title_recent());
    EXPECT_EQ(nd_frozen(), modesel_on_title) << "over the title the arcade stands still";
    EXPECT_EQ(vrc_video_hide_title_text, modesel_on_title);
    // There are three items: up from 0 wraps to 2, and down from 2 wraps to 0. Empty steps release
    // each direction so the next press is fresh.
    step(with(&GameInput::up));
    EXPECT_EQ(cur_modesel, 2) << "up from ARCADE MODE";
    step(with(&GameInput::down));
    EXPECT_EQ(cur_modesel, 0) << "down from EXIT GAME";
    step();
    GameInput both{};
    both.up = both.down = 1;
    step(both);
    EXPECT_EQ(cur_modesel, 0) << "up and down in one frame";
    step();
    // Up moves to 2, EXIT GAME. SELECT there asks the host to exit, but the phase stays on the
    // select.
    step(with(&GameInput::up));
    step(with(&GameInput::select));
    EXPECT_EQ(exit_request, 1);
    EXPECT_EQ(vrc_nd_exit_requested(), 1);
    EXPECT_EQ(phase, kPhaseModeSelect);
    step(with(&GameInput::back));
    EXPECT_EQ(phase, kPhaseArcade);
    // nd_frozen needs both the select phase and modesel_on_title. vrc_video_hide_title_text only
    // changes on the next step.
    modesel_on_title = 1;
    EXPECT_EQ(nd_frozen(), 0);
    phase = kPhaseModeSelect;
    EXPECT_EQ(nd_frozen(), 1);
    step();
    EXPECT_EQ(vrc_video_hide_title_text, 1);
    phase = kPhaseArcade;
    step();
    EXPECT_EQ(vrc_video_hide_title_text, 0);
}

TEST_F(Mode, TheArcadesMenuOpensTheModeSelectOnceItStarts) {
    menu = true;
    // The first step marks the menu as run only after its filter. The START in the second step is
    // what opens the select, with modesel_on_title 0 and START not passed to the arcade.
    step();
    EXPECT_EQ(phase, kPhaseArcade) << "the menu ran only after this frame's filter";
    const GameInput out = step(with(&GameInput::start));
    EXPECT_EQ(phase, kPhaseModeSelect);
    EXPECT_EQ(modesel_on_title, 0);
    EXPECT_EQ(out.start, 0);
    step(with(&GameInput::start));
    EXPECT_EQ(phase, kPhaseModeSelect) << "the START that opened it does not confirm";
    // An empty step releases START. SELECT on ARCADE MODE then returns to the running menu without
    // a coin or start.
    step();
    step(with(&GameInput::select));  // ARCADE MODE over the running menu: no coin and start
    EXPECT_EQ(phase, kPhaseArcade);
    for (int f = 0; f < 10; ++f) {
        const GameInput o = step();
        EXPECT_EQ(o.coin, 0);
        EXPECT_EQ(phase, kPhaseArcade) << "ARCADE MODE keeps the running menu from reopening it";
    }
}

// From the title, coins come on frames 1 to 5, and START on 49 to 51 and again 134 frames later,
// on 183 to 185.
TEST_F(Mode, ArcadeModeFromTheTitleInsertsACoinAndPressesStartUntilTheMenu) {
    step(with(&GameInput::start));
    step();
    step(with(&GameInput::select));  // ARCADE MODE
    ASSERT_EQ(phase, kPhaseArcade);
    std::vector<int> coins, starts;
    for (int f = 1; f <= 200; ++f) {
        const GameInput o = step();
        if (o.coin) coins.push_back(f);
        if (o.start) starts.push_back(f);
    }
    EXPECT_EQ(coins, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(starts, (std::vector<int>{49, 50, 51, 183, 184, 185})) << "again every 134 frames";
    // One step with menu set marks the menu as shown; the step after it finds that, and the
    // sequence stops.
    menu = true;
    step();
    menu = false;
    const GameInput o = step();
    EXPECT_EQ(o.start + o.coin, 0) << "the menu showed: the sequence ends";
    // The player's own START does not reopen the overlay for 600 frames after the choice.
    for (int f = 203; f <= 597; ++f) step(f % 2 ? with(&GameInput::start) : GameInput{});
    // The loop presses START on odd frames with releases between, so each press is fresh, yet none
    // reopens the select. Frame 598 releases, START at 599 is still within the 600 frames, and the
    // press at 601 opens it.
    step();
    step(with(&GameInput::start));  // frame 599
    EXPECT_EQ(phase, kPhaseArcade);
    step();
    step(with(&GameInput::start));
    EXPECT_EQ(phase, kPhaseModeSelect);
}

// ORIGINAL MODE leads to the title in every case, and the live game is chosen only with a working
// capture and an available course. Each case starts the title cursor at 2 to show it returns to 0;
// the reset request reads 2 once, then 0.
TEST_F(Mode, OriginalModeChoosesTheLiveGameOnlyWithCaptureAndCourses) {
    struct Case {
        bool capture_ok;
        int courses, snapshot;
        int live, save;
    } cases[] = {{true, 1, 1, 1, 1}, {true, 1, 0, 1, 0}, {false, 1, 1, 0, 0}, {true, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        reset_mode(1, 0, save);
        fake_capture(c.capture_ok, 0x80000);
        nd_fake.course_available = c.courses;
        nd_fake.snapshot = c.snapshot;
        phase = kPhaseModeSelect;
        cur_modesel = 1;
        cur_title = 2;
        step(with(&GameInput::select));
        EXPECT_EQ(phase, kPhaseTitle);
        EXPECT_EQ(nd_live, c.live);
        EXPECT_EQ(have_save, c.save) << "a snapshot counts in the live game, the text save otherwise";
        EXPECT_EQ(cur_title, 0);
        EXPECT_EQ(vrc_nd_reset_requested(), 2);
        EXPECT_EQ(vrc_nd_reset_requested(), 0);
    }
}

// Without the arcade's hooks no race could start: ORIGINAL MODE is not taken, the other items are.
TEST_F(Mode, OriginalModeIsNotTakenWhereItsRacesCannotStart) {
    // With a reason set, SELECT on ORIGINAL MODE changes nothing and asks for no reset.
    vrc_nd_set_unavailable("ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README");
    phase = kPhaseModeSelect;
    cur_modesel = 1;
    step(with(&GameInput::select));
    EXPECT_EQ(phase, kPhaseModeSelect);
    EXPECT_EQ(vrc_nd_reset_requested(), 0);
    // An empty step releases SELECT before down moves to EXIT GAME.
    step();
    step(with(&GameInput::down));
    step(with(&GameInput::select));
    EXPECT_EQ(vrc_nd_exit_requested(), 1) << "EXIT GAME still ends the program";
    // A reset to the title keeps the reason: the program has not changed.
    vrc_nd_configure(1, 0);
    phase = kPhaseModeSelect;
    cur_modesel = 0;
    // An empty step comes first, so the SELECT after it is a fresh press on ARCADE MODE.
    step();
    step(with(&GameInput::select));
    EXPECT_EQ(phase, kPhaseArcade) << "ARCADE MODE still plays";
    EXPECT_STREQ(races_unavailable, "ORIGINAL MODE RACES NEED A BUILD WITH YOUR ROM SET: SEE README");
}

TEST_F(Mode, TheLaunchCoinsAndStartsUntilTheMenuShowsAndBackLeavesIt) {
    begin_race_r(1, 2);
    ASSERT_EQ(phase, kPhaseLaunch);
    EXPECT_EQ(launch_class, 1);
    EXPECT_EQ(nd_race, -1) << "no console course available";
    std::vector<int> coins, starts;
    for (int f = 0; f < 400; ++f) {
        const GameInput o = step();
        if (o.coin) coins.push_back(f);
        if (o.start) starts.push_back(f);
    }
    // Step 0 waits 10 frames; each coin is held 4 frames; START 41 frames after it; a new coin every 162.
    EXPECT_EQ(coins, (std::vector<int>{11, 12, 13, 14, 173, 174, 175, 176, 335, 336, 337, 338}));
    EXPECT_EQ(starts, (std::vector<int>{52, 214, 376}));
    // The first step with menu set only marks it; the second step's filter sees it and moves the
    // launch to step 3.
    menu = true;
    step();
    step();
    EXPECT_EQ(launch_step, 3) << "the menu showed";
    GameInput back{};
    back.back = 1;
    step(back);
    EXPECT_EQ(phase, kPhaseCommand) << "BACK leaves the launch in steps 0 to 3";
}

// The four class positions wrap, and the cursor moves the shorter way. 3 to 0 is +1 and 1 to 0 is
// -1; 2 to 0 is two steps either way and goes +1.
TEST_F(Mode, TheClassCursorIsSteppedTheShortWayEveryTenFrames) {
    struct Case {
        int cursor, target, move;
    } cases[] = {{3, 0, 1}, {1, 0, -1}, {2, 0, 1}, {0, 3, -1}, {2, 3, 1}};
    menu = true;
    for (const Case& c : cases) {
        reset_mode(1, 0, save);
        begin_race_r(c.target, 0);
        launch_step = 3;
        // The byte written at 0x060013 is what the launch reads as the class cursor here. It is
        // left unchanged, so the cursor never reaches the target during the 30 frames.
        put_sub8(0x060013, static_cast<uint8_t>(c.cursor));
        std::vector<int> sent;
        for (int f = 0; f < 30; ++f) {
            step();
            // vrc_menu_step stays set until taken, so frames 9 to 14 all see the first step.
            // Clearing it at 14 lets the tick at 19, ten frames after 9, send another, which stays
            // pending to 29.
            if (vrc_menu_step) sent.push_back(f);
            if (f == 9) {
                EXPECT_EQ(vrc_menu_step, c.move) << c.cursor << " to " << c.target;
            }
            if (f == 14) vrc_menu_step = 0;  // the arcade took it; the cursor did not move
        }
        EXPECT_EQ(sent, (std::vector<int>{9, 10, 11, 12, 13, 14, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}))
            << "a step is not sent while one is pending";
        // Writing the target makes the launch confirm: step 4, then START on the next frame.
        put_sub8(0x060013, static_cast<uint8_t>(c.target));
        vrc_menu_step = 0;
        step();
        EXPECT_EQ(launch_step, 4) << "on the class after 20 frames: confirm";
        EXPECT_EQ(step().start, 1);
    }
}

TEST_F(Mode, ConfirmingTheClassStartsTheRaceOrTheLiveMusicSelect) {
    // In step 4 BACK is ignored, and the race begins on the 41st frame.
    begin_race_r(0, 0);
    launch_step = 4;
    GameInput back{};
    back.back = 1;
    for (int f = 0; f < 40; ++f) step(back);
    EXPECT_EQ(phase, kPhaseLaunch) << "BACK no longer leaves in step 4";
    step();
    EXPECT_EQ(phase, kPhaseRace) << "at the 41st frame";

    // In the live game step 4 leads to step 5. After 300 frames there without a music select, the
    // race begins on the 301st.
    reset_mode(1, 0, save);
    begin_race_r(0, 0);
    nd_live = 1;
    live_music = 2;
    launch_step = 4;
    for (int f = 0; f < 41; ++f) step(back);
    EXPECT_EQ(launch_step, 5);
    for (int f = 0; f < 300; ++f) step();
    EXPECT_EQ(phase, kPhaseLaunch);
    step();
    EXPECT_EQ(phase, kPhaseRace) << "no music select for 300 frames: the race begins anyway";

    // There is no reset here, so nd_live is still 1. With the menu shown and 2 written at
    // 0x06041B, 21 frames reach step 6, which presses START, and the race begins within 10 frames.
    begin_race_r(0, 0);
    launch_step = 5;
    menu = true;
    put_main8(0x06041B, 2);
    for (int f = 0; f < 21; ++f) step();
    EXPECT_EQ(launch_step, 6);
    EXPECT_EQ(step().start, 1);
    for (int f = 0; f < 10; ++f) step();
    EXPECT_EQ(phase, kPhaseRace);
}

TEST_F(Mode, InTheRaceCoinIsTheGiveUpButtonAndTurboNeedsATurboEngine) {
    // Before racing is set, COIN passes unchanged.
    begin_race_r(0, 0);
    phase = kPhaseRace;
    GameInput coin{};
    coin.coin = 1;
    coin.turbo = 1;
    EXPECT_EQ(step(coin).coin, 1) << "before the race has begun the record passes";
    // While racing, COIN becomes BACK and TURBO is dropped at ENGINE grade 0. After 89 held
    // frames, the empty step releases back_held.
    racing = 1;
    arcade_state(1, 2);
    for (int f = 0; f < 89; ++f) {
        const GameInput o = step(coin);
        EXPECT_EQ(o.coin, 0);
        EXPECT_EQ(o.back, 1);
        EXPECT_EQ(o.turbo, 0) << "ENGINE grade 0";
    }
    step();
    EXPECT_EQ(back_held, 0) << "released at 89";
    // At grade 3 TURBO passes. The 90th held COIN frame gives up the race: race_retired is set,
    // the phase becomes the result, the prize is 0, and 1 is written at 0x060500.
    pf.grade[kEngine] = 3;
    for (int f = 0; f < 89; ++f) EXPECT_EQ(step(coin).turbo, 1) << "TURBO V4";
    EXPECT_EQ(phase, kPhaseRace);
    step(coin);
    EXPECT_EQ(race_retired, 1);
    EXPECT_EQ(phase, kPhaseResult);
    EXPECT_EQ(main16(0x060500), 0x0001);
    EXPECT_EQ(result_prize, 0);
}

TEST_F(Mode, LiveGameAndRunOffFilters) {
    const struct {
        int32_t GameInput::*field;
        int bit;
    } buttons[] = {{&GameInput::up, 0},   {&GameInput::down, 1},   {&GameInput::left, 2},   {&GameInput::right, 3},
                   {&GameInput::back, 4}, {&GameInput::turbo, 5}, {&GameInput::select, 6}, {&GameInput::start, 7}};
    // In the live game each button sets one bit of live_buttons, from up at bit 0 to start at bit
    // 7. Coin, start, select, up and accel do not reach the arcade, while service2 does.
    phase = kPhaseLive;
    for (const auto& b : buttons) {
        GameInput in = with(b.field);
        in.coin = in.service2 = 1;
        in.accel = 1.0f;
        const GameInput o = step(in);
        EXPECT_EQ(live_buttons, 1 << b.bit);
        EXPECT_EQ(o.coin + o.start + o.select + o.up, 0);
        EXPECT_EQ(o.accel, 0.0f);
        EXPECT_EQ(o.service2, 1);
    }
    // In the run-off every analog value and button is removed; only the directions and service3
    // pass.
    phase = kPhaseRunOff;
    GameInput all{};
    all.steer = all.accel = all.brake = 1.0f;
    all.coin = all.start = all.turbo = all.select = all.back = all.up = all.left = all.service3 = 1;
    const GameInput o = step(all);
    EXPECT_EQ(o.steer + o.accel + o.brake, 0.0f);
    EXPECT_EQ(o.coin + o.start + o.turbo + o.select + o.back, 0);
    EXPECT_EQ(o.up + o.left + o.service3, 3) << "directions pass";
}

// The first two cases differ only in hiscore_saved and give 0 against 5 extra frames. In the live
// game, launch and race give 3 until racing or player 1, and the live and run-off phases give
// none.
TEST_F(Mode, ExtraFramesHurryTheArcadeOnlyBehindTheMenus) {
    struct Case {
        int live, ph, race, menu_on, gs, player, entry, hiscores;
        int extra;
    } cases[] = {
        {0, kPhaseCommand, 0, 0, 0, 0, 0, 0, 0}, {0, kPhaseCommand, 0, 0, 0, 0, 0, 1, 5},
        {0, kPhaseResult, 0, 0, 0, 1, 0, 0, 5},  {0, kPhaseTitle, 0, 0, 0, 0, 1, 0, 5},
        {0, kPhaseParts, 0, 0, 1, 0, 0, 0, 5},   {0, kPhaseModeSelect, 0, 0, 3, 0, 0, 0, 5},
        {0, kPhaseCourse, 0, 1, 0, 0, 0, 0, 0},  {0, kPhaseArcade, 0, 0, 3, 1, 0, 1, 0},
        {0, kPhaseLaunch, 0, 1, 0, 0, 0, 1, 0},  {0, kPhaseRace, 0, 0, 1, 1, 0, 1, 0},
        {1, kPhaseLaunch, 0, 0, 2, 0, 0, 0, 3},  {1, kPhaseRace, 0, 1, 2, 0, 0, 0, 3},
        {1, kPhaseRace, 0, 0, 0, 0, 0, 0, 3},    {1, kPhaseRace, 0, 0, 1, 1, 0, 0, 0},
        {1, kPhaseRace, 1, 0, 0, 1, 0, 0, 0},    {1, kPhaseLive, 0, 0, 3, 1, 1, 1, 0},
        {1, kPhaseRunOff, 0, 0, 2, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        nd_live = c.live;
        phase = c.ph;
        racing = static_cast<uint8_t>(c.race);
        menu_ran(c.menu_on);
        arcade_state(c.player, c.gs);
        entry_ran(c.entry);
        hiscore_saved = c.hiscores;
        EXPECT_EQ(nd_extra_frames(), c.extra) << "live " << c.live << " phase " << c.ph << " gs " << c.gs;
    }
    cfg_enh = 0;
    EXPECT_EQ(nd_extra_frames(), 0) << "console steering alone";
}

TEST_F(Mode, HostQueries) {
    fake_capture(true, 0x80000);
    arcade_state(1, 2);
    // The expectations name phases by number from kPhaseArcade to kPhaseRunOff, 0 to 12. The
    // overlay is active in 1 to 7, 10 and 11, and pause is allowed in 0, 8, 9 and 12.
    for (int p = kPhaseArcade; p <= kPhaseRunOff; ++p) {
        phase = p;
        const bool menus = (p >= 1 && p <= 7) || p == 10 || p == 11;
        EXPECT_EQ(vrc_nd_overlay_active(), menus) << p;
        EXPECT_EQ(vrc_nd_pause_allowed(), p == 0 || p == 8 || p == 9 || p == 12) << p;
    }
    // Pause in the race also needs the capture and the arcade state (1, 2). fake_gfx.ok 0, or
    // state (1, 1), refuses it.
    phase = kPhaseRace;
    fake_gfx.ok = 0;
    EXPECT_EQ(vrc_nd_pause_allowed(), 0) << "no pause without the console capture";
    fake_gfx.ok = 1;
    arcade_state(1, 1);
    EXPECT_EQ(vrc_nd_pause_allowed(), 0) << "only while the race runs";
    // vrc_nd_configure(0, 1) leaves nd_enabled at 1 yet refuses the overlay and pause, and (0, 0)
    // clears nd_enabled.
    vrc_nd_configure(0, 1);
    EXPECT_EQ(nd_enabled, 1);
    EXPECT_EQ(vrc_nd_overlay_active(), 0);
    EXPECT_EQ(vrc_nd_pause_allowed(), 0);
    vrc_nd_configure(0, 0);
    EXPECT_EQ(nd_enabled, 0);
    // Only 1 to 7 are kept as a dev race; 0, 8 and -3 read back as 0.
    for (const int race : {0, 1, 7, 8, -3}) {
        vrc_nd_dev_race(race);
        EXPECT_EQ(vrc_nd_dev_race_get(), race >= 1 && race <= 7 ? race : 0);
    }
    // Asking for both cheats before any frame leaves cheat_req at 3.
    vrc_nd_cheat_money();
    vrc_nd_cheat_upgrade();
    EXPECT_EQ(cheat_req, 3);
}

TEST_F(Mode, ConfigureAndResetPutTheArcadeBack) {
    fake_capture(true, 0x80000);
    vrc_nd_set_music(1);
    ASSERT_EQ(cfg_music, 1);
    // The hiscore block holds 0x11 when the race begins and 0x99 after it. The test reads these
    // bytes back through main8 at 0x066400.
    std::memset(M + mem::kMainRam + 0x6400, 0x11, kHiscoreBytes);
    begin_race_r(0, 0);
    std::memset(M + mem::kMainRam + 0x6400, 0x99, kHiscoreBytes);
    nd_fake.commands.clear();
    // vrc_nd_before_reset puts 0x11 back at the block's first and last byte, clears hiscore_saved,
    // uninstalls once and sends one sound command.
    vrc_nd_before_reset();
    EXPECT_EQ(main8(0x066400), 0x11);
    EXPECT_EQ(main8(0x066400 + kHiscoreBytes - 1), 0x11);
    EXPECT_EQ(hiscore_saved, 0);
    EXPECT_EQ(nd_fake.uninstalls, 1);
    EXPECT_EQ(nd_fake.commands, std::vector<int>{0xB0}) << "the console soundtrack stops its music";
    // With cfg_music 0, the console sound is shut down at the reset.
    cfg_music = 0;
    vrc_nd_before_reset();
    EXPECT_EQ(nd_fake.shutdowns, 1) << "console sound not used for music shuts down";

    // These values are changed before vrc_nd_configure(1, 1) to show that it puts each back. The
    // expected results are pot 128, grip 256, pv_mode and pv_qn 0, no broken part, the command
    // hook installed and the live run stopped once.
    nd_pot = 60;
    nd_grip_q8 = 300;
    pv_mode = 1;
    pv_qn = 2;
    broken_part = 3;
    vrc_nd_configure(1, 1);
    EXPECT_EQ(phase, kPhaseArcade);
    EXPECT_EQ(nd_pot, 128);
    EXPECT_EQ(nd_grip_q8, 256);
    EXPECT_EQ(pv_mode + pv_qn, 0);
    EXPECT_EQ(broken_part, -1);
    EXPECT_EQ(ndsnd_command_hook, &nd_command_hook);
    EXPECT_EQ(nd_fake.stops, 1) << "the live run is stopped";
}

// A path of kSavePathSize characters leaves no room for the terminator, so it is refused and the
// old path is kept. kSavePathSize - 1 characters is the longest path taken, and an empty path is
// refused.
TEST_F(Mode, ATooLongSavePathIsRefusedAndTheSnapshotSitsBesideTheSave) {
    char message[200] = "";
    const std::string too_long(kSavePathSize, 'x');
    EXPECT_EQ(vrc_nd_set_save_path(too_long.c_str(), message, sizeof message), 0);
    EXPECT_NE(std::string(message).find("longer than 1023"), std::string::npos) << message;
    EXPECT_EQ(std::string(save_path), save) << "the previous path stays";
    const std::string longest(kSavePathSize - 1, 'y');
    EXPECT_EQ(vrc_nd_set_save_path(longest.c_str(), message, sizeof message), 1);
    EXPECT_EQ(vrc_nd_set_save_path("", message, sizeof message), 0);

    // The snapshot path adds _nd before the file name's last extension. A dot in a directory, as
    // in /a.b/save, is not an extension, and x.y.sav takes _nd before .sav.
    const struct {
        const char* save;
        const char* snapshot;
    } paths[] = {{"C:\\games\\velocrest_original.sav", "C:\\games\\velocrest_original_nd.sav"},
                 {"/a.b/save", "/a.b/save_nd"},
                 {"x.y.sav", "x.y_nd.sav"}};
    for (const auto& p : paths) {
        ASSERT_EQ(vrc_nd_set_save_path(p.save, message, sizeof message), 1);
        char out[kSnapshotPathSize];
        ASSERT_EQ(nd_snapshot_path(out, sizeof out), 1);
        EXPECT_STREQ(out, p.snapshot);
    }
    // The snapshot path is three characters longer than the save path. The longest accepted save
    // path therefore needs kSnapshotPathSize to be at least kSavePathSize + 3 bytes, and this
    // checks that it fits.
    ASSERT_EQ(vrc_nd_set_save_path(longest.c_str(), message, sizeof message), 1);
    char out[kSnapshotPathSize];
    EXPECT_EQ(nd_snapshot_path(out, sizeof out), 1) << "the longest save path still fits";
}

}  // namespace

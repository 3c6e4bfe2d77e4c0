// The race monitor: the race's start, laps, gap and finish, the rival's lap table, the rivals' sprite
// samples, the distance run, prizes and unlocks, and what it does between races.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "memory.h"
#include "music.h"
#include "music_seam.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "novadeck/nd_scene.h"
#include "original.h"
#include "support.h"
#include "video.h"

namespace {

// Each test starts from an idle board, mode 1 and a fresh save file, so profile, phase and race
// globals begin from whatever reset_mode leaves.
class Race : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        reset_mode(1, 0, test_file(".sav"));
    }
    // A launched race whose arcade race has begun.
    void begun(int course, int race) {
        begin_race_r(course, race);
        // begin_race_r alone does not enter the race: the phase, the arcade state and the word at
        // 0x060438 are set by hand, and one frame lets the monitor see them, which the check on
        // racing confirms.
        phase = kPhaseRace;
        arcade_state(1, 2);
        put_main16(0x060438, 1);
        frame();
        ASSERT_EQ(racing, 1);
    }
    // The post-frame hook runs before the counter advances, so anything the hook reads from
    // vrc_frame_no is the number of the frame just run.
    static void frame() {
        nd_post_frame();
        ++vrc_frame_no;
    }
};

TEST_F(Race, TheGapToTheRivalAtAStageChange) {
    begun(0, 0);
    nd_live = 1;
    live_rival = 11111;  // the rival's time as the live game read it
    race_frames = 1999;
    // Moving the word from 1 to 2 is the stage change; race_frames goes from 1999 to 2000 in that
    // same frame, so both lap marks read 2000.
    put_main16(0x060438, 2);
    frame();
    EXPECT_EQ(race_frames, 2000);
    // Worked: 11111 / 6 is about 1851.8, so the player is about 148.2 frames behind, and 148.2 /
    // 60.0546 is about 2.47 s.
    EXPECT_NEAR(gap_secs, 2.47, 0.005) << "(2000 - 11111 / 6) / 60.0546 behind";
    EXPECT_EQ(gap_timer, 239) << "240, counted down in the same frame";
    EXPECT_EQ(lap_last_f, 2000);
    EXPECT_EQ(lap_start_f, 2000);
    EXPECT_EQ(msg_t, 0) << "no lap split on an arcade course";
    frame();
    EXPECT_EQ(gap_timer, 238);
}

TEST_F(Race, AConsoleCourseEndsAfterItsLastLapSeenTwiceAndShowsLapSplits) {
    // The fake offers the converted course with 3 laps; begun(1, 2) then launches race 2 of course
    // 1, and the course is installed exactly once.
    nd_fake.course_available = 1;
    nd_fake.course_laps = 3;
    begun(1, 2);
    EXPECT_EQ(nd_race, 2);
    EXPECT_EQ(nd_laps, 3);
    EXPECT_EQ(launch_class, 2) << "the converted course stands in the third class";
    EXPECT_EQ(nd_fake.installs, std::vector<int>{2});
    // The rival's first lap is 50.00 s; the stage change lands on the player's 600th frame, so the
    // split compares 600 frames with 5000 centiseconds.
    rv_lap_cs[0] = 5000;
    race_frames = 599;
    put_main16(0x060438, 2);
    frame();
    EXPECT_EQ(msg_t, 239);
    // Worked: 600 / 60.0546 is 9.991 s, kept as 999 centiseconds.
    EXPECT_EQ(msg_you_cs, 999) << "600 frames, 9.99 s";
    EXPECT_EQ(msg_rv_cs, 5000);
    // On this course the lap split is shown and the gap timer is not started.
    EXPECT_EQ(gap_timer, 0);
    put_main16(0x060438, 4);
    // The finish needs the last stage and at least 32 << 16 in the long at 0x060030; the first
    // frame at stage 4 does not count even with enough distance, and 31 << 16 is one short.
    put_sub32(0x060030, 32u << 16);
    frame();
    EXPECT_EQ(phase, kPhaseRace) << "the frame the stage becomes 4 is not yet the finish";
    EXPECT_EQ(lap_last_f, 600) << "no lap past the last one";
    put_sub32(0x060030, 31u << 16);
    frame();
    EXPECT_EQ(phase, kPhaseRace) << "not far enough into the stage";
    put_sub32(0x060030, 32u << 16);
    frame();
    EXPECT_EQ(phase, kPhaseResult);
    EXPECT_EQ(main16(0x060500), 0x0001);
}

TEST_F(Race, TheRaceEndsWithTheArcadesGoalOrItsPlayer) {
    begun(0, 0);
    frame();
    // The race has two ends: the state's second value moving from 2 to 3 while the first stays 1
    // is a finish with a time, and the first value dropping to 0 is a retirement with no time.
    arcade_state(1, 3);
    frame();
    EXPECT_EQ(phase, kPhaseResult);
    EXPECT_EQ(race_retired, 0);
    EXPECT_EQ(result_time, 1);

    begun(0, 0);
    arcade_state(0, 2);
    frame();
    EXPECT_EQ(phase, kPhaseResult);
    EXPECT_EQ(race_retired, 1);
    EXPECT_EQ(result_time, 0);
}

TEST_F(Race, PrizesRivalsAndOpenedCourses) {
    // Per row: course, rivals beaten before, courses unlocked before, the retired flag and the
    // race frames; then the prize paid and the beaten and unlocked counts afterwards. The profile
    // is rebuilt for each row with 100 money and a best time of 5000.
    struct Case {
        int course, beaten, unlocked, retired, frames;
        int prize_paid, beaten_after, unlocked_after;
    } cases[] = {
        {0, 0, 1, 0, 1000, 1500, 1, 1},       {0, 0, 1, 0, 11998, 150, 0, 1},    // the rival's time is 11998
        {0, 1, 1, 0, 11109, 2500, 2, 1},      {0, 1, 1, 0, 11110, 250, 1, 1},    // 1.0 x 185 s = 11110
        {0, 3, 1, 0, 1000, 6000, 4, 2},       {0, 3, 3, 0, 1000, 6000, 4, 3},
        {0, 4, 2, 0, 1000, 3000, 4, 2},       {0, 4, 2, 0, 20000, 300, 4, 2},    // rematches pay half
        {1, 3, 2, 0, 1000, 40000, 4, 3},      {2, 3, 3, 0, 1000, 250000, 4, 4},
        {3, 3, 4, 0, 1000, 2000000, 4, 4},    {0, 0, 1, 1, 1000, 0, 0, 1},
    };
    for (const Case& c : cases) {
        profile_new(&pf);
        pf.money = 100;
        pf.rivals[c.course] = c.beaten;
        pf.unlocked = c.unlocked;
        pf.best[c.course] = 5000;
        launch_course = c.course;
        race_frames = c.frames;
        race_retired = static_cast<uint8_t>(c.retired);
        finish_race();
        // A win raises the beaten count, except at the top count of 4, where only the rematch
        // prize of 3000 (half of 6000) marks a win; a slow rematch pays 300.
        const bool won = c.beaten_after > c.beaten || (c.beaten == 4 && c.prize_paid == 3000);
        EXPECT_EQ(result_prize, c.prize_paid) << c.course << "/" << c.beaten << "/" << c.frames;
        EXPECT_EQ(pf.money, 100 + c.prize_paid);
        EXPECT_EQ(result_win, won);
        EXPECT_EQ(pf.wins, won ? 1 : 0);
        EXPECT_EQ(pf.losses, won ? 0 : 1);
        EXPECT_EQ(pf.rivals[c.course], c.beaten_after);
        EXPECT_EQ(pf.unlocked, c.unlocked_after);
        // The best time only goes down, and a retirement never records one.
        EXPECT_EQ(pf.best[c.course], c.retired ? 5000 : std::min(5000, c.frames)) << "the best time is kept";
        EXPECT_EQ(result_time, c.retired ? 0 : c.frames);
        EXPECT_EQ(phase, kPhaseResult);
        // Every finish, won, lost or retired, sets nd_grip_q8 back to 256.
        EXPECT_EQ(nd_grip_q8, 256);
    }
}

TEST_F(Race, MoneyAndCountsSaturateInsteadOfOverflowing) {
    // Starting 10 below INT32_MAX, the 400000 prize would overflow; money and wins stop at
    // INT32_MAX instead.
    pf.money = INT32_MAX - 10;
    pf.wins = INT32_MAX;
    launch_course = 3;
    race_frames = 1000;
    finish_race();
    EXPECT_EQ(pf.money, INT32_MAX);
    EXPECT_EQ(pf.wins, INT32_MAX);
    EXPECT_EQ(result_prize, 400000);
    // A second finish at 1000000 frames is a loss, so losses stops at its cap and money stays at
    // its cap.
    pf.losses = INT32_MAX;
    race_frames = 1000000;
    finish_race();
    EXPECT_EQ(pf.losses, INT32_MAX);
    EXPECT_EQ(pf.money, INT32_MAX);
}

TEST_F(Race, TheRivalsLapsComeFromTheConsoleRomAndTheSameFrameGivesTheSameTable) {
    fake_capture(false, 0x80000);  // the courses are there even when the screens failed
    // The rival's times sit two bytes per race, four bytes apart from 0x8D85. Race 2's pair reads
    // as 1'23", and every generated lap lies between 8330 and 8366, with (cs - 8330) % 10 one of
    // 0, 3, 6 or 9.
    fake_gfx.rom[0x8D85 + 4 * 2] = 0x01;
    fake_gfx.rom[0x8D86 + 4 * 2] = 0x23;  // race 2: 1'23"
    nd_fake.course_available = 1;
    begun(1, 2);
    const std::vector<int> first(rv_lap_cs, rv_lap_cs + kLapTimes);
    for (int cs : first) {
        EXPECT_GE(cs, 8330);
        EXPECT_LE(cs, 8366);
        EXPECT_EQ((cs - 8330) % 10 % 3, 0) << cs;
    }
    // begin_race_r ran one frame before begun's increment, so rewinding vrc_frame_no to that value
    // replays the same launch frame, which must give the same table.
    const int started = vrc_frame_no - 1;
    vrc_frame_no = started;
    begun(1, 2);
    EXPECT_EQ(std::vector<int>(rv_lap_cs, rv_lap_cs + kLapTimes), first);
    begun(1, 2);
    EXPECT_NE(std::vector<int>(rv_lap_cs, rv_lap_cs + kLapTimes), first) << "a later frame, another table";
    // Race 3's pair is left at zero, so every lap is zero.
    begun(1, 3);
    EXPECT_EQ(std::vector<int>(rv_lap_cs, rv_lap_cs + kLapTimes), std::vector<int>(8, 0)) << "no lap in the ROM";
    // A ROM of only 0x8DA0 bytes is refused: the table stays zero even though race 2's first byte
    // is set.
    fake_capture(true, 0x8DA0);
    fake_gfx.rom[0x8D85 + 4 * 2] = 0x01;
    begun(1, 2);
    EXPECT_EQ(std::vector<int>(rv_lap_cs, rv_lap_cs + kLapTimes), std::vector<int>(8, 0)) << "ROM too short";
}

TEST_F(Race, TheLiveGamesOwnLapTimesReplaceTheComputedOnes) {
    fake_capture(true, 0x80000);
    fake_gfx.rom[0x8D85] = 0x01;
    nd_fake.course_available = 1;
    // Entry 0 and entries 5 to 7 replace the computed laps. The zero, 0x00016000, 0x000A0000 and
    // 0x01000000 entries are refused, leaving the 60-odd-second laps computed from ROM byte 0x01
    // for race 0.
    nd_fake.lap_longs = {0x00012988, 0, 0x00016000, 0x000A0000, 0x01000000, 0x00005999, 0x00090000, 0x00012345};
    nd_live = 1;
    begun(0, 0);
    const int kept[] = {1, 2, 3, 4};
    EXPECT_EQ(rv_lap_cs[0], 8988) << "1'29\"88";
    for (int i : kept) EXPECT_EQ(rv_lap_cs[i] / 100, 60) << "invalid console entry " << i << " keeps the computed lap";
    EXPECT_EQ(rv_lap_cs[5], 5999);
    EXPECT_EQ(rv_lap_cs[6], 54000);
    EXPECT_EQ(rv_lap_cs[7], 8345);
    // A refused entry also leaves its live_rv_cs slot at zero.
    EXPECT_EQ(live_rv_cs[2], 0);
}

TEST_F(Race, OnlyTheRivalRidersSpritesAreSampled) {
    // Each row fills one 16-byte sprite entry. Every rejected row differs from the first row in
    // one field, so each pins one condition: top 142 (8 lines), bottom 200, flags 0x41 or 0x00,
    // picture 0x0288, byte 8 of 0x01, or byte 9 of 0xC1.
    struct Sprite {
        uint8_t bottom, top, flags;
        uint16_t picture;
        uint8_t b8, b9;
        bool sampled;
    } sprites[] = {
        {150, 100, 0x01, 0x0287, 0x00, 0x00, true}, {150, 141, 0x01, 0x033B, 0x10, 0x01, true},
        {150, 100, 0x01, 0xFFFF, 0x00, 0xC2, true}, {150, 142, 0x01, 0x0287, 0x00, 0x00, false},  // 8 lines
        {200, 100, 0x01, 0x0287, 0x00, 0x00, false}, {150, 100, 0x41, 0x0287, 0x00, 0x00, false},
        {150, 100, 0x00, 0x0287, 0x00, 0x00, false}, {150, 100, 0x01, 0x0288, 0x00, 0x00, false},
        {150, 100, 0x01, 0x0287, 0x01, 0x00, false}, {150, 100, 0x01, 0x0287, 0x00, 0xC1, false},
    };
    uint8_t* ram = M + mem::kSpriteRam;
    int n = 0;
    for (const Sprite& s : sprites) {
        uint8_t* e = ram + 16 * n++;
        e[0] = s.bottom;
        e[1] = s.top;
        e[4] = s.flags;
        e[6] = static_cast<uint8_t>(s.picture >> 8);
        e[7] = static_cast<uint8_t>(s.picture);
        e[8] = s.b8;
        e[9] = s.b9;
    }
    ram[16 * n + 4] = 0x80;  // the end of the list
    // This entry past the end marker would otherwise qualify, so a count of 3 shows that the scan
    // stops at the marker.
    ram[16 * (n + 1)] = 150;
    ram[16 * (n + 1) + 4] = 0x01;
    ram[16 * (n + 1) + 6] = 0x02;
    ram[16 * (n + 1) + 7] = 0x87;
    nd_test_rival_sample();
    ASSERT_EQ(rv_n, 3);
    EXPECT_EQ(rv_bot[0], 150);
    // Heights are bottom minus top: 150 - 100 = 50 and 150 - 141 = 9.
    EXPECT_EQ(rv_h[0], 50);
    EXPECT_EQ(rv_h[1], 9);
    EXPECT_EQ(rv_h[2], 50);
    // With 201 calls of 3 samples, 603 samples are written; the count stops at the ring's size
    // while the write index wraps.
    for (int i = 0; i < 200; ++i) nd_test_rival_sample();
    EXPECT_EQ(rv_n, kRivalSamples) << "the ring holds 512";
    EXPECT_EQ(rv_w, 603 % kRivalSamples);
}

TEST_F(Race, TheDistanceRunCountsLapWrapsAndStaysWithinTheLaps) {
    nd_fake.course_available = 1;
    struct Case {
        int laps;
        std::vector<uint32_t> distances;
        uint32_t run;
    };
    Case cases[] = {
        {3, {0x100000, 0x7100000, 0x20000}, 0x7100000 + 0x20000},  // wrapped to a new lap
        {3, {0x100000, 0x600000, 0x500000}, 0x600000},             // a step back is not counted
        {3, {0x7100000, 0x1000000}, 0x7100000},                    // a drop with a high byte is no wrap
        {1, {0x7F00000, 0x7FF0000, 0x7FFFFFF, 0x10000000}, (1u << 27) - 1},
        {40, std::vector<uint32_t>(80, 0), UINT32_MAX},  // 40 laps do not fit 32 bits: the count stops at the top
    };
    for (size_t i = 0; i < 80; ++i) cases[4].distances[i] = i % 2 ? 0x100 : 0x7F00000;  // 40 lap wraps
    for (const Case& c : cases) {
        nd_fake.course_laps = c.laps;
        // begun relaunches the race, so each row's distance count starts from its own launch.
        begun(0, 0);
        for (uint32_t d : c.distances) {
            put_sub32(0x060030, d);
            frame();
        }
        EXPECT_EQ(bar_acc, c.run) << c.laps << " laps";
    }
    nd_fake.course_available = 0;
    begun(0, 0);
    put_sub32(0x060030, 0x100000);
    frame();
    EXPECT_EQ(bar_acc, 0u) << "not counted on an arcade course";
}

TEST_F(Race, BetweenRacesTheHighScoresComeBackOnceTheArcadeRests) {
    fake_capture(true, 0x80000);
    nd_fake.course_available = 1;
    // The scene is registered in slot 2, the race launched here. The high-score area is filled
    // with 0x42 before the launch, so its restoration can be told apart from the 0x77 written
    // during the race.
    static NdScene scene;
    ndscene[2] = &scene;
    std::memset(M + mem::kMainRam + 0x6400, 0x42, kHiscoreBytes);
    begin_race_r(1, 2);
    arcade_state(1, 1);
    frame();
    EXPECT_EQ(vrc_nd_scene, &scene) << "the converted course's scenery while the race is entered";
    std::memset(M + mem::kMainRam + 0x6400, 0x77, kHiscoreBytes);
    // The scenery is dropped as soon as the result phase begins. The saved scores come back only
    // once no player is in, the initials entry has stopped and the arcade state is back to 0; that
    // same frame uninstalls the course and sets nd_race to -1.
    phase = kPhaseResult;
    frame();
    EXPECT_EQ(vrc_nd_scene, nullptr);
    EXPECT_EQ(main8(0x066400), 0x77) << "a player is still in";
    arcade_state(0, 0);
    entry_ran(true);
    frame();
    EXPECT_EQ(main8(0x066400), 0x77) << "the initials entry still runs";
    EXPECT_EQ(result_ready, 0);
    entry_ran(false);
    arcade_state(0, 4);
    frame();
    EXPECT_EQ(result_ready, 1);
    EXPECT_EQ(main8(0x066400), 0x77) << "the game state is not yet 0";
    arcade_state(0, 0);
    const int uninstalled = nd_fake.uninstalls;
    frame();
    EXPECT_EQ(main8(0x066400), 0x42);
    EXPECT_EQ(main8(0x066400 + kHiscoreBytes - 1), 0x42);
    EXPECT_EQ(hiscore_saved, 0);
    EXPECT_EQ(nd_fake.uninstalls, uninstalled + 1);
    EXPECT_EQ(nd_race, -1);
    // ndscene is shared, so the slot is cleared before the static scene can reach other tests.
    ndscene[2] = nullptr;
}

TEST_F(Race, TheTestResultSettlesAWinAndALoss) {
    // A scripted win pays 1500 and wears the frame and the brakes; the following loss adds 250.
    nd_test_result(1);
    EXPECT_EQ(result_win, 1);
    EXPECT_EQ(result_ready, 1);
    EXPECT_EQ(pf.money, 1500);
    EXPECT_EQ(wear_d[kFrame], 1) << "3 crashes";
    EXPECT_EQ(wear_d[kBrake], 2) << "1200 braking frames";
    EXPECT_EQ(nd_test_phase(), kPhaseResult);
    nd_test_result(0);
    EXPECT_EQ(result_win, 0) << "13000 frames against the second rival's 11110";
    EXPECT_EQ(pf.money, 1750);
    EXPECT_EQ(nd_finish_t(), 0) << "0 outside the run-off";
}

TEST_F(Race, HeldRaceMusicReachesTheSoundtrackOnceTheRaceHasBegun) {
    // Four tracks of 4800 mono samples at 48000 Hz, 0.1 s each, are loaded as soundtrack rows 0 to
    // 3.
    const std::vector<int16_t> pcm(4800, 100);
    for (int row = 0; row < 4; ++row) ASSERT_TRUE(vrc_music_test_inject(row, pcm.data(), pcm.size(), 1, 48000));
    struct Case {
        int held_ago;     // frames before the race begins that the command was held
        int released_at;  // race frames counted before the frame of the release
    } cases[] = {{0, 0}, {5, 0}, {9, 0}, {10, 46}, {300, 46}};
    for (const Case& c : cases) {
        begin_race_r(0, 0);
        phase = kPhaseRace;
        vrc_frame_no += 1000;
        // During the launch, the race music 0x96 passes through to the arcade and is also held in
        // snd_pending.
        EXPECT_EQ(vrc_nd_route_sound(0x96), 0x96);
        EXPECT_EQ(snd_pending, 0x96);
        vrc_frame_no += c.held_ago;
        arcade_state(1, 2);
        frame();  // the race begins
        int released = -1;
        // race_frames is taken before each frame, so released is the count at the first frame that
        // ends with track 2 playing.
        for (int f = 1; f <= 50 && released < 0; ++f) {
            const int before = race_frames;
            frame();
            if (vrc_music_current_track() == 2) released = before;
        }
        EXPECT_EQ(released, c.released_at) << "held " << c.held_ago << " frames before";
        EXPECT_EQ(snd_pending, -1);
        phase = kPhaseResult;
        arcade_state(0, 0);
        frame();
        EXPECT_EQ(vrc_music_current_track(), -1) << "leaving the race stops the soundtrack";
    }
    // A command held at launch and carried into the command phase is dropped by the next frame.
    begin_race_r(0, 0);
    vrc_nd_route_sound(0x81);
    phase = kPhaseCommand;
    frame();
    EXPECT_EQ(snd_pending, -1) << "dropped outside the launch and the race";
    vrc_music_unload();
}

}  // namespace

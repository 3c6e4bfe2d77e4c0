// The live console game as the career's front end, on the idle arcade board with the toy console
// game: opening it, the pad passed through, autosaves, cheats, the development race, a race taken over
// and handed back with its time and damage (at once or spread over host frames, with the same result),
// and the way back to the arcade.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "arcade.h"
#include "board.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "novadeck/nd_live.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "support.h"

namespace {

class LiveGame : public ::testing::Test {
protected:
    void SetUp() override { open(ToyTiming()); }
    void TearDown() override {
        nd_handback_frames = 0;
        vrc_nd_configure(0, 0);
        drop_toy();
    }

    // A fresh board and mode, and the toy console game booted into its menu.
    void open(const ToyTiming& timing) {
        ASSERT_TRUE(boot_idle_board());
        ASSERT_TRUE(use_toy(timing));
        save_ = test_file(".sav");
        snapshot_ = test_file("_nd.sav");
        std::remove(save_.c_str());
        std::remove(snapshot_.c_str());
        char msg[256];
        ASSERT_EQ(vrc_nd_set_save_path(save_.c_str(), msg, sizeof msg), 1) << msg;
        vrc_nd_configure(1, 0);
        cfg_music = 0;
        cheat_req = 0;
        dev_race = 0;
        nd_live = 1;
        record_notices();
        ASSERT_EQ(live_open(0), kPhaseLive);
    }

    // One host frame: the input, the board's frame with the mode's steps, and the host's part in a
    // reset the mode asks for. Returns that request.
    int frame(const GameInput& in = GameInput{}) {
        vrc_set_input(&in);
        vrc_run_frame();
        const int request = vrc_nd_reset_requested();
        if (request) {
            vrc_nd_before_reset();
            vrc_reset();
            if (request == 1) vrc_nd_configure(1, 0);
        }
        return request;
    }
    void press(int32_t GameInput::*button) {
        GameInput in{};
        in.*button = 1;
        frame(in);
        frame();
    }
    // The console game begins a race, which the arcade then finishes after `frames` frames.
    void race(int frames, int retired) {
        press(&GameInput::start);
        ASSERT_EQ(phase, kPhaseLaunch) << "the arcade takes the race over";
        phase = kPhaseRace;
        racing = 1;
        race_frames = frames;
        race_retired = static_cast<uint8_t>(retired);
        finish_race();
        ASSERT_EQ(phase, kPhaseLive);
        ASSERT_EQ(live_resolve, 1);
    }
    // Host frames until the hand-back is done; how many it took.
    int hand_back() {
        for (int n = 1; n <= 1000; ++n)
            if (frame() == 2) return n;
        ADD_FAILURE() << "the race was never handed back";
        return 0;
    }

    std::string save_, snapshot_;
};

TEST_F(LiveGame, OpensOnTheConsoleMenuAndContinuesFromTheSnapshot) {
    EXPECT_EQ(live_prev_state, 0x25);
    EXPECT_EQ(live_img[0][0], nd_col(0xE0E)) << "the console's picture of its menu";
    EXPECT_EQ(vrc_nd_overlay_active(), 1);
    EXPECT_FALSE(std::filesystem::exists(snapshot_)) << "a boot is not saved";

    press(&GameInput::back);  // A: a purchase, and back in the menu
    ASSERT_TRUE(std::filesystem::exists(snapshot_));
    EXPECT_EQ(ndlive_r32(toy::kMoney), 4900u);

    vrc_nd_configure(1, 0);  // the reset to the arcade title stops the live game
    EXPECT_EQ(phase, kPhaseArcade);
    nd_live = 1;
    ndlive_w32(toy::kMoney, 0);
    ASSERT_EQ(live_open(1), kPhaseLive);
    EXPECT_EQ(ndlive_r32(toy::kMoney), 4900u) << "CONTINUE loads the snapshot";
    EXPECT_EQ(ndlive_state(), 0x25);
}

// CONTINUE with a snapshot that cannot be loaded does not start a new console game, which would write
// over it at its first menu: the file is put aside, the player told, and the mode's own title opens.
TEST_F(LiveGame, ARefusedSnapshotIsKeptAsideAndTheOwnTitleOpens) {
    press(&GameInput::back);
    std::vector<uint8_t> bytes = file_bytes(snapshot_);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(kNdSnapshotSize));
    bytes.pop_back();
    ASSERT_TRUE(write_bytes(snapshot_, bytes));
    const std::string kept = snapshot_ + ".unreadable";
    std::remove(kept.c_str());
    for (int career = 0; career < 2; ++career) {
        vrc_nd_configure(1, 0);
        if (career) {
            ASSERT_EQ(profile_save(), 1);
            ASSERT_TRUE(write_bytes(snapshot_, bytes));
            std::remove(kept.c_str());
        }
        record_notices();
        nd_live = 1;
        have_save = 1 - career;
        const uint32_t frame_before = nd_machine.cur_frame;
        EXPECT_EQ(live_open(1), kPhaseTitle);
        EXPECT_EQ(phase, kPhaseTitle);
        EXPECT_EQ(nd_live, 0) << "the mode's own menus stand in";
        EXPECT_EQ(have_save, career) << "CONTINUE as the career's own save allows";
        EXPECT_EQ(nd_machine.cur_frame, frame_before) << "no console game was booted";
        EXPECT_FALSE(std::filesystem::exists(snapshot_));
        EXPECT_EQ(file_bytes(kept), bytes) << "the snapshot is kept beside, unchanged";
        ASSERT_EQ(told.size(), 1u) << "told once";
        EXPECT_TRUE(told[0].read);
        EXPECT_EQ(told[0].what, "your console game");
        EXPECT_EQ(told[0].path, snapshot_);
        EXPECT_EQ(told[0].reason, "the file is cut short");
        EXPECT_EQ(told[0].kept, kept);
    }
    std::remove(kept.c_str());

    vrc_nd_configure(1, 0);
    drop_toy();
    nd_live = 1;
    EXPECT_EQ(live_open(0), kPhaseTitle) << "without the console the own title opens";
    EXPECT_EQ(nd_live, 0);
    EXPECT_EQ(phase, kPhaseTitle);
}

TEST_F(LiveGame, AConsoleGameThatCannotBeSavedIsTold) {
    // A folder where the temporary file must go makes the save fail.
    std::filesystem::create_directory(snapshot_ + ".tmp");
    press(&GameInput::back);
    std::filesystem::remove(snapshot_ + ".tmp");
    EXPECT_FALSE(std::filesystem::exists(snapshot_));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].read);
    EXPECT_EQ(told[0].what, "your console game");
    EXPECT_EQ(told[0].path, snapshot_);
}

TEST_F(LiveGame, EachReturnToTheMenuSavesOnce) {
    for (int round = 0; round < 2; ++round) {
        for (int f = 0; f < 30; ++f) frame();
        EXPECT_FALSE(std::filesystem::exists(snapshot_)) << "staying in the menu saves nothing";
        press(&GameInput::back);
        EXPECT_TRUE(std::filesystem::exists(snapshot_)) << "back in the menu after a purchase";
        std::remove(snapshot_.c_str());
    }
}

TEST_F(LiveGame, ARaceIsTakenOverAndHandedBackWithItsTimeAndDamage) {
    press(&GameInput::start);
    ASSERT_EQ(phase, kPhaseLaunch);
    EXPECT_EQ(launch_course, 1) << "console race 2 is on the second course";
    EXPECT_EQ(live_music, 2);
    const int grades[kParts] = {1, 2, 0, 1, 0, 3}, conditions[kParts] = {15, 12, 0, 9, 15, 7};
    for (int k = 0; k < kParts; ++k) {
        EXPECT_EQ(pf.grade[k], grades[k]) << k;
        EXPECT_EQ(pf.condition[k], conditions[k]) << k << ": broken counts as 0, the top is 15";
    }
    EXPECT_EQ(ndlive_r32(0xC864), 0x3012u) << "the console ran on until its rival lap table filled";
    EXPECT_EQ(live_rival, 5678) << "1'34\"56 in arcade frames";
    EXPECT_EQ(rival_frames(launch_course), 5678);

    // The arcade race: the brake breaks on the way, and a cheat key pressed meanwhile comes to nothing.
    phase = kPhaseRace;
    racing = 1;
    race_frames = 5398;
    race_retired = 0;
    pf.condition[kBrake] = -1;
    cheat_req = 1;
    finish_race();
    ASSERT_EQ(phase, kPhaseLive);

    nd_handback_frames = -1;
    EXPECT_EQ(hand_back(), 1) << "all in one host frame when asked to";
    EXPECT_EQ(ndlive_r32(toy::kGotTime), 0x00012988u) << "5398 frames: 1'29\"88";
    const unsigned written[kParts] = {15, 12, 0xFFFF, 9, 15, 7};
    for (int k = 0; k < kParts; ++k) EXPECT_EQ(ndlive_r16(toy::kGotCond + 2 * k), written[k]) << k;
    EXPECT_EQ(ndlive_r16(toy::kGotFlags), 1u);
    EXPECT_EQ(ndlive_r16(toy::kGotFlags + 2), 1u);
    EXPECT_EQ(ndlive_r16(toy::kWins), 1u) << "faster than the rival";
    EXPECT_EQ(ndlive_state(), 0x25);
    EXPECT_EQ(phase, kPhaseLive);
    EXPECT_EQ(live_resolve, 0);
    EXPECT_EQ(cheat_req, 0);
    EXPECT_EQ(ndlive_r16(0xB618), 1u) << "no cheat was applied";
    EXPECT_TRUE(std::filesystem::exists(snapshot_)) << "back in the menu: saved";
}

TEST_F(LiveGame, TheTimeHandedBackForEachKindOfRace) {
    const struct {
        int frames, retired;
        uint32_t time;
    } cases[] = {
        {5398, 0, 0x00012988},   // 8988 hundredths
        {1, 0, 0x00000001},
        {3603, 0, 0x00005999},
        {3604, 0, 0x00010001},
        {36100, 0, 0x00090111},  // ten minutes and more keep 9 in the minutes digit
        {5398, 1, 0xFFFFFFFF},   // given up
    };
    for (const auto& c : cases) {
        race(c.frames, c.retired);
        hand_back();
        EXPECT_EQ(ndlive_r32(toy::kGotTime), c.time) << c.frames << " frames, retired " << c.retired;
        ASSERT_EQ(ndlive_state(), 0x25);
    }
    EXPECT_EQ(ndlive_r16(toy::kRaces), 6u);
}

// The same race handed back all at once, a few console frames per host frame, and within the
// program's time budget: the console ends in the same state, and meanwhile the last picture stays and
// the console's sound waits.
TEST_F(LiveGame, AHandBackSpreadOverHostFramesEndsTheSameAsOneAtOnce) {
    ToyTiming slow;
    slow.to_after = 400;
    slow.result = 300;
    open(slow);
    char msg[1200];
    ASSERT_EQ(ndlive_save(snapshot_.c_str(), msg, sizeof msg), 1) << msg;
    const std::vector<uint8_t> start = file_bytes(snapshot_);

    std::vector<uint8_t> ends[3];
    int frames[3] = {};
    const int pace[3] = {-1, 25, 0};
    for (int i = 0; i < 3; ++i) {
        vrc_nd_configure(1, 0);
        nd_live = 1;
        ASSERT_TRUE(write_bytes(snapshot_, start));
        ASSERT_EQ(live_open(1), kPhaseLive);
        race(5398, 0);
        pf.condition[kTire] = -1;
        nd_handback_frames = pace[i];
        std::vector<uint32_t> held(&live_img[0][0], &live_img[0][0] + 320 * 224);
        for (int n = 1; n <= 1000 && frames[i] == 0; ++n) {
            if (frame() == 2) {
                frames[i] = n;
            } else {
                EXPECT_EQ(std::memcmp(held.data(), live_img, sizeof live_img), 0) << "the last picture stays";
                EXPECT_EQ(live_resolve, 1);
                EXPECT_NE(vrc_nd_audio_mode(), 2) << "the console's sound waits";
            }
        }
        EXPECT_EQ(ndlive_state(), 0x25);
        EXPECT_EQ(live_resolve, 0);
        EXPECT_EQ(phase, kPhaseLive);
        ASSERT_TRUE(std::filesystem::exists(snapshot_));
        ends[i] = file_bytes(snapshot_);
    }
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[1], (8 - 5 + 400 + 60 + 300 + 24) / 25) << "25 console frames a host frame";
    EXPECT_GE(frames[2], 1);
    EXPECT_EQ(ends[1], ends[0]);
    EXPECT_EQ(ends[2], ends[0]);
    EXPECT_EQ(ends[0][8 + toy::kGotCond + 2 * kTire], 0xFF) << "the tyre broke in every run";
}

TEST_F(LiveGame, CheatsApplyOnlyInTheConsoleMenu) {
    const struct {
        int request, state;
        const char* text;
    } cases[] = {{1, 0x25, "BIKE UPGRADED!"}, {2, 0x25, "MAX MONEY!"}, {3, 0x25, "MAX MONEY!"}, {3, 0x24, nullptr}};
    for (const auto& c : cases) {
        open(ToyTiming());
        ndlive_w16(kNdStateWord, static_cast<unsigned>(c.state));
        cheat_text = nullptr;
        cheat_msg = 0;
        cheat_req = c.request;
        frame();
        EXPECT_EQ(cheat_req, 0) << "a request never waits";
        const bool upgrade = c.text && (c.request & 1), money = c.text && (c.request & 2);
        EXPECT_EQ(ndlive_r16(0xB618 + 2 * kEngine), upgrade ? 5u : 2u) << c.request;
        EXPECT_EQ(ndlive_r16(0xB648 + 2 * kBrake), upgrade ? 15u : 0xFFFFu) << c.request;
        EXPECT_EQ(ndlive_r32(toy::kMoney), money ? 0x99999999u : 5000u) << c.request;
        if (c.text) {
            EXPECT_STREQ(cheat_text, c.text);
            EXPECT_EQ(cheat_msg, 149) << "set to 150, and the frame's picture has shown the notice once";
            const std::vector<uint8_t> saved = file_bytes(snapshot_);
            ASSERT_EQ(saved.size(), static_cast<size_t>(kNdSnapshotSize)) << "the cheat is saved";
            EXPECT_EQ(saved[8 + 0xB618 + 2 * kEngine + 1], upgrade ? 5 : 2);
        } else {
            EXPECT_EQ(cheat_text, nullptr);
            EXPECT_FALSE(std::filesystem::exists(snapshot_));
        }
    }
}

TEST_F(LiveGame, TheDevelopmentRaceIsChosenInEveryMenuFrameButNotInARace) {
    vrc_nd_dev_race(3);
    const struct {
        int state;
        unsigned chosen;
    } cases[] = {{0x25, 2}, {0x24, 2}, {0x1C, 2}, {0x11, 6}, {0x14, 6}, {0x18, 6}};
    for (const auto& c : cases) {
        phase = kPhaseLive;
        ndlive_w16(kNdStateWord, static_cast<unsigned>(c.state));
        ndlive_w16(toy::kChosen, 6);
        nd_pre_frame();
        EXPECT_EQ(ndlive_r16(toy::kChosen), c.chosen) << std::hex << c.state;
    }
}

TEST_F(LiveGame, TheConsoleTitleEndsTheLiveGame) {
    ASSERT_EQ(ndsnd_ready(), 1);
    GameInput in{};
    in.select = 1;  // C
    EXPECT_EQ(frame(in), 1) << "a reset to the arcade title";
    EXPECT_EQ(phase, kPhaseArcade);
    EXPECT_EQ(nd_live, 0);
    EXPECT_EQ(ndsnd_ready(), 0) << "without the console soundtrack its sound stops";
    const uint32_t at = nd_machine.cur_frame;
    ndlive_frame(ND_START, nullptr);
    EXPECT_EQ(nd_machine.cur_frame, at) << "the live run is off";
}

}  // namespace

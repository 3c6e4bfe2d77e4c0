// A whole career on the board, with a scripted arcade in place of the arcade program: the mode select,
// a new career, a failed and a good purchase, the launch through coin, start and class select, a race
// with crashes and braking against the first rival, the finish, prize and wear, the mechanic, END, the
// exact save file, and the career continued after the reset to the title.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "board.h"
#include "board_internal.h"
#include "memory.h"
#include "nd_host.h"
#include "nd_state.h"
#include "original.h"
#include "seams.h"
#include "video.h"
#include "support.h"

namespace {

int bcd_down(int v) { return (v & 15) ? v - 1 : v ? v - 7 : 0; }  // one BCD second off, stopping at 0

// The arcade as far as the mode sees it, run once per emulated frame: the cabinet's buttons and
// pedals in, its state out in work RAM, and its course, class and music select answering the menu
// steps as the hooked menu routine does.
struct FakeArcade {
    enum Screen { kAttract, kClass, kMusic, kEntering, kRacing, kGoal, kEntry } screen = kAttract;
    int timer = 0, credits = 0, coin_prev = 0, start_prev = 0;
    int coin_held = 0;            // emulated frames with the coin switch closed
    int racing_frames = 0;        // emulated frames with the game state at 2 and a player in
    int brake_frames = 0;         // of those, frames with the brake word above 32
    int crashes = 0;
    bool time_over = false;
    std::vector<int> coin_edges, start_edges;  // frame numbers
    std::vector<int> crash_at = {400, 440, 480};
    static constexpr uint32_t kStageLength = 12000;

    void power_on() {
        screen = kAttract;
        timer = credits = 0;
        arcade_state(0, 0);
    }

    void run_menu(uint32_t cursor_address, bool main_cpu) {
        vrc_menu_last_frame = vrc_frame_no;
        if (vrc_menu_step == 0) return;
        const int step = vrc_menu_step > 0 ? 1 : -1;
        vrc_menu_step -= step;
        if (main_cpu)
            put_main8(cursor_address, static_cast<uint8_t>((main8(cursor_address) + step) & 3));
        else
            put_sub8(cursor_address, static_cast<uint8_t>((sub8(cursor_address) + step) & 3));
    }

    // A select screen's frame: its menu and countdown run; START or the countdown's end confirms.
    bool select_screen(uint32_t cursor_address, bool main_cpu, bool start_edge) {
        run_menu(cursor_address, main_cpu);
        tick_countdown();
        if (!start_edge && main8(0x060500) != 0) return false;
        timer = 0;
        return true;
    }

    void tick_countdown() {
        if (++timer % 60 == 0) put_main8(0x060500, static_cast<uint8_t>(bcd_down(main8(0x060500))));
    }

    void frame() {
        const int coin = !(in_unknown & 0x01), start = !(in_unknown & 0x10);
        const bool coin_edge = coin && !coin_prev, start_edge = start && !start_prev;
        coin_prev = coin;
        start_prev = start;
        if (coin) ++coin_held;
        if (coin_edge) coin_edges.push_back(vrc_frame_no);
        if (start_edge) start_edges.push_back(vrc_frame_no);
        switch (screen) {
        case kAttract:
            if (coin_edge) ++credits;
            if (start_edge && credits > 0) {
                --credits;
                screen = kClass;
                timer = 0;
                put_main8(0x060500, 0x10);
                put_sub8(0x060013, 1);
            }
            break;
        case kClass:
            if (select_screen(0x060013, false, start_edge)) {
                screen = kMusic;
                put_main8(0x060500, 0x10);
            }
            break;
        case kMusic:
            if (select_screen(0x06041B, true, start_edge)) {
                screen = kEntering;
                arcade_state(1, 1);
            }
            break;
        case kEntering:
            if (++timer == 30) {
                screen = kRacing;
                timer = 0;
                arcade_state(1, 2);
                put_sub32(0x060078, 0);
                put_sub32(0x060030, 0);
                put_main16(0x060438, 1);
                put_main8(0x060500, 0x10);  // 10 s: the race outlasts it only when the mode holds it
            }
            break;
        case kRacing: race(); break;
        case kGoal:
            if (++timer == 60) {
                screen = kEntry;
                timer = 0;
                arcade_state(0, 0);
                vrc_entry_last_frame = vrc_frame_no;
            }
            break;
        case kEntry:
            vrc_entry_last_frame = vrc_frame_no;
            if (++timer == 120) screen = kAttract;
            break;
        }
    }

    // The bike gains two speed units a frame on the throttle and loses two on the brake; a crash
    // stops it for 30 frames; every 12000 distance units is a stage, and stage 7 is the goal.
    void race() {
        ++racing_frames;
        tick_countdown();
        if (main8(0x060500) == 0) {  // time over ends the game
            time_over = true;
            screen = kGoal;
            timer = 0;
            arcade_state(0, 3);
            return;
        }
        uint32_t speed = sub32(0x060078);
        const int into = racing_frames;
        bool crashing = false;
        for (int at : crash_at)
            if (into >= at && into < at + 30) crashing = true;
        for (int at : crash_at)
            if (into == at) ++crashes;
        put_sub8(0x060094, crashing ? 1 : 0);
        if (crashing) {
            speed = 0;
        } else if (adc[2] > 128) {
            speed = speed > 0x20000 ? speed - 0x20000 : 0;
        } else if (adc[1] > 128) {
            speed += 0x20000;
            if (speed > (300u << 16)) speed = 300u << 16;
        }
        const uint16_t brake = adc[2] > 128 ? 60 : 0;
        put_sub16(0x060070, brake);
        put_sub32(0x060078, speed);
        uint32_t distance = sub32(0x060030) + (speed >> 16);
        if (distance >= kStageLength) {
            distance -= kStageLength;
            put_main16(0x060438, static_cast<uint16_t>(main16(0x060438) + 1));
        }
        put_sub32(0x060030, distance);
        if (main16(0x060438) > 6) {
            screen = kGoal;
            timer = 0;
            arcade_state(1, 3);
            put_main8(0x066400, 0xEE);  // the arcade's own high-score entry
        }
    }
};

FakeArcade* arcade;
int arcade_frames;  // emulated frames since the last count

void probe(int cpu, int line, int) {
    if (cpu != 0 || line != 0) return;
    ++arcade_frames;
    arcade->frame();
}

class Career : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        save = test_file(".sav");
        reset_mode(1, 0, save);
        arcade = &fake;
        fake.power_on();
        vrc_slice_probe = probe;
    }
    void TearDown() override { vrc_slice_probe = nullptr; }

    // One host frame as the main loop runs it, with the host's answers to the mode's requests.
    void host_frame(const GameInput& in) {
        GameInput copy = in;
        vrc_set_input(&copy);
        vrc_run_frame();
        if (vrc_nd_exit_requested()) exited = true;
        const int reset = vrc_nd_reset_requested();
        if (reset) {
            vrc_nd_before_reset();
            vrc_reset();
            fake.power_on();
            if (reset == 1) vrc_nd_configure(1, 0);
        }
    }
    void idle(int frames, GameInput in = GameInput{}) {
        for (int i = 0; i < frames; ++i) host_frame(in);
    }
    // A button pressed for one host frame and released for the next.
    void tap(int32_t GameInput::*button) {
        GameInput in{};
        in.*button = 1;
        host_frame(in);
        idle(1);
    }
    // Host frames until the condition holds, at most limit; false when it never did.
    template <typename F>
    bool until(F done, int limit, GameInput in = GameInput{}) {
        for (int i = 0; i < limit && !done(); ++i) host_frame(in);
        return done();
    }

    FakeArcade fake;
    std::string save;
    bool exited = false;
};

TEST_F(Career, FromTheModeSelectToTheSaveFileAndBack) {
    idle(30);
    // START on the idle arcade opens the mode select, and the arcade never sees it. The board has just
    // started, which counts as its title having been seen: the arcade stands frozen under the overlay.
    tap(&GameInput::start);
    EXPECT_EQ(phase, kPhaseModeSelect);
    EXPECT_EQ(modesel_on_title, 1);
    EXPECT_EQ(vrc_video_hide_title_text, 1);
    EXPECT_TRUE(fake.start_edges.empty());
    arcade_frames = 0;
    tap(&GameInput::down);
    EXPECT_EQ(cur_modesel, 1);
    EXPECT_EQ(arcade_frames, 0);
    tap(&GameInput::select);  // ORIGINAL MODE: the board is reset, the phase kept
    EXPECT_EQ(phase, kPhaseTitle);
    EXPECT_EQ(have_save, 0) << "no save file yet";

    tap(&GameInput::select);  // NEW GAME, the first of two items
    EXPECT_EQ(phase, kPhaseCommand);
    EXPECT_EQ(have_save, 1);
    EXPECT_EQ(read_file(save).rfind("; Velocrest Original Mode save\nversion=1\nmoney=0\nwins=0\n", 0), 0u);

    tap(&GameInput::select);  // PARTS
    EXPECT_EQ(phase, kPhaseParts);
    tap(&GameInput::right);
    tap(&GameInput::select);
    EXPECT_STREQ(msg, "NOT ENOUGH MONEY");
    EXPECT_EQ(browse[kFrame], 1);
    EXPECT_EQ(pf.grade[kFrame], 0);
    tap(&GameInput::back);
    tap(&GameInput::down);
    tap(&GameInput::down);
    tap(&GameInput::select);  // RACE
    EXPECT_EQ(phase, kPhaseCourse);

    // The launch: a coin in its first four frames, START 40 frames later, then the class cursor is
    // stepped from 1 down to AFRICA's class and confirmed with START.
    uint8_t hiscores[kHiscoreBytes];
    std::memcpy(hiscores, M + mem::kMainRam + 0x6400, sizeof hiscores);
    tap(&GameInput::select);
    EXPECT_EQ(phase, kPhaseLaunch);
    const int launched = vrc_frame_no;
    ASSERT_TRUE(until([] { return phase == kPhaseRace; }, 600));
    ASSERT_EQ(fake.coin_edges.size(), 1u);
    ASSERT_EQ(fake.start_edges.size(), 2u);
    EXPECT_EQ(fake.coin_edges[0] - launched, 10) << "the launch waits 10 frames, then inserts a coin";
    EXPECT_EQ(fake.coin_held, 4);
    EXPECT_EQ(fake.start_edges[0] - fake.coin_edges[0], 41) << "START when the coin step has run 41 frames";
    EXPECT_EQ(sub8(0x060013), 0) << "class cursor stepped from 1 to AFRICA's class";
    EXPECT_EQ(launch_class, 0);

    // The race: the throttle held (which also confirms the music select), a stretch of braking, three
    // crashes scripted by the arcade, until its goal.
    GameInput throttle{};
    throttle.accel = 1.0f;
    ASSERT_TRUE(until([] { return racing != 0; }, 200, throttle));
    ASSERT_TRUE(until([] { return race_frames >= 40; }, 100, throttle));
    uint32_t top = 0;
    GameInput braking{};
    braking.brake = 1.0f;
    idle(100, braking);
    ASSERT_TRUE(until(
        [&] {
            if (phase != kPhaseRace) return true;
            top = std::max(top, sub32(0x060078));
            return false;
        },
        20000, throttle));
    EXPECT_EQ(top, 222u << 16) << "ENGINE grade 0 stops at its top speed";
    EXPECT_EQ(phase, kPhaseResult);
    EXPECT_FALSE(fake.time_over) << "the race's countdown is held";
    EXPECT_EQ(fake.crashes, 3);
    EXPECT_EQ(crashes, 3);
    EXPECT_EQ(race_frames, fake.racing_frames - 1) << "the frame the race begins is not counted";
    EXPECT_EQ(brake_frames, 100);
    EXPECT_EQ(result_win, 1);
    EXPECT_EQ(result_prize, 1500);
    EXPECT_EQ(result_rival, 11998) << "1.08 x 185 s";
    const int wear[kParts] = {1, 1, 1, 1, 2, 2};
    for (int k = 0; k < kParts; ++k) EXPECT_EQ(wear_d[k], wear[k]) << part_label[k];

    // Behind the result the arcade is hurried through its goal and initials entry; once at rest its
    // high-score table is put back and the result can be left.
    arcade_frames = 0;
    idle(1);
    EXPECT_EQ(arcade_frames, 6);
    ASSERT_TRUE(until([] { return result_ready != 0; }, 200));
    arcade_frames = 0;
    idle(1);
    EXPECT_EQ(arcade_frames, 1);
    EXPECT_EQ(std::memcmp(hiscores, M + mem::kMainRam + 0x6400, sizeof hiscores), 0);
    tap(&GameInput::select);
    EXPECT_EQ(phase, kPhaseCommand);
    EXPECT_EQ(cur_menu, 2);

    // OIL MANUAL for 200, then the mechanic repairs the rest of the wear.
    tap(&GameInput::up);
    tap(&GameInput::up);
    tap(&GameInput::select);
    for (int i = 0; i < 4; ++i) tap(&GameInput::down);
    tap(&GameInput::right);
    tap(&GameInput::select);
    EXPECT_STREQ(msg, "FITTED. TOP CONDITION!");
    EXPECT_EQ(pf.money, 1300);
    tap(&GameInput::back);
    tap(&GameInput::down);
    tap(&GameInput::select);
    EXPECT_EQ(phase, kPhaseMechanic);
    tap(&GameInput::up);  // all parts
    tap(&GameInput::select);
    EXPECT_STREQ(msg, "ALL FIXED!");
    // w = wear x price: FRAME 1200, ENGINE 600, BRAKE 400 and TIRE 2 x 300 cost w / 40; MUFFLER's 300
    // is below 400 and costs 10; the new OIL nothing.
    EXPECT_EQ(pf.money, 1300 - 30 - 15 - 10 - 10 - 15);
    tap(&GameInput::back);
    tap(&GameInput::down);
    tap(&GameInput::down);
    tap(&GameInput::select);  // END
    EXPECT_EQ(phase, kPhaseArcade);

    char best[32];
    std::snprintf(best, sizeof best, "best0=%d\n", fake.racing_frames - 1);
    EXPECT_EQ(read_file(save),
              "; Velocrest Original Mode save\nversion=1\nmoney=1220\nwins=1\nlosses=0\nunlocked=1\n"
              "part0=0\ncond0=15\npart1=0\ncond1=15\npart2=0\ncond2=15\npart3=0\ncond3=15\npart4=1\ncond4=15\n"
              "part5=0\ncond5=15\nrival0=1\n" +
                  std::string(best) + "rival1=0\nbest1=0\nrival2=0\nbest2=0\nrival3=0\nbest3=0\n");

    // Back on the arcade title: the career continues from the file.
    const OriginalProfile kept = pf;
    profile_new(&pf);
    idle(10);
    tap(&GameInput::start);
    EXPECT_EQ(modesel_on_title, 0) << "no title picture for the last 150 frames";
    tap(&GameInput::down);
    tap(&GameInput::select);
    EXPECT_EQ(phase, kPhaseTitle);
    EXPECT_EQ(have_save, 1);
    tap(&GameInput::select);  // CONTINUE
    EXPECT_EQ(phase, kPhaseCommand);
    EXPECT_EQ(std::memcmp(&pf, &kept, sizeof pf), 0);
    EXPECT_FALSE(exited);
}

}  // namespace

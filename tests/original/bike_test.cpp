// The bike model: the console-style handlebar, the acceleration factor, the speed and brake rewrite,
// the corner push factor, crash and bump damage, breakdowns and wear.
#include <gtest/gtest.h>

#include <vector>

#include "board.h"
#include "nd_host.h"
#include "nd_state.h"
#include "original.h"
#include "support.h"

namespace {

// Each test boots a fresh idle board and resets the mode onto a save file named after that test,
// so no test sees another's saves.
class Bike : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        reset_mode(1, 1, test_file(".sav"));
    }
    // The converter byte of one call; the handlebar moves on every third.
    static int adc(float steer) {
        // Stays -1 if nd_steer_adc writes nothing, which fails the comparison in the caller.
        int out = -1;
        EXPECT_EQ(nd_steer_adc(steer, &out), 1);
        return out;
    }
    // Speed is 16.16 fixed point at sub RAM 0x060078: 200 units are stored as 0x00C80000.
    static void set_speed(int units) { put_sub32(0x060078, static_cast<uint32_t>(units) << 16); }
};

TEST_F(Bike, HeldLeftMovesTheHandlebarEveryThirdFrameAndTheByteLeavesTheCentreAfter148) {
    phase = kPhaseRace;
    std::vector<int> pots, bytes;
    for (int i = 0; i < 24; ++i) {
        bytes.push_back(adc(-1.0f));
        pots.push_back(nd_pot);
    }
    // From 128 the handlebar first moves on the third call and then moves by 3 on every third call
    // after it, reaching 152 on the 24th.
    EXPECT_EQ(pots, (std::vector<int>{128, 128, 131, 131, 131, 134, 134, 134, 137, 137, 137, 140,
                                      140, 140, 143, 143, 143, 146, 146, 146, 149, 149, 149, 152}));
    EXPECT_EQ(bytes[19], 128) << "146";
    EXPECT_EQ(bytes[20], 149) << "149 is past the dead centre";
    EXPECT_EQ(bytes[23], 152) << "(152 - 128) x 144 / 140 truncates to 24";
}

TEST_F(Bike, TheByteSpansTheConverterOutsideTheDeadCentre) {
    const struct {
        int pot, byte;
    } cases[] = {{198, 200}, {58, 56}, {149, 149}, {107, 107}, {148, 128}, {108, 128}, {128, 128}, {170, 171}};
    for (const auto& c : cases) {
        // With nd_pot_tick at 0 this call does not move the handlebar, so the byte comes from the
        // pot as set: 198 is 70 past 128, 70 x 144 / 140 = 72, giving 200.
        nd_pot = c.pot;
        nd_pot_tick = 0;
        EXPECT_EQ(adc(0.0f), c.byte) << c.pot;
    }
    // After this configuration call, nd_steer_adc returns 0 and leaves out unwritten.
    vrc_nd_configure(1, 0);
    int out = 77;
    EXPECT_EQ(nd_steer_adc(-1.0f, &out), 0) << "console steering off: the board's own mapping";
    EXPECT_EQ(out, 77);
}

TEST_F(Bike, StepsByFrameGradeSpeedAndSide) {
    struct Case {
        int ph, grade, speed, pot;
        float steer;
        int after;
    } cases[] = {
        {kPhaseRace, 0, 200, 128, -1.0f, 131},    // left from the centre: the steer step, no speed bonus in row 0
        {kPhaseRace, 0, 200, 128, 1.0f, 122},     // right from the centre: the counter step
        {kPhaseRace, 0, 0, 140, 1.0f, 134},       // right while still left: counter step
        {kPhaseRace, 0, 0, 120, 1.0f, 117},       // right while right: steer step
        {kPhaseLaunch, 5, 0, 120, -1.0f, 138},    // left while right: row 5's counter step
        {kPhaseRace, 2, 256, 128, -1.0f, 134},    // row 2 with speed 256: steer 4 + 2
        {kPhaseRace, 1, 256, 128, -1.0f, 132},    // row 1 gets no bonus
        {kPhaseArcade, 0, 0, 128, -1.0f, 134},    // outside a career race: row 6
        {kPhaseRace, 5, 0, 196, -1.0f, 198},      // held at the end
        {kPhaseRace, 5, 0, 62, 1.0f, 58},
        {kPhaseRace, 0, 0, 129, 0.2f, 127},       // centring may pass the centre
        {kPhaseRace, 0, 0, 128, 0.3f, 128},       // 0.3 is not yet steering
    };
    for (const Case& c : cases) {
        phase = c.ph;
        pf.grade[kFrame] = c.grade;
        set_speed(c.speed);
        nd_pot = c.pot;
        // A tick of 2 makes this the moving call of the three, after which the tick wraps to 0.
        nd_pot_tick = 2;
        adc(c.steer);
        EXPECT_EQ(nd_pot, c.after) << "phase " << c.ph << " grade " << c.grade << " pot " << c.pot;
        EXPECT_EQ(nd_pot_tick, 0);
    }
}

TEST_F(Bike, AccelerationFactorOfTheFittedParts) {
    struct Case {
        int engine, muffler, oil;
        int engine_c, muffler_c, oil_c;
        float factor;
    } cases[] = {
        {0, 0, 0, 15, 15, 15, 0.7f},
        {5, 3, 3, 15, 15, 15, 1.42f},
        {0, 0, 0, -1, 15, 15, 0.7f * 0.85f},
        {0, 0, 2, 15, 15, -1, 0.7f * 0.95f},
        {3, 3, 0, 0, 15, 15, 1.1f * 0.85f},
        {1, 2, 1, 15, 0, 15, 0.82f},
    };
    for (const Case& c : cases) {
        pf.grade[kEngine] = c.engine;
        pf.grade[kMuffler] = c.muffler;
        pf.grade[kOil] = c.oil;
        pf.condition[kEngine] = c.engine_c;
        pf.condition[kMuffler] = c.muffler_c;
        pf.condition[kOil] = c.oil_c;
        EXPECT_NEAR(accel_factor(), c.factor, 1e-5) << c.engine << c.muffler << c.oil;
    }
}

TEST_F(Bike, SpeedAndBrakeRewrite) {
    struct Case {
        int engine, brake_grade, brake_c;
        uint32_t last, speed;
        int brake_word;
        uint32_t after;
    } cases[] = {
        {0, 0, 15, 100u << 16, (100u << 16) + 0x10000, 0, (100u << 16) + 45875},  // 0.7 of the gain
        {0, 0, 15, 221u << 16, 224u << 16, 0, 222u << 16},                         // ends exactly at the top
        {0, 0, 15, 230u << 16, (230u << 16) + 0x100, 0, (230u << 16) - 0x4000},   // above it: a quarter off
        {3, 0, 15, 500u << 16, 510u << 16, 0, 510u << 16},                         // 999 never binds
        {0, 2, 15, 100u << 16, 90u << 16, 40, 90u << 16},                          // full brake power 1.0
        {0, 4, 0, 100u << 16, (100u << 16) - 0x100, 40, (100u << 16) - 266},       // 0.8 x 1.3
        {0, 2, -1, 100u << 16, 99u << 16, 33, (100u << 16) - 52428},               // broken: 0.8 x 1.0
        {0, 4, 15, 0x1000, 0, 40, 0},                                              // never below 0
        {0, 0, 15, 100u << 16, 90u << 16, 32, 90u << 16},                          // rolling: the arcade's own
    };
    for (const Case& c : cases) {
        pf.grade[kEngine] = c.engine;
        pf.grade[kBrake] = c.brake_grade;
        pf.condition[kBrake] = c.brake_c;
        spd_last = c.last;
        put_sub32(0x060078, c.speed);
        put_sub16(0x060070, static_cast<uint16_t>(c.brake_word));
        brake_frames = 0;
        nd_speed_rewrite();
        EXPECT_EQ(sub32(0x060078), c.after) << std::hex << c.last << " to " << c.speed;
        EXPECT_EQ(spd_last, c.after);
        // brake_frames rises only when the brake word is above 32; a word of 32 counts as rolling.
        EXPECT_EQ(brake_frames, c.brake_word > 32);
    }
}

// The factor is in 1/256 units, so 332 is about 1.30; a broken tyre (-1) gets the same factor as
// one at 0.
TEST_F(Bike, CornerPushFactorOfTheTyre) {
    const struct {
        int grade, condition, q8;
    } cases[] = {{0, 15, 332}, {0, 7, 394}, {0, 0, 449}, {4, 15, 204}, {0, -1, 449}, {2, 15, 268}};
    for (const auto& c : cases) {
        pf.grade[kTire] = c.grade;
        pf.condition[kTire] = c.condition;
        EXPECT_EQ(nd_grip_for_race(), c.q8) << c.grade << " at " << c.condition;
    }
}

TEST_F(Bike, WearAfterAnOwnMenuRace) {
    struct Case {
        int frames, crash_count, braking;
        int before[kParts];
        int wear[kParts];
    } cases[] = {
        {14414, 3, 1000, {15, 15, 15, 15, 15, 15}, {1, 2, 2, 1, 3, 3}},  // 4 minutes
        {600, 0, 0, {15, 15, 15, 15, 15, 15}, {0, 1, 1, 1, 2, 1}},
        {21600, 5, 1800, {1, 0, -1, 15, 2, 15}, {1, 0, 0, 1, 2, 5}},     // never below 0
    };
    for (const Case& c : cases) {
        race_frames = c.frames;
        crashes = c.crash_count;
        brake_frames = c.braking;
        for (int k = 0; k < kParts; ++k) pf.condition[k] = c.before[k];
        nd_wear_after_race();
        for (int k = 0; k < kParts; ++k) {
            EXPECT_EQ(wear_d[k], c.wear[k]) << part_label[k];
            // A broken part is counted as 0 before its wear is taken off, so no condition ends
            // below 0.
            EXPECT_EQ(pf.condition[k], (c.before[k] < 0 ? 0 : c.before[k]) - c.wear[k]) << part_label[k];
        }
    }
}

// Starts a live-game race and runs one monitor frame with the arcade in game state 2, so every
// test begins with racing set.
class Breakdown : public Bike {
protected:
    void SetUp() override {
        Bike::SetUp();
        begin_race_r(0, 0);
        phase = kPhaseRace;
        nd_live = 1;  // damage is the live game's
        arcade_state(1, 2);
        nd_post_frame();  // the race begins
        ASSERT_EQ(racing, 1);
    }
    // One race frame through the monitor.
    void frame(int speed, int brake_word = 0, int crash = 0) {
        set_speed(speed);
        put_sub16(0x060070, static_cast<uint16_t>(brake_word));
        put_sub8(0x060094, static_cast<uint8_t>(crash));
        // Setting the last speed to the new one leaves the speed rewrite no gain to scale.
        spd_last = static_cast<uint32_t>(speed) << 16;
        nd_post_frame();
        // Advanced after the frame, so the frame count used by crash and bump checks moves on by
        // one each call.
        ++vrc_frame_no;
    }
};

TEST_F(Breakdown, DryOilBreaksTheEngineAtSpeedAndRetiresTheBike241FramesLater) {
    pf.condition[kOil] = 0;
    for (int f = 0; f < 50; ++f) frame(154);
    // Oil at 0 breaks only at a speed of 155 or more, and it takes the engine with it.
    EXPECT_EQ(pf.condition[kOil], 0) << "below 155 it never breaks";
    frame(155);
    EXPECT_EQ(pf.condition[kOil], -1);
    EXPECT_EQ(pf.condition[kEngine], -1);
    EXPECT_EQ(broken_part, kEngine);
    set_speed(10);
    spd_last = 10u << 16;
    nd_post_frame();
    EXPECT_EQ(sub32(0x060078), 7u << 16) << "the bike slows by 3 a frame";
    // 239 more frames bring the speed down to 0, where it is held.
    for (int f = 1; f < 240; ++f) nd_post_frame();
    EXPECT_EQ(sub32(0x060078), 0u) << "not below 0";
    EXPECT_EQ(phase, kPhaseRace);
    nd_post_frame();
    EXPECT_EQ(race_retired, 1) << "241 frames after the breakdown";
    EXPECT_EQ(phase, kPhaseLive) << "handed back to the live game";
    EXPECT_EQ(live_resolve, 1);
    EXPECT_EQ(main16(0x060500), 0x0001);
}

TEST_F(Breakdown, BrakeAndMufflerBreakdownsOnlyShowTheirMessage) {
    pf.condition[kBrake] = 0;
    frame(100, 32);
    EXPECT_EQ(broken_part, -1) << "not braking";
    frame(100, 33);
    EXPECT_EQ(pf.condition[kBrake], -1);
    EXPECT_EQ(broken_part, kBrake);
    // The message stays for 180 more frames after the breaking frame and clears on the 181st.
    for (int f = 0; f < 180; ++f) frame(100);
    EXPECT_EQ(broken_part, kBrake);
    frame(100);
    EXPECT_EQ(broken_part, -1) << "shown for 181 frames";

    pf.condition[kMuffler] = 0;
    // A muffler at 0 breaks on the 601st frame, and unlike the engine it does not end the race.
    for (int f = 0; f < 600; ++f) frame(100);
    EXPECT_EQ(pf.condition[kMuffler], 0);
    frame(100);
    EXPECT_EQ(pf.condition[kMuffler], -1) << "a worn-out muffler lasts 600 frames";
    EXPECT_EQ(broken_part, kMuffler);
    EXPECT_EQ(phase, kPhaseRace);
}

TEST_F(Breakdown, ATyreBreakdownOutranksTheBrakeOfTheSameFrame) {
    pf.condition[kBrake] = 0;
    pf.condition[kTire] = 0;
    for (int f = 0; f < 600; ++f) frame(100);
    EXPECT_EQ(broken_part, -1);
    // The tyre and brake break in the same braking frame, and the tyre is the part shown.
    frame(100, 40);
    EXPECT_EQ(pf.condition[kBrake], -1);
    EXPECT_EQ(pf.condition[kTire], -1);
    EXPECT_EQ(broken_part, kTire);
}

TEST_F(Breakdown, ACrashThatBreaksTheFrameStartsItsBreakdownAtOnce) {
    pf.condition[kFrame] = 1;
    // A crash takes condition from several parts at once; a part already at 1 can end at -2.
    frame(100, 0, 1);
    EXPECT_EQ(crashes, 1);
    const int after[kParts] = {-2, 14, 13, 13, 15, 15};
    for (int k = 0; k < kParts; ++k) EXPECT_EQ(pf.condition[k], after[k]) << part_label[k];
    EXPECT_EQ(broken_part, kFrame);
    // Crashes count on the crash byte going from 0 to 1, so holding it at 1 does not count again.
    frame(100, 0, 1);
    EXPECT_EQ(crashes, 1) << "a crash counts once";
    frame(100, 0, 0);
    frame(100, 0, 1);
    EXPECT_EQ(crashes, 2);
}

TEST_F(Breakdown, ASuddenLossOfSpeedWithoutBrakingIsABump) {
    frame(200);
    // A loss of 8 with no braking and no crash is a bump, but none counts until the start cooldown
    // has run out.
    frame(192);  // a loss of 8, but the bump cooldown of the race start runs
    for (int f = 0; f < 58; ++f) frame(192);
    EXPECT_EQ(bumps, 0);
    frame(184);
    EXPECT_EQ(bumps, 1);
    // Each bump takes one from the muffler and one from the frame.
    EXPECT_EQ(pf.condition[kMuffler], 14);
    EXPECT_EQ(pf.condition[kFrame], 14);
    frame(100);
    EXPECT_EQ(bumps, 1) << "60 frames before the next";
    for (int f = 0; f < 60; ++f) frame(100);
    frame(90, 33);
    EXPECT_EQ(bumps, 1) << "braking";
    frame(80, 0, 1);
    frame(70, 0, 0);
    EXPECT_EQ(bumps, 1) << "crashing now or in the frame before";
    // The crash was in the frame before the last, so this loss of 8 counts.
    frame(62);
    EXPECT_EQ(bumps, 2);
}

}  // namespace

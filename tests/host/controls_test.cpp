#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "controls.h"

namespace {

std::set<int> held_keys;
int held(int vk) { return held_keys.count(vk) ? 1 : 0; }

class Keyboard : public testing::Test {
protected:
    void SetUp() override {
        held_keys.clear();
        vrc_controls_key_defaults(kDefaultKeys);
    }
};

TEST_F(Keyboard, KeyTextRoundTripAndRules) {
    char text[256];
    vrc_controls_keys_to_str(text, sizeof text);
    EXPECT_STREQ(text, "37,65,-1,-1;39,68,-1,-1;38,90,87,17;40,88,83,-1;32,16,-1,-1;13,49,-1,-1;53,67,-1,-1;80,-1,-1,-1");
    std::string seven = "1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4";
    EXPECT_EQ(vrc_controls_keys_from_str(seven.c_str()), 0);
    EXPECT_EQ(vrc_ctl.keys[0][0], 37);  // a failed text leaves the table
    EXPECT_EQ(vrc_controls_keys_from_str((seven + ";9,9,9,9;").c_str()), 1);
    EXPECT_EQ(vrc_ctl.keys[7][0], 9);
    EXPECT_EQ(vrc_controls_keys_from_str((seven + ";8,8,8,8;7,7,7,7").c_str()), 1);
    EXPECT_EQ(vrc_ctl.keys[7][0], 8);  // a ninth group is ignored
    EXPECT_EQ(vrc_controls_keys_from_str("1,2,3;"), 0);
    EXPECT_EQ(vrc_controls_keys_from_str(""), 0);
    vrc_controls_key_reset();
    EXPECT_EQ(vrc_ctl.keys[2][3], 17);
    char small[52];
    vrc_controls_keys_to_str(small, sizeof small);
    EXPECT_STREQ(small, "");
}

TEST_F(Keyboard, SteeringRamp) {
    // Full lock to centre in 1/6 s with both or no rows held.
    float s = 1.0f;
    for (int i = 0; i < 10; ++i) s = host_steer_ramp(s, 1, 1, 1.0 / 60);
    EXPECT_FLOAT_EQ(s, 0.0f);
    // Full left to full right in 2/3.5 s: not yet after 34 frames of 1/60, there after 35.
    s = -1.0f;
    for (int i = 0; i < 34; ++i) s = host_steer_ramp(s, 0, 1, 1.0 / 60);
    EXPECT_LT(s, 1.0f);
    s = host_steer_ramp(s, 0, 1, 1.0 / 60);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(host_steer_ramp(0.99f, 0, 1, 1.0), 1.0f);  // no overshoot
    EXPECT_FLOAT_EQ(host_steer_ramp(-0.01f, 0, 0, 1.0), 0.0f);
}

TEST_F(Keyboard, RecordFromKeys) {
    struct {
        std::set<int> keys;
        int foreground, menus, ctrl;
        float accel, brake;
        int select, back, up, coin, start, service3, turbo;
    } cases[] = {
        {{kVkUp, 'X'}, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0},
        {{kVkUp, 'X'}, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0},  // arrows do not select; X is back
        {{'Z', kVkBack}, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0},
        {{'5', '1', '9', kVkShift}, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
        {{'5', '1', '9', kVkControl}, 1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0},  // Ctrl accelerates: counts
        {{'5', '1', '9'}, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // no focus: nothing
    };
    for (auto& c : cases) {
        held_keys = c.keys;
        GameInput in{};
        float accel = -1, brake = -1;
        host_keyboard_input(&in, &accel, &brake, held, c.foreground, c.menus, c.ctrl);
        EXPECT_EQ(accel, c.accel);
        EXPECT_EQ(brake, c.brake);
        EXPECT_EQ(in.select, c.select);
        EXPECT_EQ(in.back, c.back);
        EXPECT_EQ(in.up, c.up);
        EXPECT_EQ(in.coin, c.coin);
        EXPECT_EQ(in.start, c.start);
        EXPECT_EQ(in.service3, c.service3);
        EXPECT_EQ(in.turbo, c.turbo);
    }
}

TEST_F(Keyboard, CtrlDigitWithoutCtrlAccelerating) {
    ASSERT_EQ(vrc_controls_keys_from_str("37,-1,-1,-1;39,-1,-1,-1;38,-1,-1,-1;40,-1,-1,-1;32,-1,-1,-1;"
                                         "13,49,-1,-1;53,-1,-1,-1;80,-1,-1,-1"),
              1);
    held_keys = {'5', '1', '9', kVkControl};
    GameInput in{};
    float accel, brake;
    host_keyboard_input(&in, &accel, &brake, held, 1, 0, 1);
    EXPECT_EQ(in.coin, 0);
    EXPECT_EQ(in.start, 0);
    EXPECT_EQ(in.service3, 0);
    EXPECT_EQ(accel, 0.0f);
}

}  // namespace

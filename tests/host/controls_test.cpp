#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "controls.h"
#include "settings.h"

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

TEST_F(Keyboard, SavedTableSurvivesTheSettingsReader) {
    // The rows are joined by ';', which starts a comment in other values: the table is read with
    // trailing blanks trimmed only, and a comment after the eighth row is ignored.
    ASSERT_EQ(vrc_controls_keys_from_str("1,2,3,4;5,6,7,8;9,10,11,12;13,14,15,16;17,18,19,20;21,22,23,24;"
                                         "25,26,27,28;29,30,31,32"),
              1);
    char saved[256], text[300];
    vrc_controls_keys_to_str(saved, sizeof saved);
    const std::string line = std::string(saved) + "   ; my keys  ";
    memcpy(text, line.c_str(), line.size() + 1);
    host_trim_blanks(text);
    vrc_controls_key_reset();
    EXPECT_EQ(vrc_controls_keys_from_str(text), 1);
    vrc_controls_keys_to_str(text, sizeof text);
    EXPECT_STREQ(text, saved);
    memcpy(text, saved, sizeof saved);
    host_trim_value(text);
    EXPECT_EQ(vrc_controls_keys_from_str(text), 0);  // a comment cut would keep one row
}

TEST_F(Keyboard, KeyTextRefusedWhole) {
    const std::string rest = ";1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4;1,2,3,4";
    struct {
        const char* first;
        int ok;
    } cases[] = {
        {"-1,0,255,7", 1},
        {"1, 2,\t3,4", 1},           // white space before a number, as %d skips it
        {"1,2,3,4 tail", 1},         // text after the fourth code up to ';' is ignored
        {"1 ,2,3,4", 0},             // but none before a comma
        {"1,2,3,256", 0},            // codes beyond the held-key table
        {"1,2,3,-2", 0},
        {"1,2,3,99999999999999999999", 0},
        {"1,2,x,4", 0},
        {"1,2,3", 0},
        {"", 0},
    };
    for (auto& c : cases) {
        vrc_controls_key_defaults(kDefaultKeys);
        std::string text = c.first + rest;
        EXPECT_EQ(vrc_controls_keys_from_str(text.c_str()), c.ok) << text;
        EXPECT_EQ(vrc_ctl.keys[0][0], c.ok ? strtol(c.first, nullptr, 10) : 37) << text;
        EXPECT_EQ(vrc_ctl.keys[1][0], c.ok ? 1 : 39) << text;
    }
    // A text that ends inside a row is never read past its end.
    EXPECT_EQ(vrc_controls_keys_from_str("1,2,3,4;5,6,"), 0);
}

TEST_F(Keyboard, RowsOutsideTheTableAnswerNo) {
    held_keys = {kVkLeft, 'A', 'P'};
    for (int row : {-1, static_cast<int>(kKeyRows), 1000}) {
        EXPECT_EQ(vrc_key_action_down(row, held), 0);
        EXPECT_EQ(vrc_key_is_action(row, kVkLeft), 0);
        EXPECT_EQ(act_key_not_arrow(row, held), 0);
        EXPECT_STREQ(vrc_key_action_name(row), "?");
    }
    EXPECT_EQ(vrc_key_action_down(kRowSteerLeft, held), 1);
    EXPECT_EQ(vrc_key_is_action(kRowPause, 'P'), 1);
    EXPECT_EQ(act_key_not_arrow(kRowSteerLeft, held), 1);  // A is no arrow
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

class Pad : public testing::Test {
protected:
    void SetUp() override {
        vrc_controls_pad_defaults(0);
        vrc_ctl.deadzone = 0.15f;
        vrc_ctl.steer_curve = 1.0f;
    }
};

PadState pad(float x, float y = 0, uint32_t buttons = 0, float lt = 0, float rt = 0) {
    return PadState{x, y, lt, rt, buttons};
}

uint32_t bit(int button) { return 1u << button; }

struct Frame {
    GameInput in{};
    float steer = 0, accel = 0, brake = 0;
    void apply(const PadState& p, int menus = 0, int slot = 0) {
        vrc_controls_apply_pad(slot, &p, menus, &in, &steer, &accel, &brake);
    }
};

TEST(ControlNames, InRangeAndOutside) {
    EXPECT_STREQ(vrc_button_name(kPadA), "A");
    EXPECT_STREQ(vrc_button_name(kPadRightStick), "RIGHT STICK CLICK");
    EXPECT_STREQ(vrc_button_name(kPadRight), "D-PAD RIGHT");
    EXPECT_STREQ(vrc_action_name(kActNone), "-");
    EXPECT_STREQ(vrc_action_name(kActCoin), "COIN");
    EXPECT_STREQ(vrc_key_action_name(kRowPause), "PAUSE");
    for (int i : {-1, 16, 1 << 30}) EXPECT_STREQ(vrc_button_name(i), "?");
    for (int i : {-1, 8}) EXPECT_STREQ(vrc_action_name(i), "?");
}

TEST_F(Pad, MapTextRoundTripAndDefaults) {
    char text[256];
    vrc_controls_pad_to_str(text, sizeof text);
    EXPECT_STREQ(text, "1,2,2,3,0,3,2,1,7,6,0,0,0,0,4,5");
    vrc_controls_pad_defaults(1);
    vrc_controls_pad_to_str(text, sizeof text);
    EXPECT_STREQ(text, "1,2,2,3,0,3,1,2,7,6,0,0,0,0,4,5");
    // Short buffers: nothing below 5 bytes, and the text stops once it reaches size - 4.
    char small[8];
    memset(small, 'x', sizeof small);
    vrc_controls_pad_to_str(small, 4);
    EXPECT_STREQ(small, "");
    vrc_controls_pad_to_str(small, sizeof small);
    EXPECT_STREQ(small, "1,2,2");
    vrc_ctl.pad_map[0] = 255;  // even a value no reader accepts fits
    vrc_controls_pad_to_str(small, 5);
    EXPECT_STREQ(small, "255");
}

TEST_F(Pad, MapTextReadWholeOrNotAtAll) {
    struct {
        const char* text;
        int ok;
    } cases[] = {
        {"7,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 1},
        {"7 6 5 4 3 2 1 0 7 6 5 4 3 2 1 0 and more words", 1},  // blanks separate, the tail is ignored
        {"7,,6, 5,4,3,2,1,0,7,6,5,4,3,2,1,0,", 1},
        {"7,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0,9,9", 1},               // a 17th number is tail as well
        {"+7,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 1},
        {"7,6,5,4,3,2,1,0,7,6,5,4,3,2,1", 0},                     // 15 numbers
        {"7,6,5,4,3,2,1,0,7,6,5,4,3,2,1,", 0},
        {"8,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 0},
        {"-1,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 0},
        {"7;6;5;4;3;2;1;0;7;6;5;4;3;2;1;0", 0},
        {"7,6,5,4,x,2,1,0,7,6,5,4,3,2,1,0", 0},
        {"99999999999999999999,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 0},
        {"4294967297,6,5,4,3,2,1,0,7,6,5,4,3,2,1,0", 0},
        {"", 0},
        {"   ", 0},
    };
    for (auto& c : cases) {
        vrc_controls_pad_defaults(0);
        EXPECT_EQ(vrc_controls_pad_from_str(c.text), c.ok) << c.text;
        EXPECT_EQ(vrc_ctl.pad_map[0], c.ok ? 7 : 1) << c.text;
        EXPECT_EQ(vrc_ctl.pad_map[15], c.ok ? 0 : 5) << c.text;
    }
    EXPECT_EQ(vrc_controls_pad_from_str(nullptr), 0);
}

TEST_F(Pad, StickSteering) {
    struct {
        float deadzone, curve, x, steer;
    } cases[] = {
        {0.15f, 1.0f, 0.575f, 0.5f},
        {0.15f, 1.0f, -0.575f, -0.5f},
        {0.15f, 1.0f, 0.1f, 0.0f},
        {0.15f, 1.0f, 0.15f, 0.0f},
        {0.15f, 1.0f, -32768 / 32767.0f, -1.0f},  // a thumb's far end is limited to full lock
        {0.15f, 2.0f, 0.575f, 0.25f},
        {0.0f, 0.5f, 0.25f, 0.5f},
    };
    for (auto& c : cases) {
        vrc_ctl.deadzone = c.deadzone;
        vrc_ctl.steer_curve = c.curve;
        Frame f;
        f.apply(pad(c.x));
        EXPECT_NEAR(f.steer, c.steer, 1e-6) << c.deadzone << " " << c.curve << " " << c.x;
    }
}

TEST_F(Pad, DeadZoneOfOneAndCurveOfZeroStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float settings[][2] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {nan, 1.0f}, {0.15f, 0.0f}, {0.15f, -1.0f},
                                 {0.15f, nan}, {1.0f, 0.0f}};
    for (auto& s : settings) {
        vrc_ctl.deadzone = s[0];
        vrc_ctl.steer_curve = s[1];
        for (float x : {0.0f, 0.15f, 0.5f, 1.0f, -1.0f, -32768 / 32767.0f}) {
            Frame f;
            f.apply(pad(x, 0, 0, 0.5f, 1.0f));
            EXPECT_TRUE(std::isfinite(f.steer) && fabsf(f.steer) <= 1.0f) << s[0] << " " << s[1] << " " << x;
            if (!(s[0] < 1.0f)) {
                EXPECT_EQ(f.steer, 0.0f);  // no travel left to steer with
            }
        }
    }
    vrc_ctl.deadzone = 0.15f;
    vrc_ctl.steer_curve = 0.0f;  // taken as linear
    Frame f;
    f.apply(pad(0.575f));
    EXPECT_NEAR(f.steer, 0.5f, 1e-6);
}

TEST_F(Pad, StickAsDpadWithHysteresis) {
    // A stick at 0.5 after 0.7 keeps RIGHT on; it goes off at 0.35 and comes on again only above 0.6.
    const struct {
        float x;
        int right;
    } seq[] = {{0.0f, 0}, {0.5f, 0}, {0.6f, 0}, {0.61f, 1}, {0.7f, 1}, {0.5f, 1}, {0.36f, 1},
               {0.35f, 0}, {0.5f, 0}, {0.61f, 1}};
    for (int slot : {3, 7}) {
        for (auto& s : seq) {
            Frame f;
            f.apply(pad(s.x), 0, slot);
            EXPECT_EQ(f.in.right, s.right) << slot << " " << s.x;
            EXPECT_EQ(f.in.left + f.in.up + f.in.down, 0);
        }
    }
    // Each direction keeps its own state; y up is positive.
    Frame f;
    f.apply(pad(-0.7f, 0.7f), 0, 2);
    EXPECT_EQ(f.in.left + f.in.up, 2);
    Frame g;
    g.apply(pad(-0.5f, 0.5f), 0, 2);
    EXPECT_EQ(g.in.left + g.in.up, 2);  // both stay on
    Frame k;
    k.apply(pad(-0.5f, -0.5f), 0, 2);
    EXPECT_EQ(k.in.left, 1);
    EXPECT_EQ(k.in.up + k.in.down, 0);  // up goes off; down, off before, needs more than 0.5
    // Another slot's state is its own; the D-pad sets the flags too, in menus or not.
    Frame h;
    h.apply(pad(0.5f, 0, bit(kPadUp) | bit(kPadDown)), 0, 1);
    EXPECT_EQ(h.in.up + h.in.down, 2);
    EXPECT_EQ(h.in.right, 0);
}

TEST_F(Pad, ButtonsAndTriggers) {
    struct {
        const char* what;
        PadState p;
        int menus;
        float steer, accel, brake;
        int select, back, turbo, start, coin;
    } cases[] = {
        {"face button accelerates and selects outside menus", pad(0, 0, bit(kPadA)), 0, 0, 1, 0, 1, 0, 0, 0, 0},
        {"right trigger is an analog accelerator", pad(0, 0, 0, 0, 0.5f), 0, 0, 0.5f, 0, 0, 0, 0, 0, 0},
        {"trigger rest noise is no pedal", pad(0, 0, 0, 0.03f, 0.03f), 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"B brakes and is back in races", pad(0, 0, bit(kPadB)), 0, 0, 0, 1, 0, 1, 0, 0, 0},
        {"X brakes", pad(0, 0, bit(kPadX)), 0, 0, 0, 1, 0, 0, 0, 0, 0},
        {"A selects in menus", pad(0, 0, bit(kPadA)), 1, 0, 1, 0, 1, 0, 0, 0, 0},
        {"Y and right bumper are turbo", pad(0, 0, bit(kPadY) | bit(kPadRightBumper)), 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {"BACK is coin, START is start", pad(0, 0, bit(kPadBack) | bit(kPadStart)), 0, 0, 0, 0, 0, 0, 0, 1, 1},
        {"D-pad left steers full left over the stick", pad(0.9f, 0, bit(kPadLeft)), 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {"both D-pad sides: the higher button wins", pad(0, 0, bit(kPadLeft) | bit(kPadRight)), 0, 1, 0, 0, 0, 0, 0,
         0, 0},
        {"a pedal value and a pedal button: the button", pad(0, 0, bit(kPadB), 0.3f), 0, 0, 0, 1, 0, 1, 0, 0, 0},
    };
    for (auto& c : cases) {
        Frame f;
        PadState p = c.p;
        f.apply(p, c.menus, 5);
        EXPECT_FLOAT_EQ(f.steer, c.steer) << c.what;
        EXPECT_FLOAT_EQ(f.accel, c.accel) << c.what;
        EXPECT_FLOAT_EQ(f.brake, c.brake) << c.what;
        EXPECT_EQ(f.in.select, c.select) << c.what;
        EXPECT_EQ(f.in.back, c.back) << c.what;
        EXPECT_EQ(f.in.turbo, c.turbo) << c.what;
        EXPECT_EQ(f.in.start, c.start) << c.what;
        EXPECT_EQ(f.in.coin, c.coin) << c.what;
    }
}

TEST_F(Pad, RemappedButtons) {
    // Swapped pedals: the left trigger accelerates; at 0.5 it gives 0.5 and no select.
    vrc_controls_pad_defaults(1);
    Frame f;
    f.apply(pad(0, 0, 0, 0.5f, 0.8f));
    EXPECT_FLOAT_EQ(f.accel, 0.5f);
    EXPECT_FLOAT_EQ(f.brake, 0.8f);
    EXPECT_EQ(f.in.select, 0);
    // B on TURBO is back only in menus; a trigger on START acts through its button bit.
    ASSERT_EQ(vrc_controls_pad_from_str("1,3,2,3,0,3,6,1,7,6,0,0,0,0,4,5"), 1);
    Frame race, menu;
    race.apply(pad(0, 0, bit(kPadB)));
    menu.apply(pad(0, 0, bit(kPadB)), 1);
    EXPECT_EQ(race.in.back, 0);
    EXPECT_EQ(race.in.turbo, 1);
    EXPECT_EQ(menu.in.back, 1);
    Frame trig;
    trig.apply(pad(0, 0, bit(kPadLeftTrigger), 1.0f));
    EXPECT_EQ(trig.in.start, 1);
    EXPECT_FLOAT_EQ(trig.brake, 0.0f);
    // A map value beyond the actions, or B on no action (back in races too), does nothing else.
    vrc_ctl.pad_map[kPadA] = 200;
    vrc_ctl.pad_map[kPadB] = kActNone;
    Frame odd;
    odd.apply(pad(0, 0, bit(kPadA) | bit(kPadB)));
    EXPECT_EQ(odd.accel + odd.brake, 0.0f);
    EXPECT_EQ(odd.in.select + odd.in.turbo + odd.in.start + odd.in.coin, 0);
    EXPECT_EQ(odd.in.back, 1);
}

TEST_F(Pad, StrongestInputOfAllDevicesWins) {
    Frame f;
    f.steer = 0.2f;  // the keyboard's ramp
    f.accel = 0.0f;
    f.apply(pad(-0.49f, 0, 0, 0, 0.3f), 0, 0);  // steers -0.4
    f.apply(pad(0.7f, 0, 0, 0, 1.0f), 0, 1);
    f.apply(pad(0.0f), 0, 2);  // a centred pad changes nothing
    EXPECT_NEAR(f.steer, (0.7f - 0.15f) / 0.85f, 1e-6);
    EXPECT_FLOAT_EQ(f.accel, 1.0f);
    Frame k;
    k.steer = -1.0f;  // full keyboard lock beats a smaller stick
    k.accel = 1.0f;
    k.apply(pad(0.7f, 0, 0, 0, 0.3f), 0, 1);
    EXPECT_FLOAT_EQ(k.steer, -1.0f);
    EXPECT_FLOAT_EQ(k.accel, 1.0f);
    // Flags are only ever set: a later idle pad leaves what an earlier one set.
    Frame g;
    g.apply(pad(0, 0, bit(kPadY)), 0, 0);
    g.apply(pad(0), 0, 1);
    EXPECT_EQ(g.in.turbo, 1);
}

TEST_F(Pad, SlotsOutsideTheRecordsAreIgnored) {
    for (int slot : {-1, kPadSlots, 1 << 20}) {
        GameInput in{};
        float steer = 0, accel = 0, brake = 0;
        PadState p = pad(1.0f, 1.0f, 0xFFFF, 1.0f, 1.0f);
        vrc_controls_apply_pad(slot, &p, 1, &in, &steer, &accel, &brake);
        EXPECT_EQ(steer + accel + brake, 0.0f);
        EXPECT_EQ(in.up + in.right + in.select + in.back + in.coin, 0);
    }
}

}  // namespace

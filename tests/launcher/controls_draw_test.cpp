// The controls screen's drawing rules, pixel by pixel where they are exact: the DEVICE row's texts, the
// highlighted button, the live trigger, knob and held buttons, the pop-up list's place, the key grid's
// texts and capture, the bottom line and the default labels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"

namespace {

// Colours are 0xAARRGGBB with full alpha, as lt::at reads them from the canvas.
constexpr uint32_t kOrange = 0xFFF74200;
constexpr uint32_t kLight = 0xFF9CA0B4;
constexpr uint32_t kDark = 0xFF30344C;
// The device names the fake pads report; open() gives them to at most two controllers.
const char* const kNames[] = {"XBOX CONTROLLER 1", "XBOX CONTROLLER 2"};

int len(const char* text) { return static_cast<int>(strlen(text)); }
// Where a centred text starts: on the canvas, and in the wizard's panel.
int centre(const char* text) { return (kLcCanvasW - 8 * len(text)) / 2; }
// The wizard panel starts at x 140 and is 360 wide. "1 OF 7" at scale 1 is 48 pixels, so it starts
// at 140 + 156 = 296.
int panel_centre(const char* text, int scale) { return 140 + (360 - 8 * len(text) * scale) / 2; }

class ControlsDraw : public ::testing::Test {
protected:
    // Resetting both before and after keeps the fake pads, host and launcher state from leaking
    // between tests.
    void SetUp() override { lt::reset(); }
    void TearDown() override { lt::reset(); }
    // Installs the fake controls host and starts the launcher, then presses Enter on the configure
    // row to reach the controls screen.
    void open(int n) {
        lt::pads.count = n;
        for (int i = 0; i < n && i < 2; ++i) lt::pads.names[i] = kNames[i];
        lc_set_controls_host(lt::fake_host());
        lt::begin(lt::host_settings());
        lc.cur = kLcRowConfigure;
        lc_key(kLcEnter);
    }
    // One pass at a time whose blink bit is `blink`, controller 0 reading `pad`.
    void pass(int blink, PadState pad = PadState{}) {
        lt::pads.reading[0] = pad;
        // The tick time chooses the phase: 0.4 gives a pass with the blink bit set, and 0.7 one
        // without it.
        lc_tick(blink ? 0.4 : 0.7);
    }
};

TEST_F(ControlsDraw, DeviceRowSaysWhatIsChosen) {
    const std::string long_name = "A CONTROLLER WITH A NAME OF FORTY-FOUR LETTERS";
    struct Case {
        int pads;
        std::string device, text;
        uint32_t colour;
    };
    // An empty device means any controller, with "(NONE CONNECTED)" added when no pad exists. A
    // stored name that no pad reports turns orange with "(NOT CONNECTED)".
    const Case cases[] = {
        {0, "", "ANY CONTROLLER (NONE CONNECTED)", kLcWhite},
        {1, "", "ANY CONTROLLER", kLcWhite},
        {2, kNames[1], kNames[1], kLcWhite},
        {1, "AN OLD PAD", "AN OLD PAD (NOT CONNECTED)", kOrange},
        // Cut to 32 characters; the end of the line runs under the separator and the arrow.
        {1, long_name, long_name.substr(0, 32) + " (NOT CONNECT", kOrange},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(c.pads);
        // The chosen device is written straight into vrc_ctl before the pass, so the row is drawn
        // from it.
        snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", c.device.c_str());
        pass(0);
        EXPECT_TRUE(lt::shows(112, 48, c.text.c_str(), c.colour)) << c.text;
        const int end = 112 + 8 * static_cast<int>(c.text.size());
        // The check runs only when the name fits in 32 characters. The region from the text's end
        // to x 486 over rows 45..58 must be all navy: "ANY CONTROLLER" ends at 224, giving 263 x
        // 14 pixels.
        if (c.device.size() <= 32) {
            EXPECT_EQ(lt::count(end, 45, 486, 58, kLcNavy), (487 - end) * 14) << c.text << ": nothing drawn after it";
        }
    }
}

TEST_F(ControlsDraw, FocusOnTheLeftTrigger) {
    open(1);
    // The screen opens with focus 8, the left trigger, whose label BRAKE is drawn at y 84.
    ASSERT_EQ(cs.foc, 8);
    pass(1);
    // The outline x 244..284, y 76..96.
    for (int x = 244; x <= 284; ++x) {
        EXPECT_EQ(lt::at(x, 76), kLcYellow) << x;
        EXPECT_EQ(lt::at(x, 96), kLcYellow) << x;
    }
    for (int y = 76; y <= 96; ++y) {
        EXPECT_EQ(lt::at(244, y), kLcYellow) << y;
        EXPECT_EQ(lt::at(284, y), kLcYellow) << y;
    }
    EXPECT_EQ(lt::count(218, 88, 224, 88, kLcYellow), 7) << "its leader line's stub";
    EXPECT_EQ(lt::count(218, 105, 224, 105, kLcSlate), 7) << "LB's is not highlighted";
    EXPECT_TRUE(lt::shows(128, 84, "BRAKE", kLcYellow));
    EXPECT_TRUE(lt::shows(116, 84, ">", kLcYellow));
    pass(0);
    EXPECT_TRUE(lt::shows(128, 84, "BRAKE", kLcYellow));
    // The '>' marker appears only on blink passes, while the label stays yellow on both.
    EXPECT_EQ(lt::count(116, 84, 123, 91, kLcYellow), 0) << "the marker blinks";
    // The action list open for a button highlights it too.
    cs.foc = kFocDevice;
    cs.pop = kPopActions;
    cs.pop_btn = kPadRightTrigger;
    cs.pop_x = 468, cs.pop_y = 95, cs.pop_w = 104, cs.pop_n = 8, cs.pop_cur = 1;
    pass(0);
    EXPECT_EQ(lt::at(356, 76), kLcYellow) << "RT's outline";
    EXPECT_NE(lt::at(244, 76), kLcYellow) << "LT's no longer";
}

TEST_F(ControlsDraw, LiveTriggerKnobAndButtons) {
    open(1);
    cs.foc = kFocDevice;
    pass(0, PadState{0, 0, 0.5f, 0, 1u << kPadLeftTrigger | 1u << kPadA});
    // A left-trigger reading of 0.5 fills x 248..263 on rows 80..82, 16 by 3 pixels. Pressed
    // buttons turn their label and shape orange, while RT keeps its light top and lavender label.
    EXPECT_EQ(lt::count(248, 80, 263, 82, kLcYellow), 48) << "the bar x 248..263 on y 80..82";
    EXPECT_EQ(lt::count(264, 80, 300, 82, kLcYellow), 0);
    EXPECT_EQ(lt::at(264, 89), kOrange) << "the LT top";
    EXPECT_TRUE(lt::shows(200, 84, "LT", kOrange));
    EXPECT_TRUE(lt::shows(424, 169, "A", kOrange));
    EXPECT_EQ(lt::at(388, 144), kOrange) << "A's disc";
    EXPECT_EQ(lt::at(376, 89), kLight) << "RT stays light";
    EXPECT_TRUE(lt::shows(424, 84, "RT", kLcLavender));
    struct Knob {
        float x, y;
        int cx, cy;
    };
    // The knob moves by the stick value times 4, truncated toward zero, with y upward: (-1, 1)
    // moves from 262,136 to 258,132, and -0.99 only moves it 3 pixels.
    const Knob knobs[] = {{-1.0f, 1.0f, 258, 132}, {0.99f, -0.99f, 265, 139}, {-0.99f, 0.99f, 259, 133}, {0, 0, 262, 136}};
    for (const Knob& k : knobs) {
        pass(0, PadState{k.x, k.y, 0, 0, 0});
        // The knob is a disc of radius 9: the pixel 9 to the left is light, and the one 10 to the
        // left is not.
        EXPECT_EQ(lt::at(k.cx - 9, k.cy), kLight) << k.x;
        EXPECT_NE(lt::at(k.cx - 10, k.cy), kLight) << k.x;
        EXPECT_EQ(lt::at(k.cx, k.cy - 9), kLight) << k.x;
    }
    // No reading: no bars, no lit buttons, the knob in the middle.
    lt::pads.unreadable = 1;
    pass(0, PadState{-1.0f, 1.0f, 1.0f, 1.0f, 0xFFFF});
    EXPECT_EQ(lt::count(248, 80, 400, 82, kLcYellow), 0);
    EXPECT_EQ(lt::count(226, 76, 414, 236, kOrange), 0);
    EXPECT_EQ(lt::at(253, 136), kLight);
}

TEST_F(ControlsDraw, TheActionListOfStartAndTheBottomLine) {
    open(1);
    cs.foc = kPadStart + kFocFirstPad;
    lc_key(kLcEnter);
    pass(0);
    // The list's yellow frame spans 468..571 by 81..182, with black just outside, and it stops
    // above START's label line.
    EXPECT_EQ(lt::at(468, 81), kLcYellow);
    EXPECT_EQ(lt::at(571, 182), kLcYellow);
    EXPECT_EQ(lt::at(467, 80), kLcBlack);
    EXPECT_EQ(lt::at(572, 183), kLcBlack);
    EXPECT_NE(lt::at(468, 184), kLcBlack) << "the list ends above START's label line at y 186";
    EXPECT_TRUE(lt::shows(476, 85, "NOTHING", kLcWhite));
    // Rows are 12 pixels apart from y 85, so START, the seventh entry, is at 157 and is the
    // highlighted one.
    EXPECT_TRUE(lt::shows(476, 85 + 12 * 6, "START", kLcYellow));
    EXPECT_EQ(lt::at(470, 83 + 12 * 6), 0xFF3040A0u) << "the highlighted row";
    EXPECT_TRUE(lt::shows(268, 334, "ESC OR B CLOSES THE LIST", kLcGrey));
    lc_key(kLcEsc);
    pass(0);
    EXPECT_TRUE(lt::shows(268, 334, "ESC GOES BACK", kLcGrey));
}

TEST_F(ControlsDraw, KeyGridTextsAndCapture) {
    open(1);
    // Codes are written straight into the key table. The host names 0x5C too long for a cell,
    // gives no name for 0xFE and an empty one for 0xFD; the last two fall back to "KEY n".
    vrc_ctl.keys[0][2] = 0x5C;  // a long system name
    vrc_ctl.keys[0][3] = 0xFE;  // no name from the host
    vrc_ctl.keys[1][2] = 0xFD;  // an empty one
    lc_key(kLcTab);
    pass(0);
    struct Case {
        int r, s;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 0, "LEFT", kLcWhite},        {0, 1, "A", kLcWhite},       {0, 2, "RIGHT WINDO", kLcWhite},
        {0, 3, "KEY 254", kLcWhite},     {1, 2, "KEY 253", kLcWhite}, {1, 3, "-", kLcGrey},
        {2, 3, "CTRL", kLcWhite},
    };
    // Cells sit 108 pixels apart from x 182 and rows 22 apart from y 78. A long name is cut to 11
    // characters, and an unset key is a grey "-".
    for (const Case& c : cases)
        EXPECT_TRUE(lt::shows(182 + 108 * c.s, 78 + 22 * c.r, c.text, c.colour)) << c.text;
    EXPECT_TRUE(lt::shows(40, 78, "STEER LEFT", kLcWhite));
    // Focus and capture of row 3, place 1.
    cs.foc = 4 * 3 + 1 + 1;
    pass(1);
    EXPECT_TRUE(lt::shows(40, 78 + 66, "BRAKE", kLcYellow));
    EXPECT_TRUE(lt::shows(290, 144, "X", kLcYellow));
    EXPECT_EQ(lt::at(284, 140), kLcYellow);
    EXPECT_EQ(lt::at(285, 141), kLcBlue);
    // Enter starts capture: the cell's frame turns orange, its fill changes, the help line shows
    // at y 318 and the bottom line goes empty.
    lc_key(kLcEnter);
    pass(1);
    EXPECT_EQ(lt::at(284, 140), kOrange);
    EXPECT_EQ(lt::at(285, 141), 0xFF503010u);
    EXPECT_TRUE(lt::shows(290, 144, "PRESS A KEY", kOrange));
    const char* help = "PRESS THE KEY TO USE   ESC OR B ON THE PAD CANCELS";
    EXPECT_TRUE(lt::shows(centre(help), 318, help, kLcLavender));
    EXPECT_EQ(lt::count(268, 334, 500, 341, kLcGrey), 0) << "the bottom line is empty";
    pass(0);
    // On a pass without the blink bit the capture text is not drawn.
    EXPECT_EQ(lt::count(286, 142, 382, 154, kOrange), 0) << "PRESS A KEY blinks";
    // Without a host the keys are named by their codes.
    lc_set_controls_host(nullptr);
    cs.cap_a = -1;
    pass(0);
    // With no host, row 0, place 0, which read LEFT before, shows its code 37.
    EXPECT_TRUE(lt::shows(182, 78, "KEY 37", kLcWhite));
}

TEST_F(ControlsDraw, TheDefaultLabelsAndActions) {
    open(0);
    pass(0);
    struct Line {
        const char* label;
        const char* action;
        int side, y;
    };
    const Line lines[] = {
        {"LT", "BRAKE", 0, 84},        {"LB", "-", 0, 101},          {"L3", "-", 0, 118},
        {"BACK", "COIN", 0, 135},      {"UP", "-", 0, 152},          {"LEFT", "STEER LEFT", 0, 169},
        {"DOWN", "-", 0, 186},         {"RIGHT", "STEER RIGHT", 0, 203}, {"RT", "ACCELERATE", 1, 84},
        {"RB", "TURBO", 1, 101},       {"Y", "TURBO", 1, 118},       {"X", "BRAKE", 1, 135},
        {"B", "BRAKE", 1, 152},        {"A", "ACCELERATE", 1, 169},  {"START", "START", 1, 186},
        {"R3", "-", 1, 203},
    };
    for (const Line& l : lines) {
        const int ln = len(l.label), an = len(l.action);
        const uint32_t colour = strcmp(l.action, "-") == 0 ? kLcGrey : kLcWhite;
        // Left-hand labels end at x 216 and their actions at x 168, so both start at their end
        // minus 8 per character. Right-hand ones start at 424 and 472. An unassigned "-" is grey.
        EXPECT_TRUE(lt::shows(l.side ? 424 : 216 - 8 * ln, l.y, l.label, kLcLavender)) << l.label;
        EXPECT_TRUE(lt::shows(l.side ? 472 : 168 - 8 * an, l.y, l.action, colour)) << l.label;
    }
    for (const char* text : {"ENTER OR A ON THE PAD LISTS THE CONTROLLERS",
                             "THE LEFT STICK ALWAYS STEERS. THE STICK AND D-PAD MOVE THROUGH MENUS."})
        EXPECT_TRUE(lt::shows(centre(text), text[0] == 'E' ? 318 : 250, text, text[0] == 'E' ? kLcLavender : kLcGrey));
}

TEST_F(ControlsDraw, WizardPanel) {
    struct Case {
        int pads;
        int step;
        const char* note;  // at y 198, or null
        uint32_t colour;
    };
    const Case cases[] = {
        {0, 1, "NO CONTROLLER FOUND", kOrange},
        {1, 1, nullptr, 0},
        {0, 4, "(THE LEFT STICK STEERS AS WELL)", kOrange},
        {1, 5, "(THE LEFT STICK STEERS AS WELL)", kLcGrey},
    };
    for (const Case& c : cases) {
        lt::reset();
        open(c.pads);
        cs.foc = kFocWizard;
        // Enter on the wizard entry starts the wizard; the step is then set directly, so any of
        // the seven steps can be drawn without going through the earlier ones.
        lc_key(kLcEnter);
        cs.wiz = c.step;
        pass(1);
        EXPECT_TRUE(lt::shows(220, 114, "CONFIGURE WITH CONTROLLER", kLcLavender));
        const char* action = vrc_action_name(c.step);
        // The step's action name is drawn at scale 2, centred in the panel, at y 156.
        EXPECT_TRUE(lt::shows(panel_centre(action, 2), 156, action, kLcYellow, 2)) << action;
        char of[8];
        snprintf(of, sizeof of, "%d OF 7", c.step);
        EXPECT_TRUE(lt::shows(panel_centre(of, 1), 182, of, kLcLavender)) << of;
        // The note at y 198 warns of no controller on step 1, and on steps 4 and 5 says the stick
        // steers too: orange with no pad, grey with one.
        if (c.note) {
            EXPECT_TRUE(lt::shows(panel_centre(c.note, 1), 198, c.note, c.colour)) << c.step;
        } else {
            // With no note, row 198 is all panel colour: x 141..498 and y 198..205 give 358 x 8
            // pixels.
            EXPECT_EQ(lt::count(141, 198, 498, 205, 0xFF101848u), 358 * 8) << "nothing at y 198";
        }
        // The panel's yellow frame starts at 140,104, with black just outside its corner.
        EXPECT_EQ(lt::at(140, 104), kLcYellow);
        EXPECT_EQ(lt::at(139, 103), kLcBlack);
        EXPECT_EQ(lt::count(0, 334, 639, 341, kLcGrey), 0) << "no bottom line during the wizard";
    }
}

}  // namespace

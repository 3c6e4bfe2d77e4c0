// The controls screen's picture, repainted whole from the screen's state, the mapping and the host's
// controller list: the frame and tabs, the key grid, the DEVICE row, the pad picture with its leader lines,
// live buttons, knob and trigger bars, the labels, the wizard panel and the pop-up lists.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls_screen.h"
#include "lc_internal.h"

namespace {

// Colours hold alpha in the top byte and RGB below, as compose_row blends them. An alpha of 0x70
// lets most of the picture through, while 0xF4 lets almost none through.
constexpr uint32_t kBackdrop = 0x70000010;  // the picture shows through
constexpr uint32_t kFrame = 0xF4040A24;
constexpr uint32_t kBrown = 0xFF503010;
constexpr uint32_t kList = 0xFF182058;
constexpr uint32_t kListRow = 0xFF3040A0;
constexpr uint32_t kWizard = 0xFF101848;
constexpr uint32_t kOrange = 0xFF000000 | kLcOrange;
constexpr uint32_t kBody = 0xFFC8CCD8;
constexpr uint32_t kLight = 0xFF9CA0B4;
constexpr uint32_t kDark = 0xFF30344C;
constexpr uint32_t kPadArm = 0xFF585C78;

// A face button of the pad picture: which button, its letter, and its fill while it is not held.
struct Face {
    int button;
    const char* letter;
    uint32_t colour;
};
constexpr Face kFaces[] = {
    {kPadA, "A", 0xFF20A840}, {kPadB, "B", 0xFFD03030}, {kPadX, "X", 0xFF3060D8}, {kPadY, "Y", 0xFFD8A800}};

int len(const char* s) { return static_cast<int>(strlen(s)); }

// Centred on the 640-pixel canvas at 8 pixels a character; for example, 10 characters start at x =
// 280.
void centred(int y, const char* text, uint32_t colour) { text_at((kLcCanvasW - 8 * len(text)) / 2, y, text, colour, 1); }

// Drawing goes through cv_fill, so points off the canvas are dropped.
void plot(int x, int y, uint32_t colour) { cv_fill(x, y, x, y, colour); }

// Adding r/2 to r*r rounds the edge outwards. With r=9 the limit is 85, so the offset (9, 2) at 85
// is inside.
void disc(int cx, int cy, int r, uint32_t colour) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r + r / 2) plot(cx + dx, cy + dy, colour);
}

// Bresenham's line, both end points included.
void line(int x0, int y0, int x1, int y1, uint32_t colour) {
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// A button counts as held only while a live reading exists and the button's bit is set.
bool held(int b) { return cs.live_ok && (cs.live.buttons >> b & 1); }
// Lit when focus is on the button in the picture or when the button's action list is open.
bool highlighted(int b) { return cs.foc == b + kFocFirstPad || (cs.pop == kPopActions && cs.pop_btn == b); }
// Held buttons are drawn orange instead of their own colour.
uint32_t pressed(int b, uint32_t colour) { return held(b) ? kOrange : colour; }

// A stick or trigger value as whole pixels, t x scale truncated, with t held to lo..hi (a reading that is
// not a number counts as 0).
int pixels(float t, float lo, float hi, int scale) {
    if (std::isnan(t)) t = 0.0f;
    t = t < lo ? lo : t > hi ? hi : t;
    // With scale 4, 0.5 gives 2 and -0.7 gives -2 (truncated toward zero); 1.7 is held to 1 and
    // gives 4.
    return static_cast<int>(t * static_cast<float>(scale));
}

void draw_tabs(void) {
    for (int t = 0; t < 2; ++t) {
        int x0 = tab_left(t), x1 = tab_right(t);
        if (t == cs.tab) {
            cv_box(x0, kTabTop, x1, kTabBottom, kLcBlue, kLcYellow);
            cv_fill(x0 + 1, kTabBottom, x1 - 1, kTabBottom, kLcBlue);  // open towards the page
        } else {
            cv_box(x0, kTabTop, x1, kTabBottom, kLcNavy, kLcSlate);
        }
        // The caption is yellow on the selected tab. The others are white while focus is on the
        // tab row, lavender otherwise.
        uint32_t caption = t == cs.tab ? kLcYellow : cs.foc == kFocTabs ? kLcWhite : kLcLavender;
        text_at(x0 + 10, 22, kTabCaptions[t], caption, 1);
    }
}

void draw_frame(void) {
    // Every canvas pixel is reset to the backdrop, so each call repaints the screen whole and
    // nothing from the previous frame survives.
    for (auto& row : cv)
        for (uint32_t& p : row) p = kBackdrop;
    cv_box(16, 8, 623, 347, kFrame, kLcSlate);
    draw_tabs();
    // The focus marker blinks with lc.blink.
    if (cs.foc == kFocTabs && lc.blink) text_at(20, 22, ">", kLcYellow, 1);
    text_at(544, 22, "CONTROLS", kLcLavender, 1);
    cv_fill(24, 36, 615, 36, kLcSlate);
}

void draw_row_buttons(const RowButton* buttons, int n) {
    for (int i = 0; i < n; ++i) button(buttons[i].x, buttons[i].label, cs.foc == buttons[i].foc);
}

// The slot's focus value is kFocFirstKey + kKeysPerRow x row + slot, the same numbering
// draw_keyboard uses to light whole rows.
void draw_key_place(int r, int s) {
    const int x = kKeyLeft + kKeyStepX * s, y = kKeyTop + kKeyStepY * r;
    const bool captured = cs.cap_a == r && cs.cap_s == s;
    const bool focused = cs.foc == kFocFirstKey + kKeysPerRow * r + s;
    // Capture takes precedence over focus: the captured box is brown with an orange border.
    if (captured) cv_box(x, y, x + kKeyW - 1, y + kKeyH - 1, kBrown, kOrange);
    else if (focused) cv_box(x, y, x + kKeyW - 1, y + kKeyH - 1, kLcBlue, kLcYellow);
    else cv_box(x, y, x + kKeyW - 1, y + kKeyH - 1, kLcNavy, kLcSlate);
    const int vk = vrc_ctl.keys[r][s];
    // A slot being captured shows only the blinking prompt, not its current key.
    if (captured) {
        if (lc.blink) text_at(x + 6, y + 4, "PRESS A KEY", kOrange, 1);
        return;
    }
    // -1 marks a slot with no key.
    if (vk == -1) {
        text_at(x + 6, y + 4, "-", kLcGrey, 1);
        return;
    }
    // The host's key name is used when it has one, cut to 11 characters to fit the box. Otherwise
    // the raw code is shown, such as KEY 65.
    const char* name = lc.host && lc.host->key_name ? lc.host->key_name(vk) : nullptr;
    char text[16];
    if (name && name[0]) snprintf(text, sizeof text, "%.11s", name);
    else snprintf(text, sizeof text, "KEY %d", vk);
    text_at(x + 6, y + 4, text, focused ? kLcYellow : kLcWhite, 1);
}

void draw_keyboard(void) {
    text_at(40, 52, "ACTION", kLcLavender, 1);
    for (int s = 0; s < kKeysPerRow; ++s) {
        char head[8];
        snprintf(head, sizeof head, "KEY %d", s + 1);
        text_at(184 + kKeyStepX * s, 52, head, kLcLavender, 1);
    }
    for (int r = 0; r < kKeyRows; ++r) {
        const int y = kKeyTop + kKeyStepY * r;
        // A row's action name lights when focus is on any of its slots; kFocKeyReset ends the slot
        // range.
        const bool row_focused = cs.foc >= kFocFirstKey && cs.foc < kFocKeyReset && (cs.foc - kFocFirstKey) / kKeysPerRow == r;
        text_at(40, y + 4, vrc_key_action_name(r), row_focused ? kLcYellow : kLcWhite, 1);
        for (int s = 0; s < kKeysPerRow; ++s) draw_key_place(r, s);
    }
    centred(254, "MENUS: THE ARROWS MOVE, ENTER OR SPACE SELECTS, BACKSPACE GOES BACK.", kLcGrey);
    centred(266, "THE ACCELERATE AND BRAKE KEYS SELECT AND GO BACK THERE TOO.", kLcGrey);
    draw_row_buttons(kKeyRowButtons, 2);
    // The help line follows the state: capture first, then a focused slot, then the general hint.
    const char* help = cs.cap_a >= 0 ? "PRESS THE KEY TO USE   ESC OR B ON THE PAD CANCELS"
                       : cs.foc >= kFocFirstKey && cs.foc < kFocKeyReset
                           ? "ENTER, A OR A CLICK, THEN PRESS THE KEY   DELETE CLEARS IT"
                           : "CLICK A BOX, THEN PRESS THE KEY TO USE";
    centred(318, help, kLcLavender);
}

void draw_device_row(void) {
    const bool focused = cs.foc == kFocDevice;
    text_at(40, 48, "DEVICE", focused ? kLcYellow : kLcWhite, 1);
    cv_box(kDevLeft, kDevTop, kDevRight, kDevBottom, kLcNavy, focused ? kLcYellow : kLcSlate);
    char text[80];
    uint32_t colour = kLcWhite;
    // An empty device name means any controller. A named device found among the host's pads is
    // shown up to 48 characters. One that is not found is cut to 32 characters and shown in
    // orange.
    if (!vrc_ctl.device[0]) {
        snprintf(text, sizeof text, "ANY CONTROLLER%s", controls_pad_count() == 0 ? " (NONE CONNECTED)" : "");
    } else if (controls_current_pad() >= 0) {
        snprintf(text, sizeof text, "%.48s", vrc_ctl.device);
    } else {
        snprintf(text, sizeof text, "%.32s (NOT CONNECTED)", vrc_ctl.device);
        colour = kOrange;
    }
    text_at(112, 48, text, colour, 1);
    // A divider, then four yellow rows narrowing from 8 to 2 pixels, forming a small downward
    // arrow.
    cv_fill(487, 45, 487, 58, kLcSlate);
    for (int i = 0; i < 4; ++i) cv_fill(492 + i, 50 + i, 499 - i, 50 + i, kLcYellow);
}

void draw_pad_picture(void) {
    // The leader lines are drawn first, so the pad body drawn afterwards covers their inner ends.
    // Each line runs from a short stub at the button's label line to the edge of the button.
    for (int b = 0; b < kPadButtons; ++b) {
        const PadSpot& g = kPadSpots[b];
        const uint32_t colour = highlighted(b) ? kLcYellow : kLcSlate;
        const int ly = 88 + kLabelStep * g.row;
        if (g.side == 0) {
            cv_fill(218, ly, 224, ly, colour);
            line(224, ly, g.x - g.hw, g.y, colour);
        } else {
            cv_fill(415, ly, 421, ly, colour);
            line(415, ly, g.x + g.hw, g.y, colour);
        }
    }
    // Each part is drawn twice, with a black shape two pixels larger behind the fill, which gives
    // it an outline.
    for (int b : {kPadLeftTrigger, kPadRightTrigger}) {
        const PadSpot& g = kPadSpots[b];
        rrect(g.x - 20, g.y - 10, 40, 26, 7, kLcBlack);
        rrect(g.x - 18, g.y - 8, 36, 22, 6, pressed(b, kLight));
    }
    for (int b : {kPadLeftBumper, kPadRightBumper}) {
        const PadSpot& g = kPadSpots[b];
        rrect(g.x - 30, g.y - 8, 60, 24, 7, kLcBlack);
        rrect(g.x - 28, g.y - 6, 56, 20, 6, pressed(b, kLight));
    }
    // The body and the two grips are outlined the same way. The black band drawn afterwards closes
    // the body's lower edge between the grips.
    rrect(226, 106, 188, 82, 28, kLcBlack);
    rrect(226, 148, 58, 88, 26, kLcBlack);
    rrect(356, 148, 58, 88, 26, kLcBlack);
    rrect(228, 108, 184, 78, 26, kBody);
    rrect(228, 150, 54, 84, 24, kBody);
    rrect(358, 150, 54, 84, 24, kBody);
    cv_fill(282, 186, 357, 187, kLcBlack);
    // The left knob follows the stick by up to 4 pixels; the right one stays put.
    const int kx = cs.live_ok ? pixels(cs.live.x, -1.0f, 1.0f, 4) : 0;
    // The reading's y is negated because canvas y grows downward.
    const int ky = cs.live_ok ? -pixels(cs.live.y, -1.0f, 1.0f, 4) : 0;
    disc(262, 136, 14, kDark);
    disc(262 + kx, 136 + ky, 9, pressed(kPadLeftStick, kLight));
    disc(348, 172, 14, kDark);
    disc(348, 172, 9, pressed(kPadRightStick, kLight));
    // The D-pad cross is drawn dark, then each arm is lit orange while held.
    cv_fill(278, 166, 305, 177, kDark);
    cv_fill(286, 158, 297, 185, kDark);
    cv_fill(288, 160, 295, 167, pressed(kPadUp, kPadArm));
    cv_fill(288, 176, 295, 183, pressed(kPadDown, kPadArm));
    cv_fill(280, 168, 287, 175, pressed(kPadLeft, kPadArm));
    cv_fill(296, 168, 303, 175, pressed(kPadRight, kPadArm));
    // The letter is drawn 4 pixels up and to the left, so its 8x8 glyph sits centred on the disc.
    for (const Face& f : kFaces) {
        const PadSpot& g = kPadSpots[f.button];
        disc(g.x, g.y, 9, kLcBlack);
        disc(g.x, g.y, 8, pressed(f.button, f.colour));
        text_at(g.x - 4, g.y - 4, f.letter, kLcWhite, 1);
    }
    for (int b : {kPadBack, kPadStart}) {
        const PadSpot& g = kPadSpots[b];
        rrect(g.x - 6, g.y - 4, 13, 9, 4, kLcBlack);
        rrect(g.x - 5, g.y - 3, 11, 7, 3, pressed(b, kDark));
    }
    disc(320, 120, 7, kLight);
    // Without a live reading, no trigger bars are drawn.
    if (!cs.live_ok) return;
    const float triggers[2] = {cs.live.lt, cs.live.rt};
    for (int t = 0; t < 2; ++t) {
        // Readings up to 0.04 show nothing. Above that, the bar is up to 32 pixels long: 0.5 gives
        // 16 pixels starting at x0.
        const int n = triggers[t] > 0.04f ? pixels(triggers[t], 0.0f, 1.0f, 32) : 0;
        const int x0 = t == 0 ? 248 : 360;
        if (n >= 1) cv_fill(x0, 80, x0 + n - 1, 82, kLcYellow);
    }
}

void draw_labels(void) {
    for (int b = 0; b < kPadButtons; ++b) {
        const PadSpot& g = kPadSpots[b];
        const int ly = kLabelTop + kLabelStep * g.row;
        // pad_map holds the action index of each button.
        const int a = vrc_ctl.pad_map[b];
        const bool hl = highlighted(b);
        const uint32_t label = held(b) ? kOrange : kLcLavender;
        const char* action = vrc_action_name(a);
        const int n = len(action);
        // The action text is yellow on the highlighted button, grey when the button is unmapped,
        // and white otherwise. The button's own name turns orange while it is held.
        const uint32_t colour = hl ? kLcYellow : a == kActNone ? kLcGrey : kLcWhite;
        if (g.side == 0) {
            text_at(kLeftLabelEnd - 8 * len(g.label), ly, g.label, label, 1);
            // Left-column actions end at x=168, so a 5-character name starts at 128, with the
            // blinking '>' 12 pixels before it. Right-column actions start at 472, with the '<' 4
            // pixels past their end.
            text_at(168 - 8 * n, ly, action, colour, 1);
            if (hl && lc.blink) text_at(156 - 8 * n, ly, ">", kLcYellow, 1);
        } else {
            text_at(kRightLabelX, ly, g.label, label, 1);
            text_at(472, ly, action, colour, 1);
            if (hl && lc.blink) text_at(476 + 8 * n, ly, "<", kLcYellow, 1);
        }
        // A frame two pixels outside the button's half-width and half-height on the picture.
        if (hl) cv_frame(g.x - g.hw - 2, g.y - g.hh - 2, g.x + g.hw + 2, g.y + g.hh + 2, kLcYellow);
    }
}

// Centred in the 360-pixel panel that starts at x=140, with scale included: a 5-character name at
// scale 2 is 80 pixels wide and starts at 280.
void wizard_text(int y, const char* text, uint32_t colour, int scale) {
    text_at(140 + (360 - 8 * len(text) * scale) / 2, y, text, colour, scale);
}

void draw_wizard(void) {
    // A black rectangle one pixel larger than the panel gives it an outline.
    cv_fill(139, 103, 500, 236, kLcBlack);
    cv_box(140, 104, 499, 235, kWizard, kLcYellow);
    wizard_text(114, "CONFIGURE WITH CONTROLLER", kLcLavender, 1);
    wizard_text(138, "PRESS THE BUTTON FOR", kLcWhite, 1);
    // The action being asked for, at twice normal size, blinking yellow.
    wizard_text(156, vrc_action_name(cs.wiz), lc.blink ? kLcYellow : kLcWhite, 2);
    char step[16];
    // The step number is the action index itself, counted against kWizardSteps.
    snprintf(step, sizeof step, "%d OF %d", cs.wiz, kWizardSteps);
    wizard_text(182, step, kLcLavender, 1);
    // On the steering steps, a missing controller is shown by drawing this note in orange instead
    // of the separate warning.
    if (cs.wiz == kActSteerLeft || cs.wiz == kActSteerRight)
        wizard_text(198, "(THE LEFT STICK STEERS AS WELL)", cs.live_ok ? kLcGrey : kOrange, 1);
    else if (!cs.live_ok)
        wizard_text(198, "NO CONTROLLER FOUND", kOrange, 1);
    wizard_text(218, cs.wiz == kActStart ? "START NEEDS A BUTTON   ESC CANCELS" : "SPACE SKIPS THIS ONE   ESC CANCELS",
                kLcGrey, 1);
}

void draw_controller(void) {
    draw_device_row();
    draw_pad_picture();
    draw_labels();
    centred(250, "THE LEFT STICK ALWAYS STEERS. THE STICK AND D-PAD MOVE THROUGH MENUS.", kLcGrey);
    centred(262, "IN ORIGINAL MODE'S MENUS A SELECTS AND B GOES BACK.", kLcGrey);
    draw_row_buttons(kPadRowButtons, 3);
    const bool on_pad = cs.foc >= kFocFirstPad && cs.foc < kFocFirstPad + kPadButtons;
    centred(318, on_pad ? "ENTER OR A ON THE PAD OPENS THE LIST OF WHAT IT CAN DO"
                 : cs.foc == kFocDevice ? "ENTER OR A ON THE PAD LISTS THE CONTROLLERS"
                                        : "ARROWS OR D-PAD MOVE   ENTER OR A SELECTS",
             kLcLavender);
    // Drawn last, so the wizard panel covers the picture and the labels.
    if (cs.wiz >= 0) draw_wizard();
}

void draw_list(void) {
    // The list is kListRowH per row plus kListMargin high. A black rectangle one pixel larger
    // outlines it, and the current row gets a lighter band.
    const int x = cs.pop_x, y = cs.pop_y, w = cs.pop_w, h = kListRowH * cs.pop_n + kListMargin;
    cv_fill(x - 1, y - 1, x + w, y + h, kLcBlack);
    cv_box(x, y, x + w - 1, y + h - 1, kList, kLcYellow);
    const int top = y + 2 + kListRowH * cs.pop_cur;
    cv_fill(x + 2, top, x + w - 3, top + kListRowH - 1, kListRow);
    for (int i = 0; i < cs.pop_n; ++i) {
        char text[48];
        // Row 0 is ANY CONTROLLER in the device list and NOTHING in an action list. Otherwise a
        // device row i names pad i-1 and an action row i names action i, so a row's index is the
        // value it chooses.
        if (cs.pop == kPopDevices) snprintf(text, sizeof text, "%.46s", i == 0 ? "ANY CONTROLLER" : controls_pad_name(i - 1));
        else snprintf(text, sizeof text, "%s", i == 0 ? "NOTHING" : vrc_action_name(i));
        text_at(x + 8, y + 4 + kListRowH * i, text, i == cs.pop_cur ? kLcYellow : kLcWhite, 1);
    }
}

}  // namespace

// Layers are drawn in order: the frame and tabs, the tab's page, any open list on top, then the
// bottom hint.
void draw_controls(void) {
    draw_frame();
    if (cs.tab == kTabKeyboard) draw_keyboard();
    else draw_controller();
    if (cs.pop != kPopNone) draw_list();
    // The hint is empty while a key is being captured or the wizard runs, since those show their
    // own instructions.
    const char* bottom = cs.pop != kPopNone ? "ESC OR B CLOSES THE LIST"
                         : cs.cap_a < 0 && cs.wiz < 0 ? "ESC GOES BACK"
                                                      : "";
    text_at(268, 334, bottom, kLcGrey, 1);
}

// The controls screen, the launcher's second page: its state, what keys, the pad and clicks do to it,
// and its drawing. It edits the controls mapping vrc_ctl in place and reaches the host only through the
// launcher's ControlsHost (lc.host). Nothing outside launcher/ (and its tests) includes this.
#pragma once

#include <array>
#include <cstdint>

#include "controls.h"

// The two tabs.
enum { kTabController, kTabKeyboard };
// The open pop-up list.
enum { kPopNone, kPopDevices, kPopActions };

// Focus values of the CONTROLLER tab: 0 the tab row, 1 DEVICE, 2..17 pad button foc - 2, then the three
// buttons of the button row.
constexpr int kFocTabs = 0;
constexpr int kFocDevice = 1;
constexpr int kFocFirstPad = 2;
constexpr int kFocWizard = 18, kFocPadReset = 19, kFocPadBack = 20;
constexpr int kPadItems = 21;
// Focus values of the KEYBOARD tab: 1..32 the key places, row (foc - 1) / 4 and place (foc - 1) mod 4.
constexpr int kFocFirstKey = 1;
constexpr int kFocKeyReset = 33, kFocKeyBack = 34;

constexpr int kWizardSteps = kPadActions - 1;  // one step per pad action, in action order
constexpr uint32_t kPadButtonBits = (1u << kPadButtons) - 1;

struct ControlsScreen {
    int tab;
    int foc;
    int pop;                  // kPopNone, kPopDevices or kPopActions
    int pop_btn;              // the pad button whose action the action list edits
    int pop_n;                // rows of the open list
    int pop_x, pop_y, pop_w;  // its left and top edge and width on the canvas
    int pop_cur;              // its highlighted row
    int cap_a, cap_s;         // the key place being captured: row (-1 none) and place
    int wiz;                  // the wizard's step 1..7 (the pad action it assigns), -1 off
    uint8_t wiz_keep[kPadButtons];  // the pad map as the wizard found it
    uint8_t wiz_armed;        // 1 once every button was seen released since the last assignment
    uint32_t wiz_prev;        // the chosen controller's buttons at the previous reading
    uint32_t nav_prev;        // the navigation bits of the previous merged reading
    double nav_next;          // when a held direction repeats next (launcher seconds)
    PadState live;            // the chosen controller's reading of this pass
    int live_ok;              // 1 when live was read in this pass
};
extern ControlsScreen cs;

// The pad picture: each button's hot-spot centre on the canvas, its half sizes, which label column
// names it (0 left, 1 right), its line in that column (0..7) and its label.
struct PadSpot {
    int x, y, hw, hh;
    int side, row;
    const char* label;
};
constexpr std::array<PadSpot, kPadButtons> kPadSpots = {{
    {388, 150, 8, 8, 1, 5, "A"},     {402, 136, 8, 8, 1, 4, "B"},      {374, 136, 8, 8, 1, 3, "X"},
    {388, 122, 8, 8, 1, 2, "Y"},     {264, 102, 28, 6, 0, 1, "LB"},    {376, 102, 28, 6, 1, 1, "RB"},
    {264, 86, 18, 8, 0, 0, "LT"},    {376, 86, 18, 8, 1, 0, "RT"},     {304, 136, 6, 5, 0, 3, "BACK"},
    {336, 136, 6, 5, 1, 6, "START"}, {262, 136, 13, 13, 0, 2, "L3"},   {348, 172, 13, 13, 1, 7, "R3"},
    {292, 163, 5, 5, 0, 4, "UP"},    {292, 181, 5, 5, 0, 6, "DOWN"},   {283, 172, 5, 5, 0, 5, "LEFT"},
    {301, 172, 5, 5, 0, 7, "RIGHT"},
}};
constexpr int kSideRows = 8;
// The label lines of the two columns and where they end or start.
constexpr int kLabelTop = 84, kLabelStep = 17;
constexpr int kLeftLabelEnd = 216, kRightLabelX = 424;

// The tab row: each tab is its caption's width plus 20 pixels, 4 pixels apart.
constexpr const char* kTabCaptions[2] = {"CONTROLLER", "KEYBOARD"};
constexpr int kTabTop = 16, kTabBottom = 35, kTabLeft = 32, kTabGap = 4, kTabPad = 20;
constexpr int cstr_len(const char* s) { return *s ? 1 + cstr_len(s + 1) : 0; }
constexpr int tab_left(int tab) { return tab == 0 ? kTabLeft : tab_left(tab - 1) + 8 * cstr_len(kTabCaptions[tab - 1]) + kTabPad + kTabGap; }
constexpr int tab_right(int tab) { return tab_left(tab) + 8 * cstr_len(kTabCaptions[tab]) + kTabPad - 1; }
static_assert(tab_right(0) == 131 && tab_left(1) == 136 && tab_right(1) == 219, "the tabs' places");

// The DEVICE box and the KEYBOARD tab's key boxes (row r, place s: x kKeyLeft + kKeyStepX s, y kKeyTop +
// kKeyStepY r).
constexpr int kDevLeft = 104, kDevRight = 503, kDevTop = 44, kDevBottom = 59;
constexpr int kKeyLeft = 176, kKeyStepX = 108, kKeyW = 100, kKeyTop = 74, kKeyStepY = 22, kKeyH = 16;

// The buttons of each tab's button row (button of lc_internal.h), with the focus each one stands for.
struct RowButton {
    int x;
    const char* label;
    int foc;
};
constexpr RowButton kPadRowButtons[] = {
    {96, "CONFIGURE WITH CONTROLLER", kFocWizard}, {328, "RESET TO DEFAULTS", kFocPadReset}, {496, "BACK", kFocPadBack}};
constexpr RowButton kKeyRowButtons[] = {{212, "RESET TO DEFAULTS", kFocKeyReset}, {380, "BACK", kFocKeyBack}};
constexpr int row_button_right(const RowButton& b) { return b.x + 8 * cstr_len(b.label) + 15; }

// The pop-up lists' geometry.
constexpr int kListRowH = 12;
constexpr int kListMargin = 6;  // the list is 12 x rows + 6 pixels high

// Back to its start: no pop-up, no wizard, no key being captured.
void controls_reset(void);
// Opens the screen on the CONTROLLER tab (the launcher then shows page 1).
void controls_open(void);
// One navigation or activation step: a launcher key code, or from the pad step (from_pad 1).
void controls_nav(int code, int from_pad);
// A click at canvas coordinates.
void controls_click(int cx, int cy);
// The pad's reading of one launcher pass: navigation with repeat, the live picture and the wizard.
void controls_pad_step(double now);
void draw_controls(void);

// The controller's name as the screen shows and stores it: the host's, or "CONTROLLER" without one.
const char* controls_pad_name(int index);
// How many controllers the host lists now; 0 without the function.
int controls_pad_count(void);
// The index of the chosen controller among those listed now; -1 when none is chosen or it is not there.
int controls_current_pad(void);

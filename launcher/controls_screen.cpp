// The controls screen's behaviour: focus and navigation on both tabs, the pad's navigation with its
// repeat, the pop-up lists of controllers and actions, cycling the controller, the configure-with-
// controller wizard, key capture and mouse clicks. Every change of the mapping is saved at once.
#include "controls_screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "lc_internal.h"

ControlsScreen cs;

namespace {

constexpr double kRepeatFirst = 0.4;   // a held direction repeats first after this
constexpr double kRepeatNext = 0.12;   // and then this often
constexpr float kStickNav = 0.6f;      // the stick past this moves like the D-pad
constexpr uint32_t kNavButtons = 1u << kPadA | 1u << kPadB | 0xFu << kPadUp;
constexpr uint32_t kNavDirs = 0xFu << kPadUp;

// The pad buttons in list order: the left column from top to bottom, then the right one.
constexpr std::array<int, kPadButtons> kBtnOrder = {6, 4, 10, 8, 12, 14, 13, 15, 7, 5, 3, 2, 1, 0, 9, 11};

// The focus value of each column's button by line, made from the picture's table.
struct SideFocus {
    int foc[2][kSideRows];
};
constexpr SideFocus side_focus(void) {
    SideFocus s{};
    for (int b = 0; b < kPadButtons; ++b) s.foc[kPadSpots[b].side][kPadSpots[b].row] = b + kFocFirstPad;
    return s;
}
constexpr SideFocus kSideFocus = side_focus();
static_assert(kSideFocus.foc[0][0] == 8 && kSideFocus.foc[1][7] == 13, "one button per line on each side");

// Clicks on the CONTROLLER tab's label lines (inclusive bounds).
constexpr int kLeftLabelLeft = 60, kLeftLabelRight = 219, kRightLabelLeft = 420, kRightLabelRight = 579;
constexpr int kLabelHitTop = 80, kLabelHitH = 15;

// The device list sits under the DEVICE box; the action lists beside a button's label, above the label
// line for the two bottom lines so that they stay clear of the label they belong to.
constexpr int kDevListX = 104, kDevListY = 61, kDevListW = 400;
constexpr int kActListW = 104, kActListLeftX = 72, kActListRightX = 468;

const ControlsHost* host(void) { return lc.host; }

void save(void) {
    if (host() && host()->save) host()->save();
}

// A name stored into the record keeps at most what its field holds.
void set_device(const char* name) { snprintf(vrc_ctl.device, sizeof vrc_ctl.device, "%s", name); }

void reset_pad_map(void) {
    vrc_controls_pad_defaults(0);
    save();
}

void reset_keys(void) {
    vrc_controls_key_reset();
    save();
}

void clear_key(int r, int s) {
    vrc_ctl.keys[r][s] = -1;
    save();
}

void leave(void) {
    lc.page = 0;
    cs.wiz = -1;
    cs.cap_a = -1;
    save();
}

int order_pos(int button) {
    for (int i = 0; i < kPadButtons; ++i)
        if (kBtnOrder[i] == button) return i;
    return 0;
}

void open_device_list(void) {
    cs.pop = kPopDevices;
    cs.pop_x = kDevListX;
    cs.pop_y = kDevListY;
    cs.pop_w = kDevListW;
    cs.pop_n = controls_pad_count() + 1;
    cs.pop_cur = controls_current_pad() + 1;
}

void open_action_list(int b) {
    const PadSpot& g = kPadSpots[b];
    cs.pop = kPopActions;
    cs.pop_btn = b;
    cs.pop_n = kPadActions;
    cs.pop_w = kActListW;
    cs.pop_cur = vrc_ctl.pad_map[b];
    cs.foc = b + kFocFirstPad;
    cs.pop_x = g.side ? kActListRightX : kActListLeftX;
    cs.pop_y = g.row >= 6 ? kLabelStep * g.row - 21 : kLabelHitTop + kLabelHitH + kLabelStep * g.row;
}

void pop_choose(int row) {
    if (cs.pop == kPopActions) {
        vrc_ctl.pad_map[cs.pop_btn] = static_cast<uint8_t>(row);
        save();
    } else if (cs.pop == kPopDevices) {
        set_device(row < 1 ? "" : controls_pad_name(row - 1));
        save();
    }
    cs.pop = kPopNone;
}

void cycle_device(int step) {
    int n = controls_pad_count();
    int j = controls_current_pad() + step;
    if (j < -1) j = n - 1;
    if (j >= n) j = -1;
    set_device(j < 0 ? "" : controls_pad_name(j));
    save();
}

void start_wizard(void) {
    memcpy(cs.wiz_keep, vrc_ctl.pad_map, sizeof cs.wiz_keep);
    memset(vrc_ctl.pad_map, kActNone, sizeof vrc_ctl.pad_map);
    cs.wiz = 1;
    cs.wiz_armed = 0;
    cs.wiz_prev = ~0u;
}

bool map_has_start(void) {
    for (uint8_t action : vrc_ctl.pad_map)
        if (action == kActStart) return true;
    return false;
}

// The wizard's next step; after the last one it ends and the mapping is saved. A map in which no button
// is START would leave the pad unable to start a game or to pause, so the wizard never ends with one: it
// asks for START again (COIN may have taken START's button).
void wizard_next(void) {
    cs.wiz_armed = 0;
    if (cs.wiz < kWizardSteps) {
        ++cs.wiz;
    } else if (!map_has_start()) {
        cs.wiz = kActStart;
    } else {
        cs.wiz = -1;
        save();
    }
}

// Enter, Space or a click on a button of a button row.
void press_row_button(int foc) {
    if (foc == kFocWizard) start_wizard();
    else if (foc == kFocPadReset) reset_pad_map();
    else if (foc == kFocKeyReset) reset_keys();
    else leave();
}

// A click on the button row focuses and presses the button under it.
template <size_t N>
void row_click(const RowButton (&buttons)[N], int cx, int cy) {
    if (cy < kLcButtonTop || cy > kLcButtonBottom) return;
    for (const RowButton& b : buttons)
        if (cx >= b.x && cx <= row_button_right(b)) {
            cs.foc = b.foc;
            press_row_button(b.foc);
        }
}

void start_capture(int foc) {
    cs.cap_a = (foc - kFocFirstKey) / kKeysPerRow;
    cs.cap_s = (foc - kFocFirstKey) % kKeysPerRow;
}

// The pad on the picture: sideways to the other column's button on the same line, up and down along the
// column, leaving it at the top for DEVICE and at the bottom for the button row.
void picture_move(int code) {
    const PadSpot& g = kPadSpots[cs.foc - kFocFirstPad];
    switch (code) {
    case kLcLeft:
    case kLcRight: cs.foc = kSideFocus.foc[1 - g.side][g.row]; break;
    case kLcDown: cs.foc = g.row < kSideRows - 1 ? kSideFocus.foc[g.side][g.row + 1] : g.side ? kFocPadBack : kFocWizard; break;
    case kLcUp: cs.foc = g.row > 0 ? kSideFocus.foc[g.side][g.row - 1] : kFocDevice; break;
    default: break;
    }
}

void controller_tab(int code) {
    if (code == kLcUp || code == kLcDown) {
        bool pad = cs.foc >= kFocFirstPad && cs.foc < kFocFirstPad + kPadButtons;
        int pos = pad ? order_pos(cs.foc - kFocFirstPad) + kFocFirstPad : cs.foc;
        int p = (pos + (code == kLcDown ? 1 : kPadItems - 1)) % kPadItems;
        cs.foc = p >= kFocFirstPad && p < kFocFirstPad + kPadButtons ? kBtnOrder[p - kFocFirstPad] + kFocFirstPad : p;
        return;
    }
    const bool activate = code == kLcEnter || code == kLcSpace;
    if (cs.foc == kFocDevice) {
        if (code == kLcRight) cycle_device(+1);
        else if (code == kLcLeft) cycle_device(-1);
        else if (activate) open_device_list();
    } else if (cs.foc >= kFocFirstPad && cs.foc < kFocFirstPad + kPadButtons) {
        int b = cs.foc - kFocFirstPad;
        uint8_t& action = vrc_ctl.pad_map[b];
        if (code == kLcRight || code == kLcLeft) {
            action = static_cast<uint8_t>((action + (code == kLcRight ? 1 : kPadActions - 1)) % kPadActions);
            save();
        } else if (activate) {
            open_action_list(b);
        } else if (code == kLcDelete) {
            action = kActNone;
            save();
        }
    } else if (cs.foc >= kFocWizard && cs.foc <= kFocPadBack) {
        if (code == kLcLeft && cs.foc > kFocWizard) --cs.foc;
        else if (code == kLcRight && cs.foc < kFocPadBack) ++cs.foc;
        else if (activate) press_row_button(cs.foc);
    }
}

void keyboard_tab(int code) {
    const bool activate = code == kLcEnter || code == kLcSpace;
    if (cs.foc == kFocTabs) {
        if (code == kLcUp) cs.foc = kFocKeyBack;
        else if (code == kLcDown) cs.foc = kFocFirstKey;
    } else if (cs.foc >= kFocFirstKey && cs.foc < kFocKeyReset) {
        int r = (cs.foc - kFocFirstKey) / kKeysPerRow, s = (cs.foc - kFocFirstKey) % kKeysPerRow;
        if (code == kLcUp) cs.foc = r > 0 ? cs.foc - kKeysPerRow : kFocTabs;
        else if (code == kLcDown) cs.foc = r < kKeyRows - 1 ? cs.foc + kKeysPerRow : kFocKeyReset;
        else if (code == kLcLeft && s > 0) --cs.foc;
        else if (code == kLcRight && s < kKeysPerRow - 1) ++cs.foc;
        else if (activate) start_capture(cs.foc);
        else if (code == kLcDelete) clear_key(r, s);
    } else if (cs.foc == kFocKeyReset || cs.foc == kFocKeyBack) {
        if (code == kLcUp) cs.foc = kFocFirstKey + kKeysPerRow * (kKeyRows - 1);
        else if (code == kLcDown) cs.foc = kFocTabs;
        else if (code == kLcLeft) cs.foc = kFocKeyReset;
        else if (code == kLcRight) cs.foc = kFocKeyBack;
        else if (activate) press_row_button(cs.foc);
    }
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A click on an open list picks its row; its bottom margin keeps it open; anywhere else closes it.
void list_click(int cx, int cy) {
    const bool inside = cy >= cs.pop_y && cx >= cs.pop_x && cx < cs.pop_x + cs.pop_w &&
                        cy < cs.pop_y + kListRowH * cs.pop_n + kListMargin;
    if (inside) {
        int m = (cy - cs.pop_y - 2) / kListRowH;  // toward zero: the top two pixel rows are row 0
        if (m >= cs.pop_n) return;
        if (cs.pop == kPopActions) {
            vrc_ctl.pad_map[cs.pop_btn] = static_cast<uint8_t>(m);
        } else {
            set_device(cy - cs.pop_y <= 13 ? "" : controls_pad_name(m - 1));
        }
        save();
    }
    cs.pop = kPopNone;
}

void keyboard_click(int cx, int cy) {
    for (int r = 0; r < kKeyRows; ++r)
        for (int s = 0; s < kKeysPerRow; ++s) {
            int x0 = kKeyLeft + kKeyStepX * s, y0 = kKeyTop + kKeyStepY * r;
            if (in(cx, x0, x0 + kKeyW - 1) && in(cy, y0, y0 + kKeyH - 1)) {
                cs.foc = kFocFirstKey + kKeysPerRow * r + s;
                start_capture(cs.foc);
                return;
            }
        }
    row_click(kKeyRowButtons, cx, cy);
}

void controller_click(int cx, int cy) {
    if (in(cx, kDevLeft, kDevRight) && in(cy, kDevTop, kDevBottom)) {
        cs.foc = kFocDevice;
        open_device_list();
        return;
    }
    for (int b = 0; b < kPadButtons; ++b) {
        const PadSpot& g = kPadSpots[b];
        if (in(cx, g.x - g.hw - 1, g.x + g.hw + 1) && in(cy, g.y - g.hh - 1, g.y + g.hh + 1)) {
            open_action_list(b);
            return;
        }
    }
    for (int b = 0; b < kPadButtons; ++b) {
        const PadSpot& g = kPadSpots[b];
        bool x_in = g.side ? in(cx, kRightLabelLeft, kRightLabelRight) : in(cx, kLeftLabelLeft, kLeftLabelRight);
        int top = kLabelHitTop + kLabelStep * g.row;
        if (x_in && in(cy, top, top + kLabelHitH)) {
            open_action_list(b);
            return;
        }
    }
    row_click(kPadRowButtons, cx, cy);
}

// The navigation bits of a merged reading: A, B and the D-pad, with the stick past 0.6 as the D-pad.
uint32_t nav_bits(const PadState& p) {
    uint32_t bits = p.buttons & kNavButtons;
    if (p.y > kStickNav) bits |= 1u << kPadUp;
    if (p.y < -kStickNav) bits |= 1u << kPadDown;
    if (p.x < -kStickNav) bits |= 1u << kPadLeft;
    if (p.x > kStickNav) bits |= 1u << kPadRight;
    return bits;
}

// One navigation step from the pad's newly pressed bits.
void pad_nav(uint32_t fresh) {
    if (cs.wiz >= 0) return;
    if (cs.cap_a >= 0) {
        if (fresh >> kPadB & 1) cs.cap_a = -1;
        return;
    }
    static constexpr int kDirs[4] = {kPadUp, kPadDown, kPadLeft, kPadRight};
    for (int i = 0; i < 4; ++i)
        if (fresh >> kDirs[i] & 1) {
            controls_nav(kLcUp + i, 1);
            return;
        }
    if (fresh >> kPadA & 1) controls_nav(kLcEnter, 1);
    else if (fresh >> kPadB & 1) cs.pop = kPopNone;
}

// The wizard's reading of the chosen controller: it waits for every button to be released, then gives
// the step's action to the lowest button newly pressed.
void wizard_read(void) {
    uint32_t b = cs.live.buttons & kPadButtonBits;
    if (!cs.wiz_armed) {
        if (b == 0) cs.wiz_armed = 1;
    } else if (uint32_t fresh = b & ~cs.wiz_prev) {
        int d = 0;
        while (!(fresh >> d & 1)) ++d;
        vrc_ctl.pad_map[d] = static_cast<uint8_t>(cs.wiz);
        wizard_next();
    }
    cs.wiz_prev = b;
}

}  // namespace

int controls_pad_count(void) {
    int n = host() && host()->pad_count ? host()->pad_count() : 0;
    return n > 0 ? n : 0;
}

const char* controls_pad_name(int index) {
    const char* name = host() && host()->pad_name ? host()->pad_name(index) : nullptr;
    return name && name[0] ? name : "CONTROLLER";
}

int controls_current_pad(void) {
    if (!vrc_ctl.device[0]) return -1;
    int n = controls_pad_count();
    for (int i = 0; i < n; ++i) {
        // Compared as it would be stored, so that a name longer than the field still finds itself.
        char stored[sizeof vrc_ctl.device];
        snprintf(stored, sizeof stored, "%s", controls_pad_name(i));
        if (strcmp(stored, vrc_ctl.device) == 0) return i;
    }
    return -1;
}

void controls_reset(void) {
    cs.pop = kPopNone;
    cs.wiz = -1;
    cs.cap_a = -1;
}

void controls_open(void) {
    cs.tab = kTabController;
    cs.foc = controls_pad_count() > 0 ? kSideFocus.foc[0][0] : kFocDevice;
    controls_reset();
    // Whatever is held now (the D-pad or A that opened the screen) acts only once released and pressed
    // again: not as a new press, and not as a held direction repeating either.
    cs.nav_prev = ~0u;
    cs.nav_next = HUGE_VAL;
}

void controls_nav(int code, int from_pad) {
    const bool on_picture = cs.foc >= kFocFirstPad && cs.foc < kFocFirstPad + kPadButtons;
    if (from_pad && code != kLcEnter && cs.pop == kPopNone && cs.cap_a < 0 && cs.wiz < 0 && cs.tab == kTabController &&
        on_picture) {
        picture_move(code);
    } else if (cs.wiz >= 0) {
        if (code == kLcSpace) {
            if (cs.wiz != kActStart) wizard_next();  // START cannot be skipped
        } else if (code == kLcEsc) {
            memcpy(vrc_ctl.pad_map, cs.wiz_keep, sizeof vrc_ctl.pad_map);
            cs.wiz = -1;
        }
    } else if (cs.cap_a >= 0) {
        if (code == kLcEsc) cs.cap_a = -1;
    } else if (cs.pop != kPopNone) {
        if (code == kLcUp) cs.pop_cur = (cs.pop_cur + cs.pop_n - 1) % cs.pop_n;
        else if (code == kLcDown) cs.pop_cur = (cs.pop_cur + 1) % cs.pop_n;
        else if (code == kLcEsc) cs.pop = kPopNone;
        else if (code == kLcEnter || code == kLcSpace) pop_choose(cs.pop_cur);
    } else if (code == kLcTab) {
        cs.tab = 1 - cs.tab;
        cs.foc = kFocTabs;
    } else if (code == kLcEsc) {
        leave();
    } else if (cs.foc == kFocTabs && (code == kLcLeft || code == kLcRight)) {
        cs.tab = 1 - cs.tab;
    } else if (cs.tab == kTabController) {
        controller_tab(code);
    } else {
        keyboard_tab(code);
    }
}

void controls_click(int cx, int cy) {
    if (cs.wiz >= 0) return;
    cs.cap_a = -1;
    if (cs.pop != kPopNone) {
        list_click(cx, cy);
        return;
    }
    if (in(cy, kTabTop, kTabBottom)) {
        for (int tab : {kTabController, kTabKeyboard})
            if (in(cx, tab_left(tab), tab_right(tab))) {
                cs.tab = tab;
                cs.foc = kFocTabs;
            }
        return;
    }
    if (cs.tab == kTabKeyboard) keyboard_click(cx, cy);
    else controller_click(cx, cy);
}

void controls_pad_step(double now) {
    cs.live = PadState{};
    cs.live_ok = 0;
    const ControlsHost* h = host();
    if (!h) {
        cs.nav_prev = 0;
        return;
    }
    PadState merged{};
    if (h->pad_read && h->pad_read(-1, &merged)) {
        uint32_t bits = nav_bits(merged);
        uint32_t fresh = bits & ~cs.nav_prev;
        if (fresh & kNavDirs) {
            cs.nav_next = now + kRepeatFirst;
        } else if ((bits & kNavDirs) && now >= cs.nav_next) {
            fresh |= bits & kNavDirs;
            cs.nav_next = now + kRepeatNext;
        }
        cs.nav_prev = bits;
        pad_nav(fresh);
    } else {
        cs.nav_prev = 0;
    }
    const int index = vrc_ctl.device[0] ? controls_current_pad() : -1;
    const bool have_index = !vrc_ctl.device[0] || index >= 0;
    if (h->pad_read && have_index) cs.live_ok = h->pad_read(index, &cs.live) ? 1 : 0;
    if (!cs.live_ok) cs.live = PadState{};
    if (cs.wiz >= 0 && cs.live_ok) wizard_read();
}

int lc_wants_key(void) { return lc.page == 1 && cs.cap_a >= 0; }

void lc_raw_key(int vk) {
    // Codes the settings file cannot hold are not bound: a stored table with one would be refused whole.
    if (lc.page != 1 || cs.cap_a < 0 || vk < 0 || vk > 255) return;
    for (auto& row : vrc_ctl.keys)
        for (int32_t& key : row)
            if (key == vk) key = -1;
    vrc_ctl.keys[cs.cap_a][cs.cap_s] = vk;
    cs.cap_a = -1;
    save();
    draw_controls();
}

/*
 * Holds the live controls settings in vrc_ctl and turns them into each frame's input record. The
 * keyboard path asks a caller-supplied key test about each action row's keys. Each pad reading is
 * folded in by vrc_controls_apply_pad, which keeps per-slot stick-direction state between calls.
 * The pad map and key table round-trip through settings texts; each text is parsed whole into a
 * local copy, which replaces the live table only on success. vrc_controls_key_reset restores
 * whatever table vrc_controls_key_defaults last stored.
 */
#include "controls.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Until defaults are installed, every pad button is kActNone, the device name is empty and every
// key code is 0. The dead zone starts at 0.15 with a linear curve.
ControlsConfig vrc_ctl = {{0}, "", {{0}}, 0.15f, 1.0f};

const int32_t kDefaultKeys[kKeyRows][kKeysPerRow] = {
    {kVkLeft, 'A', -1, -1},      {kVkRight, 'D', -1, -1},  {kVkUp, 'Z', 'W', kVkControl},
    {kVkDown, 'X', 'S', -1},     {kVkSpace, kVkShift, -1, -1}, {kVkReturn, '1', -1, -1},
    {'5', 'C', -1, -1},          {'P', -1, -1, -1},
};

namespace {

constexpr const char* kButtonNames[kPadButtons] = {
    "A", "B", "X", "Y", "LEFT BUMPER", "RIGHT BUMPER", "LEFT TRIGGER", "RIGHT TRIGGER", "BACK", "START",
    "LEFT STICK CLICK", "RIGHT STICK CLICK", "D-PAD UP", "D-PAD DOWN", "D-PAD LEFT", "D-PAD RIGHT",
};
constexpr const char* kActionNames[kPadActions] = {
    "-", "ACCELERATE", "BRAKE", "TURBO", "STEER LEFT", "STEER RIGHT", "START", "COIN",
};
constexpr const char* kRowNames[kKeyRows] = {
    "STEER LEFT", "STEER RIGHT", "ACCELERATE", "BRAKE", "TURBO", "START", "COIN", "PAUSE",
};

// Indexed by button. A and the right trigger accelerate; B, X and the left trigger brake; Y and
// the right bumper give turbo; Back is coin and Start is start; D-pad left and right steer.
constexpr uint8_t kDefaultPadMap[kPadButtons] = {
    kActAccelerate, kActBrake, kActBrake, kActTurbo, kActNone, kActTurbo, kActBrake, kActAccelerate,
    kActCoin, kActStart, kActNone, kActNone, kActNone, kActNone, kActSteerLeft, kActSteerRight,
};

// Key codes a stored table may hold: -1 for an empty place, else a code the held-key table indexes.
constexpr long kKeyCodeMin = -1;
constexpr long kKeyCodeMax = 255;

// The stick as a D-pad: a direction comes on past 0.6 and goes off only at 0.35 or less, so a stick
// resting near a threshold does not flicker the menus.
constexpr float kStickOn = 0.6f;
constexpr float kStickOff = 0.35f;
constexpr float kTriggerFloor = 0.04f;  // trigger rest noise below this is no pedal

int32_t key_def[kKeyRows][kKeysPerRow];
// A direction that was on in the slot's last reading is tested against the lower off threshold,
// which gives the hysteresis.
uint8_t stick_dir[kPadSlots][4];  // up, down, left, right: on in the slot's last reading

bool is_arrow(int vk) { return vk >= kVkLeft && vk <= kVkDown; }
bool row_ok(int row) { return row >= 0 && row < kKeyRows; }

const char* name_of(const char* const* names, int count, int i) { return i >= 0 && i < count ? names[i] : "?"; }

// One base-10 number as strtol reads it (leading white space, a sign); false when nothing was read,
// the value overflowed or it lies outside lo..hi.
bool read_number(const char** p, long lo, long hi, long* value) {
    char* end;
    errno = 0;
    long v = strtol(*p, &end, 10);
    // errno is cleared first so that an ERANGE left by an earlier call is not taken for overflow.
    // On failure, *p and *value are left as they were.
    if (end == *p || errno == ERANGE || v < lo || v > hi) return false;
    *p = end;
    *value = v;
    return true;
}

// The stick's x through the dead zone and the response curve. A dead zone of 1 or more leaves no
// travel to steer with, and an exponent that is not positive would turn the dead zone's edge into
// infinity: the first gives no steering, the second a linear response.
float stick_steer(float x) {
    float d = vrc_ctl.deadzone;
    float a = fabsf(x);
    // The negated comparisons also send a NaN dead zone or a NaN x to 0.
    if (!(d < 1.0f) || !(a >= d)) return 0.0f;
    // Example: with dead zone 0.15 and x = 0.575, t = 0.425 / 0.85 = 0.5. A curve of 2 then gives
    // 0.25 and a curve of 1 gives 0.5.
    float t = (a - d) / (1.0f - d);
    // t passes 1 only when |x| is above 1.
    if (t > 1.0f) t = 1.0f;
    float curve = vrc_ctl.steer_curve;
    float s = curve > 0.0f && std::isfinite(curve) ? powf(t, curve) : t;
    return x < 0 ? -s : s;
}

}  // namespace

const char* vrc_button_name(int button) { return name_of(kButtonNames, kPadButtons, button); }
const char* vrc_action_name(int action) { return name_of(kActionNames, kPadActions, action); }
const char* vrc_key_action_name(int row) { return name_of(kRowNames, kKeyRows, row); }

void vrc_controls_pad_defaults(int swap_pedals) {
    memcpy(vrc_ctl.pad_map, kDefaultPadMap, sizeof vrc_ctl.pad_map);
    if (swap_pedals) {
        vrc_ctl.pad_map[kPadLeftTrigger] = kActAccelerate;
        vrc_ctl.pad_map[kPadRightTrigger] = kActBrake;
    }
}

void vrc_controls_pad_to_str(char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    // An entry is at most 4 characters (",255"). Starting one only while 5 bytes remain keeps any
    // number from being cut, so a small buffer just holds fewer entries.
    if (size < 5) return;
    int len = 0;
    for (int i = 0; i < kPadButtons && len < size - 4; ++i)
        len += snprintf(out + len, static_cast<size_t>(size - len), i ? ",%d" : "%d", vrc_ctl.pad_map[i]);
}

int vrc_controls_pad_from_str(const char* text) {
    if (!text || !text[0]) return 0;
    uint8_t map[kPadButtons];
    const char* p = text;
    for (int i = 0; i < kPadButtons; ++i) {
        long v;
        if (!read_number(&p, kActNone, kPadActions - 1, &v)) return 0;
        map[i] = static_cast<uint8_t>(v);
        while (*p == ',' || *p == ' ' || *p == '\t') ++p;
        // Text that ends before the 16th number fails. After the 16th, the rest is never looked
        // at.
        if (!*p && i != kPadButtons - 1) return 0;
    }
    memcpy(vrc_ctl.pad_map, map, sizeof map);
    return 1;
}

void vrc_controls_apply_pad(int slot, const PadState* pad, int menus, GameInput* in, float* steer, float* accel,
                            float* brake) {
    if (slot < 0 || slot >= kPadSlots) return;
    float s = stick_steer(pad->x);
    uint8_t* dir = stick_dir[slot];
    float th[4];
    // Example: with up already on, the next reading keeps it on while y > 0.35. From off, y must
    // pass 0.6.
    for (int i = 0; i < 4; ++i) th[i] = dir[i] ? kStickOff : kStickOn;
    dir[0] = pad->y > th[0];
    dir[1] = pad->y < -th[1];
    dir[2] = pad->x < -th[2];
    dir[3] = pad->x > th[3];
    const uint32_t b = pad->buttons;
    // These flags are only ever set here, so one pad can never clear what the keyboard or another
    // pad set.
    if ((b >> kPadUp & 1) || dir[0]) in->up = 1;
    if ((b >> kPadDown & 1) || dir[1]) in->down = 1;
    if ((b >> kPadLeft & 1) || dir[2]) in->left = 1;
    if ((b >> kPadRight & 1) || dir[3]) in->right = 1;

    float a = 0.0f, br = 0.0f;
    for (int i = 0; i < kPadButtons; ++i) {
        const bool held = b >> i & 1;
        const bool trigger = i == kPadLeftTrigger || i == kPadRightTrigger;
        float analog = i == kPadLeftTrigger ? pad->lt : i == kPadRightTrigger ? pad->rt : 0.0f;
        if (analog < kTriggerFloor) analog = 0.0f;
        switch (vrc_ctl.pad_map[i]) {
        case kActAccelerate:
            // A trigger gives its analog depth, and the deeper of the mapped triggers wins. A
            // digital button gives the full pedal.
            if (trigger) {
                if (analog > a) a = analog;
            } else if (held) {
                a = 1.0f;
                // A digital accelerate button also sets select, menus or not.
                in->select = 1;
            }
            break;
        case kActBrake:
            if (trigger) {
                if (analog > br) br = analog;
            } else if (held) {
                br = 1.0f;
            }
            break;
        case kActTurbo:
            if (held) in->turbo = 1;
            break;
        case kActSteerLeft:
            if (held) s = -1.0f;
            break;
        case kActSteerRight:
            if (held) s = 1.0f;
            break;
        case kActStart:
            if (held) in->start = 1;
            break;
        case kActCoin:
            if (held) in->coin = 1;
            break;
        default:
            break;
        }
    }
    if (menus && (b >> kPadA & 1)) in->select = 1;
    const int b_action = vrc_ctl.pad_map[kPadB];
    // Outside menus, B backs out only when it is mapped to nothing or to brake, so a B mapped to
    // another action does only that action.
    if ((b >> kPadB & 1) && (menus || b_action == kActNone || b_action == kActBrake)) in->back = 1;

    // Each pad only raises the values, so with several pads the strongest input wins. On equal
    // steering magnitude, the earlier pad's direction stays.
    if (fabsf(s) > fabsf(*steer)) *steer = s;
    if (a > *accel) *accel = a;
    if (br > *brake) *brake = br;
}

void vrc_controls_key_defaults(const int32_t keys[kKeyRows][kKeysPerRow]) {
    memcpy(key_def, keys, sizeof key_def);
    memcpy(vrc_ctl.keys, keys, sizeof vrc_ctl.keys);
}

void vrc_controls_key_reset(void) { memcpy(vrc_ctl.keys, key_def, sizeof vrc_ctl.keys); }

void vrc_controls_keys_to_str(char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
    // A row is at most 48 characters even with full-width 32-bit numbers. Starting one only while
    // 53 bytes remain means no row is cut mid-number.
    if (size < 53) return;
    int len = 0;
    for (int r = 0; r < kKeyRows && len < size - 52; ++r) {
        const int32_t* k = vrc_ctl.keys[r];
        len += snprintf(out + len, static_cast<size_t>(size - len), "%s%d,%d,%d,%d", r ? ";" : "", k[0], k[1],
                        k[2], k[3]);
    }
}

int vrc_controls_keys_from_str(const char* text) {
    if (!text || !text[0]) return 0;
    int32_t rows[kKeyRows][kKeysPerRow];
    int count = 0;
    const char* p = text;
    while (count < kKeyRows) {
        // Four codes as "%d,%d,%d,%d" reads them (white space before a number, none before a comma),
        // each a key code; whatever follows the fourth up to the next ';' is ignored.
        const char* q = p;
        for (int i = 0; i < kKeysPerRow; ++i) {
            long v;
            // The comma is checked before the number is read, and strtol skips blanks only before
            // a number. So "1 ,2" fails while "1, 2" reads.
            if ((i && *q++ != ',') || !read_number(&q, kKeyCodeMin, kKeyCodeMax, &v)) return 0;
            rows[count][i] = static_cast<int32_t>(v);
        }
        ++count;
        // The next ';' is searched from the row's start, so anything after the fourth code is
        // skipped. A trailing ';' with nothing after it ends the loop.
        const char* next = strchr(p, ';');
        if (!next || !next[1]) break;
        p = next + 1;
    }
    // Fewer than eight rows fail. Any text after the eighth row is never read.
    if (count != kKeyRows) return 0;
    memcpy(vrc_ctl.keys, rows, sizeof rows);
    return 1;
}

int vrc_key_action_down(int row, KeyTest held) {
    if (!row_ok(row)) return 0;
    for (int vk : vrc_ctl.keys[row])
        if (vk != -1 && held(vk)) return 1;
    return 0;
}

int vrc_key_is_action(int row, int vk) {
    if (!row_ok(row)) return 0;
    for (int k : vrc_ctl.keys[row])
        if (k == vk) return 1;
    return 0;
}

int act_key_not_arrow(int row, KeyTest held) {
    if (!row_ok(row)) return 0;
    for (int vk : vrc_ctl.keys[row])
        if (vk >= 0 && vk < 256 && !is_arrow(vk) && held(vk)) return 1;
    return 0;
}

float host_steer_ramp(float steer, int left, int right, double d) {
    // Holding both rows or neither steers back to the centre.
    float target = left == right ? 0.0f : (right ? 1.0f : -1.0f);
    float rate = target == 0.0f ? 6.0f : 3.5f;
    float step = static_cast<float>(rate * d);
    // Example: from 0 with right held and d = 0.1, the step is 0.35. From 0.9 the same step stops
    // at 1.0. On release from 0.35, the step is 0.6, so the value stops at 0 instead of reaching
    // -0.25.
    if (steer < target) return steer + step < target ? steer + step : target;
    if (steer > target) return steer - step > target ? steer - step : target;
    return steer;
}

void host_keyboard_input(GameInput* in, float* accel, float* brake, KeyTest held, int foreground, int menus,
                         int ctrl_held) {
    *accel = 0.0f;
    *brake = 0.0f;
    if (!foreground) return;
    if (menus) {
        in->up = held(kVkUp);
        in->down = held(kVkDown);
        in->left = held(kVkLeft);
        in->right = held(kVkRight);
        in->select = held(kVkSpace) || act_key_not_arrow(kRowAccelerate, held);
        in->back = held(kVkBack) || act_key_not_arrow(kRowBrake, held);
    }
    if (vrc_key_action_down(kRowAccelerate, held)) *accel = 1.0f;
    if (vrc_key_action_down(kRowBrake, held)) *brake = 1.0f;
    in->turbo = vrc_key_action_down(kRowTurbo, held);
    in->service2 = held(kVkF2);
    // When Ctrl is held but is not an accelerate key, coin, start and service3 stay untouched, so
    // Ctrl with a digit goes only to the development hotkeys.
    if (ctrl_held && !vrc_key_is_action(kRowAccelerate, kVkControl)) return;
    in->coin = vrc_key_action_down(kRowCoin, held);
    in->start = vrc_key_action_down(kRowStart, held);
    in->service3 = held('9');
}

int host_dev_hotkey(int vk, int ctrl_held, int enabled) {
    if (!enabled || !ctrl_held || vk < '0' || vk > '9') return -1;
    return vk - '0';
}

/*
 * Reads controllers from XInput slots and joystick devices, reached through PadSource and
 * ScanProbe tables. Each raw report becomes a PadState with sticks near -1..1, triggers 0..1 and
 * button bits, which is applied to the game input or merged. host_devices_build lists the devices
 * for choosing, and host_pads_frame reads only the chosen one while it answers and otherwise every
 * pad, rescanning now and then. The per-slot XInput cooldowns are file-wide and persist across
 * calls.
 */
#include "pads.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls.h"

namespace {

constexpr int kXinputCooldown = 120;  // reads of a silent slot answered 0 before XInput is asked again
constexpr int kChosenMissesMax = 30;  // failed reads of the chosen device before every pad is read
// Calls between rescans while the chosen device is absent or failing.
constexpr uint32_t kRescanFrames = 180;
// Both axes must fall below this magnitude before a joystick's stick is trusted.
constexpr float kCentred = 0.3f;
constexpr uint32_t kSonyVendor = 0x054C;
constexpr int kOemNameMax = 90;

// Zero-initialised per-slot countdowns, set by host_read_xinput when a slot fails to answer.
int g_pad_poll_cooldown[kXinputSlots];

struct XButton {
    uint16_t mask;
    int bit;
};
// XInput's button masks, each paired with the pad bit it sets.
constexpr XButton kXButtons[] = {
    {0x1000, kPadA},         {0x2000, kPadB},          {0x4000, kPadX},     {0x8000, kPadY},
    {0x0100, kPadLeftBumper}, {0x0200, kPadRightBumper}, {0x0020, kPadBack},  {0x0010, kPadStart},
    {0x0040, kPadLeftStick}, {0x0080, kPadRightStick},  {0x0001, kPadUp},    {0x0002, kPadDown},
    {0x0004, kPadLeft},      {0x0008, kPadRight},
};

// Joystick buttons 1..12 as pad buttons; the 0x054C maker's pads put their face buttons in another order.
constexpr int kJoyButtons[12] = {kPadA, kPadB, kPadX, kPadY, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int kJoyButtonsSony[12] = {kPadX, kPadA, kPadB, kPadY, 4, 5, 6, 7, 8, 9, 10, 11};

struct NamedKey {
    int vk;
    const char* name;
};
constexpr NamedKey kNamedKeys[] = {
    {37, "LEFT"},   {39, "RIGHT"},     {38, "UP"},    {40, "DOWN"},    {32, "SPACE"},   {13, "ENTER"},
    {16, "SHIFT"},  {17, "CTRL"},      {18, "ALT"},   {8, "BACKSPACE"}, {9, "TAB"},     {46, "DELETE"},
    {45, "INSERT"}, {36, "HOME"},      {35, "END"},   {33, "PAGE UP"}, {34, "PAGE DOWN"}, {20, "CAPS LOCK"},
};

// " (n)" after a name that an earlier entry already has, n the new entry's 1-based position.
void suffix_if_taken(HostDevice* list, int n) {
    char* name = list[n].name;
    for (int j = 0; j < n; ++j) {
        if (strcmp(list[j].name, name) != 0) continue;
        size_t len = strlen(name);
        // The suffix is the entry's 1-based position. Two entries named "PAD" at indexes 0 and 2
        // give "PAD" and "PAD (3)".
        snprintf(name + len, sizeof list[n].name - len, " (%d)", n + 1);
        return;
    }
}

float axis(uint32_t pos, uint32_t lo, uint32_t hi) {
    // Maps lo..hi onto -1..1 (lo gives -1, hi gives 1). The int64 subtraction keeps a position
    // below lo negative instead of wrapping.
    return static_cast<float>(static_cast<int64_t>(pos) - static_cast<int64_t>(lo)) / static_cast<float>(hi - lo) *
               2.0f -
           1.0f;
}

const HostDevice* find_device(const PadSource* src, const char* name) {
    for (int i = 0, n = src->count(); i < n; ++i) {
        const HostDevice* d = src->device(i);
        if (strcmp(d->name, name) == 0) return d;
    }
    return nullptr;
}

// Joysticks take slots 4 onward by index modulo 4, so ids 0 and 4 share a slot.
int joystick_slot(int index) { return 4 + index % 4; }

void read_every_pad(const PadSource* src, int menus, GameInput* in, float* steer, float* accel, float* brake) {
    PadState p;
    for (int slot = 0; slot < kXinputSlots; ++slot)
        if (src->read_xinput(slot, &p)) vrc_controls_apply_pad(slot, &p, menus, in, steer, accel, brake);
    for (int i = 0, n = src->count(); i < n; ++i) {
        const HostDevice* d = src->device(i);
        if (d->kind == kDevJoystick && src->read_dev(d, &p))
            vrc_controls_apply_pad(joystick_slot(d->index), &p, menus, in, steer, accel, brake);
    }
}

void read_chosen(const PadSource* src, PadPick* pick, const HostDevice* d, int menus, GameInput* in, float* steer,
                 float* accel, float* brake) {
    PadState p;
    if (!src->read_dev(d, &p)) {
        // Failed reads accumulate, and host_pads_frame stops trusting the device beyond
        // kChosenMissesMax. One good read clears the count.
        ++pick->misses;
        return;
    }
    pick->misses = 0;
    vrc_controls_apply_pad(d->kind * 4 + d->index % 4, &p, menus, in, steer, accel, brake);
}

}  // namespace

int host_devices_build(const ScanProbe* probe, HostDevice list[kMaxDevices]) {
    int n = 0;
    // Answering XInput slots come first, each named by its slot number.
    if (probe->xinput_answers)
        for (int slot = 0; slot < kXinputSlots; ++slot) {
            if (!probe->xinput_answers(slot)) continue;
            list[n].kind = kDevXinput;
            list[n].index = slot;
            snprintf(list[n].name, sizeof list[n].name, "XBOX CONTROLLER %d", slot + 1);
            ++n;
        }
    uint32_t skip[kMaxSkipIds];
    // The count is clamped to 0..kMaxSkipIds before the array is scanned.
    int nskip = probe->xinput_pad_ids(skip);
    if (nskip < 0) nskip = 0;
    if (nskip > kMaxSkipIds) nskip = kMaxSkipIds;
    unsigned joys = probe->joy_count();
    // Ids stop at the smaller of the reported joystick count and kJoyIds.
    int last = joys < static_cast<unsigned>(kJoyIds) ? static_cast<int>(joys) : kJoyIds;
    for (int id = 0; id < last && n < kMaxDevices; ++id) {
        unsigned mid, pid;
        if (!probe->joy_present(id, &mid, &pid)) continue;
        // The vendor goes in the high half and the product in the low half: mid 0x1234, pid 0x5678
        // gives 0x12345678. A joystick whose model is in the skip list is left out.
        uint32_t model = (mid & 0xFFFF) << 16 | (pid & 0xFFFF);
        bool xinput_pad = false;
        for (int i = 0; i < nskip; ++i) xinput_pad |= skip[i] == model;
        if (xinput_pad) continue;
        HostDevice* d = &list[n];
        d->kind = kDevJoystick;
        d->index = id;
        char oem[sizeof d->name];
        // The device's model name is used when the probe finds one, cut to 90 characters.
        // Otherwise the name is numbered by joystick id.
        if (probe->joy_model_name(mid, pid, oem, sizeof oem)) snprintf(d->name, sizeof d->name, "%.90s", oem);
        else snprintf(d->name, sizeof d->name, "GAME CONTROLLER %d", id + 1);
        suffix_if_taken(list, n);
        ++n;
    }
    return n;
}

const char* host_device_name(const HostDevice* list, int n, int index) {
    return index >= 0 && index < n ? list[index].name : "";
}

void host_pad_trigger_rule(PadState* pad) {
    float* value[2] = {&pad->lt, &pad->rt};
    const int bit[2] = {kPadLeftTrigger, kPadRightTrigger};
    for (int i = 0; i < 2; ++i) {
        // Keeps the bit and the analog value consistent. A pressed trigger bit raises the value to
        // 1, and a value above 0.5 sets the bit. lt 0.6 with the bit clear sets the bit and keeps
        // 0.6.
        if (pad->buttons >> bit[i] & 1) {
            if (*value[i] < 1.0f) *value[i] = 1.0f;
        } else if (*value[i] > 0.5f) {
            pad->buttons |= 1u << bit[i];
        }
    }
}

void host_pad_from_xinput(const XPad* x, PadState* out) {
    // Dividing by 32767 puts the stick in -1..1, with -32768 landing just below -1. Triggers of
    // 0..255 become 0..1.
    out->x = x->lx / 32767.0f;
    out->y = x->ly / 32767.0f;
    out->lt = x->lt / 255.0f;
    out->rt = x->rt / 255.0f;
    out->buttons = 0;
    for (const XButton& b : kXButtons)
        if (x->buttons & b.mask) out->buttons |= 1u << b.bit;
    host_pad_trigger_rule(out);
}

int host_read_xinput(int slot, PadState* out, XGetState get) {
    // The state is zeroed first, so every 0 return leaves an idle pad.
    memset(out, 0, sizeof *out);
    if (!get || slot < 0 || slot >= kXinputSlots) return 0;
    // A slot that failed is answered 0 for the next kXinputCooldown calls without asking XInput.
    if (g_pad_poll_cooldown[slot] > 0) {
        --g_pad_poll_cooldown[slot];
        return 0;
    }
    XPad x = {};
    if (get(static_cast<uint32_t>(slot), &x) != 0) {
        g_pad_poll_cooldown[slot] = kXinputCooldown;
        return 0;
    }
    host_pad_from_xinput(&x, out);
    return 1;
}

uint32_t host_pov_bits(uint32_t angle) {
    // Low 16 bits all set means a centred hat. Angles are hundredths of a degree: 4500 gives up
    // and right, while 9000 gives right alone because up ends at 6750.
    if ((angle & 0xFFFF) == 0xFFFF) return 0;
    // Overlapping 135-degree sectors: each diagonal of an eight-way hat gives its two directions.
    uint32_t a = angle % 36000;
    uint32_t bits = 0;
    if (a <= 6750 || a >= 29250) bits |= 1u << kPadUp;
    if (a >= 2250 && a <= 15750) bits |= 1u << kPadRight;
    if (a >= 11250 && a <= 24750) bits |= 1u << kPadDown;
    if (a >= 20250 && a <= 33750) bits |= 1u << kPadLeft;
    return bits;
}

void host_pad_from_joystick(const JoyRange* caps, const JoyPos* pos, uint8_t* centred, PadState* out) {
    memset(out, 0, sizeof *out);
    if (caps->xmax > caps->xmin) out->x = axis(pos->x, caps->xmin, caps->xmax);
    // Y is negated so that the low end of the range reads as up.
    if (caps->ymax > caps->ymin) out->y = -axis(pos->y, caps->ymin, caps->ymax);
    // A stick that reports a deflection before it was ever seen centred is likely an uncalibrated
    // axis or a pedal; it steers only once it has come to rest.
    if (fabsf(out->x) < kCentred && fabsf(out->y) < kCentred) *centred = 1;
    if (!*centred) out->x = out->y = 0.0f;
    // Devices from the vendor 0x054C use the table that reorders the face buttons.
    const int* map = caps->mid == kSonyVendor ? kJoyButtonsSony : kJoyButtons;
    for (int i = 0; i < 12; ++i)
        if (pos->buttons >> i & 1) out->buttons |= 1u << map[i];
    if (caps->has_pov) out->buttons |= host_pov_bits(pos->pov);
    host_pad_trigger_rule(out);
}

void host_pad_merge(PadState* out, const PadState* in) {
    out->buttons |= in->buttons;
    // The larger deflection wins by magnitude, so an out x of 0.2 merged with an in x of -0.7
    // gives -0.7. Buttons are ORed and triggers take the maximum.
    if (fabsf(in->x) > fabsf(out->x)) out->x = in->x;
    if (fabsf(in->y) > fabsf(out->y)) out->y = in->y;
    if (in->lt > out->lt) out->lt = in->lt;
    if (in->rt > out->rt) out->rt = in->rt;
}

// Merges every answering pad into one state. Returns 1 when at least one was read.
int host_pads_read_all(const PadSource* src, PadState* out) {
    memset(out, 0, sizeof *out);
    int any = 0;
    PadState p;
    for (int slot = 0; slot < kXinputSlots; ++slot)
        if (src->read_xinput(slot, &p)) {
            host_pad_merge(out, &p);
            any = 1;
        }
    for (int i = 0, n = src->count(); i < n; ++i) {
        const HostDevice* d = src->device(i);
        if (d->kind == kDevJoystick && src->read_dev(d, &p)) {
            host_pad_merge(out, &p);
            any = 1;
        }
    }
    return any;
}

void host_pads_frame(const PadSource* src, PadPick* pick, const char* device, int menus, GameInput* in,
                     float* steer, float* accel, float* brake) {
    if (device && device[0]) {
        const HostDevice* d = find_device(src, device);
        // The chosen device alone is read while it is listed and has failed no more than
        // kChosenMissesMax reads in a row.
        if (d && pick->misses <= kChosenMissesMax) {
            read_chosen(src, pick, d, menus, in, steer, accel, brake);
            return;
        }
        // Absent or failing: every pad plays meanwhile, and the list is rebuilt now and then in case
        // the chosen one came back.
        if (++pick->scan_div % kRescanFrames == 1) {
            src->scan(1);
            pick->misses = 0;
            d = find_device(src, device);
            if (d) {
                read_chosen(src, pick, d, menus, in, steer, accel, brake);
                return;
            }
        }
    }
    read_every_pad(src, menus, in, steer, accel, brake);
}

const char* host_key_name_text(int vk, char* buf, int size, KeySystemName system_name) {
    for (const NamedKey& k : kNamedKeys)
        if (k.vk == vk) return k.name;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) snprintf(buf, static_cast<size_t>(size), "%c", vk);
    else if (vk >= 96 && vk <= 105) snprintf(buf, static_cast<size_t>(size), "NUMPAD %d", vk - 96);
    else if (!system_name || system_name(vk, buf, size) <= 0) snprintf(buf, static_cast<size_t>(size), "KEY %d", vk);
    return buf;
}

int host_joy_oem_name(const char* data, uint32_t got, uint32_t cap, int is_string, char* name, int size) {
    if (!is_string || got < 2 || size <= 0) return 0;
    // The value's text ends at its terminator, or at the bytes read when the stored value has none.
    uint32_t n = got < cap ? got : cap;
    const void* nul = memchr(data, 0, n);
    int len = nul ? static_cast<int>(static_cast<const char*>(nul) - data) : static_cast<int>(n);
    if (len == 0) return 0;  // an empty name would read as "every controller" when chosen
    // At most kOemNameMax characters are copied, whatever the buffer size.
    snprintf(name, static_cast<size_t>(size), "%.*s", len < kOemNameMax ? len : kOemNameMax, data);
    return 1;
}

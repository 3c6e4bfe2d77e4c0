// The controller layer's rules, apart from the Windows calls that feed them: the device list with its
// names, XInput and joystick readings turned into PadState, the merged reading, the per-frame choice of
// which controllers to read, key names and the registry's joystick names.
#pragma once

#include <cstdint>

#include "board.h"
#include "controls_host.h"

// One entry of the controller list.
struct HostDevice {
    int32_t kind;   // kDevXinput or kDevJoystick
    int32_t index;  // the XInput slot 0..3 or the joystick id 0..15
    char name[96];  // display name
};
enum { kDevXinput, kDevJoystick };
constexpr int kMaxDevices = 12;
constexpr int kXinputSlots = 4;
constexpr int kJoyIds = 16;
constexpr int kMaxSkipIds = 16;
constexpr unsigned kRescanMs = 2000;  // the list is rebuilt at most this often unless forced

// The name of list entry index; "" outside 0..n-1.
const char* host_device_name(const HostDevice* list, int n, int index);

// What building the list asks of the system.
struct ScanProbe {
    int (*xinput_answers)(int slot);  // null when no XInput library was found
    // The ids (vendor << 16 | product) of XInput pads that raw input also lists; at most kMaxSkipIds.
    int (*xinput_pad_ids)(uint32_t* ids);
    unsigned (*joy_count)(void);
    // 1 when joystick id answers with its capabilities and a position, with its manufacturer and product.
    int (*joy_present)(int id, unsigned* mid, unsigned* pid);
    // 1 with the registry's display name of the model in name (at most 90 characters).
    int (*joy_model_name)(unsigned mid, unsigned pid, char* name, int size);
};

// Rebuilds the list from nothing: the XInput slots that answer, then the joysticks that are not an
// XInput pad seen a second time. A name met earlier in the list gets " (n)", n its 1-based position.
int host_devices_build(const ScanProbe* probe, HostDevice list[kMaxDevices]);

// The XInput pad record, as XInputGetState fills it.
struct XPad {
    uint16_t buttons;
    uint8_t lt, rt;
    int16_t lx, ly, rx, ry;
};
typedef uint32_t (*XGetState)(uint32_t slot, XPad* pad);  // 0 when the slot answered

// PadState's trigger rule: a set trigger bit lifts the value to 1, a value above 0.5 sets the bit.
void host_pad_trigger_rule(PadState* pad);
void host_pad_from_xinput(const XPad* x, PadState* out);
// Reads one slot; a slot that did not answer is left alone for its next 120 reads. get may be null
// (no XInput library). 1 when read; else 0 with out all zero.
int host_read_xinput(int slot, PadState* out, XGetState get);

// A joystick's kept capabilities and one position.
struct JoyRange {
    uint32_t xmin, xmax, ymin, ymax;
    int has_pov;
    uint32_t mid;  // manufacturer id
};
struct JoyPos {
    uint32_t x, y, buttons, pov;
};
// The D-pad bits of a hat angle in hundredths of a degree (0xFFFF in the low half: centred).
uint32_t host_pov_bits(uint32_t angle);
// One joystick reading; *centred latches once the stick has been near the centre, and until then the
// stick reads 0.
void host_pad_from_joystick(const JoyRange* caps, const JoyPos* pos, uint8_t* centred, PadState* out);

// Folds one successful reading into a merged one: buttons ORed, each axis the larger magnitude (ties
// keep the earlier), each trigger the larger value.
void host_pad_merge(PadState* out, const PadState* in);

// How the per-frame step and the merged reading reach the controllers.
struct PadSource {
    void (*scan)(int force);
    int (*count)(void);
    const HostDevice* (*device)(int index);
    int (*read_xinput)(int slot, PadState* out);
    int (*read_dev)(const HostDevice* device, PadState* out);
};

// Every XInput slot, then every listed joystick, merged; 1 when any was read, else 0 with out zero.
int host_pads_read_all(const PadSource* src, PadState* out);

// The per-frame step's memory: failed reads of the chosen device in a row, and frames in which it was
// absent or failing (counted over the whole run).
struct PadPick {
    int misses;
    uint32_t scan_div;
};
// Reads the chosen device alone while it answers (device not empty), else every controller, and
// applies each reading to the frame through the controls model.
void host_pads_frame(const PadSource* src, PadPick* pick, const char* device, int menus, GameInput* in,
                     float* steer, float* accel, float* brake);

// The system's name of a key: its length, 0 when it has none.
typedef int (*KeySystemName)(int vk, char* out, int size);
// A display name for a Windows virtual-key code: constant text, or text in buf (32 bytes).
const char* host_key_name_text(int vk, char* buf, int size, KeySystemName system_name);

// The registry's OEMName value as read into a buffer of cap bytes that reported got bytes (the value
// need not be terminated, and got may be the whole buffer): 1 with at most 90 characters of it in
// name, 0 when it is no usable text.
int host_joy_oem_name(const char* data, uint32_t got, uint32_t cap, int is_string, char* name, int size);

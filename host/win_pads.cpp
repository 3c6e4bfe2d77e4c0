// Controllers on Windows: XInput loaded at run time, raw input to tell XInput pads among the legacy
// joysticks, WinMM joysticks named from the registry, the per-frame pad step and the controls host
// table the launcher's controls screen calls.
#include <cstring>

#include "board.h"
#include "controls.h"
#include "pads.h"
#include "win_host.h"

#include <mmsystem.h>
#include <xinput.h>

// While this is 0, the next pads_read_frame forces a full device scan and sets it to 1. Setting it
// back to 0 asks for a fresh scan on the next frame.
BYTE g_dev_dirty;

namespace {

// Every function these types describe is looked up at run time, so the program still starts on a
// system where the library or export is missing.
typedef DWORD(WINAPI* XInputGetStateFn)(DWORD, XINPUT_STATE*);
typedef LONG(WINAPI* RegOpenKeyExFn)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
typedef LONG(WINAPI* RegQueryValueExFn)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI* RegCloseKeyFn)(HKEY);

// The build fails if the headers lay these records out in other sizes than the system calls fill
// in.
static_assert(sizeof(JOYCAPSA) == 404 && sizeof(JOYINFOEX) == 52, "the joystick records the system expects");
static_assert(sizeof(RAWINPUTDEVICELIST) == 16 && sizeof(RID_DEVICE_INFO) == 32, "the raw-input records");

// These are tried in this order, and the first one that exports XInputGetState is kept.
constexpr const char* kXinputLibraries[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};
// With more raw-input devices than this, xinput_pad_ids gives no ids at all.
constexpr int kRawDevicesMax = 256;

// This is null when no XInput library loaded. The XInput callbacks are then handed to the shared
// code as null.
XInputGetStateFn pXInputGetState;
HostDevice g_dev[kMaxDevices];
int g_ndev;
DWORD g_dev_scan_tick;  // 0: never scanned
bool g_dev_logged;

// The function pointer is copied bytewise instead of cast, and a null module gives null without
// calling GetProcAddress.
template <typename F>
F proc_as(HMODULE module, const char* name) {
    FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
    F f = nullptr;
    static_assert(sizeof proc == sizeof f, "function pointers of one size");
    memcpy(&f, &proc, sizeof f);
    return f;
}

// The state is zeroed first, so a slot that fails reads as all zero. The XInput result code goes
// back to the caller unchanged. This is only called while pXInputGetState is set.
uint32_t xinput_get(uint32_t slot, XPad* pad) {
    XINPUT_STATE s;
    memset(&s, 0, sizeof s);
    DWORD r = pXInputGetState(slot, &s);
    pad->buttons = s.Gamepad.wButtons;
    pad->lt = s.Gamepad.bLeftTrigger;
    pad->rt = s.Gamepad.bRightTrigger;
    pad->lx = s.Gamepad.sThumbLX;
    pad->ly = s.Gamepad.sThumbLY;
    pad->rx = s.Gamepad.sThumbRX;
    pad->ry = s.Gamepad.sThumbRY;
    return r;
}

int xinput_answers(int slot) {
    XINPUT_STATE s;
    memset(&s, 0, sizeof s);
    return pXInputGetState(static_cast<DWORD>(slot), &s) == ERROR_SUCCESS;
}

// Raw input names XInput pads with "IG_"; their ids mark the joysticks that are those pads again.
int xinput_pad_ids(uint32_t* ids) {
    UINT n = 0;
    // The first call only asks for the count; an error, zero devices or more than kRawDevicesMax
    // ends with no ids.
    if (GetRawInputDeviceList(nullptr, &n, sizeof(RAWINPUTDEVICELIST)) != 0 || n < 1 || n > kRawDevicesMax) return 0;
    RAWINPUTDEVICELIST list[kRawDevicesMax];
    UINT room = kRawDevicesMax;  // a device that came since the count still fits
    UINT got = GetRawInputDeviceList(list, &room, sizeof(RAWINPUTDEVICELIST));
    if (got == static_cast<UINT>(-1)) return 0;
    int count = 0;
    // Ids stop at kMaxSkipIds, even when more XInput pads are present.
    for (UINT i = 0; i < got && count < kMaxSkipIds; ++i) {
        if (list[i].dwType != RIM_TYPEHID) continue;
        char name[512];
        UINT size = sizeof name;
        if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICENAME, name, &size) == static_cast<UINT>(-1)) continue;
        // The name is terminated here even if the call filled the buffer to its end.
        name[sizeof name - 1] = 0;
        if (!strstr(name, "IG_")) continue;
        RID_DEVICE_INFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        size = sizeof info;
        if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == static_cast<UINT>(-1) ||
            info.dwType != RIM_TYPEHID)
            continue;
        // The vendor goes in the high 16 bits and the product in the low: vendor 0x1234 with
        // product 0x5678 gives 0x12345678.
        ids[count++] = info.hid.dwVendorId << 16 | (info.hid.dwProductId & 0xFFFF);
    }
    return count;
}

// This is the number of ids the joystick driver supports, not how many joysticks are connected.
unsigned joy_count(void) { return joyGetNumDevs(); }

// This returns 1 only when both the capabilities and a position read succeed. mid and pid are
// written only then.
int joy_present(int id, unsigned* mid, unsigned* pid) {
    JOYCAPSA caps;
    if (joyGetDevCapsA(static_cast<UINT_PTR>(id), &caps, sizeof caps) != JOYERR_NOERROR) return 0;
    JOYINFOEX pos;
    memset(&pos, 0, sizeof pos);
    pos.dwSize = sizeof pos;
    pos.dwFlags = JOY_RETURNBUTTONS;
    if (joyGetPosEx(static_cast<UINT>(id), &pos) != JOYERR_NOERROR) return 0;  // not connected
    *mid = caps.wMid;
    *pid = caps.wPid;
    return 1;
}

// The model's display name as the game-controller settings stored it.
int joy_model_name(unsigned mid, unsigned pid, char* name, int size) {
    // advapi32 is loaded once, on the first call, and kept. If any of the three lookups fails,
    // every later call returns 0.
    static bool tried;
    static HMODULE adv;
    static RegOpenKeyExFn ro;
    static RegQueryValueExFn rq;
    static RegCloseKeyFn rcl;
    if (!tried) {
        tried = true;
        adv = LoadLibraryA("advapi32.dll");
        ro = proc_as<RegOpenKeyExFn>(adv, "RegOpenKeyExA");
        rq = proc_as<RegQueryValueExFn>(adv, "RegQueryValueExA");
        rcl = proc_as<RegCloseKeyFn>(adv, "RegCloseKey");
    }
    if (!ro || !rq || !rcl) return 0;
    char path[160];
    // The ids are written as four upper-case hex digits: mid 0x1234 with pid 0xABCD gives
    // "VID_1234&PID_ABCD".
    snprintf(path, sizeof path,
             "System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\VID_%04X&PID_%04X",
             mid, pid);
    HKEY key;
    if (ro(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    char data[95];
    DWORD type = 0, got = sizeof data;
    // host_joy_oem_name gets the stored length, the buffer size and whether the value is REG_SZ,
    // and writes the result into name.
    int ok = rq(key, "OEMName", nullptr, &type, reinterpret_cast<BYTE*>(data), &got) == ERROR_SUCCESS &&
             host_joy_oem_name(data, got, sizeof data, type == REG_SZ, name, size);
    // The key is closed whether or not the query succeeded.
    rcl(key);
    return ok;
}

int read_xinput(int slot, PadState* out) { return host_read_xinput(slot, out, pXInputGetState ? xinput_get : nullptr); }

int read_winmm(int id, PadState* out) {
    // These are per-id caches that persist across calls: the capabilities fetched once per id, and
    // the centring state that host_pad_from_joystick keeps between reads.
    static JOYCAPSA caps[kJoyIds];
    static int have[kJoyIds];
    static uint8_t centred[kJoyIds];
    // out is cleared before any check, so every failing path returns a blank state.
    memset(out, 0, sizeof *out);
    if (id < 0 || id >= kJoyIds) return 0;
    if (!have[id]) {
        if (joyGetDevCapsA(static_cast<UINT_PTR>(id), &caps[id], sizeof caps[id]) != JOYERR_NOERROR) return 0;
        have[id] = 1;
    }
    JOYINFOEX pos;
    memset(&pos, 0, sizeof pos);
    pos.dwSize = sizeof pos;
    pos.dwFlags = JOY_RETURNALL;
    if (joyGetPosEx(static_cast<UINT>(id), &pos) != JOYERR_NOERROR) {
        have[id] = 0;  // fetched again when it answers: it may be another joystick by then
        return 0;
    }
    const JOYCAPSA& c = caps[id];
    JoyRange range = {c.wXmin, c.wXmax, c.wYmin, c.wYmax, (c.wCaps & JOYCAPS_HASPOV) != 0, c.wMid};
    JoyPos p = {pos.dwXpos, pos.dwYpos, pos.dwButtons, pos.dwPOV};
    host_pad_from_joystick(&range, &p, &centred[id], out);
    return 1;
}

int read_dev(const HostDevice* d, PadState* out) {
    if (d->kind == kDevXinput) return read_xinput(d->index, out);
    return read_winmm(d->index, out);
}

int list_count(void) { return g_ndev; }
const HostDevice* list_device(int index) { return &g_dev[index]; }

// This is the callback table through which the shared pad code scans, lists and reads this
// platform's devices.
const PadSource kSource = {devices_scan, list_count, list_device, read_xinput, read_dev};

// The list in the log whenever it changes, so that a player can see what the program found.
void log_devices(const HostDevice* before, int nbefore) {
    // The first call always logs. After that, a list with the same count and the same names in the
    // same order is not logged again.
    bool same = g_dev_logged && nbefore == g_ndev;
    for (int i = 0; same && i < g_ndev; ++i) same = strcmp(before[i].name, g_dev[i].name) == 0;
    if (same) return;
    g_dev_logged = true;
    // This leaves room for each name plus its ", " separator; snprintf cuts the text short rather
    // than overrun it.
    char line[kMaxDevices * (sizeof g_dev[0].name + 2)];
    line[0] = 0;
    for (int i = 0; i < g_ndev; ++i) {
        size_t len = strlen(line);
        snprintf(line + len, sizeof line - len, "%s%s", i ? ", " : "", g_dev[i].name);
    }
    vrc_diag("controllers: %s", g_ndev ? line : "none");
}

int key_system_name(int vk, char* out, int size) {
    if (vk < 0 || vk > 255) return 0;
    UINT scan = MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_VSC);
    if (!scan) return 0;
    // GetKeyNameTextA takes the scan code in bits 16 to 23: scan 0x1E is passed as 0x1E0000. The
    // result is the length copied, or 0.
    return GetKeyNameTextA(static_cast<LONG>(scan << 16), out, size);
}

int host_pad_count(void) {
    // The scan is rate-limited by kRescanMs, so calling this often does not rescan each time.
    devices_scan(0);
    return g_ndev;
}

const char* host_pad_name(int index) { return host_device_name(g_dev, g_ndev, index); }

const char* host_key_name(int vk) {
    // The returned text lives in this buffer and is overwritten by the next call.
    static char b[32];
    return host_key_name_text(vk, b, sizeof b, key_system_name);
}

}  // namespace

const ControlsHost g_controls_host = {host_pad_count, host_pad_name, host_pad_read, host_key_name, controls_save};

void pads_load_xinput(void) {
    for (const char* name : kXinputLibraries) {
        // Once a library has provided the function, the rest are not loaded. A library without the
        // export is freed; the one that has it stays loaded.
        if (pXInputGetState) break;
        HMODULE lib = LoadLibraryA(name);
        pXInputGetState = proc_as<XInputGetStateFn>(lib, "XInputGetState");
        if (pXInputGetState) vrc_diag("input: XInput from %s", name);
        else if (lib) FreeLibrary(lib);
    }
    if (!pXInputGetState) vrc_diag("input: no XInput library; pads are read as joysticks");
}

void devices_scan(int force) {
    DWORD tick = GetTickCount();
    // The unsigned subtraction survives the tick counter wrapping: a scan at 0xFFFFFFF0 followed
    // by tick 5 gives 21 ms.
    if (!force && g_dev_scan_tick && tick - g_dev_scan_tick < kRescanMs) return;
    // A tick of 0 is stored as 1, because 0 means never scanned.
    g_dev_scan_tick = tick ? tick : 1;
    HostDevice before[kMaxDevices];
    int nbefore = g_ndev;
    // The old list is kept so that log_devices can tell whether anything changed.
    memcpy(before, g_dev, sizeof before);
    ScanProbe probe = {pXInputGetState ? xinput_answers : nullptr, xinput_pad_ids, joy_count, joy_present,
                       joy_model_name};
    g_ndev = host_devices_build(&probe, g_dev);
    log_devices(before, nbefore);
}

int host_pad_read(int index, PadState* out) {
    // An index of -1 reads through the shared code across all devices in kSource. Other
    // out-of-range indexes return 0 without touching out.
    if (index == -1) return host_pads_read_all(&kSource, out);
    if (index < 0 || index >= g_ndev) return 0;
    return read_dev(&g_dev[index], out);
}

void pads_read_frame(int menus, GameInput* in, float* steer, float* accel, float* brake) {
    // The pad choice persists from frame to frame.
    static PadPick pick;
    if (!g_dev_dirty) {
        g_dev_dirty = 1;
        devices_scan(1);
    }
    host_pads_frame(&kSource, &pick, vrc_ctl.device, menus, in, steer, accel, brake);
}

// Each ini_set_str reports its own failure, so one value that cannot be written does not stop the
// others.
void controls_save(void) {
    char text[256];
    vrc_controls_pad_to_str(text, sizeof text);
    ini_set_str("pad", "actions", text);
    ini_set_str("pad", "device", vrc_ctl.device);
    vrc_controls_keys_to_str(text, sizeof text);
    ini_set_str("keys_windows", "keys", text);
}

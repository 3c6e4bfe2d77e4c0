// A stand-in for xinput1_4.dll in the end-to-end tests, never shipped: the pad scenario loads it
// through a DLL override from the test's own folder. XInputGetState answers from a text file that the
// test rewrites as it goes, one line per connected slot:
//     <slot 0..3> <button word, hexadecimal> <left trigger> <right trigger> <thumb x> <thumb y>
// A slot without a line is not connected. VELOCREST_TEST_PAD names the file; it is read again when
// 50 ms have passed since the last reading, so a state written by the test reaches the next frames.
#include <windows.h>
#include <xinput.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSlots = 4;
constexpr ULONGLONG kRereadMs = 50;

struct Slot {
    bool connected;
    XINPUT_GAMEPAD pad;
};

Slot g_slots[kSlots];
DWORD g_packet;
ULONGLONG g_read_at;
bool g_read;

void read_script(void) {
    ULONGLONG now = GetTickCount64();
    if (g_read && now - g_read_at < kRereadMs) return;
    g_read = true;
    g_read_at = now;
    Slot slots[kSlots];
    memset(slots, 0, sizeof slots);
    char path[1024];
    DWORD n = GetEnvironmentVariableA("VELOCREST_TEST_PAD", path, sizeof path);
    FILE* f = n && n < sizeof path ? fopen(path, "r") : nullptr;
    if (f) {
        char line[256];
        while (fgets(line, sizeof line, f)) {
            int slot, lt, rt, lx, ly;
            unsigned buttons;
            if (sscanf(line, "%d %x %d %d %d %d", &slot, &buttons, &lt, &rt, &lx, &ly) != 6 || slot < 0 ||
                slot >= kSlots)
                continue;
            Slot& s = slots[slot];
            s.connected = true;
            s.pad.wButtons = static_cast<WORD>(buttons);
            s.pad.bLeftTrigger = static_cast<BYTE>(lt);
            s.pad.bRightTrigger = static_cast<BYTE>(rt);
            s.pad.sThumbLX = static_cast<SHORT>(lx);
            s.pad.sThumbLY = static_cast<SHORT>(ly);
        }
        fclose(f);
    }
    if (memcmp(slots, g_slots, sizeof slots) != 0) {
        memcpy(g_slots, slots, sizeof slots);
        ++g_packet;
    }
}

}  // namespace

extern "C" DWORD WINAPI XInputGetState(DWORD slot, XINPUT_STATE* state) {
    if (slot >= kSlots || !state) return ERROR_BAD_ARGUMENTS;
    read_script();
    if (!g_slots[slot].connected) return ERROR_DEVICE_NOT_CONNECTED;
    state->dwPacketNumber = g_packet;
    state->Gamepad = g_slots[slot].pad;
    return ERROR_SUCCESS;
}

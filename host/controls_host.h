// What the launcher's controls screen may ask of the host about pads and keys: one pad reading, and
// the table of host functions it calls through.
#pragma once

#include <cstdint>

// One controller's reading. A trigger's button bit and its value agree: the bit is set whenever the
// value is above 0.5, and a set bit reports the value as at least 1.0.
struct PadState {
    float x;           // main stick, -1 full left .. +1 full right
    float y;           // +1 full up .. -1 full down
    float lt;          // left trigger, 0 released .. 1 fully pressed
    float rt;          // right trigger
    uint32_t buttons;  // bit n set while pad button n is held (numbers in controls.h)
};

struct ControlsHost {
    int (*pad_count)(void);                      // controllers listed now, 0..12 (rescans at most every 2 s)
    const char* (*pad_name)(int index);          // "" outside the list; valid until the next scan
    int (*pad_read)(int index, PadState* out);   // one listed controller, or -1 for all merged; 1 when read
    const char* (*key_name)(int vk);             // a display name for a Windows virtual-key code
    void (*save)(void);                          // writes the controls mapping to the settings file
};

// The host's one instance, handed to the launcher at start-up.
extern const ControlsHost g_controls_host;

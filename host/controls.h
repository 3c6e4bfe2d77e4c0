// The keyboard half of the controls model: which keys drive each keyboard action, the key table's
// settings text, and the keyboard's share of a frame's input record with the steering ramp.
#pragma once

#include <cstdint>

#include "board.h"

// Keyboard action rows.
enum {
    kRowSteerLeft, kRowSteerRight, kRowAccelerate, kRowBrake, kRowTurbo, kRowStart, kRowCoin, kRowPause,
    kKeyRows
};
constexpr int kKeysPerRow = 4;

// Windows virtual-key codes the input code names.
enum {
    kVkBack = 8, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkSpace = 32,
    kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkF2 = 0x71,
};

struct ControlsConfig {
    uint8_t pad_map[16];
    char device[128];
    int32_t keys[kKeyRows][kKeysPerRow];  // -1 marks an empty place
    float deadzone;
    float steer_curve;
};
extern ControlsConfig vrc_ctl;

// The key table start-up installs.
extern const int32_t kDefaultKeys[kKeyRows][kKeysPerRow];

typedef int (*KeyTest)(int vk);

void vrc_controls_key_defaults(const int32_t keys[kKeyRows][kKeysPerRow]);
void vrc_controls_key_reset(void);
// The settings text: rows "%d,%d,%d,%d" joined by ';'. Reading accepts exactly eight rows (a ninth is
// ignored) and replaces the table only then: 1, else 0 with the table unchanged.
void vrc_controls_keys_to_str(char* out, int size);
int vrc_controls_keys_from_str(const char* text);

int vrc_key_action_down(int row, KeyTest held);
int vrc_key_is_action(int row, int vk);
// Any held key of the row that is a real key below 256 and not an arrow.
int act_key_not_arrow(int row, KeyTest held);

// The keyboard's steering ramp: moves *steer towards the target of the held rows by 3.5 a second
// (6.0 a second back to the centre) over d seconds, without overshooting.
float host_steer_ramp(float steer, int left, int right, double d);

// The keyboard's part of one frame's record. Fills the menu flags (only with menus shown) and the
// button flags and returns the pedal values through accel and brake; out of the foreground no key
// counts. ctrl_held is the Ctrl key's own state, whatever it is mapped to.
void host_keyboard_input(GameInput* in, float* accel, float* brake, KeyTest held, int foreground, int menus,
                         int ctrl_held);

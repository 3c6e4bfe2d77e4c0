// The controls model: which pad button does which game action and which keys drive each keyboard
// action, their settings texts, and how the keyboard and each pad reading fill a frame's input record.
#pragma once

#include <cstdint>

#include "board.h"
#include "controls_host.h"

// Pad buttons: the bit numbers of PadState's button set and the indices of the pad map.
enum {
    kPadA, kPadB, kPadX, kPadY, kPadLeftBumper, kPadRightBumper, kPadLeftTrigger, kPadRightTrigger,
    kPadBack, kPadStart, kPadLeftStick, kPadRightStick, kPadUp, kPadDown, kPadLeft, kPadRight,
    kPadButtons
};

// Pad actions (numbered apart from the keyboard rows).
enum {
    kActNone, kActAccelerate, kActBrake, kActTurbo, kActSteerLeft, kActSteerRight, kActStart, kActCoin,
    kPadActions
};

// Stick-direction records: XInput slots 0..3, then joysticks 4 + (id mod 4).
constexpr int kPadSlots = 8;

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
    uint8_t pad_map[kPadButtons];  // the action of each pad button
    char device[128];              // the chosen controller's display name; empty reads every one
    int32_t keys[kKeyRows][kKeysPerRow];  // -1 marks an empty place
    float deadzone;                // stick dead zone, a fraction of full travel
    float steer_curve;             // exponent of the stick's steering response (1 linear)
};
extern ControlsConfig vrc_ctl;

// The key table start-up installs.
extern const int32_t kDefaultKeys[kKeyRows][kKeysPerRow];

typedef int (*KeyTest)(int vk);

// Display names; "?" outside their ranges.
const char* vrc_button_name(int button);
const char* vrc_action_name(int action);
const char* vrc_key_action_name(int row);

// The default pad map; swap_pedals makes the left trigger accelerate and the right one brake.
void vrc_controls_pad_defaults(int swap_pedals);
// The settings text: the 16 actions in button order joined by commas. Reading needs 16 numbers of
// 0..7 separated by commas or blanks (anything after the 16th is ignored) and replaces the map only
// then: 1, else 0 with the map unchanged.
void vrc_controls_pad_to_str(char* out, int size);
int vrc_controls_pad_from_str(const char* text);

// Folds one pad reading into the frame: sets flags of the record (never clears them), and takes the
// pad's steering into *steer when its magnitude is larger and its pedals into *accel and *brake when
// larger. menus is 1 while a menu is shown. A slot outside 0..7 is ignored.
void vrc_controls_apply_pad(int slot, const PadState* pad, int menus, GameInput* in, float* steer, float* accel,
                            float* brake);

void vrc_controls_key_defaults(const int32_t keys[kKeyRows][kKeysPerRow]);
void vrc_controls_key_reset(void);
// The settings text: rows "%d,%d,%d,%d" joined by ';'. Reading accepts exactly eight rows (a ninth is
// ignored) of codes -1..255 and replaces the table only then: 1, else 0 with the table unchanged.
void vrc_controls_keys_to_str(char* out, int size);
int vrc_controls_keys_from_str(const char* text);

// The row questions answer 0 for a row outside 0..7.
int vrc_key_action_down(int row, KeyTest held);
int vrc_key_is_action(int row, int vk);
// Any held key of the row that is a real key below 256 and not an arrow.
int act_key_not_arrow(int row, KeyTest held);

// The development hotkeys: Ctrl with "0".."7" selects Original Mode's development race (0 off), Ctrl+"8"
// and Ctrl+"9" its upgrade and money cheats. They answer only while `hotkeys` in `dev` is on: Ctrl
// accelerates by default, so in ordinary play Ctrl with the coin or start digit must stay a coin or a
// start. The digit's value, or -1 when the key is no development hotkey.
constexpr int kDevUpgrade = 8;
constexpr int kDevMoney = 9;
int host_dev_hotkey(int vk, int ctrl_held, int enabled);

// The keyboard's steering ramp: moves *steer towards the target of the held rows by 3.5 a second
// (6.0 a second back to the centre) over d seconds, without overshooting.
float host_steer_ramp(float steer, int left, int right, double d);

// The keyboard's part of one frame's record. Fills the menu flags (only with menus shown) and the
// button flags and returns the pedal values through accel and brake; out of the foreground no key
// counts. ctrl_held is the Ctrl key's own state, whatever it is mapped to.
void host_keyboard_input(GameInput* in, float* accel, float* brake, KeyTest held, int foreground, int menus,
                         int ctrl_held);

#include "controls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ControlsConfig vrc_ctl = {{0}, "", {{0}}, 0.15f, 1.0f};

const int32_t kDefaultKeys[kKeyRows][kKeysPerRow] = {
    {kVkLeft, 'A', -1, -1},      {kVkRight, 'D', -1, -1},  {kVkUp, 'Z', 'W', kVkControl},
    {kVkDown, 'X', 'S', -1},     {kVkSpace, kVkShift, -1, -1}, {kVkReturn, '1', -1, -1},
    {'5', 'C', -1, -1},          {'P', -1, -1, -1},
};

namespace {

int32_t key_def[kKeyRows][kKeysPerRow];

bool is_arrow(int vk) { return vk >= kVkLeft && vk <= kVkDown; }

}  // namespace

void vrc_controls_key_defaults(const int32_t keys[kKeyRows][kKeysPerRow]) {
    memcpy(key_def, keys, sizeof key_def);
    memcpy(vrc_ctl.keys, keys, sizeof vrc_ctl.keys);
}

void vrc_controls_key_reset(void) { memcpy(vrc_ctl.keys, key_def, sizeof vrc_ctl.keys); }

void vrc_controls_keys_to_str(char* out, int size) {
    if (size <= 0) return;
    out[0] = 0;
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
        int k[4];
        if (sscanf(p, "%d,%d,%d,%d", &k[0], &k[1], &k[2], &k[3]) != 4) return 0;
        for (int i = 0; i < 4; ++i) rows[count][i] = k[i];
        ++count;
        const char* next = strchr(p, ';');
        if (!next || !next[1]) break;
        p = next + 1;
    }
    if (count != kKeyRows) return 0;
    memcpy(vrc_ctl.keys, rows, sizeof rows);
    return 1;
}

int vrc_key_action_down(int row, KeyTest held) {
    for (int vk : vrc_ctl.keys[row])
        if (vk != -1 && held(vk)) return 1;
    return 0;
}

int vrc_key_is_action(int row, int vk) {
    for (int k : vrc_ctl.keys[row])
        if (k == vk) return 1;
    return 0;
}

int act_key_not_arrow(int row, KeyTest held) {
    for (int vk : vrc_ctl.keys[row])
        if (vk >= 0 && vk < 256 && !is_arrow(vk) && held(vk)) return 1;
    return 0;
}

float host_steer_ramp(float steer, int left, int right, double d) {
    float target = left == right ? 0.0f : (right ? 1.0f : -1.0f);
    float rate = target == 0.0f ? 6.0f : 3.5f;
    float step = static_cast<float>(rate * d);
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
    if (ctrl_held && !vrc_key_is_action(kRowAccelerate, kVkControl)) return;
    in->coin = vrc_key_action_down(kRowCoin, held);
    in->start = vrc_key_action_down(kRowStart, held);
    in->service3 = held('9');
}

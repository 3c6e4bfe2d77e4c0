/*
 * Provides the Original Mode hooks as a script-driven double: each hook answers from the global
 * nd_script, and the frame and pause hooks also append a named entry to nd_script.log. Tests then
 * compare the log with the expected call order. The sound hooks count their calls instead, the
 * steering hook records the stick value it received, and nd_enabled starts at 1.
 */
#include "nd_double.h"

#include "original.h"
#include "video.h"

NdScript nd_script;
int nd_enabled = 1;

namespace {
void note(const std::string& s) { nd_script.log.push_back(s); }
}  // namespace

int nd_frozen(void) {
    note("frozen");
    return nd_script.frozen;
}

void nd_pre_frame(void) { note("pre " + std::to_string(vrc_frame_no)); }

void nd_post_frame(void) { note("post " + std::to_string(vrc_frame_no)); }

int nd_extra_frames(void) {
    note("extra");
    return nd_script.extra;
}

void nd_compose(uint32_t* fb, int width) {
    note("compose " + std::to_string(width));
    // The compose mark on pixel 0 lets the tests see whether composing happened, and over which
    // picture.
    fb[0] = 0xC0C0C0;
}

void nd_filter_input(GameInput* input) {
    note("filter");
    if (nd_script.filter_coin) {
        input->coin = 1;
        input->steer = 0.0f;
    }
}

int nd_steer_adc(float steer, int* out) {
    nd_script.steer_seen = steer;
    // The output byte is written only when the script handles steering, and the return value tells
    // the board whether to use it.
    if (nd_script.steer_handled) *out = nd_script.steer_byte;
    return nd_script.steer_handled;
}

int vrc_nd_pause_allowed(void) { return nd_script.pause_allowed; }

void nd_pause_reset(void) { note("pause reset"); }

int nd_pause_menu(uint32_t* fb, int width, int tick, const GameInput* input, int* music, int*, const char* display) {
    note("menu " + std::to_string(width) + " " + std::to_string(tick) + (input ? " input" : " no input"));
    nd_script.menu_input = input;
    nd_script.menu_display = display;
    // The menu stamps the tick into pixel 1, so tick 7 gives 0xEEEE07. Only a call with input
    // returns the scripted result.
    fb[1] = 0xEEEE00u + static_cast<uint32_t>(tick);
    if (nd_script.menu_music >= 0) *music = nd_script.menu_music;
    return input ? nd_script.menu_result : 0;
}

int vrc_nd_route_sound(int command) {
    nd_script.routed.push_back(command);
    // With route_xor at 0, every command passes through unchanged but is still recorded.
    return command ^ nd_script.route_xor;
}

int vrc_nd_preview(void) {
    ++nd_script.preview_calls;
    return nd_script.preview;
}

int vrc_nd_audio_mode(void) { return nd_script.audio_mode; }

int nd_mute(void) {
    ++nd_script.mute_calls;
    return nd_script.mute;
}

// A scripted Original Mode for the board's tests: answers as told and logs every call in order.
#pragma once

#include <string>
#include <vector>

#include "board.h"

struct NdScript {
    int frozen = 0;
    int extra = 0;
    int steer_handled = 0;   // nd_steer_adc's result
    int steer_byte = 0x80;
    int pause_allowed = 0;
    int menu_result = 0;
    int menu_music = -1;     // when not negative, the menu sets the music level to this
    int filter_coin = 0;     // nd_filter_input presses coin and centres the steering when set
    float steer_seen = 0.0f;
    const GameInput* menu_input = nullptr;
    std::string menu_display;
    std::vector<std::string> log;
    // Sound: the routing replaces a command by command ^ route_xor and records what it was given.
    int route_xor = 0;
    std::vector<int> routed;
    int preview = 0;
    int audio_mode = 0;
    int mute = 0;
    int preview_calls = 0;
    int mute_calls = 0;
};

extern NdScript nd_script;

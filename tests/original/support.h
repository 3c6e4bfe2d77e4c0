// What the Original Mode tests share: the idle arcade (arcade.h), a scripted console emulation in place
// of the real one, and a mode reset between tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arcade.h"
#include "novadeck/nd_capture.h"

// The console emulation as the tests script it.
struct NovadeckFake {
    int course_available = 0;
    int course_laps = 3;
    int info_ok = 1;
    int install_ok = 1;
    std::vector<int> installs;
    int uninstalls = 0;
    int snapshot = 0;
    std::vector<uint32_t> lap_longs = std::vector<uint32_t>(8, 0);  // console RAM 0xC864 + 8i
    int boot_ok = 1;
    int boots = 0;
    int sound_ready = 0;
    std::vector<int> commands;
    int shutdowns = 0;
    int resyncs = 0;
    int stops = 0;
};
extern NovadeckFake nd_fake;
extern NdGfx fake_gfx;            // ndgfx points here when a test says the capture succeeded
void fake_capture(bool ok, int rom_size);

// Every piece of mode state back to start-up, with the save file at path.
void reset_mode(int enhancements, int steering, const std::string& save_path);


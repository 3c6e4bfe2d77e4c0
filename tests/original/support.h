// What the Original Mode tests share: a board whose two 68000s only idle, the arcade RAM the mode
// reads and writes, a scripted console emulation in place of the real one, and a mode reset between tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "novadeck/nd_capture.h"

// Loads two idle 68000 programs into a fresh board and resets it; false (with a test failure) otherwise.
bool boot_idle_board();

// The arcade's work RAMs as 68000 addresses, big-endian.
uint8_t main8(uint32_t address);
uint16_t main16(uint32_t address);
uint8_t sub8(uint32_t address);
uint16_t sub16(uint32_t address);
uint32_t sub32(uint32_t address);
void put_main8(uint32_t address, uint8_t value);
void put_main16(uint32_t address, uint16_t value);
void put_sub8(uint32_t address, uint8_t value);
void put_sub16(uint32_t address, uint16_t value);
void put_sub32(uint32_t address, uint32_t value);

// The arcade's state as the mode sees it: players active and the sub program's game state.
void arcade_state(int player, int game_state);
// The arcade's menu (or initials entry) ran in the frame just emulated; far in the past otherwise.
void menu_ran(bool ran);
void entry_ran(bool ran);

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

// A file's whole contents; empty when it cannot be read.
std::string read_file(const std::string& path);
std::string test_file(const std::string& suffix);

// What the Original Mode tests and the live game's tests share of the arcade: a board whose two 68000s
// only idle, the arcade RAM the mode reads and writes, test files, and what the mode told the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A file's whole contents; empty when it cannot be read.
std::string read_file(const std::string& path);
// A file of the running test's own, beside the build (ORIGINAL_TEST_TMP).
std::string test_file(const std::string& suffix);

// A notice of Original Mode to the player about one of the player's files.
struct Told {
    bool read;           // a file that could not be read, else one that could not be saved
    std::string what;
    std::string path;
    std::string reason;
    std::string kept;    // where an unreadable file was moved aside; "" when it could not be
};
// Installs a recorder of the notices in vrc_nd_notices and empties it.
void record_notices(void);
extern std::vector<Told> told;

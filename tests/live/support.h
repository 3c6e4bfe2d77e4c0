// What the live game's tests share: the toy console game (programs/live_game.s of the console tests)
// with its timing words, a console capture that lends it as the console ROM, and the console's pad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The toy's timing words at ROM 0x600 (see live_game.s).
struct ToyTiming {
    uint16_t stuck = 0;        // not 0: the title never starts
    uint16_t laps = 5;         // frames into 0x11 when the rival lap table fills
    uint16_t to_racing = 8;    // frames into 0x11 when 0x14 follows
    uint16_t to_after = 40;    // frames into 0x14 when 0x18 follows
    uint16_t result = 30;      // frames into 0x1C when the game leaves it
    uint16_t back = 0x25;      // and goes to this state
    uint16_t song = 0x86;      // the song sent on entering the menu
};

// Makes ndgfx a completed capture whose ROM image is the toy with this timing; false (with a test
// failure) when the assembled toy cannot be read.
bool use_toy(const ToyTiming& timing = ToyTiming());
// Takes ndgfx away again.
void drop_toy(void);

// The toy's own RAM (offsets into console work RAM).
namespace toy {
constexpr unsigned kGotTime = 0x0100;   // the result's time long as received
constexpr unsigned kGotCond = 0x0104;   // its six condition words
constexpr unsigned kGotFlags = 0x0110;  // its two flag words
constexpr unsigned kRaces = 0x0114;
constexpr unsigned kWins = 0x0116;
constexpr unsigned kChosen = 0xB606;
constexpr unsigned kMoney = 0xB638;
}  // namespace toy

// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> file_bytes(const std::string& path);
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

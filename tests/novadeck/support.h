// The console machine in the tests: assembled programs, a machine booted on the board's bus
// functions with nd_bus installed, the video chip's ports, pictures and golden files, and the
// recording double of the console sound driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "novadeck/nd_machine.h"

namespace ndt {

// An assembled console program (programs/*.s); empty when missing.
std::vector<uint8_t> program(const std::string& name);
// A program that spins with interrupts masked off; every exception returns.
std::vector<uint8_t> idle_program(void);

// Lends the image to the machine (kept until the next boot), installs nd_bus and powers on.
void boot(const std::vector<uint8_t>& image);
// Clears vrc_alt_bus and withdraws the ROM.
void stop(void);

// The video chip through the 68000 bus functions.
void ctrl(unsigned word);
void data(unsigned word);
unsigned read_data(void);
unsigned status(void);
void set_reg(int number, int value);
// Two-word commands: write (or read) VRAM, CRAM or VSRAM from the address on.
void vram_write(unsigned address);
void cram_write(unsigned address);
void vsram_write(unsigned address);
void vram_read(unsigned address);

inline uint16_t vram16(unsigned a) { return static_cast<uint16_t>(nd_machine.vram[a & 0xFFFF] << 8 | nd_machine.vram[(a + 1) & 0xFFFF]); }
inline uint16_t ram16(unsigned a) { return static_cast<uint16_t>(nd_machine.ram[a & 0xFFFF] << 8 | nd_machine.ram[(a + 1) & 0xFFFF]); }
inline void put_vram16(unsigned a, unsigned w)
{
    nd_machine.vram[a & 0xFFFF] = static_cast<uint8_t>(w >> 8);
    nd_machine.vram[(a + 1) & 0xFFFF] = static_cast<uint8_t>(w);
}
inline void put_ram16(unsigned a, unsigned w)
{
    nd_machine.ram[a & 0xFFFF] = static_cast<uint8_t>(w >> 8);
    nd_machine.ram[(a + 1) & 0xFFFF] = static_cast<uint8_t>(w);
}

// The last drawn frame as 0x00RRGGBB.
std::vector<uint32_t> picture(void);
// Writes the picture beside the build and compares it with the reviewed golden file of that name.
::testing::AssertionResult matches_golden(const std::string& name, const std::vector<uint32_t>& pixels);

// The synthetic console game (programs/capture_game.s): a whole 512 KB image with the ROM tables at the
// addresses the capture and the course conversion read, and the tables the tests read it by.
std::vector<uint8_t> console_game(void);
constexpr uint32_t kGamePalMenu = 0x11000;    // 64 colour words of the menus
constexpr uint32_t kGamePalRace = 0x11100;    // 64 colour words per race
constexpr uint32_t kGameHudRows = 0x11500;    // the window's name table rows 0-4, 64 entries each
constexpr uint32_t kGameHudTiles = 0x12C00;   // three tiles of the race display
constexpr uint32_t kGameBlankMode = 0x1FFFE;  // a mode shown with the display off
inline uint16_t be16_at(const std::vector<uint8_t>& image, uint32_t a) { return static_cast<uint16_t>(image[a] << 8 | image[a + 1]); }
inline void put_be16_at(std::vector<uint8_t>* image, uint32_t a, unsigned v)
{
    (*image)[a] = static_cast<uint8_t>(v >> 8);
    (*image)[a + 1] = static_cast<uint8_t>(v);
}
inline void put_be32_at(std::vector<uint8_t>* image, uint32_t a, uint32_t v)
{
    put_be16_at(image, a, v >> 16);
    put_be16_at(image, a + 2, v & 0xFFFF);
}
// The ROM's CRC-32 (by zlib), for the checks' test value.
uint32_t crc_of(const std::vector<uint8_t>& image);
// Writes the bytes to a file of the test's temporary folder; returns its path.
std::string temp_file(const std::string& name, const std::vector<uint8_t>& bytes);

// The console sound driver's double: answers `ready` and records each call.
struct SoundLog {
    int ready = 0;
    std::vector<std::string> calls;
};
extern SoundLog sound_log;

}  // namespace ndt

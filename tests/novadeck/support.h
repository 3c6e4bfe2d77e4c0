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

// The console sound driver's double: answers `ready` and records each call.
struct SoundLog {
    int ready = 0;
    std::vector<std::string> calls;
};
extern SoundLog sound_log;

}  // namespace ndt

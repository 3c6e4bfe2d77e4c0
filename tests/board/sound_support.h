// The sound board's tests: a reset board with a Z80 program from sound_programs/ in its sound ROM,
// a scripted Original Mode, and a console sound driver that marks what it adds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// What vrc_audio handed to the console sound driver; the driver adds kConsoleMark to every sample.
struct ConsoleCalls {
    int calls = 0;
    int n = 0;
    int rate = 0;
    int level = 0;
};
extern ConsoleCalls console_calls;
constexpr int kConsoleMark = 7;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the assembled program into the sound ROM (the rest of the 64 KB reads 0).
    static void load_z80(const std::string& name);
    // Runs the sound board for the given number of Z80 cycles past the present.
    static void run_for(double cycles);
    // The main CPU's output register 0x0020: bit 0 set releases the Z80, clear holds it.
    static void set_z80_running(bool run);
    // Z80 RAM byte at a Z80 address 0xF800-0xFFFF, and the little-endian word there.
    static uint8_t& ram(uint16_t address);
    static uint16_t ram_word(uint16_t address);
    // The PCM chip's left or right output at a sample of the current frame, in units of the voice sum.
    static int pcm_out(int side, int index);
    // Empties the current frame's buffers, as a frame start does.
    static void restart_buffers();
};

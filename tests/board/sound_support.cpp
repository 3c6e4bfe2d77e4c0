/*
 * Holds the shared pieces of the sound board tests: a console sound driver stub and the SoundTest
 * fixture's helpers. The stub records the arguments of its last call and shifts every sample it is
 * given, so a test can see that the driver's output reached the mix. SetUp first puts the Original
 * Mode script, console record, debug mix, sound levels and music back to a fixed state and only
 * then boots the two 68000 test programs, so each test starts from the same board. The helpers
 * reach the board's shared memory M and its Z80 clock directly, with no copy in between.
 */
#include "sound_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "music.h"
#include "nd_double.h"
#include "novadeck/nd_sound.h"
#include "original.h"
#include "programs.h"
#include "sound.h"

ConsoleCalls console_calls;

// Counts the call and keeps its last arguments. Each 32-bit frame holds a left sample in the low
// half and a right sample in the high half, and kConsoleMark is added to each half. The sum is
// cast back to 16 bits, so it wraps instead of saturating: a left sample of -1 becomes 6.
void ndsnd_add(uint32_t* frames, int n, int rate, int level) {
    ++console_calls.calls;
    console_calls.n = n;
    console_calls.rate = rate;
    console_calls.level = level;
    for (int i = 0; i < n; ++i) {
        const auto left = static_cast<int16_t>(frames[i] & 0xFFFF);
        const auto right = static_cast<int16_t>(frames[i] >> 16);
        frames[i] = static_cast<uint16_t>(left + kConsoleMark) |
                    static_cast<uint32_t>(static_cast<uint16_t>(right + kConsoleMark)) << 16;
    }
}

void SoundTest::SetUp() {
    nd_script = NdScript{};
    nd_enabled = 0;
    console_calls = ConsoleCalls{};
    vrc_debug_mix = 0;
    vrc_set_sound_levels(10, 10);
    vrc_music_stop();
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    cur = 0;
}

void SoundTest::TearDown() {
    vrc_music_stop();
    vrc_debug_mix = 0;
    nd_enabled = 0;
}

void SoundTest::load_z80(const std::string& name) {
    const std::string path = std::string(SOUND_PROGRAM_DIR) + "/" + name + ".bin";
    std::vector<uint8_t> image;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
        std::fclose(f);
    }
    ASSERT_FALSE(image.empty()) << path;
    ASSERT_LE(image.size(), 0x8000u);
    // The whole 64 KB is cleared before the copy, so a shorter program never leaves bytes from the
    // previous one behind in the sound ROM.
    std::memset(M + mem::kSoundProgram, 0, 0x10000);
    std::memcpy(M + mem::kSoundProgram, image.data(), image.size());
}

void SoundTest::run_for(double cycles) { z_run_until(static_cast<double>(z_clock) + cycles); }

void SoundTest::set_z80_running(bool run) {
    cur = 0;
    m68k_write_memory_8(0x140021, run ? 0x01 : 0x00);
}

// Only the low 11 bits of the address are kept, so the 2 KB of Z80 RAM repeats through the mapped
// range: 0xF805 reaches offset 5 and 0xFFFF reaches 0x7FF.
uint8_t& SoundTest::ram(uint16_t address) { return M[mem::kZ80Ram + (address & 0x7FF)]; }

// The address+1 read goes through ram() too, so a word at 0xFFFF takes its high byte from offset 0
// of the RAM.
uint16_t SoundTest::ram_word(uint16_t address) {
    return static_cast<uint16_t>(ram(address) | ram(static_cast<uint16_t>(address + 1)) << 8);
}

int SoundTest::pcm_out(int side, int index) {
    const float v = (side ? pc_r : pc_l)[index];
    // The float sample is scaled by 32768 and rounded. For example, volume 127 on sample value 50
    // comes back as the integer 6350.
    return static_cast<int>(std::lround(v * 32768.0f));
}

// Resetting both counts makes the next PCM and YM2151 samples land at index 1 and up, as a frame
// start does. The values already in the buffers are left as they are.
void SoundTest::restart_buffers() {
    ym_n = 0;
    pc_n = 0;
}

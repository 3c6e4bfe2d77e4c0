// Seams for tests and tools: a ROM table of their own, program images without a ROM set, a look at
// every CPU time slice, and the parts of a frame for benchmarks to time.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kRomRows = 25;

// Loads use these names and checksums instead of the configured ones; null (either) goes back to
// the configured table. Sizes, roles and placement stay the board's.
void vrc_romset_override(const char* const names[kRomRows], const uint32_t crcs[kRomRows]);

// Builds the memory block from two program images (at most 0x40000 bytes each, the rest of each
// program region 0xFF) with empty graphics, sound and sample ROMs. 0, or -1 with a message.
int vrc_load_images(const uint8_t* main_program, size_t main_size, const uint8_t* sub_program, size_t sub_size,
                    char* msg, int msg_size);

// Called before each time slice that runs, with the CPU, the scan line and the whole cycles given.
extern void (*vrc_slice_probe)(int cpu, int line, int cycles);

// The parts of a frame: each begins (begin 1) and ends (begin 0) with a call of vrc_part_probe, when
// set. The sound board's catch-ups for the command latch begin and end inside the main CPU's part.
// Inside the sound board's part, its bus (the Z80's accesses to the chips and ports) is a part, and
// inside that or at the end of a catch-up the YM2151's and the PCM chip's work are parts of their own:
// what remains of the sound board's part is the Z80's.
enum { kPartMainCpu, kPartSubCpu, kPartSound, kPartVideo, kPartSoundBus, kPartYm2151, kPartPcm, kPartCount };
extern void (*vrc_part_probe)(int part, int begin);

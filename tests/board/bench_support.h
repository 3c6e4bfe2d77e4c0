// What the board's benchmarks share: reading their inputs, the sound board set to work by a driver, and
// the sound board's two chips timed on their own, from the state the running board left them in.
#pragma once

#include <cstdint>
#include <vector>

// A whole file; empty when it cannot be read.
std::vector<uint8_t> bench_read_file(const char* path);

// Puts the Z80 driver into the sound ROM and tones into the PCM sample ROM, and lets the Z80 run without
// the main CPU's release. False, with the reason on standard error, when the driver does not fit.
bool bench_start_sound(const std::vector<uint8_t>& driver);

// Milliseconds the YM2151 takes for `clocks` clocks, run on a copy of the chip (the board's chip is left
// as it was).
double bench_ym2151_alone(long clocks);

// Milliseconds the PCM chip takes for `frames` frames of ticks (66,606 Z80 cycles each), run on the
// board's own chip with the YM2151's clock held back; afterwards every sound clock continues from there.
double bench_pcm_alone(int frames);

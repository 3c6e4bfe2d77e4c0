// What the board's benchmarks share: reading their inputs, the sound board set to work by a driver, the
// board's parts timed as they run inside it, and the YM2151 timed on its own, from the state the running
// board left it in.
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

// Times the board's parts (vrc_part_probe) from bench_parts_begin to bench_parts_end: each stretch
// between two probes is charged to the innermost part open (kPartCount: none), less what a probe itself
// takes, measured once beforehand, so the parts add up to about what the board takes untimed. seconds
// receives kPartCount + 1 figures.
void bench_parts_begin();
void bench_parts_end(double* seconds);

// The machine of the 68000 throughput workload: the image at 0 in a flat 24-bit space, work RAM at
// 0x100000-0x10FFFF and the checksum port at 0x200000; everything else reads as the image or 0.
// Supplies the core's bus functions. Shared by the interpreter's and the translated code's benchmarks.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kBenchChecksumAddress = 0x200000;
constexpr uint32_t kBenchExpectedChecksum = 0x15748B7E;

// Reads a workload image; false with the reason on standard error.
bool bench_read_image(const char* path, std::vector<uint8_t>* image);

// Clears the machine, puts the image in place and lets the core fetch from it directly.
void bench_load(const std::vector<uint8_t>& image);

uint32_t bench_checksum(void);

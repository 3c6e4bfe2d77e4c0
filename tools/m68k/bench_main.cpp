// Throughput of the 68000 core on a fixed workload: the image runs from reset until it executes
// STOP; prints the emulated clock rate (median over the runs), the cycles of one run and the
// checksum the workload leaves at 0x200000. Exits non-zero when the checksum is wrong.
//
// Usage: m68k_bench [--runs N] <bench.bin>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "m68k.h"

namespace {

constexpr uint32_t kSpace = 0x1000000;
constexpr uint32_t kRamStart = 0x100000;
constexpr uint32_t kRamSize = 0x10000;
constexpr uint32_t kChecksumAddress = 0x200000;
constexpr uint32_t kExpectedChecksum = 0x15748B7E;
constexpr int kSlice = 100000;
constexpr long long kCycleLimit = 2000000000LL;  // a runaway image stops here

// The whole 24-bit space, with room for a long read at the last address; the core masks
// addresses to 24 bits, so the bus indexes directly. Only the RAM and the checksum port keep
// what is written: everything else reads as the image or 0.
uint8_t memory[kSpace + 4];

inline bool writable(uint32_t address)
{
    return address - kRamStart < kRamSize || (address & ~3u) == kChecksumAddress;
}

}  // namespace

// Big-endian loads and stores as single host accesses.
unsigned int m68k_read_memory_8(unsigned int address)
{
    return memory[address];
}

unsigned int m68k_read_memory_16(unsigned int address)
{
    uint16_t v;
    std::memcpy(&v, memory + address, 2);
    return __builtin_bswap16(v);
}

unsigned int m68k_read_memory_32(unsigned int address)
{
    uint32_t v;
    std::memcpy(&v, memory + address, 4);
    return __builtin_bswap32(v);
}

void m68k_write_memory_8(unsigned int address, unsigned int value)
{
    if (writable(address))
        memory[address] = static_cast<uint8_t>(value);
}

void m68k_write_memory_16(unsigned int address, unsigned int value)
{
    if (!writable(address))
        return;
    const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
    std::memcpy(memory + address, &v, 2);
}

void m68k_write_memory_32(unsigned int address, unsigned int value)
{
    if (!writable(address))
        return;
    const uint32_t v = __builtin_bswap32(value);
    std::memcpy(memory + address, &v, 4);
}

namespace {

struct RunResult {
    long long cycles;
    double seconds;
    uint32_t checksum;
};

RunResult run_once(const std::vector<uint8_t>& image)
{
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, image.data(), image.size());
    m68k_pulse_reset();
    RunResult r{0, 0.0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    while (!m68ki_cpu.stopped && r.cycles < kCycleLimit)
        r.cycles += m68k_execute(kSlice);
    const auto t1 = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.checksum = m68k_read_memory_32(kChecksumAddress);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            path = argv[i];
    }
    if (!path || runs < 1) {
        std::fprintf(stderr, "usage: m68k_bench [--runs N] bench.bin\n");
        return 2;
    }
    std::vector<uint8_t> image;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && image.size() < kRamStart)
        image.insert(image.end(), buf, buf + n);
    std::fclose(f);
    if (image.empty() || image.size() > kRamStart) {
        std::fprintf(stderr, "%s: not a workload image (size %zu)\n", path, image.size());
        return 1;
    }

    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    std::vector<double> mhz, ms;
    RunResult last{0, 0.0, 0};
    for (int i = 0; i < runs; i++) {
        last = run_once(image);
        mhz.push_back(last.cycles / last.seconds / 1e6);
        ms.push_back(last.seconds * 1e3);
        if (runs > 1)
            std::printf("run %d: %.1f emulated MHz, %.1f ms\n", i + 1, mhz.back(), ms.back());
    }
    std::sort(mhz.begin(), mhz.end());
    std::sort(ms.begin(), ms.end());
    std::printf("emulated MHz: %.1f (median of %d run%s)\n", mhz[mhz.size() / 2], runs,
                runs == 1 ? "" : "s");
    std::printf("host time per run: %.1f ms (median), fastest run %.1f emulated MHz\n",
                ms[ms.size() / 2], mhz.back());
    std::printf("cycles: %lld\n", last.cycles);
    std::printf("checksum: 0x%08X (%s)\n", last.checksum,
                last.checksum == kExpectedChecksum ? "correct" : "WRONG, expected 0x15748B7E");
    return last.checksum == kExpectedChecksum && m68ki_cpu.stopped ? 0 : 1;
}

// The 68000 throughput workload run interpreted and through its translated routines, in slices of one
// scan line as the board gives them: emulated MHz of each and their ratio, measured in one run.
#include "m68k.h"
#include "runtime.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr uint32_t kSpace = 0x1000000;
constexpr int kSlice = 635;  // 68000 cycles of one scan line
constexpr uint32_t kExpected = 0x15748B7E;

std::vector<uint8_t> image;
uint8_t* mem;

uint32_t read32(uint32_t a)
{
    return static_cast<uint32_t>(mem[a]) << 24 | mem[a + 1] << 16 | mem[a + 2] << 8 | mem[a + 3];
}

struct Result {
    double mhz;
    uint32_t checksum;
};

Result run(bool translated)
{
    std::memset(mem, 0, kSpace);
    std::memcpy(mem, image.data(), std::min<size_t>(image.size(), kSpace));
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_pulse_reset();
    if (translated) {
        char msg[128];
        if (rc_init(msg, sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return {0, 0};
        }
    }
    uint64_t cycles = 0;
    auto start = std::chrono::steady_clock::now();
    while (!m68ki_cpu.stopped) {
        if (translated)
            rc_execute(0, kSlice);
        else
            m68k_execute(kSlice);
        cycles += static_cast<uint64_t>(m68ki_initial_cycles - m68ki_remaining_cycles);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {cycles / seconds / 1e6, read32(0x200000)};
}

}  // namespace

unsigned int m68k_read_memory_8(unsigned int a) { return mem[a & (kSpace - 1)]; }
unsigned int m68k_read_memory_16(unsigned int a)
{
    a &= kSpace - 1;
    return static_cast<unsigned>(mem[a] << 8 | mem[(a + 1) & (kSpace - 1)]);
}
unsigned int m68k_read_memory_32(unsigned int a) { return m68k_read_memory_16(a) << 16 | m68k_read_memory_16(a + 2); }
void m68k_write_memory_8(unsigned int a, unsigned int v) { mem[a & (kSpace - 1)] = static_cast<uint8_t>(v); }
void m68k_write_memory_16(unsigned int a, unsigned int v)
{
    m68k_write_memory_8(a, v >> 8);
    m68k_write_memory_8(a + 1, v);
}
void m68k_write_memory_32(unsigned int a, unsigned int v)
{
    m68k_write_memory_16(a, v >> 16);
    m68k_write_memory_16(a + 2, v);
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s bench.bin [runs]\n", argv[0]);
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<uint8_t> memory(kSpace);
    mem = memory.data();

    std::vector<double> mhz[2];
    for (int k = 0; k < runs; ++k) {
        for (int translated = 0; translated < 2; ++translated) {
            Result r = run(translated != 0);
            if (r.checksum != kExpected) {
                std::printf("%s checksum %08X, expected %08X\n", translated ? "translated" : "interpreted",
                            r.checksum, kExpected);
                return 1;
            }
            mhz[translated].push_back(r.mhz);
        }
    }
    for (auto& v : mhz)
        std::sort(v.begin(), v.end());
    double interpreted = mhz[0][mhz[0].size() / 2], translated = mhz[1][mhz[1].size() / 2];
    std::printf("slices of %d cycles, median of %d runs, checksum %08X\n", kSlice, runs, kExpected);
    std::printf("interpreted: %.0f emulated MHz\n", interpreted);
    std::printf("translated:  %.0f emulated MHz\n", translated);
    std::printf("ratio translated/interpreted: %.2f\n", translated / interpreted);
    return 0;
}

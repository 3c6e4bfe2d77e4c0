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

#include "bench_bus.h"
#include "m68k.h"

namespace {

constexpr int kSlice = 100000;
constexpr long long kCycleLimit = 2000000000LL;  // a runaway image stops here

}  // namespace

namespace {

struct RunResult {
    long long cycles;
    double seconds;
    uint32_t checksum;
};

RunResult run_once(const std::vector<uint8_t>& image)
{
    bench_load(image);
    m68k_pulse_reset();
    RunResult r{0, 0.0, 0};
    const auto t0 = std::chrono::steady_clock::now();
    while (!m68ki_cpu.stopped && r.cycles < kCycleLimit)
        r.cycles += m68k_execute(kSlice);
    const auto t1 = std::chrono::steady_clock::now();
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.checksum = bench_checksum();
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
    if (!bench_read_image(path, &image))
        return 1;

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
                last.checksum == kBenchExpectedChecksum ? "correct" : "WRONG, expected 0x15748B7E");
    return last.checksum == kBenchExpectedChecksum && m68ki_cpu.stopped ? 0 : 1;
}

// The 68000 throughput workload run interpreted and through its translated routines, in slices of one
// scan line as the board gives them: emulated MHz of each and their ratio, measured in one run on the
// thread's processor time.
#include "../bench_clock.h"
#include "bench_bus.h"
#include "m68k.h"
#include "runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int slice_cycles = 635;  // 68000 cycles of one scan line unless the command line says otherwise

std::vector<uint8_t> image;

struct Result {
    double mhz;
    uint32_t checksum;
};

Result run(bool translated)
{
    bench_load(image);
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
    const double start = bench_thread_seconds();
    while (!m68ki_cpu.stopped) {
        if (translated)
            rc_execute(0, slice_cycles);
        else
            m68k_execute(slice_cycles);
        cycles += static_cast<uint64_t>(m68ki_initial_cycles - m68ki_remaining_cycles);
    }
    const double seconds = bench_thread_seconds() - start;
    return {cycles / seconds / 1e6, bench_checksum()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s bench.bin [runs [slice cycles]]\n", argv[0]);
        return 2;
    }
    if (!bench_read_image(argv[1], &image))
        return 1;
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 3)
        slice_cycles = std::max(1, std::atoi(argv[3]));

    std::vector<double> mhz[2];
    for (int k = 0; k < runs; ++k) {
        for (int translated = 0; translated < 2; ++translated) {
            Result r = run(translated != 0);
            if (r.checksum != kBenchExpectedChecksum) {
                std::printf("%s checksum %08X, expected %08X\n", translated ? "translated" : "interpreted",
                            r.checksum, kBenchExpectedChecksum);
                return 1;
            }
            mhz[translated].push_back(r.mhz);
        }
    }
    for (auto& v : mhz)
        std::sort(v.begin(), v.end());
    double interpreted = mhz[0][mhz[0].size() / 2], translated = mhz[1][mhz[1].size() / 2];
    std::printf("slices of %d cycles, median of %d runs, checksum %08X\n", slice_cycles, runs, kBenchExpectedChecksum);
    std::printf("interpreted: %.0f emulated MHz\n", interpreted);
    std::printf("translated:  %.0f emulated MHz\n", translated);
    std::printf("ratio translated/interpreted: %.2f\n", translated / interpreted);
    return 0;
}

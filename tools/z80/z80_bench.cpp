// Speed of the Z80 core: runs zexdoc for a fixed number of clock cycles and prints emulated MHz.
//   z80_bench [file.com] [cycles]
#include "z80_testkit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : VRC_Z80_TESTDATA "/zexdoc.com";
    uint64_t budget = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000000000ull;
    Z80CpmRun run;
    char err[256];
    auto t0 = std::chrono::steady_clock::now();
    if (!z80cpm_run(path, budget, 0, &run, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("z80 core: %llu cycles of %s in %.3f s = %.1f emulated MHz\n",
                static_cast<unsigned long long>(run.cycles), path, secs, static_cast<double>(run.cycles) / secs / 1e6);
    return 0;
}

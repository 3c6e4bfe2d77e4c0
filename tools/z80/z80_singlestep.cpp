// Runs the single-instruction reference cases through the Z80 core and prints the share that match:
// everything but MEMPTR, and MEMPTR on its own.
//   z80_singlestep [case file] [failures to list] [MEMPTR differences to list]
#include "z80_testkit.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : VRC_Z80_TESTDATA "/singlestep.txt";
    int show = argc > 2 ? std::atoi(argv[2]) : 20;
    int show_wz = argc > 3 ? std::atoi(argv[3]) : 0;
    std::vector<Z80SsCase> cases;
    char err[256];
    if (!z80ss_load(path, &cases, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    Z80SsSummary s = z80ss_run_all(cases, show, show_wz);
    std::printf("cases %zu\n", s.cases);
    std::printf("state match (registers, memory, ports, cycles): %zu = %.3f%%\n", s.state_ok,
                100.0 * static_cast<double>(s.state_ok) / static_cast<double>(s.cases));
    std::printf("MEMPTR (wz) match: %zu = %.3f%%\n", s.wz_ok,
                100.0 * static_cast<double>(s.wz_ok) / static_cast<double>(s.cases));
    return 0;
}

// Runs the single-instruction reference cases through the core and prints, per instruction group
// and in total, the share of cases whose state matches and whose state and cycle count match.
//
// Usage: m68k_singlestep [--fails N] [--only NAME] <directory of reference .txt files>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "m68k.h"
#include "testkit.h"

int main(int argc, char** argv)
{
    int fails = 0;
    const char* only = nullptr;
    const char* dir = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--fails") && i + 1 < argc)
            fails = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            dir = argv[i];
    }
    if (!dir) {
        std::fprintf(stderr, "usage: m68k_singlestep [--fails N] [--only NAME] DIR\n");
        return 2;
    }
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    SsTotals all{0, 0, 0, 0};
    // stopPC: entered STOPs that differ only in the recorded PC (see SsTotals::stop_pc_only).
    std::printf("%-22s %6s %8s %9s %7s\n", "group", "cases", "state%", "+cycles%", "stopPC");
    for (const std::string& path : ss_list_files(dir)) {
        const std::string name = path.substr(path.find_last_of("/\\") + 1);
        if (only && name.find(only) == std::string::npos)
            continue;
        SsTotals t;
        char err[256];
        if (!ss_run_file(path.c_str(), &t, fails, err, sizeof err)) {
            std::fprintf(stderr, "%s\n", err);
            return 1;
        }
        std::printf("%-22s %6d %8.2f %9.2f %7d\n", name.c_str(), t.cases, 100.0 * t.state_ok / t.cases,
                    100.0 * t.cycles_ok / t.cases, t.stop_pc_only);
        all.cases += t.cases;
        all.state_ok += t.state_ok;
        all.cycles_ok += t.cycles_ok;
        all.stop_pc_only += t.stop_pc_only;
    }
    if (all.cases == 0) {
        std::fprintf(stderr, "no reference cases found in %s\n", dir);
        return 1;
    }
    std::printf("%-22s %6d %8.2f %9.2f %7d\n", "TOTAL", all.cases, 100.0 * all.state_ok / all.cases,
                100.0 * all.cycles_ok / all.cases, all.stop_pc_only);
    return 0;
}

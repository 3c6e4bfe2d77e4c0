// Runs a CP/M instruction exerciser (zexdoc.com, zexall.com) to its end and prints its output.
// Exits with 0 only when it finished, printed "Tests complete" and reported no "ERROR".
//   z80_zex [--all-groups] <file.com>
// --all-groups also runs the test groups that the file carries but its group table leaves out.
#include "z80_testkit.h"

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int options = Z80CPM_ECHO;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--all-groups") == 0) {
        options |= Z80CPM_ALL_GROUPS;
        arg++;
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: z80_zex [--all-groups] <file.com>\n");
        return 2;
    }
    Z80CpmRun run;
    char err[256];
    auto t0 = std::chrono::steady_clock::now();
    // A complete run is about 46.7 billion cycles; the budget only stops a runaway.
    if (!z80cpm_run(argv[arg], 200000000000ull, options, &run, err, sizeof err)) {
        std::fprintf(stderr, "%s\n", err);
        return 2;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bool complete = run.output.find("Tests complete") != std::string::npos;
    bool error = run.output.find("ERROR") != std::string::npos;
    std::printf("\n%llu cycles in %.1f s (%.0f emulated MHz)\n", static_cast<unsigned long long>(run.cycles), secs,
                static_cast<double>(run.cycles) / secs / 1e6);
    if (!run.finished) std::printf("did not finish within the cycle budget\n");
    return run.finished && complete && !error ? 0 : 1;
}

// Harnesses for checking the Z80 core: single-instruction reference cases and CP/M programs (the
// instruction exercisers). Used by the Z80 tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- single-instruction cases ----

// Register values in the case files' order: pc sp a f b c d e h l ix iy af' bc' de' hl' i r iff1 iff2 im wz.
enum { Z80SS_F = 3, Z80SS_WZ = 21, Z80SS_NREGS = 22 };

struct Z80SsMem {
    uint16_t address;
    uint8_t value;
};

struct Z80SsPort {
    uint16_t port;
    uint8_t value;
    char dir;  // 'r' or 'w'
};

struct Z80SsCase {
    std::string name;
    uint16_t before[Z80SS_NREGS];
    uint16_t after[Z80SS_NREGS];
    std::vector<Z80SsMem> mem_before, mem_after;
    std::vector<Z80SsPort> ports;
    uint32_t cycles;
};

struct Z80SsResult {
    bool state_ok;     // registers but MEMPTR, memory, port traffic and cycles
    bool flags_ok;     // the F register
    bool rest_ok;      // everything state_ok covers except F
    bool wz_ok;        // MEMPTR
    int differences;   // how many values differ, MEMPTR not counted
    char detail[256];  // the first difference, when there is one
};

// Reads a case file; false with a message in err when it cannot be read or is malformed.
bool z80ss_load(const char* path, std::vector<Z80SsCase>* cases, char* err, size_t errlen);

// Runs one case: sets the state, executes one z80_step and compares. With read_pages, every page of
// the case's memory is mapped for reads (writes still go through the callback, which records them).
void z80ss_run(const Z80SsCase& c, Z80SsResult* result, bool read_pages = false);

struct Z80SsSummary {
    size_t cases, state_ok, wz_ok;
};

// Runs every case; prints the names of up to `show` failing cases (with their first difference) and
// of up to `show_wz` cases whose MEMPTR differs to stdout.
Z80SsSummary z80ss_run_all(const std::vector<Z80SsCase>& cases, int show, int show_wz);

// ---- CP/M programs ----

struct Z80CpmRun {
    uint64_t cycles;     // clock cycles executed
    bool finished;       // the program jumped to 0x0000 within the budget
    std::string output;  // what it printed through the BDOS
};

enum {
    Z80CPM_ECHO = 1,        // print the program's output to stdout as it appears
    Z80CPM_ALL_GROUPS = 2,  // instruction exercisers: run every test group the file carries, also those
                            // its table leaves out
};

// Loads a .com file at 0x0100 with a BDOS stub at 0x0005 (functions 2 and 9) and runs it until it
// jumps to 0x0000 or `max_cycles` have run. False with a message in err when the file cannot be read
// (or, with Z80CPM_ALL_GROUPS, is not an exerciser).
bool z80cpm_run(const char* path, uint64_t max_cycles, int options, Z80CpmRun* run, char* err, size_t errlen);

// A two-CPU test bench that runs 68000 programs either interpreted or through their translated routines,
// slice by slice as the frame scheduler does, and records the machine state after every slice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OracleSlice {
    int cpu;        // 0 or 1
    int cycles;
    int irq_level;  // set on irq_cpu before the slice; -1 leaves the levels alone
    int irq_cpu;
};

struct CpuSnapshot {
    uint32_t regs[21];  // D0-D7, A0-A7, PC, SR, (unused), USP, ISP
    uint32_t stopped;
    int remaining;      // cycles left (or overshoot) when the slice ended
    uint64_t ram_hash;
};

struct OracleState {
    CpuSnapshot cpu[2];
};

// Loads the images (program address space from 0) of both CPUs; an empty image leaves that CPU idle.
void oracle_load(const std::vector<uint8_t>& main_image, const std::vector<uint8_t>& sub_image);

// A word written into the main CPU's memory before the slice at an index, in every run alike.
struct OraclePatch {
    size_t before_slice;
    uint32_t address;
    uint16_t word;
};

// Runs the schedule from reset. translated selects the runtime; otherwise the interpreter. With
// fetch_window the core fetches instruction words straight from each CPU's memory, without the bus.
std::vector<OracleState> oracle_run(const std::vector<OracleSlice>& schedule, bool translated,
                                    const std::vector<OraclePatch>& patches = {}, bool fetch_window = false);

// A schedule of random slice lengths with random interrupt levels raised and dropped between slices.
std::vector<OracleSlice> oracle_random_schedule(uint32_t seed, int slices, bool two_cpus,
                                                const std::vector<int>& levels);

// Human-readable difference of two states, empty when equal.
std::string oracle_diff(const OracleState& a, const OracleState& b);

// Reads a file whole; empty on failure.
std::vector<uint8_t> oracle_read_file(const std::string& path);

// Bytes of a CPU's memory, for checks of a program's results.
uint32_t oracle_read32(int cpu, uint32_t address);

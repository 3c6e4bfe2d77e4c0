/*
 * A two-CPU 68000 test bench built on one shared core: each CPU has its own 16 MiB memory buffer
 * and a saved core context, and switch_in/switch_out swap a CPU's context into the core and point
 * the memory callbacks at its buffer through cur. oracle_run rebuilds memory from the images kept
 * by oracle_load, resets both CPUs, then for each slice applies patches and interrupt levels, runs
 * the chosen CPU interpreted or translated, services a pending sub-CPU reset and snapshots both
 * CPUs. oracle_load must come before oracle_run, and oracle_read32 sees the memory the last run
 * left.
 */
#include "oracle.h"

#include "m68k.h"
#include "runtime.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace {

// A power of two, so masking with kSpace - 1 wraps any address into the buffer.
constexpr uint32_t kSpace = 0x1000000;   // the 68000's 24-bit address space
constexpr uint32_t kRamStart = 0x100000; // programs keep their data and stacks here
// Only these 64 KiB are hashed into a snapshot, so writes outside them never show up in
// oracle_diff.
constexpr uint32_t kRamSize = 0x10000;

// images outlive runs; memory is rebuilt from them at the start of every oracle_run.
std::vector<uint8_t> images[2];
std::vector<uint8_t> memory[2];
// Saved core state per CPU, sized by m68k_context_size at each run.
std::vector<uint8_t> contexts[2];
// The CPU whose buffer the memory callbacks read and write; only switch_in sets it.
int cur;
// Set by the main CPU's RESET instruction and acted on only after its slice ends.
int pending_sub_reset;
bool window_on;

// Masking keeps every access in range: 0x1100004 lands on 0x100004.
uint8_t* byte_at(uint32_t address)
{
    return &memory[cur][address & (kSpace - 1)];
}

// A RESET executed by CPU 1 is ignored; only CPU 0 schedules a reset of CPU 1.
void reset_hook(void)
{
    if (cur == 0)
        pending_sub_reset = 1;
}

// Must precede any core call for cpu; with the window on, instruction fetches read that CPU's
// buffer directly rather than through the callbacks.
void switch_in(int cpu)
{
    cur = cpu;
    m68k_set_context(contexts[cpu].data());
    m68k_set_fetch_window(window_on ? memory[cpu].data() : nullptr, kSpace);
}

// Without this, whatever the core did since switch_in is lost when another CPU is switched in.
void switch_out(int cpu)
{
    m68k_get_context(contexts[cpu].data());
}

uint64_t hash_ram(int cpu)
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t k = 0; k < kRamSize; ++k)
        h = (h ^ memory[cpu][kRamStart + k]) * 1099511628211ull;
    return h;
}

// Leaves remaining at 0; oracle_run fills it in only for the CPU that ran.
CpuSnapshot snapshot(int cpu)
{
    CpuSnapshot s{};
    switch_in(cpu);
    // The SP slot is stored as 0, the '-' entry in oracle_diff's names, so it never differs.
    for (int r = 0; r <= M68K_REG_ISP; ++r)
        s.regs[r] = r == M68K_REG_SP ? 0 : m68k_get_reg(nullptr, r);
    s.stopped = m68ki_cpu.stopped;
    s.ram_hash = hash_ram(cpu);
    switch_out(cpu);
    return s;
}

}  // namespace

unsigned int m68k_read_memory_8(unsigned int address)
{
    return *byte_at(address);
}

unsigned int m68k_read_memory_16(unsigned int address)
{
    // Big-endian: bytes 0x12 at address and 0x34 at address + 1 read as 0x1234.
    return static_cast<unsigned>(*byte_at(address) << 8 | *byte_at(address + 1));
}

unsigned int m68k_read_memory_32(unsigned int address)
{
    return m68k_read_memory_16(address) << 16 | m68k_read_memory_16(address + 2);
}

void m68k_write_memory_8(unsigned int address, unsigned int value)
{
    *byte_at(address) = static_cast<uint8_t>(value);
}

void m68k_write_memory_16(unsigned int address, unsigned int value)
{
    m68k_write_memory_8(address, value >> 8);
    m68k_write_memory_8(address + 1, value);
}

void m68k_write_memory_32(unsigned int address, unsigned int value)
{
    m68k_write_memory_16(address, value >> 16);
    m68k_write_memory_16(address + 2, value);
}

void oracle_load(const std::vector<uint8_t>& main_image, const std::vector<uint8_t>& sub_image)
{
    images[0] = main_image;
    images[1] = sub_image;
}

std::vector<OracleState> oracle_run(const std::vector<OracleSlice>& schedule, bool translated,
                                    const std::vector<OraclePatch>& patches, bool fetch_window)
{
    window_on = fetch_window;
    // Each run starts from a freshly initialised core, so runs do not depend on one another.
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_set_reset_instr_callback(reset_hook);
    for (int cpu = 0; cpu < 2; ++cpu) {
        memory[cpu].assign(kSpace, 0);
        // Images longer than the address space are cut at kSpace; the rest of memory stays zero.
        std::copy(images[cpu].begin(), images[cpu].begin() + std::min<size_t>(images[cpu].size(), kSpace),
                  memory[cpu].begin());
        contexts[cpu].assign(m68k_context_size(), 0);
        switch_in(cpu);
        // The reset reads each CPU's starting stack pointer and PC from its own image.
        m68k_pulse_reset();
        switch_out(cpu);
    }
    pending_sub_reset = 0;
    if (translated) {
        char msg[128];
        // On failure the run returns no states, so a test comparing sizes with an interpreted run
        // fails.
        if (rc_init(msg, sizeof msg) != 0) {
            std::fprintf(stderr, "%s\n", msg);
            return {};
        }
    }

    std::vector<OracleState> states;
    for (size_t k = 0; k < schedule.size(); ++k) {
        const OracleSlice& slice = schedule[k];
        for (const OraclePatch& p : patches) {
            // Patches go into CPU 0's memory only, big-endian, before the slice's interrupt and
            // execution.
            if (p.before_slice == k) {
                memory[0][p.address & (kSpace - 1)] = static_cast<uint8_t>(p.word >> 8);
                memory[0][(p.address + 1) & (kSpace - 1)] = static_cast<uint8_t>(p.word);
            }
        }
        // The level goes to irq_cpu, which need not be the CPU that runs this slice; level 0 drops
        // it.
        if (slice.irq_level >= 0) {
            switch_in(slice.irq_cpu);
            m68k_set_irq(static_cast<unsigned>(slice.irq_level));
            switch_out(slice.irq_cpu);
        }
        int cpu = slice.cpu;
        // A slice for an idle CPU records no state, so the result can be shorter than the
        // schedule.
        if (images[cpu].empty())
            continue;
        switch_in(cpu);
        if (translated)
            rc_execute(cpu, slice.cycles);
        else
            m68k_execute(slice.cycles);
        // Read before switch_out; a negative value is the overshoot past the slice's budget.
        int remaining = m68ki_remaining_cycles;
        switch_out(cpu);
        if (pending_sub_reset) {
            pending_sub_reset = 0;
            switch_in(1);
            m68k_pulse_reset();
            switch_out(1);
            // The runtime is told of the reset too, so it does not keep running CPU 1 from its old
            // state.
            if (translated)
                rc_reset_cpu(1);
        }
        OracleState state{{snapshot(0), snapshot(1)}};
        state.cpu[cpu].remaining = remaining;
        states.push_back(state);
    }
    window_on = false;
    m68k_set_fetch_window(nullptr, 0);
    return states;
}

// The same seed always yields the same schedule. Slices last 1 to 700 cycles; with levels
// non-empty, about one slice in five also sets an interrupt, half the time to level 0 and
// otherwise to a random entry of levels.
std::vector<OracleSlice> oracle_random_schedule(uint32_t seed, int slices, bool two_cpus,
                                                const std::vector<int>& levels)
{
    std::mt19937 rng(seed);
    std::vector<OracleSlice> out;
    for (int k = 0; k < slices; ++k) {
        OracleSlice s{};
        s.cpu = two_cpus ? static_cast<int>(rng() % 2) : 0;
        s.cycles = 1 + static_cast<int>(rng() % 700);
        s.irq_level = -1;
        // With levels empty no extra numbers are drawn, so cpu and cycle choices differ from a
        // schedule with levels.
        if (!levels.empty() && rng() % 5 == 0) {
            s.irq_cpu = two_cpus ? static_cast<int>(rng() % 2) : 0;
            s.irq_level = rng() % 2 ? levels[rng() % levels.size()] : 0;
        }
        out.push_back(s);
    }
    return out;
}

// Names every differing register, the stopped flag and the cycles left; RAM differences are
// reported only as a whole.
std::string oracle_diff(const OracleState& a, const OracleState& b)
{
    static const char* const names[21] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1", "A2",
                                          "A3", "A4", "A5", "A6", "A7", "PC", "SR", "-", "USP", "ISP"};
    std::string out;
    char line[96];
    for (int cpu = 0; cpu < 2; ++cpu) {
        const CpuSnapshot& x = a.cpu[cpu];
        const CpuSnapshot& y = b.cpu[cpu];
        for (int r = 0; r < 21; ++r)
            if (x.regs[r] != y.regs[r]) {
                std::snprintf(line, sizeof line, "cpu%d %s %08X != %08X\n", cpu, names[r], x.regs[r], y.regs[r]);
                out += line;
            }
        if (x.stopped != y.stopped) {
            std::snprintf(line, sizeof line, "cpu%d stopped %u != %u\n", cpu, x.stopped, y.stopped);
            out += line;
        }
        if (x.remaining != y.remaining) {
            std::snprintf(line, sizeof line, "cpu%d cycles left %d != %d\n", cpu, x.remaining, y.remaining);
            out += line;
        }
        if (x.ram_hash != y.ram_hash) {
            std::snprintf(line, sizeof line, "cpu%d memory differs\n", cpu);
            out += line;
        }
    }
    return out;
}

std::vector<uint8_t> oracle_read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields an empty image, which oracle_load treats as an idle CPU.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

uint32_t oracle_read32(int cpu, uint32_t address)
{
    const uint8_t* p = &memory[cpu][address & (kSpace - 1)];
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

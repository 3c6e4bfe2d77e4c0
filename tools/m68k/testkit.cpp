/*
 * Backs the 68000 core's bus with a flat 24-bit memory and runs single-instruction reference files
 * through it. Every byte the core writes, and every byte a case preloads, is recorded in a shared
 * list, so testkit_clear only needs to zero those bytes between cases. ss_run_file reads a file
 * line by line into one Case, and each C line runs it: run_case loads memory and registers,
 * executes one instruction, compares the result with the expected state, and then clears memory
 * again. The core must be initialised before any case runs.
 */
#include "testkit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "m68k.h"

namespace {

constexpr uint32_t kSpace = 0x1000000;
constexpr uint32_t kMask = kSpace - 1;

uint8_t memory[kSpace];
// Addresses in write order, with repeats; may grow large between clears.
std::vector<uint32_t> written;
// Zero, or the garbage pattern that narrow reads OR in above their width.
uint32_t noise;

void note(uint32_t a)
{
    written.push_back(a);
}

// Big-endian word; each byte is masked, so a word at 0xFFFFFF wraps its second byte to 0.
uint32_t word_at(uint32_t address)
{
    return (memory[address & kMask] << 8) | memory[(address + 1) & kMask];
}

}  // namespace

unsigned int m68k_read_memory_8(unsigned int address)
{
    return memory[address & kMask] | (noise & 0xFFFFFF00u);
}

unsigned int m68k_read_memory_16(unsigned int address)
{
    return word_at(address) | (noise & 0xFFFF0000u);
}

unsigned int m68k_read_memory_32(unsigned int address)
{
    // Long reads are built from two clean word reads, so the noise never reaches a 32-bit result.
    return (word_at(address) << 16) | word_at(address + 2);
}

void m68k_write_memory_8(unsigned int address, unsigned int value)
{
    note(address & kMask);
    memory[address & kMask] = static_cast<uint8_t>(value);
}

void m68k_write_memory_16(unsigned int address, unsigned int value)
{
    // Split into byte writes so that every byte touched is noted for testkit_clear.
    m68k_write_memory_8(address, value >> 8);
    m68k_write_memory_8(address + 1, value);
}

void m68k_write_memory_32(unsigned int address, unsigned int value)
{
    m68k_write_memory_16(address, value >> 16);
    m68k_write_memory_16(address + 2, value);
}

uint8_t* testkit_memory(void)
{
    return memory;
}

void testkit_poke16(uint32_t address, uint32_t value)
{
    m68k_write_memory_16(address, value);
}

void testkit_poke32(uint32_t address, uint32_t value)
{
    m68k_write_memory_32(address, value);
}

uint32_t testkit_peek16(uint32_t address)
{
    return word_at(address);
}

uint32_t testkit_peek32(uint32_t address)
{
    return (word_at(address) << 16) | word_at(address + 2);
}

void testkit_set_noisy_bus(int on)
{
    noise = on ? 0xA5C3F000u : 0;
}

void testkit_clear(void)
{
    // Duplicate addresses are harmless, because zeroing a byte twice changes nothing.
    for (uint32_t a : written)
        memory[a] = 0;
    written.clear();
}

namespace {

constexpr int kRegs = 19;  // d0-d7, a0-a6, usp, ssp, sr, pc
const char* const kRegNames[kRegs] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1",
                                      "a2", "a3", "a4", "a5", "a6", "usp", "ssp", "sr", "pc"};

struct MemByte {
    uint32_t address;
    uint8_t value;
};

// One reference case. Fields persist across cases, so a file may leave out lines that repeat the
// previous case.
struct Case {
    std::string name;
    uint32_t before[kRegs];
    uint32_t after[kRegs];
    std::vector<MemByte> mem_before;
    std::vector<MemByte> mem_after;
    int cycles;
};

// Reads kRegs hex numbers separated by whitespace, in kRegNames order; fails if any is missing.
bool parse_regs(const char* s, uint32_t* out)
{
    for (int i = 0; i < kRegs; i++) {
        char* end;
        out[i] = static_cast<uint32_t>(std::strtoul(s, &end, 16));
        if (end == s)
            return false;
        s = end;
    }
    return true;
}

// Reads space-separated "address:value" hex pairs up to the end of the line. An empty list is
// valid, and addresses are masked to 24 bits.
bool parse_mem(const char* s, std::vector<MemByte>* out)
{
    out->clear();
    for (;;) {
        while (*s == ' ')
            s++;
        if (*s == 0 || *s == '\n' || *s == '\r')
            return true;
        char* end;
        const unsigned long a = std::strtoul(s, &end, 16);
        if (end == s || *end != ':')
            return false;
        s = end + 1;
        const unsigned long v = std::strtoul(s, &end, 16);
        if (end == s)
            return false;
        s = end;
        out->push_back({static_cast<uint32_t>(a & kMask), static_cast<uint8_t>(v)});
    }
}

void load_state(const uint32_t* r)
{
    // Clears any leftover halt, interrupt or reset state from the previous case so it cannot
    // affect this one.
    m68ki_cpu.stopped = 0;
    m68ki_cpu.int_level = 0;
    m68ki_cpu.nmi_pending = 0;
    m68ki_cpu.reset_cycles = 0;
    // SR is set first because it selects the mode and with it which stack pointer A7 stands for;
    // USP and ISP are then set explicitly.
    m68k_set_reg(M68K_REG_SR, r[17]);
    // Relies on the register ids for D0 through A6 being consecutive.
    for (int i = 0; i < 15; i++)
        m68k_set_reg(M68K_REG_D0 + i, r[i]);
    m68k_set_reg(M68K_REG_USP, r[15]);
    m68k_set_reg(M68K_REG_ISP, r[16]);
    m68k_set_reg(M68K_REG_PC, r[18]);
}

void read_state(uint32_t* r)
{
    for (int i = 0; i < 15; i++)
        r[i] = m68k_get_reg(nullptr, M68K_REG_D0 + i);
    r[15] = m68k_get_reg(nullptr, M68K_REG_USP);
    r[16] = m68k_get_reg(nullptr, M68K_REG_ISP);
    r[17] = m68k_get_reg(nullptr, M68K_REG_SR);
    r[18] = m68k_get_reg(nullptr, M68K_REG_PC);
}

// Runs one case; returns bit 0 for state, bit 1 for cycles, bit 2 for the stopped-PC convention.
int run_case(const Case& c, int* reported, int report_limit)
{
    for (const MemByte& m : c.mem_before) {
        memory[m.address] = m.value;
        note(m.address);
    }
    load_state(c.before);
    // Runs one instruction and returns the cycles it used.
    const int cycles = m68k_execute(1);
    uint32_t got[kRegs];
    read_state(got);
    bool state = true;
    for (int i = 0; i < kRegs; i++)
        state = state && got[i] == c.after[i];
    for (const MemByte& m : c.mem_after)
        state = state && memory[m.address] == m.value;
    const bool timing = cycles == c.cycles;
    // Same comparison as above but without the PC, the last register.
    bool others = true;
    for (int i = 0; i < kRegs - 1; i++)
        others = others && got[i] == c.after[i];
    for (const MemByte& m : c.mem_after)
        others = others && memory[m.address] == m.value;
    // Example: the recording keeps PC 0x1000 for a STOP while the core shows 0x1004. If everything
    // else matches, this counts here instead of as a state pass.
    const bool stop_pc = !state && others && timing && m68ki_cpu.stopped && got[18] == c.after[18] + 4;
    if ((!state || !timing) && *reported < report_limit) {
        (*reported)++;
        std::printf("  FAIL %s:", c.name.c_str());
        for (int i = 0; i < kRegs; i++)
            if (got[i] != c.after[i])
                std::printf(" %s=%08x(want %08x)", kRegNames[i], got[i], c.after[i]);
        for (const MemByte& m : c.mem_after)
            if (memory[m.address] != m.value)
                std::printf(" [%06x]=%02x(want %02x)", m.address, memory[m.address], m.value);
        if (!timing)
            std::printf(" cycles=%d(want %d)", cycles, c.cycles);
        std::printf("  sr before %04x\n", c.before[17]);
    }
    testkit_clear();
    // Bit 1 requires bit 0, so cycles_ok never exceeds state_ok.
    return (state ? 1 : 0) | (state && timing ? 2 : 0) | (stop_pc ? 4 : 0);
}

}  // namespace

int ss_run_file(const char* path, SsTotals* totals, int report_limit, char* err, size_t err_size)
{
    *totals = SsTotals{0, 0, 0, 0};
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::snprintf(err, err_size, "cannot open %s", path);
        return 0;
    }
    // Static so the 64 KiB buffer does not sit on the stack. A longer line would be split and then
    // rejected as malformed.
    static char line[1 << 16];
    Case c;
    int reported = 0;
    int lineno = 0;
    int ok = 1;
    while (std::fgets(line, sizeof line, f)) {
        lineno++;
        // Each line is a one-letter key, one separator character, then its data.
        const char* rest = line + 2;
        bool good = true;
        switch (line[0]) {
        case 'T':
            c.name.assign(rest, std::strcspn(rest, "\r\n"));
            break;
        case 'I': good = parse_regs(rest, c.before); break;
        case 'F': good = parse_regs(rest, c.after); break;
        case 'M': good = parse_mem(rest, &c.mem_before); break;
        case 'R': good = parse_mem(rest, &c.mem_after); break;
        case 'C': {
            c.cycles = std::atoi(rest);
            // The C line closes a case, so the I, F, M and R lines must come before it.
            const int r = run_case(c, &reported, report_limit);
            totals->cases++;
            totals->state_ok += r & 1;
            totals->cycles_ok += (r >> 1) & 1;
            totals->stop_pc_only += (r >> 2) & 1;
            break;
        }
        // Blank lines are allowed; any other key stops the file with an error.
        default: good = line[0] == '\n' || line[0] == '\r'; break;
        }
        if (!good) {
            std::snprintf(err, err_size, "%s:%d: malformed line", path, lineno);
            ok = 0;
            break;
        }
    }
    std::fclose(f);
    return ok;
}

std::vector<std::string> ss_list_files(const char* dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    // With the error_code, an unreadable directory yields an empty list instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

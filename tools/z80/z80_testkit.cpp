/*
 * Two harnesses check the Z80 core against reference behaviour. For single-instruction cases,
 * z80ss_load parses a text file into cases, and z80ss_run loads each case's registers and memory
 * into the file-scope bus g_ss, runs one z80_step, compares the result and zeroes the memory it
 * touched. For CP/M programs, z80cpm_run loads a .com image into a static 64 KB buffer, optionally
 * rewrites an exerciser's group table, and steps the core, printing BDOS functions 2 and 9 itself,
 * until the program jumps to 0x0000 or the cycle budget runs out. Both keep their memory in static
 * storage, so only one run can be in progress at a time.
 */
#include "z80_testkit.h"

#include "z80.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- single-instruction cases ----

struct SsBus {
    // Must be all zero outside the running case's addresses; z80ss_run restores this after each
    // case, and static storage starts it zeroed.
    uint8_t mem[0x10000];
    // Every written address in write order, repeats included, used both for the unexpected-write
    // check and for cleanup.
    std::vector<uint16_t> written;
    std::vector<Z80SsPort> ports;
    // The case being run, whose recorded port values ss_in replays.
    const Z80SsCase* c;
};

// The port callbacks receive only the Z80*, not the user pointer, so they reach the bus through
// this global.
SsBus g_ss;

uint8_t ss_read(void* user, uint16_t a) { return static_cast<SsBus*>(user)->mem[a]; }

void ss_write(void* user, uint16_t a, uint8_t v) {
    SsBus* bus = static_cast<SsBus*>(user);
    bus->mem[a] = v;
    bus->written.push_back(a);
}

// Input returns the value the case recorded for the same position in its port traffic.
uint8_t ss_in(Z80*, uint16_t port) {
    // k counts all earlier accesses, reads and writes alike, so the third access of an instruction
    // takes the case's entry 2.
    size_t k = g_ss.ports.size();
    // 0xFF is returned when the case records no read at that position.
    uint8_t v = 0xFF;
    if (k < g_ss.c->ports.size() && g_ss.c->ports[k].dir == 'r') v = g_ss.c->ports[k].value;
    g_ss.ports.push_back({port, v, 'r'});
    return v;
}

void ss_out(Z80*, uint16_t port, uint8_t v) { g_ss.ports.push_back({port, v, 'w'}); }

// The index order matches kRegNames; single-byte registers arrive in the low byte of their word.
void set_regs(Z80* z, const uint16_t* v) {
    z->pc = v[0];
    z->sp.w = v[1];
    z->af.b.h = static_cast<uint8_t>(v[2]);
    z->af.b.l = static_cast<uint8_t>(v[3]);
    z->bc.b.h = static_cast<uint8_t>(v[4]);
    z->bc.b.l = static_cast<uint8_t>(v[5]);
    z->de.b.h = static_cast<uint8_t>(v[6]);
    z->de.b.l = static_cast<uint8_t>(v[7]);
    z->hl.b.h = static_cast<uint8_t>(v[8]);
    z->hl.b.l = static_cast<uint8_t>(v[9]);
    z->ix.w = v[10];
    z->iy.w = v[11];
    z->af2.w = v[12];
    z->bc2.w = v[13];
    z->de2.w = v[14];
    z->hl2.w = v[15];
    z->i = static_cast<uint8_t>(v[16]);
    z->r = static_cast<uint8_t>(v[17]);
    z->iff1 = static_cast<uint8_t>(v[18]);
    z->iff2 = static_cast<uint8_t>(v[19]);
    z->im = static_cast<uint8_t>(v[20]);
    z->wz.w = v[21];
}

void get_regs(const Z80* z, uint16_t* v) {
    const uint16_t r[Z80SS_NREGS] = {
        z->pc, z->sp.w, z->af.b.h, z->af.b.l, z->bc.b.h, z->bc.b.l, z->de.b.h, z->de.b.l,
        z->hl.b.h, z->hl.b.l, z->ix.w, z->iy.w, z->af2.w, z->bc2.w, z->de2.w, z->hl2.w,
        z->i, z->r, z->iff1, z->iff2, z->im, z->wz.w};
    std::memcpy(v, r, sizeof r);
}

const char* const kRegNames[Z80SS_NREGS] = {"pc", "sp", "a", "f", "b", "c", "d", "e", "h", "l", "ix",
                                            "iy", "af'", "bc'", "de'", "hl'", "i", "r", "iff1", "iff2",
                                            "im", "wz"};

// Expects exactly 22 hex values; strtoul skips the whitespace between them, and text after the
// 22nd is ignored.
bool parse_regs(const char* s, uint16_t* out) {
    for (int k = 0; k < Z80SS_NREGS; k++) {
        char* end;
        unsigned long v = std::strtoul(s, &end, 16);
        if (end == s || v > 0xFFFF) return false;
        out[k] = static_cast<uint16_t>(v);
        s = end;
    }
    return true;
}

// Reads "addr:value" pairs such as "0100:3E 0101:05" until the first token that does not match,
// which ends the list without failing.
bool parse_mem(const char* s, std::vector<Z80SsMem>* out) {
    unsigned a, v;
    int n;
    // %n gives the characters consumed so far, so s advances past the pair just read.
    while (std::sscanf(s, " %x:%x%n", &a, &v, &n) == 2) {
        if (a > 0xFFFF || v > 0xFF) return false;
        out->push_back({static_cast<uint16_t>(a), static_cast<uint8_t>(v)});
        s += n;
    }
    return true;
}

bool parse_ports(const char* s, std::vector<Z80SsPort>* out) {
    unsigned p, v;
    char d;
    int n;
    // Each entry looks like "00FE:12:r".
    while (std::sscanf(s, " %x:%x:%c%n", &p, &v, &d, &n) == 3) {
        if (p > 0xFFFF || v > 0xFF || (d != 'r' && d != 'w')) return false;
        out->push_back({static_cast<uint16_t>(p), static_cast<uint8_t>(v), d});
        s += n;
    }
    return true;
}

// Records a difference; the first one is kept as the case's detail.
__attribute__((format(printf, 2, 3))) void note(Z80SsResult* result, const char* fmt, ...) {
    // Only the first difference fills detail, because state_ok is already false for every later
    // one.
    if (result->state_ok) {
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(result->detail, sizeof result->detail, fmt, ap);
        va_end(ap);
    }
    result->state_ok = false;
    result->differences++;
}

// ---- CP/M programs ----

uint8_t cpm_read(void* user, uint16_t a) { return static_cast<uint8_t*>(user)[a]; }
// user is the 64 KB buffer, so every 16-bit address is in range.
void cpm_write(void* user, uint16_t a, uint8_t v) { static_cast<uint8_t*>(user)[a] = v; }
// No devices: input reads 0xFF and output is dropped.
uint8_t cpm_in(Z80*, uint16_t) { return 0xFF; }
void cpm_out(Z80*, uint16_t, uint8_t) {}

// The exercisers run the test groups listed in a table whose address is the operand of the LD HL,nn
// at 0x011F. Each group's descriptor is 0x60 bytes and ends with its 30-character name and a '$';
// the descriptors follow the table's terminating zero word. A program whose table lists only some of
// them still carries them all: this writes a table of every descriptor at 0xC000 and points the
// program there.
bool zex_all_groups(uint8_t* mem, size_t end, char* err, size_t errlen) {
    constexpr size_t kTable = 0xC000;
    // The table is built at 0xC000, so an image reaching that far is refused; 0x21 is the LD HL,nn
    // opcode.
    if (end > kTable || mem[0x011F] != 0x21) {
        std::snprintf(err, errlen, "not an instruction exerciser of the known layout");
        return false;
    }
    // The operand is little-endian, so a is the table's address.
    size_t a = mem[0x0120] | (mem[0x0121] << 8);
    while (a + 1 < end && (mem[a] | mem[a + 1])) a += 2;
    size_t count = 0;
    // Descriptors start after the zero word, e.g. 0x013C, 0x019C and so on after a terminator at
    // 0x013A, and the scan stops at the first block lacking the '$' or running past the image.
    for (size_t d = a + 2; d + 0x60 <= end && mem[d + 0x5F] == '$'; d += 0x60) {
        mem[kTable + 2 * count] = static_cast<uint8_t>(d);
        mem[kTable + 2 * count + 1] = static_cast<uint8_t>(d >> 8);
        count++;
    }
    if (count == 0) {
        std::snprintf(err, errlen, "no test group descriptors found");
        return false;
    }
    // The zero word ends the new table just as it ended the original.
    mem[kTable + 2 * count] = 0;
    mem[kTable + 2 * count + 1] = 0;
    mem[0x0120] = static_cast<uint8_t>(kTable);
    mem[0x0121] = static_cast<uint8_t>(kTable >> 8);
    return true;
}

void cpm_putc(Z80CpmRun* run, bool echo, char ch) {
    run->output.push_back(ch);
    if (echo) {
        std::putchar(ch);
        if (ch == '\n') std::fflush(stdout);
    }
}

}  // namespace

// Each case begins with a "T name" line, followed by lines of the form "X data" with X one of I,
// F, M, R, P or C; a data line before the first T fails.
bool z80ss_load(const char* path, std::vector<Z80SsCase>* cases, char* err, size_t errlen) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::snprintf(err, errlen, "cannot open %s", path);
        return false;
    }
    static char line[1 << 16];
    Z80SsCase* c = nullptr;
    long lineno = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, f)) {
        lineno++;
        size_t len = std::strlen(line);
        // A line that fills the buffer is treated as malformed rather than being split.
        if (len + 1 == sizeof line) {
            ok = false;
            break;
        }
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        if (len == 0) continue;
        if (line[0] == 'T') {
            cases->push_back(Z80SsCase{});
            c = &cases->back();
            c->name = len > 2 ? line + 2 : "";
            continue;
        }
        if (!c || len < 2 || line[1] != ' ') {
            ok = false;
            break;
        }
        const char* rest = line + 2;
        switch (line[0]) {
        case 'I': ok = parse_regs(rest, c->before); break;
        case 'F': ok = parse_regs(rest, c->after); break;
        case 'M': ok = parse_mem(rest, &c->mem_before); break;
        case 'R': ok = parse_mem(rest, &c->mem_after); break;
        case 'P': ok = parse_ports(rest, &c->ports); break;
        case 'C': {
            char* end;
            c->cycles = static_cast<uint32_t>(std::strtoul(rest, &end, 10));
            ok = end != rest;
            break;
        }
        default: ok = false; break;
        }
    }
    std::fclose(f);
    if (!ok) {
        std::snprintf(err, errlen, "%s: malformed line %ld", path, lineno);
        return false;
    }
    if (cases->empty()) {
        std::snprintf(err, errlen, "%s: no cases", path);
        return false;
    }
    return true;
}

void z80ss_run(const Z80SsCase& c, Z80SsResult* result, bool read_pages) {
    SsBus* bus = &g_ss;
    bus->c = &c;
    bus->written.clear();
    bus->ports.clear();
    for (const Z80SsMem& m : c.mem_before) bus->mem[m.address] = m.value;

    Z80 z;
    z80_init(&z);
    z.read = ss_read;
    z.write = ss_write;
    z.in = ss_in;
    z.out = ss_out;
    z.user = bus;
    // With read pages mapped, reads bypass ss_read, while writes still go through ss_write and are
    // recorded.
    if (read_pages)
        for (int p = 0; p < kZ80Pages; p++) z.read_page[p] = bus->mem + p * kZ80PageSize;
    // Q (the flags the instruction before wrote) is not part of the case files: the cases start from
    // z80_init's Q of 0, which makes a few SCF and CCF cases differ in flag bits 5 and 3.
    set_regs(&z, c.before);
    z80_step(&z);

    result->state_ok = true;
    result->differences = 0;
    result->detail[0] = 0;
    uint16_t regs[Z80SS_NREGS];
    get_regs(&z, regs);
    // F is checked separately so that rest_ok can single out cases where only the flags are wrong.
    result->flags_ok = regs[Z80SS_F] == c.after[Z80SS_F];
    // WZ is the last index, so this loop never reports MEMPTR and it never adds to differences.
    for (int k = 0; k < Z80SS_WZ; k++)
        if (regs[k] != c.after[k])
            note(result, "%s = %04X, expected %04X", kRegNames[k], regs[k], c.after[k]);
    result->wz_ok = regs[Z80SS_WZ] == c.after[Z80SS_WZ];
    if (z.cycles != c.cycles) note(result, "cycles = %u, expected %u", z.cycles, c.cycles);
    for (const Z80SsMem& m : c.mem_after)
        if (bus->mem[m.address] != m.value)
            note(result, "memory %04X = %02X, expected %02X", m.address, bus->mem[m.address], m.value);
    // Each write to an address missing from mem_after counts, even when the value stored is zero,
    // and each repeat counts again.
    for (uint16_t a : bus->written) {
        bool listed = false;
        for (const Z80SsMem& m : c.mem_after) listed = listed || m.address == a;
        if (!listed) note(result, "unexpected write to %04X", a);
    }
    // Accesses are compared one by one only when the counts agree.
    if (bus->ports.size() != c.ports.size()) {
        note(result, "%u port accesses, expected %u", static_cast<unsigned>(bus->ports.size()),
             static_cast<unsigned>(c.ports.size()));
    } else {
        for (size_t k = 0; k < c.ports.size(); k++) {
            const Z80SsPort& got = bus->ports[k];
            const Z80SsPort& want = c.ports[k];
            if (got.port != want.port || got.value != want.value || got.dir != want.dir)
                note(result, "port access %04X:%02X:%c, expected %04X:%02X:%c", got.port, got.value, got.dir,
                     want.port, want.value, want.dir);
        }
    }
    // When F differs it accounts for exactly one difference, e.g. F and cycles both wrong gives 2,
    // so rest_ok is false.
    result->rest_ok = result->differences == (result->flags_ok ? 0 : 1);
    // Leave the memory clear for the next case.
    for (const Z80SsMem& m : c.mem_before) bus->mem[m.address] = 0;
    // Zeroing every written address as well keeps memory all zero for the next case.
    for (uint16_t a : bus->written) bus->mem[a] = 0;
}

Z80SsSummary z80ss_run_all(const std::vector<Z80SsCase>& cases, int show, int show_wz) {
    Z80SsSummary s = {cases.size(), 0, 0};
    int shown = 0, shown_wz = 0;
    for (const Z80SsCase& c : cases) {
        Z80SsResult r;
        z80ss_run(c, &r);
        // Each bool adds 0 or 1.
        s.state_ok += r.state_ok;
        s.wz_ok += r.wz_ok;
        if (!r.state_ok && shown < show) {
            std::printf("FAIL %s: %s\n", c.name.c_str(), r.detail);
            shown++;
        }
        if (!r.wz_ok && shown_wz < show_wz) {
            std::printf("MEMPTR %s\n", c.name.c_str());
            shown_wz++;
        }
    }
    return s;
}

bool z80cpm_run(const char* path, uint64_t max_cycles, int options, Z80CpmRun* run, char* err, size_t errlen) {
    bool echo = (options & Z80CPM_ECHO) != 0;
    // The buffer is cleared on every call so that no earlier image survives.
    static uint8_t mem[0x10000];
    std::memset(mem, 0, sizeof mem);
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::snprintf(err, errlen, "cannot open %s", path);
        return false;
    }
    // At most 0xFF00 bytes fit above 0x0100.
    size_t n = std::fread(mem + 0x100, 1, sizeof mem - 0x100, f);
    std::fclose(f);
    if (n == 0) {
        std::snprintf(err, errlen, "%s is empty", path);
        return false;
    }
    if ((options & Z80CPM_ALL_GROUPS) && !zex_all_groups(mem, 0x100 + n, err, errlen)) return false;
    // BDOS entry: a RET at 0x0005; the word after it is the top of the program's memory, where the
    // exercisers put their stack.
    mem[0x0005] = 0xC9;
    // The word 0xFF00 at 0x0006 is the top of memory reported to the program; SP starts at the
    // same address.
    mem[0x0006] = 0x00;
    mem[0x0007] = 0xFF;

    Z80 z;
    z80_init(&z);
    z.read = cpm_read;
    z.write = cpm_write;
    z.in = cpm_in;
    z.out = cpm_out;
    z.user = mem;
    z.pc = 0x0100;
    z.sp.w = 0xFF00;

    run->cycles = 0;
    run->finished = false;
    run->output.clear();
    // z.cycles is a running 32-bit count, and unsigned subtraction gives the correct step length
    // even when it wraps.
    uint32_t last = 0;
    while (run->cycles < max_cycles) {
        // The BDOS call is handled before the RET at 0x0005 runs: C selects the function, 2 prints
        // E and 9 prints from DE up to '$', and the RET then returns to the caller.
        if (z.pc == 0x0005) {
            if (z.bc.b.l == 2) {
                cpm_putc(run, echo, static_cast<char>(z.de.b.l));
            } else if (z.bc.b.l == 9) {
                uint16_t a = z.de.w;
                // The count stops a string with no '$' after 64 KB, while a wraps around at 16
                // bits.
                for (int k = 0; k < 0x10000 && mem[a] != '$'; k++, a++) cpm_putc(run, echo, static_cast<char>(mem[a]));
            }
        }
        z80_step(&z);
        run->cycles += z.cycles - last;
        last = z.cycles;
        // A jump to 0x0000, the CP/M warm boot, ends the program.
        if (z.pc == 0x0000) {
            run->finished = true;
            break;
        }
    }
    if (echo) std::fflush(stdout);
    return true;
}

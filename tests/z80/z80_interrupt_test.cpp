// Interrupts, HALT, the EI delay, the refresh register, what the bus callbacks see and the mapped
// pages that bypass them: the behaviour the arcade board's sound CPU and the console sound driver rely on.
#include "z80.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

struct PortAccess {
    uint16_t port;
    uint16_t pc;  // the program counter while the callback ran
    bool write;
    uint32_t cycles;  // the cycle count while the callback ran
};

struct Machine {
    uint8_t mem[0x10000];
    std::vector<PortAccess> ports;
};

Machine g_m;

uint8_t m_read(void* user, uint16_t a) { return static_cast<Machine*>(user)->mem[a]; }
void m_write(void* user, uint16_t a, uint8_t v) { static_cast<Machine*>(user)->mem[a] = v; }
uint8_t m_in(Z80* z, uint16_t port) {
    static_cast<Machine*>(z->user)->ports.push_back({port, z->pc, false, z->cycles});
    return 0x5A;
}
void m_out(Z80* z, uint16_t port, uint8_t) { static_cast<Machine*>(z->user)->ports.push_back({port, z->pc, true, z->cycles}); }

class Z80Machine : public ::testing::Test {
protected:
    Z80 z;

    void SetUp() override {
        std::memset(g_m.mem, 0, sizeof g_m.mem);  // 0x00 is NOP everywhere
        g_m.ports.clear();
        z80_init(&z);
        z.read = m_read;
        z.write = m_write;
        z.in = m_in;
        z.out = m_out;
        z.user = &g_m;
        z.sp.w = 0x8000;
    }
    void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) g_m.mem[at++] = b;
    }
    // Runs one step and returns its cycles.
    uint32_t step() {
        uint32_t before = z.cycles;
        z80_step(&z);
        return z.cycles - before;
    }
    uint16_t stacked() const { return static_cast<uint16_t>(g_m.mem[z.sp.w] | (g_m.mem[z.sp.w + 1] << 8)); }
};

TEST_F(Z80Machine, InitClearsCallbacksCountsAndRequests) {
    z.cycles = 1234;
    z.pc = 0x4321;
    z80_gen_int(&z, 0xFF);
    z80_gen_nmi(&z);
    z80_init(&z);
    EXPECT_EQ(z.read, nullptr);
    EXPECT_EQ(z.write, nullptr);
    EXPECT_EQ(z.in, nullptr);
    EXPECT_EQ(z.out, nullptr);
    EXPECT_EQ(z.user, nullptr);
    EXPECT_EQ(z.cycles, 0u);
    EXPECT_EQ(z.pc, 0);
    EXPECT_EQ(z.iff1, 0);
    EXPECT_EQ(z.im, 0);
    EXPECT_EQ(z.int_pending, 0);
    EXPECT_EQ(z.nmi_pending, 0);
}

struct ModeCase {
    uint8_t im;
    uint8_t data;
    uint16_t target;
    uint32_t cycles;
};

// Acceptance in each mode: where it goes, what it costs, and that it pushes the interrupted address
// and disables further interrupts.
TEST_F(Z80Machine, MaskableInterruptInEachMode) {
    const ModeCase cases[] = {
        {0, 0xFF, 0x0038, 13},  // the data byte executed: RST 38h
        {0, 0xCF, 0x0008, 13},  // RST 08h
        {1, 0x00, 0x0038, 13},  // IM 1 ignores the data byte
        {1, 0xFF, 0x0038, 13},
        {2, 0x34, 0x5678, 19},  // IM 2: through the vector at (I << 8) | data
        {2, 0xFF, 0x9ABC, 19},
    };
    for (const ModeCase& c : cases) {
        SetUp();
        load(0x1234, {0x78, 0x56});
        load(0x12FF, {0xBC, 0x9A});
        z.i = 0x12;
        z.im = c.im;
        z.iff1 = z.iff2 = 1;
        z.pc = 0x0200;
        z.r = 0x7F;
        z80_gen_int(&z, c.data);
        EXPECT_EQ(step(), c.cycles) << "IM " << int(c.im);
        EXPECT_EQ(z.pc, c.target) << "IM " << int(c.im);
        EXPECT_EQ(stacked(), 0x0200) << "IM " << int(c.im);
        EXPECT_EQ(z.sp.w, 0x7FFE);
        EXPECT_EQ(z.iff1, 0);
        EXPECT_EQ(z.iff2, 0);
        EXPECT_EQ(z.r, 0x00) << "one refresh increment, bit 7 kept";
        // Accepted once: the next step runs the handler's first instruction (a NOP).
        EXPECT_EQ(step(), 4u);
        EXPECT_EQ(z.pc, c.target + 1);
    }
}

// A maskable request made while interrupts are disabled waits, and is taken as soon as they are
// enabled (after the instruction that follows EI).
TEST_F(Z80Machine, MaskableRequestIsHeldUntilEnabled) {
    load(0x0000, {0xF3, 0x00, 0x00, 0xFB, 0x00, 0x00});  // DI NOP NOP EI NOP NOP
    z.im = 1;
    z80_gen_int(&z, 0xFF);
    EXPECT_EQ(step(), 4u);  // DI
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(z.pc, 3);
    EXPECT_EQ(step(), 4u);  // EI
    EXPECT_EQ(z.pc, 4);
    EXPECT_EQ(step(), 4u);  // the instruction after EI still runs
    EXPECT_EQ(z.pc, 5);
    EXPECT_EQ(step(), 13u);  // and then the request is taken
    EXPECT_EQ(z.pc, 0x0038);
    EXPECT_EQ(stacked(), 5);
}

// Consecutive EIs keep deferring the interrupt; it is taken after the instruction following the last.
TEST_F(Z80Machine, EiDelayRunsAfterTheLastEi) {
    load(0x0000, {0xFB, 0xFB, 0xFB, 0x3C, 0x3C});  // EI EI EI INC A INC A
    z.im = 1;
    z80_gen_int(&z, 0xFF);
    for (int k = 0; k < 4; k++) step();
    EXPECT_EQ(z.pc, 4);
    EXPECT_EQ(step(), 13u);
    EXPECT_EQ(z.pc, 0x0038);
    EXPECT_EQ(stacked(), 4);
}

// RETI/RETN and the NMI: the NMI is taken with interrupts disabled, keeps IFF2, and RETN restores
// IFF1 from it.
TEST_F(Z80Machine, NmiIsTakenEvenWhenDisabledAndRetnRestores) {
    load(0x0066, {0xED, 0x45});  // RETN
    z.pc = 0x0300;
    z.iff1 = z.iff2 = 1;
    z80_gen_nmi(&z);
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(z.pc, 0x0066);
    EXPECT_EQ(stacked(), 0x0300);
    EXPECT_EQ(z.iff1, 0);
    EXPECT_EQ(z.iff2, 1);
    EXPECT_EQ(step(), 14u);
    EXPECT_EQ(z.pc, 0x0300);
    EXPECT_EQ(z.iff1, 1);

    SetUp();
    z.pc = 0x0400;
    z80_gen_nmi(&z);  // DI state after init
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(z.pc, 0x0066);
    EXPECT_EQ(z.iff2, 0);
}

// An NMI requested once is taken once; it wins over a pending maskable request, which is taken after
// the handler enables interrupts again.
TEST_F(Z80Machine, NmiIsTakenOnceAndBeforeTheMaskableRequest) {
    load(0x0066, {0xED, 0x45});  // RETN
    z.im = 1;
    z.iff1 = z.iff2 = 1;
    z.pc = 0x0500;
    z80_gen_int(&z, 0xFF);
    z80_gen_nmi(&z);
    z80_gen_nmi(&z);  // a second request before acceptance merges with the first
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(z.pc, 0x0066);
    EXPECT_EQ(step(), 14u);  // RETN: IFF1 back on
    EXPECT_EQ(z.pc, 0x0500);
    EXPECT_EQ(step(), 13u);  // the held maskable request, not a second NMI
    EXPECT_EQ(z.pc, 0x0038);
}

// HALT: stays on the next address, spends 4 cycles and one refresh per step, and leaves on an
// interrupt with the address after HALT stacked.
TEST_F(Z80Machine, HaltWaitsForAnInterrupt) {
    load(0x0100, {0x76, 0x3C});  // HALT, INC A
    z.pc = 0x0100;
    z.im = 1;
    z.iff1 = z.iff2 = 1;
    z.r = 0x85;
    EXPECT_EQ(step(), 4u);
    EXPECT_EQ(z.pc, 0x0101);
    for (int k = 0; k < 5; k++) EXPECT_EQ(step(), 4u);
    EXPECT_EQ(z.pc, 0x0101);
    EXPECT_EQ(z.af.b.h, 0xFF) << "the instruction after HALT must not run";
    EXPECT_EQ(z.r, 0x8B);
    z80_gen_int(&z, 0xFF);
    EXPECT_EQ(step(), 13u);
    EXPECT_EQ(z.pc, 0x0038);
    EXPECT_EQ(stacked(), 0x0101);
    EXPECT_EQ(z.halted, 0);
}

TEST_F(Z80Machine, HaltWithInterruptsDisabledLeavesOnlyOnNmi) {
    load(0x0100, {0x76});
    z.pc = 0x0100;
    z.im = 1;
    step();
    z80_gen_int(&z, 0xFF);
    for (int k = 0; k < 3; k++) EXPECT_EQ(step(), 4u);
    EXPECT_EQ(z.pc, 0x0101);
    z80_gen_nmi(&z);
    EXPECT_EQ(step(), 11u);
    EXPECT_EQ(z.pc, 0x0066);
    EXPECT_EQ(stacked(), 0x0101);
}

// A run of DD/FD prefixes is spent one prefix per step, and the interrupt is not taken between a
// prefix and its instruction.
TEST_F(Z80Machine, NoInterruptBetweenPrefixAndInstruction) {
    load(0x0000, {0xFB, 0x00, 0xDD, 0xFD, 0x21, 0x34, 0x12});  // EI NOP DD FD LD IY,1234h
    z.im = 1;
    step();
    step();
    EXPECT_EQ(step(), 4u);  // DD on its own: another prefix follows
    EXPECT_EQ(z.pc, 3);
    z80_gen_int(&z, 0xFF);
    EXPECT_EQ(step(), 14u);  // FD 21: LD IY,nn, before the interrupt
    EXPECT_EQ(z.iy.w, 0x1234);
    EXPECT_EQ(z.ix.w, 0);
    EXPECT_EQ(step(), 13u);
    EXPECT_EQ(z.pc, 0x0038);
    EXPECT_EQ(stacked(), 7);
}

struct PortCase {
    const char* name;
    std::vector<uint8_t> code;
    uint16_t port;
    bool write;
};

// While a port callback runs, the program counter already points past the whole instruction.
TEST_F(Z80Machine, PortCallbackSeesPcPastTheOperands) {
    const PortCase cases[] = {
        {"IN A,(n)", {0xDB, 0x41}, 0x1241, false},
        {"OUT (n),A", {0xD3, 0x42}, 0x1242, true},
        {"IN B,(C)", {0xED, 0x40}, 0x0243, false},
        {"IN F,(C)", {0xED, 0x70}, 0x0243, false},
        {"OUT (C),A", {0xED, 0x79}, 0x0243, true},
        {"OUT (C),0", {0xED, 0x71}, 0x0243, true},
        {"INI", {0xED, 0xA2}, 0x0243, false},
        {"OUTD", {0xED, 0xAB}, 0x0143, true},
    };
    for (const PortCase& c : cases) {
        SetUp();
        for (size_t k = 0; k < c.code.size(); k++) g_m.mem[0x0200 + k] = c.code[k];
        z.pc = 0x0200;
        z.af.b.h = 0x12;
        z.bc.w = 0x0243;
        z.hl.w = 0x9000;
        step();
        ASSERT_EQ(g_m.ports.size(), 1u) << c.name;
        EXPECT_EQ(g_m.ports[0].port, c.port) << c.name;
        EXPECT_EQ(g_m.ports[0].write, c.write) << c.name;
        EXPECT_EQ(g_m.ports[0].pc, 0x0200 + c.code.size()) << c.name;
    }
}

// The refresh register counts opcode fetches in its low 7 bits and keeps bit 7.
// A run takes whole steps until its budget is reached or passed, and a port callback inside it sees
// the count at the start of its instruction.
TEST_F(Z80Machine, RunTakesWholeStepsUpToItsBudget) {
    struct Case {
        uint32_t budget;
        uint32_t ran;
        size_t ports;
    };
    const Case cases[] = {{0, 0, 0}, {1, 4, 0}, {4, 4, 0}, {5, 11, 0}, {11, 11, 0}, {12, 22, 1}, {23, 26, 1}};
    for (const Case& c : cases) {
        SetUp();
        load(0x0000, {0x00, 0x3E, 0x07, 0xD3, 0x10});  // NOP; LD A,7; OUT (10h),A; then NOPs
        z.cycles = 0xFFFFFFF0u;                        // the count wraps during the run
        z80_run(&z, c.budget);
        EXPECT_EQ(z.cycles - 0xFFFFFFF0u, c.ran) << c.budget;
        ASSERT_EQ(g_m.ports.size(), c.ports) << c.budget;
        if (c.ports) {
            EXPECT_EQ(g_m.ports[0].cycles, 0xFFFFFFF0u + 11) << c.budget;
        }
    }
}

TEST_F(Z80Machine, RefreshCountsSevenBitsAndKeepsBitSeven) {
    load(0x0000, {0x00, 0xDD, 0x23, 0xED, 0x4F, 0xCB, 0x00, 0xDD, 0xCB, 0x01, 0x06});
    // NOP; INC IX; LD R,A; RLC B; RLC (IX+1)
    z.r = 0xFE;
    step();
    EXPECT_EQ(z.r, 0xFF);
    step();
    EXPECT_EQ(z.r, 0x81);  // two fetches, wrapping within 7 bits
    z.af.b.h = 0x7F;
    step();
    EXPECT_EQ(z.r, 0x7F);  // LD R,A sets all 8 bits
    step();
    EXPECT_EQ(z.r, 0x01);
    step();
    EXPECT_EQ(z.r, 0x03);  // DD CB d op: two fetches, the displacement and the opcode are not M1
}

// A mapped page is read and written in place of the callback: its bytes differ from the callback's
// memory here to show which one each access used. Unmapped pages, and pages mapped only for the other
// direction, still go through the callbacks; z80_init clears the pages.
TEST_F(Z80Machine, MappedPagesBypassTheCallbacks) {
    static uint8_t code[kZ80PageSize], data[kZ80PageSize];
    std::memset(code, 0, sizeof code);
    std::memset(data, 0, sizeof data);
    // LD A,(0x0C00); LD (0x0C01),A; LD (0x1001),A; LD B,A; LD A,(0x1000); HALT, at 0x0400 in the page
    const uint8_t program[] = {0x3A, 0x00, 0x0C, 0x32, 0x01, 0x0C, 0x32, 0x01, 0x10, 0x47, 0x3A, 0x00, 0x10, 0x76};
    std::memcpy(code, program, sizeof program);
    g_m.mem[0x0400] = 0x76;  // what the callback would have fetched: HALT at once
    data[0] = 0xA5;          // 0x0C00 through the page
    g_m.mem[0x0C00] = 0x11;
    g_m.mem[0x1000] = 0x3C;  // 0x1000: a page mapped for writes only, read through the callback
    z.read_page[0x0400 >> kZ80PageBits] = code;
    z.read_page[0x0C00 >> kZ80PageBits] = data;
    z.write_page[0x0C00 >> kZ80PageBits] = data;
    static uint8_t write_only[kZ80PageSize];
    std::memset(write_only, 0, sizeof write_only);
    z.write_page[0x1000 >> kZ80PageBits] = write_only;
    z.pc = 0x0400;
    for (int k = 0; k < 6 && !z.halted; k++) step();
    EXPECT_EQ(z.pc, 0x040E);
    EXPECT_EQ(z.bc.b.h, 0xA5);
    EXPECT_EQ(z.af.b.h, 0x3C);
    EXPECT_EQ(data[1], 0xA5);
    EXPECT_EQ(g_m.mem[0x0C01], 0x00);
    EXPECT_EQ(write_only[1], 0xA5);
    EXPECT_EQ(g_m.mem[0x1001], 0x00);

    z80_init(&z);
    for (int p = 0; p < kZ80Pages; p++) {
        EXPECT_EQ(z.read_page[p], nullptr) << p;
        EXPECT_EQ(z.write_page[p], nullptr) << p;
    }
}

}  // namespace

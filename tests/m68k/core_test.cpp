// Interrupts, STOP, RESET, reset vectors, contexts, register access and the exceptions of opcodes
// without an instruction.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "m68k.h"
#include "m68k_opinfo.h"
#include "m68kops.h"
#include "testkit.h"

namespace {

constexpr uint32_t kCode = 0x1000;
constexpr uint32_t kStack = 0x8000;
constexpr uint32_t kUserStack = 0x6000;
constexpr uint32_t kHandler = 0x3000;  // every vector points at its own NOP slot from here

uint32_t handler_for(int vector) { return kHandler + 4 * static_cast<uint32_t>(vector); }

int reset_calls;
int cycles_run_in_callback;
void on_reset(void)
{
    reset_calls++;
    cycles_run_in_callback = m68k_cycles_run();
}

// A machine with every vector set to its own handler (NOP; RTE) and code at kCode.
class M68kCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        testkit_clear();
        m68k_init();
        m68k_set_cpu_type(M68K_CPU_TYPE_68000);
        m68k_set_reset_instr_callback(nullptr);
        testkit_poke32(0, kStack);
        testkit_poke32(4, kCode);
        for (int v = 2; v < 256; v++) {
            testkit_poke32(4 * v, handler_for(v));
            testkit_poke16(handler_for(v), 0x4E71);      // NOP
            testkit_poke16(handler_for(v) + 2, 0x4E73);  // RTE
        }
        m68k_pulse_reset();
        m68k_execute(m68ki_cpu.reset_cycles);  // the reset's own time
        m68ki_cpu.int_level = 0;
        m68ki_cpu.nmi_pending = 0;
        reset_calls = 0;
    }
    void TearDown() override
    {
        m68k_set_reset_instr_callback(nullptr);
        m68k_set_memory_pages(nullptr, nullptr, nullptr);
        testkit_set_noisy_bus(0);
        testkit_clear();
    }

    static void code(const std::vector<uint16_t>& words, uint32_t at = kCode)
    {
        for (size_t i = 0; i < words.size(); i++)
            testkit_poke16(at + 2 * static_cast<uint32_t>(i), words[i]);
    }
    static uint32_t sr() { return m68k_get_reg(nullptr, M68K_REG_SR); }
};

TEST_F(M68kCore, ResetLoadsStackAndPcThroughTheBusAndChargesTheNextSlice)
{
    testkit_poke32(0, 0x00123450);
    testkit_poke32(4, 0x00004000);
    m68k_set_reg(M68K_REG_SR, 0x0000);  // user mode, mask 0
    m68k_set_reg(M68K_REG_A7, 0x777);
    m68k_pulse_reset();
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), 0x4000u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), 0x123450u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_ISP), 0x123450u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_USP), 0x777u);
    EXPECT_EQ(sr() & 0xFF00, 0x2700u);
    const int pending = static_cast<int>(m68ki_cpu.reset_cycles);
    EXPECT_GT(pending, 0);
    // A slice no longer than the pending reset time runs nothing.
    EXPECT_EQ(m68k_execute(pending), pending);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), 0x4000u);
    EXPECT_EQ(m68ki_cpu.reset_cycles, 0u);
}

TEST_F(M68kCore, ExecuteReturnsTheCyclesRunAndOvershootsByTheLastInstruction)
{
    code({0x4E71, 0x4E71, 0x4E71, 0x4E71});  // NOPs, 4 cycles each
    EXPECT_EQ(m68k_execute(6), 8);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 4);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PPC), kCode + 2);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_IR), 0x4E71u);
}

TEST_F(M68kCore, CyclesRunCountsWithinTheSlice)
{
    m68k_set_reset_instr_callback(on_reset);
    code({0x4E71, 0x7001, 0x4E70, 0x4E71});  // NOP; MOVEQ #1,D0; RESET; NOP
    const int ran = m68k_execute(1000);
    EXPECT_EQ(reset_calls, 1);
    EXPECT_EQ(cycles_run_in_callback, 8);
    EXPECT_GE(ran, 8 + 132 + 4);
}

TEST_F(M68kCore, ResetInstructionCallsTheHookAndTakes132Cycles)
{
    m68k_set_reset_instr_callback(on_reset);
    code({0x4E70});
    EXPECT_EQ(m68k_execute(1), 132);
    EXPECT_EQ(reset_calls, 1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 2);
    // In user mode RESET is a privilege violation and the hook is not called.
    code({0x4E70}, 0x2000);
    m68k_set_reg(M68K_REG_PC, 0x2000);
    m68k_set_reg(M68K_REG_SR, 0x0000);
    m68k_set_reg(M68K_REG_A7, kUserStack);
    EXPECT_EQ(m68k_execute(1), 34);
    EXPECT_EQ(reset_calls, 1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(8));
}

// Interrupt entry: frame of SR and PC on the supervisor stack, mask raised, autovector.
void expect_interrupt_frame(int level, uint32_t return_pc, uint32_t old_sr, uint32_t sp_before)
{
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_ISP), sp_before - 6);
    EXPECT_EQ(testkit_peek16(sp_before - 6), old_sr);
    EXPECT_EQ(testkit_peek32(sp_before - 4), return_pc);
    EXPECT_EQ((m68k_get_reg(nullptr, M68K_REG_SR) >> 8) & 7, static_cast<unsigned>(level));
    EXPECT_TRUE(m68k_get_reg(nullptr, M68K_REG_SR) & 0x2000);
}

TEST_F(M68kCore, AutovectoredInterruptIsTakenAtTheSliceStart)
{
    code({0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2000);
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    m68k_set_irq(2);
    EXPECT_EQ(m68k_execute(1), 44 + 4);  // the interrupt, then the handler's NOP
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 2) + 2);
    expect_interrupt_frame(2, kCode, 0x2000, sp);
    // The acknowledge consumed the request: the RTE returns and nothing is taken again.
    EXPECT_EQ(m68k_execute(1), 20);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode);
    EXPECT_EQ(sr() & 0x0700, 0u);
    EXPECT_EQ(m68k_execute(1), 4);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 2);
}

TEST_F(M68kCore, MaskedLevelIsHeldUntilTheMaskAllowsIt)
{
    // MOVE #$2000,SR at kCode+4 lowers the mask in the middle of the slice.
    code({0x4E71, 0x4E71, 0x46FC, 0x2000, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2300);
    m68k_set_irq(3);
    EXPECT_EQ(m68k_execute(8), 8);  // level 3 is not above mask 3
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 4);
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    EXPECT_EQ(m68k_execute(1), 16 + 44);  // taken inside the MOVE to SR
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 3));
    expect_interrupt_frame(3, kCode + 8, 0x2000, sp);
}

TEST_F(M68kCore, LevelSetBackToZeroBeforeItIsTakenIsLost)
{
    code({0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68k_set_irq(4);
    m68k_set_irq(0);
    EXPECT_EQ(m68k_execute(1), 4);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 2);
}

TEST_F(M68kCore, LevelSevenIsTakenOncePerRisingEdgeWhateverTheMask)
{
    code({0x4E71, 0x4E71, 0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_irq(7);
    m68k_set_irq(7);  // still level 7: no second edge
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 7) + 2);
    m68k_execute(1);  // RTE back to mask 7
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 2);
    // A level 6 request under mask 7 waits; a new rise to 7 is taken.
    m68k_set_irq(6);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 4);
    m68k_set_irq(7);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 7) + 2);
}

TEST_F(M68kCore, StopWaitsForAnInterrupt)
{
    code({0x4E72, 0x2000, 0x4E71});  // STOP #$2000; NOP
    EXPECT_EQ(m68k_execute(100), 100);  // the stopped CPU idles through the slice
    EXPECT_EQ(m68ki_cpu.stopped, static_cast<uint32_t>(M68K_STOP_LEVEL_STOP));
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 4);
    EXPECT_EQ(m68k_execute(50), 50);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 4);
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    m68k_set_irq(5);
    m68k_execute(1);
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 5) + 2);
    expect_interrupt_frame(5, kCode + 4, 0x2000, sp);
}

TEST_F(M68kCore, StopWhoseMaskAdmitsAPendingLevelGoesStraightToTheHandler)
{
    code({0x4E72, 0x2000});
    m68k_set_reg(M68K_REG_SR, 0x2700);
    m68k_set_irq(6);
    EXPECT_EQ(m68k_execute(1), 4 + 44);
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 6));
}

TEST_F(M68kCore, ExceptionInterruptEntryAsTheRuntimeCallsIt)
{
    code({0x4E72, 0x2000});
    m68k_execute(10);  // stopped
    m68k_set_irq(3);
    m68ki_remaining_cycles = 100;
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    m68ki_exception_interrupt(3);
    EXPECT_EQ(m68ki_remaining_cycles, 100 - 44);
    EXPECT_EQ(m68ki_cpu.stopped, 0u);
    EXPECT_EQ(m68ki_cpu.int_level, 0u);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 3));
    expect_interrupt_frame(3, kCode + 4, 0x2000, sp);
    // Nothing happens while halted.
    m68ki_cpu.stopped = M68K_STOP_LEVEL_HALT;
    m68ki_exception_interrupt(4);
    EXPECT_EQ(m68ki_remaining_cycles, 100 - 44);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(24 + 3));
}

TEST_F(M68kCore, InterruptFromUserModeSwitchesToTheSupervisorStack)
{
    code({0x4E71});
    m68k_set_reg(M68K_REG_SR, 0x0000);
    m68k_set_reg(M68K_REG_A7, kUserStack);
    const uint32_t ssp = m68k_get_reg(nullptr, M68K_REG_ISP);
    m68k_set_irq(1);
    m68k_execute(1);
    expect_interrupt_frame(1, kCode, 0x0000, ssp);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_USP), kUserStack);
    m68k_execute(1);  // RTE back to user mode
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), kUserStack);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_ISP), ssp);
}

// TAS and TRAPV have no recorded reference cases.
struct TasCase {
    uint16_t opcode;
    uint8_t before;
    uint32_t ccr;  // N and Z from the old byte, V and C clear, X kept
    int cycles;
};

TEST_F(M68kCore, TasTestsAndSetsTheHighBit)
{
    const TasCase cases[] = {
        {0x4AC0, 0x00, 0x14, 4},   // TAS D0
        {0x4AC0, 0x85, 0x18, 4},
        {0x4AC0, 0x7F, 0x10, 4},
        {0x4AD0, 0x00, 0x14, 18},  // TAS (A0)
        {0x4AD0, 0xC0, 0x18, 18},
        {0x4AE8, 0x01, 0x10, 22},  // TAS d16(A0)
    };
    for (const TasCase& c : cases) {
        code({c.opcode, 0x0010});
        m68k_set_reg(M68K_REG_PC, kCode);
        m68k_set_reg(M68K_REG_SR, 0x2713);  // X, V and C set
        m68k_set_reg(M68K_REG_D0, 0x12345600u | c.before);
        m68k_set_reg(M68K_REG_A0, 0x5000);
        testkit_memory()[0x5000] = c.before;
        testkit_memory()[0x5010] = c.before;
        EXPECT_EQ(m68k_execute(1), c.cycles) << std::hex << c.opcode;
        EXPECT_EQ(sr() & 0x1F, c.ccr) << std::hex << c.opcode << " " << int(c.before);
        const uint32_t result = c.before | 0x80u;
        if (c.opcode == 0x4AC0)
            EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0x12345600u | result);
        else
            EXPECT_EQ(testkit_memory()[c.opcode == 0x4AD0 ? 0x5000 : 0x5010], result);
    }
}

TEST_F(M68kCore, TrapvTrapsOnlyOnOverflow)
{
    code({0x4E76, 0x4E76});
    m68k_set_reg(M68K_REG_SR, 0x2700);
    EXPECT_EQ(m68k_execute(1), 4);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), kCode + 2);
    m68k_set_reg(M68K_REG_SR, 0x2702);
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    EXPECT_EQ(m68k_execute(1), 34);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(7));
    EXPECT_EQ(testkit_peek32(sp - 4), kCode + 4);
    EXPECT_EQ(testkit_peek16(sp - 6), 0x2702u);
}

// A translated routine's instruction step: PC at the opcode + 2, IR the opcode, the handler called
// by name, the base count subtracted; the previous-PC register is never set.
TEST_F(M68kCore, HandlersRunAsTranslatedRoutinesCallThem)
{
    // 0x504: MOVE.L #$11223344,($FF0000).L; 0x50E: BRA.W 0x400; 0x600: DIVU.W #0,D0
    code({0x23FC, 0x1122, 0x3344, 0x00FF, 0x0000, 0x6000, 0xFEF0}, 0x504);
    code({0x80FC, 0x0000}, 0x600);
    m68k_set_reg(M68K_REG_SR, 0x2000);
    m68ki_cpu.ppc = 0xDEAD;
    m68ki_remaining_cycles = 100;

    m68ki_cpu.pc = 0x506;
    m68ki_cpu.ir = 0x23FC;
    m68k_op_move_32_al_i();
    m68ki_remaining_cycles -= m68ki_cycles[0][0x23FC];
    EXPECT_EQ(m68ki_cpu.pc, 0x50Eu);
    EXPECT_EQ(testkit_peek32(0xFF0000), 0x11223344u);
    EXPECT_EQ(m68ki_remaining_cycles, 72);

    m68ki_cpu.pc = 0x510;
    m68ki_cpu.ir = 0x6000;
    m68k_op_bra_16();
    m68ki_remaining_cycles -= m68ki_cycles[0][0x6000];
    EXPECT_EQ(m68ki_cpu.pc, 0x400u);
    EXPECT_EQ(m68ki_remaining_cycles, 62);

    // An exception site: the zero divide leaves PC at its handler, with the next address stacked.
    const uint32_t sp = m68k_get_reg(nullptr, M68K_REG_A7);
    m68ki_cpu.pc = 0x602;
    m68ki_cpu.ir = 0x80FC;
    m68k_op_divu_16_i();
    m68ki_remaining_cycles -= m68ki_cycles[0][0x80FC];
    EXPECT_EQ(m68ki_cpu.pc, handler_for(5));
    EXPECT_EQ(testkit_peek32(sp - 4), 0x604u);
    EXPECT_EQ(m68ki_remaining_cycles, 62 - 42);  // 38 plus the immediate's 4
    EXPECT_EQ(m68ki_cpu.ppc, 0xDEADu);
}

// Inside the window the core fetches from the window's bytes (which the system keeps equal to what the
// bus reads; here they differ, to show which one is read), a changed byte there at the next fetch; a
// word or long word reaching past its end, and everything once it is switched off, through the bus.
TEST_F(M68kCore, FetchWindowServesWordsWhollyInsideIt)
{
    // Through the bus: 0x1000 MOVE.L #$11111111,D0; 0x1006 MOVE.W #$2222,D1; 0x100A MOVE.L #$33333333,D2
    code({0x203C, 0x1111, 0x1111, 0x323C, 0x2222, 0x243C, 0x3333, 0x3333});
    std::vector<uint8_t> window(0x100E);
    std::memcpy(window.data(), testkit_memory(), window.size());
    // The window's own copy of both immediates of the first two instructions.
    const uint8_t mine[] = {0x20, 0x3C, 0x44, 0x44, 0x44, 0x44, 0x32, 0x3C, 0x55, 0x55};
    std::memcpy(window.data() + kCode, mine, sizeof mine);
    window[kCode + 0xC] = 0x77;
    m68k_set_fetch_window(window.data(), static_cast<uint32_t>(window.size()));

    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0x44444444u);
    window[kCode + 8] = 0x66;  // changed between two fetches, as an operand patch is
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D1) & 0xFFFF, 0x6655u);
    m68k_execute(1);  // its immediate straddles the window's end: through the bus
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D2), 0x33333333u);

    // That last opcode word again, the window's copy naming D3: read from the window when the word ends
    // at the window's end, through the bus when the window stops one byte short of it.
    window[kCode + 0xA] = 0x26;
    for (const auto& [size, reg] : {std::pair{0x100Cu, M68K_REG_D3}, std::pair{0x100Bu, M68K_REG_D2}}) {
        m68k_set_fetch_window(window.data(), size);
        m68k_set_reg(reg, 0);
        m68k_set_reg(M68K_REG_PC, kCode + 0xA);
        m68k_execute(1);
        EXPECT_EQ(m68k_get_reg(nullptr, reg), 0x33333333u) << size;
    }

    m68k_set_fetch_window(nullptr, 0);
    m68k_set_reg(M68K_REG_PC, kCode);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0x11111111u);
}

// Inside a declared page the core reads and writes the page's bytes (here unlike what the bus holds, to
// show which is used); a long word reaching past the page's end, a page declared for reads only when
// written, and everything once the pages are withdrawn, through the bus.
TEST_F(M68kCore, MemoryPagesServeAccessesWhollyInsideThem)
{
    constexpr uint32_t kPage = 0xF00000;
    constexpr uint32_t kNext = kPage + kM68kPageMask + 1;
    // MOVE.L kPage,D0; MOVE.L D0,kPage+$10; MOVE.L kNext-2,D1; MOVE.L D1,kNext+4
    code({0x2039, 0x00F0, 0x0000, 0x23C0, 0x00F0, 0x0010, 0x2239, 0x00F0, 0x7FFE, 0x23C1, 0x00F0, 0x8004});
    testkit_poke32(kPage, 0x11111111);
    testkit_poke32(kNext - 2, 0x33333333);
    std::vector<uint8_t> bytes(2 * (kM68kPageMask + 1), 0x22);
    const uint8_t mine[] = {0x44, 0x44, 0x44, 0x44};
    std::memcpy(bytes.data(), mine, sizeof mine);
    std::vector<int32_t> reads(kM68kPages, -1), writes(kM68kPages, -1);
    reads[kPage >> kM68kPageShift] = 0;
    reads[kNext >> kM68kPageShift] = kM68kPageMask + 1;
    writes[kPage >> kM68kPageShift] = 0;
    m68k_set_memory_pages(bytes.data(), reads.data(), writes.data());

    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0x44444444u);
    m68k_execute(1);
    EXPECT_EQ(bytes[0x10], 0x44u);
    EXPECT_EQ(testkit_peek32(kPage + 0x10), 0u);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D1), 0x33333333u);
    m68k_execute(1);
    EXPECT_EQ(testkit_peek32(kNext + 4), 0x33333333u);
    EXPECT_EQ(bytes[kM68kPageMask + 1 + 4], 0x22u);

    m68k_set_memory_pages(nullptr, nullptr, nullptr);
    m68k_set_reg(M68K_REG_PC, kCode);
    m68k_execute(1);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D0), 0x11111111u);
}

struct RegCase {
    int id;
    uint32_t value;
};

TEST_F(M68kCore, RegistersReadBackByIdInBothModes)
{
    const RegCase cases[] = {
        {M68K_REG_D0, 0x11111111}, {M68K_REG_D1, 0x22222222}, {M68K_REG_D2, 0x33333333},
        {M68K_REG_D3, 0x44444444}, {M68K_REG_D4, 0x55555555}, {M68K_REG_D5, 0x66666666},
        {M68K_REG_D6, 0x77777777}, {M68K_REG_D7, 0x88888888}, {M68K_REG_A0, 0x99999999},
        {M68K_REG_A1, 0xAAAAAAAA}, {M68K_REG_A2, 0xBBBBBBBB}, {M68K_REG_A3, 0xCCCCCCCC},
        {M68K_REG_A4, 0xDDDDDDDD}, {M68K_REG_A5, 0xEEEEEEEE}, {M68K_REG_A6, 0x12345678},
        {M68K_REG_PC, 0x00ABCDEE}, {M68K_REG_PPC, 0x00ABCDEC}, {M68K_REG_IR, 0x4E71},
    };
    for (uint32_t mode : {0x2700u, 0x0000u}) {
        m68k_set_reg(M68K_REG_SR, mode);
        for (const RegCase& c : cases) {
            m68k_set_reg(c.id, c.value);
            EXPECT_EQ(m68k_get_reg(nullptr, c.id), c.value) << c.id;
        }
        m68k_set_reg(M68K_REG_USP, 0x1000);
        m68k_set_reg(M68K_REG_ISP, 0x2000);
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_USP), 0x1000u);
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_ISP), 0x2000u);
        const uint32_t active = mode ? 0x2000u : 0x1000u;
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), active);
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SP), active);
        EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_SR), mode);
    }
    // SR keeps only the 68000's bits; switching mode swaps the stack pointers.
    m68k_set_reg(M68K_REG_SR, 0xFFFF);
    EXPECT_EQ(sr(), 0xA71Fu);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), 0x2000u);
    m68k_set_reg(M68K_REG_SR, 0x001F);
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_A7), 0x1000u);
    // The flag words as the translated routines read them.
    EXPECT_TRUE(m68ki_cpu.x_flag & 0x100);
    EXPECT_TRUE(m68ki_cpu.n_flag & 0x80);
    EXPECT_EQ(m68ki_cpu.not_z_flag, 0u);
    EXPECT_TRUE(m68ki_cpu.v_flag & 0x80);
    EXPECT_TRUE(m68ki_cpu.c_flag & 0x100);
}

TEST_F(M68kCore, ContextsRoundTripWithoutTheCycleCounters)
{
    ASSERT_EQ(m68k_context_size(), sizeof(m68ki_cpu_core));
    std::vector<unsigned char> a(m68k_context_size()), b(m68k_context_size());
    m68k_set_reg(M68K_REG_D3, 0xCAFE);
    m68k_set_reg(M68K_REG_SR, 0x2304);
    m68k_set_irq(2);
    EXPECT_EQ(m68k_get_context(a.data()), m68k_context_size());
    m68k_set_reg(M68K_REG_D3, 0xBEEF);
    m68k_set_reg(M68K_REG_SR, 0x0011);
    m68k_set_irq(0);
    m68k_get_context(b.data());

    m68ki_remaining_cycles = 1234;
    m68ki_initial_cycles = 5678;
    m68k_set_context(a.data());
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D3), 0xCAFEu);
    EXPECT_EQ(sr(), 0x2304u);
    EXPECT_EQ(m68ki_cpu.int_level, 0x200u);
    EXPECT_EQ(m68ki_remaining_cycles, 1234);
    EXPECT_EQ(m68ki_initial_cycles, 5678);
    // A saved context can be read without switching it in.
    EXPECT_EQ(m68k_get_reg(b.data(), M68K_REG_D3), 0xBEEFu);
    EXPECT_EQ(m68k_get_reg(b.data(), M68K_REG_SR), 0x0011u);
    m68k_set_context(b.data());
    EXPECT_EQ(m68k_get_reg(nullptr, M68K_REG_D3), 0xBEEFu);
    EXPECT_EQ(m68ki_cpu.int_level, 0u);
}

// Every opcode without an instruction takes its exception: line A and line F for the two
// emulator lines, illegal instruction otherwise, with the opcode's address stacked.
TEST_F(M68kCore, OpcodesWithoutAnInstructionTakeTheirException)
{
    int illegal = 0;
    for (unsigned op = 0; op < 0x10000; op++) {
        ASSERT_NE(m68ki_instruction_jump_table[op], nullptr) << std::hex << op;
        M68kOpInfo info;
        ASSERT_TRUE(m68k_opinfo_lookup(op, &info));
        if (!info.illegal)
            continue;
        illegal++;
        const int vector = (op >> 12) == 0xA ? 10 : (op >> 12) == 0xF ? 11 : 4;
        testkit_poke16(kCode, op);
        m68k_set_reg(M68K_REG_PC, kCode);
        m68k_set_reg(M68K_REG_SR, 0x2700);
        m68k_set_reg(M68K_REG_A7, kStack);
        ASSERT_EQ(m68k_execute(1), 34) << std::hex << op;
        ASSERT_EQ(m68k_get_reg(nullptr, M68K_REG_PC), handler_for(vector)) << std::hex << op;
        ASSERT_EQ(testkit_peek32(kStack - 4), kCode) << std::hex << op;
        ASSERT_EQ(testkit_peek16(kStack - 6), 0x2700u) << std::hex << op;
    }
    // All of line A and line F, and a sizeable share of the rest, has no instruction.
    EXPECT_GT(illegal, 2 * 0x1000);
    EXPECT_LT(illegal, 0x8000);
}

// Any opcode with any register contents and extension words, on a clean or a noisy bus, runs
// without reading outside the core's tables or memory (the sanitizer build watches).
TEST_F(M68kCore, EveryOpcodeRunsWithArbitraryRegisters)
{
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed;
    };
    for (unsigned n = 0; n < 0x20000; n++) {
        const unsigned op = n & 0xFFFF;
        testkit_set_noisy_bus(n >> 16);
        testkit_clear();
        testkit_poke32(0, kStack);
        for (int v = 2; v < 64; v++)
            testkit_poke32(4 * v, handler_for(v));
        testkit_poke16(kCode, op);
        for (int i = 1; i < 6; i++)
            testkit_poke16(kCode + 2 * i, next() & 0xFFFF);
        for (int r = M68K_REG_D0; r <= M68K_REG_A6; r++)
            m68k_set_reg(r, next());
        m68k_set_reg(M68K_REG_SR, (next() & 0xA71F) | 0x2000);
        m68k_set_reg(M68K_REG_A7, kStack);
        m68k_set_reg(M68K_REG_USP, next());
        m68k_set_reg(M68K_REG_PC, kCode);
        m68ki_cpu.stopped = 0;
        const int ran = m68k_execute(1);
        ASSERT_GT(ran, 0) << std::hex << op;
        ASSERT_LT(ran, 400) << std::hex << op;
    }
    testkit_set_noisy_bus(0);
}

}  // namespace

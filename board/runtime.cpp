#include "runtime.h"

#include "fiber.h"
#include "m68k_ops_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

int32_t rc_cpu;
int32_t rc_depth;
int32_t rc_unwind;
int32_t rc_abort[2];

uint32_t rc_mm_n[64];
uint32_t rc_mm_exp[64];
uint32_t rc_mm_got[64];
uint32_t rc_stats_interp;
uint32_t rc_stats_dispatch;
uint32_t rc_stats_unwind;

Fiber* rc_cpu_fiber[2];
int32_t rc_started[2];

namespace {

constexpr size_t kFiberStack = 0x800000;

// Handlers that never return to the point they interrupted leave a dispatch level behind on the fiber's
// stack each time. Past this many levels the whole native stack is dropped instead and the CPU goes on
// from its program counter in the fiber's base dispatch, so no 68000 program can exhaust the stack.
constexpr int kMaxNestedDispatch = 256;

Fiber* sched_fiber;

// Per CPU, so per fiber: nested dispatch levels now on the fiber's stack, and whether they are being
// dropped.
int nested_levels[2];
int collapsing[2];

void record(uint32_t key)
{
    rc_unwind = 1;
    uint32_t slot = (key * 0x9E3779B1u) >> 26;
    uint32_t tagged = key | static_cast<uint32_t>(rc_cpu) << 31;
    if (rc_mm_n[slot] == 0) {
        rc_mm_exp[slot] = tagged;
        rc_mm_got[slot] = m68ki_cpu.pc;
        rc_mm_n[slot] = 1;
    } else if (rc_mm_exp[slot] == tagged) {
        // Repeats of the same report count up and keep the latest program counter.
        ++rc_mm_n[slot];
        rc_mm_got[slot] = m68ki_cpu.pc;
    }
}

const TranslatedRoutine* routine_table(void)
{
    return rc_cpu ? S_table : M_table;
}

TranslatedRoutine find_routine_in(const TranslatedRoutine* table, uint32_t pc)
{
    uint32_t a = pc & 0xFFFFFF;
    if (a >= 0x40000 || (a & 1))
        return nullptr;
    return table[a >> 1];
}

TranslatedRoutine find_routine(uint32_t pc)
{
    return find_routine_in(routine_table(), pc);
}

// Returns whether an interrupt was taken. That is told by the core's state, not by a changed program
// counter: a handler may begin at the very address that was interrupted.
bool take_pending_interrupt(void)
{
    if (m68ki_cpu.stopped & M68K_STOP_LEVEL_HALT)
        return false;
    if (m68ki_cpu.nmi_pending) {
        m68ki_cpu.nmi_pending = 0;
        m68ki_exception_interrupt(7);
        return true;
    }
    if (m68ki_cpu.int_level > m68ki_cpu.int_mask) {
        m68ki_exception_interrupt(m68ki_cpu.int_level / 256);
        return true;
    }
    return false;
}

// Runs one instruction. Returns whether the slice ran out in it: the CPU has yielded since, and anything
// the dispatch loop decides on may have changed.
bool interpret_one(void)
{
    ++rc_stats_interp;
    const uint32_t pc = m68ki_cpu.pc;
    m68ki_cpu.ppc = pc;
    m68ki_cpu.pc = pc + 2;
    const uint32_t ir = m68k_read_program_16(pc & m68ki::kAddressMask);
    m68ki_cpu.ir = ir;
    // Looked up before the handler runs, so the count rather than the opcode is kept across the call.
    const int cycles = m68ki_cycles[0][ir];
    m68ki_instruction_jump_table[ir]();
    m68ki_remaining_cycles -= cycles;
    if (m68ki_remaining_cycles > 0)
        return false;
    rc_yield();
    return true;
}

// Interprets until a routine holds the next instruction, a handler run until_return reaches (pc, sp),
// or the slice runs out. Between instructions that stay within the slice nothing the dispatch loop
// checks can change (only a yield reaches the fiber's state), so only these tests are made there.
void interpret_run(const TranslatedRoutine* table, uint32_t pc, uint32_t sp, int until_return)
{
    while (!interpret_one()) {
        if (until_return && m68ki_cpu.pc == pc && m68ki_cpu.dar[15] == sp)
            return;
        if (find_routine_in(table, m68ki_cpu.pc))
            return;
    }
}

void dispatch(uint32_t pc, uint32_t sp, int until_return)
{
    int cpu = rc_cpu;
    if (rc_abort[cpu])
        return;
    const TranslatedRoutine* table = routine_table();
    int32_t d = rc_depth;
    for (;;) {
        if (collapsing[cpu]) {
            if (until_return)
                return;
            collapsing[cpu] = 0;
            if (m68ki_remaining_cycles <= 0) {
                rc_yield();
                if (rc_abort[cpu])
                    return;
            }
        }
        if (until_return && m68ki_cpu.pc == pc && m68ki_cpu.dar[15] == sp) {
            rc_unwind = 0;
            return;
        }
        if (rc_unwind) {
            ++rc_stats_unwind;
            if (std::getenv("UWDBG") && rc_stats_unwind < 20)
                std::fprintf(stderr, "unwind -> cpu%d PC=%06X depth=%d\n", rc_cpu, m68ki_cpu.pc, rc_depth);
        }
        rc_unwind = 0;
        rc_depth = d;
        if (TranslatedRoutine routine = find_routine_in(table, m68ki_cpu.pc)) {
            ++rc_stats_dispatch;
            routine(m68ki_cpu.pc & 0xFFFFFF);
        } else {
            interpret_run(table, pc, sp, until_return);
        }
        if (rc_abort[cpu])
            return;
    }
}

// Runs a handler until it returns to (pc, sp). Returns with rc_unwind set when the fiber's stack is
// being dropped instead.
void run_handler(uint32_t pc, uint32_t sp)
{
    int cpu = rc_cpu;
    if (nested_levels[cpu] >= kMaxNestedDispatch) {
        collapsing[cpu] = 1;
    } else {
        ++nested_levels[cpu];
        dispatch(pc, sp, 1);
        --nested_levels[cpu];
    }
    if (collapsing[cpu])
        rc_unwind = 1;
}

void fiber_proc(intptr_t param)
{
    int cpu = static_cast<int>(param);
    for (;;) {
        rc_abort[cpu] = 0;
        rc_unwind = 0;
        rc_depth = 0;
        nested_levels[cpu] = 0;
        collapsing[cpu] = 0;
        take_pending_interrupt();
        if (m68ki_cpu.stopped) {
            do {
                m68ki_remaining_cycles = 0;
                rc_yield();
            } while (!rc_abort[cpu] && m68ki_cpu.stopped);
        }
        if (rc_abort[cpu])
            continue;
        dispatch(0, 0, 0);
    }
}

}  // namespace

int rc_init(char* msg, size_t msg_size)
{
    if (!sched_fiber)
        sched_fiber = fiber_convert_thread();
    for (int cpu = 0; cpu < 2; ++cpu) {
        fiber_delete(rc_cpu_fiber[cpu]);
        rc_cpu_fiber[cpu] = sched_fiber ? fiber_create(kFiberStack, fiber_proc, cpu) : nullptr;
        rc_started[cpu] = 0;
        rc_abort[cpu] = 0;
        if (!rc_cpu_fiber[cpu]) {
            if (msg && msg_size)
                std::snprintf(msg, msg_size, "Could not create the %s CPU's fiber for translated code",
                              cpu ? "sub" : "main");
            return -1;
        }
    }
    return 0;
}

int rc_table_slots(int cpu)
{
    const TranslatedRoutine* table = cpu ? S_table : M_table;
    int n = 0;
    for (int i = 0; i < 0x20000; ++i)
        n += table[i] != nullptr;
    return n;
}

int rc_table_routines(int cpu)
{
    const TranslatedRoutine* table = cpu ? S_table : M_table;
    std::vector<TranslatedRoutine> routines;
    for (int i = 0; i < 0x20000; ++i)
        if (table[i])
            routines.push_back(table[i]);
    std::sort(routines.begin(), routines.end(), std::less<TranslatedRoutine>());
    return static_cast<int>(std::unique(routines.begin(), routines.end()) - routines.begin());
}

void rc_reset_cpu(int cpu)
{
    if (rc_started[cpu])
        rc_abort[cpu] = 1;
}

void rc_yield(void)
{
    for (;;) {
        uint32_t old_pc = m68ki_cpu.pc;
        int32_t cpu = rc_cpu, depth = rc_depth, unwind = rc_unwind;
        fiber_switch(sched_fiber);
        rc_cpu = cpu;
        rc_depth = depth;
        rc_unwind = unwind;
        if (rc_abort[cpu])
            return;
        uint32_t old_a7 = m68ki_cpu.dar[15];
        if (take_pending_interrupt()) {
            int32_t kept = rc_unwind;
            rc_unwind = 0;
            run_handler(old_pc, old_a7);
            rc_unwind |= kept;
            if (rc_abort[cpu] || collapsing[cpu])
                return;
        }
        if (m68ki_cpu.stopped) {
            m68ki_remaining_cycles = 0;
            continue;
        }
        if (m68ki_remaining_cycles <= 0)
            continue;
        return;
    }
}

void rc_exception(uint32_t next)
{
    // The handler's RTE returns to the stack of the mode the exception came from: six bytes up the
    // supervisor stack, or the user stack pointer when the stacked status word is in user mode.
    uint32_t a7 = m68ki_cpu.dar[15];
    uint32_t stacked_sr = m68k_read_memory_16(a7 & m68ki_cpu.address_mask);
    uint32_t resume_sp = (stacked_sr & 0x2000) ? a7 + 6 : m68ki_cpu.usp;
    if (m68ki_remaining_cycles <= 0) {
        rc_yield();
        if (rc_abort[rc_cpu] || rc_unwind)
            return;
    }
    run_handler(next, resume_sp);
}

void rc_jump_dyn(void)
{
    TranslatedRoutine routine = find_routine(m68ki_cpu.pc);
    if (routine && rc_depth < kRcDepthLimit) {
        ++rc_depth;
        routine(m68ki_cpu.pc & 0xFFFFFF);
        --rc_depth;
        return;
    }
    record(routine ? kRcKeyDynJumpTooDeep : kRcKeyDynJumpNowhere);
}

void rc_call_dyn(uint32_t return_address)
{
    TranslatedRoutine routine = find_routine(m68ki_cpu.pc);
    if (!routine || rc_depth >= kRcDepthLimit) {
        rc_unwind = 1;
        return;
    }
    uint32_t sp = m68ki_cpu.dar[15];
    ++rc_depth;
    routine(m68ki_cpu.pc & 0xFFFFFF);
    --rc_depth;
    if (rc_abort[rc_cpu] || rc_unwind)
        return;
    if (m68ki_cpu.pc == return_address && m68ki_cpu.dar[15] == sp + 4)
        return;
    record(return_address);
}

void rc_mismatch(uint32_t key)
{
    record(key);
}

void rc_bad_entry(uint32_t entry)
{
    record(0xBAD000 | (entry & 0xFFF));
}

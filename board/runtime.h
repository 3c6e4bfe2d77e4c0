// The translated-code runtime: each board 68000 runs on a fiber of its own, executing translated
// routines where the routine tables have them and interpreting elsewhere. The frame scheduler calls
// rc_init, rc_execute and rc_reset_cpu; translated routines call the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fiber.h"
#include "m68k.h"

typedef void (*TranslatedRoutine)(uint32_t entry);

// How deep translated calls and nested jumps may nest on one fiber, and the keys rc_mismatch records for
// a transfer refused or gone wrong (the keys stand apart from any 68000 address).
constexpr int kRcDepthLimit = 201;
constexpr uint32_t kRcKeyCallTooDeep = 0xDEE900;    // a static call at the depth limit
constexpr uint32_t kRcKeyJumpTooDeep = 0xDEE901;    // a nested jump at the depth limit
constexpr uint32_t kRcKeyDynJumpTooDeep = 0xDEE902; // a computed jump to a routine, at the depth limit
constexpr uint32_t kRcKeyDynJumpNowhere = 0xDEE903; // a computed jump where no routine holds the target

// One slot per even 68000 address below 0x40000; null where no routine holds an instruction.
extern const TranslatedRoutine M_table[0x20000];
extern const TranslatedRoutine S_table[0x20000];

// Shared with the translated routines. rc_cpu, rc_depth and rc_unwind belong to the running fiber.
extern int32_t rc_cpu;
extern int32_t rc_depth;
extern int32_t rc_unwind;
extern int32_t rc_abort[2];

// Diagnostics for a debugger; nothing in the system reads them.
extern uint32_t rc_mm_n[64];
extern uint32_t rc_mm_exp[64];
extern uint32_t rc_mm_got[64];
extern uint32_t rc_stats_interp;
extern uint32_t rc_stats_dispatch;
extern uint32_t rc_stats_unwind;

// Creates both CPU fibers afresh. Returns 0, or -1 with the reason in msg when a fiber cannot be made.
int rc_init(char* msg, size_t msg_size);

// The CPU fibers, and whether each has been switched to since the last rc_init.
extern Fiber* rc_cpu_fiber[2];
extern int32_t rc_started[2];

// How many slots of the CPU's routine table name a routine (0 in a build without a ROM set), and how
// many routines they name.
int rc_table_slots(int cpu);
int rc_table_routines(int cpu);

// One time slice of the CPU whose context is in the core.
inline void rc_execute(int cpu, int cycles);

// The CPU's context was reset: its fiber abandons its native call stack when it next runs.
void rc_reset_cpu(int cpu);

void rc_yield(void);
void rc_exception(uint32_t next);
void rc_jump_dyn(void);
void rc_call_dyn(uint32_t return_address);
void rc_mismatch(uint32_t key);
void rc_bad_entry(uint32_t entry);

// Inline, so that the switch into the CPU fiber is made in the scheduler's own code: the CPU fiber, which
// left from inside rc_yield, then returns from it to where the processor's return predictor expects.
// A scheduler that keeps its calls to this in one function (not nested in further calls of its own)
// costs no mispredicted return at a slice with one CPU, and one at a slice when two alternate.
inline void rc_execute(int cpu, int cycles)
{
    if (m68ki_cpu.reset_cycles) {
        cycles -= static_cast<int>(m68ki_cpu.reset_cycles);
        m68ki_cpu.reset_cycles = 0;
        if (cycles <= 0)
            return;
    }
    m68ki_remaining_cycles = cycles;
    m68ki_initial_cycles = cycles;
    rc_cpu = cpu;
    rc_started[cpu] = 1;
    fiber_switch(rc_cpu_fiber[cpu]);
}

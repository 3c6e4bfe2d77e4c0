// The translated-code runtime: each board 68000 runs on a fiber of its own, executing translated
// routines where the routine tables have them and interpreting elsewhere. The frame scheduler calls
// rc_init, rc_execute and rc_reset_cpu; translated routines call the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "m68k.h"

typedef void (*TranslatedRoutine)(uint32_t entry);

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

// How many slots of the CPU's routine table name a routine (0 in a build without a ROM set).
int rc_table_slots(int cpu);

// One time slice of the CPU whose context is in the core.
void rc_execute(int cpu, int cycles);

// The CPU's context was reset: its fiber abandons its native call stack when it next runs.
void rc_reset_cpu(int cpu);

void rc_yield(void);
void rc_exception(uint32_t next);
void rc_jump_dyn(void);
void rc_call_dyn(uint32_t return_address);
void rc_mismatch(uint32_t key);
void rc_bad_entry(uint32_t entry);

// What the board's own files share: the CPU being served, the input registers, the mapper and the
// scheduler's line position. Nothing outside board/ includes this (tests excepted).
#pragma once

#include <cstdint>

// CPU whose map the memory functions apply: 0 main, 1 sub.
extern int cur;
// Saved register files of the main and sub CPU; null before the first reset.
extern void* ctx[2];

// Input registers the main CPU reads.
extern uint8_t in_unknown;   // buttons, active low
extern uint8_t adc[4];       // steering, accelerator, brake, unused
extern uint8_t in_coinage;
extern uint8_t in_dsw;
extern uint8_t adc_sel;      // analogue channel selected last, 0..3

// Main CPU mapper.
extern uint8_t mapregs[32];
extern int main_halted;
extern uint8_t pending_sub_reset;

// Scheduler position, for the latch's catch-up.
extern double main_line_done;  // main CPU cycles given to the current line in earlier slices
extern double z_line_start;    // Z80 target at the start of the current line

extern int frame_drawn;        // a picture exists to re-render

// Debugging counters; nothing reads them.
extern uint32_t vrc_debug_tile_writes;
extern uint32_t vrc_debug_last_tile;
extern uint32_t vrc_debug_latch_writes;
extern uint8_t vrc_debug_adc;

// Lets the core fetch the CPU's program words straight from its ROM region and make operand accesses to
// ROM and work RAM without a bus call (frame.cpp sets them for each time slice and clears them after).
void bus_set_windows(int cpu);
void bus_clear_windows(void);

// The core's RESET-instruction hook.
void your_reset_handler_function(void);

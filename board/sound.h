// The sound board's clocks, sample buffers and command latch, as the frame scheduler, the reset and
// the main CPU's latch write use them. All times count Z80 clock cycles (4 MHz).
#pragma once

#include <cstdint>

constexpr int kSoundBufferSize = 4097;  // element 0 carries the previous frame's last sample

extern uint32_t z_clock;       // Z80 cycles run since reset, rebased with the other clocks
extern uint32_t opm_clock_t;   // Z80 time up to which the YM2151 has been clocked (steps of 2)
extern int opm_sub;            // YM2151 clocks since its last output sample, 0..31
extern uint32_t pcm_clock_t;   // Z80 time of the last PCM tick (steps of 128)
extern double z_target;        // Z80 time the frame scheduler has reached

extern float ym_l[kSoundBufferSize];
extern float ym_r[kSoundBufferSize];
extern float pc_l[kSoundBufferSize];
extern float pc_r[kSoundBufferSize];
extern int ym_n;  // YM2151 samples of the current frame, 0..4096
extern int pc_n;  // PCM chip samples of the current frame, 0..4096

extern uint8_t sound_latch;    // last command byte from the main CPU
extern uint8_t pbf;            // 1 while the latch holds a byte the Z80 has not read
extern int z_reset_held;       // 1 while the main CPU holds the Z80 in reset
extern int z_nmi_requests;     // NMIs requested by writes into the empty latch (nothing takes them yet)

// Called with the target at the start of every z_run_until, when set (tests watch the catch-ups).
extern void (*z_run_probe)(double target);

// Runs the sound board until z_clock is no longer below target.
void z_run_until(double target);
// The main CPU's latch write, after the caller has caught the sound board up.
void sound_latch_write(uint8_t value);
// Power-on state of the sound board (the Z80 held in reset).
void sound_reset(void);

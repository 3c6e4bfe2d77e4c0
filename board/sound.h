// The sound board as the rest of the board sees it: the Z80 with its memory and port callbacks, the
// YM2151, the 16-voice PCM chip, the command latch, the clocks and the per-frame sample buffers.
// All times count Z80 clock cycles (4 MHz).
#pragma once

#include <cstdint>

#include "opm.h"
#include "z80.h"

constexpr int kSoundBufferSize = 4097;  // element 0 carries the previous frame's last sample
constexpr int kPcmVoices = 16;

extern uint32_t z_clock;       // Z80 cycles run since reset, rebased with the other clocks; behind
                               // while z_run_until runs the Z80 (its bus callbacks see their own time)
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

extern uint8_t sound_latch;    // last command byte from the main CPU, or the byte routing put there
extern uint8_t pbf;            // 1 while the latch holds a byte the Z80 has not read
extern int z_reset_held;       // 1 while the main CPU holds the Z80 in reset

extern Z80 Z;
extern opm_t OPM;

// One PCM voice. addr is 16.8 fixed point (24 bits): the page in bits 16-23 is compared with end.
struct PcmVoice {
    uint32_t addr;
    uint16_t loop;     // loop position in samples
    uint8_t end;       // last page played
    uint8_t freq;      // step per tick in 1/256 sample
    uint8_t vol[2];    // left, right; bits 0-6
    uint8_t ctrl;      // bit 0 off, bit 1 stop at the end (else loop), bits 4-5 sample bank
};
extern PcmVoice voice[kPcmVoices];
extern uint8_t pcmram[256];    // the chip's raw register bytes

// Debugging aids: write counters nothing reads, and a mix switch (1 drops the PCM chip, 2 the YM2151).
extern uint32_t vrc_debug_pcm_writes;
extern uint32_t vrc_debug_opm_writes;
extern int vrc_debug_mix;

// Called with the target at the start of every z_run_until, when set (tests watch the catch-ups).
extern void (*z_run_probe)(double target);

// Runs the Z80 and both chips until z_clock is no longer below target.
void z_run_until(double target);
// Brings both chips up to Z80 time count.
void sound_advance(uint32_t count);
// The main CPU's latch write, after the caller has caught the sound board up.
void sound_latch_write(uint8_t value);
// Power-on state of the sound board (the Z80 held in reset).
void sound_reset(void);

// The Z80's bus callbacks.
uint8_t z_read(void* user, uint16_t address);
void z_write(void* user, uint16_t address, uint8_t value);
uint8_t z_in(Z80* z, uint16_t port);
void z_out(Z80* z, uint16_t port, uint8_t value);

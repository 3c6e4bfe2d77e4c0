// What the console sound section's own files share: its clocks, the Z80's memory map, the PSG and the
// state behind the ndsnd_ calls. Nothing outside the sound section includes this (tests excepted).
#pragma once

#include <cstdint>

#include "opn2.h"
#include "z80.h"

namespace ndsnd {

// The driver in the console ROM image, and the Z80 RAM byte through which it takes its commands.
constexpr int kDriverOffset = 0x7D7F4;
constexpr int kDriverSize = 6692;
constexpr int kImageMin = kDriverOffset + kDriverSize;  // 520,728 bytes
constexpr int kZramSize = 0x2000;
constexpr int kMailbox = 0x1C03;

// The console's clocks. The YM2612 makes one sample every 24 of its clocks (53267 Hz); the Z80 runs
// 2.8 cycles per chip clock (14 / 5, kept as a ratio of integers so the two never drift apart); the
// Z80 is interrupted once per 59.92 Hz frame; the PSG ticks at 3579545 / 16 Hz.
constexpr int kChipRate = 53267;
constexpr int kClocksPerSample = 24;
constexpr uint64_t kZ80PerClockNum = 14;
constexpr uint64_t kZ80PerClockDen = 5;
constexpr double kClocksPerInterrupt = 21335.246995994657;  // 53267 x 24 / 59.92
constexpr double kPsgTicksPerSample = 4.20000305066927;     // 3579545 / 16 / 53267
// The kept Z80 cycle count is rebased, with the chip clock count, once it passes this.
constexpr uint32_t kRebaseAt = 0x40000000;

// Command queue pacing, in chip samples.
constexpr int kQueueSize = 16;
constexpr int kWarmSamples = 15000;  // after a reset, before the first delivery (about 0.28 s)
constexpr int kGapSamples = 2400;    // between two deliveries
constexpr int kWaitSamples = 24000;  // a mailbox the driver never empties is overwritten after this

// The PSG: three square-wave tone channels and a noise channel (channel 3).
struct Psg {
    uint16_t period[3];  // 10 bits
    uint8_t atten[4];    // 4 bits, 15 silent
    uint8_t noise;       // bit 2 white noise, bits 1-0 rate
    uint8_t latch;       // register the last latch byte named, 0..7
    int32_t count[4];    // down-counters
    uint8_t out[3];      // tone output bits
    uint8_t toggle;      // the noise counter's output bit; the shift register moves as it turns 1
    uint16_t shift;      // noise shift register; its bit 0 is the noise output
};

// PSG output amplitude by attenuation: 2 dB steps down from 110, silent at 15.
extern float psg_vol_tab[16];

void psg_fill_volumes(void);
void psg_reset(Psg* p);
// A byte written to the PSG's port.
void psg_write(Psg* p, uint8_t byte);
// One PSG tick of all four channels.
void psg_tick(Psg* p);
// The sum of the four channels' outputs at this moment.
float psg_level(const Psg* p);

// The sound section's state (see nd_sound.cpp).
extern const uint8_t* rom;
extern int romsz;
extern uint8_t zram[kZramSize];
extern opn2_t ym;
extern Z80 cpu;
extern uint32_t bank;
extern Psg psg;
extern double psg_acc;
extern uint64_t opn_clk;  // chip clocks since the last reset, rebased with zcyc
extern double opn_int;    // chip clocks since the last Z80 interrupt
extern uint32_t zcyc;     // Z80 cycles since the last reset, rebased with opn_clk
extern int warm_s;

struct Queue {
    uint8_t cq[kQueueSize];  // waiting bytes, oldest first
    int cq_n;
    int cq_gap;   // chip samples before the next delivery may happen
    int cq_wait;  // chip samples the mailbox has kept the last delivered byte
    uint8_t cq_last;
};
extern Queue queue;
extern int last_music;
extern int last_cmd;
extern int running;
extern uint8_t ready;

// ndsnd_add's resampling position and the two newest chip samples; chip_sample's high-pass levels.
extern double add_pos;
extern float add_pl, add_pr, add_nl, add_nr;
extern float hp_l, hp_r;

// The Z80's bus callbacks.
uint8_t z_read(void* user, uint16_t address);
void z_write(void* user, uint16_t address, uint8_t value);
uint8_t z_in(Z80* z, uint16_t port);
void z_out(Z80* z, uint16_t port, uint8_t value);

// Produces one chip sample: command delivery, 24 chip clocks with the Z80 in step, the PSG, the mix
// and the high-pass; the result becomes the newest of the two kept samples.
void chip_sample(void);

}  // namespace ndsnd

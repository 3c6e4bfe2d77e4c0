// What the derivation tool (opm_derive) varies in the YM2151 model: the timings it measured, and the
// rules it weighs against other readings of the recordings, with what those rules build on.
#pragma once

#include <stdint.h>

#include "opm_internal.h"

// opm_derive builds the model's sources a second time, with OPM_TRIALS defined: there each timing
// marked OPM_MEASURED is a variable it may set, and each rule defined with OPM_RULE(name) is renamed
// name_model, the tool's own name() choosing between it and the alternatives (tools/opm/opm_trials.h).
// Built for the chip they are plain constants and functions, and OPM_MEASURED_ASSERT a static_assert.
#ifdef OPM_TRIALS
#define OPM_MEASURED inline
#define OPM_MEASURED_ASSERT(check, why)
#define OPM_RULE(name) name##_model
#else
#define OPM_MEASURED constexpr
#define OPM_MEASURED_ASSERT(check, why) static_assert(check, why)
#define OPM_RULE(name) name
#endif

namespace opm {

// A write of a channel's connection, feedback or AMS reaches the operator passes its slots made this
// many cycles before it (see redo_channel_ops; `opm_derive reach`).
OPM_MEASURED int kChannelReach = kIncLead;
// The LFO works in frames of eight samples counted from chip reset, cycles counted from a frame's
// start. Once a frame it ticks, at frame cycle kLfoTickCycle: its count of ticks may complete a step
// of the phase register (see lfo_tick), whose count and extra count follow in the next frame's first
// sample, at cycles kStepCountCycle and kExtraCountCycle. At cycle kResetHoldCycle of every sample the
// test register's LFO reset, as it stands, clears the phase (`opm_derive lfowrites`, from the LFRQ
// writes and the reset's releases, and `opm_derive lfotiming`).
OPM_MEASURED int kLfoTickCycle = 32 * 7 + 30;
OPM_MEASURED int kStepCountCycle = 6;
OPM_MEASURED int kExtraCountCycle = 19;
OPM_MEASURED int kResetHoldCycle = 14;
OPM_MEASURED_ASSERT(kResetHoldCycle != kStepCountCycle && kResetHoldCycle != kExtraCountCycle &&
                        kResetHoldCycle != kLfoTickCycle % 32,
                    "the reset's hold is an event of its own");
// Two serial multipliers scale the LFO's value by the depths, the tremolo's (AMD) from frame cycle
// kAmFirstCycle and the vibrato's (PMD) from kPmFirstCycle: each takes one bit of the depth register
// per kDepthBitCycles cycles, bit 6 first, and in that bit's first eight cycles one bit of the
// waveform's value a cycle, bit 0 first, multiplying the two. A depth or waveform write between the
// cycles of a product's bits splits it, and the value's bits are the register's as it stands at each
// cycle: the vibrato's last depth bit falls across the next tick (`opm_derive lfowrites`, from the
// depth writes, and `opm_derive lfotiming`).
constexpr int kLfoFrameCycles = 256;
OPM_MEASURED int kAmFirstCycle = 36;
OPM_MEASURED int kPmFirstCycle = kAmFirstCycle + kLfoFrameCycles / 2;
constexpr int kDepthBitCycles = 15;
constexpr int kValueBits = 8;
constexpr int kProductCycles = 6 * kDepthBitCycles + kValueBits;
// Inputs the LFO sees some cycles after their write, where the multipliers take a depth as written:
// the waveform (the multipliers and the tick alike), the test register's LFO reset as the vibrato
// multiplier sees it, as the tremolo multiplier does under the sawtooth, the square and the noise and
// under the triangle, and LFRQ, which restarts the tick count as it is seen (`opm_derive lfowrites`,
// from the writes of each kind, and `opm_derive lfotiming`).
enum { kInWave, kInReset, kInResetAm, kInResetTri, kInFreq, kInputs };
OPM_MEASURED int kInputLatency[kInputs] = {3, 6, 5, 7, 7};
// Frame cycle (of the frame's fourth sample) at which the tremolo product reaches the operator
// passes, and the cycle of the frame's first sample at which the vibrato's reaches the phase
// generator: slots whose pass or step comes earlier in the sample take it one sample later. The
// operator passes take the tremolo kIncLead cycles late, so the product is delivered before its last
// bits are taken: the passes since the delivery are made again where a write changes it (`opm_derive
// lfotiming`).
OPM_MEASURED int kAmDeliveryCycle = 32 * 3 + 14;
OPM_MEASURED int kLfoPmCycle = 13;
OPM_MEASURED_ASSERT(kAmFirstCycle + kProductCycles - kAmDeliveryCycle <= kIncLead,
                    "an operator pass can be made again only up to kIncLead cycles back");
OPM_MEASURED_ASSERT(kPmFirstCycle + kProductCycles - kLfoFrameCycles <= kLfoPmCycle,
                    "the vibrato product is done before its delivery");
// Frame cycle at which the vibrato multiplier takes the register's bit 7 for its inversion (see
// lfo_pm_value; `opm_derive lfowrites`, from the resets, and `opm_derive lfotiming`).
OPM_MEASURED int kPmInvertCycle = 154;
// The noise waveform's word: nine bits of the noise generator's ring, inverted, the ring turned by
// kNoiseWordTurn bits (bits 13 to 15 and 0 to 5 as bits 0 to 8); the frame's samples kNoiseGatherSample
// to kNoiseGatherSample + 2 gather its bits 0 to 2, one a sample, for a step's count (`opm_derive
// lfotiming`).
OPM_MEASURED int kNoiseWordTurn = 3;
OPM_MEASURED int kNoiseGatherSample = 5;
// Cycle of the half sample, counted from its tick, at which the noise counter restarts or counts on,
// comparing its count with NFRQ as written by then; the tick has already taken the count for the
// match (`opm_derive noisecount`).
OPM_MEASURED int kNoiseCountCycle = 10;

// The envelope generator's rules: whether the pass that sees a key-off steps the level at the rate of
// the state it leaves; whether a decay at a level has reached the sustain level (D1L as the upper five
// bits of a level, sustain_level); whether a decay's first compare waits a pass; and a pass without a
// key edge, which steps the level and returns the state of the next pass.
bool key_off_steps(int state);
int sustain_level(uint32_t rates);
bool sustain_reached(int level, uint32_t rates);
bool decay_start_waits(const opm_t* chip, int slot);
int eg_advance(opm_t* chip, int slot, int state, int* level);

// The phase generator's rules for a slot at vibrato offset pm: its position after DT2 and the vibrato;
// on a no-note key code kc, whether it steps by the no-note part under a negative or a positive
// vibrato, whether code 15 lands on another no-note code, the part's steps by the fraction's low four
// bits, the increment it steps by, and the key code key scaling follows (-1: the position's).
int32_t slot_position(const opm_t* chip, int slot, int pm);
bool negative_no_note(const opm_t* chip, int slot, int kc, int pm);
bool positive_no_note(const opm_t* chip, int slot, int kc, int pm);
bool fifteen_lands(const opm_t* chip, int slot, int kc);
int no_note_steps(int x);
uint32_t no_note_increment(const opm_t* chip, int slot, int pm);
int no_note_code(const opm_t* chip, int slot, int pm);
// What they build on: the key code with DT2's whole notes added, the part at an octave, code 15's
// quarter rise, DT1 and MUL on a part, whether a DT2 fraction carries the key fraction, whether the
// position is below the top of the range, and which of the no-note rules a slot follows.
int no_note_keycode(int kc, int dt2);
uint32_t no_note_part(int fraction, int octave);
uint32_t gap_increment(int kc, int fraction);
uint32_t with_dt1(uint32_t part, int dt, uint32_t d, int mul);
bool dt2_carries(const opm_t* chip, int slot);
bool below_top(const opm_t* chip, int slot, int pm);
enum NoNote { kNoNoteNone, kNoNoteNegative, kNoNoteQuarter, kNoNotePositive };
NoNote no_note_branch(const opm_t* chip, int slot, int kc, int pm);

}  // namespace opm

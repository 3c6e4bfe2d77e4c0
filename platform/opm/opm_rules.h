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
// An LFRQ write at or after this cycle of its sample (a write at cycle 0 belongs to the sample before)
// whose new rate reaches the LFO in the sample of a tick arrives after that tick: the tick ends the old
// count (a step it completes is numbered but the phase does not move) and the new count starts after
// it, so the first step comes a tick later (`opm_derive lfrqlate`).
OPM_MEASURED int kLfoFreqLateCycle = 19;
// Cycle at which the tremolo multiplier delivers waveform times depth: slots whose operator comes
// earlier in the sample take the new value one sample later (`opm_derive amcycle`).
OPM_MEASURED int kLfoAmCycle = 14;
// The tremolo multiplier takes each depth bit's waveform value at its own cycle, bit 6 first and one
// bit every 16 cycles: bit b at this cycle plus 16 (6 - b) counted from the start of the sample two
// before the delivery (bit 1 comes after the delivery's cycle, bit 0 in the sample after). An LFO reset
// written up to that cycle gives the bit the cleared phase, one written after the delivery still
// reaching bits 1 and 0 (am_late_reset; `opm_derive amreset`).
OPM_MEASURED int kLfoAmResetCycle = 4;
// And a written waveform reaches the bits on the same cycles (am_wave_write; `opm_derive amwave`).
OPM_MEASURED int kLfoAmWaveCycle = kLfoAmResetCycle;
// Samples by which the phase the vibrato multiplier loads follows the LFO phase register (the history
// holds eight): the LFO reset's cleared phase reaches a load two samples after it, so the zero is heard
// from a load, not at a fixed distance from the reset (`opm_derive pmload`); one written while the
// depth reader goes through PMD mixes the load (see pm_reset_load).
OPM_MEASURED int kLfoPmLag = 2;
// Cycles by which a write that leaves the waveform register on noise (an LFO reset under the noise
// waveform, or the noise waveform written) reaches the depth reader later than another: the reset mixes
// the next load as the slots then put them (see pm_reset_written), the written noise takes PMD bits
// from that time (see depth_read; `opm_derive noiselead`).
OPM_MEASURED int kPmNoiseLead = 8;
// Cycle at which the vibrato the LFO makes at a sample's start reaches the phase generator: slots whose
// phase step comes earlier in the sample take it one sample later (`opm_derive pmcycle`).
OPM_MEASURED int kLfoPmCycle = 13;
// What the noise waveform's vibrato product of a negative byte adds before it drops the seven bits
// below the magnitude, between a load and its new magnitude (see lfo_noise_intermediate): 127 rounds it
// up (`opm_derive noisedepth`).
OPM_MEASURED int kPmNoiseRound = 127;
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
bool decay_start_waits(uint32_t rates);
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

// The LFO's rules: how the noise waveform's byte is gathered, loaded and held across the LFO reset and
// LFRQ and waveform writes; the vibrato's sign and the load a reset mixes; the depth reader's slot;
// and how the tremolo multiplier takes AMD and delivers its product.
uint8_t noise_gathered(const opm_t* chip, uint8_t loaded);
bool gathers_noise(const opm_t* chip);
bool load_follows_new_count(const opm_t* chip);
bool register_holds_noise(const opm_t* chip);
bool noise_load_held(opm_t* chip, uint8_t live);
void hold_noise_sign(opm_t* chip, uint8_t live);
void noise_release_load(opm_t* chip);
void pm_reset_written(opm_t* chip, int now);
uint8_t vibrato_negative(const opm_t* chip, int d, int wave);
void reset_mix_load(const opm_t* chip, int wave, int d, int* mag, uint8_t* neg);
void depth_read(opm_t* chip, int slot);
void am_product_changed(opm_t* chip, int now);
void am_deliver(opm_t* chip);
int am_bit_start(int b);
void am_depth_write(opm_t* chip);
// What they build on: the bits of the noise byte gathered before its load (bits 0 to 2, in the three
// samples before it) that a step of one count puts in place of the loaded byte's (`opm_derive
// noisegather`), the noise ring's byte, whether the LFO reset holds the LFO, the cycle of a depth
// reader's slot and of now and of the tremolo's delivery from the start of the prescaler's grid, and
// the tremolo multiplier's product.
constexpr uint8_t kLfoNoiseGathered = 0x07;
uint8_t noise_ring_byte(const opm_t* chip);
bool lfo_reset_holds(const opm_t* chip);
int depth_read_cycle(int slot);
int am_grid_now(const opm_t* chip);
int am_delivery_grid();
void lfo_am_product(opm_t* chip);

}  // namespace opm

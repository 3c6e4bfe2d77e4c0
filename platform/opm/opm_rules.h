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
// many cycles before it (see redo_channel_ops).
OPM_MEASURED int kChannelReach = kIncLead;
// An LFRQ write at or after this cycle of its sample (a write at cycle 0 belongs to the sample
// before) whose new rate reaches the LFO in the sample of a tick arrives after that tick: the tick ends
// the old count (a step it completes is numbered but the phase does not move) and the new count starts
// after it, so the first step comes a tick later. Measured on every LFRQ write of the recordings that
// reaches the LFO in a tick sample, with the output exact before it, replayed with each cycle
// (`opm_derive lfrqlate`): 7 writes decide, 19 to 27 fit all 7 (18 and 28: 6; never after the tick:
// 3); those at cycles 27 to 32 arrive after the tick, those at 6, 10 and 18 before it. That the phase
// holds where the tick completes the old count rests on lfo_reset 17775 alone (the step numbered there
// is needed by it and by 19599).
OPM_MEASURED int kLfoFreqLateCycle = 19;
// Cycle at which the tremolo multiplier delivers waveform times depth, and in the sample of a
// prescaler tick also samples AMD: slots whose operator comes earlier in the sample see the new
// value one sample later. Measured on every delivery of the recordings whose cycle changes the
// output, with the output exact before it, moved to each cycle of its sample (`opm_derive
// amcycle`): of 4625 new waveform values that some cycle fits, 14 alone fits all (13: 4542, 15:
// 4570, 18: 4411); of 55 new AMDs, 14 alone fits all (13: 54, 15: 52, 18: 48).
OPM_MEASURED int kLfoAmCycle = 14;
// The tremolo multiplier takes each depth bit's waveform value at its own cycle, bit 6 first and one
// bit every 16 cycles: bit b at this cycle plus 16 (6 - b) counted from the start of the sample two
// before the delivery (bit 1 comes after the delivery's cycle, bit 0 in the sample after). An LFO
// reset written up to that cycle gives the bit the cleared phase. The spacing is where the values
// of the resets below put each bit's boundary (one to seven bits cleared by the write's time).
// Measured on every reset of the recordings with the output right before it, judged at each cycle
// (`opm_derive amreset`): of 14 resets that decide, 13 fit some cycle and 3 and 4 fit all 13 (2 and
// 5: 12). A reset written after the delivery still reaches bits 1 and 0 up to their cycles
// (am_late_reset; lfo_reset 11603 and 16604 decide the cycle only so). A written waveform reaches
// the bits on the same cycles (am_wave_write): of the 5 waveform writes of the recordings whose
// output depends on the cycle, with the output right before them (`opm_derive amwave`), 1 to 5 fit
// all 5 (0 and 6 to 9: 4, 10 to 15: 3); the one that needs the bits per cycle, lfo_reset 5108 (written at
// cycle 1 of the sample after the delivery, before bit 0's cycle), does not fit the waveform taken
// whole at a sample's start.
OPM_MEASURED int kLfoAmResetCycle = 4;
// Samples by which the phase the vibrato multiplier loads follows the LFO phase register (the
// history holds eight). A step, at the tick, reaches the next load at any lag up to five; the LFO
// reset tells them apart: its cleared phase reaches a load two samples after it. Measured on every
// reset of the recordings with the output right before it, judged at each lag (`opm_derive pmload`):
// of 29 resets that decide, 2 alone fits all (1: 28, 3: 27, 0: 25, 5, the phase the magnitude used
// to follow: 16), so the zero is heard from a load, not at a fixed distance
// from the reset; those written while the depth reader goes through PMD mix the load (see
// pm_reset_load, and under the noise waveform kPmNoiseLead).
OPM_MEASURED int kLfoPmLag = 2;
// Cycles by which a write that leaves the waveform register on noise (an LFO reset under the noise
// waveform, or the noise waveform written) reaches the depth reader later than another: the reset mixes
// the next load as the slots then put them (see pm_reset_written), the written noise takes PMD bits from
// that time (see depth_read_pm). Measured on every reset and waveform write of the recordings, replayed
// with each lead 0 to 31 (`opm_derive noiselead`): 5 resets decide, all under noise, all in lfo_reset
// (16604, 42020, 51406, 53871, 54567), and 8 to 14 alone fit all 5 (51406, grid 6 cycle 3: bit 4's
// slot comes before it; 42020, grid 4 cycle 24: a mix, +127 where the load was 0; 16604, grid 4 cycle
// 17: none); 1 write decides (lfo_reset 48157, square to noise in grid 5 cycle 25, whose bit 5 is the
// square's), fitted by 2 and up. Without it 42020, 51406 and 53871 fit no lag (`opm_derive
// pmload`). Of 8 to 14, 9 and up leave fuzz12 less exact after it parts at 39980 (a write of noise at
// 37583, grid 7 cycle 2, PMD 04).
OPM_MEASURED int kPmNoiseLead = 8;
// Cycle at which the vibrato the LFO makes at a sample's start reaches the phase generator: slots
// whose phase step comes earlier in the sample take it one sample later. Measured on every sample of
// the recordings in which a channel's vibrato offset changes, with the output exact before it, moved
// to each cycle of its sample and judged over 128 samples (`opm_derive pmcycle`): in the fuzz scripts
// 13 fits 358 of the 359 changes that some cycle fits, more than any other (14: 357, 18: 209; at the
// sample's start, as before: 192); in the LFO scripts 13 alone fits all 26989 (14: 26863, 12: 26822;
// the start: 26737).
OPM_MEASURED int kLfoPmCycle = 13;
// What the noise waveform's vibrato product of a negative byte adds before it drops the seven bits
// below the magnitude, between a load and its new magnitude (see lfo_noise_intermediate): 127 rounds
// it up (126 is the same: the product is even). Where PMD's bits other than bit 0 are all set this is
// the old byte's two's complement times them rounded down, the form kept before; the depth sweep's
// PMD 55 tells the two apart. Measured on every such load of the recordings, replayed with each
// value 0 to 127 (`opm_derive noisedepth`): of 4374 loads (fuzz10, lfo, lfo_reset, lfo_pm_noise) the
// value matters in 3797; of lfo_pm_noise's 624 sub-window sides 126 and 127 alone fit all (124-125:
// 585, 0: 405), and they alone give lfo its most exact samples (31241; 0: 19871). The form before
// differs in 163 loads, all at PMD 55 (lfo_pm_noise), where it left 11 of 16 sides unfitted.
OPM_MEASURED int kPmNoiseRound = 127;
// Cycle of the half sample, counted from its tick, at which the noise counter restarts or counts on,
// comparing its count with NFRQ as written by then (the tick has already taken the count for the
// match). Only an NFRQ write off a tick can show it: of the 88 in all scripts 5 decide, their sample
// replayed with the count taken before the write and after it (`opm_derive noisecount`). Two are seen
// by the count: fuzz12 16168 (NFRQ 1E to 0D six cycles after a tick whose count 1 had reached the old
// period: it counts on to 2 instead of restarting; unheard until the noise comes on at 44440) and
// fuzz12 44440 (1A to 1C two cycles after a tick whose count 3 reaches the new period: it restarts
// instead of counting on to wrap through 31); together they put the generator exactly in the state
// that the recording's muted noise from 44441 shows (fuzz12 equal on 57108 samples from 16168 instead
// of 49814). Three are not: fuzz1 44184 (14 cycles on), fuzz11 17710 and fuzz3 20225 (15). Every
// cycle from 6 to 13 follows every script as far; the middle is taken.
OPM_MEASURED int kNoiseCountCycle = 9;
// A written waveform reaches the tremolo multiplier's depth bits on the cycles an LFO reset does.
OPM_MEASURED int kLfoAmWaveCycle = kLfoAmResetCycle;

// The envelope generator's rules: whether the pass that sees a key-off steps the level at the rate of
// the state it leaves; whether a decay at a level has reached the sustain level (D1L as the upper five
// bits of a level, sustain_level); and a pass without a key edge, which steps the level and returns
// the state of the next pass.
bool key_off_steps(int state);
int sustain_level(uint32_t rates);
bool sustain_reached(int level, uint32_t rates);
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
// The bits of the noise byte gathered before its load (bits 0 to 2, in the three samples before it)
// that a step of one count puts in place of the loaded byte's: the bits gathered from the load on
// (bit 7 included) are the loaded byte's own. The systematic scripts cannot tell (their noise ring
// moves only before a load). Counted at every step of the fuzz scripts whose ring moved between the
// load and the step, each replayed with the byte gathered whole for that step alone (`opm_derive
// noisegather`): of 73 places where the tremolo's output depends on it (fuzz3, fuzz16), this rule
// is clearly nearer the recording at 36 and the whole byte at none; of 109 for the vibrato (fuzz3,
// fuzz10, fuzz16), 67 against 1 (fuzz16 51459, in a stretch already wrong). The whole byte is exact
// at none of them; fuzz3 goes from 31.45 to 44.32 dB, fuzz10 from 32.82 to 42.75, fuzz16 from 17.24
// to 34.02.
constexpr uint8_t kLfoNoiseGathered = 0x07;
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
// What they build on: the noise ring's byte, whether the LFO reset holds the LFO, the cycle of a depth
// reader's slot and of now and of the tremolo's delivery from the start of the prescaler's grid, and
// the tremolo multiplier's product.
uint8_t noise_ring_byte(const opm_t* chip);
bool lfo_reset_holds(const opm_t* chip);
int depth_read_cycle(int slot);
int am_grid_now(const opm_t* chip);
int am_delivery_grid();
void lfo_am_product(opm_t* chip);

}  // namespace opm

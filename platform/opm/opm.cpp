// YM2151 model. Each chip cycle every stage works on one slot: the envelope generator on slot
// (cycle - 21), the phase generator on slot (cycle - 22) and the operator on slot (cycle - 30), all
// modulo 32. Those offsets, the delay from an operator's output to the mix, the cycles at which the
// two DAC channels latch it, the DAC delay and the points at which each stage samples its slot's
// registers fix when register writes and key-ons become audible.
//
// The chip is worked through in runs of cycles rather than one cycle at a time: a run never crosses
// the start of a sample and is at most 16 cycles long, so each stage can do its slots of the run in
// one loop (split where a once-per-sample event of that stage falls inside the run). Across stages
// the order follows the data: a stage that reads what another made fewer than 16 cycles before runs
// after it, one that reads what another made 16 or more cycles before (so must not see that stage's
// newer work in the same run) runs before it. Register writes and status reads first catch up to
// their cycle; a DAC pin's new sample was latched two latches before, so the chip catches up for a
// pin only when it lags by that much.
#include "opm.h"
#include "opm_tables.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

enum { EG_ATTACK = 0, EG_DECAY = 1, EG_SUSTAIN = 2, EG_RELEASE = 3 };

constexpr int kEgOffset = 21;
constexpr int kPgOffset = 22;
// The operator takes TL, the envelope and tremolo at its own cycle, so a TL write as late as that
// cycle still shapes the sample's output. Its channel's connection, feedback and AMS reach it later
// (see redo_channel_ops).
constexpr int kOpOffset = 30;
// inc_dirty value of a slot whose DT2 came too late for its coming step, which keeps the old increment.
constexpr uint8_t kIncLate = 2;
// A slot takes DT1, MUL and DT2 for a phase step this many cycles ahead of it; the key code and the
// vibrato it takes at the step (`opm_derive writephase`).
constexpr int kIncLead = 24;
// The envelope generator samples a slot's rate registers this many cycles ahead of its step: at
// the same cycle as the phase generator samples the increment's.
constexpr int kEgRegLead = 23;
// Cycles at which the DAC output pins take a new sample, one per channel.
constexpr int kLatchLeft = 10;
constexpr int kLatchRight = 26;
// Cycles from an operator's output to its joining the mix: the connection (carrier or not) and
// the panning are those in force then, so a write of them can reach an output computed just
// before it. Each side latches its sums as the last slot its pin sample holds joins them (left:
// M2 of channel 6, right: C2 of channel 6), and the pins take the sum latched two latches before.
constexpr int kMixDelay = 40;
constexpr int kLastSlotLeft = 14;
constexpr int kLastSlotRight = 30;
// Cycle at which the noise sample, made at cycle 0, joins channel 7's noise sums, by channel 7's
// panning as it is then: the cycle at which channel 7's C2 joins them as FM. Measured on every
// panning change of channel 7 in the fuzz and noise scripts with the output exact over the 16 samples
// before it (`opm_derive noisepan`): of the 10 writes whose sample's noise is heard differently by the
// old and the new panning, 3 reach it from cycles 0 to 5 and 6 do not from cycles 7 to 14 (fuzz8 at
// cycle 7, fuzz15 at 8); one (fuzz17 57676) fits neither. No write at cycle 6 decides between 5 and
// 6; 5 is where C2 joins as FM.
constexpr int kNoiseMixCycle = 5;
constexpr int kDacDelay = 2;
// Cycles before the left side's latch at which the noise enable is sampled, once per sample for
// both sides: the right side latches 16 cycles later with the same value. Measured on every noise
// enable change of the fuzz and noise scripts with the output exact before it, moving the write by up
// to 32 cycles either way (`opm_derive noisesel`): the 17 changes that decide it on each side all
// follow this point (when the rule was found, the 15 on the left put it 6 to 9 cycles before the
// left latch and the 16 on the right 21 to 25 before the right's).
constexpr int kNoiseSelLead = 6;
// A data write raises the busy flag with the chip's next cycle and holds it for this many cycles (the
// busy reads of timers2: clear when read at the write's own clock, set 4 to 32 clocks after it,
// clear again from 36).
constexpr int kBusyCycles = 32;
// The noise register leaves reset with its extra bit clear and the ring all ones, as measured from
// the sign pattern of recorded noise.
constexpr uint32_t kNoiseResetState = 0x1FFFE;
// Register bit that gives a noise sample its sign. The sign is picked at cycle 0, after C2 of
// channel 7 has taken its envelope, and the sample joins channel 7's noise sums there.
constexpr int kNoiseSignBit = 11;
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
constexpr int kNoiseCountCycle = 9;
// Envelope level (before TL and tremolo) at or above which, in this sample and the last, the noise
// is switched off; and the whole attenuation at or above which it is switched off at once. Measured
// on every noise sample near the floor that the recordings let be read (`opm_derive noisefloor`, the
// fuzz and noise scripts): with TL making up the attenuation, 3F0-3FD sound (532 samples, none off),
// 3FE and above are off (15,470, none sounding); with TL 0 a release reaching level 3F0 is off from
// its second sample there (noise).
constexpr int kNoiseFloor = 0x3F0;
constexpr int kNoiseOff = 0x3FE;
// The LFO works in frames of eight samples counted from chip reset (lfo_presc). Once a frame it
// ticks, at frame cycle kLfoTickCycle: its count of ticks may complete a step of the phase register
// (see lfo_tick), whose count and extra count follow in the next frame's first sample, at cycles
// kStepCountCycle and kExtraCountCycle. At cycle kResetHoldCycle of every sample the test register's
// LFO reset, as it stands, clears the phase (`opm_derive lfowrites`, from the LFRQ writes and the
// reset's releases).
constexpr int kLfoTickCycle = 32 * 7 + 30;
constexpr int kStepCountCycle = 6;
constexpr int kExtraCountCycle = 19;
constexpr int kResetHoldCycle = 14;
static_assert(kResetHoldCycle != kStepCountCycle && kResetHoldCycle != kExtraCountCycle &&
              kResetHoldCycle != kLfoTickCycle % 32, "the reset's hold is an event of its own");
// Two serial multipliers scale the LFO's value by the depths, the tremolo's (AMD) from frame cycle
// kAmFirstCycle and the vibrato's (PMD) half a frame later: each takes one bit of the depth register
// per kDepthBitCycles cycles, bit 6 first, and in that bit's first eight cycles one bit of the
// waveform's value a cycle, bit 0 first, multiplying the two. A depth or waveform write between the
// cycles of a product's bits splits it, and the value's bits are the register's as it stands at each
// cycle: the vibrato's last depth bit falls across the next tick (`opm_derive lfowrites`, from the
// depth writes).
constexpr int kLfoFrameCycles = 256;
constexpr int kAmFirstCycle = 36;
constexpr int kPmFirstCycle = kAmFirstCycle + kLfoFrameCycles / 2;
constexpr int kDepthBitCycles = 15;
constexpr int kValueBits = 8;
constexpr int kProductCycles = 6 * kDepthBitCycles + kValueBits;
// Inputs the LFO sees some cycles after their write, where the multipliers take a depth as written:
// the waveform (the multipliers and the tick alike), the test register's LFO reset as the vibrato
// multiplier sees it, as the tremolo multiplier does under the sawtooth, the square and the noise and
// under the triangle, and LFRQ, which restarts the tick count as it is seen (`opm_derive lfowrites`,
// from the writes of each kind).
enum { kInWave, kInReset, kInResetAm, kInResetTri, kInFreq, kInputs };
constexpr uint8_t kInputLatency[kInputs] = {3, 6, 5, 7, 7};
// Frame cycle (of the frame's fourth sample) at which the tremolo product reaches the operator
// passes, and the cycle of the frame's first sample at which the vibrato's reaches the phase
// generator: slots whose pass or step comes earlier in the sample take it one sample later. The
// operator passes take the tremolo kIncLead cycles late, so the product is delivered before its last
// bits are taken: the passes since the delivery are made again where a write changes it.
constexpr int kAmDeliveryCycle = 32 * 3 + 14;
constexpr int kLfoPmCycle = 13;
constexpr int kAmProductDone = kAmFirstCycle + kProductCycles;
constexpr int kPmProductDone = kPmFirstCycle + kProductCycles;
// Frame cycle at which the vibrato multiplier takes the register's bit 7 for its inversion (see
// lfo_pm_value; `opm_derive lfowrites`, from the resets).
constexpr int kPmInvertCycle = 154;
static_assert(kAmProductDone - kAmDeliveryCycle <= kIncLead, "an operator pass can be made again only up to kIncLead cycles back");
static_assert(kPmProductDone - kLfoFrameCycles <= kLfoPmCycle, "the vibrato product is done before its delivery");

// Cycles at which a run of cycles ends: the sample's events at cycle 0 come at the start of a run,
// and no run is longer than 16 cycles (the envelope's and the tremolo's events split only their
// own stage's pass, see run).
constexpr int kRunEnds[] = {16, 32};
// Cycles at which each side latches its sums.
constexpr int kSumLatchLeft = (kLastSlotLeft + kOpOffset + kMixDelay) & 31;
constexpr int kSumLatchRight = (kLastSlotRight + kOpOffset + kMixDelay) & 31;
// Cycle at which the noise enable is sampled for both sides (see kNoiseSelLead).
constexpr int kNoiseSelCycle = (kSumLatchLeft - kNoiseSelLead) & 31;
// Cycles at which the mix and the DAC do something besides mixing a slot (see mix_event): no two the
// same, as mix_event's cases say.
constexpr int kMixEventCycles[] = {kNoiseMixCycle, kNoiseSelCycle, kSumLatchLeft, kSumLatchRight,
                                   kLatchLeft, kLatchRight};

// Quarter-wave log-sine and exponent ROMs of the OPM/OPN family, unfolded: the log-sine attenuation
// of every 10-bit phase, and the output of every total attenuation level. A total level (log-sine
// plus attenuation) stays below kNegativeHalf, the bit by which both tables mark the negative half
// of the wave: the sum of the two lookups is the signed output's level.
constexpr int kNegativeHalf = 0x2000;
uint16_t sine_level[1024];
int16_t level_out[2 * kNegativeHalf];
// The attenuation from which an operator's output is 0 at every phase and modulation (the log-sine
// level only adds to it).
int silent_attenuation;
// Phase increment (before DT1 and MUL) and key code of every position of the eight octaves, in
// 1/64 semitones from octave 0's C#.
constexpr int kPositions = OPM_POSITIONS;
uint32_t position_inc[kPositions];
uint8_t position_keycode[kPositions];
// The run of cycles that starts at each cycle ends at: see kRunEnds.
uint8_t run_end[32];
// The first cycle at or after each cycle at which the mix and the DAC do something besides mixing a
// slot (see mix_event), and at which a side latches (32: none left in the sample).
uint8_t next_mix_event[33];
uint8_t next_latch[33];
bool tables_ready = false;

// Envelope increments by rate & 3 and the step counter's low three bits. Below rate 48 a slot
// steps only when the counter's low (11 - rate / 4) bits are zero; from 48 on, at every step.
constexpr uint8_t eg_pattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// From rate 48 on: rate & 3 picks the row, rate / 4 - 12 shifts it. The odd rows are measured at
// the odd rates key scaling makes (49 in envelope_rr, 51 and 55 in envelope_ar, `opm_derive
// envelope`), the even ones at every even rate from 48 to 62.
constexpr uint8_t eg_pattern_fast[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 2, 1, 1, 1, 2, 1, 1},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {2, 2, 1, 2, 2, 2, 1, 2},
};

// Fields of a slot's packed rate registers.
enum { EG_AR_SHIFT = 0, EG_D1R_SHIFT = 5, EG_D2R_SHIFT = 10, EG_RR_SHIFT = 15, EG_D1L_SHIFT = 19,
       EG_KS_SHIFT = 23 };

unsigned eg_field(uint32_t rates, int shift, unsigned mask) {
    return (rates >> shift) & mask;
}

void init_tables() {
    if (tables_ready) return;
    const double pi = 3.14159265358979323846;
    uint16_t logsin_rom[256], exp_rom[256];
    for (int i = 0; i < 256; i++) {
        double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        logsin_rom[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
        exp_rom[i] = (uint16_t)std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0);
    }
    for (int p = 0; p < 1024; p++) {
        const int idx = (p & 0x100) ? (p & 0xFF) ^ 0xFF : p & 0xFF;
        sine_level[p] = (uint16_t)(logsin_rom[idx] | (p & 0x200 ? kNegativeHalf : 0));
    }
    for (int level = 0; level < kNegativeHalf; level++) {
        level_out[level] = (int16_t)(((exp_rom[(level & 0xFF) ^ 0xFF] | 0x400) << 2) >> (level >> 8));
        level_out[kNegativeHalf + level] = (int16_t)-level_out[level];
    }
    // Past the last level with an output, every level an attenuation can reach is 0.
    int last_heard = kNegativeHalf - 1;
    while (last_heard > 0 && level_out[last_heard] == 0) last_heard--;
    silent_attenuation = (last_heard >> 2) + 1;
    for (int k = 0; k < kPositions; k++) {
        position_inc[k] = opm_position_increment(k);
        position_keycode[k] = (uint8_t)opm_position_keycode(k);
    }
    for (int c = 0, r = 0; c < 32; c++) {
        while (c >= kRunEnds[r]) r++;
        run_end[c] = (uint8_t)kRunEnds[r];
    }
    bool event[32] = {};
    for (int c : kMixEventCycles) event[c] = true;
    next_mix_event[32] = next_latch[32] = 32;
    for (int c = 31; c >= 0; c--) {
        next_mix_event[c] = event[c] ? (uint8_t)c : next_mix_event[c + 1];
        next_latch[c] = c == kSumLatchLeft || c == kSumLatchRight ? (uint8_t)c : next_latch[c + 1];
    }
    tables_ready = true;
}

// The DAC takes a 10-bit mantissa with a 3-bit exponent: the clamped 16-bit mix loses its low
// bits as it grows.
int32_t dac_quantise(int32_t v) {
    if (v > 32767) v = 32767;
    if (v < -32768) v = -32768;
    // The exponent: how far the magnitude (ones' complement below zero) reaches past 9 bits.
    const uint32_t m = (uint32_t)(v < 0 ? ~v : v);
    const int shift = m < 512 ? 0 : 23 - __builtin_clz(m);
    return (v >> shift) * (1 << shift);
}

// A slot's position after DT2 and vibrato, within the eight octaves of the table: past the top it
// stays at the top. DT2 takes it there in detune_dt2 (octave 7). Where the vibrato takes it past, the
// clamp is measured against the position wrapping to octave 0 and against the vibrato not being taken
// (`opm_derive topclamp`, all scripts). Against the wrap 17 places decide: 14 in fuzz8 from 52182 to
// 53319 (each of the phase and key scaling decides there on its own), fuzz17 50079 and 50346 (through
// the key scaling of channel 7's C2, which sounds the noise) and fuzz17 57678 (exact neither way,
// nearer with the clamp). Against the vibrato not taken 8 decide, all in fuzz8. The clamp is exact at
// 16 and 8, the others at none.
int32_t slot_position(const opm_t* chip, int slot, int pm) {
    int32_t k = chip->ch_keypos[slot & 7] + opm_dt2_offset[chip->sl_dt2[slot]] + pm;
    if (k > kPositions - 1 && chip->top_clamp != 1 && k - pm <= kPositions - 1)
        k = chip->top_clamp == 0 ? k - kPositions : k - pm;
    if (k < 0) k = 0;
    if (k > kPositions - 1) k = kPositions - 1;
    return k;
}

// The key code that key scaling follows: that of the slot's position after DT2 and vibrato (or of the
// no-note part the slot steps by, see no_note_code), as the phase generator last looked it up for the
// slot, with the key code and DT2 as now written. Kept in ks_code and renewed whenever any of those
// changes.
int no_note_code(const opm_t* chip, int slot, int pm);
uint8_t slot_ks_code(const opm_t* chip, int slot) {
    const int code = chip->no_note_key_scale ? no_note_code(chip, slot, chip->inc_pm[slot]) : -1;
    if (code >= 0) return (uint8_t)(code >> 2);
    return position_keycode[slot_position(chip, slot, chip->inc_pm[slot])];
}

// What the operator and the mix take from the channel's and slot's registers. A slot's modulation
// is the sum of up to three outputs (indices into op_out flattened, the latest outputs first), shifted:
// M1 takes its own last two outputs as feedback, the others half the sum of the outputs their
// connection routes to them.
void slot_derive(opm_t* chip, int slot) {
    const int ch = slot & 7;
    const int con = chip->ch_con[ch];
    // A slot's output before the latest comes a row of op_out after it.
    constexpr uint8_t none = OPM_SLOTS, before = OPM_SLOTS + 1;
    const uint8_t m1 = (uint8_t)ch, m2 = (uint8_t)(8 + ch), c1 = (uint8_t)(16 + ch);
    uint8_t src[3] = {none, none, none};
    int n = 0;
    int shift = 1;
    bool carrier;
    // An operator's output is ready only 16 cycles after its slot, so M2 and C2 still see the
    // previous sample's M1 and C1 (eight cycles before them).
    switch (slot >> 3) {
        case 0:
            if (chip->ch_fb[ch]) {
                src[n++] = m1;
                src[n++] = m1 + before;
                shift = 10 - chip->ch_fb[ch];
            }
            carrier = con == 7;
            break;
        case 1:
            if (con == 1 || con == 5) src[n++] = m1 + before;
            if (con <= 2) src[n++] = c1;
            carrier = con >= 5;
            break;
        case 2:
            if (con == 0 || (con >= 3 && con <= 6)) src[n++] = m1;
            carrier = con >= 4;
            break;
        default:
            if (con == 2 || con == 5) src[n++] = m1;
            if (con == 3) src[n++] = c1 + before;
            if (con <= 4) src[n++] = m2;
            carrier = true;
            break;
    }
    for (int i = 0; i < 3; i++) chip->sl_mod[slot][i] = src[i];
    chip->sl_mod_shift[slot] = (uint8_t)shift;
    chip->sl_mix[0][slot] = carrier ? chip->ch_rl[ch] & 1 : 0;
    chip->sl_mix[1][slot] = carrier ? chip->ch_rl[ch] >> 1 : 0;
    const int ams = chip->ch_ams[ch];
    chip->sl_am[slot] = chip->sl_amsen[slot] && ams ? (uint8_t)ams : 0;
}

void channel_derive(opm_t* chip, int ch) {
    for (int g = 0; g < 4; g++) slot_derive(chip, g * 8 + ch);
}

// Note codes 3, 7, 11 and 15 are not notes: each sounds as the note after it, as long as DT2's
// fraction carries the key fraction into the next note or the vibrato is positive or borrows from
// the note. Under a negative vibrato (an offset of 0 with the sign set included) that leaves the key
// fraction within the note, with no DT2 fraction carrying it out first, codes 3, 7 and 11 lose the
// note's frequency: what is left is a part by the fraction's low four bits, at octave 2's scale a step
// by its bits 2-3 (kNoNoteSteps) and twice its bits 0-1, shifted to the octave of the key code with
// DT2's whole notes added as note codes, and DT1 as on every other increment (its sign, then the cut
// to 17 bits) at that key code's group rather than at the note the slot would sound as. Measured by
// scanning the part, one fraction at a time, over every heard no-note stretch with the output exact
// before it (19 of them, each with one best value, the rule's): lfo's channels 1 and 5 (fraction 0,
// 72 runs: 0); fuzz3's channel 2 (5B, fraction 1, C1 DT1 1 and C2 DT1 6: 2); fuzz12's channel 7 (23
// and 1B at fraction 4, four slots with DT1 1 and 2, M1's DT2 1 carrying 1B into octave 2: 4; the
// whole recording bit-exact, 6 at 37 included); fuzz5's channel 3 M2 (23, fraction 44, DT2 1: 15);
// fuzz16's channel 1 C1 (47, fractions 46 and 47: 19 and 21), channel 5 (43, fraction 55, three
// slots with DT1 6, 1 and 6, 432 runs: 10) and channel 7 (27, DT2 0, 1 and 3, fractions 0, 2, 4, 6,
// 8, 12, 30, 34 and 36: 0, 4, 4, 8, 9, 15, 19, 4 and 4). Repaired stretches agree: fuzz7's channel 4
// C2 (57, DT1 5: 0 - 4 at fraction 0, 2 at 1) and channel 2 M1 (13, left side: 10 at 55, 8 or 9 at
// 56). `opm_derive nonotepart` varies each of the 16 values by one either way over every script: 13
// are heard (low bits 11 at 2 places, through code 15 moved by DT2, see fifteen_lands; the others at 60
// to 580 where a neighbour parts from the model) and fit at every one; low bits 3, 9 and 13 are heard
// nowhere. Against the readings it replaced (`opm_derive gapvib`, places
// where two replays part after 16 exact samples, the positive side's part included): DT1's size at the
// position's key code (163 places decide; exact the rule at 163, it at none), DT1's sign opposite
// without the cut (141; 133, none), the part at the key code's octave without DT2's carry (262; 256,
// none) and the quarter of the next note's rise with DT1 opposite, the rule before (234; 228, none;
// these counts include code 15, see fifteen_lands). Against
// the octave of the note the slot sounds at one place decides, the rule exact there; over fuzz16's
// channel 7 from 17737 (code 27, DT2 1 and 3) that octave leaves 332 of 700 samples wrong. Code 15 at
// a fraction above 0 (the next octave's note 0 by the static rule) with DT2 0 or 2 takes a quarter of
// octave 0's rise at the key code's octave and DT1 at the position. That rule was measured on fuzz3's
// channel 4 C2 (4F, from 21688: see noise_held_sign) and fuzz10's code 15 channels, all with DT2 1 or
// 3, which take the part of the code DT2 moves them to (fifteen_lands) and fit it better; no slot on
// code 15 with DT2 0 or 2 is heard under a negative vibrato (with DT1's sign opposite there, the
// reading gapvib weighed before, no place decides), so the quarter rise stays there unmeasured. At the
// top of the range, where the position is clamped, there is no next note to take a part of: the slot
// keeps the clamped position's increment (fuzz12's channel 5, 7F, heard at 43802 after the negative
// load that channel 7 shows; one event, the only one of its kind).
constexpr uint8_t kNoNoteSteps[4] = {0, 4, 9, 15};

// The key code a no-note slot's part and DT1 follow: the key code with DT2's whole notes added as note
// codes (four to three notes), carrying into the octave; past the top it stays at the top.
constexpr int dt2_note_codes(int dt2) {
    return opm_dt2_offset[dt2] / 64 / 3 * 4 + opm_dt2_offset[dt2] / 64 % 3;
}
constexpr uint8_t kDt2NoteCodes[4] = {dt2_note_codes(0), dt2_note_codes(1), dt2_note_codes(2),
                                      dt2_note_codes(3)};

int no_note_keycode(int kc, int dt2) {
    const int code = kc + kDt2NoteCodes[dt2];
    return code > 127 ? 127 : code;
}

uint32_t no_note_part(const opm_t* chip, int fraction, int octave) {
    const int x = fraction & 15, nudge = chip->no_note_nudge;
    int part = kNoNoteSteps[x >> 2] + 2 * (x & 3);
    if (nudge && (nudge - 1) / 2 == x) part += nudge & 1 ? -1 : 1;
    return ((uint32_t)(part < 0 ? 0 : part) << octave) >> 2;
}

// The quarter of the rise from the start of the note a no-note code sounds as (octave 0's note 0 for
// code 15) to the fraction, at the key code's octave: code 15's part, and every no-note code's in the
// rule the measured part replaced (kept for `opm_derive gapvib`).
uint32_t gap_increment(int kc, int fraction) {
    const int note = kc & 15;
    const int row = note == 15 ? 0 : (note >> 2) * 3 + 3;
    const int rise = opm_freq_table[row * 64 + fraction] - opm_freq_table[row * 64];
    return ((uint32_t)(rise >> 2) << ((kc >> 4) & 7)) >> 2;
}

// A part with DT1 taken with the opposite sign and no cut to 17 bits, times MUL.
uint32_t opposite_dt1(uint32_t part, int dt, uint32_t d, int mul) {
    const int32_t p = (int32_t)part + ((dt & 4) ? (int32_t)d : -(int32_t)d);
    return (uint32_t)(mul == 0 ? p >> 1 : p * mul) & 0xFFFFF;
}

// A part with DT1 as on every increment: its sign, the cut to 17 bits, then MUL.
uint32_t with_dt1(uint32_t part, int dt, uint32_t d, int mul) {
    part = ((dt & 4) ? part - d : part + d) & 0x1FFFF;
    return (mul == 0 ? part >> 1 : part * (uint32_t)mul) & 0xFFFFF;
}

// The increment of a slot on note code 3, 7 or 11 in the branches phase_increment names, with d DT1's
// size at the position (gap_fraction picks the rule or one of those `opm_derive gapvib` weighs it
// against).
uint32_t no_note_increment(const opm_t* chip, int slot, int kc, int fraction, uint32_t d) {
    const int rule = chip->gap_fraction, dt = chip->sl_dt1[slot], mul = chip->sl_mul[slot];
    if (rule == 6) return opposite_dt1(gap_increment(kc, fraction), dt, d, mul);
    const int code = no_note_keycode(kc, chip->sl_dt2[slot]);
    const bool key_octave = rule == 4 || ((kc & 15) == 15 && chip->no_note_fifteen == 2);
    const uint32_t part = no_note_part(chip, fraction, key_octave ? (kc >> 4) & 7 : code >> 4);
    if (rule != 2) d = opm_dt1_table[dt & 3][code >> 2];
    return rule == 5 ? opposite_dt1(part, dt, d, mul) : with_dt1(part, dt, d, mul);
}

// Whether a slot on a no-note key code under a positive vibrato steps by the no-note part instead of
// sounding as the next note (no_note_carry picks the rule or one of those `opm_derive gappos` weighs it
// against). It does on codes 3, 7 and 11 when the key fraction plus the vibrato carries exactly three
// notes and no DT2 fraction carries the key fraction first; the part is the one a negative vibrato
// leaves (no_note_increment), at the fraction it lands on, with the same octave and DT1. Every stretch
// of a no-note slot under a positive vibrato in the scripts (`opm_derive gappos`): 9 take the rule,
// three slots each of fuzz7's channel 4 (37, KF 44, +148 to +180), fuzz17's channel 7 (27, KF 31, +168)
// and fuzz2's channel 6 (47, KF 61, +166); without it three places decide (fuzz7 30324, where M1 steps 2
// and 10 before MUL at +148 and +152, DT1 1 at code 37's group; fuzz17 57678 and 60681, where M2 with
// DT2 3 steps 20 before MUL at octave 3), the rule exact at all three: fuzz17 and fuzz7 bit-exact (8.3
// and 7.4 dB without it); fuzz2's are not heard. Against it, each worse in the scripts named and exact at no place
// where it parts: code 15 too (24 stretches; fuzz10 43.2 -> 38.4 dB), DT2-carrying slots too (5; fuzz7
// 4.1 dB), a carry of 0 too (569; 97 places, the rule exact at 96: lfo 92.4 -> 5.1 dB and 8 more), of 1
// (118; 43, 43: fuzz13 from bit-exact to 21.0 and 5 more), of 2 (7; fuzz13 20240 and fuzz7 30324: fuzz13
// 21.4) and of 4 (8; four places in fuzz8: 66.3 -> 62.8). The same landing from a note (replayed once,
// not kept): note 2 with a carry of 4 takes lfo_pm_noise, _saw, _square, _triangle and lfo_reset from
// exact to 17 dB or less, note 1 with 5 lfo to 11.8, note 0 with 6 fuzz10 to 7.8, note 0 with 3 fuzz5,
// fuzz8, fuzz10, fuzz16 and fuzz17 down: the part needs the no-note code to start from. Whether DT1
// follows the code's group or the landing's is not decided (both heard slots give the same), and no
// stretch reaches the top of the table, where the part is left out as under a negative vibrato. The
// readings `opm_derive gapvib` weighs act on this part too (their counts above include it).
bool positive_no_note(const opm_t* chip, int slot, int kc, int pm) {
    const int rule = chip->no_note_carry, ch = slot & 7, offset = opm_dt2_offset[chip->sl_dt2[slot]];
    if (rule == 0 || ((kc & 15) == 15 && rule != 2)) return false;
    if (chip->ch_kf[ch] + (offset & 63) >= 64 && rule != 3) return false;
    if (chip->ch_keypos[ch] + offset + pm >= kPositions) return false;
    const int carry = (chip->ch_kf[ch] + pm) >> 6;
    return carry == 3 || (pm > 0 && carry == rule - 8);
}

// Whether a slot on code 15 under a negative vibrato steps by a no-note part (no_note_increment)
// instead of code 15's quarter rise: its own at DT2 0, as codes 3, 7 and 11 do, or that of the no-note
// code DT2's whole notes move it to (no_note_fifteen picks the rule or one of those `opm_derive
// gapfifteen` weighs it against). DT2 1 and 3 move code 15 by two and
// three whole groups of codes onto codes 7 and 11 of a higher octave (4F + 12 = 5B, 5F + 8 = 67), and
// the slot steps as a slot keyed there would: the part at that code's octave, DT1 at its group, the
// 17-bit cut, MUL. Heard in channels 4 and 7 of fuzz3 and 5 and 7 of fuzz10, first in fuzz3's channel
// 4 C2 (4F, DT2 3, DT1 5, MUL 15, noise vibrato; fractions 0 and 1 from 21691) and fuzz10's channel 5
// C2 (5F, KF 11, DT2 1, DT1 2, MUL 12; from 51619); given to one channel alone, against the quarter
// rise, channel 4 decides at 19 places (exact 7, nearer 19), 5 at 4 (4, 4), 7 at 137 (123, 136), the
// others at none, the quarter rise exact at none (fuzz3 63.51 dB / 91.797 % -> 63.78 / 95.117, its
// first miss 21710 -> 55999; fuzz10 43.24 / 89.886 -> 46.05 / 90.904; no other script moved). Code 15 at
// DT2 0 (fuzz23, lfomix1's channel 1 at 2F and lfomix5 of the second corpus) takes its own part. Replayed
// over the measuring part of both corpora (places where two replays part after 16 exact samples):
// against the quarter rise 286 places decide, the rule exact at 280 and nearer at all, the quarter rise
// exact at none; against the part at the key code's octave 237 decide, the rule exact at 231, it at
// none; against the quarter rise at DT2 0, 82 (fuzz23 8, lfomix1 2, lfomix5 72), the rule exact at all,
// it at none. DT2 2 moves code 15 onto a note (4F + 9 = 58): replayed with it taking a part as well, no
// place decides, so it keeps the quarter rise.
bool fifteen_lands(const opm_t* chip, int slot, int kc) {
    const int rule = chip->no_note_fifteen, dt2 = chip->sl_dt2[slot];
    if (dt2 == 0) return rule != 0 && rule != 3;
    return rule != 0 && (no_note_keycode(kc, dt2) & 3) == 3;
}

// Whether a slot on a no-note key code is under a negative vibrato that keeps the key fraction within
// the note, with no DT2 fraction carrying it out first and below the top of the range.
bool negative_no_note(const opm_t* chip, int slot, int kc, int pm) {
    const int ch = slot & 7, offset = opm_dt2_offset[chip->sl_dt2[slot]];
    return (kc & 3) == 3 && chip->ch_pm_neg[ch] && chip->gap_fraction && chip->ch_kf[ch] + pm >= 0 &&
           chip->ch_kf[ch] + (offset & 63) < 64 && chip->ch_keypos[ch] + offset + pm < kPositions;
}

// Which of the no-note rules a slot's increment follows, decided once for phase_increment and for key
// scaling (no_note_code): none, the part under a negative vibrato (codes 3, 7 and 11, code 15 at DT2 0,
// and code 15 that DT2 1 or 3 moves onto one of them), code 15's quarter rise (at DT2 2), or the part
// under a positive vibrato.
enum NoNote { kNoNoteNone, kNoNoteNegative, kNoNoteQuarter, kNoNotePositive };

NoNote no_note_branch(const opm_t* chip, int slot, int kc, int pm) {
    if (negative_no_note(chip, slot, kc, pm))
        return (kc & 15) != 15 || fifteen_lands(chip, slot, kc) ? kNoNoteNegative : kNoNoteQuarter;
    if ((kc & 3) == 3 && !chip->ch_pm_neg[slot & 7] && positive_no_note(chip, slot, kc, pm)) return kNoNotePositive;
    return kNoNoteNone;
}

// The key code whose no-note part a slot under a negative vibrato steps by (no_note_increment), or -1
// where it steps as its position: key scaling follows that code as DT1 does (no_note_key_scale picks
// the rule or one of those `opm_derive gapkeyscale` weighs it against). Both take the chip's 5-bit key
// code, and a slot without a note there has no other to give them. Replayed over every script (places
// where two replays part after 16 exact samples): against the position's key code 22 places decide,
// the rule exact at 18 and nearer at all 22, the position's exact and nearer at none: 16 in fuzz16's
// channel 7 (M2, 27 with DT2 1 = 2F: key-scale code 11, the position's 12; 19206 to 22188, fuzz16
// 85.226 -> 85.816 % exact, 38.2422 -> 38.2424 dB) and 6 in fuzz3's channel 2 (5B with DT2 0: 22, the
// position's 23; 61554 to 62459, 2 exact, the others nearer, inside the stretch fuzz3 misses from
// 55999: 63.78 -> 64.22 dB, 95.117 -> 95.566 %); no other script moves. Against the rule only where DT2 moves
// the code, fuzz3's 6 decide (the rule exact at 2, nearer at 6, it at none). The positive side's part
// (positive_no_note) keeps the position's: at its key code after DT2 90 places decide, all exact for
// the position (fuzz7 from bit-exact to 70.25 dB); at that code carried three notes on (the landing
// code, one group up) no script changes.
int no_note_code(const opm_t* chip, int slot, int pm) {
    const int ch = slot & 7, kc = chip->ch_kc[ch], rule = chip->no_note_key_scale, dt2 = chip->sl_dt2[slot];
    const NoNote branch = no_note_branch(chip, slot, kc, pm);
    const bool part = branch == kNoNoteNegative || (branch == kNoNotePositive && rule == 3);
    if (!part || (rule == 2 && dt2 == 0)) return -1;
    return no_note_keycode(kc, dt2);
}

// Out of line: the phase loop calls it only when an increment changes, and inlined there it costs the
// loop more than the calls do (callgrind on opm_compare --bench).
__attribute__((noinline)) uint32_t phase_increment(const opm_t* chip, int slot, int pm) {
    const int32_t k = slot_position(chip, slot, pm);
    uint32_t inc = position_inc[k];
    const int ch = slot & 7, kc = chip->ch_kc[ch], fraction = chip->ch_kf[ch] + pm;
    // DT1 follows the key code after DT2 and vibrato.
    const int dt = chip->sl_dt1[slot];
    const uint32_t d = opm_dt1_table[dt & 3][position_keycode[k]];
    switch (no_note_branch(chip, slot, kc, pm)) {
        case kNoNoteNegative: return no_note_increment(chip, slot, kc, fraction, d);
        case kNoNotePositive: return no_note_increment(chip, slot, kc, fraction & 63, d);
        case kNoNoteQuarter: inc = gap_increment(kc, fraction); break;
        case kNoNoteNone: break;
    }
    if (dt & 4) inc -= d;
    else inc += d;
    inc &= 0x1FFFF;
    const int mul = chip->sl_mul[slot];
    if (mul == 0) inc >>= 1;
    else inc *= (uint32_t)mul;
    return inc & 0xFFFFF;
}

// A channel's vibrato offset of the position.
int16_t channel_pm(const opm_t* chip, int ch);

// Renews a channel's vibrato offset; a change has its slots' increments recomputed.
void update_channel_pm(opm_t* chip, int ch) {
    const int16_t pm = channel_pm(chip, ch);
    const uint8_t neg = chip->ch_pms[ch] && chip->lfo_pm_neg;
    if (pm == chip->ch_pm[ch] && neg == chip->ch_pm_neg[ch]) return;
    chip->ch_pm[ch] = pm;
    chip->ch_pm_neg[ch] = neg;
    for (int g = 0; g < 4; g++) {
        uint8_t& d = chip->inc_dirty[g * 8 + ch];
        chip->pg_marked |= 1u << (g * 8 + ch);
        if (!d) d = 1;
    }
}

int16_t channel_pm(const opm_t* chip, int ch) {
    const int pms = chip->ch_pms[ch];
    if (!pms) return 0;
    // PMS 1-5 shift the magnitude down, 6 and 7 up; the sign applies after the shift.
    const int mag = pms >= 6 ? chip->lfo_pm_mag << (pms - 5) : chip->lfo_pm_mag >> (6 - pms);
    return (int16_t)(chip->lfo_pm_neg ? -mag : mag);
}

// Key scaling follows the key code after DT2 and vibrato (see slot_ks_code): a deep vibrato moves
// the rates.
int eg_rate(const opm_t* chip, int slot, unsigned r, unsigned ks) {
    if (r == 0) return 0;
    const int rate = (int)r * 2 + (chip->ks_code[slot] >> (3 - ks));
    return rate > 63 ? 63 : rate;
}

int eg_increment(const opm_t* chip, int rate) {
    uint32_t cnt = chip->eg_counter;
    if (rate < 2) return 0;
    if (rate < 48) {
        int shift = 11 - (rate >> 2);
        if (cnt & ((1u << shift) - 1)) return 0;
        return eg_pattern[rate & 3][(cnt >> shift) & 7];
    }
    if (rate >= 60) return 8;
    return eg_pattern_fast[rate & 3][cnt & 7] << ((rate >> 2) - 12);
}

// The rate of a slot in an envelope state, by its rate registers as sampled.
int eg_state_rate(const opm_t* chip, int slot, int state, uint32_t rates) {
    unsigned r;
    switch (state) {
        case EG_ATTACK: r = eg_field(rates, EG_AR_SHIFT, 31); break;
        case EG_DECAY: r = eg_field(rates, EG_D1R_SHIFT, 31); break;
        case EG_SUSTAIN: r = eg_field(rates, EG_D2R_SHIFT, 31); break;
        default: r = eg_field(rates, EG_RR_SHIFT, 15) * 2 + 1; break;
    }
    return eg_rate(chip, slot, r, eg_field(rates, EG_KS_SHIFT, 3));
}

// The rates of a slot's four states, and the highest past the attack, are kept: renewed whenever the
// sampled rate registers or the key code that key scaling follows change, they are only read at the
// steps.
void eg_rates_derive(opm_t* chip, int slot) {
    uint8_t* rates = chip->eg_state_rates[slot];
    for (int state = 0; state < 4; state++)
        rates[state] = (uint8_t)eg_state_rate(chip, slot, state, chip->eg_rates[slot]);
    uint8_t top = rates[EG_DECAY];
    if (rates[EG_SUSTAIN] > top) top = rates[EG_SUSTAIN];
    if (rates[EG_RELEASE] > top) top = rates[EG_RELEASE];
    chip->eg_rate_top[slot] = top;
}

// The key code that key scaling follows is renewed with the rates that depend on it.
void set_ks_code(opm_t* chip, int slot) {
    chip->ks_code[slot] = slot_ks_code(chip, slot);
    eg_rates_derive(chip, slot);
}

// A slot's level after an envelope step at the rate of a state: an attack closes in on 0, the
// other states add the increment, up to 0x3FF.
int eg_stepped(const opm_t* chip, int slot, int state, int level) {
    const int rate = chip->eg_state_rates[slot][state];
    const int inc = eg_increment(chip, rate);
    if (state == EG_ATTACK) {
        // Rates 62 and 63 reach 0 only through the key-on: an attack that gets there later (a new
        // AR, or a key code raising the key scaling) holds its level instead.
        if (rate < 62 && inc) level += ((~level) * inc) >> 4;
        // An attack that has reached 0 holds there until the switch to decay.
        return level < 0 ? 0 : level;
    }
    level += inc;
    return level > 0x3FF ? 0x3FF : level;
}

// The lowest rate whose increment can be other than 0 at the step counter's value (see
// eg_increment): below rate 48 one whose (11 - rate / 4) low bits of the counter are all zero.
int eg_lowest_stepping_rate(const opm_t* chip) {
    const uint32_t low = chip->eg_counter & 0x7FF;
    const int zeros = low ? __builtin_ctz(low) : 11;
    return 4 * (11 - zeros) < 2 ? 2 : 4 * (11 - zeros);
}

// Whether the envelope's pass over a slot not marked (see eg_pass) nor of a key-on write's channel
// can change it: an attack (whose end the level decides), a key edge, or a step that moves the level
// now. Past the attack a step that adds nothing leaves level and state as they are; lowest is
// eg_lowest_stepping_rate, which leaves most slots' rates out without their increment.
bool eg_pass_needed(const opm_t* chip, int slot, int lowest) {
    const int state = chip->eg_state[slot];
    if (state == EG_ATTACK || (chip->key_reg[slot] | chip->key_csm) != chip->key_latched[slot]) return true;
    const int rate = chip->eg_state_rates[slot][state];
    return chip->eg_step && rate >= lowest && eg_increment(chip, rate) != 0;
}

// Whether any of slots s0..s1 - 1 not marked may need the pass, found without branches, byte by
// byte: most step samples, in which no slot is in an attack or a key edge and no rate past the
// attack reaches lowest, leave every slot at once.
bool eg_any_pass(const opm_t* chip, int s0, int s1, int lowest) {
    const uint8_t csm = chip->key_csm, low = (uint8_t)lowest;
    uint8_t any = 0;
    for (int slot = s0; slot < s1; slot++)
        any |= (uint8_t)((chip->eg_state[slot] == EG_ATTACK) | ((chip->key_reg[slot] | csm) ^ chip->key_latched[slot]) |
                         (chip->eg_rate_top[slot] >= low));
    return any != 0;
}

// Whether a decay at this level has reached the sustain level: the level's upper six bits equal D1L
// (15 standing for 31) followed by a 0, so a level in the upper half of D1L's step (32 levels) does
// not end the decay. Every pass of a decay compares the level it enters with, and the sustain starts
// with the next pass, as an attack's end does. Where a step carries the level into D1L's step that
// is the same as comparing the upper five bits there (an increment is at most 8); it decides where
// D1L is written during a decay to the step the level is in. Of the 11 such writes in the
// recordings, 7 change the output and all 7 fit: fuzz11 41494 (level 108) and fuzz9 55483 (0) end
// the decay, fuzz1 21351 (81), fuzz11 54418 (54), fuzz4 54473 (30), fuzz7 45394 (158) and 56145
// (18) decay on. That the compare after a carry comes with the next pass, not the carry's own
// (so a D1L written between the two is the one compared), rests on one write, fuzz7 42746.
// `opm_derive sustain` replays every script with the compare only at a carry, in its own pass (the
// model before: 37 places decide, all for the model), with the upper five bits compared at every
// pass (69, all for the model) and with the carry's own pass comparing too (2, both for the model).
bool sustain_reached(const opm_t* chip, int level, uint32_t rates) {
    int sl = (int)eg_field(rates, EG_D1L_SHIFT, 15);
    if (sl == 15) sl = 31;
    return chip->sustain_compare & 1 ? (level >> 4) == sl << 1 : (level >> 5) == sl;
}

// The pass that sees a key edge only changes the state: the level holds until the next pass, apart
// from an instant attack. A key-on restarts the phase at the slot's next phase step.
void eg_key_edge(opm_t* chip, int slot, uint8_t key, int* level, int* state) {
    if (key) {
        *state = EG_ATTACK;
        if (chip->eg_state_rates[slot][EG_ATTACK] >= 62) *level = 0;
        chip->phase_reset[slot] = 1;
        chip->pg_marked |= 1u << slot;
    } else {
        *state = EG_RELEASE;
    }
    chip->key_latched[slot] = key;
    chip->eg_decay_start[slot] = 0;
}

void eg_clock(opm_t* chip, int slot) {
    // Outside the samples in which the envelope steps, with no key edge, only an attack or a
    // decay can end.
    if (!chip->eg_step && !chip->kon_state && chip->eg_state[slot] != EG_ATTACK &&
        chip->eg_state[slot] != EG_DECAY && !chip->eg_decay_start[slot] &&
        (chip->key_reg[slot] | chip->key_csm) == chip->key_latched[slot])
        return;
    const int group = slot >> 3;  // 0 M1, 1 M2, 2 C1, 3 C2
    if (chip->kon_state && (slot & 7) == chip->kon_ch) {
        // A key-on write reaches its channel's four slots in one pass, starting at M1. Its bits
        // are M1, C1, M2, C2.
        static const int bit_of_group[4] = {0, 2, 1, 3};
        if (group == 0) chip->kon_state = 2;
        if (chip->kon_state == 2) {
            chip->key_reg[slot] = (chip->kon_bits >> bit_of_group[group]) & 1;
            if (group == 3) chip->kon_state = 0;
        }
    }
    const uint8_t key = chip->key_reg[slot] | chip->key_csm;
    const uint32_t rates = chip->eg_rates[slot];
    int level = chip->eg_level[slot];
    int state = chip->eg_state[slot];
    // The pass that sees a key-off, when it is a step, still steps the level at the rate of a decay or
    // sustain it leaves, but not of an attack; one that sees a key-on does not step (envelope_ar: a
    // release step there breaks it). Measured from the fuzz recordings (`opm_derive keyoff`): the 9
    // key-offs out of decay or sustain whose step decides the output with the model right before all
    // take it; the one out of an attack (fuzz16's channel 6 C2 at 30713, level 25) does not, and is
    // exact for 3000 samples without it (one event).
    if (!key && chip->key_latched[slot] && chip->eg_step && chip->key_off_step &&
        (state != EG_ATTACK || chip->key_off_step == 2))
        level = eg_stepped(chip, slot, state, level);
    if (key != chip->key_latched[slot]) {
        eg_key_edge(chip, slot, key, &level, &state);
    } else if (!chip->eg_step && state != EG_ATTACK && state != EG_DECAY && !chip->eg_decay_start[slot]) {
        // Outside the samples in which the envelope steps only an attack or a decay can end.
        return;
    } else {
        // A step moves the level at the rate of the state the slot entered the pass in; the
        // state changes the level selects take effect from the next pass.
        int next = state;
        if (next == EG_ATTACK && level == 0) next = EG_DECAY;
        // The sustain level is compared as the decay starts, and by every pass of the decay with
        // the level it enters with (see sustain_reached): a decay that meets it ends there, one whose
        // level is already past it (D1L lowered during the decay) decays on at D1R.
        // At D1R 0 that first compare comes one pass after the attack ends, in a pass of the
        // decay itself, so a sustain that follows an attack at D1L 0 takes its first step one
        // envelope step later when that pass is a step. Measured from the fuzz recordings: every
        // key-on of an instant attack at D1L 0 and D1R 0 with D2R set whose second pass is a step
        // (fuzz1, 3, 4, 7, 9, 13) waits; at D1R 23, 24 and 28 (fuzz5, 16, 18) the sustain steps in
        // that pass. None of the systematic scripts has D1R 0 with D2R set.
        const bool starts = chip->eg_decay_start[slot] || (next == EG_DECAY && state != EG_DECAY);
        chip->eg_decay_start[slot] = 0;
        if (starts && state == EG_ATTACK && eg_field(rates, EG_D1R_SHIFT, 31) == 0)
            chip->eg_decay_start[slot] = 1;
        else if ((starts || (state == EG_DECAY && chip->sustain_compare != 0)) && sustain_reached(chip, level, rates))
            next = EG_SUSTAIN;
        if (chip->eg_step) {
            const int before = level;
            level = eg_stepped(chip, slot, state, level);
            // What opm_derive tries: the compare where a step carries the level's upper five bits
            // into a new value, in the same pass.
            if ((chip->sustain_compare == 0 || chip->sustain_compare == 3) && state == EG_DECAY &&
                (level >> 5) != (before >> 5) && sustain_reached(chip, level, rates))
                next = EG_SUSTAIN;
        }
        state = next;
    }
    // Tremolo and TL are added by the operator, which samples them later than the envelope step.
    chip->eg_level[slot] = (uint16_t)level;
    chip->eg_state[slot] = (uint8_t)state;
}

// eg_clock, keeping eg_marked: the slots a pass outside the step samples can change, those with a
// key edge pending, a decay's delayed start, an attack at level 0 (that ends; one short of 0 holds
// until a step), or a decay at its sustain level or with rates written that its pass has not yet
// taken.
void eg_pass(opm_t* chip, int slot) {
    eg_clock(chip, slot);
    const bool marked = (chip->eg_state[slot] == EG_ATTACK && chip->eg_level[slot] == 0) ||
                        chip->eg_decay_start[slot] || chip->key_reg[slot] != chip->key_latched[slot] ||
                        (chip->eg_state[slot] == EG_DECAY && chip->sustain_compare &&
                         (chip->eg_rates[slot] != chip->sl_rates[slot] ||
                          sustain_reached(chip, chip->eg_level[slot], chip->eg_rates[slot])));
    chip->eg_marked = (chip->eg_marked & ~(1u << slot)) | ((uint32_t)marked << slot);
}

// Bits s0..s1 - 1 of a slot mask.
uint32_t slot_range(int s0, int s1) {
    return (uint32_t)(((1ull << s1) - 1) & ~((1ull << s0) - 1));
}

// A marked slot's phase step, before the increment is added: the increment depends only on
// registers and vibrato, so it is recomputed when either changed.
void pg_prepare(opm_t* chip, int slot) {
    const uint8_t dirty = chip->inc_dirty[slot];
    if (dirty == kIncLate) {
        chip->inc_dirty[slot] = 1;
    } else if (dirty) {
        const int16_t pm = chip->ch_pm[slot & 7];
        chip->inc[slot] = phase_increment(chip, slot, pm);
        chip->inc_pm[slot] = pm;
        chip->inc_dirty[slot] = 0;
        set_ks_code(chip, slot);
    }
}

// And after it: a key-on clears the accumulator instead of stepping it, so a note starts at phase
// 0; a new frequency is heard in the same sample; DT1 and MUL that came too late for this step are
// taken for the next (see kIncLead).
void pg_finish(opm_t* chip, int slot) {
    if (chip->phase_reset[slot]) {
        chip->phase[slot] = 0;
        chip->phase_reset[slot] = 0;
    }
    if (chip->pg_pending[slot]) {
        chip->sl_dt1[slot] = (chip->pg_pending[slot] >> 4) & 7;
        chip->sl_mul[slot] = chip->pg_pending[slot] & 15;
        chip->pg_pending[slot] = 0;
        chip->inc_dirty[slot] = 1;
    }
    if (!chip->inc_dirty[slot]) chip->pg_marked &= ~(1u << slot);
}

// The phase generator's steps of slots s0..s1 - 1 by their kept increments. The slots are
// independent, so the steps run as one plain loop; the few marked ones (see pg_marked) have their
// own work before and after (pg_prepare_cycles and pg_finish, see run).
void pg_steps(opm_t* chip, int s0, int s1) {
    for (int slot = s0; slot < s1; slot++) chip->phase[slot] = (chip->phase[slot] + chip->inc[slot]) & 0xFFFFF;
}

// att is at most 0x3FF: from 0x3C0 on the exponent shifts the whole mantissa out, silence whatever
// the phase. The sign comes with the lookups, without a branch: it follows the phase, which no
// predictor foresees.
int16_t op_calc(uint32_t phase, int mod, int att) {
    return level_out[sine_level[(phase + (uint32_t)mod) & 0x3FF] + (att << 2)];
}

// Tremolo added to the attenuation of a slot by its sl_am (0: none, else the AMS shift plus one),
// for the lfo_am of a run: it changes only at a run's start.
struct AmSteps {
    int add[4];
    explicit AmSteps(int lfo_am) : add{0, lfo_am, lfo_am << 1, lfo_am << 2} {}
};

// The chip's attenuation stops at 0x3FF.
int clamp_attenuation(int att) {
    return att > 0x3FF ? 0x3FF : att;
}

// An attenuation of envelope and TL (base) with a slot's tremolo step added, up to 0x3FF.
int with_tremolo(const opm_t* chip, int slot, int base, const AmSteps& am) {
    return clamp_attenuation(base + am.add[chip->sl_am[slot]]);
}

// The operator's attenuation for a slot: envelope, TL and tremolo, before the clamp. op_output hears
// nothing from silent_attenuation on, below 0x3FF, so only channel 7's C2 takes the clamp, for its
// noise. The pass keeps what it took in op_att_in.
int op_attenuation(opm_t* chip, int slot, const AmSteps& am) {
    const int base = chip->eg_level[slot] + (chip->sl_tl[slot] << 3);
    chip->op_att_in[slot] = (uint32_t)base | (uint32_t)am.add[1] << 16;
    return base + am.add[chip->sl_am[slot]];
}

// The operator's output for a slot at attenuation att, kept as its latest. At an attenuation no
// phase can hear it is 0 without the lookups.
void op_output(opm_t* chip, int slot, int att) {
    int16_t out = 0;
    if (att < silent_attenuation) {
        const int16_t* out_flat = &chip->op_out[0][0];
        const uint8_t* src = chip->sl_mod[slot];
        const int mod = (out_flat[src[0]] + out_flat[src[1]] + out_flat[src[2]]) >> chip->sl_mod_shift[slot];
        // The phase generator stepped the slot eight cycles before (and steps it next 24 cycles after).
        out = op_calc(chip->phase[slot] >> 10, mod, att);
    }
    chip->op_dropped[slot] = chip->op_out[1][slot];
    chip->op_out[1][slot] = chip->op_out[0][slot];
    chip->op_out[0][slot] = out;
}

// The operators of slots s0..s1 - 1, none of them channel 7's C2. No slot of a run modulates
// another of the same run (an output is ready only 16 cycles after its slot), so the order within
// the run is free.
void op_slots(opm_t* chip, int s0, int s1) {
    const AmSteps am(chip->lfo_am);
    for (int slot = s0; slot < s1; slot++) op_output(chip, slot, op_attenuation(chip, slot, am));
}

// Channel 7's C2 is made both ways; the noise enable chooses only after the DAC latch. As noise
// the envelope scales it linearly (dropping the low three bits); the sign follows at the next
// cycle 0.
void op_last_slot(opm_t* chip, int att) {
    constexpr int slot = OPM_SLOTS - 1;
    op_output(chip, slot, att);
    const bool at_floor = chip->eg_level[slot] >= kNoiseFloor;
    const bool muted = (at_floor && chip->noise_floor) || att >= kNoiseOff;
    chip->noise_floor = at_floor;
    chip->noise_amp = muted ? -1 : (((att ^ 0x3FF) << 1) & ~7);
    chip->noise_pending = 1;
}

// A noise sample of magnitude amp with its sign. A muted one still carries the sign: 0 or -8.
int32_t noise_value(int32_t amp, bool negative) {
    return amp < 0 ? (negative ? -8 : 0) : (negative ? ~amp : amp);
}

// The passes of the last back cycles (of channel ch's slots, or every slot with ch < 0) undone and made
// again, with the tremolo each took or (new_am) the one delivered now.
void redo_ops(opm_t* chip, int back, int ch, bool new_am) {
    int slots[OPM_SLOTS], n = 0;
    for (int ago = 1; ago <= back; ago++) {
        const int slot = ((int)chip->cycle - ago - kOpOffset) & 31;
        if (ch < 0 || (slot & 7) == ch) slots[n++] = slot;
    }
    for (int i = 0; i < n; i++) {
        const int slot = slots[i];
        chip->op_out[0][slot] = chip->op_out[1][slot];
        chip->op_out[1][slot] = chip->op_dropped[slot];
    }
    for (int i = n - 1; i >= 0; i--) {
        const int slot = slots[i];
        uint32_t& in = chip->op_att_in[slot];
        if (new_am) in = (in & 0xFFFF) | (uint32_t)chip->lfo_am << 16;
        const int att = with_tremolo(chip, slot, (int)(in & 0xFFFF), AmSteps((int)(in >> 16)));
        if (slot != OPM_SLOTS - 1) {
            op_output(chip, slot, att);
            continue;
        }
        // Channel 7's C2 as noise too, its sample remade if it has already taken its sign.
        const bool taken = !chip->noise_pending;
        chip->noise_floor = chip->noise_floor_before;
        op_last_slot(chip, att);
        if (taken) {
            chip->noise_out[0] = noise_value(chip->noise_amp, chip->noise_negative);
            chip->noise_pending = 0;
        }
    }
}

// A channel's connection, feedback and AMS reach its operators kIncLead cycles later than the slots'
// own registers do (as its key code reaches the phase generator at the step itself, where a slot's
// DT1 and MUL must come kIncLead cycles before): a write of them still shapes the passes its
// channel's slots made in the kIncLead cycles before it. Those passes (up to three, each slot's
// last) are undone, latest first, and made again in their order with the new routing and tremolo
// shift, from the phase, attenuation and modulation they had. None of their outputs has been mixed
// yet, and no phase step has come since. Measured from the fuzz recordings, on every write with
// the model exact over the 16 samples before it and the 8 samples after it depending on the reach
// (0 to 31 cycles tried): of 91 writes of 0x20-0x27, 88 follow a reach of 23 or 24 cycles (38 a
// reach of 0); of 108 writes of 0x38-0x3F, 106 follow a reach of 24 (103 one of 23, 46 one of 0). The
// others fit no reach (`opm_derive reach`).
void redo_channel_ops(opm_t* chip, int ch) {
    redo_ops(chip, chip->channel_reach, ch, false);
}

// Calls f(s0, s1) for the n slots from first (modulo 32) on, split where they wrap past slot 31.
template <typename F>
void for_slots(int first, int n, F f) {
    first &= 31;
    if (first + n <= OPM_SLOTS) {
        f(first, first + n);
        return;
    }
    f(first, OPM_SLOTS);
    f(0, first + n - OPM_SLOTS);
}

// The marked slots' work before their steps, for the phase generator's slots (c - kPgOffset) of
// cycles c0..c1 - 1: returns the slots it did it for.
uint32_t pg_prepare_cycles(opm_t* chip, int c0, int c1) {
    if (!chip->pg_marked) return 0;
    uint32_t marked = 0;
    for_slots(c0 - kPgOffset, c1 - c0,
              [chip, &marked](int s0, int s1) { marked |= chip->pg_marked & slot_range(s0, s1); });
    for (uint32_t m = marked; m; m &= m - 1) pg_prepare(chip, __builtin_ctz(m));
    return marked;
}

// The operator stage over a run: slot (c - kOpOffset) at each cycle c.
void op_cycles(opm_t* chip, int c0, int c1) {
    const int first = (c0 - kOpOffset) & 31, n = c1 - c0;
    if (first + n <= OPM_SLOTS - 1) {
        op_slots(chip, first, first + n);
        return;
    }
    op_slots(chip, first, OPM_SLOTS - 1);
    chip->noise_floor_before = chip->noise_floor;
    op_last_slot(chip, clamp_attenuation(op_attenuation(chip, OPM_SLOTS - 1, AmSteps(chip->lfo_am))));
    op_slots(chip, 0, first + n - OPM_SLOTS);
}

// A slot's output of kMixDelay cycles ago (its one before the latest) joins the sides its channel is
// panned to, if the connection now makes it a carrier: for slots s0..s1 - 1, none of them channel 7's
// C2, whose output has sums of its own (mix_last_slot). The sums are only read at a latch.
void mix_slots(opm_t* chip, int s0, int s1) {
    int32_t left = 0, right = 0;
    for (int slot = s0; slot < s1; slot++) {
        left += chip->op_out[1][slot] * chip->sl_mix[0][slot];
        right += chip->op_out[1][slot] * chip->sl_mix[1][slot];
    }
    chip->dac[0].acc += left;
    chip->dac[1].acc += right;
}

void mix_last_slot(opm_t* chip) {
    constexpr int slot = OPM_SLOTS - 1;
    chip->dac[0].acc_fm7 += chip->op_out[1][slot] * chip->sl_mix[0][slot];
    chip->dac[1].acc_fm7 += chip->op_out[1][slot] * chip->sl_mix[1][slot];
}

// Once per sample, at the start of the envelope pass. The step counter advances after the step
// it timed, so the first step after a reset runs at count 0.
void eg_sample(opm_t* chip) {
    if (chip->eg_step) chip->eg_counter++;
    if (chip->eg_div == 0) {
        chip->eg_div = 2;
        chip->eg_step = 1;
    } else {
        chip->eg_div--;
        chip->eg_step = 0;
    }
}

void timers_sample(opm_t* chip) {
    chip->key_csm = 0;
    if (chip->timer_ctrl & 1) {
        // Started, timer A loads NA at its first count and counts from the next (timers2: an
        // overflow 1024 - NA samples after the sample that follows the start).
        if (chip->timer_a_load) {
            chip->timer_a_load = 0;
            chip->timer_a_cnt = chip->timer_a_reg;
        } else if (++chip->timer_a_cnt >= 1024) {
            chip->timer_a_cnt = chip->timer_a_reg;
            if (chip->timer_ctrl & 4) chip->status |= 1;
            // CSM: an overflow keys on every slot for one sample.
            if (chip->timer_ctrl & 0x80) chip->key_csm = 1;
        }
    }
    chip->timer_b_div = (chip->timer_b_div + 1) & 15;
    if (chip->timer_b_div == 0 && (chip->timer_ctrl & 2)) {
        if (++chip->timer_b_cnt >= 256) {
            chip->timer_b_cnt = chip->timer_b_reg;
            if (chip->timer_ctrl & 8) chip->status |= 2;
        }
    }
}

// Whether a step of the LFO phase takes an extra count: LFRQ's low four bits spread that many extra
// counts over every sixteen steps in the pattern of a binary rate multiplier (bit 3 on every odd step
// of the sixteen, bit 2 on steps 2 mod 4, bit 1 on 4 mod 8, bit 0 on step 8), the steps numbered by
// a 4-bit count of every step since chip reset (lfo_step_count, this step included). Measured from
// the vibrato of the lfo_pm scripts at every LFRQ segment; that an LFRQ write does not restart the
// numbering (it restarts only the tick count) and that the steps held by the LFO reset count too,
// from every LFRQ write of lfo_reset (`opm_derive lfrq`).
bool lfo_extra_count(int lfrq, unsigned k) {
    k &= 15;
    const int m = lfrq & 15;
    return ((m & 8) && (k & 1)) || ((m & 4) && (k & 3) == 2) || ((m & 2) && (k & 7) == 4) ||
           ((m & 1) && k == 8);
}

// The tick count's bits that must all be clear for a step: one every 2^(15 - LFRQ >> 4) ticks.
uint32_t lfo_tick_mask(int lfrq) {
    return (1u << (15 - (lfrq >> 4))) - 1;
}

// The waveforms drawn from the phase register r. The tremolo's value is 0 to 255; the triangle's is
// drawn from all nine bits of the register. The vibrato's is a sign, bit 7 (the triangle's bit 8), and
// a magnitude, the register's low eight bits inverted where the multiplier took bit 7 set (see
// lfo_pm_value), the square's a constant 128. The noise waveform is the sawtooth: under it the
// register holds the noise generator's bytes instead of counting (see lfo_tick).
int lfo_am_value(int wave, uint32_t r) {
    switch (wave) {
        case 1: return r & 128 ? 0 : 255;
        case 2: return r < 256 ? 255 - (int)r : (int)r - 256;
        default: return 255 - (int)(r & 255);
    }
}

bool lfo_pm_negative(int wave, uint32_t r) {
    return (r >> (wave == 2 ? 8 : 7)) & 1;
}

// The vibrato multiplier's value for depth bit b, eight bits: the register's low seven bits inverted by
// its bit 7, and as bit 7 whether that differs from bit 7 as the multiplier took it for its inversion
// (pm_invert, see kPmInvertCycle); for depth bit 0 the register's low byte inverted by that bit alone.
// Where the two agree this is the ones' complement magnitude of the low byte.
int lfo_pm_value(const opm_t* chip, int wave, uint32_t r, int b) {
    if (wave == 1) return 128;
    const int q = (int)(r & 255), q7 = q >> 7;
    if (b == 0) return q ^ (chip->pm_invert ? 255 : 0);
    return ((q ^ (q7 ? 127 : 0)) & 127) | ((q7 ^ chip->pm_invert) << 7);
}

// The phase register as the multipliers see it: cleared while they see the test register's LFO reset
// (the counting holds it too, see lfo_sample).
uint32_t lfo_register(const opm_t* chip) {
    return chip->lfo_in[kInReset] ? 0 : chip->lfo_phase;
}

// The noise generator's ring as the LFO's noise waveform takes it: nine bits, inverted.
uint16_t lfo_noise_word(const opm_t* chip) {
    const uint32_t ring = (chip->noise_lfsr >> 1) & 0xFFFF;
    return (uint16_t)(~((ring >> 13) | (ring << 3)) & 511);
}

// The tick, between the vibrato multiplier's last two depth bits: the count of ticks since LFRQ was
// taken; a step when its low bits are clear. The step's count comes after the vibrato's last bit and
// before its delivery, and its extra count (see lfo_extra_count), if it has one, after the delivery,
// which takes its sign from the first count alone: the phase counts 1 and then 1 again, twice that
// under the triangle (keeping the period). Under the noise waveform the register takes bytes of the
// noise generator instead: its low byte is cleared at the tick, then takes the byte of the frame's
// first sample with bits 0 to 2 those gathered in the three samples before (see lfo_sample), and at an
// extra count the whole byte. While the LFO reset holds the phase the count and the steps' numbering
// run on.
void lfo_tick(opm_t* chip) {
    if ((++chip->lfo_cnt & lfo_tick_mask(chip->lfo_in[kInFreq])) != 0) return;
    chip->lfo_step_count++;
    chip->lfo_step = (uint8_t)(1 + chip->lfo_in[kInWave]);
    if (chip->lfo_in[kInWave] == 3) chip->lfo_phase = 0;
}

// The step's count, 1 or 2 (the extra), by the waveform the tick saw.
void lfo_count(opm_t* chip, int count) {
    const int wave = chip->lfo_step - 1;
    if (wave != 3) {
        chip->lfo_phase = (uint16_t)((chip->lfo_phase + (1u << (wave == 2))) & 511);
        return;
    }
    const uint16_t live = chip->lfo_noise_live;
    chip->lfo_phase = count == 1 ? (uint16_t)((chip->lfo_noise_bits & 7) | (live & ~7)) : live;
}

// Adds to *acc the product bits a multiplier whose first bit falls at frame cycle first takes in
// frame cycles f0..f1 - 1, for a depth that holds through them and the value depth bits 6 to 1 take
// (value) and bit 0 takes (value0).
void product_bits(uint32_t* acc, int first, int f0, int f1, int depth, int value, int value0) {
    const int lo = f0 - first, hi = f1 - first;
    if (!depth || hi <= 0 || lo >= kProductCycles) return;
    const int last = (hi - 1) / kDepthBitCycles < 6 ? (hi - 1) / kDepthBitCycles : 6;
    for (int j = lo > 0 ? lo / kDepthBitCycles : 0; j <= last; j++) {
        const int b = 6 - j, start = j * kDepthBitCycles;
        const int k0 = lo > start ? lo - start : 0, k1 = hi - start < kValueBits ? hi - start : kValueBits;
        if (k0 < k1 && ((depth >> b) & 1))
            *acc += (uint32_t)(((b ? value : value0) >> k0) & ((1 << (k1 - k0)) - 1)) << (b + k0);
    }
}

// The frame cycle the chip has worked through to: a run has already counted its sample (lfo_sample),
// a write at cycle 0 comes at the end of the sample before.
int lfo_now(const opm_t* chip) {
    return 32 * ((chip->lfo_presc - 1) & 7) + (chip->cycle ? (int)chip->cycle : 32);
}

// Takes the multipliers' product bits from the frame cycle they have reached up to frame cycle to,
// with the depths, the waveform and the register as they have stood since: the LFO takes them up to
// every cycle at which one of those changes, and before a delivery. The vibrato multiplier's last bits
// fall in the next frame's first sample.
void lfo_products(opm_t* chip, int to) {
    const int from = chip->lfo_products_to;
    if (to <= from) return;
    chip->lfo_products_to = (uint16_t)to;
    const int wave = chip->lfo_in[kInWave];
    if (chip->amd && to > kAmFirstCycle && from < kAmProductDone) {
        const int av = lfo_am_value(wave, chip->lfo_in[wave == 2 ? kInResetTri : kInResetAm] ? 0 : chip->lfo_phase);
        product_bits(&chip->am_acc, kAmFirstCycle, from, to, chip->amd, av, av);
    }
    if (chip->pmd && (to > kPmFirstCycle || from < kPmProductDone - kLfoFrameCycles)) {
        const uint32_t r = lfo_register(chip);
        const int v = lfo_pm_value(chip, wave, r, 1), v0 = lfo_pm_value(chip, wave, r, 0);
        product_bits(&chip->pm_acc, kPmFirstCycle, from, to, chip->pmd, v, v0);
        product_bits(&chip->pm_acc, kPmFirstCycle, from + kLfoFrameCycles, to + kLfoFrameCycles, chip->pmd, v, v0);
    }
}

// At a frame's start: the products of the frame before are taken to its end, and the tremolo's new
// product starts.
void lfo_frame(opm_t* chip) {
    lfo_products(chip, kLfoFrameCycles);
    chip->lfo_products_to = 0;
    chip->am_acc = 0;
}

// At a sample's start: the frame's first sample takes the noise word the step's count loads and
// starts a frame (lfo_frame); under the noise waveform the frame's samples 5 to 7 gather the word's
// bits 0 to 2, one a sample, for that count.
void lfo_sample(opm_t* chip) {
    const int grid = chip->lfo_presc;
    chip->lfo_presc = (uint8_t)((grid + 1) & 7);
    const uint16_t live = lfo_noise_word(chip);
    if (grid == 0) chip->lfo_noise_live = live;
    if (grid >= 5) {
        const uint8_t bit = (uint8_t)(1u << (grid - 5));
        chip->lfo_noise_bits = (uint8_t)((chip->lfo_noise_bits & ~bit) | (live & bit));
    }
    if (grid == 0) lfo_frame(chip);
}

// The LFO's next event in a frame sample at or after cycle c (32: none left): the tick, the step's
// count and its extra count, the vibrato multiplier's taking of bit 7, and the LFO reset's clear while
// the test register holds it.
int lfo_event(const opm_t* chip, int grid, int c) {
    int e = 32;
    if (grid == kLfoTickCycle / 32) e = kLfoTickCycle % 32;
    if (grid == kPmInvertCycle / 32) e = kPmInvertCycle % 32;
    if (grid == 0) e = c <= kStepCountCycle ? kStepCountCycle : kExtraCountCycle;
    if (chip->test & 2 && c <= kResetHoldCycle && kResetHoldCycle < e) return kResetHoldCycle;
    return c <= e ? e : 32;
}

void lfo_event_at(opm_t* chip, int grid, int c) {
    if (c == kResetHoldCycle) {
        chip->lfo_phase = 0;
    } else if (grid == kPmInvertCycle / 32) {
        chip->pm_invert = (lfo_register(chip) >> 7) & 1;
    } else if (grid) {
        lfo_tick(chip);
    } else if (chip->lfo_step) {
        if (c == kStepCountCycle || lfo_extra_count(chip->lfo_in[kInFreq], chip->lfo_step_count)) lfo_count(chip, c == kStepCountCycle ? 1 : 2);
        if (c != kStepCountCycle) chip->lfo_step = 0;
    }
}

// A delayed input reaching the multipliers (see kInputLatency).
void lfo_input_seen(opm_t* chip, int i) {
    chip->lfo_in[i] = chip->lfo_in_next[i];
    chip->lfo_in_wait[i] = 0;
    if (i == kInFreq) chip->lfo_cnt = 0;
}

// The first cycle from c at which an input or an event (see lfo_event) reaches the LFO, for a run
// whose inputs' waits count from c0.
int lfo_next_point(const opm_t* chip, int grid, int c0, int c) {
    int next = lfo_event(chip, grid, c);
    for (int i = 0; i < kInputs; i++) {
        const int at = c0 + chip->lfo_in_wait[i];
        if (chip->lfo_in_wait[i] && at >= c && at < next) next = at;
    }
    return next;
}

// The LFO over cycles c0..c1 - 1 of a sample: the inputs and the events reaching it, the multipliers'
// bits taken up to each.
void lfo_cycles(opm_t* chip, int c0, int c1) {
    const int grid = (chip->lfo_presc - 1) & 7;
    bool waiting = false;
    for (int i = 0; i < kInputs; i++) waiting = waiting || chip->lfo_in_wait[i];
    for (int c = waiting ? lfo_next_point(chip, grid, c0, c0) : lfo_event(chip, grid, c0); c < c1;) {
        lfo_products(chip, 32 * grid + c);
        for (int i = 0; waiting && i < kInputs; i++)
            if (chip->lfo_in_wait[i] && c0 + chip->lfo_in_wait[i] == c) lfo_input_seen(chip, i);
        if (c == lfo_event(chip, grid, c)) lfo_event_at(chip, grid, c);
        c = waiting ? lfo_next_point(chip, grid, c0, c + 1) : lfo_event(chip, grid, c + 1);
    }
    for (int i = 0; waiting && i < kInputs; i++) {
        if (!chip->lfo_in_wait[i]) continue;
        if (c0 + chip->lfo_in_wait[i] <= c1) {
            lfo_products(chip, 32 * grid + c1);
            lfo_input_seen(chip, i);
        } else {
            chip->lfo_in_wait[i] = (uint8_t)(c0 + chip->lfo_in_wait[i] - c1);
        }
    }
}

// Writes an input that the multipliers see kInputLatency cycles later; one still on its way is seen
// at once.
void lfo_input_write(opm_t* chip, int i, uint8_t v) {
    if (chip->lfo_in_wait[i]) lfo_input_seen(chip, i);
    chip->lfo_in_next[i] = v;
    chip->lfo_in_wait[i] = kInputLatency[i];
}

// The tremolo product with the bits still to come (from now, the multipliers' bits taken to it) taken
// with the depth and the inputs as they stand, and those on their way from their cycles on.
uint32_t am_product(const opm_t* chip) {
    uint32_t acc = chip->am_acc;
    uint8_t in[kInputs];
    std::memcpy(in, chip->lfo_in, sizeof in);
    const int from = chip->lfo_products_to;
    for (int f = from;;) {
        // The next cycle at which inputs on their way arrive.
        int next = kLfoFrameCycles;
        for (int i = 0; i < kInputs; i++)
            if (chip->lfo_in_wait[i] && from + chip->lfo_in_wait[i] > f && from + chip->lfo_in_wait[i] < next)
                next = from + chip->lfo_in_wait[i];
        const int av = lfo_am_value(in[kInWave], in[in[kInWave] == 2 ? kInResetTri : kInResetAm] ? 0 : chip->lfo_phase);
        product_bits(&acc, kAmFirstCycle, f, next, chip->amd, av, av);
        if (next == kLfoFrameCycles) return acc;
        for (int i = 0; i < kInputs; i++)
            if (chip->lfo_in_wait[i] && from + chip->lfo_in_wait[i] == next) in[i] = chip->lfo_in_next[i];
        f = next;
    }
}

// The tremolo delivery (see kAmDeliveryCycle), at frame cycle now.
void lfo_am_deliver(opm_t* chip, int now) {
    lfo_products(chip, now);
    chip->lfo_am = (uint8_t)(am_product(chip) >> 7);
}

// A write that changes what the tremolo product's bits still to come take, after its delivery: the
// operator passes since the delivery take the new product too, and are made again.
void am_product_changed(opm_t* chip) {
    const int f = lfo_now(chip);
    if (f <= kAmDeliveryCycle || f >= kAmProductDone) return;
    const uint8_t before = chip->lfo_am;
    lfo_am_deliver(chip, f);
    if (chip->lfo_am != before) redo_ops(chip, f - kAmDeliveryCycle, -1, true);
}

// The vibrato delivery (see kLfoPmCycle): its sign is the waveform's as the phase register stands
// after the step's first count, whatever the LFO reset clears for the multipliers (under the noise
// waveform a byte loaded while the reset holds the phase gives it), and is not heard without a depth.
void lfo_pm_deliver(opm_t* chip) {
    lfo_products(chip, kLfoPmCycle);
    const int mag = (int)(chip->pm_acc >> 7);
    const uint8_t neg = chip->pmd && lfo_pm_negative(chip->lfo_in[kInWave], chip->lfo_phase);
    chip->pm_acc = 0;
    if (neg == chip->lfo_pm_neg && mag == chip->lfo_pm_mag) return;
    chip->lfo_pm_neg = neg;
    chip->lfo_pm_mag = (uint8_t)mag;
    for (int ch = 0; ch < OPM_CHANNELS; ch++) update_channel_pm(chip, ch);
}

// The noise count after a tick that took count: restarted if that equals the period, else one on.
void noise_count(opm_t* chip, uint32_t count) {
    chip->noise_cnt = count == (~chip->noise_reg & 31u) ? 0 : (count + 1) & 31;
}

// Every half sample the noise counter counts up; when it equals NFRQ's complement it restarts (so a
// new NFRQ below the count takes effect only after a wrap). The noise register is a 16-bit ring that
// circulates every cycle, plus one extra bit. For the half sample after a tick whose count matched
// the period, the extra bit joins the ring with the feedback, and the 17-bit LFSR steps every cycle:
// 16 steps per period, and every cycle at NFRQ 31. The match is checked every cycle against the
// period as it was one cycle before, so an NFRQ write that ends or starts a match part-way through a
// half sample steps the LFSR for only part of it; the ring is then left rotated against the extra bit
// and the noise jumps to another point of its sequence (measured by the noise and noise_nfrq scripts).
// The tick takes the count for the match; the count itself restarts or counts on later in the half
// sample, at noise_count_cycle (kNoiseCountCycle), by the register as it stands then: counted here at
// the tick, and counted again from the tick's count by an NFRQ write that comes before that cycle.
void noise_cycles(opm_t* chip, int c0, int c1) {
    uint32_t s = chip->noise_lfsr;
    const uint32_t period = ~chip->noise_reg & 31u;
    if ((c0 & 15) && (c1 - 1) >> 4 == c0 >> 4 && chip->noise_match != chip->noise_period &&
        chip->noise_match != period) {
        // No tick and no match: the ring only circulates.
        const uint32_t ring = s >> 1;
        const int k = (c1 - c0) & 15;
        chip->noise_lfsr = (s & 1) | ((((ring >> k) | (ring << (16 - k))) & 0xFFFF) << 1);
        chip->noise_period = period;
        return;
    }
    for (int c = c0; c < c1;) {
        if ((c & 15) == 0) {
            chip->noise_match = chip->noise_cnt;
            noise_count(chip, chip->noise_cnt);
        }
        // Cycles up to the next tick (or the run's end) see one period: the one left by the cycle
        // before for the first, the register's for the rest.
        const int end = ((c | 15) + 1) < c1 ? ((c | 15) + 1) : c1;
        bool step = chip->noise_match == chip->noise_period;
        chip->noise_period = ~chip->noise_reg & 31u;
        for (int first = 1; c < end; first = 0) {
            if (!first) step = chip->noise_match == chip->noise_period;
            // The rest of the stretch after the first cycle all steps or all circulates.
            const int n = first ? 1 : end - c;
            if (step) {
                for (int i = 0; i < n; i++) {
                    const uint32_t bit = ((s ^ (s >> 3)) & 1) ^ 1;
                    s = (bit << 16) | (s >> 1);
                }
            } else {
                const uint32_t ring = s >> 1;
                const int k = n & 15;
                s = (s & 1) | ((((ring >> k) | (ring << (16 - k))) & 0xFFFF) << 1);
            }
            if (c == 0 && chip->noise_pending) {
                chip->noise_negative = (s >> kNoiseSignBit) & 1;
                chip->noise_out[1] = chip->noise_out[0];
                chip->noise_out[0] = noise_value(chip->noise_amp, chip->noise_negative);
                chip->noise_pending = 0;
            }
            c += n;
        }
    }
    chip->noise_lfsr = s;
}

// A DAC channel latches its sums, with channel 7's C2 as noise or as FM by the noise enable
// as last sampled (see kNoiseSelLead).
void dac_latch(opm_t* chip, int side) {
    auto& d = chip->dac[side];
    const int32_t sum = d.acc + (d.noise_sel ? d.acc_noise : d.acc_fm7);
    d.acc = d.acc_fm7 = d.acc_noise = 0;
    d.latched[d.count & 3] = dac_quantise(sum);
    d.count++;
}

int32_t dac_output(const opm_t* chip, int side) {
    const auto& d = chip->dac[side];
    return d.latched[(d.count - kDacDelay) & 3];
}

// What the mix and the DAC do at a cycle of kMixEventCycles besides mixing its slot.
void mix_event(opm_t* chip, int c) {
    switch (c) {
        case kNoiseMixCycle:
            if (chip->ch_rl[7] & 1) chip->dac[0].acc_noise += chip->noise_out[1];
            if (chip->ch_rl[7] & 2) chip->dac[1].acc_noise += chip->noise_out[1];
            break;
        case kNoiseSelCycle:
            chip->dac[0].noise_sel = chip->dac[1].noise_sel = (chip->noise_reg & 0x80) != 0;
            break;
        case kSumLatchLeft: dac_latch(chip, 0); break;
        case kSumLatchRight: dac_latch(chip, 1); break;
        case kLatchLeft: chip->out_l = dac_output(chip, 0); break;
        case kLatchRight: chip->out_r = dac_output(chip, 1); break;
        default: break;
    }
}

// The mix and the DAC over cycles c0..c1 - 1: the noise joins its sums at kNoiseMixCycle, each slot's
// output kMixDelay cycles after its operator, and each side latches and updates its pin. Only a latch
// reads the sums the slots join, and nothing else changes them, so the slots up to each latch join
// in one stretch before the events of those cycles, in their order.
void mix_cycles(opm_t* chip, int c0, int c1) {
    for (int c = c0; c < c1;) {
        const int end = next_latch[c] < c1 ? next_latch[c] + 1 : c1;
        for_slots(c - kOpOffset - kMixDelay, end - c, [chip](int s0, int s1) {
            if (s1 < OPM_SLOTS) {
                mix_slots(chip, s0, s1);
                return;
            }
            mix_slots(chip, s0, OPM_SLOTS - 1);
            mix_last_slot(chip);
        });
        for (int e = next_mix_event[c]; e < end; e = next_mix_event[e + 1]) mix_event(chip, e);
        c = end;
    }
}

// The envelope pass over cycles c0..c1 - 1.
void eg_cycles(opm_t* chip, int c0, int c1) {
    // The marked slots and a key-on write's channel always need the slot's pass; outside the
    // envelope's step samples only they do.
    const uint32_t marked = chip->eg_marked | (chip->kon_state ? 0x01010101u << chip->kon_ch : 0);
    if (!chip->eg_step && !chip->key_csm) {
        if (!marked) return;
        for_slots(c0 - kEgOffset, c1 - c0, [chip, marked](int s0, int s1) {
            for (uint32_t m = marked & slot_range(s0, s1); m; m &= m - 1) eg_pass(chip, __builtin_ctz(m));
        });
    } else {
        const int lowest = eg_lowest_stepping_rate(chip);
        for_slots(c0 - kEgOffset, c1 - c0, [chip, lowest, marked](int s0, int s1) {
            if (!(marked & slot_range(s0, s1)) && !eg_any_pass(chip, s0, s1, lowest)) return;
            for (int slot = s0; slot < s1; slot++)
                if (((marked >> slot) & 1) || eg_pass_needed(chip, slot, lowest)) eg_pass(chip, slot);
        });
    }
}

// A stage's pass over cycles c0..c1 - 1 (stage(a, b) for cycles a..b - 1), with event() at cycle e
// if that falls inside.
template <typename Stage, typename Event>
void stage_split(int c0, int c1, int e, Stage stage, Event event) {
    if (c0 <= e && e < c1) {
        if (c0 < e) stage(c0, e);
        event();
        stage(e, c1);
    } else {
        stage(c0, c1);
    }
}

// Works through cycles c0..c1 - 1 of a sample, a run that starts at or after its once-per-sample
// events and ends at or before its next (see kRunEnds).
void run(opm_t* chip, int c0, int c1) {
    if (c0 == 0) {
        timers_sample(chip);
        lfo_sample(chip);
    }
    const int n = c1 - c0;
    chip->busy = chip->busy > n ? (uint8_t)(chip->busy - n) : 0;
    // The envelope's once-per-sample event only concerns the envelope pass: it splits that pass.
    stage_split(c0, c1, kEgOffset, [chip](int a, int b) { eg_cycles(chip, a, b); }, [chip] { eg_sample(chip); });
    // After the envelope steps: they use the registers sampled kEgRegLead cycles before. Sampling
    // leaves unwritten slots as they were, so only the written ones take it.
    if (chip->rates_written) {
        for_slots(c0 - kEgOffset + kEgRegLead, c1 - c0, [chip](int s0, int s1) {
            const uint32_t written = chip->rates_written & slot_range(s0, s1);
            for (uint32_t m = written; m; m &= m - 1) {
                const int slot = __builtin_ctz(m);
                chip->eg_rates[slot] = chip->sl_rates[slot];
                eg_rates_derive(chip, slot);
            }
            chip->rates_written &= ~written;
        });
    }
    // The LFO over the run, the part up to a delivery in it first, as the delivery takes it then; the
    // deliveries come in the stages they reach.
    const int grid = (chip->lfo_presc - 1) & 7;
    const int pm_at = grid == 0 ? kLfoPmCycle : 32;
    const int am_at = grid == kAmDeliveryCycle / 32 ? kAmDeliveryCycle % 32 : 32;
    const int at = pm_at < am_at ? pm_at : am_at, split = c0 <= at && at < c1 ? at : c1;
    lfo_cycles(chip, c0, split);
    // The vibrato's delivery only concerns the phase generator, and of it only the marked slots' work
    // before the steps, which goes in order around it; the steps by the kept increments, which it
    // leaves alone, come after it for the whole run, and then the marked slots' work after them.
    uint32_t pg_prepared = 0;
    stage_split(
        c0, c1, pm_at,
        [chip, &pg_prepared](int a, int b) { pg_prepared |= pg_prepare_cycles(chip, a, b); },
        [chip] { lfo_pm_deliver(chip); });
    for_slots(c0 - kPgOffset, c1 - c0, [chip](int s0, int s1) { pg_steps(chip, s0, s1); });
    for (uint32_t m = pg_prepared; m; m &= m - 1) pg_finish(chip, __builtin_ctz(m));
    // Likewise the tremolo multiplier's delivery only concerns the operator, in the samples it comes in.
    stage_split(
        c0, c1, am_at, [chip](int a, int b) { op_cycles(chip, a, b); }, [chip] { lfo_am_deliver(chip, kAmDeliveryCycle); });
    if (split < c1) lfo_cycles(chip, split, c1);
    noise_cycles(chip, c0, c1);
    mix_cycles(chip, c0, c1);
    chip->cycle = (uint32_t)(c1 & 31);
}

// Cycles clocked but not yet worked through.
uint32_t clocks_due(const opm_t* chip) {
    return chip->due_at_pin - chip->to_pin;
}

// due cycles clocked but not yet worked through, with the next DAC pin's new sample to_pin clocks on.
void set_due(opm_t* chip, uint32_t due, uint32_t to_pin) {
    chip->to_pin = to_pin;
    chip->due_at_pin = due + to_pin;
}

// Works through n cycles, in runs.
__attribute__((noinline)) void work_through(opm_t* chip, uint32_t n) {
    while (n) {
        const int c0 = (int)chip->cycle;
        const int end = run_end[c0];
        const int c1 = c0 + (int)n < end ? c0 + (int)n : end;
        run(chip, c0, c1);
        n -= (uint32_t)(c1 - c0);
    }
}

// Runs the cycles the chip has been clocked for but not yet worked through.
void catch_up(opm_t* chip) {
    work_through(chip, clocks_due(chip));
    // Clocks up to and including the next cycle at which a DAC pin takes a new sample.
    const int c = (int)chip->cycle;
    const int to_left = (kLatchLeft - c) & 31, to_right = (kLatchRight - c) & 31;
    set_due(chip, 0, (uint32_t)(to_left < to_right ? to_left : to_right) + 1);
}

// Latches of a side that the due cycles hold.
uint32_t pending_latches(const opm_t* chip, int side, uint32_t due) {
    const uint32_t to_latch = (uint32_t)(((side ? kSumLatchRight : kSumLatchLeft) - (int)chip->cycle) & 31);
    return due > to_latch ? 1 + (due - 1 - to_latch) / 32 : 0;
}

// The clock counted last is one at which a DAC pin takes a new sample: the sum its side latched
// two latches before. That is known unless the chip lags by two or more of the side's latches; only
// then does the chip work through the cycles it lags by, and then only up to the start of the run
// the pin's cycle falls in (kRunEnds): the chip lags on by the rest, at most one latch of the side,
// and its runs stay whole.
static_assert(kDacDelay > 1, "the cycles of a run hold fewer latches of a side than the pin lags by");
void pin_clock(opm_t* chip) {
    uint32_t due = clocks_due(chip);
    const int c = (int)((chip->cycle + due - 1) & 31);
    const int side = c == kLatchLeft ? 0 : 1;
    uint32_t pending = pending_latches(chip, side, due);
    if (pending >= kDacDelay) {
        const uint32_t in_run = (uint32_t)(c - (c >= kRunEnds[0] ? kRunEnds[0] : 0)) + 1;
        work_through(chip, due - in_run);
        due = in_run;
        pending = pending_latches(chip, side, due);
    }
    const auto& d = chip->dac[side];
    (side ? chip->out_r : chip->out_l) = d.latched[(d.count + pending - kDacDelay) & 3];
    // The other side's pin comes 16 cycles later.
    set_due(chip, due, kLatchRight - kLatchLeft);
}

// A clock at which a DAC pin takes a new sample (already counted as due), or one with the serial
// DAC interface driven: the chip catches up at each of those, each held sample is shifted out LSB
// first over the 16 cycles after its latch, and the strobe of its channel marks the latch cycle.
void clock_slow(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so) {
    const bool serial = sh1 || sh2 || so;
    if (!serial) {
        pin_clock(chip);
        if (output) {
            output[0] = chip->out_l;
            output[1] = chip->out_r;
        }
        return;
    }
    const uint32_t due = clocks_due(chip);
    const int c = (int)((chip->cycle + due) & 31);
    set_due(chip, due + 1, chip->to_pin);
    catch_up(chip);
    if (output) {
        output[0] = chip->out_l;
        output[1] = chip->out_r;
    }
    if (sh1) *sh1 = c == kLatchLeft;
    if (sh2) *sh2 = c == kLatchRight;
    if (so) {
        const int since_r = (c - kLatchRight) & 31;
        const uint32_t word = since_r < 16 ? (uint32_t)chip->out_r : (uint32_t)chip->out_l;
        const int bit = since_r < 16 ? since_r : (c - kLatchLeft) & 15;
        *so = (uint8_t)((word >> bit) & 1);
    }
}


void write_register(opm_t* chip, uint8_t addr, uint8_t data) {
    if (addr < 0x20) {
        // The multipliers' bits so far take the LFO's registers as they were.
        if (addr == 0x01 || addr == 0x18 || addr == 0x19 || addr == 0x1B) lfo_products(chip, lfo_now(chip));
        switch (addr) {
            case 0x01:
                // The LFO reset reaches the multipliers some cycles on (see kInputLatency).
                if ((data ^ chip->test) & 2) {
                    lfo_input_write(chip, kInReset, (data >> 1) & 1);
                    lfo_input_write(chip, kInResetAm, (data >> 1) & 1);
                    lfo_input_write(chip, kInResetTri, (data >> 1) & 1);
                }
                chip->test = data;
                am_product_changed(chip);
                break;
            case 0x08:
                chip->kon_ch = data & 7;
                chip->kon_bits = (data >> 3) & 15;
                chip->kon_state = 1;
                // A write in the cycle right after the channel's M1 step still joins that pass: M1
                // sees its edge as if its step had come with the write (its phase restarts at its
                // phase step, in this cycle), the other three slots take theirs as they come.
                // Measured on every key-on write of the fuzz recordings moved a cycle either way
                // (`opm_derive keyon`): with M1 waiting for its next step, four writes in this cycle
                // were right only one cycle earlier and none the other way; now the 14 writes whose
                // output changes when made a cycle later put the last joining cycle here.
                if (chip->cycle == ((chip->kon_ch + kEgOffset + 1) & 31u)) {
                    const int m1 = chip->kon_ch;
                    chip->key_reg[m1] = chip->kon_bits & 1;
                    const uint8_t key = chip->key_reg[m1] | chip->key_csm;
                    if (key != chip->key_latched[m1]) {
                        int level = chip->eg_level[m1], state = chip->eg_state[m1];
                        eg_key_edge(chip, m1, key, &level, &state);
                        chip->eg_level[m1] = (uint16_t)level;
                        chip->eg_state[m1] = (uint8_t)state;
                    }
                    chip->eg_marked |= 1u << m1;
                    chip->kon_state = 2;
                }
                break;
            case 0x0F:
                chip->noise_reg = data;
                // Before the count's cycle the count is yet to be made from the tick's (see noise_cycles).
                if ((chip->cycle & 15) && (int)(chip->cycle & 15) <= chip->noise_count_cycle)
                    noise_count(chip, chip->noise_match);
                break;
            case 0x10: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 3) | (data << 2)); break;
            case 0x11: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 0x3FC) | (data & 3)); break;
            case 0x12: chip->timer_b_reg = data; break;
            case 0x14:
                if ((data & 1) && !(chip->timer_ctrl & 1)) chip->timer_a_load = 1;
                if ((data & 2) && !(chip->timer_ctrl & 2)) chip->timer_b_cnt = chip->timer_b_reg;
                if (data & 0x10) chip->status &= (uint8_t)~1;
                if (data & 0x20) chip->status &= (uint8_t)~2;
                chip->timer_ctrl = data;
                break;
            case 0x18:
                // A new rate restarts the tick count as the LFO sees it (see kInputLatency).
                lfo_input_write(chip, kInFreq, data);
                break;
            case 0x19:
                if (data & 0x80) {
                    chip->pmd = data & 0x7F;
                } else {
                    chip->amd = data & 0x7F;
                    am_product_changed(chip);
                }
                break;
            case 0x1B:
                // The LFO sees the waveform some cycles after the write (see kInputLatency).
                chip->ct = data >> 6;
                lfo_input_write(chip, kInWave, data & 3);
                am_product_changed(chip);
                break;
            default: break;
        }
        return;
    }
    if (addr < 0x40) {
        const int ch = addr & 7;
        for (int g = 0; g < 4; g++) chip->inc_dirty[g * 8 + ch] = 1;
        chip->pg_marked |= 0x01010101u << ch;
        switch (addr & 0x38) {
            case 0x20:
                chip->ch_rl[ch] = data >> 6;
                chip->ch_fb[ch] = (data >> 3) & 7;
                chip->ch_con[ch] = data & 7;
                break;
            case 0x28:
            case 0x30:
                if (addr < 0x30) chip->ch_kc[ch] = data & 0x7F;
                else chip->ch_kf[ch] = data >> 2;
                chip->ch_keypos[ch] = (int16_t)opm_key_position(chip->ch_kc[ch], chip->ch_kf[ch]);
                for (int g = 0; g < 4; g++) set_ks_code(chip, g * 8 + ch);
                break;
            default:
                chip->ch_pms[ch] = (data >> 4) & 7;
                chip->ch_ams[ch] = data & 3;
                break;
        }
        update_channel_pm(chip, ch);
        channel_derive(chip, ch);
        if ((addr & 0x38) == 0x20 || (addr & 0x38) == 0x38) redo_channel_ops(chip, ch);
        return;
    }
    const int slot = addr & 0x1F;
    // DT1, MUL and DT2 written less than kIncLead cycles before the slot's step miss it: DT1 and MUL
    // wait for the step to pass, and a late DT2 leaves the step the slot's old increment whole.
    const int lead = (slot + kPgOffset - (int)chip->cycle) & 31;
    if ((addr & 0xE0) == 0x40 && lead < kIncLead) {
        chip->pg_pending[slot] = (uint8_t)(0x80 | data);
        chip->pg_marked |= 1u << slot;
        return;
    }
    if ((addr & 0xE0) == 0x40 || (addr & 0xE0) == 0xC0) {
        chip->inc_dirty[slot] = lead < kIncLead ? kIncLate : 1;
        chip->pg_marked |= 1u << slot;
    }
    // The envelope samples the rates again only where they were written.
    auto set_rate = [chip, slot](int shift, unsigned mask, unsigned v) {
        uint32_t& rates = chip->sl_rates[slot];
        rates = (rates & ~(mask << shift)) | ((v & mask) << shift);
        chip->rates_written |= 1u << slot;
    };
    switch (addr & 0xE0) {
        case 0x40:
            chip->sl_dt1[slot] = (data >> 4) & 7;
            chip->sl_mul[slot] = data & 15;
            break;
        case 0x60: chip->sl_tl[slot] = data & 0x7F; break;
        case 0x80:
            set_rate(EG_KS_SHIFT, 3, data >> 6);
            set_rate(EG_AR_SHIFT, 31, data);
            break;
        case 0xA0:
            chip->sl_amsen[slot] = data >> 7;
            slot_derive(chip, slot);
            set_rate(EG_D1R_SHIFT, 31, data);
            break;
        case 0xC0:
            chip->sl_dt2[slot] = data >> 6;
            set_ks_code(chip, slot);
            set_rate(EG_D2R_SHIFT, 31, data);
            break;
        default:
            set_rate(EG_D1L_SHIFT, 15, data >> 4);
            set_rate(EG_RR_SHIFT, 15, data);
            // A decay compares the new sustain level at its next pass.
            chip->eg_marked |= 1u << slot;
            break;
    }
}

}  // namespace

void OPM_Reset(opm_t* chip, uint32_t flags) {
    (void)flags;
    init_tables();
    std::memset(chip, 0, sizeof(*chip));
    for (int i = 0; i < OPM_SLOTS; i++) {
        chip->eg_level[i] = 0x3FF;
        chip->eg_state[i] = EG_RELEASE;
        chip->inc_dirty[i] = 1;
        eg_rates_derive(chip, i);
    }
    chip->pg_marked = ~0u;
    chip->channel_reach = kIncLead;
    chip->key_off_step = 1;
    chip->sustain_compare = 1;
    chip->gap_fraction = 1;
    chip->no_note_carry = 1;
    chip->no_note_fifteen = 1;
    chip->no_note_key_scale = 1;
    chip->top_clamp = 1;
    chip->eg_div = 1;
    chip->noise_lfsr = kNoiseResetState;
    chip->noise_period = 31;
    chip->noise_count_cycle = kNoiseCountCycle;
    for (int ch = 0; ch < OPM_CHANNELS; ch++) channel_derive(chip, ch);
    set_due(chip, 0, kLatchLeft + 1);
}

// A clock only counts, unless its cycle is one at which a DAC pin takes a new sample (or the caller
// wants the serial pins): the pin's sample comes from the latches, the chip catching up when it has
// yet to latch it, and it catches up before every write and read, so events keep the order they
// would have if every cycle were worked through as it is clocked.
void OPM_ClockCatchUp(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so) {
    clock_slow(chip, output, sh1, sh2, so);
}

void OPM_Write(opm_t* chip, uint32_t port, uint8_t data) {
    catch_up(chip);
    if (port & 1) {
        write_register(chip, chip->address, data);
        chip->busy = kBusyCycles + 1;
    } else {
        chip->address = data;
    }
}

uint8_t OPM_Read(opm_t* chip, uint32_t port) {
    (void)port;
    catch_up(chip);
    return (uint8_t)(chip->status | (chip->busy && chip->busy <= kBusyCycles ? 0x80 : 0));
}

int16_t opm_operator_output(uint32_t phase, int att) {
    init_tables();
    return op_calc(phase, 0, att);
}

int32_t opm_dac_quantise(int32_t v) {
    return dac_quantise(v);
}

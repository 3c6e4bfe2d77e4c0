// YM2151 phase generator: each slot's phase increment, from its channel's key code and fraction, DT2,
// the vibrato, DT1 and MUL, kept until one of them changes, and the 20-bit phase it steps by it.
#include "opm_internal.h"
#include "opm_rules.h"
#include "opm_tables.h"

namespace opm {
namespace {

// Phase increment (before DT1 and MUL) and key code of every position of the eight octaves, in
// 1/64 semitones from octave 0's C#.
constexpr int kPositions = OPM_POSITIONS;
uint32_t position_inc[kPositions];
uint8_t position_keycode[kPositions];

}  // namespace

// A slot's position after DT2 and vibrato, within the eight octaves of the table: past the top it
// stays at the top. DT2 takes it there in detune_dt2 (octave 7). Where the vibrato takes it past, the
// clamp is measured against the position wrapping to octave 0 and against the vibrato not being taken
// (`opm_derive topclamp`, all scripts). Against the wrap 17 places decide: 14 in fuzz8 from 52182 to
// 53319 (each of the phase and key scaling decides there on its own), fuzz17 50079 and 50346 (through
// the key scaling of channel 7's C2, which sounds the noise) and fuzz17 57678 (exact neither way,
// nearer with the clamp). Against the vibrato not taken 8 decide, all in fuzz8. The clamp is exact at
// 16 and 8, the others at none.
int32_t OPM_RULE(slot_position)(const opm_t* chip, int slot, int pm) {
    int32_t k = chip->ch_keypos[slot & 7] + opm_dt2_offset[chip->sl_dt2[slot]] + pm;
    if (k < 0) k = 0;
    if (k > kPositions - 1) k = kPositions - 1;
    return k;
}

namespace {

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
// to 537 where a neighbour parts from the model) and fit at every one; low bits 3, 9 and 13 are heard
// nowhere. Against the readings it replaced (`opm_derive gapvib`, places
// where two replays part after 16 exact samples, the positive side's part included): DT1's size at the
// position's key code (163 places decide; exact the rule at 163, it at none), DT1's sign opposite
// without the cut (98; 95, none), the part at the key code's octave without DT2's carry (219; 217,
// none) and the quarter of the next note's rise with DT1 opposite, the rule before (197; 194, none;
// these counts include code 15 moved by DT2, see fifteen_lands). Against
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

}  // namespace

int no_note_keycode(int kc, int dt2) {
    const int code = kc + kDt2NoteCodes[dt2];
    return code > 127 ? 127 : code;
}

// The part at octave 2's scale by the fraction's low four bits x.
int OPM_RULE(no_note_steps)(int x) {
    return kNoNoteSteps[x >> 2] + 2 * (x & 3);
}

// The part at an octave.
uint32_t no_note_part(int fraction, int octave) {
    return ((uint32_t)no_note_steps(fraction & 15) << octave) >> 2;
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

// A part with DT1 as on every increment: its sign, the cut to 17 bits, then MUL.
uint32_t with_dt1(uint32_t part, int dt, uint32_t d, int mul) {
    part = ((dt & 4) ? part - d : part + d) & 0x1FFFF;
    return (mul == 0 ? part >> 1 : part * (uint32_t)mul) & 0xFFFFF;
}

// The increment of a slot on a no-note key code in the branches phase_increment names, at vibrato
// offset pm: the part at the fraction's low four bits and the octave of the code with DT2's whole notes
// added, with DT1 at that code's group.
uint32_t OPM_RULE(no_note_increment)(const opm_t* chip, int slot, int pm) {
    const int ch = slot & 7, dt = chip->sl_dt1[slot];
    const int code = no_note_keycode(chip->ch_kc[ch], chip->sl_dt2[slot]);
    const uint32_t part = no_note_part(chip->ch_kf[ch] + pm, code >> 4);
    return with_dt1(part, dt, opm_dt1_table[dt & 3][code >> 2], chip->sl_mul[slot]);
}

// Whether a DT2 fraction carries the slot's key fraction into the next note.
bool dt2_carries(const opm_t* chip, int slot) {
    return chip->ch_kf[slot & 7] + (opm_dt2_offset[chip->sl_dt2[slot]] & 63) >= 64;
}

// Whether the slot's position after DT2 and the vibrato offset pm is below the top of the range.
bool below_top(const opm_t* chip, int slot, int pm) {
    return chip->ch_keypos[slot & 7] + opm_dt2_offset[chip->sl_dt2[slot]] + pm < kPositions;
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
bool OPM_RULE(positive_no_note)(const opm_t* chip, int slot, int kc, int pm) {
    return (kc & 15) != 15 && !dt2_carries(chip, slot) && below_top(chip, slot, pm) &&
           (chip->ch_kf[slot & 7] + pm) >> 6 == 3;
}

// Whether a slot on code 15 under a negative vibrato steps by the part of the no-note code DT2's whole
// notes move it to (no_note_increment) instead of code 15's quarter rise (no_note_fifteen picks the
// rule or one of those `opm_derive gapfifteen` weighs it against). DT2 1 and 3 move code 15 by two and
// three whole groups of codes onto codes 7 and 11 of a higher octave (4F + 12 = 5B, 5F + 8 = 67), and
// the slot steps as a slot keyed there would: the part at that code's octave, DT1 at its group, the
// 17-bit cut, MUL. Heard in channels 4 and 7 of fuzz3 and 5 and 7 of fuzz10, first in fuzz3's channel
// 4 C2 (4F, DT2 3, DT1 5, MUL 15, noise vibrato; fractions 0 and 1 from 21691) and fuzz10's channel 5
// C2 (5F, KF 11, DT2 1, DT1 2, MUL 12; from 51619); given to one channel alone, against the quarter
// rise, channel 4 decides at 19 places (exact 7, nearer 19), 5 at 4 (4, 4), 7 at 137 (123, 136), the
// others at none, the quarter rise exact at none. Replayed over every script (places where two replays part after 16 exact
// samples): against the quarter rise 160 places decide (fuzz3 124, fuzz10 36), the rule exact at 158
// and nearer at all 160, the quarter rise exact at none (fuzz3 63.51 dB / 91.797 % -> 63.78 / 95.117,
// its first miss 21710 -> 55999; fuzz10 43.24 / 89.886 -> 46.05 / 90.904; no other script moves);
// against the part at the key code's octave 193 decide, the rule exact at 191, it at none. DT2 2 moves
// code 15 onto a note (4F + 9 = 58): replayed with it taking a part as well, no place decides, so it
// keeps the quarter rise; so does DT2 0.
bool OPM_RULE(fifteen_lands)(const opm_t* chip, int slot, int kc) {
    const int dt2 = chip->sl_dt2[slot];
    return dt2 != 0 && (no_note_keycode(kc, dt2) & 3) == 3;
}

// Whether a slot on a no-note key code is under a negative vibrato that keeps the key fraction within
// the note, with no DT2 fraction carrying it out first and below the top of the range.
bool OPM_RULE(negative_no_note)(const opm_t* chip, int slot, int kc, int pm) {
    return (kc & 3) == 3 && chip->ch_pm_neg[slot & 7] && chip->ch_kf[slot & 7] + pm >= 0 &&
           !dt2_carries(chip, slot) && below_top(chip, slot, pm);
}

// Which of the no-note rules a slot's increment follows, decided once for phase_increment and for key
// scaling (no_note_code): none, the part under a negative vibrato (codes 3, 7 and 11, and code 15 that
// DT2 moves onto one of them), code 15's quarter rise, or the part under a positive vibrato.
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
int OPM_RULE(no_note_code)(const opm_t* chip, int slot, int pm) {
    const int kc = chip->ch_kc[slot & 7];
    if (no_note_branch(chip, slot, kc, pm) != kNoNoteNegative) return -1;
    return no_note_keycode(kc, chip->sl_dt2[slot]);
}

namespace {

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
        case kNoNoteNegative:
        case kNoNotePositive: return no_note_increment(chip, slot, pm);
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
int16_t channel_pm(const opm_t* chip, int ch) {
    const int pms = chip->ch_pms[ch];
    if (!pms) return 0;
    // PMS 1-5 shift the magnitude down, 6 and 7 up; the sign applies after the shift.
    const int mag = pms >= 6 ? chip->lfo_pm_mag << (pms - 5) : chip->lfo_pm_mag >> (6 - pms);
    return (int16_t)(chip->lfo_pm_neg ? -mag : mag);
}

}  // namespace

// The key code that key scaling follows: that of the slot's position after DT2 and vibrato (or of the
// no-note part the slot steps by, see no_note_code), as the phase generator last looked it up for the
// slot, with the key code and DT2 as now written. Kept in ks_code and renewed whenever any of those
// changes.
uint8_t slot_ks_code(const opm_t* chip, int slot) {
    const int code = no_note_code(chip, slot, chip->inc_pm[slot]);
    if (code >= 0) return (uint8_t)(code >> 2);
    return position_keycode[slot_position(chip, slot, chip->inc_pm[slot])];
}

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

namespace {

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

}  // namespace

// And after it: a key-on clears the accumulator instead of stepping it, so a note starts at phase
// 0; a new frequency is heard in the same sample.
void pg_finish(opm_t* chip, int slot) {
    if (chip->phase_reset[slot]) {
        chip->phase[slot] = 0;
        chip->phase_reset[slot] = 0;
    }
    if (!chip->inc_dirty[slot]) chip->pg_marked &= ~(1u << slot);
}

// The phase generator's steps of slots s0..s1 - 1 by their kept increments. The slots are
// independent, so the steps run as one plain loop; the few marked ones (see pg_marked) have their
// own work before and after (pg_prepare_cycles and pg_finish, see run).
void pg_steps(opm_t* chip, int s0, int s1) {
    for (int slot = s0; slot < s1; slot++) chip->phase[slot] = (chip->phase[slot] + chip->inc[slot]) & 0xFFFFF;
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

void pg_init_tables() {
    for (int k = 0; k < kPositions; k++) {
        position_inc[k] = opm_position_increment(k);
        position_keycode[k] = (uint8_t)opm_position_keycode(k);
    }
}

void pg_init(opm_t* chip) {
    for (int i = 0; i < OPM_SLOTS; i++) chip->inc_dirty[i] = 1;
    chip->pg_marked = ~0u;
}

}  // namespace opm

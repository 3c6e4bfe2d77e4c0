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
// stays at the top, where DT2 takes it in detune_dt2 (octave 7) and where a vibrato takes it too
// (`opm_derive topclamp`).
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
// to 17 bits) at that key code's group rather than at the note the slot would sound as (`opm_derive
// gapvib`; each step of the part, `opm_derive nonotepart`). Code 15 with DT2 0 or 2 at a fraction
// above 0 (the next octave's note 0 by the static rule) takes a quarter of octave 0's rise at the key
// code's octave and DT1 at the position, unmeasured: no slot of the recordings is heard so. At the top
// of the range, where the position is clamped, there is no next note to take a part of: the slot
// keeps the clamped position's increment.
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
// code 15) to the fraction, at the key code's octave: code 15's part.
uint32_t gap_increment(int kc, int fraction) {
    const int note = kc & 15;
    const int row = note == 15 ? 0 : (note >> 2) * 3 + 3;
    const int rise = opm_freq_table[row * 64 + fraction] - opm_freq_table[row * 64];
    return ((uint32_t)(rise >> 2) << ((kc >> 4) & 7)) >> 2;
}

// An increment with DT1, as on every one: its sign, the cut to 17 bits, then MUL.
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
// sounding as the next note: on codes 3, 7 and 11 when the key fraction plus the vibrato carries
// exactly three notes and no DT2 fraction carries the key fraction first, the part being the one a
// negative vibrato leaves (no_note_increment) at the fraction it lands on, with the same octave and DT1
// (`opm_derive gappos`). Whether DT1 follows the code's group or the landing's is not decided, and no
// stretch of the recordings reaches the top of the table, where the part is left out as under a
// negative vibrato.
bool OPM_RULE(positive_no_note)(const opm_t* chip, int slot, int kc, int pm) {
    return (kc & 15) != 15 && !dt2_carries(chip, slot) && below_top(chip, slot, pm) &&
           (chip->ch_kf[slot & 7] + pm) >> 6 == 3;
}

// Whether a slot on code 15 under a negative vibrato steps by a no-note part (no_note_increment)
// instead of code 15's quarter rise: at DT2 0 its own, as codes 3, 7 and 11 do; DT2 1 and 3 move code
// 15 by two and three whole groups of codes onto codes 7 and 11 of a higher octave (4F + 12 = 5B, 5F +
// 8 = 67), and the slot steps as a slot keyed there would: the part at that code's octave, DT1 at its
// group, the 17-bit cut, MUL (`opm_derive gapfifteen`). DT2 2 moves code 15 onto a note (4F + 9 = 58),
// and it keeps the quarter rise there.
bool OPM_RULE(fifteen_lands)(const opm_t* chip, int slot, int kc) {
    const int dt2 = chip->sl_dt2[slot];
    return dt2 == 0 || (no_note_keycode(kc, dt2) & 3) == 3;
}

// Whether a slot on a no-note key code is under a negative vibrato that keeps the key fraction within
// the note, with no DT2 fraction carrying it out first and below the top of the range.
bool OPM_RULE(negative_no_note)(const opm_t* chip, int slot, int kc, int pm) {
    return (kc & 3) == 3 && chip->ch_pm_neg[slot & 7] && chip->ch_kf[slot & 7] + pm >= 0 &&
           !dt2_carries(chip, slot) && below_top(chip, slot, pm);
}

// Which of the no-note rules a slot's increment follows, decided once for phase_increment and for key
// scaling (no_note_code): none, the part under a negative vibrato (codes 3, 7 and 11, code 15 at DT2 0,
// and code 15 that DT2 1 or 3 moves onto one of them), code 15's quarter rise (at DT2 2), or the part
// under a positive vibrato.
NoNote no_note_branch(const opm_t* chip, int slot, int kc, int pm) {
    if (negative_no_note(chip, slot, kc, pm))
        return (kc & 15) != 15 || fifteen_lands(chip, slot, kc) ? kNoNoteNegative : kNoNoteQuarter;
    if ((kc & 3) == 3 && !chip->ch_pm_neg[slot & 7] && positive_no_note(chip, slot, kc, pm)) return kNoNotePositive;
    return kNoNoteNone;
}

// The key code whose no-note part a slot under a negative vibrato steps by (no_note_increment), or -1
// where it steps as its position: key scaling follows that code as DT1 does. Both take the chip's 5-bit
// key code, and a slot without a note there has no other to give them; the positive side's part
// (positive_no_note) keeps the position's (`opm_derive gapkeyscale`).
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
    return with_dt1(inc, dt, d, chip->sl_mul[slot]);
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

// The rules of the YM2151 model that opm_derive weighs against other readings of the recordings: each
// calls the model's own (NAME_model) at the model's setting and makes the alternative otherwise.
#include "opm_trials.h"

#include <algorithm>

#include "opm_tables.h"

// Every wrapper below reads its field on each call, so a setting changed between replays takes
// effect at the next step. With the header's initial values, each wrapper returns what its
// NAME_model function returns.
OpmTrials opm_trials;

namespace opm {

bool key_off_steps_model(int state);
bool key_off_steps(int state) {
    const int rule = opm_trials.key_off_step;
    // Setting 1 asks the model, 2 always steps, and 0 or any other value never steps.
    return rule == 1 ? key_off_steps_model(state) : rule == 2;
}

bool sustain_reached_model(int level, uint32_t rates);
bool sustain_reached(int level, uint32_t rates) {
    // Odd settings (1, 3) ask the model. The others compare the level's upper five bits with the
    // rates' sustain level; level 0x1A0, for example, gives 13.
    if (opm_trials.sustain_compare & 1) return sustain_reached_model(level, rates);
    return (level >> 5) == sustain_level(rates);
}

bool decay_start_waits_model(const opm_t* chip, int slot);
bool decay_start_waits(const opm_t* chip, int slot) {
    // Setting 1, and any value without a case below, asks the model. Setting 2 waits only when the
    // D1R field of eg_rates is 0.
    switch (opm_trials.decay_start_wait) {
        case 0: return false;
        case 2: return ((chip->eg_rates[slot] >> EG_D1R_SHIFT) & 31) == 0;
        case 3: return true;
        case 4: return chip->eg_state_rates[slot][EG_DECAY] < 48;
        default: return decay_start_waits_model(chip, slot);
    }
}

// Forms 0 and 3 compare where the step carries the level's upper five bits into a new value, in the
// step's own pass; form 0 compares a decay's level only there and as the decay starts.
int eg_advance_model(opm_t* chip, int slot, int state, int* level);
int eg_advance(opm_t* chip, int slot, int state, int* level) {
    // The level and the start flag are taken before the model's call, which receives the chip and
    // level to change. The check below compares the level's upper five bits before and after that
    // call.
    const int rule = opm_trials.sustain_compare, before = *level;
    const bool starts = chip->eg_decay_start[slot] != 0;
    int next = eg_advance_model(chip, slot, state, level);
    if (rule != 0 && rule != 3) return next;
    // Form 0 undoes a sustain the model entered outside a decay's start, which leaves only the
    // check below able to choose it.
    if (rule == 0 && state == EG_DECAY && !starts && next == EG_SUSTAIN) next = EG_DECAY;
    if (state == EG_DECAY && (*level >> 5) != (before >> 5) && sustain_reached(*level, chip->eg_rates[slot]))
        next = EG_SUSTAIN;
    return next;
}

int32_t slot_position_model(const opm_t* chip, int slot, int pm);
int32_t slot_position(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.top_clamp;
    const int32_t k = chip->ch_keypos[slot & 7] + opm_dt2_offset[chip->sl_dt2[slot]] + pm;
    // Only a position that the vibrato alone carries past the table's top is altered. Form 0
    // passes pm less OPM_POSITIONS, and form 2 drops the vibrato.
    if (rule == 1 || k < OPM_POSITIONS || k - pm >= OPM_POSITIONS) return slot_position_model(chip, slot, pm);
    return slot_position_model(chip, slot, rule == 0 ? pm - OPM_POSITIONS : 0);
}

bool negative_no_note_model(const opm_t* chip, int slot, int kc, int pm);
bool negative_no_note(const opm_t* chip, int slot, int kc, int pm) {
    return opm_trials.gap_fraction != 0 && negative_no_note_model(chip, slot, kc, pm);
}

bool positive_no_note_model(const opm_t* chip, int slot, int kc, int pm);
bool positive_no_note(const opm_t* chip, int slot, int kc, int pm) {
    const int rule = opm_trials.no_note_carry;
    if (rule == 1) return positive_no_note_model(chip, slot, kc, pm);
    if (rule == 0 || ((kc & 15) == 15 && rule != 2) || (dt2_carries(chip, slot) && rule != 3) ||
        !below_top(chip, slot, pm))
        return false;
    // The carry counts the notes that kf plus pm crosses. With kf 40 and pm 90, 130 >> 6 = 2,
    // which is taken, once the checks above pass, only under setting 10 or as part of carry 3.
    const int carry = (chip->ch_kf[slot & 7] + pm) >> 6;
    return carry == 3 || (pm > 0 && carry == rule - 8);
}

bool fifteen_lands_model(const opm_t* chip, int slot, int kc);
bool fifteen_lands(const opm_t* chip, int slot, int kc) {
    const int rule = opm_trials.no_note_fifteen;
    if (rule == 3 && chip->sl_dt2[slot] == 0) return false;
    return rule != 0 && fifteen_lands_model(chip, slot, kc);
}

int no_note_steps_model(int x);
int no_note_steps(int x) {
    const int nudge = opm_trials.no_note_nudge, part = no_note_steps_model(x);
    // Nudge 5 makes entry 2 one less, never below 0, and nudge 6 makes entry 2 one more.
    if (!nudge || (nudge - 1) / 2 != x) return part;
    return nudge & 1 ? (part > 0 ? part - 1 : 0) : part + 1;
}

// A part with DT1 taken with the opposite sign and no cut to 17 bits, times MUL.
static uint32_t opposite_dt1(uint32_t part, int dt, uint32_t d, int mul) {
    const int32_t p = (int32_t)part + ((dt & 4) ? (int32_t)d : -(int32_t)d);
    // Bit 2 of dt adds d; otherwise d is subtracted, and MUL 0 halves. Part 1000, dt 5, d 8 and
    // MUL 0 give 1008 >> 1 = 504, kept to 20 bits.
    return (uint32_t)(mul == 0 ? p >> 1 : p * mul) & 0xFFFFF;
}

uint32_t no_note_increment_model(const opm_t* chip, int slot, int pm);
uint32_t no_note_increment(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.gap_fraction, ch = slot & 7, kc = chip->ch_kc[ch];
    // Setting 4, or code 15 when no_note_fifteen is 2, takes the part's octave from the key code.
    // In that case even setting 1 goes past the model's call.
    const bool key_octave = rule == 4 || ((kc & 15) == 15 && opm_trials.no_note_fifteen == 2);
    if (rule == 1 && !key_octave) return no_note_increment_model(chip, slot, pm);
    const int dt = chip->sl_dt1[slot], mul = chip->sl_mul[slot], fraction = (chip->ch_kf[ch] + pm) & 63;
    const uint32_t at_position = opm_dt1_table[dt & 3][opm_position_keycode(slot_position(chip, slot, pm))];
    if (rule == 6) return opposite_dt1(gap_increment(kc, fraction), dt, at_position, mul);
    const int code = no_note_keycode(kc, chip->sl_dt2[slot]);
    const uint32_t part = no_note_part(fraction, key_octave ? (kc >> 4) & 7 : code >> 4);
    // Setting 2 takes DT1's size at the slot's position; the other settings take it at the no-note
    // code's.
    const uint32_t d = rule == 2 ? at_position : opm_dt1_table[dt & 3][code >> 2];
    return rule == 5 ? opposite_dt1(part, dt, d, mul) : with_dt1(part, dt, d, mul);
}

int no_note_code_model(const opm_t* chip, int slot, int pm);
int no_note_code(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.no_note_key_scale, kc = chip->ch_kc[slot & 7], dt2 = chip->sl_dt2[slot];
    // The result is -1 for setting 0, and for setting 2 on a slot whose DT2 is 0.
    if (rule == 0 || (rule == 2 && dt2 == 0)) return -1;
    if (rule == 3 && no_note_branch(chip, slot, kc, pm) == kNoNotePositive) return no_note_keycode(kc, dt2);
    return no_note_code_model(chip, slot, pm);
}

}  // namespace opm

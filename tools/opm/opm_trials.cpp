// The rules of the YM2151 model that opm_derive weighs against other readings of the recordings: each
// calls the model's own (NAME_model) at the model's setting and makes the alternative otherwise.
#include "opm_trials.h"

#include <algorithm>

#include "opm_tables.h"

OpmTrials opm_trials;

namespace opm {

bool key_off_steps_model(int state);
bool key_off_steps(int state) {
    const int rule = opm_trials.key_off_step;
    return rule == 1 ? key_off_steps_model(state) : rule == 2;
}

bool sustain_reached_model(int level, uint32_t rates);
bool sustain_reached(int level, uint32_t rates) {
    if (opm_trials.sustain_compare & 1) return sustain_reached_model(level, rates);
    return (level >> 5) == sustain_level(rates);
}

bool decay_start_waits_model(uint32_t rates);
bool decay_start_waits(uint32_t rates) {
    return opm_trials.decay_start_wait && decay_start_waits_model(rates);
}

// Forms 0 and 3 compare where the step carries the level's upper five bits into a new value, in the
// step's own pass; form 0 compares a decay's level only there and as the decay starts.
int eg_advance_model(opm_t* chip, int slot, int state, int* level);
int eg_advance(opm_t* chip, int slot, int state, int* level) {
    const int rule = opm_trials.sustain_compare, before = *level;
    const bool starts = chip->eg_decay_start[slot] != 0;
    int next = eg_advance_model(chip, slot, state, level);
    if (rule != 0 && rule != 3) return next;
    if (rule == 0 && state == EG_DECAY && !starts && next == EG_SUSTAIN) next = EG_DECAY;
    if (state == EG_DECAY && (*level >> 5) != (before >> 5) && sustain_reached(*level, chip->eg_rates[slot]))
        next = EG_SUSTAIN;
    return next;
}

int32_t slot_position_model(const opm_t* chip, int slot, int pm);
int32_t slot_position(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.top_clamp;
    const int32_t k = chip->ch_keypos[slot & 7] + opm_dt2_offset[chip->sl_dt2[slot]] + pm;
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
    const int carry = (chip->ch_kf[slot & 7] + pm) >> 6;
    return carry == 3 || (pm > 0 && carry == rule - 8);
}

bool fifteen_lands_model(const opm_t* chip, int slot, int kc);
bool fifteen_lands(const opm_t* chip, int slot, int kc) {
    return opm_trials.no_note_fifteen != 0 && fifteen_lands_model(chip, slot, kc);
}

int no_note_steps_model(int x);
int no_note_steps(int x) {
    const int nudge = opm_trials.no_note_nudge, part = no_note_steps_model(x);
    if (!nudge || (nudge - 1) / 2 != x) return part;
    return nudge & 1 ? (part > 0 ? part - 1 : 0) : part + 1;
}

// A part with DT1 taken with the opposite sign and no cut to 17 bits, times MUL.
static uint32_t opposite_dt1(uint32_t part, int dt, uint32_t d, int mul) {
    const int32_t p = (int32_t)part + ((dt & 4) ? (int32_t)d : -(int32_t)d);
    return (uint32_t)(mul == 0 ? p >> 1 : p * mul) & 0xFFFFF;
}

uint32_t no_note_increment_model(const opm_t* chip, int slot, int pm);
uint32_t no_note_increment(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.gap_fraction, ch = slot & 7, kc = chip->ch_kc[ch];
    const bool key_octave = rule == 4 || ((kc & 15) == 15 && opm_trials.no_note_fifteen == 2);
    if (rule == 1 && !key_octave) return no_note_increment_model(chip, slot, pm);
    const int dt = chip->sl_dt1[slot], mul = chip->sl_mul[slot], fraction = (chip->ch_kf[ch] + pm) & 63;
    const uint32_t at_position = opm_dt1_table[dt & 3][opm_position_keycode(slot_position(chip, slot, pm))];
    if (rule == 6) return opposite_dt1(gap_increment(kc, fraction), dt, at_position, mul);
    const int code = no_note_keycode(kc, chip->sl_dt2[slot]);
    const uint32_t part = no_note_part(fraction, key_octave ? (kc >> 4) & 7 : code >> 4);
    const uint32_t d = rule == 2 ? at_position : opm_dt1_table[dt & 3][code >> 2];
    return rule == 5 ? opposite_dt1(part, dt, d, mul) : with_dt1(part, dt, d, mul);
}

int no_note_code_model(const opm_t* chip, int slot, int pm);
int no_note_code(const opm_t* chip, int slot, int pm) {
    const int rule = opm_trials.no_note_key_scale, kc = chip->ch_kc[slot & 7], dt2 = chip->sl_dt2[slot];
    if (rule == 0 || (rule == 2 && dt2 == 0)) return -1;
    if (rule == 3 && no_note_branch(chip, slot, kc, pm) == kNoNotePositive) return no_note_keycode(kc, dt2);
    return no_note_code_model(chip, slot, pm);
}

// With AMD taken whole at the depth reader's slots (am_serial 0) the multiplier's bits are those the
// slots took: AMD bit 8 - slot at each of slots 2 to 8.
static void take_amd_bit(opm_t* chip, int slot) {
    const int b = 8 - slot;
    chip->am_mask[b] = (chip->amd >> b) & 1 ? 0xFF : 0;
}

// am_serial 0: the AMD bits whose slot comes after the tremolo delivery: the delivery takes them as
// written, and until its slot a bit follows what is written, into the product at once (at_delivery:
// the delivery, else a write of AMD).
static void am_late_bits(opm_t* chip, bool at_delivery) {
    const int now = am_grid_now(chip), delivery = am_delivery_grid();
    if (!at_delivery && now <= delivery) return;
    for (int slot = 2; slot <= 8; slot++) {
        const int read = depth_read_cycle(slot);
        if (read > delivery && (at_delivery || now <= read)) take_amd_bit(chip, slot);
    }
    lfo_am_product(chip);
}

void depth_read_model(opm_t* chip, int slot);
void depth_read(opm_t* chip, int slot) {
    if (opm_trials.am_serial == 0 && slot >= 2 && slot <= 8) take_amd_bit(chip, slot);
    depth_read_model(chip, slot);
}

void am_deliver_model(opm_t* chip);
void am_deliver(opm_t* chip) {
    if (opm_trials.am_serial == 0) am_late_bits(chip, true);
    else am_deliver_model(chip);
}

void am_depth_write_model(opm_t* chip);
void am_depth_write(opm_t* chip) {
    if (opm_trials.am_serial == 0) am_late_bits(chip, false);
    else am_depth_write_model(chip);
}

int am_bit_start_model(int b);
int am_bit_start(int b) {
    return opm_trials.am_serial == 2 ? am_bit_start_model(0) - 16 * b : am_bit_start_model(b);
}

void am_product_changed_model(opm_t* chip, int now);
void am_product_changed(opm_t* chip, int now) {
    if (opm_trials.am_reach_back) am_product_changed_model(chip, now);
    else lfo_am_product(chip);
}

void hold_noise_sign_model(opm_t* chip, uint8_t live);
void hold_noise_sign(opm_t* chip, uint8_t live) {
    if (opm_trials.noise_held_sign) hold_noise_sign_model(chip, live);
}

uint8_t vibrato_negative_model(const opm_t* chip, int d, int wave);
uint8_t vibrato_negative(const opm_t* chip, int d, int wave) {
    if (opm_trials.noise_held_sign > 1) return chip->pm_neg_wave[wave];
    return vibrato_negative_model(chip, d, wave);
}

// The form before takes bits 0 to 6 as gathered and bit 7 from the ring as it stands in the sample.
uint8_t noise_gathered_model(const opm_t* chip, uint8_t loaded);
uint8_t noise_gathered(const opm_t* chip, uint8_t loaded) {
    if (opm_trials.noise_gathered) return noise_gathered_model(chip, loaded);
    return (uint8_t)((chip->lfo_noise_bits & 0x7F) | (noise_ring_byte(chip) & 0x80));
}

void noise_release_load_model(opm_t* chip);
void noise_release_load(opm_t* chip) {
    if (opm_trials.noise_release_load) noise_release_load_model(chip);
}

bool load_follows_new_count_model(const opm_t* chip);
bool load_follows_new_count(const opm_t* chip) {
    return opm_trials.noise_load_restart && load_follows_new_count_model(chip);
}

void pm_reset_written_model(opm_t* chip, int now);
void pm_reset_written(opm_t* chip, int now) {
    if (opm_trials.pm_reset_mix) pm_reset_written_model(chip, now);
}

void reset_mix_load_model(const opm_t* chip, int wave, int d, int* mag, uint8_t* neg);
void reset_mix_load(const opm_t* chip, int wave, int d, int* mag, uint8_t* neg) {
    if (opm_trials.pm_reset_mix) reset_mix_load_model(chip, wave, d, mag, neg);
}

bool register_holds_noise_model(const opm_t* chip);
bool register_holds_noise(const opm_t* chip) {
    return opm_trials.noise_load_register && register_holds_noise_model(chip);
}

bool gathers_noise_model(const opm_t* chip);
bool gathers_noise(const opm_t* chip) {
    return gathers_noise_model(chip) && !(opm_trials.noise_reset_hold >= 2 && lfo_reset_holds(chip));
}

bool noise_load_held_model(opm_t* chip, uint8_t live);
bool noise_load_held(opm_t* chip, uint8_t live) {
    return opm_trials.noise_reset_hold < 1 && noise_load_held_model(chip, live);
}

}  // namespace opm

void opm_take_amd_whole(opm_t* chip, uint8_t amd) {
    for (int b = 0; b < 7; b++) chip->am_mask[b] = (amd >> b) & 1 ? 0xFF : 0;
}

std::vector<OpmAmdWrite> opm_amd_writes(const OpmScript& script) {
    std::vector<OpmAmdWrite> writes;
    uint8_t address = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read) continue;
        if (!(ev.port & 1)) address = ev.data;
        else if (address == 0x19 && !(ev.data & 0x80)) writes.push_back({ev.clock, (uint8_t)(ev.data & 0x7F)});
    }
    return writes;
}

uint8_t opm_amd_as_read(const std::vector<OpmAmdWrite>& writes, uint32_t clock) {
    uint8_t taken = 0;
    for (int b = 0; b < 7; b++) {
        // The bit's last slot before the clock, in this grid of eight samples or the one before, and the
        // register as written up to it (a write at the slot's clock comes before the slot).
        const uint32_t grid = clock / 256 * 256, in_grid = (uint32_t)opm::depth_read_cycle(8 - b);
        if (grid + in_grid >= clock && grid == 0) continue;
        const uint32_t read = grid + in_grid < clock ? grid + in_grid : grid - 256 + in_grid;
        const auto after = std::upper_bound(writes.begin(), writes.end(), read,
                                            [](uint32_t c, const OpmAmdWrite& w) { return c < w.clock; });
        if (after != writes.begin()) taken |= (uint8_t)((after - 1)->value & (1u << b));
    }
    return taken;
}

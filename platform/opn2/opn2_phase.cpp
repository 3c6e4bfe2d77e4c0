// YM2612 phase generator: each slot's 20-bit phase, stepped once a sample by the increment of its
// channel's F-number and block, with the vibrato, the detune and the multiple, and reset by a key-on
// or SSG-EG.
#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

// Detune in phase-increment units by DT & 3 and key code.
constexpr uint8_t dt_tab[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// A channel register as the phase step takes it: from the last read of the channel's registers, a
// cycle before the step, so that a write in the step's own cycle waits for the next one.
// (opn2_measure phaseread)
int phase_read(int read, int now) {
    return read != now && !OPN2_HOLDS(OPN2_RULE_PHASE_READ) ? now : read;
}

// The phase increment of a slot playing the F-number and block with key code kc.
uint32_t increment_of(const opn2_t* chip, int slot, int fnum, int block, int kc) {
    const int ch = slot_channel(slot);
    const int pms = phase_read(chip->pms_read[ch], chip->pms[ch]);
    const int f = ((fnum << 1) + lfo_pm(chip, fnum, pms)) & 0xFFF;
    uint32_t inc = ((uint32_t)f << block) >> 2;
    const int dt = chip->dt[slot];
    const uint32_t d = dt_tab[dt & 3][kc];
    inc = (dt & 4) ? inc - d : inc + d;
    inc &= 0x1FFFF;
    const int mul = chip->mul[slot];
    inc = mul ? inc * (uint32_t)mul : inc >> 1;
    return inc & 0xFFFFF;
}

// The increment of a slot's next phase step as its registers stand.
uint32_t phase_increment(const opn2_t* chip, int slot) {
    int fnum, block;
    slot_freq(chip, slot, &fnum, &block);
    return increment_of(chip, slot, fnum, block, key_code(fnum, block));
}

// Key code: block and the two bits that split the F-number range.
int key_code(int fnum, int block) {
    const int f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    const int n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
    return (block << 2) | (f11 << 1) | n3;
}

// The F-number and block a slot plays, as the phase step takes them: channel 3's OP1-OP3 have their
// own in the special modes.
void slot_freq(const opn2_t* chip, int slot, int* fnum, int* block) {
    const int ch = slot_channel(slot), g = slot_group(slot);
    if (ch == 2 && (chip->mode & 0xC0) && g != G_OP4) {
        const int i = g == G_OP1 ? 0 : g == G_OP2 ? 1 : 2;
        *fnum = phase_read(chip->fnum3_read[i], chip->fnum3[i]);
        *block = phase_read(chip->block3_read[i], chip->block3[i]);
    } else {
        *fnum = phase_read(chip->fnum_read[ch], chip->fnum[ch]);
        *block = phase_read(chip->block_read[ch], chip->block[ch]);
    }
}

// The phase generator's step of a slot playing the F-number and block, whose key code the envelope
// generator's pass has just taken.
void pg_clock(opn2_t* chip, int slot, int fnum, int block) {
    const uint8_t key = chip->key_reg[slot] | chip->key_csm[slot];
    if (key && !chip->pg_key[slot]) chip->phase_reset[slot] = 1;
    chip->pg_key[slot] = key;
    if (chip->phase_reset[slot]) {
        chip->phase[slot] = 0;
        chip->pg_inc[slot] = kNoStep;
        chip->phase_reset[slot] = 0;
    } else {
        chip->pg_inc[slot] = increment_of(chip, slot, fnum, block, chip->eg_kc[slot]);
        chip->phase[slot] = (chip->phase[slot] + chip->pg_inc[slot]) & 0xFFFFF;
    }
}

// A write to the mode register selects channel 3's frequencies for the whole rotation in progress:
// OP1-OP3 slots that already stepped in it step again with the new selection. (opn2_measure
// ch3reselect)
void ch3_mode_reselect(opn2_t* chip) {
    const int now = rotation_pos((int)chip->cycle);
    for (int g = G_OP1; g <= G_OP2; g++) {
        const int slot = g * 6 + 2;
        if (chip->pg_inc[slot] == kNoStep || rotation_pos(slot - kPgLead) >= now) continue;
        const uint32_t inc = phase_increment(chip, slot);
        if (inc == chip->pg_inc[slot] || !OPN2_HOLDS(OPN2_RULE_CH3_RESELECT)) continue;
        chip->phase[slot] = (chip->phase[slot] - chip->pg_inc[slot] + inc) & 0xFFFFF;
        chip->pg_inc[slot] = inc;
    }
}

}  // namespace
}  // namespace opn2

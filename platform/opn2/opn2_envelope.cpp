// YM2612 envelope generator: each slot's 10-bit attenuation through attack, decay, sustain and
// release, stepped by the global envelope counter at the slot's rate, with SSG-EG as its stage at the
// read of the slot's registers.
#include <algorithm>

#include "fm_rom.h"
#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

// From rate 48 on a slot steps at every envelope step, by 1, 2 or 4 (rates 48-51, 52-55, 56-59),
// doubled where this table, indexed by rate & 3 and the step counter's low three bits, has a 1.
constexpr uint8_t eg_fast_extra[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 1, 0},
    {1, 1, 1, 0, 1, 1, 1, 0},
};

// The rate of a rate register r: twice r plus the key code as KS scales it, up to 63 (0 stays 0).
int eg_rate(const opn2_t* chip, int slot, int r) {
    if (r == 0) return 0;
    const int rate = r * 2 + (chip->eg_kc[slot] >> (3 - chip->eg_ks[slot]));
    return rate > 63 ? 63 : rate;
}

// The step a pass at a rate takes, by the envelope counter: below rate 48 0 or 1 at the counter
// values the rate's shift lets through, from 48 on at every one.
int eg_increment(const opn2_t* chip, int rate) {
    const uint32_t cnt = chip->eg_counter;
    if (rate == 0) return 0;
    if (rate < 48) {
        const int shift = 11 - (rate >> 2);
        if (cnt & ((1u << shift) - 1)) return 0;
        return fm_eg_pattern[rate & 3][(cnt >> shift) & 7];
    }
    if (rate >= 60) return 8;
    return (1 + eg_fast_extra[rate & 3][cnt & 7]) << ((rate >> 2) - 12);
}

// The rate of a pass: the attack's for a key-on or restart, else the state's.
int eg_pass_rate(const opn2_t* chip, int slot, int state) {
    switch (state) {
        case EG_ATTACK: return eg_rate(chip, slot, chip->eg_ar[slot]);
        case EG_DECAY: return eg_rate(chip, slot, chip->eg_d1r[slot]);
        case EG_SUSTAIN: return eg_rate(chip, slot, chip->eg_d2r[slot]);
        default: return eg_rate(chip, slot, chip->eg_rr[slot] * 2 + 1);
    }
}

// Whether the compare with SL that may end the decay at once waits for the decay's first pass when
// the attack has just ended at level 0.
bool attack_end_waits(const opn2_t* chip, int slot) {
    return (chip->eg_d1r[slot] == 0 && OPN2_HOLDS(OPN2_RULE_D1R0_END_WAITS)) ||
           (chip->eg_restarted[slot] && OPN2_HOLDS(OPN2_RULE_RESTART_END_WAITS));
}

// Power-on: every slot silent, in its release.
void eg_reset(opn2_t* chip) {
    for (int i = 0; i < OPN2_SLOTS; i++) {
        chip->eg_level[i] = 0x3FF;
        chip->eg_state[i] = EG_RELEASE;
    }
}

// The envelope generator takes a slot's rates, SL and KS as the registers hold them.
void eg_take_regs(opn2_t* chip, int slot) {
    chip->eg_ks[slot] = chip->ks[slot];
    chip->eg_ar[slot] = chip->ar[slot];
    chip->eg_d1r[slot] = chip->d1r[slot];
    chip->eg_d2r[slot] = chip->d2r[slot];
    chip->eg_rr[slot] = chip->rr[slot];
    chip->eg_sl[slot] = chip->sl[slot];
    chip->eg_regs_late[slot] = 0;
}

// A write to a slot's rates, SL, KS or SSG-EG.
void eg_regs_written(opn2_t* chip, int slot) {
    if ((eg_pass_cycle(slot) - (int)chip->cycle + OPN2_SLOTS) % OPN2_SLOTS < kEgRegLead &&
        OPN2_HOLDS(OPN2_RULE_EG_REGS_LATE))
        chip->eg_regs_late[slot] = 1;
    else
        eg_take_regs(chip, slot);
}

// SSG-EG's stage for a slot, at the read of its registers (kRegRead), where the attenuation stage
// shows the level the slot's last pass left: from that level, the register as the read gives it and
// the key as the last pass latched it, it turns the direction over, and latches for the coming pass
// the restart, the phase reset and the hold. Once past the midpoint with the key on, shapes without
// the hold bit restart, 8 and C reset the phase too, A and E turn the direction over at every such
// stage (in a slow attack that starts past the midpoint, at every pass until the level is below it),
// B and F set it; B and D, the shapes that hold at their loud end, keep the level where it is. The
// inversion shown is the direction turned over by the attack bit, only while the key is on; a key-off
// clears the direction. (opn2_measure ssgturn, ssgset, ssgkeyoff, ssgkeyed, ssgshown, ssgrestart,
// ssgphase, ssghold)
void ssg_stage(opn2_t* chip, int slot) {
    const int s = chip->ssg[slot];
    if (!(s & 8) && !chip->ssg_on[slot]) return;  // off, and so left at rest by the last stage
    const bool on = s & 8, kon = chip->key_latched[slot];
    const bool past = on && kon && chip->eg_level[slot] >= 0x200;
    uint8_t dir = on ? chip->ssg_dir[slot] : 0;
    if (past && (s & 3) == 2 && OPN2_HOLDS(OPN2_RULE_SSG_TURN)) dir ^= 1;
    if (past && (s & 3) == 3 && !dir && OPN2_HOLDS(OPN2_RULE_SSG_SET)) dir = 1;
    if (dir && !kon && OPN2_HOLDS(OPN2_RULE_SSG_KEY_OFF_CLEARS)) dir = 0;
    chip->ssg_dir[slot] = dir;
    chip->ssg_on[slot] = on;
    chip->ssg_restart[slot] = past && !(s & 1) && OPN2_HOLDS(OPN2_RULE_SSG_RESTART);
    chip->ssg_pgrst[slot] = past && !(s & 3) && OPN2_HOLDS(OPN2_RULE_SSG_PHASE_RESET);
    chip->ssg_hold[slot] = on && kon && ((s & 7) == 3 || (s & 7) == 5);
    uint8_t inv = on && (dir ^ ((s >> 2) & 1));
    if (inv && !kon && OPN2_HOLDS(OPN2_RULE_SSG_SHOWN_KEYED)) inv = 0;
    if (inv != chip->ssg_inv[slot]) {
        chip->ssg_inv[slot] = inv;
        att_reach_back(chip, slot, OPN2_RULE_SSG_SHOWN_AT_STAGE);
    }
}

// A pass of the envelope generator: the key edge or SSG-EG restart, the state's step and the end of
// the envelope. A key-on, or a restart while the key stays on, starts the attack (at rate 62 or more
// at level 0); the pass that starts it steps only an attack already under way. The attack steps only
// while the key is on, and ends in the pass after the level reached 0. The decay ends when the
// level's top six bits equal SL followed by a zero bit (the lower half of SL's band), not once the
// level passes SL. A key-off keeps an inverted SSG-EG level as the level from then on. (opn2_measure
// attackkeyed, startnostep, keyoffinv)
//
// The envelope's end: outside the attack, a level at its bottom (SSG-EG on: past the midpoint; off:
// its top six bits set) sends the slot to the release at the top level, unless a key-on or restart
// comes in the pass or the shape holds at its loud end. Under SSG-EG the decay, sustain and release
// step four times as far, and not past the midpoint. (opn2_measure egendssg, egend)
//
// The attack's end compares SL in the same pass only after a key-on's attack at D1R other than 0; at
// D1R 0 (the YM2151 shows the same) and after a restart's, the compare comes in the decay's first pass
// (which does not step). (opn2_measure d1r0end, restartend)
void eg_clock(opn2_t* chip, int slot) {
    const uint8_t nkon = chip->key_reg[slot] | chip->key_csm[slot];
    const uint8_t okon = chip->key_latched[slot];
    const int state = chip->eg_state[slot];
    const bool kon_event = okon ? chip->ssg_restart[slot] : nkon;
    int level = chip->eg_level[slot];
    if (chip->ssg_pgrst[slot]) chip->phase_reset[slot] = 1;
    if (okon && !nkon && chip->ssg_inv[slot] && OPN2_HOLDS(OPN2_RULE_KEY_OFF_INVERTED))
        level = (0x200 - level) & 0x3FF;
    const int rate = eg_pass_rate(chip, slot, kon_event ? EG_ATTACK : state);
    const int inc = chip->eg_step ? eg_increment(chip, rate) : 0;
    OPN2_NOTE_RATE(slot, rate);
    int next = state, add = 0;
    if (kon_event) {
        next = EG_ATTACK;
        chip->eg_restarted[slot] = okon;
        if (rate >= 62)
            level = 0;
        else if (nkon && (state == EG_ATTACK || (inc && !OPN2_HOLDS(OPN2_RULE_START_NO_STEP))))
            add = ((~level) * inc) >> 4;
    } else {
        const bool ssg_on = chip->ssg_on[slot];
        const bool bottom = ssg_on ? level >= 0x200 : (level & 0x3F0) == 0x3F0;
        const int sl = chip->eg_sl[slot] == 15 ? 31 : chip->eg_sl[slot];
        const bool at_sl = (level >> 4) == (sl << 1);
        const int decay_inc = bottom ? 0 : ssg_on ? inc * 4 : inc;
        switch (state) {
            case EG_ATTACK:
                if (level == 0) {
                    next = at_sl && !attack_end_waits(chip, slot) ? EG_SUSTAIN : EG_DECAY;
                } else if (rate < 62 && (nkon || (inc && !OPN2_HOLDS(OPN2_RULE_ATTACK_KEYED)))) {
                    add = ((~level) * inc) >> 4;
                }
                break;
            case EG_DECAY:
                if (at_sl)
                    next = EG_SUSTAIN;
                else
                    add = decay_inc;
                break;
            default: add = decay_inc; break;
        }
        if (!nkon) next = EG_RELEASE;
        if (bottom && state != EG_ATTACK && (next != EG_RELEASE || level != 0x3FF) &&
            !(chip->ssg_hold[slot] && OPN2_HOLDS(OPN2_RULE_SSG_HOLD)) &&
            OPN2_HOLDS(ssg_on ? OPN2_RULE_EG_END_SSG : OPN2_RULE_EG_END)) {
            next = EG_RELEASE;
            level = 0x3FF;
        }
    }
    level = std::clamp(level + add, 0, 0x3FF);
    if (chip->key_csm[slot]) {
        chip->csm_keyed[slot] = 1;
        chip->csm_tl[slot] = chip->tl[slot];
    } else if (nkon && !okon) {
        chip->csm_keyed[slot] = 0;
    }
    chip->key_latched[slot] = nkon;
    chip->eg_level[slot] = (uint16_t)level;
    chip->eg_state[slot] = (uint8_t)next;
}

// The sample event: the envelope counter moves in the samples in which envelopes step, one in three.
void eg_sample(opn2_t* chip) {
    if (chip->eg_step) chip->eg_counter = chip->eg_counter == 0xFFF ? 1 : chip->eg_counter + 1;
    if (chip->eg_div == 0) {
        chip->eg_div = 2;
        chip->eg_step = 1;
    } else {
        chip->eg_div--;
        chip->eg_step = 0;
    }
}

}  // namespace
}  // namespace opn2

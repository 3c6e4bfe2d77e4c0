// YM2612 operator: each slot's sine of its phase plus modulation at the attenuation of its envelope,
// SSG-EG's inversion, TL and tremolo, with the modulation and feedback its channel's algorithm routes
// to it; and the writes that reach an output already computed, at the attenuation stage after it.
#include <algorithm>

#include "fm_rom.h"
#include "opn2_internal.h"
#include "opn2_probe.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

uint16_t logsin_rom[FM_ROM_SIZE];
uint16_t exp_rom[FM_ROM_SIZE];
bool tables_ready = false;

// The envelope level as the attenuation stage shows it: mirrored about the midpoint where SSG-EG's
// stage says so (ssg_stage), with TL added.
//
// Channel 3's operators take TL once for each of: the chip not in CSM mode, and the slot's last key-on
// having come from the timer (operators keyed by register 28 while CSM runs sound without TL until the
// timer keys them, and operators the timer keyed sound with TL twice once CSM is switched off). The
// timer's share is the TL the slot had when the timer last keyed it: a TL written after a key-on in
// CSM mode is heard from the next timer key-on. (opn2_measure csmtl)
inline int slot_attenuation(const opn2_t* chip, int slot) {
    int att = chip->eg_level[slot];
    if (chip->ssg_inv[slot]) att = (0x200 - att) & 0x3FF;
    const int tl = chip->tl[slot] << 3;
    if (slot_channel(slot) != 2) {
        att += tl;
    } else {
        if (!csm_mode(chip->mode)) att += tl;
        if (chip->csm_keyed[slot]) {
            const bool latched = chip->csm_tl[slot] == chip->tl[slot] || OPN2_HOLDS(OPN2_RULE_CSM_TL_LATCHED);
            att += (latched ? chip->csm_tl[slot] : chip->tl[slot]) << 3;
        }
    }
    return att;
}

// The tremolo an output takes at the read kAmsReach cycles after op_clock: the LFO's tremolo as
// latched, at the depth of the channel's AMS, where AM was on at the slot's own read.
inline int slot_tremolo(const opn2_t* chip, int slot, bool am_on) {
    return am_on ? chip->tremolo[slot_channel(slot)] : 0;
}

inline int total_attenuation(int base, int tremolo) { return std::min(base + tremolo, 0x3FF); }

// The operator's output at a 10-bit phase plus modulation and a 10-bit attenuation: the log-sine of
// the phase's quarter wave plus the attenuation, through the exponent, with the half wave's sign.
int16_t op_calc(uint32_t phase, int mod, int att) {
    const uint32_t p = (phase + (uint32_t)mod) & 0x3FF;
    uint32_t idx = p & 0xFF;
    if (p & 0x100) idx ^= 0xFF;
    int level = logsin_rom[idx] + (att << 2);
    if (level > 0x1FFF) level = 0x1FFF;
    const int out = ((exp_rom[(level & 0xFF) ^ 0xFF] | 0x400) << 2) >> (level >> 8);
    return (int16_t)((p & 0x200) ? -out : out);
}

// OP1's modulation from the sum of its last two outputs that its feedback took.
int feedback_mod(const opn2_t* chip, int ch) {
    return chip->fb[ch] ? chip->fb_in[ch] >> (10 - chip->fb[ch]) : 0;
}

// The modulation a slot's operator takes: OP1 its feedback, the others the outputs of their channel's
// operators that the algorithm routes to them. (Inline, as slot_attenuation: op_clock's every cycle
// shares it with the writes that reach back.)
inline int op_mod(const opn2_t* chip, int slot) {
    const int ch = slot_channel(slot);
    const int alg = chip->alg[ch];
    const int16_t* op1 = chip->op_out[ch];
    const int16_t* op3 = chip->op_out[6 + ch];
    const int16_t* op2 = chip->op_out[12 + ch];
    int mod = 0;
    switch (slot_group(slot)) {
        case G_OP1:
            mod = feedback_mod(chip, ch);
            break;
        case G_OP3:
            if (alg == 1 || alg == 5) mod += op1[1];
            if (alg <= 2) mod += op2[0];
            mod >>= 1;
            break;
        case G_OP2:
            if (alg == 0 || (alg >= 3 && alg <= 6)) mod = op1[0] >> 1;
            break;
        default:
            if (alg == 2 || alg == 5) mod += op1[0];
            if (alg == 3) mod += op2[1];
            if (alg <= 4) mod += op3[0];
            mod >>= 1;
            break;
    }
    return mod;
}

// A slot's last output worked out again from its phase at another attenuation.
void output_again(opn2_t* chip, int slot, int att) {
    chip->op_att[slot] = (uint16_t)att;
    chip->op_out[slot][0] = op_calc(chip->op_phase[slot], 0, att);
}

void op_init_tables() {
    if (tables_ready) return;
    fm_sine_exp_roms(logsin_rom, exp_rom);
    tables_ready = true;
}

// The operator's pass over a slot: its output from the phase the phase generator last stepped it to,
// the modulation and the attenuation as they stand now.
void op_clock(opn2_t* chip, int slot) {
    if (slot_group(slot) == G_OP1) {
        const int16_t* op1 = chip->op_out[slot];
        chip->fb_in[slot_channel(slot)] = (int16_t)(op1[0] + op1[1]);
    }
    const int mod = op_mod(chip, slot);
    const uint32_t ph = chip->phase[slot];
    chip->op_base[slot] = (uint16_t)slot_attenuation(chip, slot);
    chip->op_am_on[slot] = chip->am_en[slot];
    const int att = total_attenuation(chip->op_base[slot], slot_tremolo(chip, slot, chip->am_en[slot]));
    const int16_t out = op_calc(ph >> 10, mod, att);
    chip->op_phase[slot] = (uint16_t)(((ph >> 10) + (uint32_t)mod) & 0x3FF);
    chip->op_att[slot] = (uint16_t)att;
    chip->op_out[slot][1] = chip->op_out[slot][0];
    chip->op_out[slot][0] = out;
}

// A write to TL, AM enable or SSG-EG, and SSG-EG's stage turning its inversion, reach the operator's
// output up to kTlReach cycles after op_clock computed it: the attenuation stage comes that much after
// the phase stage. The output is worked out again from the phase it was computed at, and the DAC's
// latch too if it took the channel in between; rule is the one by which the write or the stage reaches
// it. (opn2_measure moves NAME 4, tlreach, ssgshown)
void att_reach_back(opn2_t* chip, int slot, int rule) {
    const int op_cycle = slot_op_cycle(slot), since = cycles_since(chip, op_cycle);
    if (since < 1 || since > kTlReach || !OPN2_HOLDS(rule)) return;
    chip->op_base[slot] = (uint16_t)slot_attenuation(chip, slot);
    chip->op_am_on[slot] = chip->am_en[slot];
    const int tremolo = slot_tremolo(chip, slot, chip->am_en[slot]);
    output_again(chip, slot, total_attenuation(chip->op_base[slot], tremolo));
    relatch(chip, slot, op_cycle, since);
}

// A feedback or algorithm write reaches the operators' outputs up to kTlReach cycles after op_clock
// computed them, as TL does: the modulation joins the phase at the attenuation stage. Each such output
// is worked out again from the same phase and the same earlier outputs with the new modulation, and
// the DAC's latch too if it took it in between. (opn2_measure moves NAME B0, modreach)
void mod_reach_back(opn2_t* chip, int ch) {
    for (int g = 0; g < 4; g++) {
        const int slot = g * 6 + ch;
        const int op_cycle = slot_op_cycle(slot), since = cycles_since(chip, op_cycle);
        if (since < 1 || since > kTlReach || !OPN2_HOLDS(OPN2_RULE_MOD_REACH)) continue;
        const int mod = op_mod(chip, slot);
        const uint32_t ph = chip->phase[slot];
        chip->op_phase[slot] = (uint16_t)(((ph >> 10) + (uint32_t)mod) & 0x3FF);
        chip->op_out[slot][0] = op_calc(ph >> 10, mod, chip->op_att[slot]);
        relatch(chip, slot, op_cycle, since);
    }
}

// The output of the slot whose op_clock came kAmsReach cycles ago takes its tremolo: a change of AMS
// or of the LFO's latched tremolo up to then still reaches it. (opn2_measure moves NAME B4, tremolotake)
void tremolo_take(opn2_t* chip, int slot) {
    if (!chip->op_am_on[slot]) return;
    const int att = total_attenuation(chip->op_base[slot], slot_tremolo(chip, slot, chip->op_am_on[slot]));
    if (att == chip->op_att[slot] || !OPN2_HOLDS(OPN2_RULE_TREMOLO_TAKE)) return;
    output_again(chip, slot, att);
    relatch(chip, slot, slot_op_cycle(slot), kAmsReach);
}

}  // namespace
}  // namespace opn2

// The probe for measurement tools (opn2_probe.h).
int opn2_operator(uint32_t phase, int att) {
    opn2::op_init_tables();
    return opn2::op_calc(phase, 0, att);
}

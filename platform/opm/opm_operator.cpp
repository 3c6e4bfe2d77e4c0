// YM2151 operator: each slot's sine of its phase plus modulation at the attenuation of its envelope,
// TL and tremolo, the modulation and feedback its channel's connection routes to it, and channel 7's
// C2 as the noise generator's amplitude too.
#include "fm_rom.h"
#include "opm_internal.h"
#include "opm_rules.h"
#include "opm_tables.h"

namespace opm {
namespace {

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

// Envelope level (before TL and tremolo) at or above which, in this sample and the last, the noise is
// switched off; and the whole attenuation at or above which it is switched off at once (`opm_derive
// noisefloor`).
constexpr int kNoiseFloor = 0x3F0;
constexpr int kNoiseOff = 0x3FE;

// att is at most 0x3FF: from 0x3C0 on the exponent shifts the whole mantissa out, silence whatever
// the phase. The sign comes with the lookups, without a branch: it follows the phase, which no
// predictor foresees. The index is unsigned so that it needs no widening of its sign.
int16_t op_calc(uint32_t phase, int mod, int att) {
    return level_out[sine_level[(phase + (uint32_t)mod) & 0x3FF] + ((uint32_t)att << 2)];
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
// noise. The pass keeps what it took in op_att_base and op_att_am.
int op_attenuation(opm_t* chip, int slot, const AmSteps& am) {
    const int base = chip->eg_level[slot] + (chip->sl_tl[slot] << 3);
    // Kept apart: two plain stores cost less than packing both into one word at every pass.
    chip->op_att_base[slot] = (uint16_t)base;
    chip->op_att_am[slot] = (uint8_t)am.add[1];
    return base + am.add[chip->sl_am[slot]];
}

// The operator's output for a slot at attenuation att, kept as its latest. At an attenuation no
// phase can hear it is 0 without the lookups.
void op_output(opm_t* chip, int slot, int att) {
    int16_t out = 0;
    if (att < silent_attenuation) {
        const int16_t* out_flat = &chip->op_out[0][0];
        const uint8_t* src = chip->sl_mod[slot];
        const int mod = (out_flat[src[0]] + out_flat[src[1]]) >> chip->sl_mod_shift[slot];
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


}  // namespace

// What the operator and the mix take from the channel's and slot's registers. A slot's modulation
// is the sum of up to two outputs (indices into op_out flattened, the latest outputs first), shifted:
// M1 takes its own last two outputs as feedback, the others half the sum of the outputs their
// connection routes to them (no connection routes more than two to one operator).
void slot_derive(opm_t* chip, int slot) {
    const int ch = slot & 7;
    const int con = chip->ch_con[ch];
    // A slot's output before the latest comes a row of op_out after it.
    constexpr uint8_t none = OPM_SLOTS, before = OPM_SLOTS + 1;
    const uint8_t m1 = (uint8_t)ch, m2 = (uint8_t)(8 + ch), c1 = (uint8_t)(16 + ch);
    uint8_t src[2] = {none, none};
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
    for (int i = 0; i < 2; i++) chip->sl_mod[slot][i] = src[i];
    chip->sl_mod_shift[slot] = (uint8_t)shift;
    chip->sl_pan[slot] = carrier ? (chip->ch_rl[ch] & 1) + (chip->ch_rl[ch] >> 1) * kPanRight : 0;
    const int ams = chip->ch_ams[ch];
    chip->sl_am[slot] = chip->sl_amsen[slot] && ams ? (uint8_t)ams : 0;
}

void channel_derive(opm_t* chip, int ch) {
    for (int g = 0; g < 4; g++) slot_derive(chip, g * 8 + ch);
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
        if (new_am) chip->op_att_am[slot] = chip->lfo_am;
        const int att = with_tremolo(chip, slot, chip->op_att_base[slot], AmSteps(chip->op_att_am[slot]));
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
// DT1 and MUL must come kIncLead cycles before): a write of them still shapes the passes its channel's
// slots made in the kChannelReach cycles before it. Those passes (up to three, each slot's last) are
// undone, latest first, and made again in their order with the new routing and tremolo shift, from the
// phase, attenuation and modulation they had. None of their outputs has been mixed yet, and no phase
// step has come since.
void redo_channel_ops(opm_t* chip, int ch) {
    redo_ops(chip, kChannelReach, ch, false);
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

void op_init_tables() {
    uint16_t logsin_rom[FM_ROM_SIZE], exp_rom[FM_ROM_SIZE];
    fm_sine_exp_roms(logsin_rom, exp_rom);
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
}

void op_init(opm_t* chip) {
    for (int ch = 0; ch < OPM_CHANNELS; ch++) channel_derive(chip, ch);
}

}  // namespace opm

int16_t opm_operator_output(uint32_t phase, int att) {
    opm::init_tables();
    return opm::op_calc(phase, 0, att);
}

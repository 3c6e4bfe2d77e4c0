// YM2151 mix and DAC: each carrier's output joins the sides its channel is panned to, channel 7's C2
// as noise or FM by the noise enable, and each side's sum is latched, quantised and held on its pin.
#include "opm_internal.h"

namespace opm {
namespace {

// Cycle at which the noise sample, made at cycle 0, joins channel 7's noise sums, by channel 7's
// panning as it is then: the cycle at which channel 7's C2 joins them as FM (`opm_derive noisepan`).
constexpr int kNoiseMixCycle = 5;
// Cycles before the left side's latch at which the noise enable is sampled, once per sample for both
// sides: the right side latches 16 cycles later with the same value (`opm_derive noisesel`).
constexpr int kNoiseSelLead = 6;
// Cycle at which the noise enable is sampled for both sides (see kNoiseSelLead).
constexpr int kNoiseSelCycle = (kSumLatchLeft - kNoiseSelLead) & 31;
// Cycles at which the mix and the DAC do something besides mixing a slot (see mix_event): no two the
// same, as mix_event's cases say.
constexpr int kMixEventCycles[] = {kNoiseMixCycle, kNoiseSelCycle, kSumLatchLeft, kSumLatchRight,
                                   kLatchLeft, kLatchRight};
// The first cycle at or after each cycle at which the mix and the DAC do something besides mixing a
// slot (see mix_event), and at which a side latches (32: none left in the sample).
uint8_t next_mix_event[33];
uint8_t next_latch[33];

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

}  // namespace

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

void mix_init_tables() {
    bool event[32] = {};
    for (int c : kMixEventCycles) event[c] = true;
    next_mix_event[32] = next_latch[32] = 32;
    for (int c = 31; c >= 0; c--) {
        next_mix_event[c] = event[c] ? (uint8_t)c : next_mix_event[c + 1];
        next_latch[c] = c == kSumLatchLeft || c == kSumLatchRight ? (uint8_t)c : next_latch[c + 1];
    }
}

}  // namespace opm

int32_t opm_dac_quantise(int32_t v) {
    return opm::dac_quantise(v);
}

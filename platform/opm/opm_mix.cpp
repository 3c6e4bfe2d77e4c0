// YM2151 mix and DAC: each carrier's output joins the sides its channel is panned to, channel 7's C2
// as noise or FM by the noise enable, and each side's sum is latched, quantised and held on its pin.
#include <iterator>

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
// Cycles at which the mix and the DAC do something, in their order in a sample (see mix_cycles).
constexpr int kMixEventCycles[] = {kSumLatchRight, kNoiseMixCycle, kLatchLeft, kNoiseSelCycle, kSumLatchLeft,
                                   kLatchRight};
constexpr bool events_in_order() {
    for (size_t i = 1; i < std::size(kMixEventCycles); i++)
        if (kMixEventCycles[i - 1] >= kMixEventCycles[i]) return false;
    return true;
}
static_assert(events_in_order(), "the mix's events in their order in a sample");

// The sums of outputs (values, by slot) by their slots' panning (see sl_pan), left then right: both
// sides in the one 64-bit sum, the left in its low 32 bits as a signed number.
void pan_sums(int64_t sum, int32_t* left, int32_t* right) {
    *left = (int32_t)(uint32_t)sum;
    *right = (int32_t)((uint64_t)(sum - *left) >> 32);
}

// Outputs (values, by slot) join the sides their channel is panned to where the connection makes
// them carriers: slots s0..s1 - 1, none of them channel 7's C2, whose output has sums of its own
// (mix_last_slot).
void mix_slots(opm_t* chip, const int16_t* values, int s0, int s1) {
    int64_t sum = 0;
    // Unrolled: the count and the branch of a slot cost nearly what its multiply-add does.
#pragma GCC unroll 4
    for (int slot = s0; slot < s1; slot++) sum += values[slot] * chip->sl_pan[slot];
    int32_t left, right;
    pan_sums(sum, &left, &right);
    chip->dac[0].acc += left;
    chip->dac[1].acc += right;
}

void mix_last_slot(opm_t* chip, const int16_t* values) {
    constexpr int slot = OPM_SLOTS - 1;
    int32_t left, right;
    pan_sums(values[slot] * chip->sl_pan[slot], &left, &right);
    chip->dac[0].acc_fm7 += left;
    chip->dac[1].acc_fm7 += right;
}

// The outputs (values, by slot) of the slots whose mix cycles are the n from cycle first on join the sums.
void mix_join(opm_t* chip, const int16_t* values, int first, int n) {
    for_slots(first - kOpOffset - kMixDelay, n, [chip, values](int s0, int s1) {
        if (s1 < OPM_SLOTS) {
            mix_slots(chip, values, s0, s1);
            return;
        }
        mix_slots(chip, values, s0, OPM_SLOTS - 1);
        mix_last_slot(chip, values);
    });
}

// A slot's output joins the sums kMixDelay cycles after its operator made it (its output before the
// latest then), by the connection and panning in force at that cycle. Only a latch reads the sums, and
// only a write changes the connection and panning, so the outputs join them in one stretch before each
// latch and each such write: those of the slots whose mix cycles came from mix_from up to cycle to,
// with the operator having worked up to cycle done_to. A slot whose operator has made a newer output
// since its mix cycle (kMixToPush cycles after it) has pushed the output it mixed to op_dropped.
constexpr int kMixToPush = 2 * OPM_SLOTS - kMixDelay;
void mix_join_to(opm_t* chip, int to, int done_to) {
    const int from = chip->mix_from;
    const int n = (to - from) & 31;
    int pushed = ((done_to - to) & 31) + n - kMixToPush;
    pushed = pushed < 0 ? 0 : pushed > n ? n : pushed;
    if (pushed) mix_join(chip, chip->op_dropped, from, pushed);
    if (n > pushed) mix_join(chip, chip->op_out[1], from + pushed, n - pushed);
    chip->mix_from = (uint8_t)(to & 31);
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

// Channel 7's C2 as noise joins its sums by channel 7's panning (at kNoiseMixCycle).
void noise_join(opm_t* chip) {
    if (chip->ch_rl[7] & 1) chip->dac[0].acc_noise += chip->noise_out[1];
    if (chip->ch_rl[7] & 2) chip->dac[1].acc_noise += chip->noise_out[1];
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

// The mix and the DAC over cycles c0..c1 - 1, after the operator's pass over them, in the order of
// kMixEventCycles: each side latches its sums, the outputs due joining them just before (see
// mix_join_to), and updates its pin; the noise joins its sums, and the noise enable is sampled for
// both sides' next latches.
void mix_cycles(opm_t* chip, int c0, int c1) {
    auto at = [c0, c1](int c) { return c0 <= c && c < c1; };
    if (at(kSumLatchRight)) {
        mix_join_to(chip, kSumLatchRight + 1, c1);
        dac_latch(chip, 1);
    }
    if (at(kNoiseMixCycle)) noise_join(chip);
    if (at(kLatchLeft)) chip->out_l = dac_output(chip, 0);
    if (at(kNoiseSelCycle)) chip->dac[0].noise_sel = chip->dac[1].noise_sel = (chip->noise_reg & 0x80) != 0;
    if (at(kSumLatchLeft)) {
        mix_join_to(chip, kSumLatchLeft + 1, c1);
        dac_latch(chip, 0);
    }
    if (at(kLatchRight)) chip->out_r = dac_output(chip, 1);
}

// Before a write of a channel's connection and panning.
void mix_write(opm_t* chip) {
    mix_join_to(chip, (int)chip->cycle, (int)chip->cycle);
}

}  // namespace opm

int32_t opm_dac_quantise(int32_t v) {
    return opm::dac_quantise(v);
}

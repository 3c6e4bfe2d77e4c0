// YM2612 channel sums and DAC: each channel's carriers summed as the algorithm chooses them, latched
// once a sample, and shown on the DAC one channel at a time, with the pans and the DAC register.
#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

// Channel sums reach the DAC one sample after their OP4, odd-numbered channels (2, 4, 6) one more.
constexpr uint32_t kFmDelay[OPN2_CHANNELS] = {1, 2, 1, 2, 1, 2};
// An operator's output joins its channel's sum this many cycles after the operator computed it (see
// carrier_take).
constexpr int kCarrierLag = 16;

// Each algorithm's carriers, bit g for operator group g (OP1, OP3, OP2, OP4).
constexpr uint8_t kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};

struct CarrierTake {
    uint8_t ch, bit;
};
// The channel and group bit of the slot whose choice comes at each cycle.
constexpr std::array<CarrierTake, OPN2_SLOTS> kCarrierTakes = [] {
    std::array<CarrierTake, OPN2_SLOTS> t{};
    for (int c = 0; c < OPN2_SLOTS; c++) {
        const int slot = (c + 2 * OPN2_SLOTS - kCarrierLag - (kOpLatency - kPgLead)) % OPN2_SLOTS;
        t[c] = {(uint8_t)(slot % 6), (uint8_t)(1 << (slot / 6))};
    }
    return t;
}();

// DAC level of a channel's 9-bit output. The YM2612's DAC steps away from zero by sign, and a
// channel panned away from a side still shows its sign there.
int dac_level(int v, bool on) {
    if (!on) v = v < 0 ? -1 : 0;
    if (chip_type & OPN2_TYPE_YM2612) return v >= 0 ? v + 4 : v - 3;
    return on ? v : 0;
}

// Power-on: both pan bits of every channel set, the carriers of algorithm 0.
void mix_reset(opn2_t* chip) {
    for (int ch = 0; ch < OPN2_CHANNELS; ch++) chip->pan[ch] = chip->pan_read[ch] = chip->pan_dac[ch] = 3;
    for (int ch = 0; ch < OPN2_CHANNELS; ch++) chip->carriers[ch] = kCarriers[0];
}

// A channel's carriers, each as a 9-bit value, the sum saturating at every addition, in the order
// OP1, OP3, OP2, OP4: the outputs the DAC's latch took, those that carrier_take made carriers.
int16_t channel_sum(const opn2_t* chip, int ch) {
    int acc = 0;
    for (int g = 0; g < 4; g++) {
        if (!(chip->carriers[ch] & (1 << g))) continue;
        acc += chip->dac_ops[ch][g] >> 5;
        if (acc > 255) acc = 255;
        if (acc < -256) acc = -256;
    }
    return (int16_t)acc;
}

// A write that reaches back to a slot's output computed since cycles ago at op_cycle: if the DAC's
// latch took that output in between (in this sample: no reach goes past its end from the latch), it
// takes it again, and the sample's sum of its channel.
void relatch(opn2_t* chip, int slot, int op_cycle, int since) {
    if ((kDacLatch - op_cycle + OPN2_SLOTS) % OPN2_SLOTS >= since) return;
    const int ch = slot_channel(slot);
    chip->dac_ops[ch][slot_group(slot)] = chip->op_out[slot][0];
    chip->fm_hist[ch][chip->sample_no & 3] = channel_sum(chip, ch);
}

// Whether a slot's output is in its channel's sum is decided kCarrierLag cycles after the operator
// computed it, by the algorithm as it stands then; when the DAC's latch has already taken that output
// (OP3 of channels 3-6, OP2), the channel's sum is worked out again. So an algorithm written just
// after the latch can still choose a sample's OP3 and OP2 carriers, and one written just before it
// comes too late for OP1's. (opn2_measure moves NAME B0, carrierlatch)
void carrier_take(opn2_t* chip, int c) {
    const CarrierTake t = kCarrierTakes[c];
    if (((kCarriers[chip->alg[t.ch]] ^ chip->carriers[t.ch]) & t.bit) == 0) return;
    chip->carriers[t.ch] ^= t.bit;
    if (c > kDacLatch && c - kCarrierLag <= kDacLatch && OPN2_HOLDS(OPN2_RULE_CARRIER_AFTER_LATCH))
        chip->fm_hist[t.ch][chip->sample_no & 3] = channel_sum(chip, t.ch);
}

// The DAC's cycle: at kDacLatch it takes the operators' outputs and the channels' levels (channel 6's
// from the DAC register when that is on), and from then each channel shows its level for three
// cycles, in turn; buffer receives the cycle's left and right level.
void dac_cycle(opn2_t* chip, int c, int16_t* buffer) {
    if (c == kDacLatch) {
        for (int ch = 0; ch < OPN2_CHANNELS; ch++) {
            for (int g = 0; g < 4; g++) chip->dac_ops[ch][g] = chip->op_out[g * 6 + ch][0];
            chip->fm_hist[ch][chip->sample_no & 3] = channel_sum(chip, ch);
            chip->ch_out[ch] = chip->fm_hist[ch][(chip->sample_no - kFmDelay[ch]) & 3];
        }
        if (chip->dac_en) chip->ch_out[5] = (int16_t)(((int)chip->dac_data - 128) * 2);
    }
    // Each channel shows its level for three cycles, in turn from cycle kDacLatch.
    int l = 0, r = 0;
    if (c >= kDacLatch) {
        const int ch = kPanOrder[(c - kDacLatch) / 3];
        l = dac_level(chip->ch_out[ch], chip->pan_dac[ch] & 2);
        r = dac_level(chip->ch_out[ch], chip->pan_dac[ch] & 1);
    }
    buffer[0] = (int16_t)l;
    buffer[1] = (int16_t)r;
}

}  // namespace
}  // namespace opn2

// YM2151 tremolo multiplier: the LFO's waveform value times AMD, taken bit by bit over its own cycles
// and delivered once every eight samples to the operator, with the writes and the LFO reset that reach
// a product before or after its delivery.
#include "opm_internal.h"
#include "opm_rules.h"

namespace opm {
namespace {

// The tremolo multiplier takes AMD one bit at a time, bit 6 first, each over eight consecutive cycles
// that take the waveform value's bits 0 to 7, one a cycle: AMD bit b multiplies the waveform bits
// taken while it was set, so a write within a bit's eight cycles splits that bit's product. Bit 0
// takes its first waveform bit at kAmBitLast (grid sample 3, the tick's, cycle 30; counted from the
// start of grid sample 0), each higher bit kAmBitSpacing cycles earlier (bit 6 at grid 1 cycle 4), and
// the product is done after bit 0's eighth cycle; the operator passes from the delivery (kLfoAmCycle)
// on take it late, so a write up to that point still reaches passes made before it. Where AMD is not
// written the product is the whole depth's (`opm_derive amserial`).
constexpr int kAmBitLast = 32 * kLfoTickSample + 30;
constexpr int kAmBitSpacing = 15;
constexpr int kAmProductDone = kAmBitLast + 8;
OPM_MEASURED_ASSERT(kAmProductDone - (32 * kLfoTickSample + kLfoAmCycle) <= kIncLead,
                    "an operator pass can be made again only up to kIncLead cycles back");

// Tremolo value of a waveform at phase register value div, before the depth. The triangle's is drawn
// from all nine bits of the register.
int lfo_am_wave(int wave, uint32_t div, int noise) {
    const int p = (int)(div & 255);
    switch (wave) {
        case 0: return 255 - p;
        case 1: return p < 128 ? 255 : 0;
        case 2: return div < 256 ? 255 - (int)div : (int)div - 256;
        default: return noise;
    }
}

}  // namespace

// The tremolo multiplier delivers its product once every eight samples, in the sample of a prescaler
// tick, and it holds until the next: a new depth waits up to eight samples. The depth is a 7-bit
// fraction (AMD 127 leaves 255 at 253), each AMD bit multiplying the waveform bits it was set for
// (am_mask, see kAmBitLast). Each AMD bit takes the waveform as written up to its cycle (see
// kLfoAmResetCycle; lfo_sample gives them all the register at the start of the sample two before the
// delivery, am_wave_write the later writes), so a write at the start of the sample before the delivery
// mixes old and new by AMD bit (the waveform changes of lfo_am). The phase is that of the delivery's sample (under the noise waveform its byte,
// which the phase register holds, for bits that take another waveform), but the high bits still see
// the phase before a reset that takes effect in it (lfo_reset), unless the reset reached them: the
// depth bits it reaches take the cleared phase, 255 in every waveform (see kLfoAmResetCycle).
void lfo_am_product(opm_t* chip) {
    const int cleared = chip->am_cleared;
    int sum = 0;
    for (int b = 0; b < 7; b++) {
        const int taken = chip->am_mask[b];
        if (!taken) continue;
        const uint32_t phase = b >= 5 ? chip->am_phase_hi : chip->am_phase_lo;
        sum += (((cleared >> b) & 1 ? 255 : lfo_am_wave(chip->am_wave[b], phase, chip->am_noise_value)) & taken) << b;
    }
    chip->lfo_am = (uint8_t)(sum >> 7);
}

// Cycles from the start of the prescaler's sample 0 to now.
int am_grid_now(const opm_t* chip) {
    const int presc = chip->cycle ? (chip->lfo_presc - 1) & 7 : chip->lfo_presc;
    return 32 * presc + (int)chip->cycle;
}

// The tremolo delivery's cycle, counted the same way.
int am_delivery_grid() {
    return 32 * kLfoTickSample + kLfoAmCycle;
}

namespace {

// The cycle up to which an LFO reset reaches AMD bit b, from the start of the sample two before the
// delivery (see kLfoAmResetCycle).
int am_reset_reach(int b) {
    return kLfoAmResetCycle + 16 * (6 - b);
}

}  // namespace

// The tremolo product changed after its delivery, at grid cycle now: the operator passes take it late,
// so until it is done (kAmProductDone) the passes made since the delivery take the new one too and are
// made again (`opm_derive amreach`).
void OPM_RULE(am_product_changed)(opm_t* chip, int now) {
    lfo_am_product(chip);
    if (now < kAmProductDone) redo_ops(chip, now - am_delivery_grid(), -1, true);
}

// An LFO reset written after the tremolo delivery still reaches AMD bits 1 and 0 if it comes up to
// their cycles (see kLfoAmResetCycle): their cleared phase goes into the product at once.
void am_late_reset(opm_t* chip) {
    const int now = am_grid_now(chip);
    if (now <= am_delivery_grid()) return;
    for (int b = 0; b < 2; b++)
        if (now <= 32 * ((kLfoTickSample - 2) & 7) + am_reset_reach(b)) chip->am_cleared |= (uint8_t)(1 << b);
    am_product_changed(chip, now);
}

// A waveform write reaches the depth bits whose cycle it comes up to (see kLfoAmResetCycle), into the
// product at once if the delivery has been.
void am_wave_write(opm_t* chip) {
    const int now = am_grid_now(chip), start = 32 * ((kLfoTickSample - 2) & 7);
    if (now <= start) return;
    for (int b = 0; b < 7; b++)
        if (now <= start + kLfoAmWaveCycle + 16 * (6 - b)) chip->am_wave[b] = chip->lfo_wave_next;
    if (now > am_delivery_grid()) am_product_changed(chip, now);
}

namespace {

// A write that splits an AMD bit leaves the masks AMD's only for the product it came in (see
// am_depth_write): once that is delivered, the next takes AMD as written.
enum { kAmSplitPending = 1, kAmSplitDelivered = 2 };

void am_masks_renew(opm_t* chip) {
    chip->am_split = 0;
    for (int b = 0; b < 7; b++) chip->am_mask[b] = (chip->amd >> b) & 1 ? 0xFF : 0;
}

}  // namespace

// The delivery's product, of AMD as written unless a write split a bit of the product before (see
// am_depth_write).
void OPM_RULE(am_deliver)(opm_t* chip) {
    if (chip->am_split == kAmSplitDelivered) am_masks_renew(chip);
    lfo_am_product(chip);
    if (chip->am_split) chip->am_split = kAmSplitDelivered;
}

// Whether this is the sample of the tremolo multiplier's delivery: lfo_presc has already moved on to
// the next sample of the grid.
bool lfo_am_delivers(const opm_t* chip) {
    return chip->lfo_presc == ((kLfoTickSample + 1) & 7);
}

// The delivery, at am_cycle of that sample.
void lfo_am_cycle(opm_t* chip) {
    // Under the noise waveform the phase register holds its byte, for depth bits that take another.
    const bool noise = chip->lfo_wave == 3;
    chip->am_phase_hi = noise ? noise_register_byte(chip) : chip->am_div_prev;
    chip->am_phase_lo = noise ? noise_register_byte(chip) : (uint16_t)chip->lfo_div;
    chip->am_noise_value = chip->lfo_am_noise;
    // The depth bits that take the phase the LFO reset clears, the value of every waveform there 255.
    int cleared = 0;
    if ((chip->test & 2) && chip->lfo_reset_age < kLfoResetAgeMax) {
        const int written = chip->lfo_reset_cycle - 32 * chip->lfo_reset_age;  // cycles from this sample's start
        for (int b = 0; b < 7; b++)
            if (written <= am_reset_reach(b) - 64) cleared |= 1 << b;
    } else if (chip->test & 2) {
        cleared = 0x7F;  // every bit, whatever the waveform
    }
    chip->am_cleared = (uint8_t)cleared;
    am_deliver(chip);
}

// The cycle, counted from the start of grid sample 0, at which AMD bit b takes its first waveform bit
// (see kAmBitLast).
int OPM_RULE(am_bit_start)(int b) {
    return kAmBitLast - kAmBitSpacing * b;
}

// An AMD write reaches the waveform bits of each AMD bit that the multiplier takes at or after it (see
// kAmBitLast): all of them when it comes after the product is done or before its first bit. Written
// after the tremolo delivery, it still reaches the product the delivery made, which the operator
// passes since the delivery take, so those are made again (am_product_changed).
void OPM_RULE(am_depth_write)(opm_t* chip) {
    const int now = am_grid_now(chip), delivery = am_delivery_grid();
    const bool next = now >= kAmProductDone || now <= am_bit_start(6);
    if (chip->am_split == kAmSplitDelivered && now <= delivery) am_masks_renew(chip);
    for (int b = 0; b < 7; b++) {
        const int k0 = now - am_bit_start(b);
        const uint8_t from = next || k0 <= 0 ? 0xFF : k0 >= 8 ? 0 : (uint8_t)(0xFF << k0);
        const uint8_t set = (chip->amd >> b) & 1 ? from : 0;
        chip->am_mask[b] = (uint8_t)((chip->am_mask[b] & ~from) | set);
    }
    if (next) return;
    chip->am_split = now > delivery ? kAmSplitDelivered : kAmSplitPending;
    if (now > delivery) am_product_changed(chip, now);
}

}  // namespace opm

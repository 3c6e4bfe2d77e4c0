// YM2151 LFO: the phase register stepped by a tick count at LFRQ's rate in frames of eight samples,
// the four waveforms (noise drawn from the noise generator's ring), the two serial multipliers that
// scale them by AMD and PMD and deliver the tremolo to the operator and the vibrato to the phase
// generator, and the writes of the LFO's registers.
#include <cstring>

#include "opm_internal.h"
#include "opm_rules.h"

namespace opm {
namespace {

// Whether a step of the LFO phase takes an extra count: LFRQ's low four bits spread that many extra
// counts over every sixteen steps in the pattern of a binary rate multiplier (bit 3 on every odd step
// of the sixteen, bit 2 on steps 2 mod 4, bit 1 on 4 mod 8, bit 0 on step 8), the steps numbered by
// a 4-bit count of every step since chip reset (lfo_step_count, this step included). Measured from
// the vibrato of the lfo_pm scripts at every LFRQ segment; that an LFRQ write does not restart the
// numbering (it restarts only the tick count) and that the steps held by the LFO reset count too,
// from every LFRQ write of lfo_reset (`opm_derive lfrq`).
bool lfo_extra_count(int lfrq, unsigned k) {
    k &= 15;
    const int m = lfrq & 15;
    return ((m & 8) && (k & 1)) || ((m & 4) && (k & 3) == 2) || ((m & 2) && (k & 7) == 4) ||
           ((m & 1) && k == 8);
}

// The tick count's bits that must all be clear for a step: one every 2^(15 - LFRQ >> 4) ticks.
uint32_t lfo_tick_mask(int lfrq) {
    return (1u << (15 - (lfrq >> 4))) - 1;
}

// The waveforms drawn from the phase register r. The tremolo's value is 0 to 255; the triangle's is
// drawn from all nine bits of the register. The vibrato's is a sign, bit 7 (the triangle's bit 8), and
// a magnitude, the register's low eight bits inverted where the multiplier took bit 7 set (see
// lfo_pm_value), the square's a constant 128. The noise waveform is the sawtooth: under it the
// register holds the noise generator's bytes instead of counting (see lfo_tick).
int lfo_am_value(int wave, uint32_t r) {
    switch (wave) {
        case 1: return r & 128 ? 0 : 255;
        case 2: return r < 256 ? 255 - (int)r : (int)r - 256;
        default: return 255 - (int)(r & 255);
    }
}

bool lfo_pm_negative(int wave, uint32_t r) {
    return (r >> (wave == 2 ? 8 : 7)) & 1;
}

// The vibrato multiplier's value for depth bit b, eight bits: the register's low seven bits inverted by
// its bit 7, and as bit 7 whether that differs from bit 7 as the multiplier took it for its inversion
// (pm_invert, see kPmInvertCycle); for depth bit 0 the register's low byte inverted by that bit alone.
// Where the two agree this is the ones' complement magnitude of the low byte.
int lfo_pm_value(const opm_t* chip, int wave, uint32_t r, int b) {
    if (wave == 1) return 128;
    const int q = (int)(r & 255), q7 = q >> 7;
    if (b == 0) return q ^ (chip->pm_invert ? 255 : 0);
    return ((q ^ (q7 ? 127 : 0)) & 127) | ((q7 ^ chip->pm_invert) << 7);
}

// The phase register as the multipliers see it: cleared while they see the test register's LFO reset
// (which clears the register itself too, see kResetHoldCycle).
uint32_t lfo_register(const opm_t* chip) {
    return chip->lfo_in[kInReset] ? 0 : chip->lfo_phase;
}

// The noise generator's ring as the LFO's noise waveform takes it (see kNoiseWordTurn).
uint16_t lfo_noise_word(const opm_t* chip) {
    const uint32_t ring = (chip->noise_lfsr >> 1) & 0xFFFF;
    return (uint16_t)(~((ring >> (16 - kNoiseWordTurn)) | (ring << kNoiseWordTurn)) & 511);
}

// The tick, between the vibrato multiplier's last two depth bits: the count of ticks since LFRQ was
// taken; a step when its low bits are clear. The step's count comes after the vibrato's last bit and
// before its delivery, and its extra count (see lfo_extra_count), if it has one, after the delivery,
// which takes its sign from the first count alone: the phase counts 1 and then 1 again, twice that
// under the triangle (keeping the period). Under the noise waveform the register takes bytes of the
// noise generator instead: its low byte is cleared at the tick, then takes the byte of the frame's
// first sample with bits 0 to 2 those gathered in the three samples before (see lfo_sample), and at an
// extra count the whole byte. While the LFO reset holds the phase the count and the steps' numbering
// run on.
void lfo_tick(opm_t* chip) {
    if ((++chip->lfo_cnt & lfo_tick_mask(chip->lfo_in[kInFreq])) != 0) return;
    chip->lfo_step_count++;
    chip->lfo_step = (uint8_t)(1 + chip->lfo_in[kInWave]);
    if (chip->lfo_in[kInWave] == 3) chip->lfo_phase = 0;
}

// The step's count, 1 or 2 (the extra), by the waveform the tick saw.
void lfo_count(opm_t* chip, int count) {
    const int wave = chip->lfo_step - 1;
    if (wave != 3) {
        chip->lfo_phase = (uint16_t)((chip->lfo_phase + (1u << (wave == 2))) & 511);
        return;
    }
    const uint16_t live = chip->lfo_noise_live;
    chip->lfo_phase = count == 1 ? (uint16_t)((chip->lfo_noise_bits & 7) | (live & ~7)) : live;
}

// Adds to *acc the product bits a multiplier whose first bit falls at frame cycle first takes in
// frame cycles f0..f1 - 1, for a depth that holds through them and the value depth bits 6 to 1 take
// (value) and bit 0 takes (value0).
void product_bits(uint32_t* acc, int first, int f0, int f1, int depth, int value, int value0) {
    const int lo = f0 - first, hi = f1 - first;
    if (!depth || hi <= 0 || lo >= kProductCycles) return;
    const int last = (hi - 1) / kDepthBitCycles < 6 ? (hi - 1) / kDepthBitCycles : 6;
    for (int j = lo > 0 ? lo / kDepthBitCycles : 0; j <= last; j++) {
        const int b = 6 - j, start = j * kDepthBitCycles;
        const int k0 = lo > start ? lo - start : 0, k1 = hi - start < kValueBits ? hi - start : kValueBits;
        if (k0 < k1 && ((depth >> b) & 1))
            *acc += (uint32_t)(((b ? value : value0) >> k0) & ((1 << (k1 - k0)) - 1)) << (b + k0);
    }
}

// The frame cycle the chip has worked through to: a run has already counted its sample (lfo_sample),
// a write at cycle 0 comes at the end of the sample before.
int lfo_now(const opm_t* chip) {
    return 32 * ((chip->lfo_presc - 1) & 7) + (chip->cycle ? (int)chip->cycle : 32);
}

// Takes the multipliers' product bits from the frame cycle they have reached up to frame cycle to,
// with the depths, the waveform and the register as they have stood since: the LFO takes them up to
// every cycle at which one of those changes, and before a delivery. The vibrato multiplier's last bits
// fall in the next frame's first sample.
void lfo_products(opm_t* chip, int to) {
    const int from = chip->lfo_products_to;
    if (to <= from) return;
    chip->lfo_products_to = (uint16_t)to;
    const int wave = chip->lfo_in[kInWave];
    if (chip->amd && to > kAmFirstCycle && from < kAmFirstCycle + kProductCycles) {
        const int av = lfo_am_value(wave, chip->lfo_in[wave == 2 ? kInResetTri : kInResetAm] ? 0 : chip->lfo_phase);
        product_bits(&chip->am_acc, kAmFirstCycle, from, to, chip->amd, av, av);
    }
    if (chip->pmd && (to > kPmFirstCycle || from < kPmFirstCycle + kProductCycles - kLfoFrameCycles)) {
        const uint32_t r = lfo_register(chip);
        const int v = lfo_pm_value(chip, wave, r, 1), v0 = lfo_pm_value(chip, wave, r, 0);
        product_bits(&chip->pm_acc, kPmFirstCycle, from, to, chip->pmd, v, v0);
        product_bits(&chip->pm_acc, kPmFirstCycle, from + kLfoFrameCycles, to + kLfoFrameCycles, chip->pmd, v, v0);
    }
}

// At a frame's start: the products of the frame before are taken to its end, and the tremolo's new
// product starts.
void lfo_frame(opm_t* chip) {
    lfo_products(chip, kLfoFrameCycles);
    chip->lfo_products_to = 0;
    chip->am_acc = 0;
}

// The LFO's next event in a frame sample at or after cycle c (32: none left): the tick, the step's
// count and its extra count, the vibrato multiplier's taking of bit 7, and the LFO reset's clear while
// the test register holds it.
int lfo_event(const opm_t* chip, int grid, int c) {
    int e = 32;
    if (grid == kLfoTickCycle / 32) e = kLfoTickCycle % 32;
    if (grid == kPmInvertCycle / 32) e = kPmInvertCycle % 32;
    if (grid == 0) e = c <= kStepCountCycle ? kStepCountCycle : kExtraCountCycle;
    if (chip->test & 2 && c <= kResetHoldCycle && kResetHoldCycle < e) return kResetHoldCycle;
    return c <= e ? e : 32;
}

// Whether the event at cycle c changes what the multipliers take: the register, or the bit the vibrato
// inverts by. Their bits are taken up to where that changes.
bool lfo_event_moves(const opm_t* chip, int grid, int c) {
    if (c == kResetHoldCycle) return chip->lfo_phase != 0;
    if (grid == kPmInvertCycle / 32) return ((lfo_register(chip) >> 7) & 1) != chip->pm_invert;
    if (grid) return chip->lfo_in[kInWave] == 3;
    return chip->lfo_step != 0;
}

void lfo_event_at(opm_t* chip, int grid, int c) {
    if (c == kResetHoldCycle) {
        chip->lfo_phase = 0;
    } else if (grid == kPmInvertCycle / 32) {
        chip->pm_invert = (lfo_register(chip) >> 7) & 1;
    } else if (grid) {
        lfo_tick(chip);
    } else if (chip->lfo_step) {
        if (c == kStepCountCycle) {
            lfo_count(chip, 1);
            return;
        }
        if (lfo_extra_count(chip->lfo_in[kInFreq], chip->lfo_step_count)) lfo_count(chip, 2);
        chip->lfo_step = 0;
    }
}

// A delayed input reaching the multipliers (see kInputLatency).
void lfo_input_seen(opm_t* chip, int i) {
    chip->lfo_in[i] = chip->lfo_in_next[i];
    chip->lfo_in_wait[i] = 0;
    if (i == kInFreq) chip->lfo_cnt = 0;
}

// The first cycle from c at which an input or an event (see lfo_event) reaches the LFO, for a run
// whose inputs' waits count from c0.
int lfo_next_point(const opm_t* chip, int grid, int c0, int c) {
    int next = lfo_event(chip, grid, c);
    for (int i = 0; i < kInputs; i++) {
        const int at = c0 + chip->lfo_in_wait[i];
        if (chip->lfo_in_wait[i] && at >= c && at < next) next = at;
    }
    return next;
}

// Writes an input that the multipliers see kInputLatency cycles later; one still on its way is seen
// at once.
void lfo_input_write(opm_t* chip, int i, uint8_t v) {
    if (chip->lfo_in_wait[i]) lfo_input_seen(chip, i);
    chip->lfo_in_next[i] = v;
    chip->lfo_in_wait[i] = (uint8_t)kInputLatency[i];
}

// The tremolo product with the bits still to come (from now, the multipliers' bits taken to it) taken
// with the depth and the inputs as they stand, and those on their way from their cycles on.
uint32_t am_product(const opm_t* chip) {
    uint32_t acc = chip->am_acc;
    uint8_t in[kInputs];
    std::memcpy(in, chip->lfo_in, sizeof in);
    const int from = chip->lfo_products_to;
    for (int f = from;;) {
        // The next cycle at which inputs on their way arrive.
        int next = kLfoFrameCycles;
        for (int i = 0; i < kInputs; i++)
            if (chip->lfo_in_wait[i] && from + chip->lfo_in_wait[i] > f && from + chip->lfo_in_wait[i] < next)
                next = from + chip->lfo_in_wait[i];
        const int av = lfo_am_value(in[kInWave], in[in[kInWave] == 2 ? kInResetTri : kInResetAm] ? 0 : chip->lfo_phase);
        product_bits(&acc, kAmFirstCycle, f, next, chip->amd, av, av);
        if (next == kLfoFrameCycles) return acc;
        for (int i = 0; i < kInputs; i++)
            if (chip->lfo_in_wait[i] && from + chip->lfo_in_wait[i] == next) in[i] = chip->lfo_in_next[i];
        f = next;
    }
}

// A write that changes what the tremolo product's bits still to come take, after its delivery: the
// operator passes since the delivery take the new product too, and are made again.
void am_product_changed(opm_t* chip) {
    const int f = lfo_now(chip);
    if (f <= kAmDeliveryCycle || f >= kAmFirstCycle + kProductCycles) return;
    const uint8_t before = chip->lfo_am;
    lfo_am_deliver(chip, f);
    if (chip->lfo_am != before) redo_ops(chip, f - kAmDeliveryCycle, -1, true);
}

}  // namespace

// At a sample's start: the frame's first sample takes the noise word the step's count loads and
// starts a frame (lfo_frame); samples kNoiseGatherSample to kNoiseGatherSample + 2 gather the word's
// bits 0 to 2, one a sample, for that count.
void lfo_sample(opm_t* chip) {
    const int grid = chip->lfo_presc;
    chip->lfo_presc = (uint8_t)((grid + 1) & 7);
    const uint16_t live = lfo_noise_word(chip);
    if (grid == 0) chip->lfo_noise_live = live;
    const int gathered = grid - kNoiseGatherSample;
    if (gathered >= 0 && gathered < 3) {
        const uint8_t bit = (uint8_t)(1u << gathered);
        chip->lfo_noise_bits = (uint8_t)((chip->lfo_noise_bits & ~bit) | (live & bit));
    }
    if (grid == 0) lfo_frame(chip);
}

namespace {

// The LFO over cycles c0..c1 - 1 of frame sample grid: the inputs and the events reaching it, the
// multipliers' bits taken up to each that changes what they take.
__attribute__((noinline)) void lfo_cycles_through(opm_t* chip, int grid, int c0, int c1) {
    bool waiting = false;
    for (int i = 0; i < kInputs; i++) waiting = waiting || chip->lfo_in_wait[i];
    for (int c = waiting ? lfo_next_point(chip, grid, c0, c0) : lfo_event(chip, grid, c0); c < c1;) {
        for (int i = 0; waiting && i < kInputs; i++)
            if (chip->lfo_in_wait[i] && c0 + chip->lfo_in_wait[i] == c) {
                lfo_products(chip, 32 * grid + c);
                lfo_input_seen(chip, i);
            }
        if (c == lfo_event(chip, grid, c)) {
            if (lfo_event_moves(chip, grid, c)) lfo_products(chip, 32 * grid + c);
            lfo_event_at(chip, grid, c);
        }
        c = waiting ? lfo_next_point(chip, grid, c0, c + 1) : lfo_event(chip, grid, c + 1);
    }
    for (int i = 0; waiting && i < kInputs; i++) {
        if (!chip->lfo_in_wait[i]) continue;
        if (c0 + chip->lfo_in_wait[i] <= c1) {
            lfo_products(chip, 32 * grid + c1);
            lfo_input_seen(chip, i);
        } else {
            chip->lfo_in_wait[i] = (uint8_t)(c0 + chip->lfo_in_wait[i] - c1);
        }
    }
}

}  // namespace

// The LFO over cycles c0..c1 - 1 of a sample. Most runs of cycles hold none of its events and no input
// on its way to it, and leave it as it is.
void lfo_cycles(opm_t* chip, int c0, int c1) {
    const int grid = (chip->lfo_presc - 1) & 7;
    uint64_t waiting = 0;
    static_assert(sizeof chip->lfo_in_wait <= sizeof waiting, "the inputs' waits read at once");
    std::memcpy(&waiting, chip->lfo_in_wait, sizeof chip->lfo_in_wait);
    if (waiting || lfo_event(chip, grid, c0) < c1) lfo_cycles_through(chip, grid, c0, c1);
}

// The tremolo delivery (see kAmDeliveryCycle), at frame cycle now.
void lfo_am_deliver(opm_t* chip, int now) {
    lfo_products(chip, now);
    chip->lfo_am = (uint8_t)(am_product(chip) >> 7);
}

// The vibrato delivery (see kLfoPmCycle): its sign is the waveform's as the phase register stands
// after the step's first count, whatever the LFO reset clears for the multipliers (under the noise
// waveform a byte loaded while the reset holds the phase gives it), and is not heard without a depth.
void lfo_pm_deliver(opm_t* chip) {
    lfo_products(chip, kLfoPmCycle);
    const int mag = (int)(chip->pm_acc >> 7);
    const uint8_t neg = chip->pmd && lfo_pm_negative(chip->lfo_in[kInWave], chip->lfo_phase);
    chip->pm_acc = 0;
    if (neg == chip->lfo_pm_neg && mag == chip->lfo_pm_mag) return;
    chip->lfo_pm_neg = neg;
    chip->lfo_pm_mag = (uint8_t)mag;
    for (int ch = 0; ch < OPM_CHANNELS; ch++) update_channel_pm(chip, ch);
}

// The test register: its LFO reset reaches the multipliers some cycles on (see kInputLatency) and
// clears the phase while it holds (see kResetHoldCycle).
void lfo_write_test(opm_t* chip, uint8_t data) {
    lfo_products(chip, lfo_now(chip));
    if ((data ^ chip->test) & 2) {
        lfo_input_write(chip, kInReset, (data >> 1) & 1);
        lfo_input_write(chip, kInResetAm, (data >> 1) & 1);
        lfo_input_write(chip, kInResetTri, (data >> 1) & 1);
    }
    chip->test = data;
    am_product_changed(chip);
}

// A new rate restarts the tick count as the LFO sees it (see kInputLatency).
void lfo_write_rate(opm_t* chip, uint8_t data) {
    lfo_input_write(chip, kInFreq, data);
}

// PMD (bit 7 set) or AMD, which the multipliers take as written.
void lfo_write_depth(opm_t* chip, uint8_t data) {
    lfo_products(chip, lfo_now(chip));
    if (data & 0x80) {
        chip->pmd = data & 0x7F;
    } else {
        chip->amd = data & 0x7F;
        am_product_changed(chip);
    }
}

// The waveform, which the LFO sees some cycles after the write (see kInputLatency), with the CT pins
// in the upper bits.
void lfo_write_wave(opm_t* chip, uint8_t data) {
    lfo_products(chip, lfo_now(chip));
    chip->ct = data >> 6;
    lfo_input_write(chip, kInWave, data & 3);
    am_product_changed(chip);
}

}  // namespace opm

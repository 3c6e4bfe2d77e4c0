// YM2151 noise generator: a 17-bit register stepped at the rate NFRQ sets, whose sign each sample
// gives channel 7's C2 when the noise is on, and whose ring the LFO's noise waveform draws from.
#include "opm_internal.h"
#include "opm_rules.h"

namespace opm {
namespace {

// The noise register leaves reset with its extra bit clear and the ring all ones (the sign pattern of
// the noise recordings).
constexpr uint32_t kNoiseResetState = 0x1FFFE;
// Register bit that gives a noise sample its sign. The sign is picked at cycle 0, after C2 of
// channel 7 has taken its envelope, and the sample joins channel 7's noise sums there.
constexpr int kNoiseSignBit = 11;

// The noise count after a tick that took count: restarted if that equals the period, else one on.
void noise_count(opm_t* chip, uint32_t count) {
    chip->noise_cnt = count == (~chip->noise_reg & 31u) ? 0 : (count + 1) & 31;
}

}  // namespace

// A noise sample of magnitude amp with its sign. A muted one still carries the sign: 0 or -8.
int32_t noise_value(int32_t amp, bool negative) {
    return amp < 0 ? (negative ? -8 : 0) : (negative ? ~amp : amp);
}

// Every half sample the noise counter counts up; when it equals NFRQ's complement it restarts (so a
// new NFRQ below the count takes effect only after a wrap). The noise register is a 16-bit ring that
// circulates every cycle, plus one extra bit. For the half sample after a tick whose count matched the
// period, the extra bit joins the ring with the feedback, and the 17-bit LFSR steps every cycle: 16
// steps per period, and every cycle at NFRQ 31 (`opm_derive noise`). The match is checked every cycle
// against the period as it was one cycle before, so an NFRQ write that ends or starts a match part-way
// through a half sample steps the LFSR for only part of it; the ring is then left rotated against the
// extra bit and the noise jumps to another point of its sequence (the noise and noise_nfrq recordings).
// The tick takes the count for the match; the count itself restarts or counts on later in the half
// sample, at kNoiseCountCycle, by the register as it stands then: counted here at the tick, and
// counted again from the tick's count by an NFRQ write that comes before that cycle.
void noise_cycles(opm_t* chip, int c0, int c1) {
    uint32_t s = chip->noise_lfsr;
    const uint32_t period = ~chip->noise_reg & 31u;
    if ((c0 & 15) && (c1 - 1) >> 4 == c0 >> 4 && chip->noise_match != chip->noise_period &&
        chip->noise_match != period) {
        // No tick and no match: the ring only circulates.
        const uint32_t ring = s >> 1;
        const int k = (c1 - c0) & 15;
        chip->noise_lfsr = (s & 1) | ((((ring >> k) | (ring << (16 - k))) & 0xFFFF) << 1);
        chip->noise_period = period;
        return;
    }
    for (int c = c0; c < c1;) {
        if ((c & 15) == 0) {
            chip->noise_match = chip->noise_cnt;
            noise_count(chip, chip->noise_cnt);
        }
        // Cycles up to the next tick (or the run's end) see one period: the one left by the cycle
        // before for the first, the register's for the rest.
        const int end = ((c | 15) + 1) < c1 ? ((c | 15) + 1) : c1;
        bool step = chip->noise_match == chip->noise_period;
        chip->noise_period = ~chip->noise_reg & 31u;
        for (int first = 1; c < end; first = 0) {
            if (!first) step = chip->noise_match == chip->noise_period;
            // The rest of the stretch after the first cycle all steps or all circulates.
            const int n = first ? 1 : end - c;
            if (step) {
                for (int i = 0; i < n; i++) {
                    const uint32_t bit = ((s ^ (s >> 3)) & 1) ^ 1;
                    s = (bit << 16) | (s >> 1);
                }
            } else {
                const uint32_t ring = s >> 1;
                const int k = n & 15;
                s = (s & 1) | ((((ring >> k) | (ring << (16 - k))) & 0xFFFF) << 1);
            }
            if (c == 0 && chip->noise_pending) {
                chip->noise_negative = (s >> kNoiseSignBit) & 1;
                chip->noise_out[1] = chip->noise_out[0];
                chip->noise_out[0] = noise_value(chip->noise_amp, chip->noise_negative);
                chip->noise_pending = 0;
            }
            c += n;
        }
    }
    chip->noise_lfsr = s;
}

void noise_write(opm_t* chip, uint8_t data) {
    chip->noise_reg = data;
    // Before the count's cycle the count is yet to be made from the tick's (see noise_cycles).
    if ((chip->cycle & 15) && (int)(chip->cycle & 15) <= kNoiseCountCycle)
        noise_count(chip, chip->noise_match);
}

void noise_init(opm_t* chip) {
    chip->noise_lfsr = kNoiseResetState;
    chip->noise_period = 31;
}

}  // namespace opm

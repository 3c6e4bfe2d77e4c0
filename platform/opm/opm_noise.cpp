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

// The register s after n cycles that step the LFSR (step) or only circulate the ring.
uint32_t noise_advance(uint32_t s, bool step, int n) {
    if (step) {
        for (int i = 0; i < n; i++) {
            const uint32_t bit = ((s ^ (s >> 3)) & 1) ^ 1;
            s = (bit << 16) | (s >> 1);
        }
        return s;
    }
    const uint32_t ring = s >> 1;
    const int k = n & 15;
    return (s & 1) | ((((ring >> k) | (ring << (16 - k))) & 0xFFFF) << 1);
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
    for (int c = c0; c < c1;) {
        const int end = ((c | 15) + 1) < c1 ? ((c | 15) + 1) : c1;
        if ((c & 15) == 0) {
            chip->noise_match = chip->noise_cnt;
            noise_count(chip, chip->noise_cnt);
        }
        // The stretch up to the next tick (or the run's end) sees one period: the one left by the cycle
        // before for its first cycle, the register's for the rest.
        const bool step_first = chip->noise_match == chip->noise_period;
        chip->noise_period = ~chip->noise_reg & 31u;
        const bool step_rest = chip->noise_match == chip->noise_period;
        const bool sign_taken = c == 0 && chip->noise_pending;
        if (step_first == step_rest && !sign_taken) {
            s = noise_advance(s, step_rest, end - c);
        } else {
            s = noise_advance(s, step_first, 1);
            if (sign_taken) {
                chip->noise_negative = (s >> kNoiseSignBit) & 1;
                chip->noise_out[1] = chip->noise_out[0];
                chip->noise_out[0] = noise_value(chip->noise_amp, chip->noise_negative);
                chip->noise_pending = 0;
            }
            s = noise_advance(s, step_rest, end - c - 1);
        }
        c = end;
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

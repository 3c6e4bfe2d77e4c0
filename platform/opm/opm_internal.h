// What the YM2151 model's stages share: where in the chip's 32-cycle round each stage works on a
// slot, and the calls the cycle loop (opm.cpp) and the other stages make into each stage.
#pragma once

#include <stdint.h>

#include "opm.h"

namespace opm {

enum { EG_ATTACK = 0, EG_DECAY = 1, EG_SUSTAIN = 2, EG_RELEASE = 3 };

// Each chip cycle every stage works on one slot: the envelope generator on slot (cycle - kEgOffset),
// the phase generator on slot (cycle - kPgOffset) and the operator on slot (cycle - kOpOffset), all
// modulo 32.
constexpr int kEgOffset = 21;
constexpr int kPgOffset = 22;
// The operator takes TL, the envelope and tremolo at its own cycle, so a TL write as late as that
// cycle still shapes the sample's output. Its channel's connection, feedback and AMS reach it later
// (see redo_channel_ops).
constexpr int kOpOffset = 30;
// inc_dirty value of a slot whose DT2 came too late for its coming step, which keeps the old increment.
constexpr uint8_t kIncLate = 2;
// A slot takes DT1, MUL and DT2 for a phase step this many cycles ahead of it; the key code and the
// vibrato it takes at the step (`opm_derive writephase`).
constexpr int kIncLead = 24;
// The envelope generator samples a slot's rate registers this many cycles ahead of its step: at
// the same cycle as the phase generator samples the increment's.
constexpr int kEgRegLead = 23;
// Cycles at which the DAC output pins take a new sample, one per channel.
constexpr int kLatchLeft = 10;
constexpr int kLatchRight = 26;
// Cycles from an operator's output to its joining the mix: the connection (carrier or not) and
// the panning are those in force then, so a write of them can reach an output computed just
// before it. Each side latches its sums as the last slot its pin sample holds joins them (left:
// M2 of channel 6, right: C2 of channel 6), and the pins take the sum latched two latches before.
constexpr int kMixDelay = 40;
constexpr int kLastSlotLeft = 14;
constexpr int kLastSlotRight = 30;
constexpr int kDacDelay = 2;
// A carrier's panning to the right in sl_pan.
constexpr int64_t kPanRight = int64_t{1} << 32;
// Cycles at which each side latches its sums.
constexpr int kSumLatchLeft = (kLastSlotLeft + kOpOffset + kMixDelay) & 31;
constexpr int kSumLatchRight = (kLastSlotRight + kOpOffset + kMixDelay) & 31;

// Fields of a slot's packed rate registers.
enum { EG_AR_SHIFT = 0, EG_D1R_SHIFT = 5, EG_D2R_SHIFT = 10, EG_RR_SHIFT = 15, EG_D1L_SHIFT = 19,
       EG_KS_SHIFT = 23 };

// Bits s0..s1 - 1 of a slot mask.
inline uint32_t slot_range(int s0, int s1) {
    return (uint32_t)(((1ull << s1) - 1) & ~((1ull << s0) - 1));
}

// Calls f(s0, s1) for the n slots from first (modulo 32) on, split where they wrap past slot 31.
template <typename F>
void for_slots(int first, int n, F f) {
    first &= 31;
    if (first + n <= OPM_SLOTS) {
        f(first, first + n);
        return;
    }
    f(first, OPM_SLOTS);
    f(0, first + n - OPM_SLOTS);
}

// The cycle loop (opm.cpp): the tables every stage builds once, and the working through of the
// cycles the chip has been clocked for.
void init_tables();
void catch_up(opm_t* chip);
// Cycles clocked but not yet worked through.
inline uint32_t clocks_due(const opm_t* chip) {
    return chip->due_at_pin - chip->to_pin;
}

// Phase generator (opm_phase.cpp).
void pg_init_tables();
void pg_init(opm_t* chip);
uint8_t slot_ks_code(const opm_t* chip, int slot);
void update_channel_pm(opm_t* chip, int ch);
uint32_t pg_prepare_cycles(opm_t* chip, int c0, int c1);
void pg_steps(opm_t* chip, int s0, int s1);
void pg_finish(opm_t* chip, int slot);

// Envelope generator (opm_envelope.cpp).
void eg_init(opm_t* chip);
void eg_rates_derive(opm_t* chip, int slot);
void set_ks_code(opm_t* chip, int slot);
void eg_key_on_write(opm_t* chip, uint8_t data);
void eg_sample(opm_t* chip);
void eg_cycles(opm_t* chip, int c0, int c1);

// Operator (opm_operator.cpp).
void op_init_tables();
void op_init(opm_t* chip);
void slot_derive(opm_t* chip, int slot);
void channel_derive(opm_t* chip, int ch);
void redo_ops(opm_t* chip, int back, int ch, bool new_am);
void redo_channel_ops(opm_t* chip, int ch);
void op_cycles(opm_t* chip, int c0, int c1);

// LFO (opm_lfo.cpp): at a sample's start, over a run's cycles, its deliveries (at frame cycle now for
// the tremolo's), and the writes of its registers.
void lfo_sample(opm_t* chip);
void lfo_cycles(opm_t* chip, int c0, int c1);
void lfo_pm_deliver(opm_t* chip);
void lfo_am_deliver(opm_t* chip, int now);
void lfo_write_test(opm_t* chip, uint8_t data);
void lfo_write_rate(opm_t* chip, uint8_t data);
void lfo_write_depth(opm_t* chip, uint8_t data);
void lfo_write_wave(opm_t* chip, uint8_t data);

// Noise generator (opm_noise.cpp).
void noise_init(opm_t* chip);
void noise_write(opm_t* chip, uint8_t data);
int32_t noise_value(int32_t amp, bool negative);
void noise_cycles(opm_t* chip, int c0, int c1);

// Mix and DAC (opm_mix.cpp).
int32_t dac_quantise(int32_t v);
void mix_cycles(opm_t* chip, int c0, int c1);
void mix_write(opm_t* chip);

// Timers and bus (opm_bus.cpp). timers_sample counts a sample and sets csm to whether CSM keys every
// slot on in it; bus_posted_reach takes n cycles worked through off every posted write's wait and applies the
// oldest if the chip has reached its clock.
void timers_sample(opm_timers_t* t, uint8_t* csm);
void bus_posted_reach(opm_t* chip, uint32_t n);

}  // namespace opm

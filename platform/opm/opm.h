// YM2151 (OPM) FM synthesiser, clocked one chip cycle per OPM_Clock call.
// The chip works through its 32 operator slots one per cycle, so an output sample for both
// channels is completed every 32 calls.
#pragma once

#include <stdint.h>

enum { OPM_SLOTS = 32, OPM_CHANNELS = 8 };
// Data writes OPM_Post holds before it works the chip through to make room.
enum { OPM_POSTED = 32 };

// Timers A and B with their registers and the status flags their overflows raise: everything the
// status register's flags follow, so that a status read can run them ahead on a copy (OPM_Status).
typedef struct opm_timers_t {
    uint16_t a_reg;  // 0x10, 0x11: NA
    uint8_t b_reg;   // 0x12: NB
    uint8_t ctrl;    // 0x14
    uint16_t a_cnt;
    uint8_t a_load;  // timer A was started: its next count loads NA instead of counting
    uint16_t b_cnt;
    uint8_t b_div;   // samples modulo 16: timer B counts at 0
    uint8_t status;  // bit 1 timer B overflow, bit 0 timer A overflow
} opm_timers_t;

// A data write posted at a clock, waiting for the chip to reach it.
typedef struct opm_posted_t {
    uint32_t wait;  // cycles the chip has yet to work through to reach the write's clock
    uint8_t reg;
    uint8_t data;
} opm_posted_t;

// Whole chip state. Plain data: copying it snapshots the chip.
typedef struct opm_t {
    uint32_t cycle;      // slot cycle 0..31 the chip has worked through to
    // Cycles clocked but not yet worked through (due) are counted down: to_pin is the number of clocks
    // up to and including the next at which a DAC pin takes a new sample, and due is due_at_pin - to_pin.
    uint32_t to_pin;
    uint32_t due_at_pin;

    // Bus interface.
    uint8_t address;  // register selected by the last address write
    uint8_t busy;     // cycles left with the busy flag raised
    // Data writes posted and not yet reached, in order from posted[posted_first] (a ring).
    opm_posted_t posted[OPM_POSTED];
    uint8_t posted_first;
    uint8_t posted_count;

    // Global registers.
    uint8_t test;       // 0x01
    uint8_t noise_reg;  // 0x0F: NE, NFRQ
    uint8_t amd;
    uint8_t pmd;
    uint8_t ct;  // CT1/CT2 output pins

    // Channel registers, and what the operator and the mix derive from them.
    uint8_t ch_rl[OPM_CHANNELS];  // bit 0 left, bit 1 right
    uint8_t ch_fb[OPM_CHANNELS];
    uint8_t ch_con[OPM_CHANNELS];
    uint8_t ch_kc[OPM_CHANNELS];
    uint8_t ch_kf[OPM_CHANNELS];
    uint8_t ch_pms[OPM_CHANNELS];
    uint8_t ch_ams[OPM_CHANNELS];
    int16_t ch_keypos[OPM_CHANNELS];  // KC and KF as a position in 1/64 semitones
    int16_t ch_pm[OPM_CHANNELS];      // vibrato offset of the position
    uint8_t ch_pm_neg[OPM_CHANNELS];  // and the vibrato's sign it came with (also for an offset of 0)

    // Operator registers, indexed by slot (register address & 0x1F: M1, M2, C1, C2 groups of 8).
    uint8_t sl_dt1[OPM_SLOTS];
    uint8_t sl_mul[OPM_SLOTS];
    uint8_t sl_tl[OPM_SLOTS];
    uint8_t sl_amsen[OPM_SLOTS];
    uint8_t sl_dt2[OPM_SLOTS];
    uint32_t sl_rates[OPM_SLOTS];  // KS, AR, D1R, D2R, D1L and RR packed (see eg_field)
    // Derived from the channel's and slot's registers as they are written: the sides a carrier joins
    // (1 for the left plus 1 << 32 for the right, so that one multiply adds an output to both sides'
    // sums; 0 when the slot is no carrier), the outputs that modulate the slot (see slot_derive), and
    // the tremolo shift plus one (0 without tremolo).
    int64_t sl_pan[OPM_SLOTS];
    uint8_t sl_mod[OPM_SLOTS][2];  // entries of op_out summed as the slot's modulation
    uint8_t sl_mod_shift[OPM_SLOTS];
    uint8_t sl_am[OPM_SLOTS];

    // Key state: the last key-on write in flight, the per-slot key bits, CSM key-on, and the key
    // as the envelope generator last saw it.
    uint8_t kon_ch;
    uint8_t kon_bits;
    uint8_t kon_state;  // 0 idle, 1 waiting for the channel's M1 slot, 2 passing its slots
    uint8_t key_csm;    // CSM keys every slot on for one sample
    uint8_t key_reg[OPM_SLOTS];
    uint8_t key_latched[OPM_SLOTS];
    uint32_t eg_marked;  // slots at the end of an attack or a decay, or with key_reg and key_latched apart (bit per slot)

    // Phase generator.
    uint32_t phase[OPM_SLOTS];      // 20-bit phase accumulators
    uint8_t phase_reset[OPM_SLOTS];  // key-on clears the accumulator at the next phase step
    uint32_t inc[OPM_SLOTS];        // phase increment, kept until its inputs change
    int16_t inc_pm[OPM_SLOTS];      // vibrato offset of the increment
    uint8_t inc_dirty[OPM_SLOTS];   // a register the increment depends on was written (2: heard late)
    uint8_t ks_code[OPM_SLOTS];     // key code that key scaling follows (see slot_ks_code)
    uint8_t pg_pending[OPM_SLOTS];  // DT1 and MUL written too late for the slot's coming step (bit 7 set)
    uint32_t pg_marked;             // slots with inc_dirty or phase_reset set (bit per slot; may hold more)

    // Envelope generator.
    uint32_t eg_rates[OPM_SLOTS];  // sl_rates as last sampled for the envelope step
    uint32_t rates_written;        // slots whose sl_rates were written since the last sampling (bit per slot)
    uint8_t eg_state_rates[OPM_SLOTS][4];  // the rate of each state by eg_rates and ks_code (see eg_rates_derive)
    uint8_t eg_rate_top[OPM_SLOTS];        // and the highest of them past the attack
    uint16_t eg_level[OPM_SLOTS];
    uint8_t eg_state[OPM_SLOTS];
    uint8_t eg_decay_start[OPM_SLOTS];  // a decay entered at D1R 0 compares its sustain level next pass
    uint32_t eg_counter;
    uint8_t eg_div;   // samples until the next envelope step (a step every three samples)
    uint8_t eg_step;  // 1 during the samples in which the envelope steps
    uint64_t eg_moving;  // and then the rates whose step moves a level at the counter (bit per rate)

    // Each slot's last two outputs, the latest in op_out[0]: modulation, feedback and the mix read them.
    // The entry after the last slot's is always zero: the source of no modulation.
    int16_t op_out[2][OPM_SLOTS + 1];
    // What each slot's last operator pass took and dropped, so that a write of its channel's
    // connection, feedback or AMS can redo the passes it still reaches: the attenuation before
    // tremolo, the tremolo value, and the output it pushed out of op_out.
    uint16_t op_att_base[OPM_SLOTS];
    uint8_t op_att_am[OPM_SLOTS];
    int16_t op_dropped[OPM_SLOTS];
    // For channel 7's C2 also its noise: noise_floor before its last pass, and the sign the last
    // noise sample took.
    uint8_t noise_floor_before;
    uint8_t noise_negative;

    // Mixing, per DAC channel (left, right). An output joins a side's sums some cycles after the
    // operator made it, by the connection and panning in force then; channel 7's C2 is summed both
    // as FM and as noise, and the noise enable chooses between them just before the latch.
    struct {
        int32_t acc;          // every carrier but channel 7's C2
        int32_t acc_fm7;      // channel 7's C2 as FM
        int32_t acc_noise;    // channel 7's C2 as noise
        uint8_t noise_sel;    // noise enable as sampled for the next latch
        int32_t latched[4];   // quantised sums, by latch count & 3
        uint32_t count;       // latches so far
    } dac[2];
    uint8_t mix_from;  // cycle from which the slots mixing there have yet to join the sums
    int32_t noise_out[2];  // last two noise samples, latest first, for the mixer
    int32_t out_l, out_r;

    // LFO.
    uint8_t lfo_presc;       // sample of the LFO's eight-sample frame, counted from chip reset
    uint32_t lfo_cnt;        // ticks since LFRQ was taken, selecting when the phase steps
    uint8_t lfo_step_count;  // steps since chip reset, numbering them for the extra counts
    uint16_t lfo_phase;      // 9-bit phase register (under the noise waveform the noise's bytes)
    uint8_t lfo_in[5];       // inputs as the LFO sees them, written, and cycles until it sees them
    uint8_t lfo_in_next[5];
    uint8_t lfo_in_wait[5];
    uint8_t lfo_noise_bits;  // noise bits gathered for the noise waveform's next byte
    uint8_t lfo_step;        // a step's counts still to come: 1 plus the waveform its tick saw
    uint16_t lfo_noise_live;  // the noise word of the frame's first sample
    uint8_t pm_invert;       // bit 7 of the phase register as the vibrato product started
    uint32_t am_acc;         // the multipliers' products so far, and the frame cycle they have reached
    uint32_t pm_acc;
    uint16_t lfo_products_to;
    uint8_t lfo_am;          // tremolo, and vibrato magnitude and sign, as delivered
    uint8_t lfo_pm_mag;
    uint8_t lfo_pm_neg;

    // Noise generator: a 16-bit ring shifted every cycle (bits 1..16) plus one extra bit (bit 0).
    uint32_t noise_lfsr;
    uint32_t noise_cnt;     // half samples since the last period ended
    uint32_t noise_match;   // the count the last half-sample tick compared
    uint32_t noise_period;  // NFRQ's complement, as the counter sees it (one cycle late)
    int32_t noise_amp;      // channel 7's noise magnitude waiting for its sign; -1 when muted
    uint8_t noise_pending;  // a noise sample waits to be summed
    uint8_t noise_floor;    // channel 7's C2 envelope level was at the floor in the last sample

    opm_timers_t timers;
} opm_t;

// flags is unused (kept for the interface).
void OPM_Reset(opm_t* chip, uint32_t flags);
// A cycle at which the chip works through the cycles clocked so far (see OPM_Clock).
void OPM_ClockCatchUp(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so);
// One chip cycle. output receives the last completed sample (left, right); sh1, sh2 and so
// receive the serial DAC's sample-hold strobes and data bit. Any pointer may be null. Without the
// serial pins most cycles are only counted: the chip works through them when a DAC pin is due to
// take a sample not yet latched, and before an OPM_Write or OPM_Read.
static inline void OPM_Clock(opm_t* chip, int32_t* output, uint8_t* sh1, uint8_t* sh2, uint8_t* so) {
    if (!(sh1 || sh2 || so) && --chip->to_pin != 0) {
        if (output) {
            output[0] = chip->out_l;
            output[1] = chip->out_r;
        }
        return;
    }
    OPM_ClockCatchUp(chip, output, sh1, sh2, so);
}
// n clocks whose outputs nobody takes: the same as n calls of OPM_Clock with null pointers, counted
// in one step up to each clock at which a DAC pin takes a new sample.
static inline void OPM_ClockMany(opm_t* chip, uint32_t n) {
    while (n) {
        if (n < chip->to_pin) {
            chip->to_pin -= n;
            return;
        }
        n -= chip->to_pin;
        chip->to_pin = 1;
        OPM_Clock(chip, nullptr, nullptr, nullptr, nullptr);
    }
}
// port bit 0 clear: register address; set: register data. The chip first works through the cycles
// clocked so far.
void OPM_Write(opm_t* chip, uint32_t port, uint8_t data);
// Status: bit 7 busy, bit 1 timer B overflow, bit 0 timer A overflow. The chip first works through the
// cycles clocked so far, so its state is that of the clock reached.
uint8_t OPM_Read(opm_t* chip, uint32_t port);
// The bus for a host that lets the chip run in long stretches: the same samples and status as
// OPM_Write and OPM_Read at the same clocks, without working the chip through at each access.
// OPM_Post takes a data write at the chip's current clock and applies it when the chip works through
// to that clock; an address write only selects the register later data writes go to, and takes effect
// at once. The chip's state shows a posted write once the chip has worked through to it.
void OPM_Post(opm_t* chip, uint32_t port, uint8_t data);
// The status at the chip's current clock, from the busy count, the timers run ahead on a copy over
// the cycles not yet worked through and the writes posted in them; the chip itself is left as it is.
uint8_t OPM_Status(const opm_t* chip);

// YM2612 (OPN2) FM synthesiser, clocked one internal chip cycle per OPN2_Clock call.
//
// The chip works through its 24 operator slots one per cycle, so one output sample for both sides
// takes 24 calls (53267 samples a second at the console's clock). Each call gives that cycle's DAC
// level for the left and the right side; the DAC shows the six channels in turn, so a caller that
// wants samples adds up the 24 outputs of a sample period. Those sums are the chip's samples at the
// scale the console mixes them: one channel at full level swings about +-777 around a small offset.
//
// Writes and reads go through the four bus ports: 0 part I address, 1 part I data, 2 part II address,
// 3 part II data. A data write makes the chip busy for a while (bit 7 of the status byte).
#pragma once

#include <stdint.h>

enum {
    OPN2_SLOTS = 24,
    OPN2_CHANNELS = 6,
    // Chip types for OPN2_SetChipType.
    OPN2_TYPE_YM3438 = 0,  // the later discrete chip: a linear DAC, status on every port
    OPN2_TYPE_YM2612 = 1,  // the console's chip: DAC offsets by sign, status only on port 0
    OPN2_MAX_PENDING = 8,  // DT/MUL writes waiting for their slot
};

// A DT/MUL write on its way to its slot.
typedef struct opn2_pending_t {
    uint8_t slot, data, cycle;
} opn2_pending_t;

// Whole chip state. Plain data: copying it snapshots the chip.
typedef struct opn2_t {
    uint32_t cycle;  // 0..23 within the sample

    // Bus interface.
    uint16_t address;  // register selected by the last address write; bit 8: part II
    uint8_t busy;      // cycles left with the busy flag raised
    uint8_t status_latch;  // the last status read on port 0 (YM2612: what ports 1-3 return)
    uint32_t status_age;   // cycles since that read

    // Global registers.
    uint8_t lfo_en, lfo_freq;
    uint16_t timer_a_reg;
    uint8_t timer_b_reg;
    uint8_t mode;  // register 27
    uint8_t dac_en, dac_data;
    uint8_t fnum_latch;     // A4-A6 high byte waiting for its low byte
    uint8_t fnum3_latch;    // AC-AE high byte waiting for its low byte

    // Channel registers.
    uint16_t fnum[OPN2_CHANNELS];
    uint8_t block[OPN2_CHANNELS];
    uint16_t fnum3[3];  // channel 3 special mode: OP1 (A9), OP2 (AA), OP3 (A8)
    uint8_t block3[3];
    // The F-numbers and blocks as the last read of their channel's registers gave them.
    uint16_t fnum_read[OPN2_CHANNELS], fnum3_read[3];
    uint8_t block_read[OPN2_CHANNELS], block3_read[3];
    uint8_t fb[OPN2_CHANNELS], alg[OPN2_CHANNELS];
    uint8_t pan[OPN2_CHANNELS];  // bit 1 left, bit 0 right
    uint8_t pan_read[OPN2_CHANNELS];  // as the last read of the channel's registers gave it
    uint8_t pan_dac[OPN2_CHANNELS];  // as the DAC took it for its next showing
    uint8_t ams[OPN2_CHANNELS], pms[OPN2_CHANNELS];
    uint8_t pms_read[OPN2_CHANNELS];  // as the last read of the channel's registers gave it

    // Operator registers, by slot in processing order: OP1 of channels 1-6, then OP3, OP2, OP4.
    uint8_t dt[OPN2_SLOTS], mul[OPN2_SLOTS], tl[OPN2_SLOTS], ks[OPN2_SLOTS], ar[OPN2_SLOTS];
    uint8_t am_en[OPN2_SLOTS], d1r[OPN2_SLOTS], d2r[OPN2_SLOTS], sl[OPN2_SLOTS], rr[OPN2_SLOTS];
    uint8_t ssg[OPN2_SLOTS];

    // Key state: from register 28 and from CSM, and as the envelope generator last saw it.
    uint8_t key_reg[OPN2_SLOTS];
    uint8_t key_csm[OPN2_SLOTS];
    uint8_t key_latched[OPN2_SLOTS];
    uint8_t csm_keyed[OPN2_SLOTS];  // the slot's last key-on came from the timer
    uint8_t csm_tl[OPN2_SLOTS];     // TL as the timer's last key-on found it

    // Phase generator.
    uint32_t phase[OPN2_SLOTS];  // 20 bits
    uint8_t phase_reset[OPN2_SLOTS];
    uint8_t pg_key[OPN2_SLOTS];
    uint32_t pg_inc[OPN2_SLOTS];  // the increment of each slot's last phase step

    // Envelope generator.
    uint8_t eg_kc[OPN2_SLOTS], eg_ks[OPN2_SLOTS];  // key code and KS as the envelope generator took them
    uint8_t eg_ar[OPN2_SLOTS], eg_d1r[OPN2_SLOTS], eg_d2r[OPN2_SLOTS];  // rates and SL as it took them
    uint8_t eg_rr[OPN2_SLOTS], eg_sl[OPN2_SLOTS];
    uint8_t eg_regs_late[OPN2_SLOTS];  // written after the take for the coming pass: taken after it
    uint16_t eg_level[OPN2_SLOTS];
    uint8_t eg_state[OPN2_SLOTS];
    uint8_t eg_restarted[OPN2_SLOTS];  // the attack under way was started by an SSG-EG restart
    // SSG-EG's stage: the direction, the inversion it shows, whether SSG-EG was on, and the latches
    // of the restart, the phase reset and the hold for the coming pass.
    uint8_t ssg_dir[OPN2_SLOTS], ssg_inv[OPN2_SLOTS], ssg_on[OPN2_SLOTS];
    uint8_t ssg_restart[OPN2_SLOTS], ssg_pgrst[OPN2_SLOTS], ssg_hold[OPN2_SLOTS];
    uint32_t eg_counter;
    uint8_t eg_div;   // samples until the next envelope step
    uint8_t eg_step;  // 1 in the samples in which envelopes step

    // Operator outputs, latest first.
    int16_t op_out[OPN2_SLOTS][2];
    uint16_t op_phase[OPN2_SLOTS];  // phase and attenuation of each slot's last output
    uint16_t op_att[OPN2_SLOTS];
    uint16_t op_base[OPN2_SLOTS];  // its attenuation before the tremolo, as the slot's read gave it
    uint8_t op_am_on[OPN2_SLOTS];  // AM enable as the slot's read gave it
    int16_t ch_out[OPN2_CHANNELS];  // 9-bit channel levels on the DAC
    int16_t fm_hist[OPN2_CHANNELS][4];
    int16_t dac_ops[OPN2_CHANNELS][4];  // the operator outputs the DAC's latch took, OP1, OP3, OP2, OP4
    uint8_t carriers[OPN2_CHANNELS];    // the operators in each channel's sum, bit g for group g
    uint8_t carrier_wait;               // cycles in which an algorithm write may still change them
    int16_t fb_in[OPN2_CHANNELS];       // the sum of OP1's two outputs its last feedback took
    uint32_t sample_no;
    uint8_t key_write, key_write_ch, key_wait;

    // LFO.
    uint8_t lfo_cnt;  // 7-bit position
    uint8_t pm_cnt;   // the position the vibrato follows
    uint8_t lfo_div;  // samples towards the next step
    uint8_t lfo_am;   // the tremolo as latched once a sample for the slots' outputs
    uint8_t tremolo[OPN2_CHANNELS];  // the latched tremolo at each channel's AMS depth

    // Timers.
    uint16_t timer_a_cnt;
    uint8_t timer_b_cnt;
    uint8_t timer_b_div;
    uint8_t status;
    uint8_t csm_load, csm_next;
    opn2_pending_t dtmul[OPN2_MAX_PENDING];
    uint8_t dtmul_n;
} opn2_t;

// Selects what the next OPN2_Reset builds (OPN2_TYPE_YM2612 for the console); it holds for every chip
// in the process.
void OPN2_SetChipType(uint32_t type);
// Power-on state: silent, all registers clear, both pan bits of every channel set.
void OPN2_Reset(opn2_t* chip);
// One internal cycle; buffer receives the cycle's left and right DAC level.
void OPN2_Clock(opn2_t* chip, int16_t* buffer);
// port 0..3 (higher bits ignored).
void OPN2_Write(opn2_t* chip, uint32_t port, uint8_t data);
// Status byte: bit 7 busy, bit 1 timer B overflow, bit 0 timer A overflow.
uint8_t OPN2_Read(opn2_t* chip, uint32_t port);

// YM2612 bus and timers: the four ports' register writes and status reads, the busy flag, the key-on
// register, timers A and B with CSM's key-on of channel 3, and the DT/MUL writes on their way to their
// slot.
#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {
namespace {

// Cycles for which a data write keeps the busy flag raised.
constexpr int kBusyCycles = 32;
// Cycles for which ports 1-3 give back the last port-0 status on the YM2612.
constexpr uint32_t kStatusHold = 300000;

// CSM's key of channel 3's four operators.
void csm_key_channel3(opn2_t* chip, uint8_t on) {
    for (int g = 0; g < 4; g++) chip->key_csm[g * 6 + 2] = on;
}

// A write of register 28 reaching its channel: the key of each of its four operators.
void key_apply(opn2_t* chip, uint8_t data) {
    const int c = data & 3;
    if (c == 3) return;
    const int ch = c + ((data >> 2) & 1) * 3;
    chip->key_reg[G_OP1 * 6 + ch] = (data >> 4) & 1;
    chip->key_reg[G_OP2 * 6 + ch] = (data >> 5) & 1;
    chip->key_reg[G_OP3 * 6 + ch] = (data >> 6) & 1;
    chip->key_reg[G_OP4 * 6 + ch] = (data >> 7) & 1;
}

// The slot a register address of a part names, or -1.
int reg_slot(int part, int reg) {
    if ((reg & 3) == 3) return -1;
    return ((reg >> 2) & 3) * 6 + part * 3 + (reg & 3);
}

// A data write of one of part I's global registers (21-2B).
void write_global(opn2_t* chip, uint8_t reg, uint8_t data) {
    switch (reg) {
        case 0x22: lfo_write(chip, data); break;
        case 0x24: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 3) | (data << 2)); break;
        case 0x25: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 0x3FC) | (data & 3)); break;
        case 0x26: chip->timer_b_reg = data; break;
        case 0x27:
            if ((data & 1) && !(chip->mode & 1)) {
                chip->timer_a_cnt = chip->timer_a_reg;
                chip->csm_load = 1;
                // Starting the timer in CSM mode keys channel 3 from the write on, in the rotation
                // in progress, and again in the next; the timer's own key-ons wait for the sample
                // event. (opn2_measure csmstart)
                if (csm_mode(data) && OPN2_HOLDS(OPN2_RULE_CSM_START_KEYS)) csm_key_channel3(chip, 1);
            }
            if ((data & 2) && !(chip->mode & 2)) chip->timer_b_cnt = chip->timer_b_reg;
            if (data & 0x10) chip->status &= (uint8_t)~1;
            if (data & 0x20) chip->status &= (uint8_t)~2;
            chip->mode = data & 0xCF;
            ch3_mode_reselect(chip);
            break;
        case 0x28:
            // The write reaches its channel's slots at the read of the channel's OP2 (bus_cycle).
            chip->key_write = data;
            chip->key_write_ch = (uint8_t)((data & 3) + ((data >> 2) & 1) * 3);
            chip->key_wait = (data & 3) != 3;
            break;
        case 0x2A: chip->dac_data = data; break;
        case 0x2B: chip->dac_en = data >> 7; break;
        default: break;
    }
}

// A data write of a slot's register (30-9F).
void write_slot(opn2_t* chip, int slot, uint8_t reg, uint8_t data) {
    switch (reg & 0xF0) {
        case 0x30:
            chip->dt[slot] = (data >> 4) & 7;
            chip->mul[slot] = data & 15;
            break;
        case 0x40:
            chip->tl[slot] = data & 0x7F;
            att_reach_back(chip, slot, OPN2_RULE_TL_REACH);
            break;
        case 0x50:
            chip->ks[slot] = data >> 6;
            chip->ar[slot] = data & 31;
            eg_regs_written(chip, slot);
            break;
        case 0x60:
            chip->am_en[slot] = data >> 7;
            chip->d1r[slot] = data & 31;
            eg_regs_written(chip, slot);
            att_reach_back(chip, slot, OPN2_RULE_TL_REACH);
            break;
        case 0x70:
            chip->d2r[slot] = data & 31;
            eg_regs_written(chip, slot);
            break;
        case 0x80:
            chip->sl[slot] = data >> 4;
            chip->rr[slot] = data & 15;
            eg_regs_written(chip, slot);
            break;
        default:
            chip->ssg[slot] = data & 15;
            eg_regs_written(chip, slot);
            att_reach_back(chip, slot, OPN2_RULE_TL_REACH);
            break;
    }
}

// A data write of a channel's register (A0-B6) of a part; c is the channel within the part.
void write_channel(opn2_t* chip, int part, int c, uint8_t reg, uint8_t data) {
    const int ch = part * 3 + c;
    switch (reg & 0xFC) {
        case 0xA0:
            chip->fnum[ch] = (uint16_t)(((chip->fnum_latch & 7) << 8) | data);
            chip->block[ch] = (chip->fnum_latch >> 3) & 7;
            break;
        case 0xA4: chip->fnum_latch = data & 0x3F; break;
        case 0xA8:
            if (part == 0) {
                const int i = c == 1 ? 0 : c == 2 ? 1 : 2;
                chip->fnum3[i] = (uint16_t)(((chip->fnum3_latch & 7) << 8) | data);
                chip->block3[i] = (chip->fnum3_latch >> 3) & 7;
            }
            break;
        case 0xAC:
            if (part == 0) chip->fnum3_latch = data & 0x3F;
            break;
        case 0xB0: {
            const bool fb_changed = ((data >> 3) & 7) != chip->fb[ch], alg_changed = (data & 7) != chip->alg[ch];
            if (alg_changed) chip->carrier_wait = OPN2_SLOTS;
            chip->fb[ch] = (data >> 3) & 7;
            chip->alg[ch] = data & 7;
            if (fb_changed || alg_changed) mod_reach_back(chip, ch);
            break;
        }
        case 0xB4: {
            chip->pan[ch] = data >> 6;
            chip->ams[ch] = (data >> 4) & 3;
            chip->pms[ch] = data & 7;
            tremolo_depths(chip);
            break;
        }
        default: break;
    }
}

// A data write of a part's register (DT/MUL's wait for their slot in OPN2_Write, see bus_cycle).
void write_register(opn2_t* chip, int part, uint8_t reg, uint8_t data) {
    if (reg < 0x30) {
        if (!part) write_global(chip, reg, data);
    } else if (reg < 0xA0) {
        const int slot = reg_slot(part, reg);
        if (slot >= 0) write_slot(chip, slot, reg, data);
    } else if ((reg & 3) != 3) {
        write_channel(chip, part, reg & 3, reg, data);
    }
}

// The bus's work at each cycle: pending DT/MUL writes reach their slot's register at its point of the
// rotation, in the order they were written; the busy flag and the status latch age; a key-on/off
// write reaches its channel at the read of the channel's OP2.
void bus_cycle(opn2_t* chip, int c) {
    for (int i = 0; i < chip->dtmul_n;) {
        const opn2_pending_t w = chip->dtmul[i];
        if (w.cycle != c) {
            i++;
            continue;
        }
        chip->dt[w.slot] = (w.data >> 4) & 7;
        chip->mul[w.slot] = w.data & 15;
        for (int j = i + 1; j < chip->dtmul_n; j++) chip->dtmul[j - 1] = chip->dtmul[j];
        chip->dtmul_n--;
    }
    if (chip->busy) chip->busy--;
    if (chip->status_age < kStatusHold) chip->status_age++;
    if (chip->key_wait && c == (chip->key_write_ch + kKeyCycle) % OPN2_SLOTS) {
        key_apply(chip, chip->key_write);
        chip->key_wait = 0;
    }
}

// The sample event: CSM keys channel 3 when the timer overflowed, and keys it off again otherwise.
void csm_apply(opn2_t* chip) {
    csm_key_channel3(chip, chip->csm_next);
    chip->csm_next = 0;
}

// The start of a sample: timer A counts, timer B every 16 samples; an overflow reloads the timer,
// raises its flag where enabled and, in CSM mode, timer A's keys channel 3 at the next sample event.
void timers_sample(opn2_t* chip) {
    if (chip->csm_load && csm_mode(chip->mode)) chip->csm_next = 1;
    chip->csm_load = 0;
    if (chip->mode & 1) {
        if (++chip->timer_a_cnt >= 1024) {
            chip->timer_a_cnt = chip->timer_a_reg;
            if (chip->mode & 4) chip->status |= 1;
            if (csm_mode(chip->mode)) chip->csm_next = 1;
        }
    }
    chip->timer_b_div = (uint8_t)((chip->timer_b_div + 1) & 15);
    if (chip->timer_b_div == 0 && (chip->mode & 2)) {
        if (++chip->timer_b_cnt == 0) {
            chip->timer_b_cnt = chip->timer_b_reg;
            if (chip->mode & 8) chip->status |= 2;
        }
    }
}

}  // namespace
}  // namespace opn2

void OPN2_Write(opn2_t* chip, uint32_t port, uint8_t data) {
    port &= 3;
    if (!(port & 1)) {
        chip->address = (uint16_t)(data | ((port & 2) << 7));
        return;
    }
    const int part = (chip->address >> 8) & 1;
    const uint8_t reg = (uint8_t)chip->address;
    const int slot = (reg & 0xF0) == 0x30 ? opn2::reg_slot(part, reg) : -1;
    if (slot >= 0 && chip->dtmul_n < OPN2_MAX_PENDING) {
        chip->dtmul[chip->dtmul_n++] = {(uint8_t)slot, data, (uint8_t)((slot + opn2::kRegRead) % OPN2_SLOTS)};
    } else {
        opn2::write_register(chip, part, reg, data);
    }
    chip->busy = opn2::kBusyCycles;
}

uint8_t OPN2_Read(opn2_t* chip, uint32_t port) {
    const uint8_t status = (uint8_t)(chip->status | (chip->busy ? 0x80 : 0));
    if ((port & 3) == 0 || !(opn2::chip_type & OPN2_TYPE_YM2612)) {
        chip->status_latch = status;
        chip->status_age = 0;
        return status;
    }
    return chip->status_age < opn2::kStatusHold ? chip->status_latch : 0;
}

// YM2151 bus side: register writes, applied at once or posted to wait for their clock, status reads
// with the busy flag, and the timers whose overflows the status shows (and whose timer A keys every
// slot on in CSM mode).
#include "opm_internal.h"
#include "opm_tables.h"

namespace opm {
namespace {

// A data write raises the busy flag with the chip's next cycle and holds it for this many cycles (the
// busy reads of timers2: clear when read at the write's own clock, set 4 to 32 clocks after it,
// clear again from 36).
constexpr int kBusyCycles = 32;

}  // namespace

void timers_sample(opm_timers_t* t, uint8_t* csm) {
    *csm = 0;
    if (t->ctrl & 1) {
        // Started, timer A loads NA at its first count and counts from the next (timers2: an
        // overflow 1024 - NA samples after the sample that follows the start).
        if (t->a_load) {
            t->a_load = 0;
            t->a_cnt = t->a_reg;
        } else if (++t->a_cnt >= 1024) {
            t->a_cnt = t->a_reg;
            if (t->ctrl & 4) t->status |= 1;
            // CSM: an overflow keys on every slot for one sample.
            *csm = t->ctrl >> 7;
        }
    }
    t->b_div = (uint8_t)((t->b_div + 1) & 15);
    if (t->b_div == 0 && (t->ctrl & 2)) {
        if (++t->b_cnt >= 256) {
            t->b_cnt = t->b_reg;
            if (t->ctrl & 8) t->status |= 2;
        }
    }
}

namespace {

// The timers' registers; writes of any other register leave the timers alone.
void timers_write(opm_timers_t* t, uint8_t addr, uint8_t data) {
    switch (addr) {
        case 0x10: t->a_reg = (uint16_t)((t->a_reg & 3) | (data << 2)); break;
        case 0x11: t->a_reg = (uint16_t)((t->a_reg & 0x3FC) | (data & 3)); break;
        case 0x12: t->b_reg = data; break;
        case 0x14:
            if ((data & 1) && !(t->ctrl & 1)) t->a_load = 1;
            if ((data & 2) && !(t->ctrl & 2)) t->b_cnt = t->b_reg;
            if (data & 0x10) t->status &= (uint8_t)~1;
            if (data & 0x20) t->status &= (uint8_t)~2;
            t->ctrl = data;
            break;
        default: break;
    }
}

void write_register(opm_t* chip, uint8_t addr, uint8_t data) {
    if (addr < 0x20) {
        switch (addr) {
            case 0x01: lfo_write_test(chip, data); break;
            case 0x08: eg_key_on_write(chip, data); break;
            case 0x0F: noise_write(chip, data); break;
            case 0x10:
            case 0x11:
            case 0x12:
            case 0x14: timers_write(&chip->timers, addr, data); break;
            case 0x18: lfo_write_rate(chip, data); break;
            case 0x19: lfo_write_depth(chip, data); break;
            case 0x1B: lfo_write_wave(chip, data); break;
            default: break;
        }
        return;
    }
    if (addr < 0x40) {
        const int ch = addr & 7;
        for (int g = 0; g < 4; g++) chip->inc_dirty[g * 8 + ch] = 1;
        chip->pg_marked |= 0x01010101u << ch;
        switch (addr & 0x38) {
            case 0x20:
                mix_write(chip);
                chip->ch_rl[ch] = data >> 6;
                chip->ch_fb[ch] = (data >> 3) & 7;
                chip->ch_con[ch] = data & 7;
                break;
            case 0x28:
            case 0x30:
                if (addr < 0x30) chip->ch_kc[ch] = data & 0x7F;
                else chip->ch_kf[ch] = data >> 2;
                chip->ch_keypos[ch] = (int16_t)opm_key_position(chip->ch_kc[ch], chip->ch_kf[ch]);
                for (int g = 0; g < 4; g++) set_ks_code(chip, g * 8 + ch);
                break;
            default:
                chip->ch_pms[ch] = (data >> 4) & 7;
                chip->ch_ams[ch] = data & 3;
                break;
        }
        update_channel_pm(chip, ch);
        channel_derive(chip, ch);
        if ((addr & 0x38) == 0x20 || (addr & 0x38) == 0x38) redo_channel_ops(chip, ch);
        return;
    }
    const int slot = addr & 0x1F;
    // DT1, MUL and DT2 written less than kIncLead cycles before the slot's step miss it: DT1 and MUL
    // wait for the step to pass, and a late DT2 leaves the step the slot's old increment whole.
    const int lead = (slot + kPgOffset - (int)chip->cycle) & 31;
    if ((addr & 0xE0) == 0x40 && lead < kIncLead) {
        chip->pg_pending[slot] = (uint8_t)(0x80 | data);
        chip->pg_marked |= 1u << slot;
        return;
    }
    if ((addr & 0xE0) == 0x40 || (addr & 0xE0) == 0xC0) {
        chip->inc_dirty[slot] = lead < kIncLead ? kIncLate : 1;
        chip->pg_marked |= 1u << slot;
    }
    // The envelope samples the rates again only where they were written.
    auto set_rate = [chip, slot](int shift, unsigned mask, unsigned v) {
        uint32_t& rates = chip->sl_rates[slot];
        rates = (rates & ~(mask << shift)) | ((v & mask) << shift);
        chip->rates_written |= 1u << slot;
    };
    switch (addr & 0xE0) {
        case 0x40:
            chip->sl_dt1[slot] = (data >> 4) & 7;
            chip->sl_mul[slot] = data & 15;
            break;
        case 0x60: chip->sl_tl[slot] = data & 0x7F; break;
        case 0x80:
            set_rate(EG_KS_SHIFT, 3, data >> 6);
            set_rate(EG_AR_SHIFT, 31, data);
            break;
        case 0xA0:
            chip->sl_amsen[slot] = data >> 7;
            slot_derive(chip, slot);
            set_rate(EG_D1R_SHIFT, 31, data);
            break;
        case 0xC0:
            chip->sl_dt2[slot] = data >> 6;
            set_ks_code(chip, slot);
            set_rate(EG_D2R_SHIFT, 31, data);
            break;
        default:
            set_rate(EG_D1L_SHIFT, 15, data >> 4);
            set_rate(EG_RR_SHIFT, 15, data);
            // A decay compares the new sustain level at its next pass.
            chip->eg_marked |= 1u << slot;
            break;
    }
}

// A data write as the chip takes it at its clock: the register, and the busy flag raised.
void data_write(opm_t* chip, uint8_t addr, uint8_t data) {
    write_register(chip, addr, data);
    chip->busy = kBusyCycles + 1;
}

// The status byte with the busy count as it stands.
uint8_t status_byte(uint8_t flags, uint32_t busy) {
    return (uint8_t)(flags | (busy && busy <= kBusyCycles ? 0x80 : 0));
}

}  // namespace

void bus_posted_reach(opm_t* chip, uint32_t n) {
    for (uint32_t k = 0; k < chip->posted_count; k++) chip->posted[(chip->posted_first + k) % OPM_POSTED].wait -= n;
    if (chip->posted[chip->posted_first].wait) return;
    const opm_posted_t w = chip->posted[chip->posted_first];
    chip->posted_first = (uint8_t)((chip->posted_first + 1) % OPM_POSTED);
    chip->posted_count--;
    data_write(chip, w.reg, w.data);
}

}  // namespace opm

void OPM_Write(opm_t* chip, uint32_t port, uint8_t data) {
    opm::catch_up(chip);
    if (port & 1) opm::data_write(chip, chip->address, data);
    else chip->address = data;
}

uint8_t OPM_Read(opm_t* chip, uint32_t port) {
    (void)port;
    opm::catch_up(chip);
    return OPM_Status(chip);
}

void OPM_Post(opm_t* chip, uint32_t port, uint8_t data) {
    if (!(port & 1)) {
        chip->address = data;
        return;
    }
    if (chip->posted_count == OPM_POSTED) opm::catch_up(chip);
    opm_posted_t& w = chip->posted[(chip->posted_first + chip->posted_count) % OPM_POSTED];
    w.wait = opm::clocks_due(chip);
    w.reg = chip->address;
    w.data = data;
    chip->posted_count++;
}

// The cycles not yet worked through hold the starts of the samples at offsets (32 - cycle) & 31,
// 32 more, ... below due, each counting the timers as it begins, and the posted writes at their
// offsets, each applied before a sample that starts at its own offset.
uint8_t OPM_Status(const opm_t* chip) {
    const uint32_t due = opm::clocks_due(chip);
    opm_timers_t timers = chip->timers;
    uint32_t busy = chip->busy > due ? chip->busy - due : 0;
    uint8_t csm;  // the copy keys nothing on
    uint32_t sample = (32 - chip->cycle) & 31;
    for (uint32_t k = 0; k < chip->posted_count; k++) {
        const opm_posted_t& w = chip->posted[(chip->posted_first + k) % OPM_POSTED];
        const uint32_t at = w.wait;
        for (; sample < at; sample += 32) opm::timers_sample(&timers, &csm);
        opm::timers_write(&timers, w.reg, w.data);
        busy = due - at < opm::kBusyCycles + 1 ? opm::kBusyCycles + 1 - (due - at) : 0;
    }
    for (; sample < due; sample += 32) opm::timers_sample(&timers, &csm);
    return opm::status_byte(timers.status, busy);
}

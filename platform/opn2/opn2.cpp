// YM2612 model: the cycle loop that works its stages (opn2_*.cpp) through the chip's cycles. Each
// call is one chip cycle; every stage works on one operator slot per cycle, in the order OP1 of
// channels 1-6, OP3, OP2, OP4, each at its own point of the 24-cycle rotation (opn2_internal.h).
#include <cstring>

#include "opn2_internal.h"
#include "opn2_rules.h"

namespace opn2 {

uint32_t chip_type = OPN2_TYPE_YM2612;

namespace {

// What each cycle of the rotation works on: the slot of the envelope and phase generators' pass, the
// slot whose output the operator computes, the slot at SSG-EG's stage, the slot whose output takes
// its tremolo, the channel whose registers are read, and the channel whose pan the DAC takes (-1:
// none).
struct CycleWork {
    uint8_t pass, op, stage, tremolo, read;
    int8_t pan;
};
constexpr std::array<CycleWork, OPN2_SLOTS> kCycleWork = [] {
    std::array<CycleWork, OPN2_SLOTS> t{};
    constexpr int op_after_pass = kOpLatency - kPgLead;
    for (int c = 0; c < OPN2_SLOTS; c++) {
        const int pos = rotation_pos(c);
        t[c] = {(uint8_t)eg_pass_slot(c), (uint8_t)((c + 2 * OPN2_SLOTS - op_after_pass) % OPN2_SLOTS),
                (uint8_t)eg_pass_slot(c + kEgRegLead),
                (uint8_t)((c + 2 * OPN2_SLOTS - kAmsReach - op_after_pass) % OPN2_SLOTS),
                (uint8_t)((c + 2 * OPN2_SLOTS - kRegRead) % OPN2_CHANNELS),
                (int8_t)(pos % kPanStep == 0 ? kPanOrder[pos / kPanStep] : -1)};
    }
    return t;
}();

// The cycle's read of a channel's registers (its pan, PMS, F-numbers and blocks), and the DAC's take
// of a pan at its point of the rotation.
void channel_read(opn2_t* chip, const CycleWork& w) {
    const int read = w.read;
    chip->pan_read[read] = chip->pan[read];
    chip->pms_read[read] = chip->pms[read];
    chip->fnum_read[read] = chip->fnum[read];
    chip->block_read[read] = chip->block[read];
    if (read == 2) {
        for (int i = 0; i < 3; i++) {
            chip->fnum3_read[i] = chip->fnum3[i];
            chip->block3_read[i] = chip->block3[i];
        }
    }
    if (w.pan >= 0) {
        const int ch = w.pan;
        const bool from_read = chip->pan_read[ch] != chip->pan[ch] && OPN2_HOLDS(OPN2_RULE_PAN_READ);
        chip->pan_dac[ch] = from_read ? chip->pan_read[ch] : chip->pan[ch];
    }
}

}  // namespace

}  // namespace opn2

void OPN2_SetChipType(uint32_t type) {
    opn2::chip_type = type;
}

void OPN2_Reset(opn2_t* chip) {
    opn2::op_init_tables();
    std::memset(chip, 0, sizeof(*chip));
    chip->dac_data = 0x80;
    opn2::eg_reset(chip);
    opn2::mix_reset(chip);
}

void OPN2_Clock(opn2_t* chip, int16_t* buffer) {
    using namespace opn2;
    const int c = (int)chip->cycle;
    bus_cycle(chip, c);
    if (c == 0) {
        chip->sample_no++;
        timers_sample(chip);
    }
    if (c == kSampleEventCycle) {
        csm_apply(chip);
        eg_sample(chip);
    }
    const CycleWork& w = kCycleWork[c];
    channel_read(chip, w);
    if (c >= kSampleEventCycle) vibrato_take(chip, c);
    int fnum, block;
    slot_freq(chip, w.pass, &fnum, &block);
    chip->eg_kc[w.pass] = (uint8_t)key_code(fnum, block);
    eg_clock(chip, w.pass);
    if (chip->eg_regs_late[w.pass]) eg_take_regs(chip, w.pass);
    pg_clock(chip, w.pass, fnum, block);
    op_clock(chip, w.op);
    ssg_stage(chip, w.stage);
    if (c == kAmLatch) tremolo_latch(chip);
    tremolo_take(chip, w.tremolo);
    if (chip->carrier_wait) {
        chip->carrier_wait--;
        carrier_take(chip, c);
    }
    dac_cycle(chip, c, buffer);
    if (c == OPN2_SLOTS - 1) lfo_count(chip);
    chip->cycle = c == OPN2_SLOTS - 1 ? 0 : (uint32_t)c + 1;
}

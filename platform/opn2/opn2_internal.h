// What the YM2612 model's stages share: where in the chip's 24-cycle rotation each stage works on a
// slot and reads its registers, and the calls the cycle loop (opn2.cpp) and the stages make into
// each other.
#pragma once

#include <stdint.h>

#include <array>

#include "opn2.h"

namespace opn2 {

enum { EG_ATTACK = 0, EG_DECAY = 1, EG_SUSTAIN = 2, EG_RELEASE = 3 };
enum { G_OP1 = 0, G_OP3 = 1, G_OP2 = 2, G_OP4 = 3 };

// The chip type OPN2_SetChipType selected (opn2.cpp).
extern uint32_t chip_type;

// Points of the 24-cycle rotation, measured from the recordings' timing (opn2_measure moves).
// The envelope counter and CSM key-on move at this cycle, and the vibrato takes the LFO's position
// from it on (vibrato_take); the LFO itself counts at the end of the sample (lfo_compare).
constexpr int kSampleEventCycle = 18;
// The phase and envelope generators work this many slots ahead of the cycle count...
constexpr int kPgLead = 6;
// ...and the operator computes a slot this many cycles after its phase step.
constexpr int kOpLatency = 13;
// The chip reads a slot's registers, and its channel's, at one point of the pipeline: this many
// cycles after the slot's own number, where the attenuation stage works on the slot's output. So a
// channel's registers come by every six cycles, and each stage goes by what the last read of them
// gave it: the output computed kTlReach cycles before the read takes TL, AM enable, SSG-EG's
// inversion, the feedback and the algorithm from it; the next phase step takes DT and MUL; the
// envelope generator's pass, kEgRegLead cycles later, takes the rates, SL, KS and SSG-EG; the phase
// step a cycle after a read of its channel takes the F-number, the block and PMS; the output's
// tremolo comes from the read six cycles after its own (kAmsReach); a key-on/off write reaches a
// channel's slots at the read of its OP2 (kKeyCycle); the DAC takes a channel's pan from the last read
// before it takes it (kPanOrder). (opn2_measure moves, panread, phaseread, tremolotake)
constexpr int kRegRead = 11;
// The output computed this many cycles before the read still takes what the read gives it.
constexpr int kTlReach = kRegRead - (kOpLatency - kPgLead);
// The envelope generator's pass comes this many cycles after the read, so a rate, SL, KS or SSG-EG
// write landing in the 6 cycles before the pass (or at it) waits for the next one (the write is taken
// at once, or after the pass when it comes that late); the key code is taken at the pass.
// (opn2_measure egregs)
constexpr int kEgRegLead = (2 * OPN2_SLOTS - kPgLead - kRegRead) % OPN2_SLOTS;
// The DAC takes the channels' levels at this cycle and shows each for three cycles from it.
constexpr int kDacLatch = 6;
// The DAC takes the channels' pans four cycles apart from the sample event cycle, in this order, each
// for its next showing of the channel's level, from the last read of the channel's registers; the DAC
// shows the channels in the same order. (opn2_measure moves NAME B4, panread)
constexpr int kPanOrder[OPN2_CHANNELS] = {1, 5, 3, 0, 4, 2};
constexpr int kPanStep = 4;
// The operator's output takes its tremolo, the LFO's as latched at kAmLatch at the depth of its
// channel's AMS, from the read of its channel six cycles after its own, this many cycles after
// op_clock computed it (tremolo_take).
constexpr int kAmsReach = kTlReach + OPN2_CHANNELS;
// The LFO's tremolo is latched for the outputs once a sample, the cycle before the sample event.
// (opn2_measure tremolotake)
constexpr int kAmLatch = kSampleEventCycle - 1;
// A write of the LFO's register from this cycle of the sample on is compared with the divider only
// at the sample's end, after the count (lfo_write). (opn2_measure lfolate)
constexpr int kLfoLateWrite = 22;
// A key-on/off write reaches a channel's slots at the read of its OP2, counted from the channel's number.
constexpr int kKeyCycle = kRegRead + G_OP2 * OPN2_CHANNELS;
// A slot's last phase step was a reset, not an increment.
constexpr uint32_t kNoStep = 0xFFFFFFFFu;

// Each slot's channel and operator group (tables: the rotation asks for them at every cycle).
constexpr std::array<uint8_t, OPN2_SLOTS> kSlotChannel = [] {
    std::array<uint8_t, OPN2_SLOTS> t{};
    for (int s = 0; s < OPN2_SLOTS; s++) t[s] = (uint8_t)(s % OPN2_CHANNELS);
    return t;
}();
constexpr std::array<uint8_t, OPN2_SLOTS> kSlotGroup = [] {
    std::array<uint8_t, OPN2_SLOTS> t{};
    for (int s = 0; s < OPN2_SLOTS; s++) t[s] = (uint8_t)(s / OPN2_CHANNELS);
    return t;
}();
inline int slot_channel(int slot) { return kSlotChannel[slot]; }
inline int slot_group(int slot) { return kSlotGroup[slot]; }

// The cycle of the rotation in which the envelope generator works on a slot.
inline int eg_pass_cycle(int slot) { return (slot + OPN2_SLOTS - kPgLead) % OPN2_SLOTS; }
// And the slot it works on at a cycle.
constexpr int eg_pass_slot(int cycle) { return (cycle + kPgLead) % OPN2_SLOTS; }
// Position of a cycle within the rotation, which starts with OP1 of channel 1 at the sample's event
// cycle.
constexpr int rotation_pos(int cycle) { return (cycle - kSampleEventCycle + 2 * OPN2_SLOTS) % OPN2_SLOTS; }
// The cycle at which op_clock computes a slot's output, and the cycles since the last such one.
inline int slot_op_cycle(int slot) { return (slot + kOpLatency - kPgLead) % OPN2_SLOTS; }
inline int cycles_since(const opn2_t* chip, int cycle) { return ((int)chip->cycle - cycle + OPN2_SLOTS) % OPN2_SLOTS; }

// Mode bits 6-7 = 10: timer A's overflows and its start key channel 3's operators.
inline bool csm_mode(uint8_t mode) { return (mode & 0xC0) == 0x80; }

// The calls between the stages. The stages are compiled as one unit (see CMakeLists.txt) and these
// stay inside it, as they would in one file: the compiler inlines the cycle loop's calls into them.
namespace {

// Phase generator (opn2_phase.cpp).
int key_code(int fnum, int block);
void slot_freq(const opn2_t* chip, int slot, int* fnum, int* block);
void pg_clock(opn2_t* chip, int slot, int fnum, int block);
void ch3_mode_reselect(opn2_t* chip);

// Envelope generator with SSG-EG (opn2_envelope.cpp).
void eg_reset(opn2_t* chip);
void eg_regs_written(opn2_t* chip, int slot);
void eg_take_regs(opn2_t* chip, int slot);
void eg_clock(opn2_t* chip, int slot);
void ssg_stage(opn2_t* chip, int slot);
void eg_sample(opn2_t* chip);

// Operator (opn2_operator.cpp).
void op_init_tables();
void op_clock(opn2_t* chip, int slot);
void att_reach_back(opn2_t* chip, int slot, int rule);
void mod_reach_back(opn2_t* chip, int ch);
void tremolo_take(opn2_t* chip, int slot);

// LFO: its counter, the vibrato and the tremolo latch (opn2_lfo.cpp).
int lfo_pm(const opn2_t* chip, int fnum, int pms);
void lfo_write(opn2_t* chip, uint8_t data);
void lfo_count(opn2_t* chip);
void vibrato_take(opn2_t* chip, int c);
void tremolo_depths(opn2_t* chip);
void tremolo_latch(opn2_t* chip);

// Timers and bus (opn2_bus.cpp).
void bus_cycle(opn2_t* chip, int c);
void timers_sample(opn2_t* chip);
void csm_apply(opn2_t* chip);

// Channel sums and DAC (opn2_mix.cpp).
void mix_reset(opn2_t* chip);
int16_t channel_sum(const opn2_t* chip, int ch);
void relatch(opn2_t* chip, int slot, int op_cycle, int since);
void carrier_take(opn2_t* chip, int c);
void dac_cycle(opn2_t* chip, int c, int16_t* buffer);

}  // namespace
}  // namespace opn2

// YM2612 model. Each call is one chip cycle; every stage works on one operator slot per cycle, in the
// order OP1 of channels 1-6, OP3, OP2, OP4.
#include "opn2.h"
#include "opn2_probe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

enum { EG_ATTACK = 0, EG_DECAY = 1, EG_SUSTAIN = 2, EG_RELEASE = 3 };
enum { G_OP1 = 0, G_OP3 = 1, G_OP2 = 2, G_OP4 = 3 };

uint32_t chip_type = OPN2_TYPE_YM2612;

// Points of the 24-cycle rotation, measured from the recordings' timing (opn2_measure).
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
// at once, or after the pass when it comes that late); the key code is taken at the pass. Judged one
// pass at a time over every recording (the pass given the registers as they stand at the pass
// instead): 2885 passes find one of them changed since the read, 17 change the output and all 17
// follow this; a read one cycle later misses a KS write 6 cycles before the pass (fuzz7), one cycle
// earlier hides writes 7 cycles before it (fuzz12 -17 dB). Taking the key code there too loses a
// little (fuzz10, fuzz7).
constexpr int kEgRegLead = (2 * OPN2_SLOTS - kPgLead - kRegRead) % OPN2_SLOTS;
constexpr int kBusyCycles = 32;
// Channel sums reach the DAC one sample after their OP4, odd-numbered channels (2, 4, 6) one more.
constexpr uint32_t kFmDelay[OPN2_CHANNELS] = {1, 2, 1, 2, 1, 2};
// The DAC takes the channels' levels at this cycle and shows each for three cycles from it.
constexpr int kDacLatch = 6;
// An operator's output joins its channel's sum this many cycles after the operator computed it (see
// carrier_take).
constexpr int kCarrierLag = 16;
// The DAC takes the channels' pans four cycles apart from the sample event cycle, in this order, each
// for its next showing of the channel's level, from the last read of the channel's registers; the DAC
// shows the channels in the same order. Measured from the pan writes of the fuzz recordings at every
// point of the rotation (each channel's write is seen a sample later once it comes after its read) and
// the DAC recording's pan changes.
constexpr int kPanOrder[OPN2_CHANNELS] = {1, 5, 3, 0, 4, 2};
constexpr int kPanStep = 4;
// The operator's output takes its tremolo, the LFO's as latched at kAmLatch at the depth of its
// channel's AMS, from the read of its channel six cycles after its own, this many cycles after
// op_clock computed it (tremolo_take).
constexpr int kAmsReach = kTlReach + OPN2_CHANNELS;
// The LFO's tremolo is latched for the outputs once a sample, the cycle before the sample event.
// (opn2_measure tremolotake)
constexpr int kAmLatch = kSampleEventCycle - 1;
// A key-on/off write reaches a channel's slots at the read of its OP2, counted from the channel's number.
constexpr int kKeyCycle = kRegRead + G_OP2 * OPN2_CHANNELS;
// Cycles for which ports 1-3 give back the last port-0 status on the YM2612.
constexpr uint32_t kStatusHold = 300000;
// A slot's last phase step was a reset, not an increment.
constexpr uint32_t kNoStep = 0xFFFFFFFFu;

uint16_t logsin_rom[256];
uint16_t exp_rom[256];
bool tables_ready = false;

// Detune in phase-increment units by DT & 3 and key code.
constexpr uint8_t dt_tab[4][32] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
    {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
    {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope increments by rate & 3 and the step counter's low three bits.
constexpr uint8_t eg_pattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// From rate 48 on a slot steps at every envelope step, by 1, 2 or 4 (rates 48-51, 52-55, 56-59),
// doubled where this table, indexed by rate & 3 and the step counter's low three bits, has a 1.
constexpr uint8_t eg_fast_extra[4][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 0, 0, 1, 0, 0, 0},
    {1, 0, 1, 0, 1, 0, 1, 0},
    {1, 1, 1, 0, 1, 1, 1, 0},
};

// Samples per LFO step by frequency setting.
constexpr uint8_t lfo_period[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// Tremolo depth: right shift of the LFO's 0..126 by AMS.
constexpr uint8_t am_shift[4] = {8, 3, 1, 0};
// Vibrato: the offset added to twice the F-number is built from the F-number's top seven bits t as
// one of t/4, t/2, 3t/4, t, 5t/4, 3t/2 (each term truncated), selected by PMS and the position within
// the LFO's quarter wave, then shifted right by PMS. Measured from the vibrato recordings in full
// (opn2_measure increments lfo_pm).
constexpr uint8_t pm_level[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 2, 2, 3, 3},
    {0, 0, 1, 2, 2, 2, 3, 4}, {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 2, 3, 4, 4, 5, 6}, {0, 0, 2, 3, 4, 4, 5, 6},
};
constexpr uint8_t pm_shift[8] = {0, 2, 2, 2, 2, 2, 1, 0};

void init_tables() {
    if (tables_ready) return;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 256; i++) {
        double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        logsin_rom[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
        exp_rom[i] = (uint16_t)std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0);
    }
    tables_ready = true;
}

// Each slot's channel and operator group (a table: the rotation asks for them at every cycle).
constexpr std::array<uint8_t, OPN2_SLOTS> kSlotChannel = [] {
    std::array<uint8_t, OPN2_SLOTS> t{};
    for (int s = 0; s < OPN2_SLOTS; s++) t[s] = (uint8_t)(s % OPN2_CHANNELS);
    return t;
}();
int slot_channel(int slot) { return kSlotChannel[slot]; }

// Mode bits 6-7 = 10: timer A's overflows and its start key channel 3's operators.
bool csm_mode(uint8_t mode) { return (mode & 0xC0) == 0x80; }

void csm_key_channel3(opn2_t* chip, uint8_t on) {
    for (int g = 0; g < 4; g++) chip->key_csm[g * 6 + 2] = on;
}
// The cycle of the rotation in which the envelope generator works on a slot.
int eg_pass_cycle(int slot) { return (slot + OPN2_SLOTS - kPgLead) % OPN2_SLOTS; }
// And the slot it works on at a cycle.
constexpr int eg_pass_slot(int cycle) { return (cycle + kPgLead) % OPN2_SLOTS; }
constexpr std::array<uint8_t, OPN2_SLOTS> kSlotGroup = [] {
    std::array<uint8_t, OPN2_SLOTS> t{};
    for (int s = 0; s < OPN2_SLOTS; s++) t[s] = (uint8_t)(s / OPN2_CHANNELS);
    return t;
}();
int slot_group(int slot) { return kSlotGroup[slot]; }

// Key code: block and the two bits that split the F-number range.
int key_code(int fnum, int block) {
    const int f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
    const int n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
    return (block << 2) | (f11 << 1) | n3;
}

// A channel register as the phase step takes it: from the last read of the channel's registers, a
// cycle before the step, so that a write in the step's own cycle waits for the next one (the fuzz
// recordings' F-number writes at every point of the rotation agree on it). (opn2_measure phaseread)
int phase_read(int read, int now) {
    return read != now && !OPN2_HOLDS(OPN2_RULE_PHASE_READ) ? now : read;
}

// The F-number and block a slot plays, as the phase step takes them: channel 3's OP1-OP3 have their
// own in the special modes.
void slot_freq(const opn2_t* chip, int slot, int* fnum, int* block) {
    const int ch = slot_channel(slot), g = slot_group(slot);
    if (ch == 2 && (chip->mode & 0xC0) && g != G_OP4) {
        const int i = g == G_OP1 ? 0 : g == G_OP2 ? 1 : 2;
        *fnum = phase_read(chip->fnum3_read[i], chip->fnum3[i]);
        *block = phase_read(chip->block3_read[i], chip->block3[i]);
    } else {
        *fnum = phase_read(chip->fnum_read[ch], chip->fnum[ch]);
        *block = phase_read(chip->block_read[ch], chip->block[ch]);
    }
}

// Vibrato offset in half F-number units.
int lfo_pm(const opn2_t* chip, int fnum, int pms) {
    if (!pms) return 0;
    const int step = chip->pm_cnt >> 2;  // 32 steps a period
    int q = step & 7;
    if (step & 8) q = 7 - q;
    const int t = fnum >> 4;
    int v;
    switch (pm_level[pms][q]) {
        case 0: v = 0; break;
        case 1: v = t >> 2; break;
        case 2: v = t >> 1; break;
        case 3: v = (t >> 1) + (t >> 2); break;
        case 4: v = t; break;
        case 5: v = t + (t >> 2); break;
        default: v = t + (t >> 1); break;
    }
    v >>= pm_shift[pms];
    return (step & 16) ? -v : v;
}

// Tremolo: the LFO's position folded into a triangle, 0..126.
uint8_t lfo_tremolo(const opn2_t* chip) {
    const int am = (chip->lfo_cnt & 0x40) ? (chip->lfo_cnt & 0x3F) : (0x3F - (chip->lfo_cnt & 0x3F));
    return (uint8_t)(am << 1);
}

// The phase increment of a slot playing the F-number and block with key code kc.
uint32_t increment_of(const opn2_t* chip, int slot, int fnum, int block, int kc) {
    const int ch = slot_channel(slot);
    const int pms = phase_read(chip->pms_read[ch], chip->pms[ch]);
    const int f = ((fnum << 1) + lfo_pm(chip, fnum, pms)) & 0xFFF;
    uint32_t inc = ((uint32_t)f << block) >> 2;
    const int dt = chip->dt[slot];
    const uint32_t d = dt_tab[dt & 3][kc];
    inc = (dt & 4) ? inc - d : inc + d;
    inc &= 0x1FFFF;
    const int mul = chip->mul[slot];
    inc = mul ? inc * (uint32_t)mul : inc >> 1;
    return inc & 0xFFFFF;
}

uint32_t phase_increment(const opn2_t* chip, int slot) {
    int fnum, block;
    slot_freq(chip, slot, &fnum, &block);
    return increment_of(chip, slot, fnum, block, key_code(fnum, block));
}

int eg_rate(const opn2_t* chip, int slot, int r) {
    if (r == 0) return 0;
    const int rate = r * 2 + (chip->eg_kc[slot] >> (3 - chip->eg_ks[slot]));
    return rate > 63 ? 63 : rate;
}

void eg_take_regs(opn2_t* chip, int slot) {
    chip->eg_ks[slot] = chip->ks[slot];
    chip->eg_ar[slot] = chip->ar[slot];
    chip->eg_d1r[slot] = chip->d1r[slot];
    chip->eg_d2r[slot] = chip->d2r[slot];
    chip->eg_rr[slot] = chip->rr[slot];
    chip->eg_sl[slot] = chip->sl[slot];
    chip->eg_regs_late[slot] = 0;
}

// A write to a slot's rates, SL, KS or SSG-EG.
void eg_regs_written(opn2_t* chip, int slot) {
    if ((eg_pass_cycle(slot) - (int)chip->cycle + OPN2_SLOTS) % OPN2_SLOTS < kEgRegLead)
        chip->eg_regs_late[slot] = 1;
    else
        eg_take_regs(chip, slot);
}

int eg_increment(const opn2_t* chip, int rate) {
    const uint32_t cnt = chip->eg_counter;
    if (rate == 0) return 0;
    if (rate < 48) {
        const int shift = 11 - (rate >> 2);
        if (cnt & ((1u << shift) - 1)) return 0;
        return eg_pattern[rate & 3][(cnt >> shift) & 7];
    }
    if (rate >= 60) return 8;
    return (1 + eg_fast_extra[rate & 3][cnt & 7]) << ((rate >> 2) - 12);
}

// The envelope level as the attenuation stage shows it: mirrored about the midpoint where SSG-EG's
// stage says so (ssg_stage), with TL added.
//
// Channel 3's operators take TL once for each of: the chip not in CSM mode, and the slot's last key-on
// having come from the timer (the CSM recording: operators keyed by register 28 while CSM runs sound
// without TL until the timer keys them, and operators the timer keyed sound with TL twice once CSM is
// switched off, again once when it is back). The timer's share is the TL the slot had when the timer
// last keyed it: TLs written to all four operators just after a key-on in CSM mode are heard only from
// the next timer key-on (the CSM recording's last segment; each operator's write taken at once alone,
// the others latched, adds 43 % to 141 % to the script's error).
inline int slot_attenuation(const opn2_t* chip, int slot) {
    int att = chip->eg_level[slot];
    if (chip->ssg_inv[slot]) att = (0x200 - att) & 0x3FF;
    const int tl = chip->tl[slot] << 3;
    if (slot_channel(slot) != 2) {
        att += tl;
    } else {
        if (!csm_mode(chip->mode)) att += tl;
        if (chip->csm_keyed[slot]) att += chip->csm_tl[slot] << 3;
    }
    return att;
}

// The tremolo an output takes at the read kAmsReach cycles after op_clock: the LFO's tremolo as
// latched, at the depth of the channel's AMS, where AM was on at the slot's own read.
inline int slot_tremolo(const opn2_t* chip, int slot, bool am_on) {
    return am_on ? chip->tremolo[slot_channel(slot)] : 0;
}

inline int total_attenuation(int base, int tremolo) { return std::min(base + tremolo, 0x3FF); }

void att_reach_back(opn2_t* chip, int slot, int reach);

// SSG-EG's stage for a slot, at the read of its registers (kRegRead), where the attenuation stage
// shows the level the slot's last pass left: from that level, the register as the read gives it and
// the key as the last pass latched it, it turns the direction over, and latches for the coming pass
// the restart, the phase reset and the hold. Once past the midpoint with the key on, shapes without
// the hold bit restart, 8 and C reset the phase too, A and E turn the direction over at every such
// stage (in a slow attack that starts past the midpoint, at every pass until the level is below it),
// B and F set it; B and D, the shapes that hold at their loud end, keep the level where it is. The
// inversion shown is the direction turned over by the attack bit, only while the key is on; a key-off
// clears the direction. (opn2_measure ssgturn, ssgset, ssgkeyoff, ssgkeyed, ssgshown, ssgrestart,
// ssgphase, ssghold)
void ssg_stage(opn2_t* chip, int slot) {
    const int s = chip->ssg[slot];
    if (!(s & 8) && !chip->ssg_on[slot]) return;  // off, and so left at rest by the last stage
    const bool on = s & 8, kon = chip->key_latched[slot];
    const bool past = on && kon && chip->eg_level[slot] >= 0x200;
    uint8_t dir = on ? chip->ssg_dir[slot] : 0;
    if (past && (s & 3) == 2 && OPN2_HOLDS(OPN2_RULE_SSG_TURN)) dir ^= 1;
    if (past && (s & 3) == 3 && !dir && OPN2_HOLDS(OPN2_RULE_SSG_SET)) dir = 1;
    if (dir && !kon && OPN2_HOLDS(OPN2_RULE_SSG_KEY_OFF_CLEARS)) dir = 0;
    chip->ssg_dir[slot] = dir;
    chip->ssg_on[slot] = on;
    chip->ssg_restart[slot] = past && !(s & 1) && OPN2_HOLDS(OPN2_RULE_SSG_RESTART);
    chip->ssg_pgrst[slot] = past && !(s & 3) && OPN2_HOLDS(OPN2_RULE_SSG_PHASE_RESET);
    chip->ssg_hold[slot] = on && kon && ((s & 7) == 3 || (s & 7) == 5);
    uint8_t inv = on && (dir ^ ((s >> 2) & 1));
    if (inv && !kon && OPN2_HOLDS(OPN2_RULE_SSG_SHOWN_KEYED)) inv = 0;
    if (inv != chip->ssg_inv[slot]) {
        chip->ssg_inv[slot] = inv;
        if (OPN2_HOLDS(OPN2_RULE_SSG_SHOWN_AT_STAGE)) att_reach_back(chip, slot, kTlReach);
    }
}

// The rate of a pass: the attack's for a key-on or restart, else the state's.
int eg_pass_rate(const opn2_t* chip, int slot, int state) {
    switch (state) {
        case EG_ATTACK: return eg_rate(chip, slot, chip->eg_ar[slot]);
        case EG_DECAY: return eg_rate(chip, slot, chip->eg_d1r[slot]);
        case EG_SUSTAIN: return eg_rate(chip, slot, chip->eg_d2r[slot]);
        default: return eg_rate(chip, slot, chip->eg_rr[slot] * 2 + 1);
    }
}

// Whether the compare with SL that may end the decay at once waits for the decay's first pass when
// the attack has just ended at level 0.
bool attack_end_waits(const opn2_t* chip, int slot) {
    return (chip->eg_d1r[slot] == 0 && OPN2_HOLDS(OPN2_RULE_D1R0_END_WAITS)) ||
           (chip->eg_restarted[slot] && OPN2_HOLDS(OPN2_RULE_RESTART_END_WAITS));
}

// A pass of the envelope generator: the key edge or SSG-EG restart, the state's step and the end of
// the envelope. A key-on, or a restart while the key stays on, starts the attack (at rate 62 or more
// at level 0); the pass that starts it steps only an attack already under way. The attack steps only
// while the key is on, and ends in the pass after the level reached 0. The decay ends when the
// level's top six bits equal SL followed by a zero bit (the lower half of SL's band), not once the
// level passes SL. A key-off keeps an inverted SSG-EG level as the level from then on. (opn2_measure
// attackkeyed, startnostep, keyoffinv)
//
// The envelope's end: outside the attack, a level at its bottom (SSG-EG on: past the midpoint; off:
// its top six bits set) sends the slot to the release at the top level, unless a key-on or restart
// comes in the pass or the shape holds at its loud end. Under SSG-EG the decay, sustain and release
// step four times as far, and not past the midpoint. (opn2_measure egendssg, egend)
//
// The attack's end compares SL in the same pass only after a key-on's attack at D1R other than 0; at
// D1R 0 (the YM2151 shows the same) and after a restart's, the compare comes in the decay's first pass
// (which does not step). (opn2_measure d1r0end, restartend)
void eg_clock(opn2_t* chip, int slot) {
    const uint8_t nkon = chip->key_reg[slot] | chip->key_csm[slot];
    const uint8_t okon = chip->key_latched[slot];
    const int state = chip->eg_state[slot];
    const bool kon_event = okon ? chip->ssg_restart[slot] : nkon;
    int level = chip->eg_level[slot];
    if (chip->ssg_pgrst[slot]) chip->phase_reset[slot] = 1;
    if (okon && !nkon && chip->ssg_inv[slot] && OPN2_HOLDS(OPN2_RULE_KEY_OFF_INVERTED))
        level = (0x200 - level) & 0x3FF;
    const int rate = eg_pass_rate(chip, slot, kon_event ? EG_ATTACK : state);
    const int inc = chip->eg_step ? eg_increment(chip, rate) : 0;
    chip->eg_rate_used[slot] = (uint8_t)rate;
    int next = state, add = 0;
    if (kon_event) {
        next = EG_ATTACK;
        chip->eg_restarted[slot] = okon;
        if (rate >= 62)
            level = 0;
        else if (nkon && (state == EG_ATTACK || (inc && !OPN2_HOLDS(OPN2_RULE_START_NO_STEP))))
            add = ((~level) * inc) >> 4;
    } else {
        const bool ssg_on = chip->ssg_on[slot];
        const bool bottom = ssg_on ? level >= 0x200 : (level & 0x3F0) == 0x3F0;
        const int sl = chip->eg_sl[slot] == 15 ? 31 : chip->eg_sl[slot];
        const bool at_sl = (level >> 4) == (sl << 1);
        const int decay_inc = bottom ? 0 : ssg_on ? inc * 4 : inc;
        switch (state) {
            case EG_ATTACK:
                if (level == 0) {
                    next = at_sl && !attack_end_waits(chip, slot) ? EG_SUSTAIN : EG_DECAY;
                } else if (rate < 62 && (nkon || (inc && !OPN2_HOLDS(OPN2_RULE_ATTACK_KEYED)))) {
                    add = ((~level) * inc) >> 4;
                }
                break;
            case EG_DECAY:
                if (at_sl)
                    next = EG_SUSTAIN;
                else
                    add = decay_inc;
                break;
            default: add = decay_inc; break;
        }
        if (!nkon) next = EG_RELEASE;
        if (bottom && state != EG_ATTACK && (next != EG_RELEASE || level != 0x3FF) &&
            !(chip->ssg_hold[slot] && OPN2_HOLDS(OPN2_RULE_SSG_HOLD)) &&
            OPN2_HOLDS(ssg_on ? OPN2_RULE_EG_END_SSG : OPN2_RULE_EG_END)) {
            next = EG_RELEASE;
            level = 0x3FF;
        }
    }
    level = std::clamp(level + add, 0, 0x3FF);
    if (chip->key_csm[slot]) {
        chip->csm_keyed[slot] = 1;
        chip->csm_tl[slot] = chip->tl[slot];
    } else if (nkon && !okon) {
        chip->csm_keyed[slot] = 0;
    }
    chip->key_latched[slot] = nkon;
    chip->eg_level[slot] = (uint16_t)level;
    chip->eg_state[slot] = (uint8_t)next;
}

// The phase generator's step of a slot playing the F-number and block, whose key code the envelope
// generator's pass has just taken.
void pg_clock(opn2_t* chip, int slot, int fnum, int block) {
    const uint8_t key = chip->key_reg[slot] | chip->key_csm[slot];
    if (key && !chip->pg_key[slot]) chip->phase_reset[slot] = 1;
    chip->pg_key[slot] = key;
    if (chip->phase_reset[slot]) {
        chip->phase[slot] = 0;
        chip->pg_inc[slot] = kNoStep;
        chip->phase_reset[slot] = 0;
    } else {
        chip->pg_inc[slot] = increment_of(chip, slot, fnum, block, chip->eg_kc[slot]);
        chip->phase[slot] = (chip->phase[slot] + chip->pg_inc[slot]) & 0xFFFFF;
    }
}

// Position of a cycle within the rotation, which starts with OP1 of channel 1 at the sample's event
// cycle.
constexpr int rotation_pos(int cycle) { return (cycle - kSampleEventCycle + 2 * OPN2_SLOTS) % OPN2_SLOTS; }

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

// A write to the mode register selects channel 3's frequencies for the whole rotation in progress:
// OP1-OP3 slots that already stepped in it step again with the new selection. (The channel-3 mode
// recording switches the mode eight times at cycle 0, with OP1 stepped four cycles before the write
// and OP3/OP2 after it; all three follow the new mode from that rotation, the phases show.)
void ch3_mode_reselect(opn2_t* chip) {
    const int now = rotation_pos((int)chip->cycle);
    for (int g = G_OP1; g <= G_OP2; g++) {
        const int slot = g * 6 + 2;
        if (chip->pg_inc[slot] == kNoStep || rotation_pos(slot - kPgLead) >= now) continue;
        const uint32_t inc = phase_increment(chip, slot);
        chip->phase[slot] = (chip->phase[slot] - chip->pg_inc[slot] + inc) & 0xFFFFF;
        chip->pg_inc[slot] = inc;
    }
}

int16_t op_calc(uint32_t phase, int mod, int att) {
    const uint32_t p = (phase + (uint32_t)mod) & 0x3FF;
    uint32_t idx = p & 0xFF;
    if (p & 0x100) idx ^= 0xFF;
    int level = logsin_rom[idx] + (att << 2);
    if (level > 0x1FFF) level = 0x1FFF;
    const int out = ((exp_rom[(level & 0xFF) ^ 0xFF] | 0x400) << 2) >> (level >> 8);
    return (int16_t)((p & 0x200) ? -out : out);
}

// Each algorithm's carriers, bit g for operator group g (OP1, OP3, OP2, OP4).
constexpr uint8_t kCarriers[8] = {0x8, 0x8, 0x8, 0x8, 0xC, 0xE, 0xE, 0xF};

// OP1's modulation from the sum of its last two outputs that its feedback took.
int feedback_mod(const opn2_t* chip, int ch) {
    return chip->fb[ch] ? chip->fb_in[ch] >> (10 - chip->fb[ch]) : 0;
}

// The cycle at which op_clock computes a slot's output, and the cycles since the last such one.
int slot_op_cycle(int slot) { return (slot + kOpLatency - kPgLead) % OPN2_SLOTS; }

int cycles_since(const opn2_t* chip, int cycle) { return ((int)chip->cycle - cycle + OPN2_SLOTS) % OPN2_SLOTS; }

// The modulation a slot's operator takes: OP1 its feedback, the others the outputs of their channel's
// operators that the algorithm routes to them. (Inline, as slot_attenuation: op_clock's every cycle
// shares it with the writes that reach back.)
inline int op_mod(const opn2_t* chip, int slot) {
    const int ch = slot_channel(slot);
    const int alg = chip->alg[ch];
    const int16_t* op1 = chip->op_out[ch];
    const int16_t* op3 = chip->op_out[6 + ch];
    const int16_t* op2 = chip->op_out[12 + ch];
    int mod = 0;
    switch (slot_group(slot)) {
        case G_OP1:
            mod = feedback_mod(chip, ch);
            break;
        case G_OP3:
            if (alg == 1 || alg == 5) mod += op1[1];
            if (alg <= 2) mod += op2[0];
            mod >>= 1;
            break;
        case G_OP2:
            if (alg == 0 || (alg >= 3 && alg <= 6)) mod = op1[0] >> 1;
            break;
        default:
            if (alg == 2 || alg == 5) mod += op1[0];
            if (alg == 3) mod += op2[1];
            if (alg <= 4) mod += op3[0];
            mod >>= 1;
            break;
    }
    return mod;
}

void op_clock(opn2_t* chip, int slot) {
    if (slot_group(slot) == G_OP1) {
        const int16_t* op1 = chip->op_out[slot];
        chip->fb_in[slot_channel(slot)] = (int16_t)(op1[0] + op1[1]);
    }
    const int mod = op_mod(chip, slot);
    const uint32_t ph = chip->phase[slot];
    chip->op_base[slot] = (uint16_t)slot_attenuation(chip, slot);
    chip->op_am_on[slot] = chip->am_en[slot];
    const int att = total_attenuation(chip->op_base[slot], slot_tremolo(chip, slot, chip->am_en[slot]));
    const int16_t out = op_calc(ph >> 10, mod, att);
    chip->op_phase[slot] = (uint16_t)(((ph >> 10) + (uint32_t)mod) & 0x3FF);
    chip->op_att[slot] = (uint16_t)att;
    chip->op_out[slot][1] = chip->op_out[slot][0];
    chip->op_out[slot][0] = out;
}

// A channel's carriers, each as a 9-bit value, the sum saturating at every addition, in the order
// OP1, OP3, OP2, OP4: the outputs the DAC's latch took, those that carrier_take made carriers.
int16_t channel_sum(const opn2_t* chip, int ch) {
    int acc = 0;
    for (int g = 0; g < 4; g++) {
        if (!(chip->carriers[ch] & (1 << g))) continue;
        acc += chip->dac_ops[ch][g] >> 5;
        if (acc > 255) acc = 255;
        if (acc < -256) acc = -256;
    }
    return (int16_t)acc;
}

// A write that reaches back to a slot's output computed since cycles ago at op_cycle: if the DAC's
// latch took that output in between (in this sample: no reach goes past its end from the latch), it
// takes it again, and the sample's sum of its channel.
void relatch(opn2_t* chip, int slot, int op_cycle, int since) {
    if ((kDacLatch - op_cycle + OPN2_SLOTS) % OPN2_SLOTS >= since) return;
    const int ch = slot_channel(slot);
    chip->dac_ops[ch][slot_group(slot)] = chip->op_out[slot][0];
    chip->fm_hist[ch][chip->sample_no & 3] = channel_sum(chip, ch);
}

// A slot's last output worked out again from its phase at another attenuation.
void output_again(opn2_t* chip, int slot, int att) {
    chip->op_att[slot] = (uint16_t)att;
    chip->op_out[slot][0] = op_calc(chip->op_phase[slot], 0, att);
}

// A write to TL, AM enable, SSG-EG's inversion, the feedback or the algorithm reaches the operator's
// output up to kTlReach cycles after op_clock computed it: the attenuation stage comes that much after
// the phase stage. The output is worked out again from the phase it was computed at, and the DAC's
// latch too if it took the channel in between. Measured from the TL writes of the fuzz recordings at
// every point of the rotation, each moved a cycle at a time (opn2_measure moves: writes 1-4 cycles
// after the slot's op_clock reach it, writes 5 cycles after do not), and the channel-3 mode
// recording's TL writes at cycle 0. Judged one write at a time over every recording: 505 TL writes
// land 1-4 cycles after their slot's op_clock, 45 of them change the output, 44 follow this; of 1029
// AM-enable and AMS writes (per slot) landing there, 11 change the output, 10 follow this. The two
// against (fuzz8, 360 and 1152 units of error energy) come in stretches already wrong. An AM-enable
// write reaching further than TL loses on fuzz14-17.
void att_reach_back(opn2_t* chip, int slot, int reach) {
    const int op_cycle = slot_op_cycle(slot), since = cycles_since(chip, op_cycle);
    if (since < 1 || since > reach) return;
    chip->op_base[slot] = (uint16_t)slot_attenuation(chip, slot);
    chip->op_am_on[slot] = chip->am_en[slot];
    const int tremolo = slot_tremolo(chip, slot, chip->am_en[slot]);
    output_again(chip, slot, total_attenuation(chip->op_base[slot], tremolo));
    relatch(chip, slot, op_cycle, since);
}

// The LFO's tremolo at each channel's AMS depth, as the latch and AMS give it.
void tremolo_depths(opn2_t* chip) {
    for (int ch = 0; ch < OPN2_CHANNELS; ch++)
        chip->tremolo[ch] = (uint8_t)(chip->lfo_am >> am_shift[chip->ams[ch]]);
}

void tremolo_latch(opn2_t* chip) {
    chip->lfo_am = lfo_tremolo(chip);
    tremolo_depths(chip);
}

// The output of the slot whose op_clock came kAmsReach cycles ago takes its tremolo: a change of AMS
// or of the LFO's latched tremolo up to then still reaches it. Judged one write and slot at a time
// over every recording of the first corpus (the AMS write reaching the slot, or not), 485 AMS changes
// land 5-10 cycles after a slot's op_clock, 9 change the output and all 9 follow this; of the 85 that
// land 11 cycles after, the one that changes the output is against reaching (fuzz16 +3249), none of
// the 75 at 12 changes it, and the one of the 66 at 13 that does is against (fuzz13 +1152).
// (opn2_measure tremolotake)
void tremolo_take(opn2_t* chip, int slot) {
    if (!chip->op_am_on[slot]) return;
    const int att = total_attenuation(chip->op_base[slot], slot_tremolo(chip, slot, chip->op_am_on[slot]));
    if (att == chip->op_att[slot] || !OPN2_HOLDS(OPN2_RULE_TREMOLO_TAKE)) return;
    output_again(chip, slot, att);
    relatch(chip, slot, slot_op_cycle(slot), kAmsReach);
}

// Whether a slot's output is in its channel's sum is decided kCarrierLag cycles after the operator
// computed it, by the algorithm as it stands then; when the DAC's latch has already taken that output
// (OP3 of channels 3-6, OP2), the channel's sum is worked out again. So an algorithm written just
// after the latch can still choose a sample's OP3 and OP2 carriers, and one written just before it
// comes too late for OP1's. Measured from the algorithm writes of every recording at every point of
// the rotation: lags of 15 and 17 each lose a script (fuzz1 0.8 dB, fuzz5 0.2 dB), 16 none. Judged one
// write at a time (the write's carriers all taken at the latch instead): of 660 algorithm changes,
// 17 change the output and all 17 follow this (fuzz15 36261 units of error energy, fuzz14 4176,
// eight of 1152 in fuzz1, 2, 3, 4, 7, 10, 14, 18, seven of 9-18 in fuzz4, 7, 16 (three), 17, 18).
struct CarrierTake {
    uint8_t ch, bit;
};
// The channel and group bit of the slot whose choice comes at each cycle.
constexpr std::array<CarrierTake, OPN2_SLOTS> kCarrierTakes = [] {
    std::array<CarrierTake, OPN2_SLOTS> t{};
    for (int c = 0; c < OPN2_SLOTS; c++) {
        const int slot = (c + 2 * OPN2_SLOTS - kCarrierLag - (kOpLatency - kPgLead)) % OPN2_SLOTS;
        t[c] = {(uint8_t)(slot % 6), (uint8_t)(1 << (slot / 6))};
    }
    return t;
}();

void carrier_take(opn2_t* chip, int c) {
    const CarrierTake t = kCarrierTakes[c];
    if (((kCarriers[chip->alg[t.ch]] ^ chip->carriers[t.ch]) & t.bit) == 0) return;
    chip->carriers[t.ch] ^= t.bit;
    if (c > kDacLatch && c - kCarrierLag <= kDacLatch)
        chip->fm_hist[t.ch][chip->sample_no & 3] = channel_sum(chip, t.ch);
}

// A feedback or algorithm write reaches the operators' outputs up to kTlReach cycles after op_clock
// computed them, as TL does: the modulation joins the phase at the attenuation stage. Each such output
// is worked out again from the same phase and the same earlier outputs with the new modulation, and
// the DAC's latch too if it took it in between. Judged one write at a time over every recording: 82
// feedback changes land 1-4 cycles after OP1's op_clock, 3 change the output and all 3 follow this
// (fuzz15 6858 units of error energy, a write 4 cycles after; fuzz2 72, 3 cycles; fuzz6 9, 1 cycle);
// reaches of 6 and 8 cycles change nothing more, 12 loses fuzz5. Of the algorithm changes, 68 land 1-4
// cycles after the op_clock of an OP2, OP3 or OP4 whose modulation they change, 5 change the output
// and all 5 follow this (fuzz7 2097, fuzz18 1152, fuzz15 36, fuzz12 9, fuzz17 9; reaches of 1, 2 and 3
// cycles leave 3, 1 and 1 of them); of the 13 landing 5 cycles after, the one that changes the output
// is against reaching (fuzz13 +9).
void mod_reach_back(opn2_t* chip, int ch) {
    for (int g = 0; g < 4; g++) {
        const int slot = g * 6 + ch;
        const int op_cycle = slot_op_cycle(slot), since = cycles_since(chip, op_cycle);
        if (since < 1 || since > kTlReach) continue;
        const int mod = op_mod(chip, slot);
        const uint32_t ph = chip->phase[slot];
        chip->op_phase[slot] = (uint16_t)(((ph >> 10) + (uint32_t)mod) & 0x3FF);
        chip->op_out[slot][0] = op_calc(ph >> 10, mod, chip->op_att[slot]);
        relatch(chip, slot, op_cycle, since);
    }
}

void csm_apply(opn2_t* chip) {
    csm_key_channel3(chip, chip->csm_next);
    chip->csm_next = 0;
}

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

// The LFO's divider is compared with the frequency's period all the time: when it has every bit of
// the period set (a bit-mask compare, so a period change mid-count can step early or late) the LFO
// steps and the divider is cleared, at once. The divider counts at the end of each sample, so the
// step normally comes there; a written period that the value the divider holds already matches
// steps the LFO at the write, and the count goes on from 0 to 1 at the sample's end. The divider
// counts while the LFO is off. (opn2_measure lfoheld)
void lfo_compare(opn2_t* chip) {
    const uint8_t per = lfo_period[chip->lfo_freq];
    if ((chip->lfo_div & per) != per) return;
    chip->lfo_div = 0;
    if (chip->lfo_en) chip->lfo_cnt = (uint8_t)((chip->lfo_cnt + 1) & 127);
}

void lfo_count(opn2_t* chip) {
    chip->lfo_div = (uint8_t)((chip->lfo_div + 1) & 127);
    lfo_compare(chip);
    if (!chip->lfo_en) chip->lfo_cnt = 0;
}

// The vibrato follows the LFO's position (at rest while the LFO is off) from the sample event to the
// end of the sample, and holds it from then to the next sample event: it does not see the step the
// end of the sample makes until then, but a switch-off after the sample event stops it at once.
// (opn2_measure vibratohold)
void vibrato_take(opn2_t* chip, int c) {
    const uint8_t pm = chip->lfo_en ? chip->lfo_cnt : 0;
    if (pm != chip->pm_cnt && (c == kSampleEventCycle || OPN2_HOLDS(OPN2_RULE_VIBRATO_FOLLOWS)))
        chip->pm_cnt = pm;
}

void eg_sample(opn2_t* chip) {
    if (chip->eg_step) chip->eg_counter = chip->eg_counter == 0xFFF ? 1 : chip->eg_counter + 1;
    if (chip->eg_div == 0) {
        chip->eg_div = 2;
        chip->eg_step = 1;
    } else {
        chip->eg_div--;
        chip->eg_step = 0;
    }
}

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

void write_register(opn2_t* chip, int part, uint8_t reg, uint8_t data) {
    if (reg < 0x30) {
        if (part) return;
        switch (reg) {
            case 0x22:
                chip->lfo_en = (data >> 3) & 1;
                chip->lfo_freq = data & 7;
                if (!chip->lfo_en && chip->lfo_cnt && OPN2_HOLDS(OPN2_RULE_LFO_OFF_AT_ONCE)) chip->lfo_cnt = 0;
                if (OPN2_HOLDS(OPN2_RULE_LFO_HELD_MATCH)) lfo_compare(chip);
                break;
            case 0x24: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 3) | (data << 2)); break;
            case 0x25: chip->timer_a_reg = (uint16_t)((chip->timer_a_reg & 0x3FC) | (data & 3)); break;
            case 0x26: chip->timer_b_reg = data; break;
            case 0x27:
                if ((data & 1) && !(chip->mode & 1)) {
                    chip->timer_a_cnt = chip->timer_a_reg;
                    chip->csm_load = 1;
                    // Starting the timer in CSM mode keys channel 3 from the write on, in the rotation
                    // in progress, and again in the next (the CSM recording's two starts, one sample
                    // sooner than the timer's own key-ons would: 87 % and 81 % of the error of their
                    // stretches go); the timer's own key-ons wait for the sample event.
                    if (csm_mode(data)) csm_key_channel3(chip, 1);
                }
                if ((data & 2) && !(chip->mode & 2)) chip->timer_b_cnt = chip->timer_b_reg;
                if (data & 0x10) chip->status &= (uint8_t)~1;
                if (data & 0x20) chip->status &= (uint8_t)~2;
                chip->mode = data & 0xCF;
                ch3_mode_reselect(chip);
                break;
            case 0x28:
                // The write reaches a channel's slots just before the first of them in a pass.
                chip->key_write = data;
                chip->key_write_ch = (uint8_t)((data & 3) + ((data >> 2) & 1) * 3);
                chip->key_wait = (data & 3) != 3;
                break;
            case 0x2A: chip->dac_data = data; break;
            case 0x2B: chip->dac_en = data >> 7; break;
            default: break;
        }
        return;
    }
    if (reg < 0xA0) {
        const int slot = reg_slot(part, reg);
        if (slot < 0) return;
        switch (reg & 0xF0) {
            case 0x30:
                chip->dt[slot] = (data >> 4) & 7;
                chip->mul[slot] = data & 15;
                break;
            case 0x40:
                chip->tl[slot] = data & 0x7F;
                att_reach_back(chip, slot, kTlReach);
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
                att_reach_back(chip, slot, kTlReach);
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
                att_reach_back(chip, slot, kTlReach);
                break;
        }
        return;
    }
    const int c = reg & 3;
    if (c == 3) return;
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

// DAC level of a channel's 9-bit output. The YM2612's DAC steps away from zero by sign, and a
// channel panned away from a side still shows its sign there.
int dac_level(int v, bool on) {
    if (!on) v = v < 0 ? -1 : 0;
    if (chip_type & OPN2_TYPE_YM2612) return v >= 0 ? v + 4 : v - 3;
    return on ? v : 0;
}

}  // namespace

int opn2_operator(uint32_t phase, int att) {
    init_tables();
    return op_calc(phase, 0, att);
}

void OPN2_SetChipType(uint32_t type) {
    chip_type = type;
}

void OPN2_Reset(opn2_t* chip) {
    init_tables();
    std::memset(chip, 0, sizeof(*chip));
    chip->dac_data = 0x80;
    for (int i = 0; i < OPN2_SLOTS; i++) {
        chip->eg_level[i] = 0x3FF;
        chip->eg_state[i] = EG_RELEASE;
    }
    for (int ch = 0; ch < OPN2_CHANNELS; ch++) chip->pan[ch] = chip->pan_read[ch] = chip->pan_dac[ch] = 3;
    for (int ch = 0; ch < OPN2_CHANNELS; ch++) chip->carriers[ch] = kCarriers[0];
}

void OPN2_Clock(opn2_t* chip, int16_t* buffer) {
    const int c = (int)chip->cycle;
    // Pending DT/MUL writes reach their slot's register at its point of the rotation, in the order
    // they were written.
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
    if (c == 0) {
        chip->sample_no++;
        timers_sample(chip);
    }
    if (c == kSampleEventCycle) {
        csm_apply(chip);
        eg_sample(chip);
    }
    if (chip->key_wait && c == (chip->key_write_ch + kKeyCycle) % OPN2_SLOTS) {
        key_apply(chip, chip->key_write);
        chip->key_wait = 0;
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
    if (c == kDacLatch) {
        for (int ch = 0; ch < OPN2_CHANNELS; ch++) {
            for (int g = 0; g < 4; g++) chip->dac_ops[ch][g] = chip->op_out[g * 6 + ch][0];
            chip->fm_hist[ch][chip->sample_no & 3] = channel_sum(chip, ch);
            chip->ch_out[ch] = chip->fm_hist[ch][(chip->sample_no - kFmDelay[ch]) & 3];
        }
        if (chip->dac_en) chip->ch_out[5] = (int16_t)(((int)chip->dac_data - 128) * 2);
    }
    // Each channel shows its level for three cycles, in turn from cycle kDacLatch.
    int l = 0, r = 0;
    if (c >= kDacLatch) {
        const int ch = kPanOrder[(c - kDacLatch) / 3];
        l = dac_level(chip->ch_out[ch], chip->pan_dac[ch] & 2);
        r = dac_level(chip->ch_out[ch], chip->pan_dac[ch] & 1);
    }
    buffer[0] = (int16_t)l;
    buffer[1] = (int16_t)r;
    if (c == OPN2_SLOTS - 1) lfo_count(chip);
    chip->cycle = c == OPN2_SLOTS - 1 ? 0 : (uint32_t)c + 1;
}

void OPN2_Write(opn2_t* chip, uint32_t port, uint8_t data) {
    port &= 3;
    if (!(port & 1)) {
        chip->address = (uint16_t)(data | ((port & 2) << 7));
        return;
    }
    const int part = (chip->address >> 8) & 1;
    const uint8_t reg = (uint8_t)chip->address;
    const int slot = (reg & 0xF0) == 0x30 ? reg_slot(part, reg) : -1;
    if (slot >= 0 && chip->dtmul_n < OPN2_MAX_PENDING) {
        chip->dtmul[chip->dtmul_n++] = {(uint8_t)slot, data, (uint8_t)((slot + kRegRead) % OPN2_SLOTS)};
    } else {
        write_register(chip, part, reg, data);
    }
    chip->busy = kBusyCycles;
}

uint8_t OPN2_Read(opn2_t* chip, uint32_t port) {
    const uint8_t status = (uint8_t)(chip->status | (chip->busy ? 0x80 : 0));
    if ((port & 3) == 0 || !(chip_type & OPN2_TYPE_YM2612)) {
        chip->status_latch = status;
        chip->status_age = 0;
        return status;
    }
    return chip->status_age < kStatusHold ? chip->status_latch : 0;
}

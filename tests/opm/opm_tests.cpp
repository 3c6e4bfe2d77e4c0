#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_tables.h"

namespace {

// --- Chip behaviour -------------------------------------------------------------------------

// A register write to a chip of a test's own.
void write_reg(opm_t* chip, uint8_t reg, uint8_t value) {
    OPM_Write(chip, 0, reg);
    OPM_Write(chip, 1, value);
}

// Clocks whole samples and works through the clocked cycles, so the state is the last sample's.
void run_samples(opm_t* chip, int n) {
    for (int c = 0; c < 32 * n; c++) OPM_Clock(chip, nullptr, nullptr, nullptr, nullptr);
    OPM_Read(chip, 0);
}

class OpmChip : public ::testing::Test {
protected:
    void SetUp() override { OPM_Reset(&chip, 0); }
    void write(uint8_t reg, uint8_t value) { write_reg(&chip, reg, value); }
    // Runs whole samples and returns the interleaved outputs taken every 32nd cycle.
    std::vector<int32_t> run(int samples) {
        std::vector<int32_t> out;
        int32_t o[2];
        for (int s = 0; s < samples; s++) {
            for (int c = 0; c < 32; c++) OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
            out.push_back(o[0]);
            out.push_back(o[1]);
        }
        return out;
    }
    // Writes at the given cycle of a whole sample, clocking the rest of the sample after it.
    void write_at_cycle(uint8_t reg, uint8_t value, int cycle) {
        for (int c = 0; c < cycle; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        write(reg, value);
        for (int c = cycle; c < 32; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    }
    // One operator (channel 0's M1) at full level as a pure sine, panned by rl.
    void sine_patch(uint8_t rl, uint8_t release) {
        write(0x20, (uint8_t)(rl << 6 | 7));
        write(0x28, 0x4A);
        write(0x40, 0x01);
        write(0x60, 0x00);
        write(0x80, 0x1F);
        write(0xE0, release);
        for (int op = 1; op < 4; op++) write((uint8_t)(0x60 + op * 8), 0x7F);
        // The envelope generator takes a slot's rates ahead of its step; a key-on in the same cycle
        // as the AR write would start an attack at the old rate, which rate 62 then holds.
        run(1);
    }
    // Channel 7's C2 alone (con 7, the other slots at TL 7F) at full level with an instant attack,
    // panned by rl, at key code kc with DT1/MUL dt1_mul, keyed on.
    void channel7_c2_alone(uint8_t rl, uint8_t kc, uint8_t dt1_mul) {
        write(0x27, (uint8_t)(rl << 6 | 7));
        write(0x2F, kc);
        for (int op = 0; op < 3; op++) write((uint8_t)(0x67 + op * 8), 0x7F);
        write(0x5F, dt1_mul);
        write(0x7F, 0x00);
        write(0x9F, 0x1F);
        write(0xFF, 0x0F);
        write(0x08, 0x47);
    }
    static int32_t peak(const std::vector<int32_t>& v, int channel) {
        int32_t p = 0;
        for (size_t i = (size_t)channel; i < v.size(); i += 2) p = std::max(p, std::abs(v[i]));
        return p;
    }
    opm_t chip;
};

TEST_F(OpmChip, IsSilentAfterReset) {
    const std::vector<int32_t> out = run(200);
    EXPECT_EQ(peak(out, 0), 0);
    EXPECT_EQ(peak(out, 1), 0);
}

// The busy flag rises with the cycle after a data write and holds for 32 cycles (timers2's busy
// reads).
TEST_F(OpmChip, BusyFlagCoversThirtyTwoCyclesFromTheCycleAfterADataWrite) {
    EXPECT_EQ(OPM_Read(&chip, 1) & 0x80, 0);
    OPM_Write(&chip, 0, 0x20);
    EXPECT_EQ(OPM_Read(&chip, 1) & 0x80, 0) << "an address write does not make the chip busy";
    OPM_Write(&chip, 1, 0xC0);
    EXPECT_EQ(OPM_Read(&chip, 1) & 0x80, 0) << "not yet in the cycle of the write";
    for (int c = 1; c <= 32; c++) {
        OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(OPM_Read(&chip, 1) & 0x80, 0) << "cycle " << c;
    }
    OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(OPM_Read(&chip, 1) & 0x80, 0);
}

// Started, timer A loads NA in the next sample and overflows 1024 - NA samples after that; it
// raises its flag only when enabled to.
TEST_F(OpmChip, TimerAOverflowsAfterItsPeriodAndOnlyFlagsWhenEnabled) {
    write(0x10, 0xFF);  // CLKA = 1020: four samples per period
    write(0x11, 0x00);
    write(0x14, 0x05);  // load, flag enabled
    run(4);
    EXPECT_EQ(OPM_Read(&chip, 1) & 1, 0) << "the first sample loads NA";
    run(1);
    EXPECT_EQ(OPM_Read(&chip, 1) & 3, 1);
    write(0x14, 0x11);  // reset the flag, keep running with the flag disabled
    run(20);
    EXPECT_EQ(OPM_Read(&chip, 1) & 3, 0);
    write(0x14, 0x05);  // flag enabled again
    int samples = 0;
    while (!(OPM_Read(&chip, 1) & 1) && samples < 8) {
        run(1);
        samples++;
    }
    ASSERT_LT(samples, 8);
    write(0x14, 0x15);  // reset the flag, keep running
    EXPECT_EQ(OPM_Read(&chip, 1) & 1, 0);
    run(3);
    EXPECT_EQ(OPM_Read(&chip, 1) & 1, 0) << "three samples are less than a period";
    run(1);
    EXPECT_EQ(OPM_Read(&chip, 1) & 3, 1);
}

TEST_F(OpmChip, TimerBStepsOnceEverySixteenSamples) {
    write(0x12, 0xFF);  // one step to overflow
    write(0x14, 0x0A);  // load B, flag enabled
    run(15);
    EXPECT_EQ(OPM_Read(&chip, 1) & 2, 0);
    run(1);
    EXPECT_EQ(OPM_Read(&chip, 1) & 2, 2);
    write(0x14, 0x2A);  // reset the flag, keep running
    EXPECT_EQ(OPM_Read(&chip, 1) & 2, 0);
    run(15);
    EXPECT_EQ(OPM_Read(&chip, 1) & 2, 0);
    run(1);
    EXPECT_EQ(OPM_Read(&chip, 1) & 2, 2);
}

// The status answered from the counters with a write posted (OPM_Post, OPM_Status) is the status
// of the chip worked through to the write and the read (OPM_Write, OPM_Read): for a write at every
// clock of four samples, the samples' starts and both timers' overflows among them, and a read at
// every clock of the next four, so at every distance from the write's busy flag.
TEST_F(OpmChip, StatusFromTheCountersIsTheWorkedThroughStatusAtEveryClock) {
    write(0x10, 0xFF);  // timer A: four samples per period
    write(0x12, 0xFF);  // timer B: sixteen
    write(0x14, 0x0F);  // both started, flags enabled
    run(14);
    for (int c = 0; c < 5; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        uint8_t reg, value;
        const char* what;
    };
    const Case cases[] = {{0x14, 0x3F, "both flags cleared"},
                          {0x14, 0x0C, "both timers stopped"},
                          {0x10, 0xFE, "NA for the next period"},
                          {0x20, 0xC7, "a register outside the timers"}};
    const opm_t start = chip;
    uint8_t seen = 0;
    for (const Case& c : cases) {
        for (int at = 0; at < 128; at++) {
            for (int after = 0; after < 128; after++) {
                opm_t plain = start, posted = start;
                OPM_ClockMany(&plain, (uint32_t)at);
                OPM_ClockMany(&posted, (uint32_t)at);
                write_reg(&plain, c.reg, c.value);
                OPM_Post(&posted, 0, c.reg);
                OPM_Post(&posted, 1, c.value);
                OPM_ClockMany(&plain, (uint32_t)after);
                OPM_ClockMany(&posted, (uint32_t)after);
                const uint8_t want = OPM_Read(&plain, 1);
                seen |= want;
                ASSERT_EQ(OPM_Status(&posted), want) << c.what << ", written at " << at << ", read " << after << " later";
            }
        }
    }
    EXPECT_EQ(seen, 0x83) << "the reads must see the busy flag and both timers' flags";
}

// A write of a channel's panning leaves the outputs its slots mixed before the write's cycle in the
// sums by the old panning and takes every later one by the new: channel 0's M1 joins the sums at
// cycle 6 of each sample, so the right side keeps the sine for one more of its latches when the write
// that pans the channel left comes after that cycle, and until the sine is gone the right side's
// samples are those of the chip left as it was.
TEST_F(OpmChip, PanningWriteSplitsTheSumsAtItsCycle) {
    sine_patch(3, 0x0F);
    write(0x08, 0x08);
    run(40);
    const opm_t start = chip;
    for (int at = 0; at < 64; at++) {
        opm_t unchanged = start;
        chip = start;
        for (int c = 0; c < at; c++) {
            OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
            OPM_Clock(&unchanged, nullptr, nullptr, nullptr, nullptr);
        }
        write(0x20, 0x47);  // left only
        int kept = 0, silent = 0;
        int32_t o[2], u[2];
        for (int c = at; c < 64 + 32 * 4; c++) {
            OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
            OPM_Clock(&unchanged, u, nullptr, nullptr, nullptr);
            if ((c & 31) != 31 || c < 64) continue;
            if (o[1] == 0) silent++;
            else if (silent == 0 && o[1] == u[1] && u[1] != 0) kept++;
        }
        EXPECT_EQ(kept + silent, 4) << "written at cycle " << at;
        EXPECT_EQ(kept, (at % 32 > 6) + at / 32) << "written at cycle " << at;
    }
}

TEST_F(OpmChip, OutputIsHeldBetweenLatches) {
    sine_patch(3, 0x0F);
    write(0x08, 0x08);
    run(40);
    int32_t o[2], prev[2];
    OPM_Clock(&chip, prev, nullptr, nullptr, nullptr);
    int changes = 0;
    for (int c = 0; c < 320; c++) {
        OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
        if (o[0] != prev[0]) changes++;
        prev[0] = o[0];
        prev[1] = o[1];
    }
    EXPECT_GE(changes, 8);
    EXPECT_LE(changes, 10) << "the left output may change once per 32 cycles";
}

// The chip works through its cycles lazily: a caller that takes every output, one that takes only
// the completed samples (clocking the rest with OPM_ClockMany), one that drives the serial pins and
// one that clocks as the second does but posts its writes and takes the status from the counters
// must see the same samples and status reads, with writes at irregular cycles while every channel
// sounds with feedback, tremolo, vibrato and noise, and both timers run, timer A keying every slot on
// in CSM mode, their flags raised and cleared.
TEST(OpmClocking, EveryWayOfClockingGivesTheSameSamplesAndReads) {
    enum { EVERY_CLOCK, SAMPLE_ENDS, SERIAL, POSTED, kWays };
    std::vector<int32_t> samples[kWays];
    std::vector<uint8_t> reads[kWays];
    for (int way = 0; way < kWays; way++) {
        opm_t chip;
        OPM_Reset(&chip, 0);
        const auto write = way == POSTED ? OPM_Post : OPM_Write;
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        // Timer A overflows every 40 samples, timer B every 48.
        const uint8_t setup[][2] = {{0x18, 0xC8}, {0x19, 0x50}, {0x19, 0xC0}, {0x1B, 0x02}, {0x0F, 0x83},
                                    {0x10, 0xF6}, {0x11, 0x00}, {0x12, 0xFD}, {0x14, 0x8F}};
        for (const auto& r : setup) {
            write(&chip, 0, r[0]);
            write(&chip, 1, r[1]);
        }
        for (int reg = 0x20; reg < 0x100; reg++) {
            write(&chip, 0, (uint8_t)reg);
            uint8_t v = (uint8_t)next(256);
            if (reg < 0x28) v |= 0xC0;                 // both sides
            if (reg >= 0x60 && reg < 0x80) v &= 0x1F;  // audible TL
            if (reg >= 0x80 && reg < 0xA0) v |= 0x10;  // attacks that end
            write(&chip, 1, v);
        }
        uint32_t clock = 0;
        for (int step = 0; step < 400; step++) {
            const uint32_t n = 1 + next(step % 7 == 0 ? 900 : 70);
            for (uint32_t k = 0; k < n; k++, clock++) {
                int32_t o[2] = {0, 0};
                uint8_t sh1, sh2, so;
                const bool sample_end = (clock & 31) == 31;
                if (way == EVERY_CLOCK) OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
                else if (way == SERIAL) OPM_Clock(&chip, o, &sh1, &sh2, &so);
                else if (sample_end) OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
                else {
                    const uint32_t to_end = 31 - (clock & 31);
                    const uint32_t m = std::min(to_end, n - k);
                    OPM_ClockMany(&chip, m);
                    clock += m - 1;
                    k += m - 1;
                    continue;
                }
                if (sample_end) {
                    samples[way].push_back(o[0]);
                    samples[way].push_back(o[1]);
                }
            }
            if (step % 3 == 0) {
                reads[way].push_back(way == POSTED ? OPM_Status(&chip) : OPM_Read(&chip, 1));
            } else {
                // Now and then the timers: flags cleared, each timer stopped or (re)started.
                const uint8_t reg = step % 11 == 0 ? 0x14 : step % 5 == 0 ? 0x08 : (uint8_t)(0x20 + next(0xE0));
                uint8_t v = (uint8_t)next(256);
                if (reg == 0x14) v = (uint8_t)(0xBC | (v & 3));
                if (reg == 0x08) v &= 0x7F;
                if (reg >= 0x60 && reg < 0x80) v &= 0x1F;
                write(&chip, 0, reg);
                write(&chip, 1, v);
            }
        }
    }
    int32_t loudest = 0;
    for (int32_t v : samples[EVERY_CLOCK]) loudest = std::max(loudest, std::abs(v));
    EXPECT_GT(loudest, 1000) << "the channels must sound for the comparison to mean anything";
    uint8_t seen = 0;
    for (uint8_t r : reads[EVERY_CLOCK]) seen |= r;
    EXPECT_EQ(seen, 0x83) << "the reads must see the busy flag and both timers' flags";
    for (int way = SAMPLE_ENDS; way < kWays; way++) {
        EXPECT_EQ(samples[way], samples[EVERY_CLOCK]) << "way " << way;
        EXPECT_EQ(reads[way], reads[EVERY_CLOCK]) << "way " << way;
    }
}

struct PanCase {
    uint8_t rl;
    bool left, right;
};

class OpmPan : public OpmChip, public ::testing::WithParamInterface<PanCase> {};

TEST_P(OpmPan, RoutesTheChannelToTheEnabledSides) {
    const PanCase pc = GetParam();
    sine_patch(pc.rl, 0x0F);
    write(0x08, 0x08);
    const std::vector<int32_t> out = run(100);
    EXPECT_EQ(peak(out, 0) > 7000, pc.left);
    EXPECT_EQ(peak(out, 1) > 7000, pc.right);
    EXPECT_LE(peak(out, 0), 8191);
}

INSTANTIATE_TEST_SUITE_P(RlBits, OpmPan,
                         ::testing::Values(PanCase{0, false, false}, PanCase{1, true, false},
                                           PanCase{2, false, true}, PanCase{3, true, true}),
                         [](const ::testing::TestParamInfo<PanCase>& info) {
                             return std::string("rl") + std::to_string(info.param.rl);
                         });

TEST_F(OpmChip, KeyOffReleasesToSilence) {
    sine_patch(3, 0x0F);
    write(0x08, 0x08);
    EXPECT_GT(peak(run(100), 0), 7000);
    write(0x08, 0x00);
    run(400);  // RR 15: 8 steps of attenuation every three samples
    EXPECT_EQ(peak(run(50), 0), 0);
}

// A key-on write reaches its channel's four slots in one envelope pass that starts at M1, even when
// it arrives in the cycle right after M1's step: M1 keyed alone then starts as many samples before
// C2 keyed alone as it does for a write at any other cycle of the sample.
TEST_F(OpmChip, KeyOnWriteKeysM1AndC2InTheSamePassAtEveryCycle) {
    // The sample of the first sound after a key-on of bits (0x08: M1, 0x40: C2) written at cycle.
    auto first_sound = [this](uint8_t bits, int cycle) {
        OPM_Reset(&chip, 0);
        write(0x20, 0xC7);  // both sides, every slot a carrier
        for (int op = 0; op < 4; op++) {
            const uint8_t slot = (uint8_t)(op * 8);
            write((uint8_t)(0x40 + slot), 0x01);
            write((uint8_t)(0x60 + slot), (op == 0 || op == 3) ? 0x00 : 0x7F);
            write((uint8_t)(0x80 + slot), 0x1F);
            write((uint8_t)(0xE0 + slot), 0x0F);
        }
        write(0x28, 0x4A);
        run(2);
        for (int c = 0; c < cycle; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        write(0x08, bits);
        const std::vector<int32_t> out = run(8);
        for (size_t i = 0; i < out.size(); i += 2)
            if (out[i] != 0) return (int)(i / 2);
        return -1;
    };
    const int lead = first_sound(0x40, 0) - first_sound(0x08, 0);
    for (int cycle = 0; cycle < 32; cycle++) {
        const int m1 = first_sound(0x08, cycle), c2 = first_sound(0x40, cycle);
        ASSERT_GE(m1, 0) << "cycle " << cycle;
        EXPECT_EQ(c2 - m1, lead) << "key-on written at cycle " << cycle;
    }
}

TEST_F(OpmChip, SlowerAttackRisesGradually) {
    sine_patch(3, 0x0F);
    write(0x80, 0x14);  // AR 20
    run(1);
    write(0x08, 0x08);
    const int32_t early = peak(run(300), 0);
    const int32_t later = peak(run(3000), 0);
    EXPECT_LT(early, later / 2);
    EXPECT_GT(later, 7000);
}

// Resets the chip and sets channel 0's M1 to attack at AR 31 into D1L 0, then decay at D1R and
// sustain at D2R, and release at RR 15.
void envelope_patch(opm_t* chip, uint8_t d1r, uint8_t d2r) {
    OPM_Reset(chip, 0);
    const uint8_t regs[][2] = {{0x20, 0xC7}, {0x28, 0x4A}, {0x40, 0x01}, {0x80, 0x1F},
                               {0xA0, d1r},  {0xC0, d2r},  {0xE0, 0x0F}};
    for (const auto& r : regs) write_reg(chip, r[0], r[1]);
}

// Samples from a key-on (after lead samples that set the envelope step's phase) until channel 0's
// M1, attacking at AR 31 into a sustain at D1L 0 and D2R 26, first leaves level 0.
int sustain_start(int lead, uint8_t d1r) {
    opm_t chip;
    envelope_patch(&chip, d1r, 26);
    run_samples(&chip, 1 + lead);
    write_reg(&chip, 0x08, 0x08);
    bool attacked = false;
    for (int s = 0; s < 64; s++) {
        run_samples(&chip, 1);
        if (chip.eg_level[0] == 0) attacked = true;
        else if (attacked) return s;
    }
    return -1;
}

// At D1R 0 the decay's start compares the sustain level one pass after the attack ends, so the
// sustain's first step comes one envelope step (three samples) later when that pass is a step.
TEST(OpmEnvelope, SustainAfterAttackAtD1lZeroStartsAStepLaterAtD1rZero) {
    std::vector<int> delays;
    for (int lead = 0; lead < 3; lead++) {
        const int at_d1r28 = sustain_start(lead, 28), at_d1r0 = sustain_start(lead, 0);
        ASSERT_GT(at_d1r28, 0);
        delays.push_back(at_d1r0 - at_d1r28);
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_EQ(delays, (std::vector<int>{0, 0, 3}));
}

// The wait comes wherever the decay's rate gives no increment at the step counter's value as the
// attack ends, not at D1R 0 alone. Over six key-on phases: D1R 3 (rate 8, an increment at one count in
// 1024) waits as D1R 0 does at every phase; D1R 19 (rate 40, an increment at one count in four) waits
// at one of the two phases where D1R 0 and D1R 28 part and not at the other, whose count gives the
// increment.
TEST(OpmEnvelope, DecayStartWaitsWhereItsRateGivesNoIncrement) {
    std::vector<bool> d1r3_waits, d1r19_waits;
    for (int lead = 0; lead < 6; lead++) {
        const int waiting = sustain_start(lead, 0), at_once = sustain_start(lead, 28);
        ASSERT_GT(at_once, 0);
        if (waiting == at_once) continue;
        d1r3_waits.push_back(sustain_start(lead, 3) == waiting);
        d1r19_waits.push_back(sustain_start(lead, 19) == waiting);
    }
    EXPECT_EQ(d1r3_waits, (std::vector<bool>{true, true}));
    EXPECT_EQ(d1r19_waits, (std::vector<bool>{true, false}));
}

// Channel 0's M1 (envelope_patch at D1R 0 and d2r, attacking at AR ar) keyed on, then keyed off lead
// samples into the envelope's three-sample step cycle (with AR 0 written a sample before when
// hold_attack): its level at the key-off and six samples later.
struct KeyOffLevels {
    int at_key_off, after;
};

KeyOffLevels key_off_levels(int lead, uint8_t d2r, uint8_t ar, bool hold_attack = false) {
    opm_t chip;
    envelope_patch(&chip, 0, d2r);
    write_reg(&chip, 0x80, ar);
    run_samples(&chip, 1);
    write_reg(&chip, 0x08, 0x08);
    run_samples(&chip, 29 + lead);
    if (hold_attack) write_reg(&chip, 0x80, 0x00);
    run_samples(&chip, 1);
    const int at_key_off = chip.eg_level[0];
    write_reg(&chip, 0x08, 0x00);
    run_samples(&chip, 6);
    return {at_key_off, chip.eg_level[0]};
}

// How far channel 0's M1 falls from its key-off to six samples later: at D1L 0 it sustains at D2R
// (24: one unit every step), then releases at RR 15.
int fall_after_key_off(int lead, uint8_t d2r) {
    const KeyOffLevels l = key_off_levels(lead, d2r, 0x1F);
    return l.after - l.at_key_off;
}

// The envelope pass that sees a key-off, when it is a step, still steps the level at the rate of
// the state it leaves: of the three phases of the step cycle, the one whose key-off pass is a step
// falls one unit (the sustain's step) further than at D2R 0.
TEST(OpmEnvelope, KeyOffPassStillTakesTheSustainStep) {
    std::vector<int> extra;
    for (int lead = 0; lead < 3; lead++) extra.push_back(fall_after_key_off(lead, 24) - fall_after_key_off(lead, 0));
    std::sort(extra.begin(), extra.end());
    EXPECT_EQ(extra, (std::vector<int>{0, 0, 1}));
}

// D1L written during a decay to the step the level is in: every pass of the decay compares the
// level's upper six bits with D1L and a clear sixth bit, so a level in the lower half of the step
// ends the decay there (D2R 0 then holds it) and one in the upper half decays on past the step.
struct SustainWriteCase {
    int level;  // the level at which D1L 2 (levels 64 to 95) is written
    bool holds;
};

class OpmSustainWrite : public OpmChip, public ::testing::WithParamInterface<SustainWriteCase> {};

TEST_P(OpmSustainWrite, DecayEndsOnlyInTheLowerHalfOfTheStep) {
    sine_patch(3, 0xFF);
    write(0xA0, 0x10);  // D1R 16: one unit in some 24 samples
    write(0xC0, 0x00);
    run(1);
    write(0x08, 0x08);
    int level = 0;
    for (int s = 0; s < 5000 && level < GetParam().level; s++) {
        run(1);
        OPM_Read(&chip, 0);  // works through the clocked cycles
        level = chip.eg_level[0];
    }
    ASSERT_EQ(level, GetParam().level);
    write(0xE0, 0x2F);
    run(600);
    OPM_Read(&chip, 0);
    if (GetParam().holds) {
        EXPECT_LT(chip.eg_level[0], 80);
        EXPECT_GE(chip.eg_level[0], level);
    } else {
        EXPECT_GE(chip.eg_level[0], 96);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, OpmSustainWrite,
                         ::testing::Values(SustainWriteCase{66, true}, SustainWriteCase{79, true},
                                           SustainWriteCase{80, false}, SustainWriteCase{90, false}));

// Channel 0's M1 attacking at AR 20, keyed off while still attacking: how far it falls from the
// key-off to six samples later, its attack held by AR 0 from the sample before when hold_attack.
int fall_after_attack_key_off(int lead, bool hold_attack) {
    const KeyOffLevels l = key_off_levels(lead, 0, 0x14, hold_attack);
    return l.after - l.at_key_off;
}

// Out of an attack the key-off pass takes no step (fuzz16's channel 6 C2 at 30713): in every phase
// of the step cycle the level falls from the key-off by the release's steps alone, as from an attack
// that AR 0 holds, where the attack's step on that pass would leave it lower in the phase whose pass
// is a step.
TEST(OpmEnvelope, KeyOffPassTakesNoAttackStep) {
    for (int lead = 0; lead < 3; lead++) {
        const int fall = fall_after_attack_key_off(lead, false);
        EXPECT_GT(fall, 0) << "lead " << lead;
        EXPECT_EQ(fall, fall_after_attack_key_off(lead, true)) << "lead " << lead;
    }
}

TEST_F(OpmChip, TotalLevelAttenuatesByThreeQuarterDecibelSteps) {
    sine_patch(1, 0x0F);
    write(0x60, 0x08);  // TL 8: 6 dB
    write(0x08, 0x08);
    const int32_t p = peak(run(200), 0);
    EXPECT_GT(p, 3900);
    EXPECT_LT(p, 4200);
}

TEST_F(OpmChip, NoiseReplacesChannelSevenC2) {
    write(0x27, 0xC7);
    write(0x7F, 0x00);
    write(0x9F, 0x1F);
    write(0xFF, 0x0F);
    write(0x0F, 0x9F);
    write(0x08, 0x47);
    const std::vector<int32_t> out = run(400);
    int positive = 0, negative = 0;
    for (size_t i = 200; i < out.size(); i += 2) {
        if (out[i] > 1500) positive++;
        if (out[i] < -1500) negative++;
    }
    EXPECT_GT(positive, 40);
    EXPECT_GT(negative, 40);
    EXPECT_EQ(positive + negative, (int)(out.size() - 200) / 2) << "noise is always at full swing";
}

// Channel 7's C2 as noise at full level; returns the sign of each sample (1 negative).
class OpmNoise : public OpmChip {
protected:
    std::vector<int> signs(uint8_t nfrq, int samples) {
        write(0x27, 0xC7);
        write(0x7F, 0x00);
        write(0x9F, 0x1F);
        write(0xFF, 0x0F);
        write(0x0F, (uint8_t)(0x80 | nfrq));
        write(0x08, 0x47);
        run(100);
        const std::vector<int32_t> out = run(samples);
        std::vector<int> s;
        for (size_t i = 0; i < out.size(); i += 2) s.push_back(out[i] < 0);
        return s;
    }
};

struct NoiseRate {
    uint8_t nfrq;
    int period;  // samples per LFSR step
};

class OpmNoiseRate : public OpmNoise, public ::testing::WithParamInterface<NoiseRate> {};

TEST_P(OpmNoiseRate, LfsrStepsEveryThirtyTwoMinusNfrqHalfSamples) {
    const NoiseRate nr = GetParam();
    const std::vector<int> s = signs(nr.nfrq, 3000);
    // Every run of equal signs spans whole steps, and a random bit stream has single-step runs.
    size_t start = 1;
    while (start < s.size() && s[start] == s[start - 1]) start++;
    int shortest = 1 << 30;
    for (size_t i = start; i < s.size();) {
        size_t j = i;
        while (j < s.size() && s[j] == s[i]) j++;
        if (j < s.size()) {
            EXPECT_EQ((int)(j - i) % nr.period, 0) << "run at sample " << i;
            shortest = std::min(shortest, (int)(j - i));
        }
        i = j;
    }
    EXPECT_EQ(shortest, nr.period);
}

INSTANTIATE_TEST_SUITE_P(Nfrq, OpmNoiseRate,
                         ::testing::Values(NoiseRate{0, 16}, NoiseRate{8, 12}, NoiseRate{16, 8},
                                           NoiseRate{28, 2}, NoiseRate{30, 1}),
                         [](const ::testing::TestParamInfo<NoiseRate>& info) {
                             return "nfrq" + std::to_string(info.param.nfrq);
                         });

TEST_F(OpmNoise, SignsFollowTheSeventeenBitLfsr) {
    const std::vector<int> s = signs(0, 16 * 300);
    size_t start = 1;
    while (start < s.size() && s[start] == s[start - 1]) start++;
    std::vector<int> bits;
    for (size_t i = start + 8; i < s.size(); i += 16) bits.push_back(s[i]);
    ASSERT_GT(bits.size(), 200u);
    int ones = 0;
    for (size_t n = 0; n + 17 < bits.size(); n++) {
        EXPECT_EQ(bits[n + 17], bits[n] ^ bits[n + 3] ^ 1) << "bit " << n;
        ones += bits[n];
    }
    EXPECT_GT(ones, 60);
    EXPECT_LT(ones, 200);
}

// The tick takes the noise count for the match, and the count restarts or counts on some cycles later
// by NFRQ as written by then: a write 6 cycles after a tick whose count has reached the old period lets
// it count on, one 2 or 10 cycles after a tick whose count reaches the new period restarts it, and a
// write 14 cycles after the tick comes too late for either (fuzz12 16168 and 44440, fuzz31 1726, fuzz1
// 44184).
struct NoiseCountCase {
    const char* name;
    uint8_t nfrq_before;
    uint32_t count_at_start;  // the count at the sample's start; the ticks come at cycles 0 and 16
    int cycle;                // of the write of nfrq_after
    uint8_t nfrq_after;
    uint32_t count_at_end;
};

class OpmNoiseCount : public OpmChip, public ::testing::WithParamInterface<NoiseCountCase> {};

TEST_P(OpmNoiseCount, RestartsByTheRegisterAsWrittenPartWayThroughTheHalfSample) {
    const NoiseCountCase nc = GetParam();
    write(0x0F, nc.nfrq_before);
    int waited = 0;
    for (; waited < 64; waited++) {
        OPM_Read(&chip, 0);
        if (chip.noise_cnt == nc.count_at_start) break;
        run(1);
    }
    ASSERT_LT(waited, 64) << "the count never starts a sample at " << nc.count_at_start;
    write_at_cycle(0x0F, nc.nfrq_after, nc.cycle);
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.noise_cnt, nc.count_at_end);
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmNoiseCount,
                         ::testing::Values(NoiseCountCase{"counts_on_past_the_old_period", 0x1E, 0, 22, 0x0D, 2},
                                           NoiseCountCase{"old_period_written_late", 0x1E, 0, 30, 0x0D, 0},
                                           NoiseCountCase{"restarts_at_the_new_period", 0x1B, 3, 2, 0x1C, 1},
                                           NoiseCountCase{"new_period_ten_cycles_after_the_tick", 0x1B, 3, 10, 0x1C, 1},
                                           NoiseCountCase{"new_period_written_late", 0x1B, 3, 14, 0x1C, 5}),
                         [](const ::testing::TestParamInfo<NoiseCountCase>& info) { return info.param.name; });

// Near the floor the noise keeps its magnitude (the attenuation's complement, low three bits
// dropped) until the whole attenuation reaches 3FE, or the envelope level alone 3F0: then it is
// switched off, leaving 0 and -8 by the sign. With TL making up the attenuation, 3F0-3FD still sound.
struct NoiseFloorCase {
    uint8_t tl;
    uint8_t d1l;       // the envelope holds at D1L * 32 (D1R fast, D2R 0)
    bool key_off;      // released to the envelope's floor instead
    int32_t positive;  // the two outputs the sign chooses between
    int32_t negative;
};

class OpmNoiseFloor : public OpmChip, public ::testing::WithParamInterface<NoiseFloorCase> {};

TEST_P(OpmNoiseFloor, NoiseSoundsUpToItsSwitchOff) {
    const NoiseFloorCase nc = GetParam();
    write(0x27, 0x47);  // channel 7 on the left only, its C2 the only carrier
    for (int op = 0; op < 3; op++) write((uint8_t)(0x67 + op * 8), 0x7F);
    write(0x7F, nc.tl);
    write(0x2F, 0x7E);  // the top key code: with KS 3 the release is fast
    write(0x9F, 0xDF);
    write(0xBF, 0x1F);
    write(0xDF, 0x00);
    write(0xFF, (uint8_t)(nc.d1l << 4 | 0x0F));
    write(0x0F, 0x90);
    write(0x08, 0x47);
    run(100);
    if (nc.key_off) {
        write(0x08, 0x07);
        run(1000);
    }
    const std::vector<int32_t> out = run(1000);
    int positive = 0, negative = 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        if (out[i] == nc.positive) positive++;
        else if (out[i] == nc.negative) negative++;
        else ADD_FAILURE() << "output " << out[i] << " at sample " << i / 2;
    }
    EXPECT_GT(positive, 100);
    EXPECT_GT(negative, 100);
}

INSTANTIATE_TEST_SUITE_P(Attenuations, OpmNoiseFloor,
                         ::testing::Values(NoiseFloorCase{0x7E, 0, false, 24, -25},  // 3F0
                                           NoiseFloorCase{0x7F, 0, false, 8, -9},    // 3F8
                                           NoiseFloorCase{0x7B, 1, false, 8, -9},    // 20 + 3D8
                                           NoiseFloorCase{0x7C, 1, false, 0, -8},    // past 3FF
                                           NoiseFloorCase{0x00, 0, true, 0, -8}));   // level 3FF

// The noise enable is sampled once per sample for both sides: a write reaches the right side's
// sums in the same output sample as the left's, whatever the cycle of the write.
TEST_F(OpmChip, NoiseEnableReachesBothSidesFromOneSamplePoint) {
    std::vector<int> left_first, right_first;
    for (int cycle = 0; cycle < 32; cycle++) {
        OPM_Reset(&chip, 0);
        // At full level on both sides; as FM it starts from phase 0 at the lowest pitch, so it stays
        // far below the noise's full swing over the run.
        channel7_c2_alone(3, 0x00, 0x00);
        run(20);
        write_at_cycle(0x0F, 0x80, cycle);
        const std::vector<int32_t> out = run(8);
        int first[2] = {-1, -1};
        for (int side = 0; side < 2; side++)
            for (size_t i = (size_t)side; i < out.size() && first[side] < 0; i += 2)
                if (std::abs(out[i]) > 1000) first[side] = (int)(i / 2);
        ASSERT_GE(first[0], 0) << "cycle " << cycle;
        ASSERT_GE(first[1], 0) << "cycle " << cycle;
        left_first.push_back(first[0]);
        right_first.push_back(first[1]);
    }
    for (int cycle = 0; cycle < 32; cycle++)
        EXPECT_EQ(right_first[cycle], left_first[cycle]) << "write at cycle " << cycle;
    // The sample point falls inside the sample: writes on either side of it reach the sums a
    // sample apart.
    EXPECT_EQ(left_first[31], left_first[0] + 1);
}

// Channel 7's C2 joins the mix as noise at the same cycle as it does as FM: a panning write reaches
// both from the same write cycle on.
TEST_F(OpmChip, NoisePanningReachesTheMixWhereChannel7sC2DoesAsFm) {
    std::vector<int> first_heard[2];  // by noise enable: off (FM), on (noise)
    for (int ne = 0; ne < 2; ne++) {
        for (int cycle = 0; cycle < 32; cycle++) {
            OPM_Reset(&chip, 0);
            // At full level on the left only, as noise or as a loud sine.
            write(0x0F, (uint8_t)(ne << 7));
            channel7_c2_alone(1, 0x4A, 0x01);
            run(20);
            write_at_cycle(0x27, 0x87, cycle);
            const std::vector<int32_t> out = run(8);
            int first = -1;
            for (size_t i = 1; i < out.size() && first < 0; i += 2)
                if (out[i] != 0) first = (int)(i / 2);
            ASSERT_GE(first, 0) << "noise enable " << ne << ", cycle " << cycle;
            first_heard[ne].push_back(first);
        }
    }
    for (int cycle = 0; cycle < 32; cycle++)
        EXPECT_EQ(first_heard[1][cycle], first_heard[0][cycle]) << "write at cycle " << cycle;
    // Writes on either side of the mix cycle reach it a sample apart.
    EXPECT_EQ(first_heard[1][31], first_heard[1][0] + 1);
}

struct LfoRate {
    uint8_t lfrq;
    int interval;  // samples between phase steps
};

class OpmLfoRate : public OpmChip, public ::testing::WithParamInterface<LfoRate> {};

// The phase steps every interval samples by one count, plus the extra counts of a binary rate
// multiplier: LFRQ & 15 of them in every sixteen consecutive steps.
TEST_P(OpmLfoRate, PhaseStepsEvenlyWithLfrqLowBitsExtraCountsPerSixteenSteps) {
    const LfoRate lr = GetParam();
    write(0x18, lr.lfrq);
    std::vector<int> phase;
    int32_t o[2];
    for (int s = 0; s < 40 * lr.interval; s++) {
        for (int c = 0; c < 32; c++) OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
        OPM_Read(&chip, 0);  // the chip works through the cycles clocked so far
        phase.push_back((int)chip.lfo_phase);
    }
    std::vector<size_t> steps;
    for (size_t i = 1; i < phase.size(); i++)
        if (phase[i] != phase[i - 1]) steps.push_back(i);
    ASSERT_GE(steps.size(), 34u);
    for (size_t k = 1; k < steps.size(); k++) EXPECT_EQ(steps[k] - steps[k - 1], (size_t)lr.interval);
    for (size_t k = 0; k + 16 < steps.size(); k++) {
        const int advance = (phase[steps[k + 16]] - phase[steps[k]] + 512) & 511;
        EXPECT_EQ(advance, 16 + (lr.lfrq & 15)) << "sixteen steps from step " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Lfrq, OpmLfoRate,
                         ::testing::Values(LfoRate{0xC8, 64}, LfoRate{0xD0, 32}, LfoRate{0xD5, 32},
                                           LfoRate{0xF0, 8}, LfoRate{0xFF, 8}),
                         [](const ::testing::TestParamInfo<LfoRate>& info) {
                             return "lfrq" + std::to_string(info.param.lfrq);
                         });

// An LFRQ write restarts the tick count, so the next step comes a whole interval after it takes
// effect, but not the steps' numbering for the extra counts: at LFRQ D8 (an extra count on every
// odd-numbered step) the advances keep alternating across a rewrite of the same LFRQ, whichever
// step it follows.
class OpmLfoRewrite : public OpmChip, public ::testing::WithParamInterface<int> {};

TEST_P(OpmLfoRewrite, ExtraCountsKeepTheirOrderAcrossAnLfrqWrite) {
    const int steps_before = GetParam();
    write(0x18, 0xD8);
    std::vector<int> advances;
    std::vector<size_t> at;
    int last = 0;
    int32_t o[2];
    for (int s = 0; s < 32 * 20 && advances.size() < 12; s++) {
        if ((int)advances.size() == steps_before && s == (int)at.back() + 10) write(0x18, 0xD8);
        for (int c = 0; c < 32; c++) OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
        OPM_Read(&chip, 0);  // the chip works through the cycles clocked so far
        const int div = (int)chip.lfo_phase;
        if (div != last) {
            advances.push_back((div - last + 512) & 511);
            at.push_back((size_t)s);
            last = div;
        }
    }
    ASSERT_EQ(advances.size(), 12u);
    // The rewrite delays the next step: the tick count starts again from it.
    EXPECT_GT(at[(size_t)steps_before] - at[(size_t)steps_before - 1], 32u);
    for (size_t k = 1; k < advances.size(); k++)
        EXPECT_NE(advances[k], advances[k - 1]) << "steps " << k - 1 << " and " << k;
}

INSTANTIATE_TEST_SUITE_P(StepsBefore, OpmLfoRewrite, ::testing::Values(3, 4));

// A slot's phase increment is prepared ahead of its phase step: a MUL write that arrives less than 24
// cycles before the step is heard one sample late (the fuzz recordings show it); one 24 or more
// ahead, in the same sample.
struct LateWrite {
    int lead;  // cycles between the write and slot 0's phase step
    bool late;
};

// Slot 0's phase steps, a cycle at a time.
class OpmSlotSteps : public OpmChip {
protected:
    // Clocks one cycle and reports the cycle number it ran at (reading the chip makes it work
    // through the cycles clocked so far).
    uint32_t step() {
        OPM_Read(&chip, 0);
        const uint32_t c = chip.cycle;
        int32_t o[2];
        OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
        OPM_Read(&chip, 0);
        return c;
    }
    // Clocks until slot 0's accumulator moves and returns how far it moved and at which cycle.
    uint32_t next_advance(uint32_t* at) {
        OPM_Read(&chip, 0);
        const uint32_t before = chip.phase[0];
        for (int i = 0; i < 64; i++) {
            const uint32_t c = step();
            if (chip.phase[0] != before) {
                *at = c;
                return (chip.phase[0] - before) & 0xFFFFF;
            }
        }
        ADD_FAILURE() << "slot 0's phase did not move";
        return 0;
    }
    // Slot 0 sounding at KC 4A, MUL 1, four samples on: the cycle of its phase step, and its increment.
    uint32_t start_steps(uint32_t* inc) {
        write(0x28, 0x4A);
        write(0x40, 0x01);
        run(4);
        uint32_t step_cycle = 0;
        next_advance(&step_cycle);
        *inc = next_advance(&step_cycle);
        return step_cycle;
    }
};

class OpmLateWrite : public OpmSlotSteps, public ::testing::WithParamInterface<LateWrite> {};

TEST_P(OpmLateWrite, MulWriteNearThePhaseStepWaitsASample) {
    const LateWrite lw = GetParam();
    uint32_t inc = 0;
    const uint32_t step_cycle = start_steps(&inc);
    ASSERT_GT(inc, 0u);
    while (((step_cycle - chip.cycle) & 31) != (uint32_t)lw.lead) step();
    write(0x40, 0x02);
    uint32_t at = 0;
    EXPECT_EQ(next_advance(&at), lw.late ? inc : 2 * inc);
    EXPECT_EQ(next_advance(&at), 2 * inc) << "the new MUL holds from the following sample";
}

INSTANTIATE_TEST_SUITE_P(Lead, OpmLateWrite,
                         ::testing::Values(LateWrite{0, true}, LateWrite{1, true}, LateWrite{2, true},
                                           LateWrite{13, true}, LateWrite{23, true},
                                           LateWrite{24, false}, LateWrite{30, false}),
                         [](const ::testing::TestParamInfo<LateWrite>& info) {
                             return "lead" + std::to_string(info.param.lead);
                         });

// A key code written 30 cycles before slot 0's step and another register of the slot 10 cycles
// before it: what the step takes, and whether the register changes the next step's increment. DT1 and
// MUL written that late reach the step after, but the key code still reaches this one (write_phase's
// DT1/MUL writes); TL has nothing to do with the increment (its TL writes); DT2 that late leaves the
// slot its whole old increment for the step, the key code's too.
struct LateKindCase {
    const char* name;
    uint8_t reg, value;
    bool takes_key_code;
    bool changes_increment;  // the next step's
};

class OpmLateKind : public OpmSlotSteps, public ::testing::WithParamInterface<LateKindCase> {
protected:
    // From the chip as it stands, its next step at step_cycle: the advances of that step and the next
    // with the key code written (if kc) and the register written (if reg).
    std::vector<uint32_t> advances(const opm_t& start, uint32_t step_cycle, bool kc, uint8_t reg, uint8_t value) {
        chip = start;
        while (((step_cycle - chip.cycle) & 31) != 30) step();
        if (kc) write(0x28, 0x5A);
        while (((step_cycle - chip.cycle) & 31) != 10) step();
        if (reg) write(reg, value);
        uint32_t at = 0;
        const uint32_t first = next_advance(&at);
        return {first, next_advance(&at)};
    }
};

TEST_P(OpmLateKind, KeyCodeReachesTheStepOnlyWhereTheLateRegisterLetsIt) {
    const LateKindCase lk = GetParam();
    uint32_t inc = 0;
    const uint32_t step_cycle = start_steps(&inc);
    ASSERT_GT(inc, 0u);
    const opm_t start = chip;
    const std::vector<uint32_t> both = advances(start, step_cycle, true, lk.reg, lk.value);
    const std::vector<uint32_t> key_code = advances(start, step_cycle, true, 0, 0);
    const std::vector<uint32_t> none = advances(start, step_cycle, false, 0, 0);
    ASSERT_NE(key_code[0], none[0]);
    EXPECT_EQ(both[0], lk.takes_key_code ? key_code[0] : none[0]);
    if (lk.changes_increment)
        EXPECT_NE(both[1], key_code[1]);
    else
        EXPECT_EQ(both[1], key_code[1]);
}

INSTANTIATE_TEST_SUITE_P(Registers, OpmLateKind,
                         ::testing::Values(LateKindCase{"mul", 0x40, 0x02, true, true},
                                           LateKindCase{"dt1", 0x40, 0x71, true, true},
                                           LateKindCase{"tl", 0x60, 0x10, true, false},
                                           LateKindCase{"dt2", 0xC0, 0x80, false, true}),
                         [](const ::testing::TestParamInfo<LateKindCase>& info) { return info.param.name; });

// A channel's connection, feedback and AMS reach its operator 24 cycles later than the slot's own TL:
// a write of them up to 24 cycles after the cycle where a TL write last shapes a pass still
// shapes it.
struct ReachCase {
    const char* name;
    uint8_t reg;
    uint8_t value;
    int later;  // cycles by which the write's reach follows TL's
};

class OpmReach : public OpmChip, public ::testing::WithParamInterface<ReachCase> {
protected:
    // The first write cycle, 1 to 32 cycles into a sample, whose output differs from that of a
    // write one cycle earlier: the cycle after the last that still reaches a pass. -1 if none.
    int first_miss(const opm_t& start, uint8_t reg, uint8_t value) {
        std::vector<int32_t> prev;
        for (int k = 0; k <= 32; k++) {
            chip = start;
            for (int c = 0; c < k; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
            write(reg, value);
            for (int c = k; c < 64; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
            std::vector<int32_t> out = run(8);
            if (k > 0 && out != prev) return k;
            prev = std::move(out);
        }
        return -1;
    }
};

TEST_P(OpmReach, ChannelRegisterWriteReachesAnEarlierPassThanTl) {
    const ReachCase rc = GetParam();
    sine_patch(3, 0x0F);
    write(0x18, 0xF0);  // fast LFO
    write(0x19, 0x7F);  // AMD full
    write(0xA0, 0x80);  // tremolo enabled on M1 (AMS 0 until the write)
    write(0x08, 0x08);
    run(50);
    const opm_t start = chip;
    const int tl = first_miss(start, 0x60, 0x08);
    const int reg = first_miss(start, rc.reg, rc.value);
    ASSERT_GT(tl, 0);
    ASSERT_GT(reg, 0);
    EXPECT_EQ((reg - tl) & 31, rc.later) << "TL misses from cycle " << tl << ", the write from " << reg;
}

INSTANTIATE_TEST_SUITE_P(Registers, OpmReach,
                         ::testing::Values(ReachCase{"feedback", 0x20, 0xFF, 24}, ReachCase{"ams", 0x38, 0x03, 24},
                                           ReachCase{"tl_itself", 0x60, 0x20, 0}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return info.param.name; });

TEST_F(OpmChip, CsmKeysOnEveryOperatorAtTimerAOverflow) {
    sine_patch(3, 0x0F);
    write(0x10, 0xFF);
    write(0x11, 0x03);  // CLKA = 1023: an overflow every sample
    run(100);
    EXPECT_EQ(peak(run(50), 0), 0) << "nothing is keyed on yet";
    write(0x14, 0x81);  // CSM, load A
    EXPECT_GT(peak(run(100), 0), 7000);
    write(0x14, 0x00);
    run(400);
    EXPECT_EQ(peak(run(50), 0), 0) << "without CSM the operator releases";
}

struct AmCase {
    uint8_t amsen;
    uint8_t ams;
    bool modulated;
};

class OpmAm : public OpmChip, public ::testing::WithParamInterface<AmCase> {};

TEST_P(OpmAm, LfoAmplitudeModulationNeedsAmsAndTheOperatorEnable) {
    const AmCase ac = GetParam();
    sine_patch(1, 0x0F);
    write(0x18, 0xF0);  // fast LFO
    write(0x19, 0x7F);  // AMD full
    write(0x1B, 0x00);  // saw
    write(0x38, ac.ams);
    write(0xA0, (uint8_t)(ac.amsen << 7));
    write(0x08, 0x08);
    run(100);
    // Peak over windows of 160 samples (longer than the tone's period) across an LFO cycle.
    int32_t lo = 1 << 30, hi = 0;
    for (int w = 0; w < 20; w++) {
        const int32_t p = peak(run(160), 0);
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    }
    if (ac.modulated)
        EXPECT_LT(lo * 2, hi);
    else
        EXPECT_LT(hi - lo, hi / 50);
}

INSTANTIATE_TEST_SUITE_P(AmsEnable, OpmAm,
                         ::testing::Values(AmCase{0, 3, false}, AmCase{1, 0, false}, AmCase{1, 1, true},
                                           AmCase{1, 3, true}),
                         [](const ::testing::TestParamInfo<AmCase>& info) {
                             return "amsen" + std::to_string(info.param.amsen) + "_ams" +
                                    std::to_string(info.param.ams);
                         });

// One operator of a channel sounding alone as a carrier on the left, its channel's other operators
// silent.
class OpmLoneOperator : public OpmChip {
protected:
    void lone_operator(uint8_t slot, uint8_t pms_ams, uint8_t dt1_mul, uint8_t amsen) {
        const int ch = slot & 7;
        write((uint8_t)(0x20 + ch), 0x47);  // left only, every operator a carrier
        write((uint8_t)(0x28 + ch), 0x4A);
        write((uint8_t)(0x38 + ch), pms_ams);
        for (int op = 0; op < 4; op++) write((uint8_t)(0x60 + op * 8 + ch), 0x7F);
        write((uint8_t)(0x40 + slot), dt1_mul);
        write((uint8_t)(0x60 + slot), 0x00);
        write((uint8_t)(0x80 + slot), 0x1F);
        write((uint8_t)(0xA0 + slot), amsen);
        write((uint8_t)(0xE0 + slot), 0x0F);
    }
    // The first samples (-1: none) at which a write and an LFO delivery were heard.
    static void expect_later(int written, int delivered, int later) {
        ASSERT_GE(written, 0);
        ASSERT_GE(delivered, 0);
        EXPECT_EQ(delivered - written, later) << "the write heard from sample " << written << ", the delivery from "
                                              << delivered;
    }
};

// An LFO multiplier's delivery seen by one slot: samples by which what it delivers follows a write of
// the slot's own register made at the start of the delivery's sample.
struct DeliveryCase {
    const char* name;
    uint8_t slot;
    int later;
};

class OpmAmDelivery : public OpmLoneOperator, public ::testing::WithParamInterface<DeliveryCase> {
protected:
    // The first sample, from the chip as it stands, whose output differs from the chip's own
    // without the write made at the start of sample at.
    int first_change(const opm_t& start, int at, uint8_t reg, uint8_t value) {
        chip = start;
        const std::vector<int32_t> plain = run(24);
        chip = start;
        std::vector<int32_t> out = run(at);
        write(reg, value);
        const std::vector<int32_t> rest = run(24 - at);
        out.insert(out.end(), rest.begin(), rest.end());
        for (int i = 0; i < 24; i++)
            if (out[2 * i] != plain[2 * i]) return i;
        return -1;
    }
};

// The tremolo multiplier delivers a new depth at one cycle of the prescaler's tick sample: an
// operator whose pass comes before it in that sample takes the new depth a sample later than a TL
// written at the start of the sample, one whose pass comes after it in the same sample.
TEST_P(OpmAmDelivery, NewDepthReachesThePassesAfterTheDeliveryCycle) {
    const DeliveryCase dc = GetParam();
    const int ch = dc.slot & 7;
    lone_operator(dc.slot, 0x03, 0x01, 0x80);  // AMS 3, tremolo enabled
    write(0x1B, 0x01);  // square: a constant 255 through the first half of the slow LFO's cycle
    run(1);
    write(0x08, (uint8_t)(0x78 | ch));
    run(6);  // 7 samples from reset: the prescaler ticks in sample 3 of every 8
    const opm_t start = chip;
    // The tick's sample is the fourth from here; the depth is written in the sample before it.
    const int amd = first_change(start, 3, 0x19, 0x7F);
    const int tl = first_change(start, 4, (uint8_t)(0x60 + dc.slot), 0x10);
    expect_later(tl, amd, dc.later);
}

// Operator passes: slot + 30 modulo 32 cycles into the sample.
INSTANTIATE_TEST_SUITE_P(Slots, OpmAmDelivery,
                         ::testing::Values(DeliveryCase{"cycle0_ch2_m1", 2, 1},
                                           DeliveryCase{"cycle13_ch7_m2", 15, 1},
                                           DeliveryCase{"cycle14_ch0_c1", 16, 0},
                                           DeliveryCase{"cycle17_ch3_c1", 19, 0}),
                         [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

class OpmPmDelivery : public OpmLoneOperator, public ::testing::WithParamInterface<DeliveryCase> {
protected:
    // The first of the next 24 samples in which a's and b's outputs differ, -1 if none.
    static int first_difference(opm_t a, opm_t b) {
        int32_t oa[2], ob[2];
        for (int n = 0; n < 24; n++)
            for (int c = 0; c < 32; c++) {
                OPM_Clock(&a, oa, nullptr, nullptr, nullptr);
                OPM_Clock(&b, ob, nullptr, nullptr, nullptr);
                if (c == 31 && oa[0] != ob[0]) return n;
            }
        return -1;
    }
};

// The vibrato the LFO makes at a sample's start reaches the phase generator at one cycle of the
// sample: a slot whose phase step comes before it takes a new offset a sample later than a key code
// written at the start of the sample, one whose step comes after it in the same sample.
TEST_P(OpmPmDelivery, NewOffsetReachesTheStepsAfterTheDeliveryCycle) {
    const DeliveryCase dc = GetParam();
    const int ch = dc.slot & 7;
    lone_operator(dc.slot, 0x70, 0x0F, 0x00);  // PMS 7; MUL 15: a step of the increment soon moves the sine
    write(0x18, 0xFF);  // an LFO step every tick
    write(0x19, 0xFF);  // PMD 7F
    write(0x01, 0x02);  // the LFO held at phase 0: no vibrato
    run(16);
    write(0x08, (uint8_t)(0x78 | ch));
    run(16);
    opm_t held = chip;  // stays at phase 0
    write(0x01, 0x00);
    // Up to the start of the sample that makes the first offset.
    int n = 0;
    for (; n < 64; n++) {
        const opm_t before = chip, held_before = held;
        run(1);
        std::swap(held, chip);
        run(1);
        std::swap(held, chip);
        OPM_Read(&chip, 0);
        if (chip.ch_pm[ch] != 0) {
            chip = before;
            held = held_before;
            break;
        }
    }
    ASSERT_LT(n, 64) << "no vibrato";
    const opm_t released = chip;
    chip = held;
    write((uint8_t)(0x28 + ch), 0x4B);
    const opm_t keyed = chip;
    expect_later(first_difference(keyed, held), first_difference(released, held), dc.later);
}

// Phase steps: slot + 22 modulo 32 cycles into the sample.
INSTANTIATE_TEST_SUITE_P(Slots, OpmPmDelivery,
                         ::testing::Values(DeliveryCase{"cycle0_ch2_m2", 10, 1},
                                           DeliveryCase{"cycle12_ch6_c1", 22, 1},
                                           DeliveryCase{"cycle13_ch7_c1", 23, 0},
                                           DeliveryCase{"cycle31_ch1_m2", 9, 0}),
                         [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

// A depth written while the reader goes through it: whether the bit it changes reaches the product
// that the multiplier makes next (the tremolo delivered in sample 3 of the grid, the vibrato loaded in
// sample 8) or only the one after. The write's time counts cycles from the start of the grid; each
// case's time is one the recordings pin down (a write they show taken, or one they show waiting). The
// tremolo takes an AMD bit over eight cycles, one waveform bit each: a write within them splits the
// bit, which then multiplies only the waveform bits taken after the write (taken: those bits; 0xFF
// taken whole, 0 waiting).
struct DepthBitCase {
    const char* name;
    bool pmd;
    int bit;
    int cycle;
    uint8_t taken;
};

class OpmDepthBits : public OpmLoneOperator, public ::testing::WithParamInterface<DepthBitCase> {};

TEST_P(OpmDepthBits, ABitIsTakenIfWrittenBeforeTheReaderReachesIt) {
    const DepthBitCase dc = GetParam();
    // Channel 0's M1 with tremolo (AMS 3) or vibrato (PMS 7, MUL 15); the square's first half gives a
    // constant waveform value.
    lone_operator(0, dc.pmd ? 0x70 : 0x03, dc.pmd ? 0x0F : 0x01, dc.pmd ? 0x00 : 0x80);
    write(0x1B, 0x01);
    run(1);
    write(0x08, 0x08);
    run(15);  // the start of a grid: 16 samples from reset
    const opm_t start = chip;
    const uint8_t value = (uint8_t)((dc.pmd ? 0x80 : 0) | 1 << dc.bit);
    // The product the multiplier makes next: the tremolo at the end of sample 10, the vibrato offset
    // at the end of sample 15.
    const int samples = dc.pmd ? 16 : 11;
    auto product = [&](int cycle) {
        chip = start;
        for (int c = 0; c < cycle; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        if (cycle >= 0) write(0x19, value);
        for (int c = cycle < 0 ? 0 : cycle; c < samples * 32; c++) OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        OPM_Read(&chip, 0);
        return dc.pmd ? (int)chip.ch_pm[0] : (int)chip.lfo_am;
    };
    const int none = product(-1), early = product(0), written = product(dc.cycle);
    ASSERT_NE(none, early);
    // The square's 255 has every waveform bit set: a split bit b adds the taken bits times 2^b.
    const int split = dc.taken << dc.bit >> 7;
    EXPECT_EQ(written, dc.taken == 0xFF ? early : dc.taken == 0 ? none : split);
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmDepthBits,
                         ::testing::Values(DepthBitCase{"amd6_at11_taken", false, 6, 11, 0xFF},
                                           DepthBitCase{"amd6_at63_waits", false, 6, 63, 0},
                                           DepthBitCase{"amd4_at71_split", false, 4, 71, 0xE0},
                                           DepthBitCase{"amd4_at72_split", false, 4, 72, 0xC0},
                                           DepthBitCase{"amd4_at77_waits", false, 4, 77, 0},
                                           DepthBitCase{"amd3_at77_taken", false, 3, 77, 0xFF},
                                           DepthBitCase{"amd3_at88_split", false, 3, 88, 0x80},
                                           DepthBitCase{"amd3_at95_waits", false, 3, 95, 0},
                                           DepthBitCase{"amd0_after_delivery_at126_taken", false, 0, 126, 0xFF},
                                           DepthBitCase{"amd0_after_delivery_at132_split", false, 0, 132, 0xC0},
                                           DepthBitCase{"pmd5_at183_taken", true, 5, 183, 0xFF},
                                           DepthBitCase{"pmd5_at256_waits", true, 5, 256, 0},
                                           DepthBitCase{"pmd0_at256_taken", true, 0, 256, 0xFF}),
                         [](const ::testing::TestParamInfo<DepthBitCase>& info) { return info.param.name; });

// The operator passes take the tremolo product from the delivery on, but it is done only after AMD
// bit 0's cycles: an AMD write after the delivery and before bit 0's first cycle reaches the passes
// made since the delivery, before the write, as if written before the delivery; one after the product
// is done waits for the next.
TEST_F(OpmLoneOperator, AmdWrittenBeforeTheProductIsDoneReachesThePassesSinceTheDelivery) {
    // Channel 3's C1 (slot 19), its pass at cycle 17, after the delivery at grid 3 cycle 14.
    lone_operator(19, 0x03, 0x01, 0x80);
    write(0x1B, 0x01);
    run(1);
    write(0x08, 0x13);  // C1 keyed on
    run(15);  // the start of a grid: 16 samples from reset
    const opm_t start = chip;
    // Samples 4 to 11 of the grid: those that hear its delivery.
    auto output = [&](int cycle) {
        chip = start;
        std::vector<int32_t> out;
        int32_t o[2];
        for (int c = 0; c < 12 * 32; c++) {
            if (c == cycle) write(0x19, 0x01);
            OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
            if (c % 32 == 31 && c >= 4 * 32) out.push_back(o[0]);
        }
        return out;
    };
    const std::vector<int32_t> before = output(0);
    EXPECT_EQ(output(32 * 3 + 30), before);  // grid 3 cycle 30, after the pass at cycle 17
    EXPECT_NE(output(32 * 4 + 6), before);   // the product done
}

// An LFO reset written after the tremolo delivery clears the depth bits it still reaches (bit 0 up to
// grid 4 cycle 4) in the product the passes since the delivery take: a pass made before the write hears
// it, as it hears a TL written before the pass.
TEST_F(OpmLoneOperator, LfoResetAfterTheDeliveryReachesThePassesSinceIt) {
    // Channel 3's C1 (slot 19), its pass at cycle 17, after the delivery at grid 3 cycle 14; the
    // sawtooth at the fastest rate, taken far from its cleared value 255.
    lone_operator(19, 0x03, 0x01, 0x80);
    write(0x18, 0xFF);
    write(0x19, 0x7F);
    run(1);
    write(0x08, 0x13);  // C1 keyed on
    run(8 * 100 + 15);  // a grid's start, the phase near 200
    const opm_t start = chip;
    // The first sample of the grid (-1: none in 12) whose output differs from the chip's own without
    // the write made at the given cycle.
    auto first_change = [&](int cycle, uint8_t reg, uint8_t value) {
        std::vector<int32_t> out[2];
        for (int k = 0; k < 2; k++) {
            chip = start;
            int32_t o[2];
            for (int c = 0; c < 12 * 32; c++) {
                if (k && c == cycle) write(reg, value);
                OPM_Clock(&chip, o, nullptr, nullptr, nullptr);
                if (c % 32 == 31) out[k].push_back(o[0]);
            }
        }
        for (int n = 0; n < 12; n++)
            if (out[0][n] != out[1][n]) return n;
        return -1;
    };
    const int tl = first_change(32 * 3 + 16, 0x60 + 19, 0x01);  // TL just before the pass at cycle 17
    ASSERT_GE(tl, 0);
    EXPECT_EQ(first_change(32 * 4, 0x01, 0x02), tl);  // the reset at the end of grid 3
}

// Where an LFO reset is written, as a sample of the prescaler's eight-sample grid, and the samples
// until the vibrato it clears is heard.
struct PmLoadCase {
    const char* name;
    int grid;
    int silent_after;
};

class OpmPmLoad : public OpmLoneOperator, public ::testing::WithParamInterface<PmLoadCase> {
protected:
    // One sample; the vibrato offset the phase generator holds for the channel at its end.
    int16_t sample_pm(int ch) {
        run(1);
        OPM_Read(&chip, 0);
        return chip.ch_pm[ch];
    }
};

// The vibrato multiplier makes a new vibrato once every eight samples, at grid sample 0, from the
// phase two samples before, and the phase generator holds it in between: a running sawtooth changes
// the offset only there, and a reset written at the start of a sample (the phase cleared from the
// next) is heard from the first load three or more samples on.
TEST_P(OpmPmLoad, VibratoChangesOnlyAtTheLoadAndTakesAResetThere) {
    const PmLoadCase pc = GetParam();
    lone_operator(0, 0x70, 0x01, 0x00);  // channel 0's M1, PMS 7
    write(0x18, 0xFF);  // an LFO step every tick
    write(0x19, 0xFF);  // PMD 7F
    write(0x08, 0x78);
    int16_t pm = chip.ch_pm[0];
    int changes = 0;
    for (int sample = 0; sample < 64 + pc.grid; sample++) {
        const int16_t now = sample_pm(0);
        if (now == pm) continue;
        changes++;
        EXPECT_EQ(sample % 8, 0) << "the offset changed in sample " << sample;
        pm = now;
    }
    EXPECT_GE(changes, 6);
    ASSERT_NE(pm, 0);
    write(0x01, 0x02);
    int silent = -1;
    for (int n = 0; n < 24 && silent < 0; n++)
        if (sample_pm(0) == 0) silent = n;
    EXPECT_EQ(silent, pc.silent_after);
}

INSTANTIATE_TEST_SUITE_P(Grid, OpmPmLoad,
                         ::testing::Values(PmLoadCase{"at_the_load", 0, 8}, PmLoadCase{"grid2", 2, 6},
                                           PmLoadCase{"grid4", 4, 4}),
                         [](const ::testing::TestParamInfo<PmLoadCase>& info) { return info.param.name; });

// A write the tremolo multiplier sees while it takes its product: the LFO reset (the register read
// as 0: the sawtooth's and the triangle's value 255) or a waveform (the square to the triangle at
// phase 511: value 0 to 255), over an old value of 0. The multiplier takes AMD bit b's product over
// eight cycles from frame cycle 36 + 15 (6 - b), one value bit a cycle, bit 0 first; the reset is seen
// 5 cycles after its write (the triangle's 7), a waveform 3, and every product bit taken from then on
// takes the new value.
struct SerialCase {
    const char* name;
    uint8_t wave;    // the waveform before the write
    uint16_t phase;  // the phase register, where the old value is 0
    uint8_t reg, value;
    int written;     // frame cycle of the write
    int bit;         // the AMD bit, alone
    uint8_t taken;   // the value bits that took the new value
};

class OpmAmSerial : public OpmChip, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(OpmAmSerial, ProductBitsAfterTheWriteIsSeenTakeTheNewValue) {
    const SerialCase sc = GetParam();
    write(0x1B, sc.wave);
    write(0x19, (uint8_t)(1u << sc.bit));
    run(16);  // a frame's start (the frames count from chip reset); LFRQ 00: no step in the test
    OPM_Read(&chip, 0);
    chip.lfo_phase = sc.phase;
    for (int c = 0; c < 160; c++) {
        if (c == sc.written) write(sc.reg, sc.value);
        OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    }
    OPM_Read(&chip, 0);  // frame cycle 160: the product is done
    EXPECT_EQ(chip.am_acc, (uint32_t)sc.taken << sc.bit);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, OpmAmSerial,
    ::testing::Values(SerialCase{"reset_before_bit6", 0, 255, 0x01, 0x02, 30, 6, 0xFF},
                      SerialCase{"reset_splits_bit6", 0, 255, 0x01, 0x02, 35, 6, 0xF0},
                      SerialCase{"reset_splits_bit3", 0, 255, 0x01, 0x02, 81, 3, 0xE0},
                      SerialCase{"reset_after_bit4", 0, 255, 0x01, 0x02, 81, 4, 0x00},
                      SerialCase{"reset_after_the_delivery_misses_bit1", 0, 255, 0x01, 0x02, 121, 1, 0x00},
                      SerialCase{"reset_after_the_delivery_reaches_bit0", 0, 255, 0x01, 0x02, 121, 0, 0xFF},
                      SerialCase{"triangle_reset_splits_bit6", 2, 255, 0x01, 0x02, 31, 6, 0xFC},
                      SerialCase{"triangle_written_splits_bit6", 1, 511, 0x1B, 0x02, 37, 6, 0xF0},
                      SerialCase{"triangle_written_splits_bit0", 1, 511, 0x1B, 0x02, 127, 0, 0xF0}),
    [](const ::testing::TestParamInfo<SerialCase>& info) { return info.param.name; });

// Leaving the noise waveform the phase counts on from the noise word the register holds: the
// tremolo and the vibrato then are those of a chip whose phase had counted to that word.
class OpmNoiseLeave : public OpmChip, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(OpmNoiseLeave, PhaseCarriesOnFromTheNoiseWord) {
    opm_t counted;
    OPM_Reset(&counted, 0);
    for (opm_t* c : {&chip, &counted}) {
        const uint8_t setup[][2] = {{0x19, 0x7F}, {0x19, 0xFF}, {0x1B, (uint8_t)(c == &chip ? 0x03 : GetParam())}};
        for (const auto& w : setup) write_reg(c, w[0], w[1]);
    }
    write(0x18, 0xFF);
    run(200);
    write(0x18, 0x00);  // a step every 2^15 ticks: none from here
    run(16);
    OPM_Read(&chip, 0);
    ASSERT_NE(chip.lfo_phase, 0) << "the noise waveform loaded no word";
    run_samples(&counted, 216);
    counted.lfo_phase = chip.lfo_phase;
    write(0x1B, GetParam());
    run(16);
    run_samples(&counted, 16);
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_am, counted.lfo_am);
    EXPECT_EQ(chip.lfo_pm_mag, counted.lfo_pm_mag);
    EXPECT_EQ(chip.lfo_pm_neg, counted.lfo_pm_neg);
}

INSTANTIATE_TEST_SUITE_P(To, OpmNoiseLeave, ::testing::Values(0x00, 0x01, 0x02),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return info.param == 0 ? "sawtooth" : info.param == 1 ? "square" : "triangle";
                         });

// The vibrato multiplier takes bit 7 of the register for its inversion at frame cycle 154 (grid
// sample 4, cycle 26), and the LFO reset 6 cycles after its write. A reset written at cycle 24 of
// grid sample 4 (lfo_reset 42020) comes after the inversion: the cleared register, inverted as the
// negative byte before it was, gives every PMD bit 128 and bit 0 255, +127 at PMD 7F where the
// cleared phase gives 0. Written at cycle 17 (lfo_reset 16604), it comes before, and the vibrato is
// the cleared phase's 0.
TEST_F(OpmChip, ResetAfterTheInversionBitIsTakenLeavesTheClearedRegisterInverted) {
    const struct {
        int cycle, magnitude;
    } cases[] = {{24, 127}, {17, 0}};
    for (const auto& t : cases) {
        SetUp();
        write(0x19, 0xFF);  // PMD 7F
        write(0x1B, 0x03);
        write(0x18, 0xFF);
        run(200);
        // A negative byte (its sign bit set), which the cleared magnitude shows inverted.
        for (int tries = 0; tries < 64 && (chip.lfo_phase & 128) == 0; tries++) run(8);
        ASSERT_NE(chip.lfo_phase & 128, 0u) << "no negative byte";
        write(0x18, 0x00);  // no step, no new word from here
        for (OPM_Read(&chip, 0); chip.lfo_presc != 4; OPM_Read(&chip, 0)) run(1);
        ASSERT_NE(chip.lfo_phase & 128, 0u);
        write_at_cycle(0x01, 0x02, t.cycle);
        run(4);  // grid samples 5 to 0, the delivery's
        OPM_Read(&chip, 0);
        EXPECT_EQ((int)chip.lfo_pm_mag, t.magnitude) << "cycle " << t.cycle;
        EXPECT_EQ(chip.lfo_pm_neg, 0) << "cycle " << t.cycle;
    }
}

// The noise waveform written at grid sample 5 cycle 25 (lfo_reset 48157, from the square) is seen at
// cycle 28: PMD bit 5, whose value's bit 7 the vibrato multiplier takes at cycle 26, still takes the
// square's 128. The tick of grid sample 7 sees it, and the step loads the noise word with the low bits
// the frame's samples 5 to 7 gathered whatever the waveform: as a chip under the noise waveform all
// along loads, the vibrato taking its sign.
TEST_F(OpmChip, NoiseWrittenLoadsAsUnderTheNoiseWaveformAllAlong) {
    int differing = 0;
    for (const uint8_t pmd : {0x20, 0x7F}) {
        for (int period = 0; period < 16; period++) {
            SetUp();
            opm_t noise;
            OPM_Reset(&noise, 0);
            for (opm_t* c : {&chip, &noise}) {
                const uint8_t setup[][2] = {
                    {0x1B, (uint8_t)(c == &chip ? 0x01 : 0x03)}, {0x18, 0xFF}, {0x19, (uint8_t)(0x80 | pmd)}};
                for (const auto& w : setup) write_reg(c, w[0], w[1]);
            }
            const int samples = 200 + 5 + 8 * period;  // to grid sample 5
            run(samples);
            OPM_Read(&chip, 0);
            ASSERT_EQ(chip.lfo_presc, 5);
            const uint32_t count = chip.lfo_phase;
            write_at_cycle(0x1B, 0x03, 25);
            run(3);  // grid samples 6, 7 and 0, the step's and the delivery's
            run_samples(&noise, samples + 4);
            OPM_Read(&chip, 0);
            differing += noise.lfo_phase != count;
            EXPECT_EQ(chip.lfo_phase, noise.lfo_phase) << "PMD " << (int)pmd << ", period " << period;
            EXPECT_EQ(chip.lfo_pm_neg, (noise.lfo_phase >> 7) & 1) << "PMD " << (int)pmd << ", period " << period;
            if (pmd == 0x20) {
                EXPECT_EQ((int)chip.lfo_pm_mag, 32) << "period " << period;
            }
        }
    }
    EXPECT_GT(differing, 0) << "the square's count would give the same";
}

// While the test register's LFO reset bit is set, the phase is cleared at cycle 14 of every sample:
// under the noise waveform the word a step's count loads at cycle 6 of grid sample 0 is gone before
// the tremolo takes it, and a reset written in grid sample 7 (as lfo_reset wrote two) silences the next
// delivery, four samples on.
TEST_F(OpmChip, ResetUnderTheNoiseWaveformClearsTheNextDelivery) {
    for (const int cycle : {6, 22}) {
        SetUp();
        write(0x19, 0x7F);  // AMD 7F
        write(0x1B, 0x03);
        write(0x18, 0xFF);
        run(200 + 7);  // to grid sample 7
        OPM_Read(&chip, 0);
        ASSERT_EQ(chip.lfo_presc, 7);
        write_at_cycle(0x01, 0x02, cycle);
        run(4);  // to the end of the delivery's sample (grid 3)
        OPM_Read(&chip, 0);
        EXPECT_EQ(chip.lfo_am, 253) << "cycle " << cycle;
    }
}

// While the reset holds the phase, the step's count still loads the noise word at cycle 6, and the
// vibrato delivered at cycle 13, before the hold clears it again at cycle 14, takes the word's sign
// with the cleared magnitude 0 (fuzz3 21688, fuzz12 37648): a chip left running beside the held one
// loads the same word from the same noise ring. Without a depth the sign is not heard (fuzz4, PMD 0
// throughout).
TEST_F(OpmChip, NoiseLoadUnderTheResetGivesTheHeldVibratoItsSign) {
    for (const uint8_t pmd : {0x7F, 0x00}) {
        SetUp();
        opm_t running;
        OPM_Reset(&running, 0);
        for (opm_t* c : {&chip, &running}) {
            const uint8_t setup[][2] = {{0x1B, 0x03}, {0x18, 0xFF}, {0x19, (uint8_t)(0x80 | pmd)}};
            for (const auto& w : setup) write_reg(c, w[0], w[1]);
        }
        write(0x01, 0x02);
        int negative = 0, positive = 0;
        for (int load = 0; load < 48; load++) {
            // To the end of a step's sample (grid 0, where every step falls at LFRQ FF).
            const int samples = load == 0 ? 17 : 8;
            run(samples);
            run_samples(&running, samples);
            OPM_Read(&chip, 0);
            ASSERT_EQ(running.lfo_presc, 1);
            const int byte_sign = (running.lfo_phase >> 7) & 1;
            EXPECT_EQ(chip.lfo_pm_neg, pmd ? byte_sign : 0)
                << "PMD " << (int)pmd << ", load " << load << ", word " << running.lfo_phase;
            EXPECT_EQ(chip.lfo_pm_mag, 0) << "PMD " << (int)pmd << ", load " << load;
            (byte_sign ? negative : positive)++;
        }
        EXPECT_GT(negative, 0) << "no word with its sign bit set";
        EXPECT_GT(positive, 0) << "no word with its sign bit clear";
    }
}

// The reset's hold ends with the test register's bit: released at the start of grid sample 7 (as
// lfo_reset released one), the step of grid sample 0 loads the noise word and the delivery in grid
// sample 3 takes it, not the cleared phase.
TEST_F(OpmChip, NoiseWordLoadsAsTheResetIsReleased) {
    write(0x19, 0x7F);  // AMD 7F
    write(0x1B, 0x03);
    write(0x18, 0xFF);
    run(200);
    write(0x01, 0x02);
    run(7);  // to grid sample 7
    OPM_Read(&chip, 0);
    ASSERT_EQ(chip.lfo_presc, 7);
    write_at_cycle(0x01, 0x00, 2);
    run(4);  // to the end of the delivery's sample (grid 3)
    OPM_Read(&chip, 0);
    const int value = 255 - (int)(chip.lfo_phase & 255);
    EXPECT_NE(value, 255) << "the tremolo shows the cleared phase";
    EXPECT_EQ(chip.lfo_am, value * 127 >> 7);
}

// The noise waveform's vibrato where the old word and the depth are as given: the magnitude the
// recording shows there (blocks of lfo_pm_noise at LFRQ F0, a step of one count in every frame). The
// tick, at frame cycle 254, clears the register under the noise waveform while the multiplier takes
// PMD bit 0's product: those value bits take the cleared register inverted as the word's bit 7 was
// when the product started, so a negative word's product gains almost all of bit 0's 255.
struct NoiseDepthCase {
    const char* name;
    uint8_t pmd;
    uint8_t word;
    int vibrato;
};

class OpmNoiseDepth : public OpmChip, public ::testing::WithParamInterface<NoiseDepthCase> {};

TEST_P(OpmNoiseDepth, TheTickClearsTheWordUnderPmdBitZero) {
    const NoiseDepthCase nc = GetParam();
    write(0x1B, 0x03);
    write(0x18, 0xF0);
    write(0x19, (uint8_t)(0x80 | nc.pmd));
    run(25);  // grid sample 1, after the step of sample 0
    OPM_Read(&chip, 0);
    chip.lfo_phase = nc.word;
    run(8);  // to the end of the next frame's sample 0, with its delivery
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_pm_mag, nc.vibrato);
}

// A negative word's magnitude is its low seven bits inverted: 0xD7 is 40.
INSTANTIATE_TEST_SUITE_P(Blocks, OpmNoiseDepth,
                         ::testing::Values(NoiseDepthCase{"pmd55_negative_40", 0x55, 0xD7, 28},
                                           NoiseDepthCase{"pmd55_negative_55", 0x55, 0xC8, 38},
                                           NoiseDepthCase{"pmd55_negative_75", 0x55, 0xB4, 51},
                                           NoiseDepthCase{"pmd55_negative_96", 0x55, 0x9F, 64},
                                           NoiseDepthCase{"pmd55_positive_77", 0x55, 0x4D, 50},
                                           NoiseDepthCase{"pmd7f_negative_63", 0x7F, 0xC0, 64},
                                           NoiseDepthCase{"pmd7f_negative_109", 0x7F, 0x92, 109},
                                           NoiseDepthCase{"pmd01_negative_100", 0x01, 0x9B, 1}),
                         [](const ::testing::TestParamInfo<NoiseDepthCase>& info) { return info.param.name; });

// The noise waveform's word as the LFO takes it from the noise ring: the ring's bits 13 to 15 and 0
// to 5, inverted.
uint32_t noise_word(const opm_t& chip) {
    const uint32_t ring = (chip.noise_lfsr >> 1) & 0xFFFF;
    return ~((ring >> 13) | (ring << 3)) & 511;
}

// A step's count under the noise waveform loads the word of its sample (grid sample 0) with bits 0 to
// 2 those of the words of grid samples 5, 6 and 7 (bit j from sample 5 + j), gathered before the
// tick. At NFRQ 20 the ring moves every six samples, so at some steps it moves between them.
TEST_F(OpmChip, NoiseStepTakesTheLowBitsGatheredBeforeTheTick) {
    write(0x0F, 0x14);
    write(0x1B, 0x03);
    write(0x18, 0xF0);  // a step of one count at every tick
    run(197);  // to grid sample 5
    uint32_t words[8] = {};
    int steps = 0, gathered = 0;
    for (int s = 0; s < 8 * 200; s++) {
        // The word the LFO takes at the start of the next sample, of grid sample g.
        OPM_Read(&chip, 0);
        const int g = chip.lfo_presc;
        words[g] = noise_word(chip);
        run(1);
        if (g != 0) continue;
        OPM_Read(&chip, 0);
        const uint32_t low = (words[5] & 1) | (words[6] & 2) | (words[7] & 4);
        EXPECT_EQ(chip.lfo_phase, (words[0] & ~7u) | low) << "step " << steps;
        gathered += low != (words[0] & 7);
        steps++;
    }
    EXPECT_EQ(steps, 200);
    EXPECT_GT(gathered, 0) << "no step took gathered bits that differ from its own sample's";
}

// While the test register's LFO reset bit is set the phase is cleared at cycle 14 of every sample. At
// LFRQ E7 the step in sample 64 takes an extra count at cycle 19, which loads the whole noise word
// after that sample's clear: released up to cycle 14 of the sample after, the word stays and the
// next two deliveries (samples 72 and 80, the next step in 80 comes after the delivery) show its
// magnitude; released later, the clear of cycle 14 leaves them the cleared phase's 0.
TEST_F(OpmChip, ResetReleasedBeforeItsClearKeepsTheWordOfTheExtraCount) {
    // The vibrato magnitudes of the two deliveries after sample 64, with the reset released at
    // (sample, cycle).
    const auto magnitudes = [this](int sample, int cycle) {
        OPM_Reset(&chip, 0);
        write(0x19, 0xFF);  // PMD 7F
        write(0x1B, 0x03);
        write(0x18, 0xE7);
        write(0x01, 0x02);
        run(sample);
        write_at_cycle(0x01, 0x00, cycle);
        std::vector<int> m;
        run(72 - sample);  // to the end of the first delivery's sample
        for (int load = 0; load < 2; load++, run(8)) {
            OPM_Read(&chip, 0);
            m.push_back(chip.lfo_pm_mag);
        }
        return m;
    };
    const std::vector<int> kept = magnitudes(64, 20);
    ASSERT_NE(kept[0], 0) << "the extra count of sample 64 loads a word of some magnitude";
    EXPECT_NE(kept[1], 0);
    EXPECT_EQ(magnitudes(63, 9), kept);
    EXPECT_EQ(magnitudes(65, 14), kept);
    EXPECT_EQ(magnitudes(65, 15), std::vector<int>({0, 0}));
}

// Where an LFRQ 00 write falls before a noise step (sample of the prescaler's grid, cycle), and
// whether the step loads a word.
struct LfrqLoadCase {
    const char* name;
    int grid;
    int cycle;
    bool loads;
};

class OpmLfrqLoad : public OpmChip, public ::testing::WithParamInterface<LfrqLoadCase> {};

// The LFO sees a new rate 7 cycles after its write and restarts its tick count: at LFRQ 00 no step
// comes, and the noise waveform keeps its word. Seen after the tick at cycle 30 of grid sample 7
// (written from cycle 24), it leaves that tick to the old count, and the step loads.
TEST_P(OpmLfrqLoad, NoiseStepFollowsTheCountTheNewRateRestarts) {
    const LfrqLoadCase lc = GetParam();
    write(0x1B, 0x03);
    write(0x18, 0xFF);  // a step at every tick, in every grid sample 0
    run(72 + lc.grid);
    write_at_cycle(0x18, 0x00, lc.cycle);
    run(7 - lc.grid);  // to the end of the sample before the step's (80, grid 0)
    OPM_Read(&chip, 0);
    const uint16_t before = chip.lfo_phase;
    run(1);
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_phase != before, lc.loads) << std::hex << "word " << before << " then " << chip.lfo_phase;
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmLfrqLoad,
                         ::testing::Values(LfrqLoadCase{"grid6_cycle23", 6, 23, false},
                                           LfrqLoadCase{"grid7_cycle10", 7, 10, false},
                                           LfrqLoadCase{"grid7_cycle23_before_the_tick", 7, 23, false},
                                           LfrqLoadCase{"grid7_cycle24_after_the_tick", 7, 24, true},
                                           LfrqLoadCase{"grid7_cycle28_after_the_tick", 7, 28, true}),
                         [](const ::testing::TestParamInfo<LfrqLoadCase>& info) { return info.param.name; });

// An LFO reset written (sample of the prescaler's grid, cycle) with the phase register at phase under
// a waveform, PMD 7F, and the vibrato the next delivery makes: the recorded deliveries of lfo_reset
// after its resets at 33927, 8285, 38437 and 46734, and a reset before the vibrato's product starts.
struct ResetMixCase {
    const char* name;
    uint8_t wave;
    uint16_t phase;
    int grid;
    int cycle;
    int vibrato;
};

class OpmResetMix : public OpmChip, public ::testing::WithParamInterface<ResetMixCase> {};

// A reset the vibrato multiplier sees (6 cycles after its write) while it takes its product: the bits
// taken before multiply the old value, the others the cleared register, inverted as bit 7 of the old
// one was when the product started, with the cleared phase's sign.
TEST_P(OpmResetMix, ResetWhileTheProductIsTakenMixesIt) {
    const ResetMixCase rc = GetParam();
    write(0x1B, rc.wave);
    write(0x19, 0xFF);  // PMD 7F
    write(0x18, 0x00);  // no step for far longer than the test
    run(32);
    chip.lfo_phase = rc.phase;
    run(32 + rc.grid);
    write_at_cycle(0x01, 0x02, rc.cycle);
    run(8 - rc.grid);  // to the end of the delivery's sample (72, grid 0)
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_pm_neg ? -chip.lfo_pm_mag : chip.lfo_pm_mag, rc.vibrato);
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmResetMix,
                         ::testing::Values(ResetMixCase{"saw_grid7_cycle11", 0, 148, 7, 11, 107},
                                           ResetMixCase{"triangle_grid5_cycle14", 2, 489, 5, 14, 74},
                                           ResetMixCase{"saw_grid5_cycle0", 0, 18, 5, 0, 1},
                                           ResetMixCase{"square_grid6_cycle22", 1, 56, 6, 22, 127},
                                           ResetMixCase{"saw_grid4_before_the_product", 0, 148, 4, 20, 0}),
                         [](const ::testing::TestParamInfo<ResetMixCase>& info) { return info.param.name; });

// Where a write of the square waveform falls (sample of the prescaler's grid, cycle), the waveform it
// replaces (the sawtooth or the noise), and the vibrato magnitude the next delivery makes with PMD 7F
// and the LFO held at phase 0, where the square's value is 128 and the others' 0: the sum of the PMD
// bits that multiply the square.
struct PmWaveCase {
    const char* name;
    int grid;
    int cycle;
    uint8_t from;
    int magnitude;
};

class OpmPmWave : public OpmLoneOperator, public ::testing::WithParamInterface<PmWaveCase> {};

// The vibrato multiplier takes PMD bit b's product over eight cycles from frame cycle 164 + 15 (6 - b),
// one value bit a cycle, and the square's value is bit 7 alone, taken last: bit 6's at cycle 11 of
// grid sample 5, bit 1's at cycle 22 of sample 7, bit 0's at cycle 5 of the next frame's sample 0. A
// waveform is seen 3 cycles after its write, so one written while the product is taken mixes the two.
TEST_P(OpmPmWave, EachPmdBitTakesTheWaveformSeenAsItsValueIsTaken) {
    const PmWaveCase pc = GetParam();
    lone_operator(0, 0x70, 0x01, 0x00);  // PMS 7
    write(0x19, 0xFF);  // PMD 7F
    write(0x01, 0x02);
    write(0x1B, pc.from);
    run(16 + pc.grid);
    write_at_cycle(0x1B, 0x01, pc.cycle);
    // To the end of the next delivery's sample (the write's own at grid 0).
    run(pc.grid ? 8 - pc.grid : 0);
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_pm_mag, pc.magnitude);
    EXPECT_EQ(chip.lfo_pm_neg, 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmPmWave,
                         ::testing::Values(PmWaveCase{"grid5_cycle5_every_bit", 5, 5, 0x00, 127},
                                           PmWaveCase{"grid5_cycle8_every_bit", 5, 8, 0x00, 127},
                                           PmWaveCase{"grid5_cycle9_after_bit6", 5, 9, 0x00, 63},
                                           PmWaveCase{"grid6_cycle5_after_bit5", 6, 5, 0x00, 31},
                                           PmWaveCase{"grid6_cycle20_after_bit4", 6, 20, 0x00, 15},
                                           PmWaveCase{"grid7_cycle19_bits1_and_0", 7, 19, 0x00, 3},
                                           PmWaveCase{"grid7_cycle20_after_bit1", 7, 20, 0x00, 1},
                                           PmWaveCase{"grid0_cycle2_bit0", 0, 2, 0x00, 1},
                                           PmWaveCase{"grid0_cycle3_none", 0, 3, 0x00, 0},
                                           PmWaveCase{"from_noise_grid6_cycle5", 6, 5, 0x03, 31},
                                           PmWaveCase{"from_noise_grid0_cycle2", 0, 2, 0x03, 1}),
                         [](const ::testing::TestParamInfo<PmWaveCase>& info) { return info.param.name; });

// Where an LFRQ write falls (sample of the prescaler's eight-sample grid, cycle) and the samples from
// the start of the write's sample to the end of the first that delivers the new rate's first step.
struct LfrqLateCase {
    const char* name;
    int grid;
    int cycle;
    int first_step;
};

class OpmLfrqLate : public OpmChip, public ::testing::WithParamInterface<LfrqLateCase> {};

// The LFO sees a new rate 7 cycles after its write and restarts its tick count there. Seen after the
// tick at cycle 30 of grid sample 7 (written from cycle 24), it arrives after that tick, so the first
// step of a rate that steps every tick comes at the next tick, eight samples later than for a write
// earlier in that sample.
TEST_P(OpmLfrqLate, AWriteLateBeforeATickArrivesAfterIt) {
    const LfrqLateCase lc = GetParam();
    write(0x1B, 0x00);  // sawtooth
    write(0x19, 0x7F);  // AMD 7F; LFRQ 00 takes no step in this test
    run(8 + lc.grid);
    OPM_Read(&chip, 0);
    const uint8_t before = chip.lfo_am;
    write_at_cycle(0x18, 0xF0, lc.cycle);  // a step every tick
    int n = 1;
    for (; n < 32; n++) {
        OPM_Read(&chip, 0);
        if (chip.lfo_am != before) break;
        run(1);
    }
    EXPECT_EQ(n, lc.first_step);
}

INSTANTIATE_TEST_SUITE_P(Writes, OpmLfrqLate,
                         ::testing::Values(LfrqLateCase{"grid7_cycle10_before_the_tick", 7, 10, 5},
                                           LfrqLateCase{"grid7_cycle23_before_the_tick", 7, 23, 5},
                                           LfrqLateCase{"grid7_cycle24_after_the_tick", 7, 24, 13},
                                           LfrqLateCase{"grid0_cycle0_after_the_tick", 0, 0, 12},
                                           LfrqLateCase{"grid6_cycle27_before_the_tick", 6, 27, 6}),
                         [](const ::testing::TestParamInfo<LfrqLateCase>& info) { return info.param.name; });

// A step's count comes at cycle 6 of grid sample 0 and its extra count, if it takes one, at cycle 19;
// the vibrato delivered between them, at cycle 13, takes its sign from the first count alone. The
// sawtooth at 126 before a step with an extra count: the first count takes it to 127, positive, the
// extra to 128, negative, which the next delivery shows.
TEST_F(OpmChip, VibratoSignFollowsTheStepsFirstCountOnly) {
    write(0x19, 0xFF);  // PMD 7F
    write(0x18, 0xF8);  // a step every tick, an extra count on every odd-numbered step
    run_samples(&chip, 24);  // to the end of grid sample 7, after the tick
    for (int s = 0; s < 8 && chip.lfo_step_count % 2 == 0; s++) run_samples(&chip, 8);
    ASSERT_EQ(chip.lfo_step_count % 2, 1) << "the coming step takes an extra count";
    chip.lfo_phase = 126;
    run(1);  // the step's sample
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_phase, 128);
    EXPECT_EQ(chip.lfo_pm_neg, 0) << "the delivery took the extra count";
    run(8);
    OPM_Read(&chip, 0);
    EXPECT_EQ(chip.lfo_pm_neg, 1);
}

// A step's count comes after the vibrato multiplier's last value bit (frame cycle 261, cycle 5 of grid
// sample 0): with PMD bit 0 alone and the sawtooth at 127 before a step, the product takes 127 whole,
// magnitude 0, where a count within it would give it 128's high bits, magnitude 1.
TEST_F(OpmChip, StepCountsAfterTheVibratosLastValueBit) {
    write(0x19, 0x81);  // PMD 1
    write(0x18, 0xF0);  // a step of one count every tick
    run_samples(&chip, 29);  // to the end of grid sample 4, before the product
    chip.lfo_phase = 127;
    run_samples(&chip, 4);  // grid samples 5 to 0: the product, the tick, the step and the delivery
    EXPECT_EQ(chip.lfo_phase, 128);
    EXPECT_EQ(chip.lfo_pm_mag, 0);
}

// The extra count is decided at cycle 19 of the step's sample by the rate the LFO sees then: an LFRQ
// seen by then (7 cycles after its write) decides it, one seen later does not. From LFRQ FF (an extra
// count on every step but every sixteenth) to F0 (none).
TEST_F(OpmChip, ExtraCountFollowsTheRateSeenAtItsCycle) {
    write(0x18, 0xFF);
    run_samples(&chip, 24);  // to the end of grid sample 7, after the tick
    for (int s = 0; s < 16 && chip.lfo_step_count % 16 == 0; s++) run_samples(&chip, 8);
    ASSERT_NE(chip.lfo_step_count % 16, 0) << "the coming step takes an extra count at LFRQ FF";
    const opm_t start = chip;
    const struct {
        int cycle, advance;
    } cases[] = {{11, 1}, {12, 1}, {13, 2}, {20, 2}};
    for (const auto& t : cases) {
        chip = start;
        write_at_cycle(0x18, 0xF0, t.cycle);
        OPM_Read(&chip, 0);
        EXPECT_EQ((chip.lfo_phase - start.lfo_phase) & 511, t.advance) << "LFRQ written at cycle " << t.cycle;
    }
}

}  // namespace

// A vibrato that takes the position past the top of the table leaves the slot at the top's increment
// (KC 7E, fraction 63), as fuzz8's and fuzz17's partings show; below the top it moves it.
TEST_F(OpmLoneOperator, VibratoPastTheTopOfTheTableStaysAtTheTop) {
    lone_operator(0, 0x00, 0x01, 0x00);  // channel 0's M1, no vibrato yet
    write(0x28, 0x7E);
    write(0x30, 63 << 2);
    run(2);
    OPM_Read(&chip, 0);
    const uint32_t top = chip.inc[0];
    write(0x30, 40 << 2);  // 23 below the top
    write(0x38, 0x70);     // PMS 7
    write(0x18, 0xB0);
    write(0x19, 0xFF);  // PMD 7F
    int past = 0, below = 0;
    for (int n = 0; n < 4000; n++) {
        run(1);
        OPM_Read(&chip, 0);
        const int pm = chip.inc_pm[0];
        if (pm > 23) {
            past++;
            EXPECT_EQ(chip.inc[0], top) << "vibrato " << pm;
        } else if (pm > 0 && pm < 23) {
            below++;
            EXPECT_LT(chip.inc[0], top) << "vibrato " << pm;
        }
    }
    EXPECT_GT(past, 0);
    EXPECT_GT(below, 0);
}

// A no-note key code (note code 3, 7, 11 or 15) at a vibrato offset: the increment the slot takes,
// or -1 for that of the next note code at the same fraction and offset, or -2 for the position's own
// increment (clamped at the top of the range) times MUL, at DT1 0.
struct GapCase {
    const char* name;
    uint8_t kc, kf;
    int16_t pm;  // the offset to wait for, with the vibrato's sign negative when neg
    bool neg;
    uint8_t dt2;
    uint8_t mul;
    int32_t inc;
    uint8_t pms = 4;  // 7 for offsets past 127 (a carry of three notes)
};

class OpmGapCode : public OpmLoneOperator, public ::testing::WithParamInterface<GapCase> {
protected:
    void reach(const GapCase& gc);
    void expect_increment(const GapCase& gc);
};

// Under a negative vibrato that keeps the key fraction within the note (and no DT2 fraction carries
// it out before the vibrato) a no-note code loses the note's frequency: what is left is a part made
// from the fraction's low four bits, at the octave of the key code with DT2's whole notes added as note
// codes, and DT1 as on every other increment (its sign, the 17-bit cut) at that key code's group. The
// cases are the measured slots: channel 3's M2 of fuzz5 (23, fraction 44, offset 0 with the sign set,
// DT2 1, MUL 11: 165 per sample), channel 1's C1 of fuzz16 (47, fraction 49 - 3: 76), channel 7 of
// fuzz12 (23 and 1B at fraction 4: C1 DT1 2, MUL 11: 66; M1 DT2 1, DT1 1, MUL 14, from 1B carried into
// octave 2: 70), channel 5's C2 of fuzz16 (43, fraction 55, DT1 6, MUL 9: 9 x (40 - 5)), channel 2 of
// fuzz3 (5B, fraction 1: 16 at octave 5; C2 with DT1 6, MUL 9: 9 x (16 - 9)), channel 4's C2 of fuzz7
// (57, fraction 44 - 44, DT1 5, MUL 8: 0 - 4 cut to 17 bits) and channel 7 of fuzz16 (27, DT2 1: note
// code 7 plus 8 stays in octave 2; fraction 12 - 4: 9). A borrow, a carry or a positive vibrato sound as the next
// note. Code 15 at DT2 0 takes its own part (lfomix1's channel 1, 2F). Code 15 that DT2 1 or 3 moves
// onto another no-note code takes that code's part the same way:
// fuzz3's channel 4 C2 (4F + 12 = 5B, fraction 0, DT1 5 at 5B's group: 0 - 4 cut to 17 bits, MUL 15)
// and fuzz10's channel 5 C2 (5F + 8 = 67, fraction 11: 15 at octave 6, DT1 2 at 67's group: 240 + 12,
// MUL 12).
// Keys the case's slot (channel 0's M1) and runs until its vibrato offset is taken.
void OpmGapCode::reach(const GapCase& gc) {
    lone_operator(0, (uint8_t)(gc.pms << 4), gc.mul, 0x00);  // channel 0's M1
    write(0xC0, (uint8_t)(gc.dt2 << 6));
    write(0x28, gc.kc);
    write(0x30, (uint8_t)(gc.kf << 2));
    write(0x18, 0xB0);  // a slow sawtooth: the offset passes through every value
    write(0x19, 0xFF);  // PMD 7F
    int n = 0;
    for (; n < 60000; n++) {
        run(1);
        OPM_Read(&chip, 0);
        if (chip.ch_pm[0] == gc.pm && chip.ch_pm_neg[0] == gc.neg) break;
    }
    ASSERT_LT(n, 60000) << "the vibrato never reached the offset";
    run(2);  // the phase step after the delivery; the offset holds until the next load
    OPM_Read(&chip, 0);
    ASSERT_EQ(chip.ch_pm[0], gc.pm);
}

void OpmGapCode::expect_increment(const GapCase& gc) {
    reach(gc);
    if (HasFatalFailure()) return;
    int32_t expected = gc.inc;
    if (expected == -2) {
        const int k = opm_key_position(gc.kc, gc.kf) + opm_dt2_offset[gc.dt2] + gc.pm;
        expected = (int32_t)opm_position_increment(std::min(k, (int)OPM_POSITIONS - 1)) * (gc.mul & 15);
    } else if (expected < 0) {
        const opm_t held = chip;
        write(0x28, (uint8_t)(gc.kc + 1));
        run(1);
        OPM_Read(&chip, 0);
        expected = (int32_t)chip.inc[0];
        chip = held;
    }
    EXPECT_EQ((int32_t)chip.inc[0], expected);
}

TEST_P(OpmGapCode, NegativeVibratoWithinTheNoteTakesTheFractionsPartOnly) { expect_increment(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Codes, OpmGapCode,
                         ::testing::Values(GapCase{"code7_negative", 0x47, 49, -3, true, 0, 1, 76},
                                           GapCase{"code3_negative_zero_dt2_1", 0x23, 44, 0, true, 1, 11, 165},
                                           GapCase{"code11_negative_zero", 0x5B, 1, 0, true, 0, 1, 16},
                                           GapCase{"code3_fraction_4_dt1_2", 0x23, 4, 0, true, 0, 0x2B, 66},
                                           GapCase{"code11_dt2_1_carries_the_octave", 0x1B, 4, 0, true, 1, 0x1E, 70},
                                           GapCase{"code7_dt2_1_stays_in_the_octave", 0x27, 2, 0, true, 1, 0x0B, 44},
                                           GapCase{"code3_octave_4_dt1_6", 0x43, 55, 0, true, 0, 0x69, 315},
                                           GapCase{"code7_fraction_8", 0x27, 12, -4, true, 0, 1, 9},
                                           GapCase{"code7_borrow", 0x47, 1, -3, true, 0, 1, -1},
                                           GapCase{"code7_dt2_2_carries", 0x47, 49, -3, true, 2, 1, -1},
                                           GapCase{"code7_dt2_2_carries_before_the_vibrato", 0x47, 14, -3, true, 2, 1,
                                                   -1},
                                           GapCase{"code7_positive", 0x47, 49, 3, false, 0, 1, -1},
                                           GapCase{"code11_negative_zero_dt1_6", 0x5B, 1, 0, true, 0, 0x69, 63},
                                           GapCase{"code7_negative_zero_dt1_5", 0x57, 0, 0, true, 0, 0x58,
                                                   ((0x20000 - 4) * 8) & 0xFFFFF},
                                           GapCase{"code15_top_of_the_range", 0x7F, 7, 0, true, 0, 1, -2},
                                           GapCase{"code15_negative", 0x2F, 47, -3, true, 0, 1, 15},
                                           GapCase{"code15_negative_zero_dt1_5_dt2_3", 0x4F, 0, 0, true, 3, 0x5F,
                                                   ((0x20000 - 4) * 15) & 0xFFFFF},
                                           GapCase{"code15_fraction_11_dt1_2_dt2_1", 0x5F, 11, 0, true, 1, 0x2C,
                                                   (240 + 12) * 12}),
                         [](const ::testing::TestParamInfo<GapCase>& i) { return std::string(i.param.name); });

class OpmGapKeyScale : public OpmGapCode {};

// Key scaling (like DT1, the chip's 5-bit key code) of a slot that steps by the no-note part under a
// negative vibrato follows the key code the part is taken at, not the position (inc holds the expected
// key-scale code): channel 7's M2 of fuzz16 (27 with DT2 1 = 2F: 11, the position's 12) and channel 2
// of fuzz3 (5B: 22, the position's 23). A slot sounding as the next note keeps the position's: a
// positive vibrato (5B to 5C: 23) and the positive part (37 carried three notes to 3C: 15).
TEST_P(OpmGapKeyScale, NoNotePartTakesKeyScalingAtItsKeyCode) {
    const GapCase& gc = GetParam();
    reach(gc);
    if (HasFatalFailure()) return;
    EXPECT_EQ(chip.ks_code[0], gc.inc);
}

INSTANTIATE_TEST_SUITE_P(Codes, OpmGapKeyScale,
                         ::testing::Values(GapCase{"code7_dt2_1", 0x27, 2, 0, true, 1, 1, 0x2F >> 2},
                                           GapCase{"code11_dt2_0", 0x5B, 1, 0, true, 0, 1, 0x5B >> 2},
                                           GapCase{"code11_positive", 0x5B, 1, 3, false, 0, 1, 0x5C >> 2},
                                           GapCase{"code7_carry_3", 0x37, 44, 148, false, 0, 1, 0x3C >> 2, 7}),
                         [](const ::testing::TestParamInfo<GapCase>& i) { return std::string(i.param.name); });

class OpmGapCarry : public OpmGapCode {};

// Under a positive vibrato that carries the key fraction exactly three notes on, with no DT2 fraction
// carrying it first, a no-note code 3, 7 or 11 steps by the same part as under a negative vibrato,
// taken at the fraction it lands on, the same octave and DT1 (PMS 7: the offsets of fuzz7 and fuzz17).
// The cases are the heard slots: channel 4's M1 of fuzz7 (37, fraction 44 + 148 and + 152, DT1 1 at
// code 37's group: 2 and 8 + 2, MUL 10) and channel 7's M2 of fuzz17 (27, fraction 31 + 168, DT2 3:
// the part at octave 3, 20, MUL 4); then what sounds as the next note: a carry of two or four, code 15,
// a DT2 fraction that carries (DT2 2 in fuzz7's M1 from 29563; DT2 3 one fraction past fuzz17's KF).
TEST_P(OpmGapCarry, PositiveVibratoCarryingThreeNotesTakesThePart) { expect_increment(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Carries, OpmGapCarry,
    ::testing::Values(GapCase{"code7_carry_3_fraction_0", 0x37, 44, 148, false, 0, 0x1A, 20, 7},
                      GapCase{"code7_carry_3_fraction_4", 0x37, 44, 152, false, 0, 0x1A, 100, 7},
                      GapCase{"code7_carry_3_dt2_3_octave_up", 0x27, 31, 168, false, 3, 0x44, 80, 7},
                      GapCase{"code7_carry_2", 0x37, 44, 84, false, 0, 0x1A, -1, 7},
                      GapCase{"code7_carry_4", 0x37, 44, 212, false, 0, 0x1A, -1, 7},
                      GapCase{"code15_carry_3", 0x0F, 14, 180, false, 0, 0x1A, -1, 7},
                      GapCase{"code7_carry_3_dt2_2_carries", 0x37, 44, 148, false, 2, 0x1A, -1, 7},
                      GapCase{"code7_carry_3_dt2_3_carries", 0x27, 32, 168, false, 3, 0x44, -1, 7}),
    [](const ::testing::TestParamInfo<GapCase>& i) { return std::string(i.param.name); });

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "opn2.h"
#include "opn2_script.h"

namespace {

const std::string kData = OPN2_TESTDATA_DIR;
constexpr double kExact = 1000.0;  // opm_match's SNR for an output equal to the recording

// --- Reference recordings -------------------------------------------------------------------

// Every script of both corpora has a floor here: what the model measured when the floor was set (SNR
// in dB and share of equal samples in percent, both cut to a tenth), so a change that loses on any
// script fails. Scripts the model reproduces bit for bit must stay so. A script below the quality bar,
// 30 dB, says what is known to be wrong (the mechanism) and holds its figure as its floor until it
// reaches the bar; scripts of the judging part (the second corpus's even-numbered ones) are judged by
// their figures alone, so their causes are not looked into. Where a script also reads the status byte
// (timers, timers2: the flags, the busy bit and ports 1-3 holding the last port-0 status), the reads
// that differ from the recording may not grow either.
constexpr double kBar = 30.0;

struct Floor {
    const char* script;  // corpus2/NAME for the second corpus
    double snr_db;
    double exact_percent;
    const char* below_bar = nullptr;
    size_t missed_reads = 0;
};

constexpr const char* kSsgRandom = "SSG-EG under random use: shapes, rates and key-ons";
constexpr const char* kNotLookedInto = "not looked into: a judging script shows only its figures";

constexpr Floor kFloors[] = {
    {"algorithms", kExact, 100.0},
    {"blocks", kExact, 100.0},
    {"ch3_mode", kExact, 100.0},
    {"csm", 38.0, 93.9},
    {"dac", 71.1, 99.9},
    {"detune", kExact, 100.0},
    {"envelope_ar", kExact, 100.0},
    {"envelope_d1r", kExact, 100.0},
    {"envelope_d2r", kExact, 100.0},
    {"envelope_rr", kExact, 100.0},
    {"envelopes", kExact, 100.0},
    {"fnum_table", kExact, 100.0},
    {"fuzz1", 51.1, 99.7},
    {"fuzz10", 40.4, 99.8},
    {"fuzz11", kExact, 100.0},
    {"fuzz12", kExact, 100.0},
    {"fuzz13", 53.2, 99.9},
    {"fuzz14", 62.6, 99.9},
    {"fuzz15", 70.7, 99.9},
    {"fuzz16", 71.3, 99.9},
    {"fuzz17", 75.9, 99.9},
    {"fuzz18", kExact, 100.0},
    {"fuzz2", 58.1, 99.9},
    {"fuzz3", kExact, 100.0},
    {"fuzz4", 61.7, 99.9},
    {"fuzz5", 45.3, 99.5},
    {"fuzz6", 46.6, 99.9},
    {"fuzz7", 50.7, 98.8},
    {"fuzz8", 39.8, 99.7},
    {"fuzz9", 36.2, 99.8},
    {"key_on_ops", kExact, 100.0},
    {"lfo_am", 94.0, 99.9},
    {"lfo_dac", kExact, 100.0},
    {"lfo_pm", kExact, 100.0},
    {"mul", kExact, 100.0},
    {"ssg_eg", kExact, 100.0},
    {"ssgeg_ch3", kExact, 100.0},
    {"timers", kExact, 100.0},
    {"timers2", kExact, 100.0, nullptr, 3},
    {"corpus2/detunemix1", kExact, 100.0},
    {"corpus2/detunemix2", kExact, 100.0},
    {"corpus2/detunemix3", kExact, 100.0},
    {"corpus2/detunemix4", kExact, 100.0},
    {"corpus2/fuzz19", 36.5, 99.6},
    {"corpus2/fuzz20", 14.3, 88.8, kNotLookedInto},
    {"corpus2/fuzz21", 50.5, 99.9},
    {"corpus2/fuzz22", 32.6, 99.4},
    {"corpus2/fuzz23", 34.8, 99.0},
    {"corpus2/fuzz24", 53.0, 99.9},
    {"corpus2/fuzz25", 32.9, 93.4},
    {"corpus2/fuzz26", kExact, 100.0},
    {"corpus2/fuzz27", 26.9, 97.9, "SSG-EG written while its slot plays, first at 11315"},
    {"corpus2/fuzz28", 50.4, 99.5},
    {"corpus2/fuzz29", kExact, 100.0},
    {"corpus2/fuzz30", 59.5, 99.9},
    {"corpus2/fuzz31", 53.2, 99.6},
    {"corpus2/fuzz32", kExact, 100.0},
    {"corpus2/fuzz33", 31.4, 97.6},
    {"corpus2/fuzz34", 19.6, 95.0, kNotLookedInto},
    {"corpus2/fuzz35", 52.2, 99.9},
    {"corpus2/fuzz36", 17.0, 91.6, kNotLookedInto},
    {"corpus2/fuzz37", 62.0, 99.9},
    {"corpus2/fuzz38", kExact, 100.0},
    {"corpus2/fuzz39", 50.5, 99.9},
    {"corpus2/fuzz40", 29.7, 93.9, kNotLookedInto},
    {"corpus2/fuzz41", 33.2, 96.7},
    {"corpus2/fuzz42", kExact, 100.0},
    {"corpus2/lfomix1", 38.2, 52.8},
    {"corpus2/lfomix2", 36.6, 88.7},
    {"corpus2/lfomix3", 36.8, 98.1},
    {"corpus2/lfomix4", 38.6, 59.7},
    {"corpus2/lfomix5", 49.0, 77.2},
    {"corpus2/lfomix6", 42.6, 82.0},
    {"corpus2/ssgmix1", 43.0, 97.7},
    {"corpus2/ssgmix2", 2.5, 47.9, kSsgRandom},
    {"corpus2/ssgmix3", 8.0, 45.3, kSsgRandom},
    {"corpus2/ssgmix4", 6.9, 59.1, kSsgRandom},
    {"corpus2/ssgmix5", 15.8, 47.3, kSsgRandom},
    {"corpus2/ssgmix6", 8.5, 54.5, kSsgRandom},
    {"corpus2/ssgmix7", 27.4, 35.6, kSsgRandom},
    {"corpus2/ssgmix8", 47.5, 99.6},
    {"corpus2/write_phase", 40.1, 99.9},
};

class Opn2Reference : public ::testing::TestWithParam<std::string> {};

TEST_P(Opn2Reference, HoldsItsFloor) {
    const Floor* f = opm_table_entry(kFloors, GetParam());
    ASSERT_NE(f, nullptr) << "every script needs a floor in kFloors";
    const std::string base = kData + "/" + f->script;
    char err[256];
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> reads, ref_reads;
    ASSERT_TRUE(opm_script_load((base + ".txt").c_str(), &script, err, sizeof err, 4)) << err;
    ASSERT_TRUE(opm_samples_load((base + ".out").c_str(), &ref, err, sizeof err)) << err;
    opn2_script_run(&script, &ours, &reads);
    ASSERT_EQ(ours.size(), ref.size());
    const OpmMatch m = opm_match(ours, ref, 2);
    if (f->snr_db == kExact) {
        EXPECT_EQ(m.exact_share, 1.0) << "SNR " << m.snr_db << " dB, best shift " << m.shift;
        EXPECT_EQ(m.shift, 0);
    } else {
        EXPECT_GE(m.snr_db, f->snr_db) << "exact share " << m.exact_share << ", best shift " << m.shift;
        EXPECT_GE(m.exact_share * 100.0, f->exact_percent) << "SNR " << m.snr_db << " dB";
        EXPECT_TRUE(f->below_bar || f->snr_db >= kBar) << "a script below the bar says why";
    }
    if (!reads.empty()) {
        ASSERT_TRUE(opm_reads_load((base + ".reads").c_str(), &ref_reads, err, sizeof err, 4)) << err;
        ASSERT_EQ(reads.size(), ref_reads.size());
        size_t missed = 0;
        for (size_t i = 0; i < reads.size(); i++) {
            ASSERT_EQ(reads[i].clock, ref_reads[i].clock) << "read " << i;
            if (reads[i].value != ref_reads[i].value) missed++;
        }
        EXPECT_LE(missed, f->missed_reads);
    }
    if (!f->below_bar) return;
    EXPECT_LT(m.snr_db, kBar) << "reaches the bar: give it the floor it reaches and drop its cause";
    GTEST_SKIP() << m.snr_db << " dB, exact share " << m.exact_share << ": " << f->below_bar;
}

INSTANTIATE_TEST_SUITE_P(Scripts, Opn2Reference, ::testing::ValuesIn(opm_table_scripts(kData, kFloors)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return opm_test_name(info.param); });

// --- SSG-EG -----------------------------------------------------------------------------------

void write_reg(opn2_t* chip, uint8_t reg, uint8_t data) {
    OPN2_Write(chip, 0, reg);
    OPN2_Write(chip, 1, data);
}

void run_samples(opn2_t* chip, int n) {
    int16_t out[2];
    for (int i = 0; i < n * OPN2_SLOTS; i++) OPN2_Clock(chip, out);
}

// Channel 1's OP1 (slot 0) keyed on with an instant attack, a fast decay to SL 15 and SSG-EG shape.
void key_on_ssg_op1(opn2_t* chip, uint8_t shape) {
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(chip);
    write_reg(chip, 0x50, 0x1F);
    write_reg(chip, 0x60, 0x1F);
    write_reg(chip, 0x80, 0xFF);
    write_reg(chip, 0x90, shape);
    write_reg(chip, 0x28, 0x10);
}

// SSG-EG switched on while the level is past the midpoint: from a register that was off without the
// hold bit, the first pass only alternates the latch and the restart comes a pass later; with the hold
// bit, or under another shape, the restart comes at once.
TEST(Opn2SsgEg, SwitchOnPastTheMidpointRestartsFromTheNextPass) {
    struct Case {
        uint8_t before, after;
        bool waits;
        uint8_t latch;  // after the first pass
    };
    const Case cases[] = {
        {0x02, 0x0A, true, 1},   // off, alternating shape: starts inverted
        {0x00, 0x08, true, 0},   // off, sawtooth
        {0x03, 0x0A, false, 0},  // off with the hold bit: at once
        {0x09, 0x0A, false, 0},  // from another shape: at once
    };
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.before << " -> " << (int)c.after);
        key_on_ssg_op1(&chip, c.before);
        run_samples(&chip, 600);
        ASSERT_GE(chip.eg_level[0], 0x200);
        write_reg(&chip, 0x90, c.after);
        run_samples(&chip, 1);
        EXPECT_EQ(chip.eg_level[0] >= 0x200, c.waits);
        EXPECT_EQ(chip.ssg_inv[0], c.latch);
        run_samples(&chip, 1);
        EXPECT_LT(chip.eg_level[0], 0x200);
    }
}

// Shape 9 holds at the top level once past the midpoint and keeps the latch: a latch an alternating
// shape left set shows the top level mirrored (201, near silence), a clear one silence.
TEST(Opn2SsgEg, ShapeNineHoldsTheTopLevelAndKeepsTheLatch) {
    struct Case {
        uint8_t first;  // the shape at the key-on, switched to 9 once the latch is set (or at once)
        uint16_t shown;
    };
    const Case cases[] = {{0x0A, 0x201}, {0x09, 0x3FF}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first shape " << std::hex << (int)c.first);
        key_on_ssg_op1(&chip, c.first);
        run_samples(&chip, 2);  // the key-on's pass clears the latch
        for (int i = 0; i < 400 && c.first != 0x09 && !chip.ssg_inv[0]; i++) run_samples(&chip, 1);
        write_reg(&chip, 0x90, 0x09);
        run_samples(&chip, 400);
        EXPECT_EQ(chip.eg_level[0], 0x3FF);
        EXPECT_EQ(chip.op_att[0], c.shown);
    }
}

// A holding shape held past the midpoint and shown mirrored, replaced by an alternating shape: the
// restart starts the triangle mirrored, whatever the two shapes' attack bits.
TEST(Opn2SsgEg, AnAlternatingRestartAfterAMirroredHoldStartsMirrored) {
    struct Case {
        uint8_t held, next;
        uint8_t latch;  // after the restart
    };
    const Case cases[] = {{0x0D, 0x0A, 1}, {0x0B, 0x0E, 0}, {0x0B, 0x0A, 1}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.held << " -> " << (int)c.next);
        key_on_ssg_op1(&chip, c.held);
        run_samples(&chip, 600);
        ASSERT_GE(chip.eg_level[0], 0x200);
        ASSERT_EQ(chip.ssg_inv[0] ^ ((c.held >> 2) & 1), 1);  // shown mirrored
        write_reg(&chip, 0x90, c.next);
        run_samples(&chip, 1);
        EXPECT_LT(chip.eg_level[0], 0x200);
        EXPECT_EQ(chip.ssg_inv[0], c.latch);
    }
}

// A latch kept while SSG-EG is off with the hold bit is dropped when a shape that does not alternate
// switches SSG-EG back on.
TEST(Opn2SsgEg, SwitchingOnAShapeThatDoesNotAlternateDropsAKeptLatch) {
    struct Case {
        uint8_t then;
        uint8_t latch;
    };
    const Case cases[] = {{0x08, 0}, {0x0C, 0}, {0x01, 1}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "then " << std::hex << (int)c.then);
        key_on_ssg_op1(&chip, 0x0A);
        run_samples(&chip, 2);
        for (int i = 0; i < 400 && !chip.ssg_inv[0]; i++) run_samples(&chip, 1);
        ASSERT_EQ(chip.ssg_inv[0], 1);
        write_reg(&chip, 0x90, 0x03);  // off, keeping the hold bit: the latch stays
        run_samples(&chip, 20);
        ASSERT_EQ(chip.ssg_inv[0], 1);
        write_reg(&chip, 0x90, c.then);
        run_samples(&chip, 1);
        EXPECT_EQ(chip.ssg_inv[0], c.latch);
    }
}

// --- Envelope register timing ------------------------------------------------------------------

// The envelope generator takes a slot's rates and, for its restart and phase reset, SSG-EG 7 cycles
// before the slot's pass: a write in the cycles just before the pass waits for the next pass. The
// cases play channel 1's OP1 (instant attack, SL 15), whose envelope pass comes at cycle 18.
constexpr int kOp1PassCycle = 18;

// Keys OP1 on with the given D1R and clocks until its attack is over.
void key_on_op1(opn2_t* chip, uint8_t d1r) {
    OPN2_Reset(chip);
    write_reg(chip, 0x50, 0x1F);  // AR 31: an instant attack
    write_reg(chip, 0x60, d1r);
    write_reg(chip, 0x80, 0xFF);  // SL 15
    write_reg(chip, 0x28, 0x10);
    int16_t out[2];
    for (int c = 0; c < 24 * 8; c++) OPN2_Clock(chip, out);
}

void clock_until_cycle(opn2_t* chip, int cycle) {
    int16_t out[2];
    do OPN2_Clock(chip, out);
    while (chip->cycle != (uint32_t)cycle);
}

// D1R 31 (a step of 8 at every envelope step) written to a slot at level 0 with D1R 0, before a pass
// in a sample in which envelopes step.
TEST(Opn2EnvelopeTiming, ARateWrittenJustBeforeThePassWaitsForTheNextPass) {
    struct Case {
        int cycles_before;  // the write lands this many cycles before OP1's pass
        int level_after;    // OP1's level after that pass
    };
    for (const Case& k : {Case{1, 0}, Case{3, 0}, Case{5, 0}, Case{7, 8}, Case{12, 8}}) {
        static opn2_t chip;
        key_on_op1(&chip, 0x00);
        ASSERT_EQ(chip.eg_level[0], 0) << "the attack is over";
        int16_t out[2];
        while (!(chip.cycle == (uint32_t)(kOp1PassCycle - k.cycles_before) && chip.eg_div == 0))
            OPN2_Clock(&chip, out);
        write_reg(&chip, 0x60, 0x1F);
        clock_until_cycle(&chip, kOp1PassCycle + 1);
        EXPECT_EQ(chip.eg_level[0], k.level_after) << k.cycles_before << " cycles before the pass";
    }
}

// SSG-EG C switched on for a slot that has decayed to its sustain level at the bottom (past the
// midpoint): the pass that takes it restarts the slot (an instant attack to level 0).
TEST(Opn2EnvelopeTiming, AnSsgEgShapeWrittenJustBeforeThePassRestartsTheSlotAPassLater) {
    struct Case {
        int cycles_before;
        bool restarted_by_that_pass;
    };
    for (const Case& k : {Case{3, false}, Case{6, false}, Case{7, true}, Case{12, true}}) {
        static opn2_t chip;
        key_on_op1(&chip, 0x1F);
        // SSG-EG off with the hold bit, so that switching it on past the midpoint restarts at once.
        write_reg(&chip, 0x90, 0x01);
        for (int n = 0; n < 600 && chip.eg_state[0] != 2; n++) clock_until_cycle(&chip, kOp1PassCycle + 1);
        const int sustain_level = chip.eg_level[0];
        ASSERT_GE(sustain_level, 0x200) << "the decay is over";
        clock_until_cycle(&chip, kOp1PassCycle - k.cycles_before);
        write_reg(&chip, 0x90, 0x0C);
        clock_until_cycle(&chip, kOp1PassCycle + 1);
        EXPECT_EQ(chip.eg_level[0], k.restarted_by_that_pass ? 0 : sustain_level)
            << k.cycles_before << " cycles before the pass";
        if (k.restarted_by_that_pass) continue;
        clock_until_cycle(&chip, kOp1PassCycle + 1);
        EXPECT_EQ(chip.eg_level[0], 0) << k.cycles_before << " cycles before: restarted by the next pass";
    }
}

// --- Algorithm -----------------------------------------------------------------------------------

// A sample's carriers are chosen operator by operator, 16 cycles after each computed the output the
// DAC's latch (cycle 6) takes: for channel 1, OP1's choice comes at cycle 23 of the sample before,
// OP3's at cycle 5 and OP2's at cycle 11, after the latch. Each case plays one operator of channel 1
// loud (the others silent, algorithm 0) and writes an algorithm that makes it a carrier.
constexpr int kDacLatchCycle = 6;

TEST(Opn2Algorithm, EachCarrierIsChosenSixteenCyclesAfterItsOutput) {
    struct Case {
        int group;  // the loud operator: 0 OP1, 1 OP3, 2 OP2 (register offsets 0, 4, 8)
        uint8_t alg;
        int cycle;  // the write lands at this cycle of the sample
        bool heard;  // in that sample's sum
    };
    const Case cases[] = {
        {0, 7, 3, false},  // OP1: chosen before the sample began
        {1, 5, 5, true},   {1, 5, 6, false},
        {2, 4, 11, true},  {2, 4, 12, false},
    };
    static opn2_t chip;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "group " << k.group << ", cycle " << k.cycle);
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(&chip);
        const uint8_t loud = (uint8_t)(k.group * 4);
        for (uint8_t off : {0, 4, 8, 12}) {
            write_reg(&chip, 0x30 + off, 0x01);                     // MUL 1
            write_reg(&chip, 0x40 + off, off == loud ? 0x00 : 0x7F);  // TL
            write_reg(&chip, 0x50 + off, 0x1F);                     // instant attack
        }
        write_reg(&chip, 0xA4, 0x21);  // block 4, F-number 0x100: 512 samples a turn
        write_reg(&chip, 0xA0, 0x00);
        write_reg(&chip, 0xB0, 0x00);
        write_reg(&chip, 0x28, 0xF0);
        const int slot = k.group * 6;
        for (int n = 0; n < 600 && std::abs(chip.op_out[slot][0]) < 0x1000; n++) run_samples(&chip, 1);
        if (k.cycle <= kDacLatchCycle) {
            clock_until_cycle(&chip, k.cycle);
            write_reg(&chip, 0xB0, k.alg);
        }
        if (k.cycle != kDacLatchCycle) clock_until_cycle(&chip, kDacLatchCycle);
        const int loud_out = chip.op_out[slot][0] >> 5;  // as the latch takes it
        ASSERT_GE(std::abs(loud_out), 0x80);
        if (k.cycle > kDacLatchCycle) {
            clock_until_cycle(&chip, k.cycle);
            write_reg(&chip, 0xB0, k.alg);
        }
        clock_until_cycle(&chip, 0);
        clock_until_cycle(&chip, kDacLatchCycle + 1);  // past the next latch, which shows the sum
        EXPECT_EQ(chip.ch_out[0], k.heard ? loud_out : 0);
    }
}

// What a write reaches of an operator's output: two chips set up alike, one written at op_cycle, as the
// operator (whose output is op_out[out_slot]) computes, the other since cycles later; the late one's
// output before and after its write, and the early one's then.
struct Reach {
    int16_t early, before, late;
};

// Channel 1 at a fixed note, algorithm 7 without feedback, the operators at the given register offsets
// with MUL 1, TL 0 and an instant attack; not keyed on.
void plain_voice(opn2_t* chip, std::initializer_list<uint8_t> ops) {
    for (uint8_t op : ops) {
        write_reg(chip, 0x30 + op, 0x01);
        write_reg(chip, 0x40 + op, 0x00);
        write_reg(chip, 0x50 + op, 0x1F);
    }
    write_reg(chip, 0xA4, 0x21);
    write_reg(chip, 0xA0, 0x00);
    write_reg(chip, 0xB0, 0x07);
}

Reach reach_of_write(opn2_t* late, void (*setup)(opn2_t*), uint8_t reg, uint8_t data, int op_cycle, int since,
                     int out_slot) {
    static opn2_t early;
    for (opn2_t* chip : {late, &early}) {
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(chip);
        setup(chip);
        run_samples(chip, 64);
    }
    clock_until_cycle(&early, op_cycle);
    write_reg(&early, reg, data);
    clock_until_cycle(&early, op_cycle + since);
    clock_until_cycle(late, op_cycle + since);
    Reach r;
    r.before = late->op_out[out_slot][0];
    write_reg(late, reg, data);
    r.late = late->op_out[out_slot][0];
    r.early = early.op_out[out_slot][0];
    return r;
}

// A feedback write reaches OP1's output up to 4 cycles after OP1 computed it (channel 1's OP1 computes
// at cycle 7): the output is then what feedback written before the computation gives; a write 5 cycles
// after waits for the next computation.
TEST(Opn2Algorithm, AFeedbackWriteReachesOpOneUpToFourCyclesAfterItsOutput) {
    constexpr int kOp1Cycle = 7;
    for (int since : {1, 4, 5}) {
        SCOPED_TRACE(testing::Message() << since << " cycles after");
        static opn2_t late;
        const Reach r = reach_of_write(
            &late,
            [](opn2_t* chip) {
                plain_voice(chip, {0x00});
                write_reg(chip, 0x28, 0x10);  // OP1 alone
            },
            0xB0, 0x3F, kOp1Cycle, since, 0);  // feedback 7
        ASSERT_NE(r.early, r.before) << "the feedback changes the output";
        EXPECT_EQ(r.late, since <= 4 ? r.early : r.before);
    }
}

// A change of AMS reaches an operator's output up to 10 cycles after the operator computed it
// (channel 1's OP4 computes at cycle 1), further than TL's 4: the output is then what the new depth
// gives, and the DAC's latch at cycle 6 takes it too once it has passed; 11 cycles after, the change
// waits for the next computation.
TEST(Opn2Attenuation, AnAmsChangeReachesTheOutputUpToTenCyclesAfterIt) {
    constexpr int kOp4Cycle = 1;
    constexpr int kLatchCycle = 6;
    for (int since : {4, 6, 10, 11}) {
        SCOPED_TRACE(testing::Message() << since << " cycles after");
        static opn2_t late;
        const Reach r = reach_of_write(
            &late,
            [](opn2_t* chip) {
                plain_voice(chip, {0x0C});
                for (uint8_t reg : {0x40, 0x44, 0x48}) write_reg(chip, reg, 0x7F);  // only OP4 heard
                write_reg(chip, 0x6C, 0x80);  // OP4's tremolo on
                write_reg(chip, 0xB4, 0xC0);  // AMS 0 (the LFO is off: the tremolo stands at its deepest)
                write_reg(chip, 0x28, 0x80);
            },
            0xB4, 0xF0, kOp4Cycle, since, 18);  // AMS 3
        ASSERT_NE(r.early, r.before) << "the depth changes the output";
        EXPECT_EQ(r.late, since <= 10 ? r.early : r.before);
        if (kOp4Cycle + since > kLatchCycle) {
            EXPECT_EQ(late.dac_ops[0][3], r.late) << "the latch takes what the output became";
        }
    }
}

// An algorithm write reaches the modulation of an operator's output up to 4 cycles after the operator
// computed it (channel 1's OP4 computes at cycle 1): switching from algorithm 7 to 4 routes OP3 into
// OP4, and the output is then what the new routing gives; 5 cycles after, it waits for the next
// computation.
TEST(Opn2Algorithm, AnAlgorithmWriteReachesTheModulationUpToFourCyclesAfterTheOutput) {
    constexpr int kOp4Cycle = 1;
    for (int since : {1, 4, 5}) {
        SCOPED_TRACE(testing::Message() << since << " cycles after");
        static opn2_t late;
        const Reach r = reach_of_write(
            &late,
            [](opn2_t* chip) {
                plain_voice(chip, {0x00, 0x04, 0x08, 0x0C});
                write_reg(chip, 0x28, 0xF0);
            },
            0xB0, 0x04, kOp4Cycle, since, 18);
        ASSERT_NE(r.early, r.before) << "OP3's modulation changes the output";
        EXPECT_EQ(r.late, since <= 4 ? r.early : r.before);
    }
}

// --- CSM ---------------------------------------------------------------------------------------

// Runs until the timer's key reaches channel 3's OP1 (slot 2) and two samples more.
void run_past_timer_key_on(opn2_t* chip) {
    for (int n = 0; n < 200 && !chip->key_csm[2]; n++) run_samples(chip, 1);
    ASSERT_TRUE(chip->key_csm[2]) << "the timer keys channel 3";
    run_samples(chip, 2);
}

// In CSM mode a timer-keyed operator sounds with the TL it had at the timer's key-on: a TL written
// after it is heard from the next key-on.
TEST(Opn2Csm, TheTimerKeyOnTakesTl) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    write_reg(&chip, 0xB2, 0x07);  // channel 3: every operator a carrier
    write_reg(&chip, 0x42, 0x10);  // OP1 (slot 2): TL 0x10
    write_reg(&chip, 0x52, 0x1F);  // instant attack, no decay: level 0 once keyed
    write_reg(&chip, 0x24, 0xF0);  // timer A: 64 samples
    write_reg(&chip, 0x25, 0x00);
    write_reg(&chip, 0x27, 0x81);  // CSM mode, timer A running
    run_past_timer_key_on(&chip);
    ASSERT_EQ(chip.eg_level[2], 0);
    EXPECT_EQ(chip.op_att[2], 0x10 << 3);
    write_reg(&chip, 0x42, 0x30);
    run_samples(&chip, 4);
    EXPECT_EQ(chip.op_att[2], 0x10 << 3) << "before the next key-on";
    run_past_timer_key_on(&chip);
    EXPECT_EQ(chip.op_att[2], 0x30 << 3) << "after the next key-on";
}

// Starting the timer in CSM mode keys channel 3 in the rotation in progress: OP3 (slot 8), whose pass
// comes two cycles after the sample's first, is keyed by that pass when the start lands at cycle 1.
TEST(Opn2Csm, StartingTheTimerKeysChannelThreeInTheRotationInProgress) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    write_reg(&chip, 0x24, 0xF0);
    write_reg(&chip, 0x25, 0x00);
    write_reg(&chip, 0x27, 0x80);  // CSM mode, timer stopped: nothing keyed
    run_samples(&chip, 2);
    clock_until_cycle(&chip, 1);
    write_reg(&chip, 0x27, 0x81);
    clock_until_cycle(&chip, 3);
    EXPECT_EQ(chip.key_latched[8], 1);
    EXPECT_EQ(chip.eg_state[8], 0) << "in its attack";
}

// --- Any input --------------------------------------------------------------------------------

// Random bus traffic of every kind (addresses and data to all four ports, reads, bursts that ignore
// the busy flag) keeps the chip's state in range; under the sanitizers it also proves every index.
TEST(Opn2AnyInput, RandomBusTrafficKeepsTheStateInRange) {
    static opn2_t chip;
    for (uint32_t type : {(uint32_t)OPN2_TYPE_YM2612, (uint32_t)OPN2_TYPE_YM3438}) {
        OPN2_SetChipType(type);
        OPN2_Reset(&chip);
        uint32_t seed = 0x2612u + type;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        int16_t out[2];
        for (int step = 0; step < 60000; step++) {
            const uint32_t r = next();
            const uint32_t port = r & 0xFF;  // bits above 1 must be ignored
            const uint8_t data = (uint8_t)(r >> 8);
            if ((r >> 16) % 16 == 0)
                OPN2_Read(&chip, port);
            else
                OPN2_Write(&chip, port, data);
            const int clocks = (int)((r >> 20) % 40);
            for (int c = 0; c < clocks; c++) {
                OPN2_Clock(&chip, out);
                ASSERT_LE(std::abs(out[0]), 260);
                ASSERT_LE(std::abs(out[1]), 260);
            }
            ASSERT_LT(chip.cycle, (uint32_t)OPN2_SLOTS);
            ASSERT_LE(chip.dtmul_n, OPN2_MAX_PENDING);
            ASSERT_LT(chip.lfo_cnt, 128);
            for (int s = 0; s < OPN2_SLOTS; s++) {
                ASSERT_LE(chip.eg_level[s], 0x3FF) << "slot " << s;
                ASSERT_LE(chip.eg_state[s], 3) << "slot " << s;
                ASSERT_LE(chip.phase[s], 0xFFFFFu) << "slot " << s;
            }
        }
    }
    OPN2_SetChipType(OPN2_TYPE_YM2612);
}

}  // namespace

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
    {"fuzz1", 51.6, 99.7},
    {"fuzz10", kExact, 100.0},
    {"fuzz11", kExact, 100.0},
    {"fuzz12", kExact, 100.0},
    {"fuzz13", kExact, 100.0},
    {"fuzz14", kExact, 100.0},
    {"fuzz15", kExact, 100.0},
    {"fuzz16", kExact, 100.0},
    {"fuzz17", kExact, 100.0},
    {"fuzz18", kExact, 100.0},
    {"fuzz2", 71.7, 99.9},
    {"fuzz3", kExact, 100.0},
    {"fuzz4", kExact, 100.0},
    {"fuzz5", kExact, 100.0},
    {"fuzz6", 60.7, 99.9},
    {"fuzz7", kExact, 100.0},
    {"fuzz8", kExact, 100.0},
    {"fuzz9", kExact, 100.0},
    {"key_on_ops", kExact, 100.0},
    {"lfo_am", kExact, 100.0},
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
    {"corpus2/fuzz19", kExact, 100.0},
    {"corpus2/fuzz20", kExact, 100.0},
    {"corpus2/fuzz21", 60.6, 99.9},
    {"corpus2/fuzz22", kExact, 100.0},
    {"corpus2/fuzz23", kExact, 100.0},
    {"corpus2/fuzz24", kExact, 100.0},
    {"corpus2/fuzz25", kExact, 100.0},
    {"corpus2/fuzz26", kExact, 100.0},
    {"corpus2/fuzz27", 76.7, 99.9},
    {"corpus2/fuzz28", kExact, 100.0},
    {"corpus2/fuzz29", kExact, 100.0},
    {"corpus2/fuzz30", kExact, 100.0},
    {"corpus2/fuzz31", kExact, 100.0},
    {"corpus2/fuzz32", kExact, 100.0},
    {"corpus2/fuzz33", kExact, 100.0},
    {"corpus2/fuzz34", 54.7, 99.9},
    {"corpus2/fuzz35", kExact, 100.0},
    {"corpus2/fuzz36", 56.0, 99.9},
    {"corpus2/fuzz37", 86.1, 99.9},
    {"corpus2/fuzz38", kExact, 100.0},
    {"corpus2/fuzz39", kExact, 100.0},
    {"corpus2/fuzz40", kExact, 100.0},
    {"corpus2/fuzz41", kExact, 100.0},
    {"corpus2/fuzz42", kExact, 100.0},
    {"corpus2/lfomix1", kExact, 100.0},
    {"corpus2/lfomix2", 57.2, 99.9},
    {"corpus2/lfomix3", 79.1, 99.9},
    {"corpus2/lfomix4", 66.7, 99.9},
    {"corpus2/lfomix5", 64.4, 98.8},
    {"corpus2/lfomix6", 55.6, 99.9},
    {"corpus2/ssgmix1", kExact, 100.0},
    {"corpus2/ssgmix2", kExact, 100.0},
    {"corpus2/ssgmix3", kExact, 100.0},
    {"corpus2/ssgmix4", kExact, 100.0},
    {"corpus2/ssgmix5", kExact, 100.0},
    {"corpus2/ssgmix6", kExact, 100.0},
    {"corpus2/ssgmix7", kExact, 100.0},
    {"corpus2/ssgmix8", kExact, 100.0},
    {"corpus2/write_phase", 76.1, 99.9},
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

// Shape 9 holds at the top level once past the midpoint and keeps the direction: a direction an
// alternating shape left set shows the top level mirrored (201, near silence), a clear one silence.
TEST(Opn2SsgEg, ShapeNineHoldsTheTopLevelAndKeepsTheDirection) {
    struct Case {
        uint8_t first;  // the shape at the key-on, switched to 9 once the direction is set (or at once)
        uint16_t shown;
    };
    const Case cases[] = {{0x0A, 0x201}, {0x09, 0x3FF}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first shape " << std::hex << (int)c.first);
        key_on_ssg_op1(&chip, c.first);
        for (int i = 0; i < 400 && c.first != 0x09 && !chip.ssg_dir[0]; i++) run_samples(&chip, 1);
        write_reg(&chip, 0x90, 0x09);
        run_samples(&chip, 400);
        EXPECT_EQ(chip.eg_level[0], 0x3FF);
        EXPECT_EQ(chip.op_att[0], c.shown);
    }
}

enum { kAttack = 0, kDecay = 1, kSustain = 2, kRelease = 3 };

uint16_t mirrored(uint16_t level) { return (uint16_t)((0x200 - level) & 0x3FF); }

// Each shape once past the midpoint, keyed with an instant attack and a fast decay: the shapes without
// the hold bit restart, 8 and C resetting the phase at each restart; B and D hold the level there and
// show it mirrored (loud); 9 and F end in the release at the top level and show it plain (silent), F
// having turned its direction over once.
TEST(Opn2SsgEg, EachShapePastTheMidpoint) {
    struct Case {
        uint8_t shape;
        bool restarts, resets_phase;
        uint16_t level, shown;  // where the holding shapes rest
        int state;
    };
    const Case cases[] = {
        {0x08, true, true, 0, 0, 0},        {0x09, false, false, 0x3FF, 0x3FF, kRelease},
        {0x0A, true, false, 0, 0, 0},       {0x0B, false, false, 0x200, 0, kDecay},
        {0x0C, true, true, 0, 0, 0},        {0x0D, false, false, 0x200, 0, kDecay},
        {0x0E, true, false, 0, 0, 0},       {0x0F, false, false, 0x3FF, 0x3FF, kRelease},
    };
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << std::hex << (int)c.shape);
        key_on_ssg_op1(&chip, c.shape);
        write_reg(&chip, 0xA4, 0x22);  // a tone, so that the phase moves
        write_reg(&chip, 0xA0, 0x69);
        run_samples(&chip, 2);  // past the key-on's attack
        int restarts = 0, phase_resets = 0;
        for (int i = 0; i < 400; i++) {
            const bool past = chip.eg_level[0] >= 0x200;
            run_samples(&chip, 1);
            const bool restart = past && chip.eg_level[0] == 0;
            restarts += restart;
            phase_resets += restart && chip.phase[0] == 0;
        }
        if (c.restarts) {
            EXPECT_GE(restarts, 4);
            EXPECT_EQ(phase_resets, c.resets_phase ? restarts : 0);
            continue;
        }
        EXPECT_EQ(restarts, 0);
        EXPECT_EQ(chip.eg_level[0], c.level);
        EXPECT_EQ(chip.eg_state[0], c.state);
        EXPECT_EQ(chip.op_att[0], c.shown);
    }
}

// An attack that starts past the midpoint under an alternating shape turns the direction over at
// every pass until it is below: the slot shows the top level plain and mirrored in turn.
TEST(Opn2SsgEg, AnAlternatingShapeTurnsOverAtEveryPassPastTheMidpoint) {
    static opn2_t chip;
    key_on_ssg_op1(&chip, 0x0A);
    write_reg(&chip, 0x50, 0x0A);  // AR 10: the level stays at the top for the samples below
    run_samples(&chip, 4);
    for (int i = 0; i < 40; i++) {
        const uint16_t before = chip.op_att[0];
        run_samples(&chip, 1);
        ASSERT_EQ(chip.eg_level[0], 0x3FF);
        EXPECT_EQ(chip.op_att[0], mirrored(before)) << "sample " << i;
    }
}

// The stage that reads a level past the midpoint shows that level with the inversion it turned over:
// a sawtooth of shape A reaching the midpoint shows it mirrored, a loud sample, before its restart.
TEST(Opn2SsgEg, TheStageShowsTheLevelItReadsWithItsOwnInversion) {
    static opn2_t chip;
    key_on_ssg_op1(&chip, 0x0A);
    run_samples(&chip, 2);
    int i = 0;
    while (i++ < 200 && chip.eg_level[0] < 0x200) run_samples(&chip, 1);
    ASSERT_EQ(chip.eg_level[0], 0x200);
    run_samples(&chip, 1);
    EXPECT_EQ(chip.eg_level[0], 0);   // the restart
    EXPECT_EQ(chip.op_att[0], 0);     // 200 mirrored
    run_samples(&chip, 1);
    EXPECT_EQ(chip.op_att[0], 0x200);  // the restarted level, mirrored
}

// A key-off keeps the mirrored level it showed as the level, shown plain in the release; and it clears
// the direction, so the next key-on starts an alternating shape plain.
TEST(Opn2SsgEg, AKeyOffKeepsTheShownLevelAndClearsTheDirection) {
    static opn2_t chip;
    key_on_ssg_op1(&chip, 0x0C);  // shown mirrored from the key-on
    write_reg(&chip, 0x60, 0x10);  // D1R 16: a slow decay
    write_reg(&chip, 0x80, 0xF0);  // RR 0: the release does not step below
    run_samples(&chip, 2);
    int i = 0;
    while (i++ < 400 && chip.eg_level[0] < 0x60) run_samples(&chip, 1);
    const uint16_t level = chip.eg_level[0];
    ASSERT_LT(level, 0x100);
    EXPECT_EQ(chip.op_att[0], mirrored(level));
    write_reg(&chip, 0x28, 0x00);
    run_samples(&chip, 3);
    EXPECT_EQ(chip.eg_state[0], kRelease);
    EXPECT_EQ(chip.eg_level[0], mirrored(level));
    EXPECT_EQ(chip.op_att[0], mirrored(level));

    key_on_ssg_op1(&chip, 0x0A);
    i = 0;
    while (i++ < 400 && !chip.ssg_dir[0]) run_samples(&chip, 1);
    ASSERT_EQ(chip.ssg_dir[0], 1);
    write_reg(&chip, 0x28, 0x00);
    run_samples(&chip, 3);
    write_reg(&chip, 0x28, 0x10);
    run_samples(&chip, 3);
    EXPECT_EQ(chip.eg_level[0], 0);
    EXPECT_EQ(chip.op_att[0], 0);  // plain: loud
}

// --- Envelope ------------------------------------------------------------------------------------

// Channel 1's OP1 keyed on with AR, D1R, D2R and SL as given (KS 0, key code 0, RR 15).
void key_on_envelope(opn2_t* chip, uint8_t ar, uint8_t d1r, uint8_t d2r, uint8_t sl, uint8_t ssg = 0) {
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(chip);
    write_reg(chip, 0x50, ar);
    write_reg(chip, 0x60, d1r);
    write_reg(chip, 0x70, d2r);
    write_reg(chip, 0x80, (uint8_t)(sl << 4 | 0x0F));
    write_reg(chip, 0x90, ssg);
    write_reg(chip, 0x28, 0x10);
}

// Clocks until OP1's pass has run (cycle 18) and returns its level before the pass.
uint16_t clock_through_pass(opn2_t* chip) {
    int16_t out[2];
    while (chip->cycle != 18) OPN2_Clock(chip, out);
    const uint16_t before = chip->eg_level[0];
    OPN2_Clock(chip, out);
    return before;
}

// Without SSG-EG a level whose top six bits are all set ends the envelope: the slot goes to the
// release at the top level at once, the key still on, instead of stepping on to it.
TEST(Opn2Envelope, ALevelWithItsTopSixBitsSetEndsTheEnvelope) {
    static opn2_t chip;
    key_on_envelope(&chip, 0x1F, 0x1F, 0x0A, 15);  // down to SL 15 fast, then D2R 10 by ones
    run_samples(&chip, 2);
    bool ended = false;
    for (int i = 0; i < 20000 && !ended; i++) {
        const uint16_t before = clock_through_pass(&chip);
        ASSERT_FALSE(chip.eg_level[0] > 0x3F0 && chip.eg_level[0] < 0x3FF) << "sample " << i;
        ended = before >= 0x3F0;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(chip.eg_level[0], 0x3FF);
    EXPECT_EQ(chip.eg_state[0], kRelease);
    EXPECT_EQ(chip.key_latched[0], 1);
}

// A key-off in a slow attack: the attack does not step in the key-off's pass, at whichever sample of
// the envelope's three it comes; nor does a restart's pass step an attack it starts from the sustain
// (SSG-EG 8 switched on past the midpoint).
TEST(Opn2Envelope, APassThatStartsOrStopsTheAttackDoesNotStepIt) {
    static opn2_t chip;
    for (int phase = 0; phase < 3; phase++) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        key_on_envelope(&chip, 24, 0, 0, 0);  // rate 48: a step at every envelope step
        run_samples(&chip, 6 + phase);
        ASSERT_EQ(chip.eg_state[0], kAttack);
        write_reg(&chip, 0x28, 0x00);
        uint16_t before = 0;
        for (int i = 0; i < 4 && chip.key_latched[0]; i++) before = clock_through_pass(&chip);
        ASSERT_EQ(chip.key_latched[0], 0);
        EXPECT_EQ(chip.eg_level[0], before);

        key_on_envelope(&chip, 0x1F, 0x1F, 0, 15);  // at rest at the bottom of SL 15, past the midpoint
        run_samples(&chip, 400 + phase);
        ASSERT_EQ(chip.eg_state[0], kSustain);
        write_reg(&chip, 0x50, 24);
        write_reg(&chip, 0x90, 0x08);
        for (int i = 0; i < 4 && chip.eg_state[0] != kAttack; i++) before = clock_through_pass(&chip);
        ASSERT_EQ(chip.eg_state[0], kAttack);
        EXPECT_EQ(chip.eg_level[0], before);
    }
}

// An attack ending at level 0 with SL 0 goes on to the sustain in the pass that ends it after a
// key-on at D1R other than 0; at D1R 0, and after an SSG-EG restart, the decay's first pass compares.
TEST(Opn2Envelope, TheAttacksEndComparesSlAtOnceOnlyAfterAKeyOnAtD1rOtherThanZero) {
    struct Case {
        uint8_t d1r, ssg;
        int decay_passes;
    };
    const Case cases[] = {{5, 0, 0}, {0, 0, 1}, {5, 0x08, 1}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D1R " << (int)c.d1r << " SSG-EG " << (int)c.ssg);
        key_on_envelope(&chip, 0x1F, c.d1r, 0x1F, 0, c.ssg);
        for (int i = 0; i < 4 && chip.eg_state[0] != kAttack; i++) clock_through_pass(&chip);
        if (c.ssg) {  // on to the first restart
            for (int i = 0; i < 400 && chip.eg_level[0] < 0x200; i++) clock_through_pass(&chip);
            clock_through_pass(&chip);
        }
        ASSERT_EQ(chip.eg_state[0], kAttack);
        ASSERT_EQ(chip.eg_level[0], 0);
        int decay_passes = 0;
        for (clock_through_pass(&chip); chip.eg_state[0] == kDecay; clock_through_pass(&chip)) decay_passes++;
        EXPECT_EQ(chip.eg_state[0], kSustain);
        EXPECT_EQ(decay_passes, c.decay_passes);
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

// --- LFO ------------------------------------------------------------------------------------------

// The LFO on at frequency 0 (period 108), clocked until its divider holds a value with bit 3 set
// (which period 8, frequency 6, matches) and bit 2 clear (which period 5, frequency 7, does not), to
// a cycle of the sample after cycle 0.
void lfo_divider_at_a_value_period_8_matches(opn2_t* chip, int cycle) {
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(chip);
    write_reg(chip, 0x22, 0x08);
    do run_samples(chip, 1);
    while ((chip->lfo_div & 0x0C) != 0x08);
    clock_until_cycle(chip, cycle);
}

// The divider is compared with the period all the time: a written period that the value it holds
// matches steps the LFO at the write and clears the divider, which counts on from there at the end of
// the sample; a period it does not match, or one written in the sample's last two cycles, waits for
// the count.
TEST(Opn2Lfo, AWrittenPeriodThatTheDividerMatchesStepsTheLfoAtOnce) {
    struct Case {
        uint8_t freq;
        int cycle;
        bool steps;
    };
    static opn2_t chip;
    for (const Case& c : {Case{6, 10, true}, Case{7, 10, false}, Case{6, 20, true}, Case{6, 22, false},
                          Case{6, 23, false}}) {
        SCOPED_TRACE(testing::Message() << "frequency " << (int)c.freq << " at cycle " << c.cycle);
        lfo_divider_at_a_value_period_8_matches(&chip, c.cycle);
        const uint8_t cnt = chip.lfo_cnt, div = chip.lfo_div;
        write_reg(&chip, 0x22, (uint8_t)(0x08 | c.freq));
        EXPECT_EQ(chip.lfo_cnt, c.steps ? cnt + 1 : cnt);
        EXPECT_EQ(chip.lfo_div, c.steps ? 0 : div);
        clock_until_cycle(&chip, 0);
        if (c.steps) {
            EXPECT_EQ(chip.lfo_div, 1);
        }
    }
}

// The vibrato follows the LFO's position from the sample event (cycle 18) to the end of the sample and
// holds it until the next sample event: a switch-off at cycle 20 brings it to rest at once, one at
// cycle 10 only at the sample event, and the step the divider's count makes at the end of a sample
// reaches it only there too.
TEST(Opn2Lfo, TheVibratoFollowsTheLfoFromTheSampleEventToTheSamplesEnd) {
    static opn2_t chip;
    for (int cycle : {20, 10}) {
        SCOPED_TRACE(testing::Message() << "switched off at cycle " << cycle);
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(&chip);
        write_reg(&chip, 0x22, 0x0F);
        run_samples(&chip, 40);
        clock_until_cycle(&chip, cycle);
        const uint8_t pm = chip.pm_cnt;
        ASSERT_NE(pm, 0);
        write_reg(&chip, 0x22, 0x00);
        int16_t out[2];
        OPN2_Clock(&chip, out);
        EXPECT_EQ(chip.pm_cnt, cycle > 18 ? 0 : pm);
        clock_until_cycle(&chip, 19);
        EXPECT_EQ(chip.pm_cnt, 0);
    }
    write_reg(&chip, 0x22, 0x0F);
    clock_until_cycle(&chip, 0);
    uint8_t cnt = chip.lfo_cnt;
    while (chip.lfo_cnt == cnt) run_samples(&chip, 1);  // the step at a sample's end
    cnt = chip.lfo_cnt;
    const uint8_t pm = chip.pm_cnt;
    ASSERT_NE(pm, cnt);
    clock_until_cycle(&chip, 18);
    EXPECT_EQ(chip.pm_cnt, pm);
    clock_until_cycle(&chip, 19);
    EXPECT_EQ(chip.pm_cnt, cnt);
}

// --- DAC ------------------------------------------------------------------------------------------

// The DAC takes a channel's pan at its point of the rotation from the last read of the channel's
// registers (cycles 5, 11, 17, 23 for channel 1, one later for each channel after it): a pan written
// after that read waits for the next sample, even when it lands before the DAC's take.
TEST(Opn2Dac, TheDacTakesAPanFromTheLastReadOfItsChannel) {
    struct Case {
        int ch;         // 0-5
        int cycle;      // of the write
        bool at_once;   // the DAC's take in the same sample has it
    };
    const Case cases[] = {{0, 5, true}, {0, 6, false}, {3, 2, true}, {3, 3, false},
                          {2, 13, true}, {2, 14, false}, {4, 9, true}, {4, 10, false}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.ch + 1 << " written at cycle " << c.cycle);
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(&chip);
        run_samples(&chip, 2);
        ASSERT_EQ(chip.pan_dac[c.ch], 3);
        clock_until_cycle(&chip, c.cycle);
        const uint32_t part = (uint32_t)(c.ch / 3) * 2;
        OPN2_Write(&chip, part, (uint8_t)(0xB4 + c.ch % 3));
        OPN2_Write(&chip, part + 1, 0x80);  // left only
        clock_until_cycle(&chip, 0);
        EXPECT_EQ(chip.pan_dac[c.ch], c.at_once ? 2 : 3);
        run_samples(&chip, 1);
        EXPECT_EQ(chip.pan_dac[c.ch], 2);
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
// output before its write and once clocked on to the cycle settle (when later than its write), and the
// early one's then.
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
                     int out_slot, int settle = 0) {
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
    if (settle > op_cycle + since) {
        clock_until_cycle(late, settle);
        clock_until_cycle(&early, settle);
    }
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
// (channel 1's OP4 computes at cycle 1, and takes its tremolo at cycle 11), further than TL's 4: the
// output is then what the new depth gives, and the DAC's latch at cycle 6 takes it too once it has
// passed; 11 cycles after, the change waits for the next computation.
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
            0xB4, 0xF0, kOp4Cycle, since, 18, kOp4Cycle + 11);  // AMS 3
        ASSERT_NE(r.early, r.before) << "the depth changes the output";
        EXPECT_EQ(r.late, since <= 10 ? r.early : r.before);
        if (kOp4Cycle + since > kLatchCycle) {
            EXPECT_EQ(late.dac_ops[0][3], r.late) << "the latch takes what the output became";
        }
    }
}

// Switching the LFO off clears its position at once, and the tremolo is latched for the outputs at
// cycle 17: channel 1's OP1, computed at cycle 7, takes its tremolo at cycle 17 and so shows the
// deepest one (the LFO at rest) when the LFO is switched off up to cycle 17 of that sample.
TEST(Opn2Attenuation, SwitchingTheLfoOffReachesTheTremoloOfOutputsStillToTakeIt) {
    struct Case {
        int cycle;
        bool reaches;
    };
    static opn2_t chip;
    for (const Case& c : {Case{16, true}, Case{17, true}, Case{18, false}}) {
        SCOPED_TRACE(testing::Message() << "LFO off at cycle " << c.cycle);
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(&chip);
        plain_voice(&chip, {0x00});
        write_reg(&chip, 0x60, 0x80);  // OP1's tremolo on
        write_reg(&chip, 0xB4, 0xF0);  // AMS 3
        write_reg(&chip, 0x22, 0x0F);  // the LFO at its fastest
        write_reg(&chip, 0x28, 0x10);
        run_samples(&chip, 200);
        clock_until_cycle(&chip, c.cycle);
        const uint16_t before = chip.op_att[0];
        ASSERT_LT(before, 0x7E) << "the tremolo is not at its deepest";
        write_reg(&chip, 0x22, 0x00);
        clock_until_cycle(&chip, 19);
        EXPECT_EQ(chip.op_att[0], c.reaches ? 0x7E : before);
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

// --- Phase generator ------------------------------------------------------------------------------

// The phase step takes the F-number, the block and PMS from the last read of its channel's registers,
// a cycle before the step: written at cycle 17, the cycle of channel 1's read, they reach OP1's step at
// cycle 18; written at cycle 18 they wait for the next.
TEST(Opn2Phase, TheStepTakesItsChannelsRegistersFromTheReadBeforeIt) {
    struct Case {
        uint8_t reg, data;
        int cycle;
        bool taken;
    };
    const Case cases[] = {{0xA0, 0x40, 17, true}, {0xA0, 0x40, 18, false},
                          {0xB4, 0xC7, 17, true}, {0xB4, 0xC7, 18, false}};
    static opn2_t chip;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << (int)c.reg << " at cycle " << std::dec << c.cycle);
        OPN2_SetChipType(OPN2_TYPE_YM2612);
        OPN2_Reset(&chip);
        plain_voice(&chip, {0x00});
        write_reg(&chip, 0x22, 0x0F);  // vibrato, so that PMS moves the step
        write_reg(&chip, 0x28, 0x10);
        run_samples(&chip, 100);
        clock_until_cycle(&chip, 19);
        const uint32_t before = chip.pg_inc[0];
        clock_until_cycle(&chip, c.cycle);
        write_reg(&chip, c.reg, c.data);
        clock_until_cycle(&chip, 19);
        const uint32_t at_step = chip.pg_inc[0];
        run_samples(&chip, 1);
        ASSERT_NE(chip.pg_inc[0], before) << "the write changes the step";
        EXPECT_EQ(at_step != before, c.taken);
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

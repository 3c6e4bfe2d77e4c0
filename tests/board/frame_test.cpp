// The frame scheduler with both CPUs running synthetic programs: slices and cycles, interrupt lines,
// the sub CPU's reset and the main CPU's halt, the sound latch's catch-up, the road-RAM swap, the
// I/O registers and the sound clocks' rebase.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "programs.h"
#include "seams.h"
#include "sound.h"

namespace {

// Boots synthetic programs on both CPUs and runs whole frames with vrc_run_frame. A slice probe
// records every CPU slice: its frame number, CPU, line, cycle count, starting PC and held
// interrupt level. The tests check from that log and from counters the programs keep in RAM the
// slice order and cycle shares, interrupt lines, the sub's reset and the main CPU's halt, the
// sound latch catch-up, the road swap, inputs, the sound clocks' rebase, step expiry and what a
// reset clears. The probes are plain functions, so they reach each test's vector through the
// global pointers slices and catchups.
constexpr double kLine = 635.5539614167392;
// kLine is the main and sub CPUs' cycles per scan line, and kZ80Line is exactly 0.4 of it for the
// Z80. Over 262 lines they give 166515.2 CPU cycles and 66606.055 Z80 cycles per frame, which are
// the figures the per-frame sums and the ym_n and pc_n checks use.
constexpr double kZ80Line = 254.2215845666957;

struct Slice {
    int frame;
    int cpu;
    int line;
    int cycles;
    uint32_t pc;
    uint32_t irq_level;  // the level the scheduler holds on the CPU when its slice begins
};

std::vector<Slice>* slices;

// int_level keeps the interrupt level shifted left by 8, so the shift recovers the plain level.
void record_slice(int cpu, int line, int cycles) {
    slices->push_back(Slice{vrc_frame_no, cpu, line, cycles, m68k_get_reg(nullptr, M68K_REG_PC),
                            m68ki_cpu.int_level >> 8});
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        slices = &log_;
        vrc_slice_probe = record_slice;
    }
    void TearDown() override {
        vrc_slice_probe = nullptr;
        z_run_probe = nullptr;
    }
    std::vector<Slice> log_;
};

TEST_F(FrameTest, InterruptsArriveOnTheirLinesAndAreCountedPerFrame) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    for (int f = 1; f <= 10; ++f) {
        vrc_run_frame();
        EXPECT_EQ(main_word(0x060000), 3 * f) << "main level 2, frame " << f;
        EXPECT_EQ(main_word(0x060002), f) << "main level 4";
        EXPECT_EQ(sub_word(0x060000), 0) << "sub level 2";
        EXPECT_EQ(sub_word(0x060002), f) << "sub level 4";
    }
    EXPECT_EQ(main_word(0x060006), 0);
    EXPECT_EQ(sub_word(0x060006), 0);
    EXPECT_GT(main_long(0x060100), 1000u);
    EXPECT_GT(sub_long(0x060100), 10000u);
    for (const Slice& s : log_) {
        const bool second_part = s.cpu == 0 && (s.line == 65 || s.line == 129 || s.line == 193) &&
                                 s.cycles < 200;
        const uint32_t expected = s.line == 223 ? 4 : second_part ? 2 : 0;
        ASSERT_EQ(s.irq_level, expected) << "cpu " << s.cpu << " line " << s.line;
    }
}

TEST_F(FrameTest, EachFrameGivesBothCpusTheirSlicesAndCycles) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    const int frames = 4;
    for (int f = 0; f < frames; ++f) vrc_run_frame();
    const int first = vrc_frame_no - frames;
    long total[2] = {0, 0};
    for (int f = first; f < first + frames; ++f) {
        long sum[2] = {0, 0};
        std::vector<Slice> frame;
        for (const Slice& s : log_) {
            if (s.frame == f) frame.push_back(s);
        }
        // There are 259 single lines × 2 CPUs = 518 slices, plus 3 split lines × 2 parts × 2 CPUs
        // = 12, for 530 per frame. The main CPU runs before the sub in every part.
        ASSERT_EQ(frame.size(), 530u) << "frame " << f;
        size_t k = 0;
        for (int line = 0; line < 262; ++line) {
            const bool split = line == 65 || line == 129 || line == 193;
            const int parts = split ? 2 : 1;
            for (int part = 0; part < parts; ++part) {
                for (int cpu = 0; cpu < 2; ++cpu, ++k) {
                    const Slice& s = frame[k];
                    ASSERT_EQ(s.line, line);
                    ASSERT_EQ(s.cpu, cpu);
                    // A split line is cut at 0.8 of a line (508.44 cycles) and 0.2 of a line
                    // (127.11). Each slice gets the integer part or one more, with the fraction
                    // carried over, so a frame sums to 166515 or 166516.
                    const double share = !split ? kLine : part == 0 ? 0.8 * kLine : 0.2 * kLine;
                    EXPECT_GE(s.cycles, static_cast<int>(share)) << line;
                    EXPECT_LE(s.cycles, static_cast<int>(share) + 1) << line;
                    sum[cpu] += s.cycles;
                }
            }
        }
        for (int cpu = 0; cpu < 2; ++cpu) {
            EXPECT_TRUE(sum[cpu] == 166515 || sum[cpu] == 166516) << sum[cpu];
            total[cpu] += sum[cpu];
        }
    }
    // The fractions carry over: the long-run rate is exactly one line's cycles per line.
    for (int cpu = 0; cpu < 2; ++cpu) {
        EXPECT_NEAR(total[cpu], frames * 262 * kLine, 1.0);
    }
}

TEST_F(FrameTest, MainCpuResetsTheSubBeforeTheSubsSliceOfTheSameLine) {
    ASSERT_TRUE(boot_programs("main_control", "sub_counts"));
    const auto main_image = program_image("main_control");
    const auto sub_image = program_image("sub_counts");
    const uint32_t sub_start = be32(sub_image.data() + 4);
    for (int f = 0; f < 5; ++f) vrc_run_frame();
    EXPECT_EQ(sub_word(0x060010), 2) << "the sub booted twice";

    // The first sub slice that begins at the reset address after the sub was first started.
    size_t reset_slice = 0;
    // Starting at 2 skips the first boot: slice 0 is the main CPU's, and slice 1 is the sub's,
    // which also begins at the reset vector.
    for (size_t i = 2; i < log_.size() && !reset_slice; ++i) {
        if (log_[i].cpu == 1 && log_[i].pc == sub_start) reset_slice = i;
    }
    ASSERT_GT(reset_slice, 1u);
    const Slice& main_before = log_[reset_slice - 1];
    EXPECT_EQ(main_before.cpu, 0);
    EXPECT_EQ(main_before.line, log_[reset_slice].line);
    EXPECT_EQ(main_before.frame, log_[reset_slice].frame);
    // The main CPU's slice before it still started ahead of the RESET; its next one starts after it.
    uint32_t reset_at = 0x400;
    while (reset_at + 1 < main_image.size() && be16(main_image.data() + reset_at) != 0x4E70) reset_at += 2;
    ASSERT_LT(reset_at + 1, main_image.size()) << "the program's RESET";
    EXPECT_LT(main_before.pc, reset_at);
    ASSERT_LT(reset_slice + 1, log_.size());
    EXPECT_EQ(log_[reset_slice + 1].cpu, 0);
    EXPECT_GT(log_[reset_slice + 1].pc, reset_at);
}

TEST_F(FrameTest, HaltedMainCpuGetsNoSlicesUntilReset) {
    ASSERT_TRUE(boot_programs("main_control", "sub_counts"));
    for (int f = 0; f < 7; ++f) vrc_run_frame();
    ASSERT_EQ(main_word(0x060002), 6);
    EXPECT_EQ(M[mem::kMainRam + 0x10], 0x00) << "register 2 reads 0x00 while halting";
    const uint32_t after_halt = main_long(0x060014);
    EXPECT_GT(after_halt, 0u) << "the halting slice runs to its end";

    log_.clear();
    const uint32_t sub_loops = sub_long(0x060100);
    const uint32_t z_before = z_clock;
    for (int f = 0; f < 3; ++f) vrc_run_frame();
    for (const Slice& s : log_) ASSERT_EQ(s.cpu, 1);
    // With the main CPU halted only the sub runs: 262 lines plus the 3 extra parts of split lines
    // give 265 slices per frame.
    EXPECT_EQ(log_.size(), 3u * 265);
    EXPECT_EQ(main_long(0x060014), after_halt);
    EXPECT_EQ(main_word(0x060002), 6);
    EXPECT_GT(sub_long(0x060100), sub_loops);
    // The Z80 keeps its own time while the main CPU is halted, about 262 × kZ80Line cycles per
    // frame.
    EXPECT_NEAR(static_cast<double>(z_clock - z_before), 3 * 262 * kZ80Line, 4.0);

    vrc_reset();
    log_.clear();
    vrc_run_frame();
    EXPECT_EQ(main_halted, 0);
    EXPECT_EQ(log_.size(), 530u);
}

struct Catchup {
    double target;
    double line_start;
    uint8_t latch;
    uint32_t clock;
};
std::vector<Catchup>* catchups;
void record_catchup(double target) {
    catchups->push_back(Catchup{target, z_line_start, sound_latch, z_clock});
}

TEST_F(FrameTest, LatchWriteCatchesTheSoundBoardUpFirst) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    vrc_run_frame();
    std::vector<Catchup> seen;
    catchups = &seen;
    z_run_probe = record_catchup;
    pbf = 0;  // as if the Z80 had read the latch and taken its NMI
    Z.nmi_pending = 0;
    vrc_run_frame();
    z_run_probe = nullptr;

    std::vector<Catchup> mid_line;
    for (const Catchup& c : seen) {
        // A line-end run targets exactly the line's start plus kZ80Line. Any other target is
        // counted as a mid-line catch-up from a latch write.
        if (c.target != c.line_start + kZ80Line) mid_line.push_back(c);
    }
    ASSERT_EQ(mid_line.size(), 2u) << "one catch-up per latch write";
    for (const Catchup& c : mid_line) {
        EXPECT_GT(c.target, c.line_start);
        EXPECT_LT(c.target, c.line_start + kZ80Line);
    }
    EXPECT_EQ(mid_line[0].latch, 0x81) << "caught up before the first byte is stored";
    EXPECT_EQ(mid_line[1].latch, 0x02) << "the first byte is stored before the second catch-up";
    EXPECT_GE(static_cast<double>(mid_line[1].clock), mid_line[0].target) << "the first catch-up ran";
    EXPECT_GE(mid_line[1].target, mid_line[0].target);
    EXPECT_EQ(sound_latch, 0x82);
    EXPECT_EQ(Z.nmi_pending, 1) << "a write into the empty latch requests the Z80's NMI";
    EXPECT_EQ(pbf, 1);
}

TEST_F(FrameTest, SubHandsEachRoadToTheRendererThroughTheSwap) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    for (int f = 1; f <= 5; ++f) {
        vrc_run_frame();
        // After frame f the renderer's half starts with f and the sub's half with f−1, so one swap
        // per frame hands each finished road over.
        EXPECT_EQ(be16(M + mem::kRoadRamVideo), f);
        EXPECT_EQ(be16(M + mem::kRoadRamSub), f - 1);
    }
}

TEST_F(FrameTest, MainCpuReadsInputsAndSwitches) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    GameInput in{};
    in.steer = -1.0f;
    in.accel = 1.0f;
    in.brake = 0.5f;
    in.coin = 1;
    in.turbo = 1;
    vrc_set_input(&in);
    vrc_set_dips(0x12, 0x34);
    vrc_run_frame();
    const uint8_t* io = M + mem::kMainRam + 0x20;
    // The program leaves seven I/O bytes at main RAM 0x20. First come the active-low buttons with
    // coin (0x01) and turbo (0x20) cleared, then the two switch bytes. Then come ADC channels 0 to
    // 3: steer −1 gives 0xE0, full accelerator 0xFF, half brake 0x80, and channel 3 reads 0.
    EXPECT_EQ(io[0], 0xFF & ~0x01 & ~0x20);
    EXPECT_EQ(io[1], 0x12);
    EXPECT_EQ(io[2], 0x34);
    EXPECT_EQ(io[3], 0xE0);
    EXPECT_EQ(io[4], 0xFF);
    EXPECT_EQ(io[5], 0x80);
    EXPECT_EQ(io[6], 0x00);
}

TEST_F(FrameTest, SoundClocksRebaseWithoutLosingTime) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    vrc_run_frame();
    // Move every sound-side time close to the rebasing point, keeping their distances.
    const uint32_t shift = 0x40000000u - 20000 - z_clock;
    z_clock += shift;
    opm_clock_t += shift;
    pcm_clock_t += shift;
    z_target += shift;

    vrc_run_frame();  // passes 0x40000000 and rebases
    // After the rebase z_clock is expected at 1024. The opm and pcm clocks trail it by less than 2
    // and 128 cycles, and the target by at most 4, so no sound time was lost.
    EXPECT_EQ(z_clock, 1024u);
    EXPECT_LT(z_clock - opm_clock_t, 2u);
    EXPECT_LT(z_clock - pcm_clock_t, 128u);
    EXPECT_GT(z_target - z_clock, -4.0);
    EXPECT_LE(z_target - z_clock, 0.0);
    // ym_n and pc_n stay at one frame's Z80 cycles divided by 64 and 128, about 1040.7 and 520.4.
    EXPECT_NEAR(ym_n, 66606.055 / 64, 2);
    EXPECT_NEAR(pc_n, 66606.055 / 128, 2);

    const uint32_t before = z_clock;
    vrc_run_frame();
    EXPECT_NEAR(static_cast<double>(z_clock - before), 262 * kZ80Line, 4.0);
    EXPECT_NEAR(ym_n, 66606.055 / 64, 2);
    EXPECT_NEAR(pc_n, 66606.055 / 128, 2);
}


TEST_F(FrameTest, UnconsumedStepsExpireAtTheNinthFrameEnd) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    GameInput idle{};
    vrc_set_input(&idle);
    vrc_menu_step = vrc_entry_step = vrc_entry_select = 0;
    vrc_run_frame();  // a frame end with nothing pending restarts the age
    GameInput down{};
    down.down = 1;
    vrc_set_input(&down);
    vrc_set_input(&idle);
    vrc_entry_select = 1;
    // Pressing down and then releasing it queued one menu step (+1) and one entry step (−1)
    // without leaving the direction held. All three pending values must survive eight frame ends.
    for (int f = 1; f <= 8; ++f) {
        vrc_run_frame();
        ASSERT_EQ(vrc_menu_step, 1) << "frame end " << f;
    }
    EXPECT_EQ(vrc_entry_step, -1);
    vrc_run_frame();
    EXPECT_EQ(vrc_menu_step, 0);
    EXPECT_EQ(vrc_entry_step, 0);
    EXPECT_EQ(vrc_entry_select, 0);
}

// A reset starts a pending step's lifetime afresh: the age of a step from before it does not count.
TEST_F(FrameTest, AResetRestartsTheAgeOfAPendingStep) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    GameInput idle{};
    vrc_set_input(&idle);
    vrc_menu_step = vrc_entry_step = vrc_entry_select = 0;
    vrc_entry_select = 1;
    for (int f = 0; f < 5; ++f) vrc_run_frame();
    ASSERT_EQ(vrc_reset(), 0);
    // Five frames ran before the reset. If they still counted, the step would expire at the fourth
    // frame end after it, so surviving eight shows the age restarted.
    for (int f = 1; f <= 8; ++f) {
        vrc_run_frame();
        ASSERT_EQ(vrc_entry_select, 1) << "frame end " << f << " after the reset";
    }
    vrc_run_frame();
    EXPECT_EQ(vrc_entry_select, 0);
}

TEST_F(FrameTest, ResetClearsEverythingButTheRomsAndTheNonVolatileRam) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    for (int f = 0; f < 3; ++f) vrc_run_frame();
    vrc_set_dips(0x5A, 0xA5);
    const int frames = vrc_frame_no;
    const uint32_t loops = main_long(0x060100);
    // Fills everything from sub RAM up to the road-control word with 0x77, so the loop after the
    // reset can see every byte of that range zeroed.
    std::memset(M + mem::kSubRam, 0x77, mem::kRoadControl - mem::kSubRam);
    const int32_t control = 2;
    std::memcpy(M + mem::kRoadControl, &control, sizeof control);
    M[mem::kOutLatch0] = 0x11;
    M[mem::kOutLatch20] = 0x22;
    mapregs[5] = 9;
    m68k_write_memory_8(0x140021, 0x01);  // release the Z80
    const uint8_t rom = M[mem::kMainProgram + 0x400];

    log_.clear();
    vrc_reset();
    for (uint32_t a = mem::kSubRam; a < mem::kRoadControl; ++a) ASSERT_EQ(M[a], 0) << std::hex << a;
    EXPECT_EQ(be32(M + mem::kRoadControl), 0u);
    EXPECT_EQ(M[mem::kOutLatch0], 0);
    EXPECT_EQ(M[mem::kOutLatch20], 0);
    EXPECT_EQ(mapregs[5], 0);
    EXPECT_EQ(z_reset_held, 1);
    EXPECT_EQ(z_clock, 0u);
    EXPECT_EQ(M[mem::kMainProgram + 0x400], rom);
    EXPECT_EQ(main_long(0x060100), loops) << "work RAM is the non-volatile RAM";
    EXPECT_EQ(vrc_frame_no, frames);
    EXPECT_EQ(in_coinage, 0x5A);
    EXPECT_EQ(in_dsw, 0xA5);

    vrc_run_frame();
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_[0].pc, be32(M + mem::kMainProgram + 4)) << "main restarts at its reset vector";
    EXPECT_EQ(log_[1].pc, be32(M + mem::kSubProgram + 4)) << "sub restarts at its reset vector";
    EXPECT_EQ(sub_word(0x060010), 1);
}

}  // namespace

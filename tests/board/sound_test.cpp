// The sound board with synthetic Z80 programs: the PCM chip's voices and registers, the command latch
// with its NMI and routing, the Z80 held and released, the YM2151's ports, the frame's sample buffers
// and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "memory.h"
#include "nd_double.h"
#include "sound.h"
#include "sound_support.h"

namespace {

// Sample ROM contents that never hold silence (0x80): sample values 1..100 above it, by bank and offset.
int sample_value(int bank, uint32_t offset) { return 1 + static_cast<int>((offset * 37 + bank * 11) % 100); }

// Every byte of the four 64 KB sample banks is set to 0x80 + 1..100, so all of them lie between
// 0x81 and 0xE4. For example, bank 0 at offset 0 holds 0x81.
void fill_samples() {
    for (int bank = 0; bank < 4; ++bank)
        for (uint32_t o = 0; o < 0x10000; ++o)
            M[mem::kPcmSamples + 0x10000 * bank + o] = static_cast<uint8_t>(0x80 + sample_value(bank, o));
}

// One voice as pcm_voice.asm sets it up from its parameter block.
struct VoiceSetup {
    // Label used in SCOPED_TRACE.
    const char* what;
    int voice;
    uint8_t vol_l, vol_r;
    uint16_t loop;
    uint8_t end;
    uint8_t step;
    // The high byte is the page and the low byte the offset inside it; the fraction starts at
    // zero.
    uint16_t start;  // page and offset
    // Bits 4-5 choose the bank and bit 0 set means off; pcm_voice.asm writes the control byte as
    // given.
    uint8_t ctrl;
};

// The parameter block is at the start of Z80 RAM, where the program reads it and writes its
// results from +0x10 on.
constexpr uint16_t kParams = 0xF800;

class PcmProgramTest : public SoundTest {
protected:
    // Loads the program with its parameters, releases the Z80 and runs until the voice has had
    // `ticks` PCM ticks past the Z80's set-up.
    void play(const VoiceSetup& v, int ticks) {
        // The board is reset before the samples and program are loaded, so no state from an
        // earlier case remains. The ten parameter bytes follow the block's layout, with words
        // stored low byte first.
        vrc_reset();
        fill_samples();
        load_z80("pcm_voice");
        const uint8_t params[10] = {static_cast<uint8_t>(v.voice), v.vol_l, v.vol_r, static_cast<uint8_t>(v.loop),
                                    static_cast<uint8_t>(v.loop >> 8), v.end, v.step,
                                    static_cast<uint8_t>(v.start), static_cast<uint8_t>(v.start >> 8), v.ctrl};
        for (int i = 0; i < 10; ++i) ram(static_cast<uint16_t>(kParams + i)) = params[i];
        set_z80_running(true);
        restart_buffers();
        // Each PCM tick takes 128 Z80 cycles, so 1200 ticks are 153,600 cycles, with the Z80's own
        // set-up included in them.
        run_for(128.0 * ticks);
    }
    // The tick at which the voice first sounded (all sample values are non-zero).
    static int first_sound() {
        // Index 0 holds the last sample of the frame before, so the scan starts at 1. Since all
        // sample values are non-zero, the first non-zero output is the first tick the voice
        // played.
        for (int i = 1; i <= pc_n; ++i)
            if (pcm_out(0, i) != 0 || pcm_out(1, i) != 0) return i;
        return -1;
    }
};

TEST_F(PcmProgramTest, OneShotVoicesPlayToTheirEndAndSwitchThemselvesOff) {
    const VoiceSetup cases[] = {
        {"half speed", 5, 0x7F, 0x20, 0x0000, 0x10, 0x80, 0x10F8, 0x02},
        {"nearly full speed, bank 2", 0, 0x40, 0x7F, 0x0000, 0x31, 0xFF, 0x31F0, 0x22},
        {"slowest step", 15, 0x01, 0x7F, 0x0000, 0x00, 0x01, 0x00FD, 0x32},
        {"page wraps from 0xFF to 0x00, bank 1", 9, 0x7F, 0x7F, 0x0000, 0xFF, 0xC0, 0xFFF0, 0x12},
    };
    for (const VoiceSetup& v : cases) {
        SCOPED_TRACE(v.what);
        play(v, 1200);
        // For example, ctrl 0x22 gives bank 2 and ctrl 0x12 gives bank 1.
        const int bank = (v.ctrl >> 4) & 3;
        const int start = first_sound();
        ASSERT_GT(start, 0);
        // The position moves by the step every tick from a zero fraction; the voice sounds while its
        // page is not the one after the end page.
        uint32_t pos = static_cast<uint32_t>(v.start) << 8;
        int t = start;
        // The loop runs until the page reaches end+1 modulo 256. With end 0xFF that is page 0x00,
        // which is the wrap case.
        for (; ((pos >> 16) & 0xFF) != ((v.end + 1u) & 0xFF); ++t, pos = (pos + v.step) & 0xFFFFFF) {
            ASSERT_LE(t, pc_n);
            // The sample is read at page and offset, (pos >> 8) & 0xFFFF, inside the voice's bank.
            const int s = sample_value(bank, (pos >> 8) & 0xFFFF);
            // Output is volume bits 0-6 times the sample value above 0x80. For example, vol_l 0x7F
            // and value 50 give 6350.
            ASSERT_EQ(pcm_out(0, t), (v.vol_l & 0x7F) * s) << "tick " << t - start;
            ASSERT_EQ(pcm_out(1, t), (v.vol_r & 0x7F) * s) << "tick " << t - start;
        }
        for (; t <= pc_n; ++t) ASSERT_EQ(pcm_out(0, t), 0) << "silent after the end, tick " << t - start;
        const uint8_t end_page = static_cast<uint8_t>(v.end + 1);
        // These bytes are what pcm_voice.asm stored after it read the chip back once the voice
        // stopped.
        EXPECT_EQ(ram(kParams + 0x11), 1) << "the Z80 saw the voice switch itself off";
        EXPECT_EQ(ram(kParams + 0x10), v.ctrl | 1) << "control reads back with bit 0 set";
        EXPECT_EQ(ram(kParams + 0x12), end_page) << "the position keeps the end page";
        // The offset reads 0x00 when the voice stops on its end page.
        EXPECT_EQ(ram(kParams + 0x13), 0x00);
        EXPECT_EQ(voice[v.voice].addr >> 16, end_page);
    }
}

TEST_F(PcmProgramTest, LoopingVoiceJumpsToItsLoopPointWithoutAFraction) {
    // The voice starts at 0x20FC00 and moves 0xC0 per tick. It passes page 0x20 after about six
    // ticks, then continues from 0x201000.
    const VoiceSetup v{"loop", 3, 0x7F, 0x7F, 0x2010, 0x20, 0xC0, 0x20FC, 0x00};
    play(v, 2000);
    const int start = first_sound();
    ASSERT_GT(start, 0);
    uint32_t pos = static_cast<uint32_t>(v.start) << 8;
    int loops = 0;
    for (int t = start; t <= pc_n; ++t) {
        // Without masking, a page that reaches 0x100 would never match end+1.
        if ((pos >> 16) == v.end + 1u) {
            pos = static_cast<uint32_t>(v.loop) << 8;  // the fraction is dropped at the jump
            ++loops;
        }
        // Volume 0x7F gives a factor of 127, and the bank is 0 because ctrl is 0x00.
        ASSERT_EQ(pcm_out(0, t), 127 * sample_value(0, pos >> 8)) << "tick " << t - start;
        pos += v.step;
    }
    EXPECT_GE(loops, 2);
    EXPECT_EQ(ram(kParams + 0x11), 0) << "a looping voice never switches itself off";
    EXPECT_EQ(voice[3].ctrl & 1, 0);
}

class PcmRegisterTest : public SoundTest {};

// The register is the low byte of the address, and 0xF000-0xF7FF repeats every 256 bytes. In
// 0x00-0x7F, voice = byte >> 3 and fields 2-7 are vol_l, vol_r, loop_lo, loop_hi, end and freq. In
// 0x80-0xFF the voice is counted from 0x80, and fields 4-6 are addr_mid, addr_hi and ctrl. For
// example, 0xF0C4 means 0x44, voice 8, field 4.
TEST_F(PcmRegisterTest, RegistersDecodeByVoiceAndRepeatEvery256Bytes) {
    struct Case {
        uint16_t write_at;
        uint16_t read_at;  // a mirror of the same register
        int voice;
        uint8_t value;
        const char* field;  // the voice field the register sets, or "raw"
    };
    const Case cases[] = {
        {0xF002, 0xF702, 0, 0x9A, "vol_l"},  {0xF00B, 0xF10B, 1, 0xC3, "vol_r"},
        {0xF014, 0xF214, 2, 0x34, "loop_lo"}, {0xF01D, 0xF31D, 3, 0x56, "loop_hi"},
        {0xF426, 0xF026, 4, 0x77, "end"},    {0xF57F, 0xF07F, 15, 0x21, "freq"},
        {0xF0C4, 0xF6C4, 8, 0x12, "addr_mid"}, {0xF0CD, 0xF7CD, 9, 0xAB, "addr_hi"},
        {0xF0FE, 0xF1FE, 15, 0x30, "ctrl"},
        {0xF000, 0xF100, 0, 0x5A, "raw"},    {0xF039, 0xF739, 7, 0xA5, "raw"},
        {0xF080, 0xF280, 0, 0x11, "raw"},    {0xF099, 0xF399, 3, 0x22, "raw"},
        {0xF0A2, 0xF4A2, 4, 0x33, "raw"},    {0xF0BB, 0xF5BB, 7, 0x44, "raw"},
        {0xF0FF, 0xF7FF, 15, 0x55, "raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write_at);
        // A snapshot of the voice, so each case can check that only the named field changed and
        // raw registers change none.
        const PcmVoice before = voice[c.voice];
        const uint32_t writes = vrc_debug_pcm_writes;
        z_write(nullptr, c.write_at, c.value);
        EXPECT_EQ(vrc_debug_pcm_writes, writes + 1);
        // Every write, including a raw one, is also stored in pcmram at its low byte.
        EXPECT_EQ(pcmram[c.write_at & 0xFF], c.value);
        EXPECT_EQ(z_read(nullptr, c.read_at), c.value);
        const PcmVoice& v = voice[c.voice];
        const std::string f = c.field;
        EXPECT_EQ(v.vol[0], f == "vol_l" ? c.value : before.vol[0]);
        EXPECT_EQ(v.vol[1], f == "vol_r" ? c.value : before.vol[1]);
        EXPECT_EQ(v.loop & 0xFF, f == "loop_lo" ? c.value : before.loop & 0xFF);
        EXPECT_EQ(v.loop >> 8, f == "loop_hi" ? c.value : before.loop >> 8);
        EXPECT_EQ(v.end, f == "end" ? c.value : before.end);
        EXPECT_EQ(v.freq, f == "freq" ? c.value : before.freq);
        EXPECT_EQ((v.addr >> 8) & 0xFF, f == "addr_mid" ? c.value : (before.addr >> 8) & 0xFF);
        EXPECT_EQ(v.addr >> 16, f == "addr_hi" ? c.value : before.addr >> 16);
        EXPECT_EQ(v.ctrl, f == "ctrl" ? c.value : before.ctrl);
    }
}

TEST_F(PcmRegisterTest, FieldRegistersReadTheVoiceNotTheLastByteWritten) {
    fill_samples();
    // Voice 0's registers are at 0xF000-0xF007, and its position and control are at 0xF084-0xF086.
    z_write(nullptr, 0xF007, 0x80);  // voice 0: half a sample per tick
    z_write(nullptr, 0xF002, 0x7F);
    z_write(nullptr, 0xF084, 0x00);
    z_write(nullptr, 0xF085, 0x12);
    z_write(nullptr, 0xF086, 0x00);  // on, looping
    run_for(128 * 4);
    // Four ticks at step 0x80 move the position by 0x200, so the offset byte reads 0x02. pcmram
    // still holds the 0x00 that was written.
    EXPECT_EQ(z_read(nullptr, 0xF084), 0x02) << "the position moved on while playing";
    EXPECT_EQ(pcmram[0x84], 0x00);
    EXPECT_EQ(z_read(nullptr, 0xF085), 0x12);
}

TEST_F(PcmRegisterTest, VolumeUsesBitsZeroToSix) {
    fill_samples();
    const struct {
        uint8_t vol;
        int factor;
    } cases[] = {{0x00, 0}, {0x80, 0}, {0x7F, 127}, {0xFF, 127}, {0x40, 64}, {0xC1, 65}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.vol));
        // The voice is switched off and one tick is allowed to pass before the registers are
        // written again.
        z_write(nullptr, 0xF086, 0x01);  // voice 0 off
        run_for(128);
        z_write(nullptr, 0xF002, c.vol);
        z_write(nullptr, 0xF003, static_cast<uint8_t>(c.vol ^ 0x80));  // bit 7 makes no difference
        z_write(nullptr, 0xF007, 0x00);
        z_write(nullptr, 0xF084, 0x00);
        z_write(nullptr, 0xF085, 0x00);
        restart_buffers();
        z_write(nullptr, 0xF086, 0x00);
        run_for(128 * 3);
        ASSERT_GE(pc_n, 2);
        // The step is 0, so the voice stays on offset 0 of bank 0.
        EXPECT_EQ(pcm_out(0, 2), c.factor * sample_value(0, 0));
        EXPECT_EQ(pcm_out(1, 2), c.factor * sample_value(0, 0));
    }
}

TEST_F(PcmRegisterTest, StepZeroHoldsOneSampleAndVoicesAddUp) {
    fill_samples();
    // Voice 4 holds offset 0x0100 of bank 3; voice 11 holds offset 0x0200 of bank 0 on the left only.
    const uint16_t v4 = 0xF000 + 8 * 4;
    const uint16_t v11 = 0xF000 + 8 * 11;
    // An end page of 0xFF keeps both voices from reaching it while they hold pages 0x01 and 0x02.
    z_write(nullptr, v4 + 6, 0xFF);  // end pages far from the held positions
    z_write(nullptr, v11 + 6, 0xFF);
    z_write(nullptr, v4 + 2, 0x7F);
    z_write(nullptr, v4 + 3, 0x7F);
    z_write(nullptr, v4 + 0x84, 0x00);
    z_write(nullptr, v4 + 0x85, 0x01);
    z_write(nullptr, v11 + 2, 0x10);
    z_write(nullptr, v11 + 0x85, 0x02);
    restart_buffers();
    // Control 0x30 plays bank 3 and 0x00 plays bank 0; bit 0 is clear for both, so both are on.
    z_write(nullptr, v4 + 0x86, 0x30);
    z_write(nullptr, v11 + 0x86, 0x00);
    run_for(128 * 50);
    // Voice 11 has only its left volume written, so it adds 16 × its sample on the left and
    // nothing on the right.
    const int left = 127 * sample_value(3, 0x100) + 16 * sample_value(0, 0x200);
    const int right = 127 * sample_value(3, 0x100);
    for (int t = 2; t <= pc_n; ++t) {
        ASSERT_EQ(pcm_out(0, t), left) << t;
        ASSERT_EQ(pcm_out(1, t), right) << t;
    }
}

TEST_F(PcmRegisterTest, AVoiceRestartedWhileOffStartsOnAWholeSample) {
    fill_samples();
    z_write(nullptr, 0xF002, 0x7F);
    z_write(nullptr, 0xF007, 0x80);
    z_write(nullptr, 0xF085, 0x05);
    z_write(nullptr, 0xF086, 0x00);
    run_for(128 * 3);  // an odd number of half steps: the position has a fraction
    // Three ticks at 0x80 move the position by 0x180, which leaves a fraction of 0x80.
    ASSERT_EQ(voice[0].addr & 0xFF, 0x80u);
    // The voice is switched off and its page and offset are set to 0x0640 while it is silent.
    z_write(nullptr, 0xF086, 0x01);
    run_for(128);
    z_write(nullptr, 0xF084, 0x40);
    z_write(nullptr, 0xF085, 0x06);
    restart_buffers();
    z_write(nullptr, 0xF086, 0x00);
    run_for(128 * 6);
    ASSERT_GE(pc_n, 5);
    int first = 1;
    while (first <= pc_n && pcm_out(0, first) == 0) ++first;
    ASSERT_LE(first + 3, pc_n);
    // Half a sample per tick from a whole sample: each sample sounds for exactly two ticks.
    EXPECT_EQ(pcm_out(0, first), 127 * sample_value(0, 0x0640));
    EXPECT_EQ(pcm_out(0, first + 1), 127 * sample_value(0, 0x0640));
    EXPECT_EQ(pcm_out(0, first + 2), 127 * sample_value(0, 0x0641));
    EXPECT_EQ(pcm_out(0, first + 3), 127 * sample_value(0, 0x0641));
}

TEST_F(PcmRegisterTest, DebugListingShowsEveryVoice) {
    // Voice 5's registers are 0xF028-0xF02F and 0xF0A8-0xF0AF; control is at +6 and the position
    // bytes at +4 and +5.
    z_write(nullptr, 0xF0AE, 0x32);  // voice 5 control
    z_write(nullptr, 0xF0AC, 0x9A);  // voice 5 position, bits 8-15
    z_write(nullptr, 0xF0AD, 0x0B);
    z_write(nullptr, 0xF02C, 0x01);  // loop
    z_write(nullptr, 0xF02D, 0xE0);
    z_write(nullptr, 0xF02E, 0x4C);  // end
    z_write(nullptr, 0xF02F, 0x7D);  // step
    z_write(nullptr, 0xF02A, 0xFF);  // volumes
    z_write(nullptr, 0xF02B, 0x05);
    testing::internal::CaptureStderr();
    vrc_debug_voices();
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("v 0 ctrl=01 addr=000000 loop=0000 end=00 freq=00 vol=00/00\n"), std::string::npos);
    // addr is printed high, middle and low, so page 0x0B, offset 0x9A and a zero fraction read
    // 0B9A00.
    EXPECT_NE(text.find("v 5 ctrl=32 addr=0B9A00 loop=E001 end=4C freq=7D vol=FF/05\n"), std::string::npos);
    EXPECT_NE(text.find("v15 ctrl=01"), std::string::npos);
    // One line per voice, sixteen in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
}

class LatchTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        load_z80("latch");
        set_z80_running(true);
        // The latch program starts counting NMIs and logging commands once its set-up has run.
        run_for(2000);  // past the program's set-up, idling
    }
    // The main CPU's side: catch the Z80 up, then store the byte.
    static void send(uint8_t command) {
        // The Z80 is run before the write, so the command arrives after the time the Z80 has
        // already spent.
        run_for(100);
        sound_latch_write(command);
    }
    static std::vector<int> logged() {
        std::vector<int> out;
        // The program logs each fetched byte from 0xF810 up to the end address it keeps at 0xF802.
        for (uint16_t a = 0xF810; a < ram_word(0xF802); ++a) out.push_back(ram(a));
        return out;
    }
};

TEST_F(LatchTest, TwoWritesBeforeTheReadGiveOneNmiAndTheNewestByte) {
    sound_latch_write(0x11);
    sound_latch_write(0x22);  // no Z80 time between the two
    // The second write lands while pbf is still set, so only one NMI is raised and the latch holds
    // 0x22.
    EXPECT_EQ(pbf, 1);
    run_for(2000);
    EXPECT_EQ(ram(0xF800), 1) << "one NMI";
    EXPECT_EQ(logged(), (std::vector<int>{0x22}));
    EXPECT_EQ(pbf, 0);
    send(0x33);
    run_for(2000);
    EXPECT_EQ(ram(0xF800), 2);
    EXPECT_EQ(logged(), (std::vector<int>{0x22, 0x33}));
    // nd_script.routed records each byte that went through Original Mode's routing.
    EXPECT_EQ(nd_script.routed, (std::vector<int>{0x22, 0x33})) << "each fetch goes through the routing";
}

TEST_F(LatchTest, OnlyTheCommandFetchIsRouted) {
    // With the XOR script, 0x41 is routed to 0x41 ^ 0x0F = 0x4E.
    nd_script.route_xor = 0x0F;
    send(0x41);
    run_for(2000);
    EXPECT_EQ(logged(), (std::vector<int>{0x4E})) << "the program reads the routed byte";
    EXPECT_EQ(sound_latch, 0x4E) << "and the routed byte stays in the latch";
    // The program reads the latch once from outside the fetch when 0xF804 is set, clears the flag
    // and stores the byte at 0xF805.
    ram(0xF804) = 1;  // one read from the idle loop
    run_for(2000);
    EXPECT_EQ(ram(0xF804), 0);
    EXPECT_EQ(ram(0xF805), 0x4E) << "a read elsewhere returns the latch unrouted";
    EXPECT_EQ(nd_script.routed, (std::vector<int>{0x41}));
}

TEST_F(LatchTest, ReadsAnywhereClearTheFullFlagButOnlyTheFetchIsRoutedAndTraced) {
    setenv("SOUNDTRACE", "1", 1);
    struct Case {
        uint16_t pc;
        uint16_t port;
        int route_xor;
        uint8_t expect_byte;
        bool routed;
        const char* trace;
    };
    const Case cases[] = {
        {0x006E, 0x0040, 0x00, 0x9D, true, "sound f%d cmd=9D external=-1\n"},
        {0x006E, 0x127F, 0x01, 0x9C, true, "sound f%d cmd=9C external=-1\n"},
        {0x006E, 0x0040, 0x1D, 0x80, true, ""},  // the router's "nothing" byte is not traced
        {0x006D, 0x0040, 0x00, 0x9D, false, ""},
        {0x0070, 0x0055, 0x0F, 0x9D, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pc);
        sound_latch = 0x9D;
        pbf = 1;
        nd_script.routed.clear();
        nd_script.route_xor = c.route_xor;
        Z.pc = c.pc;
        testing::internal::CaptureStderr();
        const uint8_t got = z_in(&Z, c.port);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expect_byte);
        EXPECT_EQ(pbf, 0);
        EXPECT_EQ(nd_script.routed.size(), c.routed ? 1u : 0u);
        char want[64];
        // The trace format contains %d for the frame number, or nothing when no trace is expected.
        std::snprintf(want, sizeof want, c.trace, vrc_frame_no);
        EXPECT_EQ(trace, want);
    }
    unsetenv("SOUNDTRACE");
    sound_latch = 0x9D;
    Z.pc = 0x006E;
    testing::internal::CaptureStderr();
    z_in(&Z, 0x40);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no trace without SOUNDTRACE";
}

TEST_F(LatchTest, FramesDeliverTheMainCpusNewestCommand) {
    // main_counts writes its level 4 count and then the count | 0x80 in the same interrupt.
    for (int f = 0; f < 4; ++f) vrc_run_frame();
    const std::vector<int> got = logged();
    ASSERT_EQ(ram(0xF800), 4) << "one NMI per frame";
    ASSERT_EQ(got.size(), 4u);
    // Main RAM byte 3 holds the newest count. The four logged commands are the last four counts |
    // 0x80, wrapping at 0xFF: if last is 2, the first one logged is 0xFF.
    const int last = M[mem::kMainRam + 3];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], ((last - 3 + i) & 0xFF) | 0x80) << i;
}

class PortTest : public SoundTest {};

TEST_F(PortTest, PortsDecodeOnTheirLowByte) {
    sound_latch = 0x5C;
    Z.pc = 0x1234;
    struct Case {
        uint16_t port;
        int expect;  // -1: the YM2151's status
    };
    // Decoding uses the port's low byte: 0x80-0xFF read 0xFF, 0x40-0x7F read the latch, and
    // 0x00-0x3F read the YM2151's status. 0x8000 is 0x00 and 0x40C1 is 0xC1.
    const Case cases[] = {{0x0080, 0xFF}, {0x00FF, 0xFF}, {0x40C1, 0xFF}, {0x0040, 0x5C}, {0xFF7F, 0x5C},
                          {0x0001, -1},   {0x003F, -1},   {0x8000, -1}};
    for (const Case& c : cases) {
        const uint8_t got = z_in(&Z, c.port);
        if (c.expect >= 0) EXPECT_EQ(got, c.expect) << c.port;
        else EXPECT_EQ(got, OPM_Read(&OPM, 1)) << c.port;
    }
    const uint32_t writes = vrc_debug_opm_writes;
    // Writes with low bytes 0x3E and 0x21 reach the YM2151. A write to 0x40 leaves the latch
    // alone, and 0xC0 is not counted.
    z_out(&Z, 0x123E, 0x28);
    z_out(&Z, 0x0021, 0x4A);
    z_out(&Z, 0x0040, 0x01);  // ignored
    z_out(&Z, 0x00C0, 0x02);
    EXPECT_EQ(vrc_debug_opm_writes, writes + 2);
    EXPECT_EQ(sound_latch, 0x5C);
}

TEST_F(PortTest, MemoryMapHasProgramChipAndMirroredRam) {
    M[mem::kSoundProgram + 0x1234] = 0x99;
    z_write(nullptr, 0x1234, 0x11);
    EXPECT_EQ(z_read(nullptr, 0x1234), 0x99) << "the program is read-only";
    EXPECT_EQ(z_read(nullptr, 0x9000), 0x00) << "beyond the 32 KB program the region reads 0";
    z_write(nullptr, 0xF805, 0x66);
    EXPECT_EQ(M[mem::kZ80Ram + 5], 0x66);
    EXPECT_EQ(z_read(nullptr, 0xF805), 0x66);
    // 0xFFFF is mirrored to the last RAM byte, offset 0x7FF.
    z_write(nullptr, 0xFFFF, 0x77);
    EXPECT_EQ(M[mem::kZ80Ram + 0x7FF], 0x77);
}

TEST_F(PortTest, FmToneReachesTheLeftBufferOnly) {
    load_z80("fm_tone");
    const uint32_t writes = vrc_debug_opm_writes;
    set_z80_running(true);
    run_for(40000);
    EXPECT_EQ(vrc_debug_opm_writes - writes, 54u) << "27 register and data pairs";
    restart_buffers();
    // One YM2151 sample is made every 64 Z80 cycles, so 64 × 400 cycles give exactly 400.
    run_for(64 * 400);
    ASSERT_EQ(ym_n, 400);
    int loud = 0;
    for (int i = 1; i <= ym_n; ++i) {
        if (ym_l[i] != 0.0f) ++loud;
        ASSERT_EQ(ym_r[i], 0.0f) << i;
    }
    EXPECT_GT(loud, 300) << "the keyed channel sounds on the left";
}

class HoldTest : public SoundTest {};

TEST_F(HoldTest, HeldZ80TakesFourCycleStepsWhileTheChipsRunSilent) {
    fill_samples();
    // The Z80 is still held after SetUp, because nothing has released it.
    ASSERT_EQ(z_reset_held, 1);
    load_z80("restart");
    // The Z80 moves in 4-cycle steps, so the clock stops at the first multiple of 4 at or past the
    // target. For example, 1001 stops at 1004, which gives 1004/128 = 7 PCM and 1004/64 = 15
    // YM2151 samples. The YM2151's clock is z_clock rounded down to even.
    for (const double target : {1.0, 4.0, 1001.0, 70001.5}) {
        z_run_until(target);
        EXPECT_EQ(z_clock % 4, 0u);
        EXPECT_GE(static_cast<double>(z_clock), target);
        EXPECT_LT(static_cast<double>(z_clock), target + 4);
        EXPECT_EQ(pc_n, static_cast<int>(z_clock / 128));
        EXPECT_EQ(ym_n, static_cast<int>(z_clock / 64));
        EXPECT_EQ(opm_clock_t, z_clock & ~1u);
    }
    // The chips run while the Z80 is held, but with no voice on the PCM output stays zero.
    for (int i = 1; i <= pc_n; ++i) ASSERT_EQ(pc_l[i], 0.0f);
    EXPECT_EQ(ram(0xF800), 0) << "the held Z80 runs nothing";
}

TEST_F(HoldTest, ReleaseStartsAtZeroAndHoldingAgainRestartsTheProgram) {
    load_z80("restart");
    set_z80_running(true);
    run_for(5000);
    EXPECT_EQ(ram(0xF800), 1);
    // The restart program counts its passes in the word at 0xF802.
    const uint16_t passes = ram_word(0xF802);
    EXPECT_GT(passes, 50);
    set_z80_running(false);
    run_for(5000);
    EXPECT_EQ(ram_word(0xF802), passes) << "held: no more passes";
    // Holding re-initialises the Z80: pc and cycles go back to 0.
    EXPECT_EQ(Z.pc, 0);
    EXPECT_EQ(Z.cycles, 0u);
    EXPECT_EQ(Z.read, z_read) << "the bus is installed again after the re-initialisation";
    set_z80_running(true);
    run_for(5000);
    EXPECT_EQ(ram(0xF800), 2) << "released again, the program starts over";
    EXPECT_GT(ram_word(0xF802), passes);
}

TEST_F(HoldTest, ResetPutsTheSoundBoardInItsPowerOnState) {
    fill_samples();
    load_z80("fm_tone");
    set_z80_running(true);
    // State is dirtied on every part of the board: a PCM voice on, the YM2151 playing, and a
    // latched command.
    z_write(nullptr, 0xF002, 0x7F);
    z_write(nullptr, 0xF086, 0x00);
    z_write(nullptr, 0xF001, 0x42);
    sound_latch_write(0x12);
    for (int f = 0; f < 2; ++f) vrc_run_frame();
    ASSERT_NE(ym_n, 0);
    vrc_reset();
    for (const PcmVoice& v : voice) {
        EXPECT_EQ(v.ctrl, 1);
        EXPECT_EQ(v.addr | v.loop | v.end | v.freq | v.vol[0] | v.vol[1], 0u);
    }
    for (uint8_t b : pcmram) ASSERT_EQ(b, 0);
    EXPECT_EQ(z_reset_held, 1);
    EXPECT_EQ(sound_latch | pbf, 0);
    EXPECT_EQ(z_clock | opm_clock_t | pcm_clock_t, 0u);
    EXPECT_EQ(opm_sub, 0);
    EXPECT_EQ(z_target, 0.0);
    EXPECT_EQ(ym_n | pc_n, 0);
    // Each index is checked, including index 0, which would otherwise carry the previous frame's
    // last sample.
    for (int i = 0; i < kSoundBufferSize; ++i) ASSERT_EQ(ym_l[i] + ym_r[i] + pc_l[i] + pc_r[i], 0.0f);
    EXPECT_EQ(Z.pc, 0);
    EXPECT_EQ(Z.nmi_pending, 0);
    EXPECT_EQ(Z.in, z_in);
    EXPECT_EQ(Z.user, nullptr);
    // After the reset the Z80 is held again, so the tone is not set up again and the YM2151 stays
    // silent.
    run_for(64 * 200);
    for (int i = 1; i <= ym_n; ++i) ASSERT_EQ(ym_l[i], 0.0f) << "the YM2151's tone stopped with its reset";
}

class FrameSoundTest : public SoundTest {};

TEST_F(FrameSoundTest, EachFrameRestartsTheBuffersFromTheLastSample) {
    load_z80("fm_tone");
    set_z80_running(true);
    vrc_run_frame();
    for (int f = 0; f < 3; ++f) {
        const float last_l = ym_l[ym_n];
        const float last_pc = pc_l[pc_n];
        vrc_run_frame();
        // Index 0 of each buffer carries the previous frame's last sample.
        EXPECT_EQ(ym_l[0], last_l);
        EXPECT_EQ(pc_l[0], last_pc);
        // A frame is 66606.055 Z80 cycles, which gives about 1040.7 YM2151 samples at 64 cycles
        // and 520.4 PCM samples at 128.
        EXPECT_NEAR(ym_n, 66606.055 / 64, 1.0);
        EXPECT_NEAR(pc_n, 66606.055 / 128, 1.0);
    }
    std::vector<uint32_t> first(800), again(800);
    // The same frame's buffers are asked for 800 stereo frames twice.
    vrc_audio(first.data(), 800);
    vrc_audio(again.data(), 800);
    EXPECT_EQ(first, again) << "without a new frame the same sound comes again";
    int loud = 0;
    // Only the left halves are counted, because the FM tone sounds on the left only.
    for (uint32_t s : first) loud += (s & 0xFFFF) != 0;
    EXPECT_GT(loud, 700);
}

}  // namespace

// A synthetic sound driver (programs/driver.asm, assembled at build time) at the driver's offset of a
// synthetic console image: frame interrupts, commands through the mailbox, a song read from banked ROM
// into the PSG, a YM2612 tone, the reset line, interrupts raised while the driver has them disabled,
// and the Z80 kept in step across the rebasing of its cycle count.
#include <cstdint>
#include <vector>

#include "support.h"

namespace {

constexpr int kSecond = ndsnd::kChipRate;  // chip samples
constexpr double kFrameRate = 59.92;
constexpr uint32_t kSongOffset = 0x13u << 15 | 0x1234u;  // where driver.asm looks for its song

int ticks(void)
{
    return ndsnd::zram[0x1B00] | ndsnd::zram[0x1B01] << 8;
}

struct Logged {
    uint8_t command;
    int tick;
};

std::vector<Logged> command_log(void)
{
    std::vector<Logged> log;
    for (int k = 0; k < ndsnd::zram[0x1B02]; k++) {
        const uint8_t* e = ndsnd::zram + 0x1E00 + 4 * k;
        log.push_back({e[0], e[1] | e[2] << 8});
    }
    return log;
}

// Runs chip samples until the driver has logged n commands; false when that takes over 2 s.
bool run_until_logged(int n)
{
    for (int s = 0; s < 2 * kSecond; s++) {
        if (static_cast<int>(command_log().size()) >= n) return true;
        ndsnd::chip_sample();
    }
    return false;
}

class NdDriver : public ndt::NdSound {
protected:
    void SetUp() override
    {
        ndt::NdSound::SetUp();
        driver = ndt::program("driver");
        ASSERT_GT(driver.size(), 100u);
        ASSERT_LE(driver.size(), static_cast<size_t>(ndsnd::kDriverSize));
    }
    std::vector<uint8_t> driver;
};

TEST_F(NdDriver, InterruptsAtTheFrameRate)
{
    boot(driver);
    for (int second = 1; second <= 5; second++) {
        ndt::run_samples(kSecond);
        EXPECT_NEAR(ticks(), second * kFrameRate, 1.0) << second << " s";
    }
}

// Commands reach the driver in their order, after the warm-up and at least a gap apart; a mailbox
// write of the console's 68000 goes through the hook first.
TEST_F(NdDriver, CommandsReachTheDriverPaced)
{
    boot(driver);
    ndsnd_command_hook = [](int c) { return c + 1; };
    ndsnd_command(0x10);
    ndsnd_command(0x11);
    ndsnd_zwrite(0x1C03, 0x11);
    ASSERT_TRUE(run_until_logged(3));
    const std::vector<Logged> log = command_log();
    EXPECT_EQ(log[0].command, 0x10);
    EXPECT_EQ(log[1].command, 0x11);
    EXPECT_EQ(log[2].command, 0x12);
    EXPECT_EQ(log[0].tick, static_cast<int>(15001 * kFrameRate / kSecond));
    for (int k = 1; k < 3; k++) EXPECT_GE(log[k].tick - log[k - 1].tick, 2) << k;
    EXPECT_LE(log[2].tick - log[0].tick, 7);
}

// Song 81h: the driver selects bank 13h with nine writes and feeds the PSG one byte a frame from
// there; the PSG then plays the song's tone.
TEST_F(NdDriver, SongFromBankedRomToThePsg)
{
    const std::vector<uint8_t> song = {7, 0x9F, 0xBF, 0xDF, 0xFF, 0x8E, 0x0F, 0x90};
    image = ndt::image_with(driver);
    for (size_t k = 0; k < song.size(); k++) image[kSongOffset + k] = song[k];
    ASSERT_EQ(ndsnd_boot(image.data(), static_cast<int>(image.size())), 1);
    ndsnd_command(0x81);
    ASSERT_TRUE(run_until_logged(1));
    ndt::run_samples(kSecond / 4);
    EXPECT_EQ(ndsnd::bank, 0x13u);
    EXPECT_EQ(std::vector<uint8_t>(ndsnd::zram + 0x1D00, ndsnd::zram + 0x1D07),
              std::vector<uint8_t>(song.begin() + 1, song.end()));
    EXPECT_EQ(ndsnd::psg.period[0], 0x0FE);
    EXPECT_EQ(ndsnd::psg.atten[0], 0);
    EXPECT_EQ(ndsnd::psg.atten[3], 15);
    std::vector<float> left, right;
    ndt::mix(24000, 48000, &left, &right);
    EXPECT_NEAR(ndt::frequency(left, 48000), 440.4, 2.5);
    EXPECT_NEAR(ndt::rms(right), 110.0 * 18.0, 110.0 * 18.0 * 0.05);
}

// Command 82h keys a 440 Hz YM2612 tone on both sides, waiting on the busy flag before each write;
// 83h keys it off again.
TEST_F(NdDriver, YmToneOnAndOff)
{
    boot(driver);
    ndsnd_command(0x82);
    ASSERT_TRUE(run_until_logged(1));
    ndt::run_samples(kSecond / 20);
    std::vector<float> left, right;
    ndt::mix(24000, 48000, &left, &right);
    EXPECT_NEAR(ndt::frequency(left, 48000), 440.0, 4.0);
    EXPECT_NEAR(ndt::frequency(right, 48000), 440.0, 4.0);
    EXPECT_GT(ndt::rms(left), 3000.0);
    EXPECT_GT(ndt::rms(right), 3000.0);
    ndsnd_command(0x83);
    ASSERT_TRUE(run_until_logged(2));
    ndt::run_samples(kSecond / 10);
    ndt::mix(4800, 48000, &left, &right);
    EXPECT_LT(ndt::rms(left), 100.0);
}

// Held in reset the Z80 stops while the chips go on sounding; released, the chips and the Z80 start
// over while the RAM and the queue stay, and the warm-up holds deliveries back again.
TEST_F(NdDriver, ResetLine)
{
    boot(driver);
    ndsnd_command(0x82);
    ASSERT_TRUE(run_until_logged(1));
    ndt::run_samples(kSecond / 20);
    ndsnd_zreset(1);  // already running: nothing happens
    EXPECT_NE(ndsnd::cpu.pc, 0);
    EXPECT_NE(ndsnd::warm_s, 0);

    ndsnd_zreset(0);
    const uint32_t cycles = ndsnd::cpu.cycles;
    const uint16_t pc = ndsnd::cpu.pc;
    const int frames = ticks();
    std::vector<float> left, right;
    ndt::mix(9600, 48000, &left, &right);
    EXPECT_EQ(ndsnd::cpu.cycles, cycles);
    EXPECT_EQ(ndsnd::cpu.pc, pc);
    EXPECT_EQ(ticks(), frames);
    EXPECT_GT(ndt::rms(left), 3000.0) << "the note goes on";
    EXPECT_NEAR(ndt::frequency(left, 48000), 440.0, 6.0);

    ndsnd_zwrite(0x1F80, 0x5A);
    ndsnd_command(0x10);
    ndsnd_command(0x11);
    ndsnd_zreset(1);
    EXPECT_EQ(ndsnd::cpu.pc, 0);
    EXPECT_EQ(ndsnd::cpu.cycles, 0u);
    EXPECT_EQ(ndsnd::warm_s, 0);
    EXPECT_EQ(ndsnd_zread(0x1F80), 0x5A);
    ndt::mix(9600, 48000, &left, &right);  // 10650 chip samples
    EXPECT_LT(ndt::rms(std::vector<float>(left.begin() + 4800, left.end())), 100.0) << "the YM2612 was reset";
    EXPECT_EQ(ndsnd::queue.cq_n, 2);
    ndt::run_samples(15000 - 10650 - 10);
    EXPECT_EQ(ndsnd::queue.cq_n, 2) << "no delivery within the warm-up";
    ASSERT_TRUE(run_until_logged(3));
    EXPECT_EQ(command_log()[1].command, 0x10);
    EXPECT_EQ(command_log()[2].command, 0x11);
    EXPECT_GT(ticks(), frames) << "the driver's frame count in RAM survives its restart";
}

// A request raised while the driver has interrupts disabled is held until it enables them again: with
// interrupts off nearly all the time (12 ms stretches, shorter than a frame), no frame is lost.
TEST_F(NdDriver, InterruptRaisedWhileDisabledIsHeld)
{
    boot(driver);
    ndsnd_command(0x90);
    ASSERT_TRUE(run_until_logged(1));
    ndt::run_samples(kSecond / 10);
    const int start = ticks();
    int disabled = 0;
    const int window = kSecond;
    for (int s = 0; s < window; s++) {
        ndsnd::chip_sample();
        disabled += ndsnd::cpu.iff1 == 0;
    }
    EXPECT_GT(disabled, window * 95 / 100);
    EXPECT_NEAR(ticks() - start, kFrameRate, 1.0);
}

// Minutes of sound pass 0x40000000 Z80 cycles: the kept count and the chip clock are rebased together,
// the core's own 32-bit count wraps, and the Z80 neither stalls nor runs ahead.
TEST_F(NdDriver, RebasingNearTheCounterLimit)
{
    boot(driver);
    ndt::run_samples(kSecond);
    // How far the Z80 is ahead of the chip clock, in fifths of a Z80 cycle. The Z80 stops as soon as it
    // is ahead, so after the clock that follows it is at most one clock behind and at most one
    // instruction (23 cycles) ahead.
    auto ahead = [] {
        return 5 * static_cast<int64_t>(ndsnd::zcyc) - 14 * static_cast<int64_t>(ndsnd::opn_clk);
    };
    const int64_t lead = ahead();
    const uint32_t spans = (ndsnd::kRebaseAt - 3000 - ndsnd::zcyc) / 14;
    ndsnd::zcyc += 14 * spans;
    ndsnd::opn_clk += 5 * static_cast<uint64_t>(spans);
    ndsnd::cpu.cycles = 0xFFFFF000u;
    const uint32_t core = ndsnd::cpu.cycles;
    const int frames = ticks();
    EXPECT_EQ(ahead(), lead);

    bool rebased = false;
    uint64_t clocks = 0;
    for (int s = 0; s < 2 * kSecond; s++) {
        const uint64_t before = ndsnd::opn_clk;
        ndsnd::chip_sample();
        if (ndsnd::opn_clk < before) rebased = true;
        clocks += ndsnd::kClocksPerSample;
        ASSERT_GT(ahead(), -14) << s;
        ASSERT_LE(ahead(), 5 * 23) << s;
    }
    EXPECT_TRUE(rebased);
    EXPECT_LT(ndsnd::zcyc, ndsnd::kRebaseAt);
    EXPECT_LT(ndsnd::opn_clk, clocks);
    EXPECT_NEAR(static_cast<double>(ndsnd::cpu.cycles - core), 2.8 * static_cast<double>(clocks), 24.0);
    EXPECT_NEAR(ticks() - frames, 2 * kFrameRate, 1.0);
    ndsnd_command(0x10);
    EXPECT_TRUE(run_until_logged(1));
}

}  // namespace

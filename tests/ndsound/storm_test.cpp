// Any Z80 program, any image of an accepted size and any access or call keep every index of the sound
// section in range; run under the sanitizers this finds what a stray index would touch.
#include <random>
#include <vector>

#include "support.h"

namespace {

using ndt::NdSound;

// Checks every bound of the section's counters and registers. An ASSERT here returns only from
// this function, so the caller must look at HasFatalFailure after each call.
void check_state(void)
{
    using namespace ndsnd;
    ASSERT_GE(queue.cq_n, 0);
    ASSERT_LE(queue.cq_n, kQueueSize);
    ASSERT_GE(queue.cq_gap, 0);
    ASSERT_LE(queue.cq_gap, kGapSamples);
    ASSERT_GE(queue.cq_wait, 0);
    // The wait counter may stand one above kWaitSamples.
    ASSERT_LE(queue.cq_wait, kWaitSamples + 1);
    ASSERT_GE(warm_s, 0);
    ASSERT_LE(warm_s, kWarmSamples);
    ASSERT_LT(bank, 512u);
    ASSERT_LT(psg.latch, 8);
    ASSERT_LT(psg.noise, 8);
    for (uint16_t p : psg.period) ASSERT_LT(p, 1024);
    for (uint8_t a : psg.atten) ASSERT_LT(a, 16);
    ASSERT_LE(zcyc, kRebaseAt);
    // opn_int is checked only while the section is running.
    if (running) {
        ASSERT_LT(opn_int, kClocksPerInterrupt + 1.0);
    }
}

TEST_F(NdSound, RandomProgramsImagesAndCalls)
{
    // The fixed seed makes every run repeat the same programs, images and calls.
    std::mt19937 rng(20);
    auto pick = [&rng](uint32_t n) { return static_cast<int>(rng() % n); };
    const int rates[] = {-48000, 0, 8000, 44100, 48000, 53267, 96000, 2000000};
    std::vector<uint32_t> frames(256);
    for (int round = 0; round < 24; round++) {
        // The sizes run from kImageMin up to less than 0x280000 bytes beyond it, so each boot
        // below must succeed. The random bytes also fill the driver's area, so the Z80 runs noise.
        image.assign(static_cast<size_t>(ndsnd::kImageMin + pick(0x280000)), 0);
        for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(ndsnd_boot(image.data(), static_cast<int>(image.size())), 1);
        ndsnd_command_hook = nullptr;
        // On odd rounds a hook maps c to c*37-5. This can hand the queue 0, negative values or
        // values above a byte.
        if (round % 2) ndsnd_command_hook = [](int c) { return c * 37 - 5; };
        for (int op = 0; op < 300; op++) {
            // Picks 9 to 11 fall to the default branch, so chip samples run on about a quarter of
            // the steps.
            switch (pick(12)) {
            case 0: ndsnd_zwrite(static_cast<int>(rng()), static_cast<int>(rng())); break;
            case 1: ASSERT_LT(static_cast<unsigned>(ndsnd_zread(static_cast<int>(rng()))), 256u); break;
            case 2: ndsnd_zreset(pick(3) - 1); break;
            case 3: ndsnd_command(static_cast<int>(rng())); break;
            case 4: ndsnd::z_write(nullptr, static_cast<uint16_t>(rng()), static_cast<uint8_t>(rng())); break;
            case 5: ndsnd::z_read(nullptr, static_cast<uint16_t>(rng())); break;
            case 6:
                // Writes go to one of the four PSG ports, 0x7F11 to 0x7F17.
                ndsnd::z_write(nullptr, static_cast<uint16_t>(0x7F11 + 2 * pick(4)), static_cast<uint8_t>(rng()));
                break;
            // Resync happens on only one pick in ten of this case.
            case 7: if (pick(10) == 0) ndsnd_resync(); break;
            case 8:
                for (uint32_t& f : frames) f = rng();
                // The frame count of 0 to 256 never passes the buffer. The level is 0 to 100 on
                // two picks in three, and otherwise any int, including huge or negative ones.
                ndsnd_add(frames.data(), pick(257), rates[pick(8)], pick(3) ? pick(101) : static_cast<int>(rng()));
                break;
            default: ndt::run_samples(pick(60)); break;
            }
            check_state();
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace

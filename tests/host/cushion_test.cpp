#include <gtest/gtest.h>

#include "cushion.h"
#include "pacing.h"

namespace {

TEST(Cushion, QueuedFrames) {
    EXPECT_EQ(host_cushion_queued(3200, 1, 0), 3200);
    EXPECT_EQ(host_cushion_queued(5000, 1, 6000), 0);    // never negative
    EXPECT_EQ(host_cushion_queued(123, 0, 0), kCushionStart);
    // Past 2^32 frames the device's 32-bit position wraps; the difference still holds.
    EXPECT_EQ(host_cushion_queued(0x100000010ull, 1, 0xFFFFFFF0ul), 0x20);
}

TEST(Cushion, GrowsOnlyWhenDryAndAfterCooldown) {
    Cushion c;
    host_cushion_init(&c);
    long frames = 0;
    // The first 120 game frames never grow the cushion, however dry the queue.
    for (; frames <= 120; ++frames) EXPECT_EQ(host_cushion_step(&c, 0, 0, frames), 0) << frames;
    EXPECT_EQ(host_cushion_step(&c, 300, 0, frames++), 0);
    EXPECT_EQ(host_cushion_step(&c, 299, 0, frames++), 1);
    EXPECT_EQ(c.target, kCushionStart + kCushionStep);
    // Paused frames neither grow it nor count down the cooldown.
    for (int i = 0; i < 500; ++i) EXPECT_EQ(host_cushion_step(&c, 0, 1, frames++), 0);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(host_cushion_step(&c, 0, 0, frames++), 0) << i;
    EXPECT_EQ(host_cushion_step(&c, 0, 0, frames++), 1);
    EXPECT_EQ(c.dry_count, 2);
    for (int grow = 0; grow < 20; ++grow)
        for (int i = 0; i < 121; ++i) host_cushion_step(&c, 0, 0, frames++);
    EXPECT_EQ(c.target, kCushionMax);
    EXPECT_EQ(c.dry_count, (kCushionMax - kCushionStart) / kCushionStep);
}

TEST(Cushion, BlockSizesFollowTheFrameAndTheQueue) {
    Cushion c;
    host_cushion_init(&c);
    long total = 0;
    for (int i = 0; i < 1000; ++i) total += host_cushion_block(&c, c.target, 1001.0 / 60000.0);
    EXPECT_EQ(total, 800800);  // 800.8 a frame at 59.94 Hz, the fraction carried
    host_cushion_init(&c);
    total = 0;
    for (int i = 0; i < 1000; ++i) total += host_cushion_block(&c, 0, kArcadePeriod);
    EXPECT_NEAR(total, 1000 * 48000 / kArcadeRate * 1.01, 2);  // an empty queue: 1% more
    host_cushion_init(&c);
    total = 0;
    for (int i = 0; i < 1000; ++i) total += host_cushion_block(&c, 100000, kArcadePeriod);
    EXPECT_NEAR(total, 1000 * 48000 / kArcadeRate * 0.99, 2);
    host_cushion_init(&c);
    EXPECT_EQ(host_cushion_block(&c, 0, 0.5), kBlockFramesMax);
    EXPECT_LT(c.carried, 1.0);
    EXPECT_TRUE(host_cushion_accepts(&c, 4 * kCushionStart - 1));
    EXPECT_FALSE(host_cushion_accepts(&c, 4 * kCushionStart));
}

}  // namespace

/*
 * Exercises the fiber switcher. A thread converted to a fiber acts as the scheduler, and workers
 * created on their own stacks switch back only to it. Stack locals must survive switches, a
 * deleted and recreated fiber must start its procedure from the top, deep calls must fit a large
 * stack, impossible stack sizes must be refused, and overflowing a small stack must end the
 * process. The workers share the trace vector and the scheduler pointer, so the order of switches
 * fixes the trace.
 */
#include "fiber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Fiber* scheduler;
Fiber* workers[2];
std::vector<int> trace;

// Each worker keeps a counter in a local of its own stack: it survives only if the switch preserves it.
void worker(intptr_t id)
{
    int rounds = 0;
    for (;;) {
        ++rounds;
        trace.push_back(static_cast<int>(id) * 100 + rounds);
        fiber_switch(scheduler);
    }
}

int depth_reached;

int recurse(int n)
{
    // Each level takes at least 1 KB of stack, so 4000 levels need about 4 MB within the 8 MB
    // stack, while 1 << 20 levels far exceed 64 KB.
    volatile char pad[1024];
    pad[0] = static_cast<char>(n);
    if (n == 0)
        return pad[0];
    depth_reached = n;
    return recurse(n - 1) + pad[0];
}

void deep_worker(intptr_t levels)
{
    recurse(static_cast<int>(levels));
    fiber_switch(scheduler);
    for (;;)
        fiber_switch(scheduler);
}

void runaway_worker(intptr_t)
{
    recurse(1 << 20);
    fiber_switch(scheduler);
}

}  // namespace

TEST(Fiber, SwitchesAlternateAndKeepEachStack)
{
    scheduler = fiber_convert_thread();
    ASSERT_NE(scheduler, nullptr);
    EXPECT_EQ(fiber_convert_thread(), scheduler);
    trace.clear();
    for (int id = 0; id < 2; ++id) {
        workers[id] = fiber_create(0x800000, worker, id);
        ASSERT_NE(workers[id], nullptr);
    }
    for (int round = 0; round < 3; ++round) {
        fiber_switch(workers[0]);
        fiber_switch(workers[1]);
    }
    // Entries are id * 100 + round, so worker 1's second round is 102.
    EXPECT_EQ(trace, (std::vector<int>{1, 101, 2, 102, 3, 103}));
    fiber_delete(workers[0]);
    fiber_delete(workers[1]);
}

TEST(Fiber, RecreatedFibersStartAfresh)
{
    scheduler = fiber_convert_thread();
    for (int cycle = 0; cycle < 50; ++cycle) {
        trace.clear();
        workers[0] = fiber_create(0x10000, worker, 7);
        ASSERT_NE(workers[0], nullptr);
        fiber_switch(workers[0]);
        fiber_switch(workers[0]);
        EXPECT_EQ(trace, (std::vector<int>{701, 702}));
        fiber_delete(workers[0]);
    }
}

TEST(Fiber, DeepCallsFitTheStack)
{
    scheduler = fiber_convert_thread();
    depth_reached = 0;
    Fiber* deep = fiber_create(0x800000, deep_worker, 4000);
    ASSERT_NE(deep, nullptr);
    fiber_switch(deep);
    EXPECT_EQ(depth_reached, 1);
    fiber_delete(deep);
}

TEST(Fiber, ImpossibleStacksAreRefused)
{
    EXPECT_EQ(fiber_create(0, worker, 0), nullptr);
    EXPECT_EQ(fiber_create(~size_t(0), worker, 0), nullptr);
}

TEST(FiberDeathTest, OverflowStopsAtTheGuardPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            scheduler = fiber_convert_thread();
            Fiber* small = fiber_create(0x10000, runaway_worker, 0);
            fiber_switch(small);
        },
        "");
}

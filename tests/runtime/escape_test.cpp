// Handlers that do not come back: a user-mode TRAP returns to the user stack, and an interrupt handler
// that restarts the program never returns at all. Both must stay exact, and neither may pile native
// frames onto the CPU's fiber without bound.
#include "oracle.h"
#include "runtime.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapingHandlers, StayExactAndBounded)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/escape.bin"), {});
    std::vector<OracleSlice> schedule = oracle_random_schedule(7, 8000, false, {2});
    std::vector<OracleState> interpreted = oracle_run(schedule, false);
    uint32_t restarts = oracle_read32(0, 0x100008);
    uint32_t unwinds = rc_stats_unwind;
    std::vector<OracleState> translated = oracle_run(schedule, true);
    ASSERT_EQ(interpreted.size(), translated.size());
    for (size_t k = 0; k < interpreted.size(); ++k)
        ASSERT_EQ(oracle_diff(interpreted[k], translated[k]), "") << "slice " << k;
    // Far more escaping handlers than the fiber keeps levels for: the stack was dropped and rebuilt.
    EXPECT_GT(restarts, 600u);
    EXPECT_GT(rc_stats_unwind, unwinds);
}

TEST(EscapingHandlers, UserModeTrapsReturnWithoutLeavingLevels)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/escape.bin"), {});
    // No interrupts: only the TRAPs from user mode. Each returns to the routine that raised it, so
    // nothing ever unwinds.
    std::vector<OracleSlice> schedule = oracle_random_schedule(11, 4000, false, {});
    uint32_t unwinds = rc_stats_unwind;
    oracle_run(schedule, true);
    EXPECT_GT(oracle_read32(0, 0x10000C), 1000u);
    EXPECT_EQ(rc_stats_unwind, unwinds);
}

}  // namespace

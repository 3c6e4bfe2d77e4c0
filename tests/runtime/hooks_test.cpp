// Native hooks spliced into a translated routine run at their instruction however it is reached, and a
// replacing hook stands in for the instruction.
#include "oracle.h"
#include "runtime.h"

#include <gtest/gtest.h>

namespace {

uint32_t hook_runs;
uint32_t bound = 0x200;

}  // namespace

void count_hook(void)
{
    ++hook_runs;
}

// CMP.W #bound,D0 done natively, with the flags in the core's split form.
void compare_hook(void)
{
    uint32_t src = bound & 0xFFFF, dst = m68ki_cpu.dar[0] & 0xFFFF;
    uint32_t res = dst - src;
    m68ki_cpu.n_flag = res >> 8;
    m68ki_cpu.not_z_flag = res & 0xFFFF;
    m68ki_cpu.v_flag = ((src ^ dst) & (res ^ dst)) >> 8;
    m68ki_cpu.c_flag = res >> 8;
    m68ki_cpu.pc += 2;
    m68ki_remaining_cycles -= 8;
}

namespace {

class HookedRoutine : public ::testing::Test {
protected:
    void SetUp() override
    {
        oracle_load(oracle_read_file(PROGRAMS_DIR "/hooks.bin"), {});
        schedule = oracle_random_schedule(5, 3000, false, {});
        hook_runs = 0;
        bound = 0x200;
    }
    std::vector<OracleSlice> schedule;
};

TEST_F(HookedRoutine, HooksRunAtEveryArrivalAndAnExactReplacementChangesNothing)
{
    std::vector<OracleState> interpreted = oracle_run(schedule, false);
    std::vector<OracleState> translated = oracle_run(schedule, true);
    ASSERT_EQ(interpreted.size(), translated.size());
    for (size_t k = 0; k < interpreted.size(); ++k)
        ASSERT_EQ(oracle_diff(interpreted[k], translated[k]), "") << "slice " << k;
    // The hooked instruction counts its own runs at 0x100008: fall-through, branch and table entry.
    EXPECT_GT(oracle_read32(0, 0x100004), 0u);
    EXPECT_GT(oracle_read32(0, 0x100008), oracle_read32(0, 0x100004));
    EXPECT_EQ(hook_runs, oracle_read32(0, 0x100008));
}

// D0.w runs evenly over 0x100..0x4FF: a quarter lies below 0x200, half below 0x300.
TEST_F(HookedRoutine, AReplacingHookDecidesTheBranch)
{
    oracle_run(schedule, false);
    EXPECT_LT(oracle_read32(0, 0x10000C) * 3, oracle_read32(0, 0x100008));
    bound = 0x300;
    oracle_run(schedule, true);
    EXPECT_GT(oracle_read32(0, 0x10000C) * 3, oracle_read32(0, 0x100008));
}

}  // namespace

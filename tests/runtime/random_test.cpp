// Random programs on both CPUs, translated and interpreted, under random slices and interrupts: the only
// oracle is the interpreter.
#include "oracle.h"

#include <gtest/gtest.h>

namespace {

// The parameter is the schedule's seed.
class RandomPrograms : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomPrograms, TranslatedEqualsInterpretedAtEverySlice)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/" MAIN_PROGRAM ".bin"),
                oracle_read_file(PROGRAMS_DIR "/" SUB_PROGRAM ".bin"));
    // Both CPUs run, with interrupt levels 1, 3, 5 and 7 raised and dropped between slices.
    std::vector<OracleSlice> schedule = oracle_random_schedule(GetParam(), 5000, true, {1, 3, 5, 7});
    std::vector<OracleState> interpreted = oracle_run(schedule, false);
    // Read right after the interpreted run, since the translated run rebuilds memory.
    uint32_t loops[2] = {oracle_read32(0, 0x1000FC), oracle_read32(1, 0x1000FC)};
    std::vector<OracleState> translated = oracle_run(schedule, true);
    ASSERT_EQ(interpreted.size(), translated.size());
    // The message names the slice and the CPU's PC and SR from the previous interpreted state.
    for (size_t k = 0; k < interpreted.size(); ++k)
        ASSERT_EQ(oracle_diff(interpreted[k], translated[k]), "")
            << "slice " << k << " cpu" << schedule[k].cpu << " " << schedule[k].cycles << " cycles, irq "
            << schedule[k].irq_level << " on cpu" << schedule[k].irq_cpu << std::hex << ", from PC "
            << (k ? interpreted[k - 1].cpu[schedule[k].cpu].regs[16] : 0) << " SR "
            << (k ? interpreted[k - 1].cpu[schedule[k].cpu].regs[17] : 0);
    // Both programs must have made progress, so equality is not the trivial case of idle CPUs.
    EXPECT_GT(loops[0], 0u);
    EXPECT_GT(loops[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomPrograms, ::testing::Values(21u, 22u, 23u));

}  // namespace

// Operand words rewritten in the program while it runs (as the console course conversion patches an
// immediate and other operands of the arcade program) take effect in translated code exactly as in the
// interpreter: the handlers read them at run time, through the bus or the core's fetch window alike.
#include "oracle.h"

#include <gtest/gtest.h>

namespace {

class PatchedOperands : public ::testing::TestWithParam<bool> {};

TEST_P(PatchedOperands, ActAlikeInTranslatedCode)
{
    const bool window = GetParam();
    oracle_load(oracle_read_file(PROGRAMS_DIR "/patch.bin"), {});
    const std::vector<OracleSlice> schedule = oracle_random_schedule(5, 300, false, {});
    // ADDI.W #1 becomes #3 at slice 100; the MOVE.L's destination 0x100004 becomes 0x100008 at 200.
    const std::vector<OraclePatch> patches = {{100, 0x402, 0x0003}, {200, 0x40E, 0x0008}};
    std::vector<OracleState> interpreted = oracle_run(schedule, false, patches, window);
    const uint32_t moved = oracle_read32(0, 0x100008);
    std::vector<OracleState> translated = oracle_run(schedule, true, patches, window);
    ASSERT_EQ(interpreted.size(), schedule.size());
    ASSERT_EQ(translated.size(), interpreted.size());
    for (size_t k = 0; k < interpreted.size(); ++k)
        ASSERT_EQ(oracle_diff(interpreted[k], translated[k]), "") << "slice " << k;
    // Both patches were seen: D0 counts in threes after the first, and the store moved after the second.
    const uint32_t d0_before = interpreted[99].cpu[0].regs[0], d0_after = interpreted[199].cpu[0].regs[0];
    EXPECT_EQ((d0_after - d0_before) % 3, 0u);
    EXPECT_GT(d0_after - d0_before, 100u);
    EXPECT_NE(moved, 0u);
    EXPECT_EQ(oracle_read32(0, 0x100008), moved);
}

INSTANTIATE_TEST_SUITE_P(Fetch, PatchedOperands, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Window" : "Bus"; });

}  // namespace

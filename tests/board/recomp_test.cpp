// The board on its translated-code runtime (fibers, dispatch and slice-start interrupts; the default
// build's tables are empty, so every instruction goes through the runtime's own interpreter) must run
// frame for frame like the board on the core's interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "programs.h"

namespace {

std::vector<uint64_t> frame_hashes(const std::string& main_name, const std::string& sub_name, int recomp)
{
    vrc_recomp = recomp;
    std::vector<uint64_t> hashes;
    if (!boot_programs(main_name, sub_name))
        return hashes;
    for (int f = 0; f < 90; ++f) {
        vrc_run_frame();
        hashes.push_back(vrc_state_hash());
    }
    vrc_recomp = 0;
    return hashes;
}

class BoardOnRuntime : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(BoardOnRuntime, FramesEqualTheInterpreters)
{
    auto [main_name, sub_name] = GetParam();
    std::vector<uint64_t> interpreted = frame_hashes(main_name, sub_name, 0);
    std::vector<uint64_t> runtime = frame_hashes(main_name, sub_name, 1);
    ASSERT_EQ(interpreted.size(), 90u);
    ASSERT_EQ(runtime.size(), interpreted.size());
    for (size_t f = 0; f < interpreted.size(); ++f)
        ASSERT_EQ(runtime[f], interpreted[f]) << "frame " << f + 1;
}

INSTANTIATE_TEST_SUITE_P(Programs, BoardOnRuntime,
                         ::testing::Values(std::make_pair("busy", "busy"), std::make_pair("main_counts", "sub_counts"),
                                           std::make_pair("main_control", "sub_counts")));

}  // namespace

// The core against recorded single-instruction cases of a real 68000 model.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "m68k.h"
#include "m68k_opinfo.h"
#include "testkit.h"

namespace {

SsTotals run_all(bool print)
{
    SsTotals all{0, 0, 0};
    for (const std::string& path : ss_list_files(M68K_TESTDATA_DIR)) {
        SsTotals t;
        char err[256];
        EXPECT_TRUE(ss_run_file(path.c_str(), &t, 0, err, sizeof err)) << err;
        all.cases += t.cases;
        all.state_ok += t.state_ok;
        all.cycles_ok += t.cycles_ok;
        if (print && t.cases)
            std::printf("%-22s %4d cases  state %6.2f%%  +cycles %6.2f%%\n",
                        path.substr(path.find_last_of("/\\") + 1).c_str(), t.cases,
                        100.0 * t.state_ok / t.cases, 100.0 * t.cycles_ok / t.cases);
    }
    return all;
}

class M68kSingleStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        m68k_init();
        m68k_set_cpu_type(M68K_CPU_TYPE_68000);
        testkit_set_noisy_bus(0);
    }
    void TearDown() override { testkit_set_noisy_bus(0); }
};

TEST_F(M68kSingleStep, AllGroupsMeetThePassShares)
{
    ASSERT_FALSE(ss_list_files(M68K_TESTDATA_DIR).empty()) << "no reference cases in " << M68K_TESTDATA_DIR;
    const SsTotals all = run_all(true);
    ASSERT_GT(all.cases, 0);
    const double state = 100.0 * all.state_ok / all.cases;
    const double both = 100.0 * all.cycles_ok / all.cases;
    std::printf("total %d cases: state %.2f%%, state and cycles %.2f%%\n", all.cases, state, both);
    EXPECT_GE(state, 99.5);
    EXPECT_GE(both, 99.0);
}

// Bits a bus returns above the access size never reach registers, memory, flags or timing.
TEST_F(M68kSingleStep, GarbageAboveTheAccessSizeChangesNothing)
{
    const SsTotals clean = run_all(false);
    testkit_set_noisy_bus(1);
    const SsTotals noisy = run_all(false);
    EXPECT_EQ(noisy.state_ok, clean.state_ok);
    EXPECT_EQ(noisy.cycles_ok, clean.cycles_ok);
}

// Fetching opcode and extension words from a window over the same memory, without the bus, leaves every
// result as it was through the bus.
TEST_F(M68kSingleStep, FetchWindowOverTheSameMemoryChangesNothing)
{
    const SsTotals bus = run_all(false);
    m68k_set_fetch_window(testkit_memory(), 0x1000000);
    const SsTotals window = run_all(false);
    m68k_set_fetch_window(nullptr, 0);
    EXPECT_EQ(window.cases, bus.cases);
    EXPECT_EQ(window.state_ok, bus.state_ok);
    EXPECT_EQ(window.cycles_ok, bus.cycles_ok);
}

// Every opcode word the reference cases execute as an instruction must decode as one: the
// illegal-instruction handler may only own opcodes the 68000 does not define.
TEST(M68kOpcodeCoverage, RecordedOpcodesAreNotIllegal)
{
    int checked = 0;
    for (const std::string& path : ss_list_files(M68K_TESTDATA_DIR)) {
        if (path.find("ILLEGAL") != std::string::npos)
            continue;
        FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr) << path;
        char line[4096];
        std::set<unsigned> seen;
        while (std::fgets(line, sizeof line, f)) {
            if (line[0] != 'T')
                continue;
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
                s.pop_back();
            const unsigned op = static_cast<unsigned>(std::stoul(s.substr(s.find_last_of(' ') + 1), nullptr, 16));
            if (!seen.insert(op).second)
                continue;
            M68kOpInfo info;
            ASSERT_TRUE(m68k_opinfo_lookup(op, &info));
            EXPECT_FALSE(info.illegal) << path << ": opcode " << std::hex << op << " is " << info.handler;
            checked++;
        }
        std::fclose(f);
    }
    EXPECT_GT(checked, 1000);
}

}  // namespace

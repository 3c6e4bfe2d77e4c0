// The core against recorded single-instruction cases of a real 68000 model.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "m68k.h"
#include "m68k_opinfo.h"
#include "testkit.h"

namespace {

// Every group, checked on its own: all cases pass on state and cycles, but for the one named
// exception that the kit counts apart (see stop_pc_only).
SsTotals run_all(bool check_groups)
{
    SsTotals all{0, 0, 0, 0};
    for (const std::string& path : ss_list_files(M68K_TESTDATA_DIR)) {
        SsTotals t;
        char err[256];
        EXPECT_TRUE(ss_run_file(path.c_str(), &t, 0, err, sizeof err)) << err;
        all.cases += t.cases;
        all.state_ok += t.state_ok;
        all.cycles_ok += t.cycles_ok;
        all.stop_pc_only += t.stop_pc_only;
        if (!check_groups)
            continue;
        const std::string group = path.substr(path.find_last_of("/\\") + 1);
        EXPECT_GT(t.cases, 0) << group;
        EXPECT_EQ(t.state_ok + t.stop_pc_only, t.cases) << group;
        EXPECT_EQ(t.cycles_ok + t.stop_pc_only, t.cases) << group;
        if (group != "STOP.txt") {
            EXPECT_EQ(t.stop_pc_only, 0) << group;
        }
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

TEST_F(M68kSingleStep, EveryGroupPassesWhole)
{
    ASSERT_FALSE(ss_list_files(M68K_TESTDATA_DIR).empty()) << "no reference cases in " << M68K_TESTDATA_DIR;
    const SsTotals all = run_all(true);
    std::printf("%d cases: %d pass on state and cycles, %d entered STOPs differ only in the recorded PC\n",
                all.cases, all.cycles_ok, all.stop_pc_only);
    // The exception is real: the STOP group holds stopping cases, so the check above is not empty.
    EXPECT_GT(all.stop_pc_only, 0);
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

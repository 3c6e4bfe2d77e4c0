// Translated code must equal the interpreter: the flow program (main CPU) and the deep program (sub CPU,
// reset by the main CPU's RESET) run under random slice lengths and interrupts, and every slice ends in
// the same registers, cycle counts and memory either way.
#include "oracle.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

class FlowProgram : public ::testing::TestWithParam<uint32_t> {
protected:
    static void SetUpTestSuite()
    {
        oracle_load(oracle_read_file(PROGRAMS_DIR "/flow.bin"), oracle_read_file(PROGRAMS_DIR "/deep.bin"));
    }
};

uint32_t counter(int cpu, uint32_t offset)
{
    return oracle_read32(cpu, 0x100000 + offset);
}

uint32_t key_count(uint32_t key)
{
    uint32_t n = 0;
    for (int slot = 0; slot < 64; ++slot)
        if ((rc_mm_exp[slot] & 0x7FFFFFFF) == key)
            n += rc_mm_n[slot];
    return n;
}

TEST_P(FlowProgram, TranslatedEqualsInterpretedAtEverySlice)
{
    std::vector<OracleSlice> schedule = oracle_random_schedule(GetParam(), 6000, true, {2, 4, 7});
    std::vector<OracleState> interpreted = oracle_run(schedule, false);
    uint32_t loops = counter(0, 0);
    std::vector<OracleState> translated = oracle_run(schedule, true);
    ASSERT_EQ(interpreted.size(), translated.size());
    for (size_t k = 0; k < interpreted.size(); ++k) {
        std::string diff = oracle_diff(interpreted[k], translated[k]);
        ASSERT_TRUE(diff.empty()) << "slice " << k << " (cpu" << schedule[k].cpu << ", " << schedule[k].cycles
                                  << " cycles, from PC " << std::hex
                                  << (k ? interpreted[k - 1].cpu[schedule[k].cpu].regs[16] : 0) << "):\n" << diff;
    }
    // The program got far enough to have exercised what it is for.
    EXPECT_GT(loops, 3u);
    EXPECT_EQ(counter(0, 0), loops);
    EXPECT_GT(counter(0, 48), 0u);   // divide-by-zero handler
    EXPECT_GT(counter(0, 68), 0u);   // user-mode TRAP
    EXPECT_GT(counter(0, 104), 0u);  // privilege violation from user mode
    EXPECT_GT(counter(0, 56), 500u); // recursion 250 and 300 deep
}

INSTANTIATE_TEST_SUITE_P(Seeds, FlowProgram, ::testing::Values(1u, 2u, 3u, 4u));

TEST(FlowRuntime, MismatchesUnwindAndTranslatedCodeCarriesTheLoad)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/flow.bin"), oracle_read_file(PROGRAMS_DIR "/deep.bin"));
    uint32_t dispatched = rc_stats_dispatch, interpreted = rc_stats_interp;
    std::vector<OracleSlice> schedule = oracle_random_schedule(99, 3000, true, {2, 4});
    oracle_run(schedule, true);
    EXPECT_GT(key_count(kRcKeyCallTooDeep), 0u);  // the 300-deep recursion meets the depth limit
    EXPECT_GT(rc_stats_dispatch - dispatched, 0u);
    // Only the copied RAM routine and resumed handlers run interpreted; routines do nearly all work.
    EXPECT_LT(rc_stats_interp - interpreted, (rc_stats_dispatch - dispatched) * 4);
    EXPECT_GT(counter(1, 0), 1u);        // the sub CPU was reset by the main CPU and booted again
}

// The program's log counts routines: one for each entry the translator was given, however many
// instruction slots each one holds.
TEST(FlowRuntime, RoutineCountsNameEachRoutineOnce)
{
    auto lines = [](const char* path) {
        const std::vector<uint8_t> text = oracle_read_file(path);
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_EQ(rc_table_routines(0), lines(PROGRAMS_DIR "/flow.entries"));
    EXPECT_EQ(rc_table_routines(1), lines(PROGRAMS_DIR "/deep.entries"));
    EXPECT_GT(rc_table_slots(0), rc_table_routines(0));
}

}  // namespace

void M_000400(uint32_t entry);  // the flow program's start routine

namespace {

TEST(RuntimeReports, BadEntryUnwindsWithoutTouchingTheCpu)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/flow.bin"), {});
    oracle_run({}, false);
    rc_cpu = 0;
    rc_unwind = 0;
    m68ki_cpu.pc = 0x401;
    uint32_t d0 = m68ki_cpu.dar[0];
    int cycles = m68ki_remaining_cycles;
    M_000400(0x401);
    EXPECT_EQ(rc_unwind, 1);
    EXPECT_EQ(m68ki_cpu.pc, 0x401u);
    EXPECT_EQ(m68ki_cpu.dar[0], d0);
    EXPECT_EQ(m68ki_remaining_cycles, cycles);
    EXPECT_GT(key_count(0xBAD401), 0u);
    rc_unwind = 0;
}

TEST(RuntimeReports, MismatchLogKeepsTheFirstReportOfASlot)
{
    auto slot_of = [](uint32_t key) { return (key * 0x9E3779B1u) >> 26; };
    uint32_t first = 0x123456, second = first + 1;
    while (slot_of(second) != slot_of(first))
        ++second;
    uint32_t slot = slot_of(first);
    rc_mm_n[slot] = 0;
    rc_cpu = 1;
    m68ki_cpu.pc = 0x2222;
    rc_mismatch(first);
    m68ki_cpu.pc = 0x3333;
    rc_mismatch(second);
    EXPECT_EQ(rc_mm_exp[slot], first | 0x80000000u);
    EXPECT_EQ(rc_mm_got[slot], 0x2222u);
    EXPECT_EQ(rc_mm_n[slot], 1u);
    rc_mismatch(first);
    EXPECT_EQ(rc_mm_n[slot], 2u);
    rc_cpu = 0;
    rc_unwind = 0;
}

TEST(RuntimeReports, UnwindTraceShowsTheFirstNineteen)
{
    oracle_load(oracle_read_file(PROGRAMS_DIR "/flow.bin"), oracle_read_file(PROGRAMS_DIR "/deep.bin"));
    setenv("UWDBG", "1", 1);
    uint32_t before = rc_stats_unwind;
    ::testing::internal::CaptureStderr();
    oracle_run(oracle_random_schedule(3, 2000, true, {2, 4}), true);
    std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("UWDBG");
    ASSERT_GT(rc_stats_unwind, 19u);
    size_t lines = 0;
    for (size_t at = trace.find("unwind -> cpu"); at != std::string::npos; at = trace.find("unwind -> cpu", at + 1))
        ++lines;
    EXPECT_EQ(lines, 19 - std::min<size_t>(before, 19));
}

}  // namespace

namespace {

// Where no fiber can be made (here: no address space left for its stack), rc_init says so.
void init_without_address_space()
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_AS, &none);
    char msg[128] = "";
    int rc = rc_init(msg, sizeof msg);
    _exit(rc == -1 && std::strstr(msg, "fiber") ? 0 : 1);
}

TEST(RuntimeDeathTest, FiberCreationFailureIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(init_without_address_space(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

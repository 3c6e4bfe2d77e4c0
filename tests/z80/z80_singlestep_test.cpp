// The Z80 core against the reference single-instruction cases (30 random cases for each of the 1,604
// opcodes of every page): registers, memory, port traffic and cycle counts must match in at least
// 99.9% of the cases. MEMPTR is counted apart and only reported.
#include "z80_testkit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

// The case file, read once for all the tests.
class Z80SingleStep : public ::testing::Test {
protected:
    static void SetUpTestSuite() { loaded = z80ss_load(VRC_Z80_TESTDATA "/singlestep.txt", &cases, err, sizeof err); }
    void SetUp() override { ASSERT_TRUE(loaded) << err; }

    static std::vector<Z80SsCase> cases;
    static bool loaded;
    static char err[256];
};

std::vector<Z80SsCase> Z80SingleStep::cases;
bool Z80SingleStep::loaded;
char Z80SingleStep::err[256];

TEST_F(Z80SingleStep, ReferenceCasesMatch) {
    Z80SsSummary s = z80ss_run_all(cases, 0, 0);
    double state = static_cast<double>(s.state_ok) / static_cast<double>(s.cases);
    double wz = static_cast<double>(s.wz_ok) / static_cast<double>(s.cases);
    std::printf("%zu cases: state %.3f%%, MEMPTR %.3f%%\n", s.cases, 100.0 * state, 100.0 * wz);
    EXPECT_GE(state, 0.999);
    if (state < 0.999) z80ss_run_all(cases, 40, 0);  // list the first failing cases
}

// Besides the flags, every case must match: a decoding, memory, port or timing fault shows up here
// even when it is rare enough to hide under the threshold.
TEST_F(Z80SingleStep, AllButFlagsMatchInEveryCase) {
    int failures = 0;
    for (const Z80SsCase& c : cases) {
        Z80SsResult r;
        z80ss_run(c, &r);
        if (!r.rest_ok && failures++ < 20) ADD_FAILURE() << c.name << ": " << r.detail;
    }
    EXPECT_EQ(failures, 0);
}

// Reads through mapped pages over the same memory must give every case the same result as reads
// through the callback.
TEST_F(Z80SingleStep, ReadPagesOverTheSameMemoryChangeNothing) {
    int differing = 0;
    for (const Z80SsCase& c : cases) {
        Z80SsResult callback, paged;
        z80ss_run(c, &callback);
        z80ss_run(c, &paged, true);
        const bool same = callback.state_ok == paged.state_ok && callback.wz_ok == paged.wz_ok &&
                          callback.differences == paged.differences &&
                          std::strcmp(callback.detail, paged.detail) == 0;
        if (!same && differing++ < 20) ADD_FAILURE() << c.name << ": " << callback.detail << " | " << paged.detail;
    }
    EXPECT_EQ(differing, 0);
}

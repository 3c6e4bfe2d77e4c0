// Random writes to every port and random machine state, under the sanitizers in the asan build: the
// machine stays inside its memories, its picture and line records stay in range, and it works normally
// after a power-on.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "port_storm.h"
#include "support.h"

namespace {

void expect_sane_frame(const char* what)
{
    for (int y = 0; y < kNdHeight; ++y) {
        for (int x = 0; x < kNdWidth; ++x) {
            ASSERT_LT(nd_pix[y][x], 64) << what << " " << x << "," << y;
            ASSERT_LT(nd_lb_pix[y][x], 64) << what << " " << x << "," << y;
        }
        for (const NdPlaneLine* l : {&nd_la[y], &nd_lb[y]}) {
            if (l->pw == 0 && l->ph == 0) continue;   // no line with the display on drawn yet
            ASSERT_TRUE(l->pw == 32 || l->pw == 64 || l->pw == 128) << what << " line " << y;
            ASSERT_TRUE(l->ph == 32 || l->ph == 64 || l->ph == 128) << what << " line " << y;
            ASSERT_TRUE(l->nt >= 0 && l->nt < 0x10000) << what << " line " << y;
            ASSERT_TRUE(l->hs >= 0 && l->hs < 0x400 && l->vs >= 0 && l->vs < 0x400) << what << " line " << y;
        }
    }
}

// After power-on the machine answers as new: a register, a VRAM word and a colour round trip.
void expect_working_after_power_on(void)
{
    ndt::boot(ndt::idle_program());
    ndt::set_reg(15, 2);
    ndt::vram_write(0x1234);
    ndt::data(0xBEEF);
    ndt::vram_read(0x1234);
    EXPECT_EQ(ndt::read_data(), 0xBEEFu);
    ndt::cram_write(0x0006);
    ndt::data(0x0E42);
    EXPECT_EQ(nd_machine.cram[3], 0x0E42);
    EXPECT_EQ(nd_machine.cmd_addr, 0x0008);
}

TEST(PortStorm, RandomWritesKeepTheHostSafe)
{
    std::mt19937 rng(19);
    std::vector<uint8_t> bytes(6 * 4096);
    for (int round = 0; round < 40; ++round) {
        ndt::boot(ndt::idle_program());
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        storm::ports(bytes.data(), bytes.size());
        nd_run_frame(round & 1 ? ND_DRAW : ND_DRAW_NO_WINDOW);
        expect_sane_frame("after random port accesses");
    }
    expect_working_after_power_on();
    ndt::stop();
}

TEST(PortStorm, DamagedStateIsDrawnInRange)
{
    std::mt19937 rng(8106);
    std::vector<uint8_t> bytes(sizeof(NdMachine));
    for (int round = 0; round < 20; ++round) {
        ndt::boot(ndt::idle_program());
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        if (round & 1) std::memset(bytes.data(), 0xFF, bytes.size());   // every field at its largest
        storm::state(bytes.data(), bytes.size());
        expect_sane_frame("from a damaged state");
        // And the ports go on working from that state: a fill or DMA of any length stays inside.
        for (unsigned w : {0x4000u, 0x0080u, 0x1234u, 0xC000u, 0x00C0u, 0x8F01u, 0x9780u}) ndt::ctrl(w);
        ndt::data(0xA5A5);
        nd_run_frame(ND_DRAW);
        expect_sane_frame("after running on from it");
    }
    expect_working_after_power_on();
    ndt::stop();
}

}  // namespace

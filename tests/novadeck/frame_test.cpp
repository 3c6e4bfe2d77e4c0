// Console frames with synthetic programs: interrupts per frame, the status and HV words seen in the
// V-interrupt, each kind of DMA from a program, a frame with every layer, and the arcade board left
// exactly as it was by console frames run between its own.
#include <gtest/gtest.h>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "programs.h"
#include "support.h"

namespace {

class ConsoleFrames : public ::testing::Test {
protected:
    void TearDown() override { ndt::stop(); }
    static void boot(const char* name)
    {
        const std::vector<uint8_t> image = ndt::program(name);
        ASSERT_FALSE(image.empty()) << name;
        ndt::boot(image);
    }
};

TEST_F(ConsoleFrames, InterruptsPerFrame)
{
    struct Case {
        int reg0, reg1, reg10;
        int hints, vints;
    };
    const Case cases[] = {
        {0x14, 0x64, 0, 224, 1},     // a level-4 request on every visible line
        {0x14, 0x64, 7, 28, 1},      // every eighth line
        {0x14, 0x64, 222, 1, 1},
        {0x14, 0x64, 223, 1, 1},     // the counter runs out on line 223
        {0x14, 0x64, 224, 0, 1},     // and never on the blanking lines
        {0x04, 0x64, 0, 0, 1},       // H-interrupts off
        {0x14, 0x44, 3, 56, 0},      // V-interrupts off
    };
    for (const Case& c : cases) {
        boot("irq_count");
        ndt::put_ram16(0x10, static_cast<unsigned>(c.reg0));
        ndt::put_ram16(0x12, static_cast<unsigned>(c.reg1));
        ndt::put_ram16(0x14, static_cast<unsigned>(c.reg10));
        nd_run_frame(ND_RUN_ONLY);   // the program sets the registers during this frame
        const unsigned h0 = ndt::ram16(2), v0 = ndt::ram16(0);
        nd_run_frame(ND_RUN_ONLY);
        nd_run_frame(ND_RUN_ONLY);
        EXPECT_EQ(ndt::ram16(2) - h0, 2u * static_cast<unsigned>(c.hints)) << "register 10 = " << c.reg10;
        EXPECT_EQ(ndt::ram16(0) - v0, 2u * static_cast<unsigned>(c.vints)) << "register 1 = " << c.reg1;
        EXPECT_EQ(ndt::ram16(4), 0) << "no stray exceptions";
        EXPECT_GT(ndt::ram16(0x22), 0) << "the main loop runs";
    }
}

TEST_F(ConsoleFrames, VInterruptSeesItsFlagAndLine224)
{
    boot("irq_count");
    ndt::put_ram16(0x10, 0x04);
    ndt::put_ram16(0x12, 0x64);
    nd_run_frame(ND_RUN_ONLY);
    nd_run_frame(ND_RUN_ONLY);
    EXPECT_EQ(ndt::ram16(6), 0x3688) << "V-blank and the V-interrupt flag";
    EXPECT_EQ(ndt::ram16(8), 0xE080);
    EXPECT_EQ(nd_machine.vint_pending, 0u) << "cleared after line 224";
}

TEST_F(ConsoleFrames, EachKindOfDmaFromAProgram)
{
    boot("dma_rom");
    const std::vector<uint8_t> image = ndt::program("dma_rom");
    nd_run_frame(ND_RUN_ONLY);
    ASSERT_EQ(ndt::ram16(0x10), 1) << "the program finished";
    for (unsigned i = 0; i < 64; ++i) {
        EXPECT_EQ(ndt::vram16(0x1000 + 2 * i), 0x1000 + i * 0x0101) << i;
        EXPECT_EQ(nd_machine.cram[i], (i * 0x0246) & 0x0EEE) << i;
    }
    for (unsigned i = 0; i < 40; ++i) EXPECT_EQ(nd_machine.vsram[i], 0x0300 + i * 7) << i;
    EXPECT_EQ(ndt::vram16(0x2000), 0xA5A5) << "the fill's first byte overwrites the word's low byte";
    for (unsigned a = 0x2001; a <= 0x2010; ++a) EXPECT_EQ(nd_machine.vram[a], 0xA5) << std::hex << a;
    EXPECT_EQ(nd_machine.vram[0x2011], 0);
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(nd_machine.vram[0x3000 + i], nd_machine.vram[0x1000 + i]) << i;
    EXPECT_EQ(nd_machine.vram[0x3020], 0);
    EXPECT_EQ(nd_machine.cmd_addr, 0x3020);
}

// The busy program's frame shows plane B (palette 1), plane A (palette 2), the window (palette 3),
// sprites (palette 0) and the backdrop (colour 0).
TEST_F(ConsoleFrames, BusyFrameDrawsEveryLayer)
{
    boot("busy");
    for (int f = 0; f < 20; ++f) nd_run_frame(ND_RUN_ONLY);   // past its set-up
    nd_run_frame(ND_DRAW);
    int count[5] = {};
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 0; x < kNdWidth; ++x) {
            const int p = nd_pix[y][x];
            ++count[p == 0 ? 4 : p >> 4];
            EXPECT_TRUE(nd_lb_pix[y][x] == 0 || nd_lb_pix[y][x] >> 4 == 1) << x << "," << y;
        }
    const char* names[5] = {"sprites", "plane B", "plane A", "window", "backdrop"};
    for (int k = 0; k < 5; ++k) EXPECT_GT(count[k], 200) << names[k];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < kNdWidth; ++x)
            if (nd_pix[y][x] >> 4 == 2) ADD_FAILURE() << "plane A under the window at " << x << "," << y;
    EXPECT_EQ(nd_la[100].hs, static_cast<int32_t>((ndt::ram16(0) - 1 + 100) & 0x3FF)) << "line scroll from the V-interrupt";
    EXPECT_EQ(nd_la[100].pw, 64);
    EXPECT_EQ(nd_lb[100].nt, 0xE000);
    EXPECT_EQ(ndt::ram16(4), 0) << "no stray exceptions";
}

// Console frames between arcade frames: the arcade's state and what its next frames do are exactly
// as without them, and the console's RESET instruction does not reset the arcade's sub CPU.
TEST_F(ConsoleFrames, ArcadeBoardIsUntouched)
{
    auto arcade_run = [](bool console_between) {
        EXPECT_TRUE(boot_programs("main_counts", "sub_counts"));
        for (int f = 0; f < 3; ++f) vrc_run_frame();
        if (console_between) {
            const uint64_t before = vrc_state_hash();
            boot("irq_count");
            ndt::put_ram16(0x10, 0x14);
            ndt::put_ram16(0x12, 0x64);
            for (int f = 0; f < 3; ++f) nd_run_frame(ND_DRAW);
            EXPECT_GT(ndt::ram16(0x22), 0) << "the console ran its RESET loop";
            ndt::stop();
            EXPECT_EQ(pending_sub_reset, 0);
            EXPECT_EQ(vrc_state_hash(), before);
        }
        for (int f = 0; f < 3; ++f) vrc_run_frame();
        return vrc_state_hash();
    };
    const uint64_t plain = arcade_run(false);
    EXPECT_EQ(arcade_run(true), plain);
}

}  // namespace

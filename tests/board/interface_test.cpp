// The host's side of the board: input mapping and its steps, view width, levels, switches, the log
// and the state hash. Original Mode stays off here (nd_enabled 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "programs.h"
#include "seams.h"
#include "support.h"
#include "video.h"

namespace {

// Exercises the host-facing calls. vrc_set_input turns a GameInput into the input byte in_unknown,
// the adc channels and the menu and entry steps, each call acting as one repeat tick. Its result
// depends on whether the menu and entry routines ran recently, judged from vrc_menu_last_frame and
// vrc_entry_last_frame against vrc_frame_no. The fixture resets that state before each test, and
// with builds an input with one flag set through a pointer to member. The plain tests cover view
// width and re-render, pause, sound levels, switches, the diagnostic log and vrc_state_hash.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameInput idle{};
        vrc_set_input(&idle);  // releases every held direction and the select edge
        vrc_menu_step = vrc_entry_step = vrc_entry_select = 0;
        // −100 puts both routines' last run far in the past, so neither counts as running.
        vrc_menu_last_frame = vrc_entry_last_frame = -100;
    }
    static GameInput with(int32_t GameInput::*flag) {
        GameInput in{};
        in.*flag = 1;
        return in;
    }
};

TEST_F(InputTest, HeldDirectionRepeatsOnTheBoardsSchedule) {
    const GameInput down = with(&GameInput::down);
    std::vector<int> fired;
    for (int call = 1; call <= 40; ++call) {
        const int before = vrc_menu_step;
        vrc_set_input(&down);
        if (vrc_menu_step != before) fired.push_back(call);
    }
    // One call is one tick: the first press fires at once, then at call 23 and every 5 calls
    // after, giving 5 steps in 40 calls. The entry step moves the opposite way, to −5.
    EXPECT_EQ(fired, (std::vector<int>{1, 23, 28, 33, 38}));
    EXPECT_EQ(vrc_menu_step, 5);
    EXPECT_EQ(vrc_entry_step, -5);

    GameInput idle{};
    vrc_set_input(&idle);
    vrc_set_input(&down);
    EXPECT_EQ(vrc_menu_step, 6) << "pressed again, it fires at once";
}

TEST_F(InputTest, DirectionsMoveTheTwoStepsTheirOwnWays) {
    struct Case {
        const char* label;
        bool up, down, left, right;
        int menu, entry;
    };
    // Up and down move both steps, in opposite senses, while left and right move only the menu
    // step. A diagonal steps the menu once, not twice, and up with right cancel on the menu but
    // still move the entry step.
    const Case cases[] = {
        {"up", true, false, false, false, -1, 1},
        {"down", false, true, false, false, 1, -1},
        {"left", false, false, true, false, -1, 0},
        {"right", false, false, false, true, 1, 0},
        {"up and left once", true, false, true, false, -1, 1},
        {"down and right once", false, true, false, true, 1, -1},
        {"up and right cancel", true, false, false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        GameInput in{};
        in.up = c.up;
        in.down = c.down;
        in.left = c.left;
        in.right = c.right;
        vrc_set_input(&in);
        EXPECT_EQ(vrc_menu_step, c.menu) << c.label;
        EXPECT_EQ(vrc_entry_step, c.entry) << c.label;
    }
}

TEST_F(InputTest, SelectIsThrottleOutsideMenusAndStartInside) {
    GameInput in{};
    in.select = 1;
    in.accel = 0.2f;
    vrc_set_input(&in);
    // With no menu running, select acts as full throttle: channel 1 reads 0xFF, and bit 4 of
    // in_unknown stays set, meaning start is not pressed since the bits are active low.
    EXPECT_EQ(adc[1], 0xFF);
    EXPECT_EQ(in_unknown & 0x10, 0x10);
    EXPECT_EQ(vrc_entry_select, 0);

    vrc_menu_last_frame = vrc_frame_no - 2;  // the menu routine ran two frames ago
    vrc_set_input(&in);
    // Inside a menu the pedal is used as is: 0.2 × 255 + 0.5 = 51.5, which is stored as 51. Select
    // then presses start by clearing bit 4.
    EXPECT_EQ(adc[1], static_cast<uint8_t>(0.2f * 255 + 0.5f));
    EXPECT_EQ(in_unknown & 0x10, 0);

    vrc_menu_last_frame = vrc_frame_no - 3;  // three frames ago counts as not running
    vrc_set_input(&in);
    EXPECT_EQ(adc[1], 0xFF);
}

TEST_F(InputTest, InitialsSelectNeedsAFreshPressWhileTheEntryRuns) {
    GameInput in{};
    in.select = 1;
    vrc_set_input(&in);
    EXPECT_EQ(vrc_entry_select, 0) << "the entry routine has not run";
    vrc_entry_last_frame = vrc_frame_no;
    vrc_set_input(&in);
    EXPECT_EQ(vrc_entry_select, 0) << "held from before: no new press";
    EXPECT_NE(adc[1], 0xFF) << "no full throttle while the entry runs";
    GameInput idle{};
    vrc_set_input(&idle);
    vrc_set_input(&in);
    EXPECT_EQ(vrc_entry_select, 1);
}

TEST_F(InputTest, AcceleratorPressesStartOnMenusWithHysteresis) {
    vrc_menu_last_frame = vrc_frame_no;
    // Start turns on above 0.5 (at 0.51) and stays on down to 0.31. It turns off at 0.3, and 0.4
    // does not turn it back on.
    const float pedal[] = {0.4f, 0.51f, 0.4f, 0.31f, 0.3f, 0.4f};
    const bool start[] = {false, true, true, true, false, false};
    for (size_t i = 0; i < 6; ++i) {
        GameInput in{};
        in.accel = pedal[i];
        vrc_set_input(&in);
        EXPECT_EQ((in_unknown & 0x10) == 0, start[i]) << "step " << i << " at " << pedal[i];
    }
}

TEST_F(InputTest, ButtonsClearTheirBits) {
    struct Case {
        int32_t GameInput::*flag;
        uint8_t byte;
    };
    // Buttons are active low in in_unknown: coin clears bit 0, service2 bit 2, service3 bit 3,
    // start bit 4 and turbo bit 5, while back changes no bit.
    const Case cases[] = {
        {&GameInput::coin, 0xFE},    {&GameInput::service2, 0xFB}, {&GameInput::service3, 0xF7},
        {&GameInput::start, 0xEF},   {&GameInput::turbo, 0xDF},    {&GameInput::back, 0xFF},
    };
    for (const Case& c : cases) {
        const GameInput in = with(c.flag);
        vrc_set_input(&in);
        EXPECT_EQ(in_unknown, c.byte);
    }
}

TEST_F(InputTest, AnalogueChannelsAreClampedAndNanSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        uint8_t steer;
        uint8_t pedal;
    };
    // Steer maps −1..1 onto 0xE0..0x20 around 0x80, about 96 per unit: 0.5 gives 0x80 − 48 = 0x50,
    // and −0.2 gives 0x80 + 19 = 0x93. The pedals map 0..1 onto 0..0xFF, so 0.5 gives 0x80.
    // Out-of-range values and infinities clamp, and NaN reads as centre and zero.
    const Case cases[] = {
        {2.0f, 0x20, 0xFF}, {1.0f, 0x20, 0xFF}, {0.0f, 0x80, 0x00},  {-1.0f, 0xE0, 0x00},
        {-7.0f, 0xE0, 0x00}, {0.5f, 0x50, 0x80}, {-0.2f, 0x93, 0x00}, {nan, 0x80, 0x00},
        {inf, 0x20, 0xFF},  {-inf, 0xE0, 0x00},
    };
    for (const Case& c : cases) {
        GameInput in{};
        in.steer = c.value;
        in.accel = c.value;
        in.brake = c.value;
        vrc_set_input(&in);
        EXPECT_EQ(adc[0], c.steer) << c.value;
        EXPECT_EQ(adc[1], c.pedal) << c.value;
        EXPECT_EQ(adc[2], c.pedal) << c.value;
        EXPECT_EQ(adc[3], 0);
    }
}

TEST(ViewWidth, ClampsAndHalvesIntoTheMargin) {
    frame_drawn = 0;
    struct Case {
        int asked, width, margin;
    };
    // Widths clamp to 320..576, and odd widths drop to even: 575 becomes 574 and 429 becomes 428.
    // The margin is half the extra width, for example (428 − 320) / 2 = 54.
    const Case cases[] = {{1000, 576, 128}, {576, 576, 128}, {575, 574, 127}, {429, 428, 54},
                          {321, 320, 0},    {320, 320, 0},   {0, 320, 0},     {-40, 320, 0}};
    for (const Case& c : cases) {
        vrc_set_view_width(c.asked);
        EXPECT_EQ(vrc_width(), c.width) << c.asked;
        EXPECT_EQ(vrc_wide_xo, c.margin) << c.asked;
    }
    vrc_set_widescreen(1);
    EXPECT_EQ(vrc_width(), 428);
    vrc_set_widescreen(0);
    EXPECT_EQ(vrc_width(), 320);
    EXPECT_EQ(vrc_framebuffer(), framebuffer);
}

TEST(ViewWidth, ForAspect) {
    struct Case {
        double aspect;
        int width;
    };
    // Expected widths follow 240 × aspect taken down to even and then clamped. 16:9 gives 426.7,
    // so 426; 21:9 gives 560; and 3 clamps to 576. A non-positive aspect gives 428.
    const Case cases[] = {{0.0, 428}, {-1.0, 428}, {4.0 / 3.0, 320}, {16.0 / 9.0, 426}, {21.0 / 9.0, 560},
                          {1.0, 320}, {3.0, 576},  {1e300, 576}};
    for (const Case& c : cases) EXPECT_EQ(vrc_view_width_for_aspect(c.aspect), c.width) << c.aspect;
}

TEST(ViewWidth, ReRendersOnlyOnceAFrameExists) {
    vrc_set_view_width(320);
    frame_drawn = 0;
    for (uint32_t& px : framebuffer) px = 0x123456;
    vrc_set_view_width(576);
    EXPECT_EQ(framebuffer[0], 0x123456u) << "nothing to re-render before the first frame";
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    vrc_run_frame();
    vrc_set_view_width(576);
    for (uint32_t& px : framebuffer) px = 0x123456;
    vrc_set_view_width(576);
    EXPECT_EQ(framebuffer[0], 0x123456u) << "same width: no re-render";
    vrc_set_view_width(400);
    EXPECT_NE(framebuffer[0], 0x123456u);
    EXPECT_NE(framebuffer[400 * 224 - 1], 0x123456u);
    // The picture is 224 lines of the new width, so pixel 400 × 224 − 1 is its last. The pixel
    // after it must keep the marker.
    EXPECT_EQ(framebuffer[400 * 224], 0x123456u) << "only the new picture's pixels";
}

TEST(Pause, NeedsOriginalMode) {
    for (uint32_t& px : framebuffer) px = 0x654321;
    EXPECT_EQ(vrc_pause_begin(), 0);
    GameInput in{};
    EXPECT_EQ(vrc_pause_update(&in, 1), 1);
    vrc_pause_end();
    EXPECT_EQ(framebuffer[100], 0x654321u);
}

TEST(SoundLevels, AreClamped) {
    struct Case {
        int music, effects, music_out, effects_out;
    };
    // Both levels clamp to 0..10, and snd_music and snd_sfx hold the clamped values.
    const Case cases[] = {{-3, 12, 0, 10}, {5, 7, 5, 7}, {10, 0, 10, 0}, {11, -1, 10, 0}};
    for (const Case& c : cases) {
        vrc_set_sound_levels(c.music, c.effects);
        int m = -1, e = -1;
        vrc_get_sound_levels(&m, &e);
        EXPECT_EQ(m, c.music_out);
        EXPECT_EQ(e, c.effects_out);
        EXPECT_EQ(snd_music, c.music_out);
        EXPECT_EQ(snd_sfx, c.effects_out);
    }
}

TEST(Dips, KeepTheLowBytes) {
    // Only the low byte of each argument is kept: 0x1AB gives 0xAB, and −2 gives 0xFE.
    vrc_set_dips(0x1AB, -2);
    EXPECT_EQ(in_coinage, 0xAB);
    EXPECT_EQ(in_dsw, 0xFE);
}

std::string read_text(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

TEST(Diag, WritesFlushedLinesOnlyWhileOpen) {
    // Opening with nullptr leaves no log, so the next line goes nowhere.
    vrc_diag_open(nullptr);
    vrc_diag("nowhere %d", 1);
    const std::string dir = scratch_dir("diag");
    const std::string path = dir + "/velocrest.log";
    write_file(path, Bytes{'o', 'l', 'd'});
    ASSERT_NE(vrc_diag_open(path.c_str()), nullptr);
    vrc_diag("frame %d at %.1f ms", 12, 16.5);
    EXPECT_EQ(read_text(path), "frame 12 at 16.5 ms\n") << "emptied, and on disk at once";
    vrc_diag("second");
    // A failed open returns nullptr and leaves no log open, which is why "lost" never reaches the
    // earlier file.
    EXPECT_EQ(vrc_diag_open((dir + "/no/such/folder/x.log").c_str()), nullptr);
    vrc_diag("lost");
    EXPECT_EQ(read_text(path), "frame 12 at 16.5 ms\nsecond\n");
    remove_dir(dir);
}

TEST(StateHash, CoversEveryRamRegionAndBothCpus) {
    ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
    const uint32_t ram_regions[] = {mem::kMainRam,  mem::kSubRam,     mem::kRoadRamSub, mem::kRoadRamVideo,
                                    mem::kTileRam,  mem::kTextRam,    mem::kPaletteRam, mem::kSpriteRam,
                                    mem::kZ80Ram,   mem::kZ80Ram + 0x7FF};
    const uint64_t base = vrc_state_hash();
    EXPECT_EQ(vrc_state_hash(), base);
    for (uint32_t at : ram_regions) {
        // Each flip is undone before the next region is tried, so every changed hash is due to
        // that one byte alone.
        M[at] ^= 0x40;
        EXPECT_NE(vrc_state_hash(), base) << std::hex << at;
        M[at] ^= 0x40;
    }
    // ROM, the road-control word and the output latch are outside the hash, so flipping them must
    // leave it unchanged.
    const uint32_t outside[] = {mem::kMainProgram, mem::kSoundProgram, mem::kRoadControl, mem::kOutLatch0};
    for (uint32_t at : outside) {
        M[at] ^= 0x40;
        EXPECT_EQ(vrc_state_hash(), base) << std::hex << at;
        M[at] ^= 0x40;
    }
    // ctx holds both 68000 cores, and the PC and the data registers in dar of each must feed the
    // hash.
    for (void* c : ctx) {
        m68ki_cpu_core* core = static_cast<m68ki_cpu_core*>(c);
        core->pc += 2;
        EXPECT_NE(vrc_state_hash(), base);
        core->pc -= 2;
        core->dar[7] ^= 0x01000000;  // the top byte of D7 counts too
        EXPECT_NE(vrc_state_hash(), base);
        core->dar[7] ^= 0x01000000;
    }
    EXPECT_EQ(vrc_state_hash(), base);
}

}  // namespace

// The board with Original Mode on (a scripted double): the frame wrapped in its steps, the input
// filter and console steering, the pause snapshot and the view width changed while paused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "board_internal.h"
#include "nd_double.h"
#include "programs.h"
#include "video.h"

namespace {

using Log = std::vector<std::string>;

class OriginalModeTest : public ::testing::Test {
protected:
    // The script is reset before booting, and the log is cleared after setting the width, so each
    // test's log starts empty.
    void SetUp() override {
        nd_script = NdScript{};
        ASSERT_TRUE(boot_programs("main_counts", "sub_counts"));
        vrc_set_view_width(320);
        nd_script.log.clear();
    }
    static void mark_framebuffer() {
        // The sentinel colour shows whether a later step rendered the picture again.
        for (uint32_t& px : framebuffer) px = 0x123456;
    }
};

TEST_F(OriginalModeTest, FrameIsWrappedInTheModesSteps) {
    const int start = vrc_frame_no;
    nd_script.extra = 2;
    vrc_run_frame();
    const std::string s = std::to_string(start);
    // The frozen query comes first, then one normal frame, then the extra-frames query, then the
    // extra frames. The post entries see the counter already advanced, and compose runs once at
    // the end.
    EXPECT_EQ(nd_script.log, (Log{"frozen", "pre " + s, "post " + std::to_string(start + 1), "extra",
                                  "pre " + std::to_string(start + 1), "post " + std::to_string(start + 2),
                                  "pre " + std::to_string(start + 2), "post " + std::to_string(start + 3),
                                  "compose 320"}));
    EXPECT_EQ(vrc_frame_no, start + 3);
}

TEST_F(OriginalModeTest, FiveExtraFramesAdvanceTheCounterBySix) {
    const int start = vrc_frame_no;
    nd_script.extra = 5;
    vrc_run_frame();
    // Five extra frames plus the normal one advance the counter by six.
    EXPECT_EQ(vrc_frame_no, start + 6);
}

TEST_F(OriginalModeTest, FrozenFrameOnlyReRendersAndComposes) {
    // One frame runs first so a picture exists to freeze.
    vrc_run_frame();
    const int start = vrc_frame_no;
    const uint64_t state = vrc_state_hash();
    nd_script.log.clear();
    nd_script.frozen = 1;
    nd_script.extra = 5;
    mark_framebuffer();
    vrc_run_frame();
    EXPECT_EQ(nd_script.log, (Log{"frozen", "pre " + std::to_string(start), "compose 320"}));
    EXPECT_EQ(vrc_frame_no, start);
    EXPECT_EQ(vrc_state_hash(), state) << "the board did not run";
    EXPECT_EQ(framebuffer[0], 0xC0C0C0u) << "composed over the picture";
    EXPECT_NE(framebuffer[1], 0x123456u) << "the picture was rendered again";
}

TEST_F(OriginalModeTest, InputGoesThroughTheFilterOnACopy) {
    nd_script.filter_coin = 1;
    GameInput in{};
    in.steer = -1.0f;
    vrc_set_input(&in);
    // The filter sets coin and centres steering only on the board's copy, and the board maps that
    // copy, so adc[0] reads 0x80.
    EXPECT_EQ(in.coin, 0) << "the host's record is left alone";
    EXPECT_EQ(in.steer, -1.0f);
    EXPECT_EQ(in_unknown & 1, 0) << "the board maps the filtered copy";
    EXPECT_EQ(adc[0], 0x80);
    EXPECT_EQ(nd_script.log, (Log{"filter"}));
}

TEST_F(OriginalModeTest, ConsoleSteeringTakesChannelZeroWhenItAnswers) {
    GameInput in{};
    in.steer = 5.0f;
    nd_script.steer_handled = 1;
    nd_script.steer_byte = 0x1A3;  // only the low byte counts
    vrc_set_input(&in);
    // A stick value of 5.0 reaches the hook as 1.0. Once the hook declines, the board's own
    // mapping gives 0x20 for full right.
    EXPECT_EQ(nd_script.steer_seen, 1.0f) << "the stick is clamped first";
    EXPECT_EQ(adc[0], 0xA3);
    nd_script.steer_handled = 0;
    vrc_set_input(&in);
    EXPECT_EQ(adc[0], 0x20);
}

TEST_F(OriginalModeTest, PauseKeepsASnapshotUnderTheMenu) {
    vrc_run_frame();
    EXPECT_EQ(vrc_pause_begin(), 0) << "the mode does not allow it";
    nd_script.pause_allowed = 1;
    // Each pixel holds its own index, so the pixel's value shows whether the snapshot was
    // restored.
    for (int i = 0; i < kFrameMaxWidth * kFrameHeight; ++i) framebuffer[i] = static_cast<uint32_t>(i);
    ASSERT_EQ(vrc_pause_begin(), 1);
    framebuffer[5] = 0xDEAD;

    GameInput in{};
    nd_script.menu_result = 3;
    nd_script.menu_music = 4;
    vrc_pause_set_display("21:9");
    EXPECT_EQ(vrc_pause_update(&in, 7), 3);
    EXPECT_EQ(framebuffer[5], 5u) << "the snapshot comes back under the menu";
    EXPECT_EQ(framebuffer[1], 0xEEEE07u) << "the menu is drawn over it";
    EXPECT_EQ(nd_script.menu_input, &in);
    EXPECT_EQ(nd_script.menu_display, "21:9");
    EXPECT_EQ(snd_music, 4) << "the menu edits the board's level in place";

    vrc_pause_end();
    EXPECT_EQ(framebuffer[1], 1u) << "the menu is gone";
    EXPECT_EQ(vrc_pause_update(&in, 8), 1) << "no pause any more";
    // This restores the levels that the menu changed to 4.
    vrc_set_sound_levels(10, 10);
}

TEST_F(OriginalModeTest, WidthChangedWhilePausedRefreshesSnapshotAndMenu) {
    vrc_run_frame();
    nd_script.pause_allowed = 1;
    ASSERT_EQ(vrc_pause_begin(), 1);
    GameInput in{};
    vrc_pause_update(&in, 12);
    // The display name is cut to 23 characters.
    vrc_pause_set_display("a display name longer than twenty-three");
    nd_script.log.clear();
    mark_framebuffer();
    vrc_set_view_width(576);
    // Changing the width while paused renders again, composes at 576 and redraws the menu with the
    // last tick, 12, and no input.
    EXPECT_EQ(nd_script.log, (Log{"compose 576", "menu 576 12 no input"}));
    EXPECT_EQ(nd_script.menu_display, "a display name longer t");
    EXPECT_EQ(framebuffer[0], 0xC0C0C0u);
    EXPECT_NE(framebuffer[576 * 224 - 1], 0x123456u) << "re-rendered at the new width";

    // The following paused frames start from the new snapshot: the compose mark, not the old picture.
    framebuffer[0] = 0;
    vrc_pause_update(&in, 13);
    EXPECT_EQ(framebuffer[0], 0xC0C0C0u);
    vrc_pause_end();
}

}  // namespace

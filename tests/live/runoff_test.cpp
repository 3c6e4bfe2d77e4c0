// The finish run-off over a made-up race picture: a road of known shape below a horizon and the
// player's bike as a box the board leaves out while vrc_video_hide_player is set.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "arcade.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "original.h"
#include "video.h"

namespace {

// The made-up picture, in the arcade picture's own columns (the frame adds its margin).
struct Picture {
    int width = 320;
    int horizon = 100;
    int road_from = 224, road_to = 223;    // lines showing road
    float centre = 160, bend = 0;          // road centre: centre + bend x (223 - y)^2
    float slope = 0.9f, zero_line = 80;    // half-width: slope x (y - zero_line)
    int x0 = 142, x1 = 177, y0 = 150, y1 = 200;  // the bike; none when x1 < x0

    float road_centre(float y) const { return centre + bend * (223 - y) * (223 - y); }
    float half_width(float y) const { return slope * (y - zero_line); }
    int margin() const { return (width - 320) / 2; }
};
Picture pic;

int fake_width(void) { return pic.width; }
int fake_horizon(void) { return pic.horizon; }
int fake_extent(unsigned line, int* first, int* last) {
    const int y = static_cast<int>(line);
    *first = *last = -1;
    if (y < pic.road_from || y > pic.road_to) return 0;
    *first = static_cast<int>(std::lround(pic.road_centre(static_cast<float>(y)) - pic.half_width(static_cast<float>(y)))) + pic.margin();
    *last = static_cast<int>(std::lround(pic.road_centre(static_cast<float>(y)) + pic.half_width(static_cast<float>(y)))) + pic.margin();
    return 1;
}
void fake_render(uint32_t* buffer) {
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const int px = x - pic.margin();
            int l, r;
            uint32_t c = y < pic.horizon ? 0x3060C0 : 0x208020;
            if (fake_extent(static_cast<unsigned>(y), &l, &r) && x >= l && x <= r) c = 0x606060;
            if (!vrc_video_hide_player && px >= pic.x0 && px <= pic.x1 && y >= pic.y0 && y <= pic.y1) c = 0xC02020;
            buffer[y * pic.width + x] = c;
        }
}
constexpr FinishVideo kFake = {fake_width, fake_render, fake_horizon, fake_extent};
const FinishVideo* const kBoardVideo = nd_finish_video;

struct Sprite {
    int bottom, top, x, w2, w3, colour, zoom;
};
Sprite sprite(void) {
    const uint16_t* w = vrc_video_extra_sprites[0];
    return {w[0] >> 8, w[0] & 0xFF, w[1], w[2], w[3], w[4], w[5]};
}

class RunOff : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(boot_idle_board());
        vrc_nd_configure(1, 0);
        pic = Picture();
        rv_n = rv_w = 0;
        nd_finish_video = &kFake;
        nd_live = 1;
        phase = kPhaseRace;
        racing = 1;
        race_frames = 3000;
    }
    void TearDown() override {
        nd_finish_video = kBoardVideo;
        vrc_nd_configure(0, 0);
        vrc_video_hide_player = 0;
        vrc_video_nextra = 0;
    }
    // Begins the run-off and runs its frames up to frame t (the step of frame t included).
    void run_to(int t) {
        if (phase != kPhaseRunOff) {
            ASSERT_EQ(finish_begin(), 1);
        }
        while (finish_t <= t && phase == kPhaseRunOff) nd_pre_frame();
    }
    // The rivals seen during the race: bottom line and height.
    static void rivals(const std::vector<std::pair<int, int>>& samples) {
        rv_n = 0;
        for (const auto& s : samples) {
            rv_bot[rv_n] = static_cast<uint16_t>(s.first);
            rv_h[rv_n] = static_cast<uint16_t>(s.second);
            ++rv_n;
        }
    }
};

TEST_F(RunOff, InTheFirstFrameTheSpriteStandsWhereTheBikeWas) {
    for (int width : {320, 576}) {
        SetUp();
        pic.width = width;
        put_sub32(0x060078, 150u << 16);
        run_to(1);
        EXPECT_EQ(fin_w, width);
        EXPECT_EQ(vrc_video_nextra, 1);
        const Sprite s = sprite();
        EXPECT_EQ(s.bottom, 200);
        EXPECT_EQ(s.top, 200 - 71) << "tier 0 at zoom 0: 71 lines";
        EXPECT_EQ(s.x, 142 + 184) << width << ": the picture's left column, 184 being its first";
        EXPECT_EQ(s.w2, 0x0109);
        EXPECT_EQ(s.w3, 0xFFFF);
        EXPECT_EQ(s.zoom, 0);
        EXPECT_EQ(vrc_video_hide_player, 1);
        EXPECT_EQ(sub32(0x060078), 0u) << "the arcade's bike stands";
        EXPECT_EQ(main8(0x060500), 0x60);
        // The picture kept for the race display has no bike in it.
        const int m = pic.margin();
        EXPECT_EQ(fin_bg[160 * width + m + 150], 0x208020u);
        EXPECT_EQ(fin_bg[160 * width + m + 100], 0x208020u);
        TearDown();
    }
}

// Without a road or rivals to learn from, the bike shrinks towards the picture's centre column and a
// zero line just above the horizon: with the horizon at 100 and the bike's bottom at 200, the zero
// line is 94 and the slope 0.75. The inverse scale is 1.031 after frame 2 and grows by 0.06 a frame
// from frame 60 on (3.6845 there).
TEST_F(RunOff, WithoutRoadOrRivalsTheBikeRidesToTheCentre) {
    const struct {
        int t;
        uint16_t w[6];
    } frames[] = {
        {2, {0xC581, 0x0146, 0x0109, 0xFFFF, 0x00C0, 0x0021}},
        {3, {0xC27E, 0x0146, 0x0109, 0xFFFF, 0x00C0, 0x0021}},
        {30, {0x906B, 0x014E, 0x0109, 0xFFFF, 0x00C1, 0x03BD}},
        {60, {0x7B66, 0x0151, 0x0105, 0x0287, 0x00C1, 0x0273}},
        {100, {0x6F63, 0x0153, 0x0103, 0x033B, 0x00C1, 0x016B}},
        {150, {0x6A62, 0x0154, 0x0102, 0x0371, 0x00C1, 0x0000}},
        {170, {0x6861, 0x0154, 0x0102, 0x0371, 0x00C0, 0x0042}},
    };
    for (const auto& f : frames) {
        run_to(f.t);
        ASSERT_EQ(vrc_video_nextra, 1) << f.t;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(vrc_video_extra_sprites[0][i], f.w[i]) << "frame " << f.t << " word " << i;
    }
}

TEST_F(RunOff, TheRunOffLasts230FramesWithTheBikeShownUntil170) {
    msg_t = 50;
    int shown = 0, last_bottom = 999;
    for (int t = 1; t <= 229; ++t) {
        run_to(t);
        ASSERT_EQ(phase, kPhaseRunOff) << t;
        if (vrc_video_nextra) {
            ++shown;
            EXPECT_LE(sprite().bottom, last_bottom) << t << ": up the road";
            last_bottom = sprite().bottom;
            EXPECT_EQ(sprite().colour, 0xC0 | ((t >> 2) & 1)) << t;
        }
    }
    EXPECT_EQ(shown, 170);
    EXPECT_EQ(msg_t, 0) << "the race display's lap note runs out";
    nd_pre_frame();  // frame 230
    EXPECT_EQ(phase, kPhaseLive) << "the race goes back to the console game";
    EXPECT_EQ(live_resolve, 1);
    EXPECT_EQ(live_time_frames, 3000);
    EXPECT_EQ(finish_t, 0);
    EXPECT_EQ(vrc_video_hide_player, 0);
    EXPECT_EQ(vrc_video_nextra, 0);
    EXPECT_EQ(main16(0x060500), 0x0001) << "the arcade's race ends";
}

TEST_F(RunOff, LeavingForTheTitleGivesThePlayersBikeBack) {
    run_to(50);
    ASSERT_EQ(vrc_video_hide_player, 1);
    ASSERT_EQ(vrc_video_nextra, 1);
    vrc_nd_configure(1, 0);  // the pause menu's exit to the title
    EXPECT_EQ(phase, kPhaseArcade);
    EXPECT_EQ(vrc_video_hide_player, 0);
    EXPECT_EQ(vrc_video_nextra, 0);
}

TEST_F(RunOff, WithoutABikeInThePictureNothingIsPlaced) {
    pic.x1 = pic.x0 - 1;
    for (int t = 1; t <= 229; ++t) {
        run_to(t);
        EXPECT_EQ(vrc_video_nextra, 0) << t;
    }
    EXPECT_EQ(phase, kPhaseRunOff);
    nd_pre_frame();
    EXPECT_EQ(phase, kPhaseLive);
}

// On a bending road the bike keeps its place across the road, in units of the road's half-width, as
// it rides up to the horizon; a road of 11 usable lines is too short to learn from.
TEST_F(RunOff, TheBikeFollowsTheRoad) {
    for (int lines : {134, 11}) {
        SetUp();
        pic.width = 576;
        pic.horizon = 90;
        pic.road_from = 224 - lines;
        pic.bend = 0.004f;
        pic.x0 = 190;
        pic.x1 = 225;
        const float across = (207.5f - pic.road_centre(200)) / pic.half_width(200);
        float far_x = 0;
        for (int t = 1; t <= 170; ++t) {
            run_to(t);
            if (!vrc_video_nextra) continue;
            const Sprite s = sprite();
            const int p = ((64 - s.zoom / 33) * (s.w2 & 0xFF) * 4) >> 6;
            const float x = static_cast<float>(s.x - 184) + static_cast<float>(p) / 2.0f;  // the sprite's centre column
            if (lines > 11 && s.bottom >= pic.horizon + 3) {
                const float y = static_cast<float>(s.bottom);
                EXPECT_NEAR(x, pic.road_centre(y) + across * pic.half_width(y), 3.0f) << "frame " << t;
            }
            far_x = x;
        }
        if (lines > 11)
            EXPECT_GT(far_x, 215.0f) << "towards the road's far end, not the picture's centre";
        else
            EXPECT_LT(far_x, 170.0f) << "no road to follow: towards the picture's centre";
        TearDown();
    }
}

// The bike takes on the rivals' size once it has moved away: their heights against their bottom lines
// are fitted twice, the second time without the samples far from the first line.
TEST_F(RunOff, TheBikesSizeFollowsTheRivalsAndAFailedRefitKeepsTheFirstFit) {
    struct Fit {
        float k, y0;
    };
    const auto follows = [this](Fit fit, const char* what) {
        int checked = 0;
        for (int t = 1; t <= 170; ++t) {
            run_to(t);
            const Sprite s = sprite();
            if (t < 20 || !vrc_video_nextra || s.top == 0) continue;
            const float expected = fit.k * (static_cast<float>(s.bottom) - fit.y0);
            EXPECT_NEAR(static_cast<float>(s.bottom - s.top), expected, 0.04f * expected + 1.5f) << what << " frame " << t;
            ++checked;
        }
        EXPECT_GT(checked, 100) << what;
        EXPECT_GE(sprite().bottom, static_cast<int>(fit.y0)) << what << ": towards the rivals' zero line";
        EXPECT_LE(sprite().bottom, static_cast<int>(fit.y0) + 15) << what;
        run_to(230);
    };

    // 20 rivals on the line h = 0.8 (b - 100), and three far above it.
    std::vector<std::pair<int, int>> samples = {{120, 40}, {125, 45}, {130, 50}};
    for (int j = 1; j <= 20; ++j) samples.push_back({100 + 5 * j, 4 * j});
    rivals(samples);
    follows({0.8f, 100.0f}, "refitted without the three");

    // A new run-off whose rivals pair up 10 lines above and below h = 0.7 (b - 60): the first fit is
    // that line, the second has no samples left.
    SetUp();
    rivals({{100, 18}, {100, 38}, {110, 25}, {110, 45}, {120, 32}, {120, 52}, {130, 39}, {130, 59}, {140, 46},
            {140, 66}, {150, 53}, {150, 73}, {160, 60}, {160, 80}, {170, 67}, {170, 87}});
    follows({0.7f, 60.0f}, "the first fit, not the last run-off's");

    // Too few rivals: slope 0.75 and a zero line just above the horizon.
    SetUp();
    rivals({{100, 18}, {110, 25}, {120, 32}, {130, 39}, {140, 46}, {150, 53}, {160, 60}});
    follows({0.75f, 94.0f}, "the fallback");
}

// The bike's size tiers (Part's sprite pictures at 71, 35, 17 and 8 lines): the tier, its zoom, the
// drawn height and width, and the position words, by the height wanted.
TEST(BikeSprite, TierZoomAndSizeByHeight) {
    const struct {
        float height;
        int shown, w2, zoom, drawn, width;
    } cases[] = {
        {200.0f, 1, 0x0109, 0, 71, 36},  {71.0f, 1, 0x0109, 0, 71, 36},  {35.5f, 1, 0x0109, 31, 36, 18},
        {35.4f, 1, 0x0105, 0, 35, 20},   {17.5f, 1, 0x0105, 31, 17, 10}, {17.4f, 1, 0x0103, 0, 17, 12},
        {9.5f, 1, 0x0103, 25, 9, 7},     {9.4f, 1, 0x0102, 0, 8, 8},     {6.5f, 1, 0x0102, 7, 6, 7},
        {6.4f, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        uint16_t w[6] = {};
        ASSERT_EQ(nd_bike_sprite(c.height, 100.0f, 150, 576, 5, w), c.shown) << c.height;
        if (!c.shown) continue;
        EXPECT_EQ(w[2], c.w2) << c.height;
        EXPECT_EQ(w[5], c.zoom * 33) << c.height;
        EXPECT_EQ(w[0], 150 << 8 | (150 - c.drawn)) << c.height;
        EXPECT_EQ(w[1], static_cast<int>(100.0f - static_cast<float>(c.width) / 2.0f + 0.5f) - 128 + 184) << c.height;
        EXPECT_EQ(w[4], 0xC1) << "frame 5: the second colour";
    }
    uint16_t w[6];
    ASSERT_EQ(nd_bike_sprite(71.0f, 100.0f, 30, 320, 8, w), 1);
    EXPECT_EQ(w[0], 30 << 8) << "the top stops at line 0";
}

}  // namespace

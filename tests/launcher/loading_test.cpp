// The loading screen: the steps' shares, the bar as the host's steps and the decoder's progress move
// it, the throttled redraws and the bar's drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support.h"

namespace {

double fake_now;
double fake_clock(void) { return fake_now; }
int presents;
void count_present(void) { ++presents; }
int progress;
int read_progress(void) { return progress; }

class LauncherLoading : public ::testing::Test {
protected:
    void SetUp() override {
        lt::reset();
        lt::rom.ok = 1;
        LauncherSettings s = lt::host_settings();
        lt::begin(s);
        lc_clock = fake_clock;
        lc_present_hook = count_present;
        lc_capture_progress = read_progress;
        fake_now = 10.0;
        presents = 0;
        progress = 0;
    }
    void TearDown() override { lt::reset(); }
    // Each step at a new time, so that none is throttled.
    void step(int s, float f, const char* msg) {
        fake_now += 1.0;
        lc_load_step(s, f, msg);
    }
};

TEST_F(LauncherLoading, TwoTracksAndNoCapture) {
    const int tracks[4] = {1, 0, 0, 1};
    lc_key(kLcUp);
    lc_load_begin(tracks, 0);
    EXPECT_EQ(lc.cur, 8);
    EXPECT_EQ(lc.loading, 1);
    step(0, 0.0f, "CHECKING THE ARCADE ROM");
    EXPECT_FLOAT_EQ(lc.load_frac, 0.0f);
    step(0, 1.0f, nullptr);
    EXPECT_FLOAT_EQ(lc.load_frac, 0.0625f);
    EXPECT_STREQ(lc_debug_load_msg(), "CHECKING THE ARCADE ROM") << "a null message keeps the last";
    fake_now += 1.0;
    lc_music_progress(0, 0.0f);
    EXPECT_FLOAT_EQ(lc.load_frac, 0.0625f);
    EXPECT_STREQ(lc_debug_load_msg(), "LOADING MUSIC: OPEN THROTTLE");
    fake_now += 1.0;
    lc_music_progress(0, 1.0f);
    EXPECT_FLOAT_EQ(lc.load_frac, 0.0625f + 0.875f * 0.5f);
    fake_now += 1.0;
    lc_music_progress(3, 0.5f);  // the second present track, half read: (0.5 + 1) / 2
    EXPECT_FLOAT_EQ(lc.load_frac, 0.0625f + 0.875f * 0.75f);
    EXPECT_STREQ(lc_debug_load_msg(), "LOADING MUSIC: GRAVEL LANE");
    step(3, 1.0f, "STARTING THE GAME");
    EXPECT_FLOAT_EQ(lc.load_frac, 1.0f);
    EXPECT_EQ(presents, 6);
    // Keys and clicks change nothing and do not redraw.
    cv[0][0] = 0x12345678;
    lc_key(kLcEsc);
    lc_click(100, 208);
    EXPECT_EQ(lc_result(), -1);
    EXPECT_EQ(lt::at(0, 0), 0x12345678u);
    lc_end();
    EXPECT_EQ(lc.loading, 0);
}

TEST_F(LauncherLoading, Shares) {
    struct Case {
        const char* what;
        int tracks[4];
        bool null_tracks;
        int capture_running, progress;
        float share[4];
    };
    const Case cases[] = {
        {"nothing to load", {0, 0, 0, 0}, true, 0, 0, {0.5f, 0.0f, 0.0f, 0.5f}},
        {"two tracks", {0, 1, 1, 0}, false, 0, 0, {0.0625f, 0.875f, 0.0f, 0.0625f}},
        {"four tracks and a capture at 0 %", {1, 1, 1, 1}, false, 1, 0,
         {0.05f / 7.5f, 1.4f / 7.5f, 6.0f / 7.5f, 0.05f / 7.5f}},
        {"a capture already done weighs 0.06", {0, 0, 0, 0}, false, 1, 100,
         {0.05f / 0.16f, 0.0f, 0.06f / 0.16f, 0.05f / 0.16f}},
        {"a negative progress counts as no capture", {0, 0, 0, 0}, false, 1, -1, {0.5f, 0.0f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        progress = c.progress;
        lc_load_begin(c.null_tracks ? nullptr : c.tracks, c.capture_running);
        // The share of a step is how far the bar moves from the step's start to its end.
        for (int st : {0, 1, 3}) {
            step(st, 0.0f, "A");
            float start = lc.load_frac;
            step(st, 1.0f, "B");
            EXPECT_NEAR(lc.load_frac - start, c.share[st], 1e-6) << c.what << ", step " << st;
            const float start_at[4] = {0.0f, c.share[0], 0.0f, c.share[0] + c.share[1] + c.share[2]};
            if (st != 1) {
                EXPECT_NEAR(start, start_at[st], 1e-6) << c.what << ", step " << st;
            }
        }
        EXPECT_NEAR(lc.load_frac, 1.0f, 1e-6) << c.what;
    }
}

TEST_F(LauncherLoading, MusicAndCaptureOverlap) {
    const int tracks[4] = {1, 1, 1, 1};
    progress = 20;
    lc_load_begin(tracks, 1);
    const float D = 0.05f + 1.4f + 6.0f * 0.8f + 0.05f;
    step(1, 0.5f, "M");
    EXPECT_NEAR(lc.load_frac, 0.05f / D + 0.5f * 1.4f / D, 1e-6) << "the capture has not moved since loading began";
    progress = 60;
    step(2, 0.0f, "PREPARING ORIGINAL MODE");  // the given fraction is ignored: the music part stays
    EXPECT_NEAR(lc.load_frac, 0.05f / D + 0.5f * 1.4f / D + 4.8f / D * 0.5f, 1e-6);
    step(1, 1.0f, "M");
    progress = 100;
    step(2, 0.0f, nullptr);
    EXPECT_NEAR(lc.load_frac, (0.05f + 1.4f + 4.8f) / D, 1e-6);
    progress = 150;  // read values are clamped
    step(2, 0.0f, nullptr);
    EXPECT_NEAR(lc.load_frac, (0.05f + 1.4f + 4.8f) / D, 1e-6);
    // A step the host does not have, a track the soundtrack does not have and a NaN fraction change nothing
    // or count as 0.
    float before = lc.load_frac;
    lc_load_step(7, 1.0f, "X");
    lc_load_step(-1, 1.0f, "X");
    lc_music_progress(4, 1.0f);
    lc_music_progress(-1, 1.0f);
    EXPECT_EQ(lc.load_frac, before);
    EXPECT_STRNE(lc_debug_load_msg(), "X");
    lc_load_step(0, std::numeric_limits<float>::quiet_NaN(), "N");
    EXPECT_EQ(lc.load_frac, 0.0f);
}

TEST_F(LauncherLoading, RedrawsAreThrottled) {
    lc_load_begin(nullptr, 0);  // shares of exactly 0.5 and 0.5
    fake_now = 20.0;
    lc_load_step(0, 0.5f, "CHECKING THE ARCADE ROM");
    EXPECT_EQ(presents, 1);
    // Every 1/256 s with the same message: a redraw only once 0.03 s passed since the last one, that is
    // every eighth step.
    std::vector<int> drawn;
    for (int k = 1; k <= 24; ++k) {
        fake_now = 20.0 + k / 256.0;
        int before = presents;
        lc_load_step(0, 0.5f, "CHECKING THE ARCADE ROM");
        if (presents != before) drawn.push_back(k);
    }
    EXPECT_EQ(drawn, (std::vector<int>{8, 16, 24}));
    // A new message, or a full bar, always redraws.
    lc_load_step(0, 0.5f, "SOMETHING ELSE");
    EXPECT_EQ(presents, 5);
    lc_load_step(3, 1.0f, "SOMETHING ELSE");
    EXPECT_EQ(presents, 6);
    // Without a clock every step redraws.
    lc_clock = nullptr;
    lc_load_step(3, 0.5f, "SOMETHING ELSE");
    lc_load_step(3, 0.5f, "SOMETHING ELSE");
    EXPECT_EQ(presents, 8);
}

TEST_F(LauncherLoading, TheBar) {
    lc_load_begin(nullptr, 0);
    step(3, 1.0f, "STARTING THE GAME");
    // Three frames, the full fill, the message centred on the bar; no key help.
    EXPECT_EQ(lt::at(11, 310), kLcBlack);
    EXPECT_EQ(lt::at(310, 323), kLcBlack);
    EXPECT_EQ(lt::at(12, 311), kLcWhite);
    EXPECT_EQ(lt::at(309, 322), kLcWhite);
    EXPECT_EQ(lt::at(13, 312), kLcBlack);
    EXPECT_EQ(lt::count(14, 313, 307, 313, 0xFFF79C42) + lt::count(14, 313, 307, 313, kLcWhite) +
                  lt::count(14, 313, 307, 313, kLcBlack),
              294);
    EXPECT_EQ(lt::count(14, 314, 307, 320, 0xFF10184A), 0);
    EXPECT_EQ(lt::count(16, 349, 300, 356, kLcGrey), 0) << "no key help while loading";
    EXPECT_GT(lt::count(504, 344, 608, 351, kLcWhite), 0) << "the version is still drawn";
    EXPECT_GT(lt::count(129, 208, 192, 223, kLcWhite), 0) << "PLAY in white while loading";
    EXPECT_EQ(lt::count(0, 208, 8, 215, kLcYellow), 0);

    // The fill by fraction (without a message over it); a 28-character message starts at x 49.
    struct Case {
        float frac;
        int filled;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.999f, 294}, Case{0.0018f, 1}, Case{0.0016f, 0}, Case{0.5f, 147}}) {
        lc.load_frac = c.frac;
        lc.load_msg[0] = 0;
        draw();
        EXPECT_EQ(lt::count(14, 320, 307, 320, 0xFFF74200), c.filled) << c.frac;
        EXPECT_EQ(lt::count(14, 320, 307, 320, 0xFF10184A), 294 - c.filled) << c.frac;
    }
    snprintf(lc.load_msg, sizeof lc.load_msg, "LOADING MUSIC: LONG STRAIGHT");
    draw();
    EXPECT_EQ(lt::at(48, 314), 0xFFF74200u);
    EXPECT_NE(lt::count(49, 313, 56, 320, kLcWhite), 0) << "the first letter at x 49";
    // Only the first 36 characters of a long message are drawn.
    snprintf(lc.load_msg, sizeof lc.load_msg, "%s", std::string(50, 'I').c_str());
    draw();
    EXPECT_EQ(lt::count(0, 313, 11, 320, kLcWhite), 0);
    EXPECT_GT(lt::count(14, 313, 307, 320, kLcWhite), 0);
}

}  // namespace

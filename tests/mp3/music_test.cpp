// The soundtrack player: loading real files made by lame, command handling, and mixing checked against
// values worked out by hand on injected tracks.
#include "music.h"
#include "music_seam.h"
#include "mp3_tool_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kDir = VRC_MP3_TEST_DIR;

// Sets the output rate through the loader (no files in an empty folder) and a known volume.
void reset_player(int output_rate, int volume) {
    char msg[128];
    vrc_music_load_files((kDir + "/no_music_here").c_str(), output_rate, msg, sizeof(msg));
    vrc_music_set_volume(volume);
}

class MusicMix : public testing::Test {
protected:
    void SetUp() override { reset_player(48000, 100); }
    void TearDown() override { vrc_music_unload(); }

    // Mixes count frames into a buffer holding `fill` on both sides.
    std::vector<int16_t> mix(int count, int16_t fill = 0) {
        std::vector<int16_t> buf(static_cast<size_t>(count) * 2, fill);
        vrc_music_mix(buf.data(), count);
        return buf;
    }
};

TEST_F(MusicMix, InterpolatesAndWrapsWithTheLastFrameTowardsTheFirst) {
    // 36 kHz at 48 kHz steps 0.75 frames, exact in binary, so every value below is exact.
    const int16_t track[] = {100, -100, 200, -200, 300, -300, 400, -400};
    ASSERT_TRUE(vrc_music_test_inject(0, track, 4, 2, 36000));
    vrc_music_on_command(0x9D);
    ASSERT_EQ(vrc_music_current_track(), 0);
    std::vector<int16_t> out = mix(8);
    // Positions 0, .75, 1.5, 2.25, 3, 3.75 (frame 3 towards frame 0), 4.5 -> 0.5, 5.25 -> 1.25.
    const int16_t expect[] = {100, -100, 175, -175, 250, -250, 325, -325,
                              400, -400, 175, -175, 150, -150, 225, -225};
    EXPECT_EQ(out, std::vector<int16_t>(expect, expect + 16));
    // The position carries across calls.
    EXPECT_EQ(mix(1), (std::vector<int16_t>{300, -300}));
}

TEST_F(MusicMix, MonoTrackPlaysOnBothSides) {
    const int16_t track[] = {1000, 3000, 5000};
    ASSERT_TRUE(vrc_music_test_inject(2, track, 3, 1, 24000));  // step 0.5
    vrc_music_on_command(0x96);
    EXPECT_EQ(mix(4, 10), (std::vector<int16_t>{1010, 1010, 2010, 2010, 3010, 3010, 4010, 4010}));
}

TEST_F(MusicMix, StereoAt44100AdvancesPointNineOneEightSevenFivePerFrame) {
    // A ramp of one step per frame plays back its own position, truncated.
    std::vector<int16_t> ramp(30000 * 2);
    for (size_t i = 0; i < 30000; ++i) {
        ramp[2 * i] = static_cast<int16_t>(i);
        ramp[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i));
    }
    ASSERT_TRUE(vrc_music_test_inject(1, ramp.data(), 30000, 2, 44100));
    vrc_music_on_command(0x82);
    std::vector<int16_t> out = mix(20000);
    for (int k = 1; k < 20000; k += 37) {
        double pos = 0.91875 * k;
        double frac = pos - std::floor(pos);
        if (frac < 0.01 || frac > 0.99) continue;  // too close to a whole frame to call the truncation
        SCOPED_TRACE(k);
        EXPECT_EQ(out[2 * static_cast<size_t>(k)], static_cast<int16_t>(std::floor(pos)));
        EXPECT_EQ(out[2 * static_cast<size_t>(k) + 1], static_cast<int16_t>(-std::floor(pos)));
    }
}

TEST_F(MusicMix, SaturatesAfterTheAdditionAndTruncatesTowardZero) {
    const int16_t loud[] = {1000, -1000, 1000, -1000};
    ASSERT_TRUE(vrc_music_test_inject(0, loud, 2, 2, 48000));
    vrc_music_on_command(0x9D);
    std::vector<int16_t> buf = {32000, -32000};
    vrc_music_mix(buf.data(), 1);
    EXPECT_EQ(buf, (std::vector<int16_t>{32767, -32768}));

    const int16_t odd[] = {3, -3, 3, -3};
    ASSERT_TRUE(vrc_music_test_inject(0, odd, 2, 2, 48000));
    vrc_music_set_volume(50);
    vrc_music_on_command(0x9D);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{1, -1}));  // 1.5 and -1.5
}

TEST_F(MusicMix, VolumeIsClampedAndSilenceStillAdvances) {
    const int16_t track[] = {0, 0, 1000, 1000, 2000, 2000, 3000, 3000};
    ASSERT_TRUE(vrc_music_test_inject(3, track, 4, 2, 48000));
    vrc_music_on_command(0x81);
    vrc_music_set_volume(-5);
    EXPECT_EQ(mix(2, 7), (std::vector<int16_t>{7, 7, 7, 7}));
    vrc_music_set_volume(250);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{2000, 2000}));
}

TEST_F(MusicMix, CommandsStartStopAndIgnore) {
    const int16_t a[] = {10, 10, 20, 20, 30, 30};
    const int16_t b[] = {-5, -5, -6, -6};
    ASSERT_TRUE(vrc_music_test_inject(0, a, 3, 2, 48000));
    ASSERT_TRUE(vrc_music_test_inject(2, b, 2, 2, 48000));
    struct Step {
        unsigned command;
        int current;           // playing track afterwards
        int16_t first_sample;  // left sample of the next mixed frame (0 when nothing plays)
    };
    const Step steps[] = {
        {0x19D, 0, 10},  // only the low byte counts
        {0x9D, 0, 10},   // restarting the playing track begins again at frame 0
        {0x55, 0, 20},   // not a music command
        {0x96, 2, -5},
        {0x82, -1, 0},   // a song without a file stops the MP3 track and plays none
        {0x96, 2, -5},
        {0x183, -1, 0},  // stop
        {0x9F, -1, 0},   // stop with nothing playing
        {0x9D, 0, 10},
        {0x00, -1, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        vrc_music_on_command(s.command);
        EXPECT_EQ(vrc_music_current_track(), s.current);
        EXPECT_EQ(mix(1)[0], s.first_sample);
    }
    for (unsigned stop : {0x83u, 0x8Eu, 0x92u, 0x9Eu}) {
        vrc_music_on_command(0x9D);
        vrc_music_on_command(stop);
        EXPECT_EQ(vrc_music_current_track(), -1) << stop;
    }
    vrc_music_on_command(0x9D);
    vrc_music_stop();
    EXPECT_EQ(vrc_music_current_track(), -1);
}

TEST_F(MusicMix, ZeroCountChangesNothing) {
    const int16_t track[] = {1, 1, 2, 2, 3, 3};
    ASSERT_TRUE(vrc_music_test_inject(0, track, 3, 2, 48000));
    vrc_music_on_command(0x9D);
    int16_t untouched[2] = {77, 77};
    vrc_music_mix(untouched, 0);
    vrc_music_mix(untouched, -3);
    EXPECT_EQ(untouched[0], 77);
    EXPECT_EQ(mix(1), (std::vector<int16_t>{1, 1}));
}

TEST_F(MusicMix, TrackMuchShorterThanAStepWrapsOnce) {
    const int16_t track[] = {100, 100, 300, 300};
    char msg[64];
    vrc_music_load_files((kDir + "/no_music_here").c_str(), 1, msg, sizeof(msg));  // output at 1 Hz
    ASSERT_TRUE(vrc_music_test_inject(0, track, 2, 2, 48001));  // step 48001 frames: position 1 after one
    vrc_music_on_command(0x9D);
    EXPECT_EQ(mix(2), (std::vector<int16_t>{100, 100, 300, 300}));
}

// Real files in a folder: lame encodes two songs, a third is not an MP3 and the fourth is missing.
// Each test has a folder of its own, since CTest runs the tests in parallel processes.
class MusicLoad : public testing::Test {
protected:
    void SetUp() override {
        folder_ = kDir + "/music_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string mk = "mkdir -p \"" + folder_ + "\"";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        Pcm stereo = mp3_make_signal(Signal::Bursts, 44100, 2, 1.0);
        Pcm mono = mp3_make_signal(Signal::Sine, 22050, 1, 1.0);
        ASSERT_TRUE(mp3_write_wav(folder_ + "/open.wav", stereo));
        ASSERT_TRUE(mp3_write_wav(folder_ + "/long.wav", mono));
        ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-b 128", folder_ + "/open.wav", folder_ + "/Open Throttle.mp3"));
        ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-m m -b 32 --resample 22.05", folder_ + "/long.wav",
                                 folder_ + "/Long Straight.mp3"));
        std::string text = "not an mp3 file at all";
        ASSERT_TRUE(mp3_write_file(folder_ + "/Quick Shift.mp3", std::vector<uint8_t>(text.begin(), text.end())));
        std::remove((folder_ + "/Gravel Lane.mp3").c_str());
    }
    void TearDown() override {
        vrc_music_load_progress = nullptr;
        vrc_music_unload();
    }

    std::string folder_;
};

std::vector<std::pair<int, float>> g_progress;

TEST_F(MusicLoad, LoadsWhatDecodesAndNamesTheRest) {
    g_progress.clear();
    vrc_music_load_progress = [](int track, float fraction) { g_progress.push_back({track, fraction}); };
    char msg[256];
    EXPECT_EQ(vrc_music_load_files(folder_.c_str(), 44100, msg, sizeof(msg)), 2);
    EXPECT_EQ(vrc_music_mask(), 0x5);
    EXPECT_STREQ(msg, "Original music used for: Quick Shift, Gravel Lane");
    // Each failure keeps its reason for the log.
    EXPECT_EQ(vrc_music_failure(0), nullptr);
    EXPECT_STREQ(vrc_music_failure(1), "no MPEG audio found in the file");
    EXPECT_STREQ(vrc_music_failure(3), "the file cannot be opened");
    EXPECT_EQ(vrc_music_failure(4), nullptr);

    // Progress comes per decoded block, in row order, ending at the whole file.
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.front().first, 0);
    EXPECT_EQ(g_progress.back().first, 2);
    float last = 1.0f;
    int row = 0;
    for (auto& p : g_progress) {
        EXPECT_TRUE(p.first == 0 || p.first == 2);
        if (p.first != row) {
            EXPECT_FLOAT_EQ(last, 1.0f);
            row = p.first;
            last = 0.0f;
        }
        EXPECT_GE(p.second, last);
        last = p.second;
    }
    EXPECT_FLOAT_EQ(last, 1.0f);

    // At the file's own rate the mix reproduces the decoded samples.
    Pcm decoded;
    ASSERT_TRUE(mp3_decode_ours(folder_ + "/Open Throttle.mp3", &decoded));
    vrc_music_set_volume(100);
    vrc_music_on_command(0x9D);
    std::vector<int16_t> out(decoded.samples.size(), 0);
    vrc_music_mix(out.data(), static_cast<int>(decoded.frames()));
    EXPECT_EQ(out, decoded.samples);

    // The mono track at half the output rate: each frame twice on both sides, halfway values between.
    ASSERT_TRUE(mp3_decode_ours(folder_ + "/Long Straight.mp3", &decoded));
    vrc_music_on_command(0x96);
    std::vector<int16_t> mono(8, 0);
    vrc_music_mix(mono.data(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(mono[2 * k], mono[2 * k + 1]);
    EXPECT_EQ(mono[0], decoded.samples[0]);
    EXPECT_EQ(mono[4], decoded.samples[1]);
    EXPECT_EQ(mono[2], static_cast<int16_t>((decoded.samples[0] + decoded.samples[1]) * 0.5f));

    // A start command for the undecodable song leaves no MP3 track playing.
    vrc_music_on_command(0x82);
    EXPECT_EQ(vrc_music_current_track(), -1);
}

TEST_F(MusicLoad, MessageBufferRules) {
    char small[10];
    EXPECT_EQ(vrc_music_load_files(folder_.c_str(), 48000, small, sizeof(small)), 2);
    EXPECT_STREQ(small, "Original ");

    char untouched[8];
    std::memset(untouched, 'x', sizeof(untouched));
    EXPECT_EQ(vrc_music_load_files(folder_.c_str(), 48000, untouched, 0), 2);
    EXPECT_EQ(std::string(untouched, 8), "xxxxxxxx");

    char msg[128];
    EXPECT_EQ(vrc_music_load_files((kDir + "/no_music_here").c_str(), 48000, msg, sizeof(msg)), 0);
    EXPECT_STREQ(msg, "Original music used for: Open Throttle, Quick Shift, Long Straight, Gravel Lane");
    EXPECT_EQ(vrc_music_mask(), 0);
}

TEST_F(MusicLoad, InvalidRateDropsEverything) {
    char msg[64];
    for (int rate : {0, -48000}) {
        ASSERT_EQ(vrc_music_load_files(folder_.c_str(), 48000, msg, sizeof(msg)), 2);
        vrc_music_on_command(0x9D);
        EXPECT_EQ(vrc_music_load_files(folder_.c_str(), rate, msg, sizeof(msg)), 0) << rate;
        EXPECT_STREQ(msg, "Invalid output sample rate");
        EXPECT_EQ(vrc_music_mask(), 0);
        EXPECT_EQ(vrc_music_current_track(), -1);
    }
}

TEST_F(MusicLoad, OverlongPathIsSkippedWithoutANote) {
    // A folder of 1,006 characters: "/Quick Shift.mp3" still fits in 1,023, "/Open Throttle.mp3" does not.
    std::string folder = folder_ + "/" + std::string(1006 - folder_.size() - 1, 'd');
    ASSERT_EQ(folder.size(), 1006u);
    char msg[64];
    EXPECT_EQ(vrc_music_load_files(folder.c_str(), 48000, msg, sizeof(msg)), 0);
    EXPECT_STREQ(msg, "Original music used for: Quick Shift, Gravel Lane");
    EXPECT_STREQ(vrc_music_failure(0), "the folder's path is too long");
}

TEST_F(MusicLoad, LongTrackGrowsItsBufferPastTheFirstMillionFrames) {
    std::string folder = folder_ + "/long";
    std::string mk = "mkdir -p \"" + folder + "\"";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    Pcm tone = mp3_make_signal(Signal::Sine, 48000, 1, 23.0);
    ASSERT_TRUE(mp3_write_wav(folder + "/gravel.wav", tone));
    ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-m m -b 64", folder + "/gravel.wav", folder + "/Gravel Lane.mp3"));
    Pcm decoded;
    ASSERT_TRUE(mp3_decode_ours(folder + "/Gravel Lane.mp3", &decoded));
    ASSERT_GT(decoded.frames(), 1048576u);  // the read after the first million frames grows the buffer
    g_progress.clear();
    vrc_music_load_progress = [](int track, float fraction) { g_progress.push_back({track, fraction}); };
    char msg[128];
    EXPECT_EQ(vrc_music_load_files(folder.c_str(), 48000, msg, sizeof(msg)), 1);
    EXPECT_EQ(vrc_music_mask(), 0x8);
    // One progress call per read of 65,536 frames, the last one short.
    EXPECT_EQ(g_progress.size(), decoded.frames() / 65536 + 1);
    vrc_music_set_volume(100);
    vrc_music_on_command(0x81);
    std::vector<int16_t> out(decoded.frames() * 2, 0);
    vrc_music_mix(out.data(), static_cast<int>(decoded.frames()));
    for (size_t i = 0; i < decoded.frames(); i += 997) {
        ASSERT_EQ(out[2 * i], decoded.samples[i]) << i;
        ASSERT_EQ(out[2 * i + 1], decoded.samples[i]) << i;
    }
    // Then it starts over without a gap.
    int16_t next[2] = {0, 0};
    vrc_music_mix(next, 1);
    EXPECT_EQ(next[0], decoded.samples[0]);
}

} // namespace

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
    // Each row keeps what became of its file, for the log.
    EXPECT_EQ(vrc_music_loaded(0).state, kMusicPlays);
    EXPECT_EQ(vrc_music_loaded(0).why, nullptr);
    EXPECT_EQ(vrc_music_loaded(1).state, kMusicRefused);
    EXPECT_STREQ(vrc_music_loaded(1).why, "is not MP3 audio");
    EXPECT_EQ(vrc_music_loaded(3).state, kMusicMissing);
    EXPECT_STREQ(vrc_music_loaded(3).why, "is not in the music folder");
    EXPECT_EQ(vrc_music_loaded(4).why, nullptr);

    // Progress comes as the files are read, in row order, ending at the whole file.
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
    EXPECT_EQ(vrc_music_loaded(0).state, kMusicRefused);
    EXPECT_STREQ(vrc_music_loaded(0).why, "is in too long a path");
    EXPECT_EQ(vrc_music_check_file(folder.c_str(), 0).state, kMusicRefused);
}

TEST_F(MusicLoad, LongTrackPlaysFromMemoryAndLoopsWithoutAGap) {
    std::string folder = folder_ + "/long";
    std::string mk = "mkdir -p \"" + folder + "\"";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    Pcm tone = mp3_make_signal(Signal::Sweep, 44100, 2, 23.0);
    ASSERT_TRUE(mp3_write_wav(folder + "/gravel.wav", tone));
    const std::string file = folder + "/Gravel Lane.mp3";
    ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-b 64 --resample 44.1", folder + "/gravel.wav", file));
    Pcm decoded;
    ASSERT_TRUE(mp3_decode_ours(file, &decoded));
    ASSERT_EQ(decoded.rate, 44100);
    const uint64_t file_bytes = mp3_read_file(file).size();
    g_progress.clear();
    vrc_music_load_progress = [](int track, float fraction) { g_progress.push_back({track, fraction}); };
    char msg[128];
    EXPECT_EQ(vrc_music_load_files(folder.c_str(), 44100, msg, sizeof(msg)), 1);
    EXPECT_EQ(vrc_music_mask(), 0x8);
    // Loading reads the file and keeps it as it is: 23 seconds decoded would take 4 MB.
    EXPECT_LE(vrc_music_test_bytes_held(), file_bytes + 65536);
    ASSERT_EQ(g_progress.size(), 1u);
    EXPECT_FLOAT_EQ(g_progress[0].second, 1.0f);

    // Mixed in blocks of a video frame's size, twice through and on: every sample as decoded, the
    // second time round as the first.
    vrc_music_set_volume(100);
    vrc_music_on_command(0x81);
    const size_t total = decoded.frames() * 2 + 5000;
    std::vector<int16_t> out(total * 2, 0);
    for (size_t done = 0; done < total; done += 735)
        vrc_music_mix(out.data() + 2 * done, static_cast<int>(std::min<size_t>(735, total - done)));
    for (size_t i = 0; i < total; ++i) {
        size_t f = i % decoded.frames();
        ASSERT_EQ(out[2 * i], decoded.samples[2 * f]) << i;
        ASSERT_EQ(out[2 * i + 1], decoded.samples[2 * f + 1]) << i;
    }
    // A start command begins again at frame 0.
    vrc_music_on_command(0x81);
    int16_t again[2] = {0, 0};
    vrc_music_mix(again, 1);
    EXPECT_EQ(again[0], decoded.samples[0]);
    EXPECT_EQ(again[1], decoded.samples[1]);
}

// What the launcher counts is what loading makes of the files: one check for both, on the files a
// player may put there by mistake.
TEST(MusicCheck, CountsWhatWillPlay) {
    const std::string base = kDir + "/check";
    std::string mk = "mkdir -p \"" + base + "\"";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    Pcm sound = mp3_make_signal(Signal::Bursts, 44100, 2, 1.0);
    ASSERT_TRUE(mp3_write_wav(base + "/sound.wav", sound));
    ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-b 128", base + "/sound.wav", base + "/sound.mp3"));
    const std::vector<uint8_t> mp3 = mp3_read_file(base + "/sound.mp3");
    const std::vector<uint8_t> wav = mp3_read_file(base + "/sound.wav");
    const std::vector<Mp3FrameRef> frames = mp3_scan_frames(mp3);
    ASSERT_GT(frames.size(), 3u);
    std::vector<uint8_t> garbage(20000);
    uint32_t seed = 5;
    for (uint8_t& g : garbage) g = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    auto head = [&](size_t n) { return std::vector<uint8_t>(mp3.begin(), mp3.begin() + static_cast<long>(n)); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // the file's contents
        int kind;                    // 0 a file, 1 a folder of that name, 2 nothing
        int state;
        const char* why;
    };
    const Case cases[] = {
        {"mp3", mp3, 0, kMusicPlays, nullptr},
        {"mp3 cut after its first audio frame", head(frames[2].offset), 0, kMusicPlays, nullptr},
        {"mp3 cut inside its first audio frame", head(frames[1].offset + 100), 0, kMusicRefused,
         "is too short to play"},
        {"mp3 cut inside its tag frame", head(200), 0, kMusicRefused, "is not MP3 audio"},
        {"empty", {}, 0, kMusicRefused, "is empty"},
        {"garbage", garbage, 0, kMusicRefused, "is not MP3 audio"},
        {"wav", wav, 0, kMusicRefused, "is not MP3 audio"},
        {"folder", {}, 1, kMusicRefused, "is a folder"},
        {"absent", {}, 2, kMusicMissing, "is not in the music folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = base + "/case" + std::to_string(n++);
        const std::string file = folder + "/Open Throttle.mp3";
        mk = "rm -rf \"" + folder + "\" && mkdir -p \"" + folder + "\"";
        ASSERT_EQ(std::system(mk.c_str()), 0);
        if (c.kind == 0) {
            ASSERT_TRUE(mp3_write_file(file, c.bytes));
        } else if (c.kind == 1) {
            ASSERT_EQ(std::system(("mkdir \"" + file + "\"").c_str()), 0);
        }
        MusicFileCheck check = vrc_music_check_file(folder.c_str(), 0);
        EXPECT_EQ(check.state, c.state);
        EXPECT_STREQ(check.why, c.why);
        char msg[128];
        const bool plays = c.state == kMusicPlays;
        EXPECT_EQ(vrc_music_load_files(folder.c_str(), 48000, msg, sizeof(msg)), plays ? 1 : 0);
        EXPECT_EQ(vrc_music_mask(), plays ? 1 : 0);
        EXPECT_EQ(vrc_music_loaded(0).state, check.state);
        EXPECT_STREQ(vrc_music_loaded(0).why, check.why);
    }
    vrc_music_unload();
}

// Holes past the end of a file read as zeros: a file of any length without writing it.
bool write_with_hole(const std::string& path, const std::vector<uint8_t>& before, uint64_t hole,
                     const std::vector<uint8_t>& after) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(before.data(), 1, before.size(), f) == before.size() &&
              fseeko(f, static_cast<off_t>(before.size() + hole), SEEK_SET) == 0 &&
              std::fwrite(after.data(), 1, after.size(), f) == after.size();
    return std::fclose(f) == 0 && ok;
}

TEST(MusicCheck, WhatATrackMayTakeIsBounded) {
    const std::string folder = kDir + "/bounded";
    std::string mk = "rm -rf \"" + folder + "\" && mkdir -p \"" + folder + "\"";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    Pcm sound = mp3_make_signal(Signal::Sine, 22050, 1, 2.0);
    ASSERT_TRUE(mp3_write_wav(folder + "/sound.wav", sound));
    ASSERT_TRUE(mp3_run_lame(VRC_LAME, "-m m -b 32 --resample 22.05", folder + "/sound.wav", folder + "/sound.mp3"));
    const std::vector<uint8_t> mp3 = mp3_read_file(folder + "/sound.mp3");
    Pcm decoded;
    ASSERT_TRUE(mp3_decode_ours(folder + "/sound.mp3", &decoded));
    const uint64_t limit = 64ull << 20;

    // 80 MB: the sound and a long tail. The track keeps its first 64 MB and plays from the start.
    ASSERT_TRUE(write_with_hole(folder + "/Open Throttle.mp3", mp3, 80ull << 20, {0}));
    // A tag of 70 MB before the sound: nothing to play within the first 64 MB.
    std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    const uint32_t tag_size = 70u << 20;
    for (int i = 0; i < 4; ++i) tag[6 + i] = static_cast<uint8_t>((tag_size >> (21 - 7 * i)) & 0x7F);
    ASSERT_TRUE(write_with_hole(folder + "/Quick Shift.mp3", tag, tag_size, mp3));

    MusicFileCheck cut = vrc_music_check_file(folder.c_str(), 0);
    EXPECT_EQ(cut.state, kMusicCut);
    EXPECT_STREQ(cut.why, "plays its first 64 MB");
    MusicFileCheck beyond = vrc_music_check_file(folder.c_str(), 1);
    EXPECT_EQ(beyond.state, kMusicRefused);
    EXPECT_STREQ(beyond.why, "has no audio before 64 MB");

    char msg[128];
    EXPECT_EQ(vrc_music_load_files(folder.c_str(), 22050, msg, sizeof(msg)), 1);
    EXPECT_EQ(vrc_music_mask(), 0x1);
    EXPECT_EQ(vrc_music_loaded(0).state, kMusicCut);
    EXPECT_EQ(vrc_music_loaded(1).state, kMusicRefused);
    EXPECT_LE(vrc_music_test_bytes_held(), limit + 65536);
    vrc_music_set_volume(100);
    vrc_music_on_command(0x9D);
    std::vector<int16_t> out(2000 * 2, 0);
    vrc_music_mix(out.data(), 2000);
    for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(out[2 * i], decoded.samples[i]) << i;
    vrc_music_unload();
}

} // namespace

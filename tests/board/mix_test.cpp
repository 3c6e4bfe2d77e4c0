// vrc_audio: the frame's chip samples stretched over the requested output frames, the two levels,
// saturation, and Original Mode's muting and preview with the soundtrack and the console sound.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board.h"
#include "music.h"
#include "music_seam.h"
#include "nd_double.h"
#include "original.h"
#include "sound.h"
#include "sound_support.h"

namespace {

// Output frames pack two signed 16-bit samples into one word, with left in the low half and right
// in the high half; for example 0xFFFF0001 reads as left 1 and right -1.
int16_t left_of(uint32_t frame) { return static_cast<int16_t>(frame & 0xFFFF); }
int16_t right_of(uint32_t frame) { return static_cast<int16_t>(frame >> 16); }

// Fills one chip's buffers: element 0 and `count` samples following a sawtooth with large steps.
void fill_chip(float* l, float* r, int* n, int count, float base) {
    // The loop runs count + 1 times because element 0 holds the sample carried over from the
    // previous frame and elements 1..count hold the new ones. With base 0.25, element 96 is 0.298
    // and element 97 drops back to 0.25.
    for (int i = 0; i <= count; ++i) {
        l[i] = base + 0.0005f * static_cast<float>(i % 97);
        r[i] = -l[i];
    }
    *n = count;
}

// Only the carried element 0 is zeroed and the count set to 0, so a cleared chip adds nothing to
// the mix.
void clear_chip(float* l, float* r, int* n) {
    l[0] = 0.0f;
    r[0] = 0.0f;
    *n = 0;
}

// What a mixed value becomes, from the weights' nominal values (0.3 for the YM2151, 0.7 for the
// PCM chip at full levels); the exact single-precision result may differ by one.
int nominal(double value) {
    // The value is scaled by 32767, clamped to the int16 range and truncated toward zero. For
    // example, 0.5 becomes 16383 and -1.0001 becomes -32770.3, which is clamped to -32768.
    return static_cast<int>(std::trunc(std::fmin(std::fmax(value * 32767.0, -32768.0), 32767.0)));
}

class MixTest : public SoundTest {
protected:
    std::vector<uint32_t> mix(int n) {
        // The guard fill means any frame vrc_audio leaves unwritten fails the comparisons instead
        // of passing on zeros.
        std::vector<uint32_t> out(static_cast<size_t>(n), 0xDEADBEEF);
        vrc_audio(out.data(), n);
        return out;
    }
    // Starts an arranged track whose every sample is `level` (mono).
    static void play_track(int16_t level) {
        // 4800 mono samples at 48000 Hz give a tenth of a second of one constant level.
        const std::vector<int16_t> pcm(4800, level);
        ASSERT_TRUE(vrc_music_test_inject(0, pcm.data(), pcm.size(), 1, 48000));
        vrc_music_on_command(vrc_music_tracks[0].command);
        ASSERT_EQ(vrc_music_current_track(), 0);
    }
};

// When the output frame count equals a chip's sample count, output frame i carries sample i + 1,
// because element 0 is the carried sample.
TEST_F(MixTest, OutputFrameCountEqualToAChipsCountGivesItsSamplesExactly) {
    struct Case {
        const char* chip;
        float* l;
        float* r;
        int* n;
        int count;
        double weight;
    };
    const Case cases[] = {{"YM2151", ym_l, ym_r, &ym_n, 1041, 0.3}, {"PCM", pc_l, pc_r, &pc_n, 520, 0.7},
                          {"PCM, short frame", pc_l, pc_r, &pc_n, 7, 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        // Both chips are cleared in every case so samples left by the previous case cannot leak
        // into this one.
        clear_chip(ym_l, ym_r, &ym_n);
        clear_chip(pc_l, pc_r, &pc_n);
        fill_chip(c.l, c.r, c.n, c.count, 0.25f);
        const std::vector<uint32_t> out = mix(c.count);
        for (int i = 0; i < c.count; ++i) {
            // A tolerance of 1 covers the single-precision rounding that nominal does not model.
            ASSERT_NEAR(left_of(out[i]), nominal(c.l[i + 1] * c.weight), 1) << i;
            ASSERT_NEAR(right_of(out[i]), nominal(c.r[i + 1] * c.weight), 1) << i;
        }
    }
}

// The two chips have different counts here (1040 and 521), yet a single output frame still lands
// on the last sample of each.
TEST_F(MixTest, OneOutputFrameIsEachChipsLastSample) {
    fill_chip(ym_l, ym_r, &ym_n, 1040, 0.1f);
    fill_chip(pc_l, pc_r, &pc_n, 521, 0.2f);
    const std::vector<uint32_t> out = mix(1);
    EXPECT_NEAR(left_of(out[0]), nominal(ym_l[1040] * 0.3 + pc_l[521] * 0.7), 1);
    EXPECT_NEAR(right_of(out[0]), nominal(ym_r[1040] * 0.3 + pc_r[521] * 0.7), 1);
}

TEST_F(MixTest, OutputFramesBetweenSamplesAreInterpolatedFromTheCarriedSampleOn) {
    clear_chip(ym_l, ym_r, &ym_n);
    const float samples[] = {0.0f, 0.4f, -0.4f, 0.2f};  // element 0 from the previous frame
    for (int i = 0; i < 4; ++i) pc_l[i] = pc_r[i] = samples[i];
    pc_n = 3;
    // Six frames over three samples step half a sample each, landing at positions 0.5, 1, 1.5, 2,
    // 2.5 and 3. Position 0.5 lies midway between 0.0 and 0.4, giving 0.2, and position 2.5 lies
    // midway between -0.4 and 0.2, giving -0.1.
    const std::vector<uint32_t> out = mix(6);  // half a sample per output frame
    const double expected[] = {0.2, 0.4, 0.0, -0.4, -0.1, 0.2};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(left_of(out[i]), nominal(expected[i] * 0.7), 1) << i;
    // The buffers are mixed again unchanged, so samples[0] is still the carried value. The step is
    // 3/4, and the first frame is 0.4 × 0.75 = 0.3.
    const std::vector<uint32_t> stretched = mix(4);  // three samples over four frames
    const double at[] = {0.75, 1.5, 2.25, 3.0};
    for (int i = 0; i < 4; ++i) {
        const int k = static_cast<int>(at[i]);
        // A position of exactly 3.0 takes the last sample directly, so samples[4] is never read.
        const double v = k < 3 ? samples[k] + (samples[k + 1] - samples[k]) * (at[i] - k) : samples[3];
        EXPECT_NEAR(left_of(stretched[i]), nominal(v * 0.7), 1) << i;
    }
}

TEST_F(MixTest, AFrameWithoutSamplesHoldsTheCarriedSample) {
    ym_l[0] = 0.5f;
    ym_r[0] = -0.5f;
    ym_n = 0;
    pc_l[0] = 0.25f;
    pc_r[0] = 0.0f;
    pc_n = 0;
    // With both counts at 0, all 800 frames hold the carried values. Left is 0.5 × 0.3 + 0.25 ×
    // 0.7 = 0.325, which gives 10649; right is -0.15, which truncates toward zero to -4915.
    for (uint32_t frame : mix(800)) {
        ASSERT_NEAR(left_of(frame), nominal(0.5 * 0.3 + 0.25 * 0.7), 1);
        ASSERT_NEAR(right_of(frame), nominal(-0.5 * 0.3), 1);
    }
}

TEST_F(MixTest, MixedValuesSaturate) {
    const struct {
        float sample;  // on both chips, which together weigh exactly 1 at full levels
        int16_t expect;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.0001f, -32768}, {-3.0f, -32768},
                 {0.5f, 16383}, {-0.5f, -16383}};
    for (const auto& c : cases) {
        // The carried element and both new samples are all equal, so interpolating across the
        // three frames gives the same value everywhere.
        for (int i = 0; i <= 2; ++i) {
            ym_l[i] = ym_r[i] = pc_l[i] = c.sample;
        }
        for (int i = 0; i <= 2; ++i) pc_r[i] = -c.sample;
        ym_n = pc_n = 2;
        const std::vector<uint32_t> out = mix(3);
        // These checks are exact, so saturation and truncation must match nominal with no rounding
        // slack.
        for (uint32_t frame : out) EXPECT_EQ(left_of(frame), c.expect) << c.sample;
        // The right side: the YM2151 at sample x 0.3 and the PCM chip at -sample x 0.7.
        EXPECT_NEAR(right_of(out[0]), nominal(c.sample * 0.3 - c.sample * 0.7), 1) << c.sample;
    }
}

// Without a track, the FM weight is 0.3 × music / 10 and the PCM weight is 0.7 × effects / 10, so
// levels 10/4 give a PCM weight of 0.28. While a track plays, the FM weight uses the effects level
// instead, so 3/6 gives 0.18 and 0.42.
TEST_F(MixTest, LevelsWeighEachChipAndTheFmFollowsTheEffectsWhileATrackPlays) {
    fill_chip(ym_l, ym_r, &ym_n, 10, 0.3f);
    fill_chip(pc_l, pc_r, &pc_n, 10, 0.1f);
    const struct {
        int music, effects;
        bool track;
        double fm, pcm;  // expected weights
    } cases[] = {
        {10, 10, false, 0.3, 0.7}, {0, 10, false, 0.0, 0.7}, {5, 10, false, 0.15, 0.7}, {10, 0, false, 0.3, 0.0},
        {10, 4, false, 0.3, 0.28}, {0, 10, true, 0.3, 0.7},  {10, 0, true, 0.0, 0.0},   {3, 6, true, 0.18, 0.42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.music << "/" << c.effects << (c.track ? " track" : ""));
        vrc_set_sound_levels(c.music, c.effects);
        if (c.track) play_track(0);  // a silent track: only the weights change
        else vrc_music_stop();
        const std::vector<uint32_t> out = mix(10);
        for (int i = 0; i < 10; ++i)
            ASSERT_NEAR(left_of(out[i]), nominal(ym_l[i + 1] * c.fm + pc_l[i + 1] * c.pcm), 1) << i;
    }
}

TEST_F(MixTest, DebugSwitchDropsOneChip) {
    fill_chip(ym_l, ym_r, &ym_n, 10, 0.3f);
    fill_chip(pc_l, pc_r, &pc_n, 10, 0.1f);
    const struct {
        int mode;
        double fm, pcm;
    } cases[] = {{0, 0.3, 0.7}, {1, 0.3, 0.0}, {2, 0.0, 0.7}};
    for (const auto& c : cases) {
        vrc_debug_mix = c.mode;
        const std::vector<uint32_t> out = mix(10);
        for (int i = 0; i < 10; ++i)
            ASSERT_NEAR(left_of(out[i]), nominal(ym_l[i + 1] * c.fm + pc_l[i + 1] * c.pcm), 1) << c.mode;
    }
}

TEST_F(MixTest, NoOutputFramesWriteNothing) {
    fill_chip(ym_l, ym_r, &ym_n, 10, 0.3f);
    nd_enabled = 1;
    // A zero or negative frame count must also skip the console driver and the preview query, even
    // with Original Mode on.
    for (int n : {0, -5}) {
        uint32_t guard = 0xDEADBEEF;
        vrc_audio(&guard, n);
        EXPECT_EQ(guard, 0xDEADBEEFu);
    }
    EXPECT_EQ(console_calls.calls, 0);
    EXPECT_EQ(nd_script.preview_calls, 0);
}

// The chips give `kChips` on both sides; a playing track adds `music` (measured once); the console
// driver double adds kConsoleMark.
struct ModeRow {
    int enabled;
    int mode;
    int mute;
    int preview;
    bool chips;
    bool mp3;
    bool console;
};

TEST_F(MixTest, ModeMuteAndPreviewDecideWhatIsHeard) {
    // The rows show that in mode 0 the chips and track play, and in mode 1 the console replaces
    // the track. Mute silences everything except the console in mode 2, and a preview of 1 or 2
    // brings back the chips or the track. With the mode off, mute is ignored and only the audio
    // mode applies.
    const ModeRow rows[] = {
        // Original Mode on: the eleven outcomes.
        {1, 0, 0, 0, true, true, false},   {1, 0, 0, 2, true, true, false},  {1, 0, 1, 0, false, false, false},
        {1, 0, 1, 1, true, false, false},  {1, 0, 1, 2, false, true, false}, {1, 1, 0, 1, true, false, true},
        {1, 1, 1, 0, false, false, false}, {1, 1, 1, 2, false, false, false}, {1, 1, 1, 1, true, false, false},
        {1, 2, 0, 0, true, true, true},    {1, 2, 1, 0, false, false, true}, {1, 2, 1, 1, true, false, true},
        {1, 2, 1, 2, false, true, true},
        // Original Mode off: its mute and preview answers are never asked for.
        {0, 0, 1, 1, true, true, false},   {0, 1, 1, 2, true, false, true},  {0, 2, 1, 1, true, true, true},
    };
    play_track(1000);
    std::vector<uint32_t> music(8, 0);
    // Mixing the track alone into interleaved int16 pairs measures its contribution once, so each
    // row can add it to the expected value.
    vrc_music_mix(reinterpret_cast<int16_t*>(music.data()), 8);
    const int mp3 = left_of(music[0]);
    ASSERT_GT(mp3, 0);
    ASSERT_EQ(right_of(music[0]), mp3);

    // Every element is 0.125, so interpolation cannot change the value. The full weights sum to 1,
    // giving nominal(0.125) = 4095.
    for (int i = 0; i <= 8; ++i) ym_l[i] = ym_r[i] = pc_l[i] = pc_r[i] = 0.125f;
    ym_n = pc_n = 8;
    const int chips = nominal(0.125);
    for (const ModeRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "enabled " << r.enabled << " mode " << r.mode << " mute " << r.mute
                                        << " preview " << r.preview);
        nd_enabled = r.enabled;
        nd_script.audio_mode = r.mode;
        nd_script.mute = r.mute;
        nd_script.preview = r.preview;
        nd_script.mute_calls = nd_script.preview_calls = 0;
        console_calls = ConsoleCalls{};
        const std::vector<uint32_t> out = mix(8);
        const int expect = (r.chips ? chips : 0) + (r.mp3 ? mp3 : 0) + (r.console ? kConsoleMark : 0);
        for (uint32_t frame : out) {
            // Only the chip mix can be off by one; the track and the console mark must add
            // exactly.
            ASSERT_NEAR(left_of(frame), expect, r.chips ? 1 : 0);
            ASSERT_NEAR(right_of(frame), expect, r.chips ? 1 : 0);
        }
        EXPECT_EQ(console_calls.calls, r.console ? 1 : 0);
        if (r.console) {
            EXPECT_EQ(console_calls.n, 8);
            EXPECT_EQ(console_calls.rate, 48000);
            EXPECT_EQ(console_calls.level, 100);
        }
        // Preview and mute are each asked once per mix while the mode is on, and never while it is
        // off.
        EXPECT_EQ(nd_script.preview_calls, r.enabled);
        EXPECT_EQ(nd_script.mute_calls, r.enabled);
    }
}

TEST_F(MixTest, ConsoleSoundGetsTheMusicLevel) {
    nd_script.audio_mode = 2;
    for (int level : {0, 3, 10}) {
        vrc_set_sound_levels(level, 10);
        mix(4);
        // The console receives the music level scaled to a percentage, so levels 0, 3 and 10 give
        // 0, 30 and 100.
        EXPECT_EQ(console_calls.level, level * 10);
    }
}

}  // namespace

// Our decoder against libmpg123 on files that lame encodes at test time, across MPEG versions, rates,
// channel modes and bitrate modes.
#include "mp3_tool_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace {

struct RefCase {
    const char* name;
    Signal signal;
    int rate;
    int channels;
    const char* lame_args;
    int tweak;  // bits of kIntensity and kMixed: changes made to the stream after encoding
};

// Names the case in test listings (the default would print its bytes, pointers included).
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

constexpr int kIntensity = 1;
constexpr int kMixed = 2;

const RefCase kCases[] = {
    {"mpeg1_44k_joint_cbr128_sine", Signal::Sine, 44100, 2, "-m j -b 128", 0},
    {"mpeg1_44k_stereo_cbr320_noise", Signal::Noise, 44100, 2, "-m s -b 320", 0},
    {"mpeg1_44k_forced_ms_cbr96_bursts", Signal::Bursts, 44100, 2, "-m f -b 96", 0},
    {"mpeg1_48k_joint_vbr0_bursts", Signal::Bursts, 48000, 2, "-V 0", 0},
    {"mpeg1_48k_joint_vbr6_sweep", Signal::Sweep, 48000, 2, "-V 6", 0},
    {"mpeg1_32k_mono_cbr32_sweep", Signal::Sweep, 32000, 1, "-m m -b 32", 0},
    {"mpeg1_32k_stereo_cbr64_noise", Signal::Noise, 32000, 2, "-m s -b 64", 0},
    {"mpeg2_22k_joint_cbr64_sine", Signal::Sine, 22050, 2, "-m j -b 64", 0},
    {"mpeg2_22k_forced_ms_cbr48_bursts", Signal::Bursts, 22050, 2, "-m f -b 48", 0},
    {"mpeg2_24k_joint_vbr2_bursts", Signal::Bursts, 24000, 2, "-V 2", 0},
    {"mpeg2_16k_mono_cbr24_noise", Signal::Noise, 16000, 1, "-m m -b 24", 0},
    {"mpeg2_16k_stereo_cbr160_sweep", Signal::Sweep, 16000, 2, "-m s -b 160", 0},
    {"mpeg25_11k_joint_cbr32_sweep", Signal::Sweep, 11025, 2, "-m j -b 32", 0},
    {"mpeg25_12k_mono_vbr4_bursts", Signal::Bursts, 12000, 1, "-V 4", 0},
    {"mpeg25_8k_mono_cbr8_bursts", Signal::Bursts, 8000, 1, "-m m -b 8", 0},
    {"mpeg25_8k_forced_ms_vbr0_noise", Signal::Noise, 8000, 2, "-m f -V 0", 0},
    {"mpeg1_44k_crc_cbr128_bursts", Signal::Bursts, 44100, 2, "-p -b 128", 0},
    {"mpeg1_44k_dual_cbr192_sine", Signal::Sine, 44100, 2, "-m d -b 192", 0},
    {"mpeg2_22k_dual_crc_cbr64_sweep", Signal::Sweep, 22050, 2, "-m d -p -b 64", 0},
    {"mpeg1_44k_intensity_ms_cbr128_bursts", Signal::Bursts, 44100, 2, "-m f -b 128", kIntensity},
    {"mpeg1_48k_intensity_joint_vbr2_sweep", Signal::Sweep, 48000, 2, "-m j -V 2", kIntensity},
    {"mpeg1_32k_intensity_only_cbr320_noise", Signal::Noise, 32000, 2, "-m s -b 320", kIntensity},
    {"mpeg2_22k_intensity_ms_cbr48_bursts", Signal::Bursts, 22050, 2, "-m f -b 48", kIntensity},
    {"mpeg1_48k_mixed_blocks_vbr0_pings", Signal::Pings, 48000, 2, "-V 0", kMixed},
    {"mpeg1_48k_mixed_blocks_joint_cbr128_pings", Signal::Pings, 48000, 2, "-m j -b 128", kMixed},
    {"mpeg1_44k_mixed_intensity_vbr4_pings", Signal::Pings, 44100, 2, "-V 4", kMixed | kIntensity},
};

// lame writes no intensity stereo. In MPEG-1 the flag changes no side information, so setting it in a
// finished stream turns the right channel's upper bands into intensity positions that both decoders
// must interpret alike (short blocks included: lame starts and ends with them). In MPEG-2 it also
// changes how the right channel's scale factors are read: the sound is no longer the encoder's, but the
// stream is still a valid intensity-stereo stream.
void switch_on_intensity(const std::string& path) {
    std::vector<uint8_t> bytes = mp3_read_file(path);
    std::vector<Mp3FrameRef> frames = mp3_scan_frames(bytes);
    for (size_t i = 1; i < frames.size(); ++i) {
        uint8_t* mode = &bytes[frames[i].offset + 3];
        if (frames[i].channels == 2) *mode = static_cast<uint8_t>((*mode & 0x2F) | 0x50);
    }
    mp3_write_file(path, bytes);
}

uint32_t get_bits(const uint8_t* p, size_t bit, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

// lame writes no mixed blocks either. In MPEG-1 a short-block granule whose first scale factor length is
// zero reads the same bits and Huffman regions as a mixed block, so its mixed flag can be set: the lowest
// two subbands then go through the long-block path. Returns the granules changed.
int switch_on_mixed_blocks(const std::string& path) {
    std::vector<uint8_t> bytes = mp3_read_file(path);
    std::vector<Mp3FrameRef> frames = mp3_scan_frames(bytes);
    int changed = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (!frames[i].mpeg1) continue;
        uint8_t* side = &bytes[frames[i].offset + 4];
        int nch = frames[i].channels;
        size_t bit = 9 + (nch == 1 ? 5 : 3) + 4 * static_cast<size_t>(nch);
        for (int granule = 0; granule < 2 * nch; ++granule, bit += 59) {
            size_t switching = bit + 33;
            bool short_blocks = get_bits(side, switching, 1) == 1 && get_bits(side, switching + 1, 2) == 2;
            if (short_blocks && get_bits(side, bit + 29, 4) < 4) {
                side[(switching + 3) >> 3] |= static_cast<uint8_t>(0x80 >> ((switching + 3) & 7));
                ++changed;
            }
        }
    }
    mp3_write_file(path, bytes);
    return changed;
}

class Mp3Reference : public testing::TestWithParam<RefCase> {};

TEST_P(Mp3Reference, MatchesLibmpg123) {
    const RefCase& c = GetParam();
    std::string base = std::string(VRC_MP3_TEST_DIR) + "/" + c.name;
    Pcm source = mp3_make_signal(c.signal, c.rate, c.channels, 1.5);
    ASSERT_TRUE(mp3_write_wav(base + ".wav", source));
    // The resample option pins the output rate, which lame would otherwise lower at small bitrates.
    char resample[32];
    std::snprintf(resample, sizeof(resample), " --resample %g", c.rate / 1000.0);
    ASSERT_TRUE(mp3_run_lame(VRC_LAME, std::string(c.lame_args) + resample, base + ".wav", base + ".mp3"));

    if (c.tweak & kMixed) {
        ASSERT_GT(switch_on_mixed_blocks(base + ".mp3"), 0);
    }
    if (c.tweak & kIntensity) switch_on_intensity(base + ".mp3");

    Pcm ours, ref;
    ASSERT_TRUE(mp3_decode_ours(base + ".mp3", &ours));
    ASSERT_TRUE(mp3_decode_reference(base + ".mp3", &ref));
    EXPECT_EQ(ref.rate, c.rate);
    EXPECT_EQ(ours.rate, ref.rate);
    EXPECT_EQ(ours.channels, ref.channels);
    EXPECT_EQ(ours.frames(), ref.frames());
    EXPECT_GT(ours.frames(), static_cast<size_t>(c.rate));
    double snr = mp3_snr_db(ref.samples, ours.samples);
    std::printf("%s: %zu frames (libmpg123 %zu), SNR %.1f dB\n", c.name, ours.frames(), ref.frames(), snr);
    RecordProperty("snr_db", static_cast<int>(snr));
    EXPECT_GE(snr, 80.0);
}

INSTANTIATE_TEST_SUITE_P(Files, Mp3Reference, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RefCase>& info) { return std::string(info.param.name); });

} // namespace

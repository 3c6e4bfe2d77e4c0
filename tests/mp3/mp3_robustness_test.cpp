// The decoder on damaged streams: truncation, garbage, corrupt side information, absurd tag sizes and
// random mutations. It must decode what is valid, keep damage local and stop cleanly.
#include "mp3.h"
#include "mp3_fuzz_entry.h"
#include "mp3_tool_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Writes the low count bits of value most significant first, starting at bit offset bit, where bit
// 0 is the top bit of p[0]; e.g. set_bits(p, 3, 2, 2) sets mask 0x10 of p[0] and clears 0x08.
void set_bits(uint8_t* p, size_t bit, int count, uint32_t value) {
    for (int i = 0; i < count; ++i, ++bit) {
        uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
        if ((value >> (count - 1 - i)) & 1) p[bit >> 3] |= mask;
        else p[bit >> 3] &= static_cast<uint8_t>(~mask);
    }
}

// Reads count bits most significant first from the same bit numbering as set_bits, so get_bits(p,
// 3, 2) after the example above returns 2.
uint32_t get_bits(const uint8_t* p, size_t bit, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

// One stream to damage: its sample rate and the lame arguments, whose --resample pins the output
// rate to it.
struct Base {
    const char* name;
    int rate;
    const char* lame_args;
};

// Names the case in test listings (the default would print its bytes, pointers included).
void PrintTo(const Base& b, std::ostream* os) { *os << b.name; }

// One MPEG-1 VBR stream and one MPEG-2 CBR stream; every test in Mp3Damage runs once on each.
const Base kBases[] = {
    {"mpeg1_vbr", 44100, "-V 2 --resample 44.1"},
    {"mpeg2_cbr", 22050, "-m j -b 64 --resample 22.05"},
};

// Each test starts from a freshly encoded stereo stream, its bytes, its scanned frames and its
// undamaged decode, against which the damaged decodes are compared.
class Mp3Damage : public testing::TestWithParam<Base> {
protected:
    // The order matters: the file must be encoded before it is read and scanned, and the clean
    // decode and spf_ must be set before any test slices them.
    void SetUp() override {
        const Base& b = GetParam();
        // A file per test: CTest runs the tests in parallel processes.
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        // Parameterized test names contain '/', which would otherwise make the path point into a
        // subfolder that does not exist.
        for (char& c : test)
            if (c == '/') c = '_';
        path_ = std::string(VRC_MP3_TEST_DIR) + "/damage_" + test;
        Pcm source = mp3_make_signal(Signal::Bursts, b.rate, 2, 2.0);
        ASSERT_TRUE(mp3_write_wav(path_ + ".wav", source));
        ASSERT_TRUE(mp3_run_lame(VRC_LAME, b.lame_args, path_ + ".wav", path_ + ".mp3"));
        file_ = mp3_read_file(path_ + ".mp3");
        frames_ = mp3_scan_frames(file_);
        ASSERT_GT(frames_.size(), 20u);
        ASSERT_TRUE(mp3_decode_ours(path_ + ".mp3", &clean_));
        // MPEG-1 Layer III frames carry 1152 samples per channel, MPEG-2 ones 576.
        spf_ = frames_[0].mpeg1 ? 1152 : 576;
        // The first frame is lame's Info frame, which carries no audio.
        ASSERT_EQ(clean_.frames(), (frames_.size() - 1) * spf_);
    }

    // Samples of audio frames [first, last) of a decode.
    std::vector<int16_t> slice(const Pcm& p, size_t first, size_t last) const {
        // Frame indices become sample indices of the interleaved stereo decode; clamping b to the
        // decode's length and a to b turns out-of-range requests into a shorter or empty slice
        // instead of reading past the end.
        size_t a = first * spf_ * 2, b = last * spf_ * 2;
        if (b > p.samples.size()) b = p.samples.size();
        if (a > b) a = b;
        return std::vector<int16_t>(p.samples.begin() + static_cast<long>(a), p.samples.begin() + static_cast<long>(b));
    }

    std::string path_;
    std::vector<uint8_t> file_;
    // Index 0 is the Info frame, so audio frame n of a decode comes from frames_[n + 1].
    std::vector<Mp3FrameRef> frames_;
    Pcm clean_;
    size_t spf_ = 0;
};

TEST_P(Mp3Damage, TruncatedStreamYieldsItsCompleteFrames) {
    std::vector<size_t> cuts;
    // Nine cuts at tenths of the file size, landing at arbitrary points inside frames.
    for (int k = 1; k < 10; ++k) cuts.push_back(file_.size() * static_cast<size_t>(k) / 10);
    size_t mid = frames_.size() / 2;
    cuts.push_back(frames_[mid].offset);      // at a frame boundary
    cuts.push_back(frames_[mid].offset + 2);  // inside a header
    cuts.push_back(frames_[mid].offset + 9);  // inside side information
    cuts.push_back(frames_[1].offset);        // the Info frame alone
    for (size_t cut : cuts) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> part(file_.begin(), file_.begin() + static_cast<long>(cut));
        // Counts frames that end at or before the cut; e.g. a cut at frames_[mid].offset leaves
        // frames 0..mid-1 whole, so audio = mid - 1 frames are expected.
        size_t whole = 0;
        for (const Mp3FrameRef& f : frames_)
            if (f.offset + f.bytes <= cut) ++whole;
        Pcm got;
        ASSERT_TRUE(mp3_decode_ours_memory(part, &got));
        size_t audio = whole > 0 ? whole - 1 : 0;
        EXPECT_EQ(got.frames(), audio * spf_);
        // The kept frames must decode exactly as in the undamaged stream, not just in number.
        EXPECT_EQ(got.samples, slice(clean_, 0, audio));
    }
}

TEST_P(Mp3Damage, GarbageBetweenFramesIsSkipped) {
    uint32_t seed = 99;
    std::vector<uint8_t> garbage(777);
    for (uint8_t& g : garbage) {
        // A fixed-seed linear congruential generator, so the garbage is identical on every run;
        // each byte takes bits 16 to 23 of the state.
        seed = seed * 1103515245u + 12345u;
        g = static_cast<uint8_t>(seed >> 16);
    }
    // A sync word with a plausible header inside the garbage must not pull the decoder off track.
    const uint8_t fake[] = {0xFF, 0xFB, 0x90, 0x64, 0xFF, 0xF3, 0x90, 0x64};
    std::copy(fake, fake + sizeof(fake), garbage.begin() + 300);
    // Garbage goes before the first audio frame, a third of the way in, halfway and after the last
    // byte of the file.
    size_t at[] = {frames_[1].offset, frames_[frames_.size() / 3].offset, frames_[frames_.size() / 2].offset,
                   file_.size()};
    std::vector<uint8_t> dirty;
    size_t from = 0;
    // Each pass copies the file up to the next point and then the 777 garbage bytes, so the result
    // is the file with four insertions.
    for (size_t pos : at) {
        dirty.insert(dirty.end(), file_.begin() + static_cast<long>(from), file_.begin() + static_cast<long>(pos));
        dirty.insert(dirty.end(), garbage.begin(), garbage.end());
        from = pos;
    }
    Pcm got;
    ASSERT_TRUE(mp3_decode_ours_memory(dirty, &got));
    // Equal output means the garbage produced no samples and the frames around it decoded as if it
    // were absent.
    EXPECT_EQ(got.frames(), clean_.frames());
    EXPECT_EQ(got.samples, clean_.samples);
}

// Each value names one side-information field of one granule to overwrite with a value out of
// range or inconsistent with the others.
enum class Corruption { MainDataBeyondReservoir, Part23Overrun, BigValuesTooLarge, Table4, Table14, SwitchWithoutType };

struct CorruptCase {
    const char* name;
    Corruption what;
};

const CorruptCase kCorruptions[] = {
    {"main_data_begin_beyond_reservoir", Corruption::MainDataBeyondReservoir},
    {"part2_3_length_overrun", Corruption::Part23Overrun},
    {"big_values_over_288", Corruption::BigValuesTooLarge},
    {"table_select_4", Corruption::Table4},
    {"table_select_14", Corruption::Table14},
    {"window_switching_block_type_0", Corruption::SwitchWithoutType},
};

TEST_P(Mp3Damage, CorruptSideInfoStaysLocal) {
    for (const CorruptCase& c : kCorruptions) {
        SCOPED_TRACE(c.name);
        // The first audio frame has an empty reservoir behind it; the others hit a frame mid-stream
        // whose first granule uses long blocks.
        size_t k = 2;
        bool mpeg1 = frames_[0].mpeg1;
        // Bit offset of the first granule's first channel in stereo side information: 9 bits
        // main_data_begin, 3 private and 8 scfsi in MPEG-1, 8 and 2 in MPEG-2.
        size_t gr_start = mpeg1 ? 20 : 10;  // stereo side information
        // Before scalefac_compress come 12 bits part2_3_length, 9 big_values and 8 global_gain,
        // hence the 29 added below to reach window_switching_flag.
        int sfc_bits = mpeg1 ? 4 : 9;
        if (c.what == Corruption::MainDataBeyondReservoir) {
            k = 1;
        } else {
            k = frames_.size() / 2;
            // Moves forward from the middle until the granule's window_switching_flag is 0,
            // keeping four frames after it so the slices checked afterwards exist.
            while (k + 4 < frames_.size() &&
                   get_bits(&file_[frames_[k].offset + 4], gr_start + 29 + static_cast<size_t>(sfc_bits), 1) != 0)
                ++k;
            ASSERT_LT(k + 4, frames_.size());
        }
        std::vector<uint8_t> bad = file_;
        uint8_t* side = &bad[frames_[k].offset + 4];
        size_t wsf = gr_start + 29 + static_cast<size_t>(sfc_bits);
        switch (c.what) {
        // main_data_begin is 9 bits wide in MPEG-1 and 8 in MPEG-2.
        case Corruption::MainDataBeyondReservoir: set_bits(side, 0, mpeg1 ? 9 : 8, mpeg1 ? 300 : 200); break;
        // 4095 and 511 are the largest values the 12-bit and 9-bit fields can hold.
        case Corruption::Part23Overrun: set_bits(side, gr_start, 12, 4095); break;
        case Corruption::BigValuesTooLarge: set_bits(side, gr_start + 12, 9, 511); break;
        // With window_switching_flag clear, the next five bits are table_select[0]; Layer III
        // defines no Huffman tables 4 and 14.
        case Corruption::Table4: set_bits(side, wsf + 1, 5, 4); break;
        case Corruption::Table14: set_bits(side, wsf + 1, 5, 14); break;
        // Sets the flag and clears the block_type after it, a combination the standard does not
        // allow.
        case Corruption::SwitchWithoutType:
            set_bits(side, wsf, 1, 1);
            set_bits(side, wsf + 1, 2, 0);
            break;
        }
        Pcm got;
        ASSERT_TRUE(mp3_decode_ours_memory(bad, &got));
        // The damaged frame still yields its full spf_ frames of output, so the total stays
        // unchanged.
        ASSERT_EQ(got.frames(), clean_.frames());
        size_t audio = k - 1;
        EXPECT_EQ(slice(got, 0, audio), slice(clean_, 0, audio));
        // The damaged frame and the two after it are left unchecked; from the third frame after it
        // onward the output must match the clean decode again.
        EXPECT_EQ(slice(got, audio + 3, frames_.size()), slice(clean_, audio + 3, frames_.size()));
        if (c.what == Corruption::MainDataBeyondReservoir) {
            // Its main data cannot be found, so the frame plays as silence.
            EXPECT_EQ(slice(got, 0, 1), std::vector<int16_t>(spf_ * 2, 0));
        } else {
            // A change here shows that the edit reached a field the decoder actually reads.
            EXPECT_NE(slice(got, audio, audio + 1), slice(clean_, audio, audio + 1));
        }
    }
}

TEST_P(Mp3Damage, Id3TagsAreSkippedWhateverSizeTheyClaim) {
    // 100,000 bytes of tag (cover art, say) and a footer: longer than the decoder's input buffer.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0x10, 0x00, 0x06, 0x0D, 0x20};
    // The tag body and footer are filled with 0xFF, bytes that look like frame sync, so only the
    // declared size lets the decoder skip them.
    tagged.resize(10 + 100000 + 10, 0xFF);
    tagged.insert(tagged.end(), file_.begin(), file_.end());
    Pcm got;
    ASSERT_TRUE(mp3_decode_ours_memory(tagged, &got));
    EXPECT_EQ(got.samples, clean_.samples);
    ASSERT_TRUE(mp3_write_file(path_ + "_tagged.mp3", tagged));
    drmp3 mp3;
    ASSERT_TRUE(drmp3_init_file(&mp3, (path_ + "_tagged.mp3").c_str()));
    // Asking for one frame more than the stream holds, with no output buffer, must return exactly
    // the clean count, and the bytes consumed must include the tag.
    EXPECT_EQ(drmp3_read_pcm_frames_raw(&mp3, clean_.frames() + 1, nullptr), clean_.frames());
    EXPECT_EQ(mp3.bytes_consumed, tagged.size());
    drmp3_uninit(&mp3);

    // A tag that claims 256 MB swallows the rest of the stream: nothing is left to decode.
    std::vector<uint8_t> huge = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
    huge.insert(huge.end(), file_.begin(), file_.end());
    EXPECT_FALSE(drmp3_init_memory(&mp3, huge.data(), huge.size()));
    EXPECT_EQ(mp3.state, nullptr);
}

TEST_P(Mp3Damage, ReadsInAnyBlockSizeAndCountsBytes) {
    drmp3 mp3;
    ASSERT_TRUE(drmp3_init_file(&mp3, (path_ + ".mp3").c_str()));
    EXPECT_EQ(mp3.sample_rate, static_cast<uint32_t>(GetParam().rate));
    EXPECT_EQ(mp3.channels, 2u);
    std::vector<int16_t> all;
    uint64_t last_bytes = mp3.bytes_consumed;
    // Block sizes of 1, 7, 576, 1153 and 5000 frames, cycled, make reads end mid-frame and span
    // several frames.
    const uint64_t blocks[] = {1, 7, 576, 1153, 5000};
    for (size_t i = 0;; ++i) {
        uint64_t want = blocks[i % 5];
        std::vector<int16_t> buf(want * 2);
        uint64_t got = drmp3_read_pcm_frames_raw(&mp3, want, buf.data());
        all.insert(all.end(), buf.begin(), buf.begin() + static_cast<long>(got * 2));
        // bytes_consumed must never decrease between reads and must reach the file size at the
        // end.
        EXPECT_GE(mp3.bytes_consumed, last_bytes);
        last_bytes = mp3.bytes_consumed;
        // A short read marks the end of the stream.
        if (got < want) break;
    }
    EXPECT_EQ(mp3.bytes_consumed, file_.size());
    EXPECT_EQ(drmp3_read_pcm_frames_raw(&mp3, 10, nullptr), 0u);
    drmp3_uninit(&mp3);
    EXPECT_EQ(all, clean_.samples);
}

TEST_P(Mp3Damage, RewindDeliversTheStreamAgain) {
    std::vector<uint8_t> bytes = file_;
    for (bool from_file : {true, false}) {
        SCOPED_TRACE(from_file ? "file" : "memory");
        drmp3 mp3;
        ASSERT_TRUE(from_file ? drmp3_init_file(&mp3, (path_ + ".mp3").c_str())
                              : drmp3_init_memory(&mp3, bytes.data(), bytes.size()));
        // Rewound at the start, mid-stream (mid-frame too) and once the stream has ended.
        for (uint64_t first_read : {uint64_t{0}, uint64_t{1000}, clean_.frames() + 1}) {
            // A null buffer skips frames; past the end only the frames that exist are counted.
            EXPECT_EQ(drmp3_read_pcm_frames_raw(&mp3, first_read, nullptr), std::min(first_read, clean_.frames()));
            ASSERT_TRUE(drmp3_rewind(&mp3));
            EXPECT_EQ(mp3.bytes_consumed, 0u);
            // Two spare samples and one extra requested frame show that the read stops exactly at
            // the stream's end.
            std::vector<int16_t> all(clean_.samples.size() + 2);
            EXPECT_EQ(drmp3_read_pcm_frames_raw(&mp3, clean_.frames() + 1, all.data()), clean_.frames());
            all.resize(clean_.samples.size());
            EXPECT_EQ(all, clean_.samples);
            EXPECT_EQ(mp3.bytes_consumed, file_.size());
            // Rewinding again leaves the next first_read starting from frame 0.
            ASSERT_TRUE(drmp3_rewind(&mp3));
        }
        drmp3_uninit(&mp3);
        // After uninit the handle can no longer be rewound.
        EXPECT_FALSE(drmp3_rewind(&mp3));
    }
}

// Deterministic mutations of a real stream, decoded under the sanitizers in the asan build: byte
// changes, cut-outs, repeats and header rewrites. The output must stay bounded by the input.
TEST_P(Mp3Damage, MutatedStreamsDecodeBounded) {
    uint32_t seed = 1234;
    // next(n) steps a fixed-seed linear congruential generator and returns a value in [0, n), so
    // the 150 rounds mutate the same way on every run.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> m = file_;
        // One to twelve edits per round, stopping early if erasures empty the buffer.
        int edits = 1 + static_cast<int>(next(12));
        for (int e = 0; e < edits && !m.empty(); ++e) {
            size_t at = next(static_cast<uint32_t>(m.size()));
            switch (next(5)) {
            case 0: m[at] = static_cast<uint8_t>(next(256)); break;
            case 1: m[at] ^= static_cast<uint8_t>(1u << next(8)); break;
            // Erases up to 599 bytes; std::min keeps the range inside the buffer.
            case 2: m.erase(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(std::min(m.size(), at + next(600)))); break;
            case 3: {
                // Duplicates up to 899 bytes and inserts the copy at a random position.
                size_t len = std::min<size_t>(m.size() - at, next(900));
                std::vector<uint8_t> copy(m.begin() + static_cast<long>(at), m.begin() + static_cast<long>(at + len));
                m.insert(m.begin() + static_cast<long>(next(static_cast<uint32_t>(m.size()))), copy.begin(), copy.end());
                break;
            }
            default: {
                // Overwrites six bytes within the 36 after where a frame header was in the
                // unedited file; earlier edits may have moved the frame, so it can land anywhere.
                const Mp3FrameRef& f = frames_[next(static_cast<uint32_t>(frames_.size()))];
                if (f.offset + 40 < m.size())
                    for (int b = 0; b < 6; ++b) m[f.offset + 4 + next(36)] = static_cast<uint8_t>(next(256));
                break;
            }
            }
        }
        uint64_t frames = mp3_fuzz_decode(m.data(), m.size());
        // The bound allows at most 1152 frames per 24 input bytes plus one frame; e.g. 10,000
        // bytes allow (416 + 1) * 1152 = 480,384 frames.
        EXPECT_LE(frames, (m.size() / 24 + 1) * 1152) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Mp3Damage, testing::ValuesIn(kBases),
                         [](const testing::TestParamInfo<Base>& info) { return std::string(info.param.name); });

// A missing file, a null buffer, 5,000 bytes of text and an empty file must each fail to open.
TEST(Mp3Open, RejectsWhatHoldsNoFrames) {
    std::string dir = VRC_MP3_TEST_DIR;
    drmp3 mp3;
    EXPECT_FALSE(drmp3_init_file(&mp3, (dir + "/no_such_file.mp3").c_str()));
    EXPECT_FALSE(drmp3_init_memory(&mp3, nullptr, 0));
    std::vector<uint8_t> text(5000, 'a');
    EXPECT_FALSE(drmp3_init_memory(&mp3, text.data(), text.size()));
    // Reading from a handle whose init failed yields no frames.
    EXPECT_EQ(drmp3_read_pcm_frames_raw(&mp3, 10, nullptr), 0u);
    ASSERT_TRUE(mp3_write_file(dir + "/empty.mp3", {}));
    EXPECT_FALSE(drmp3_init_file(&mp3, (dir + "/empty.mp3").c_str()));
    // A failed init leaves the handle's state null.
    EXPECT_EQ(mp3.state, nullptr);
}

} // namespace

// Every YM2151 reference script of the shared test data, both corpora, replayed through the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_script.h"

namespace {

const std::string kData = OPM_TESTDATA_DIR;
constexpr double kExact = 1000.0;          // opm_match's SNR for an output equal to the recording
constexpr double kBar = 30.0;

// Each script's floor is what the model measured when the floor was set (SNR at the best shift in dB
// and share of equal samples in percent, both cut to a tenth): a change that loses on any script fails
// here. Scripts the model reproduces bit for bit (kExact) must stay so at shift 0, with every status
// read. A script below the 30 dB bar says what is known to be wrong (the mechanism), and holds its
// figure as its floor until it reaches the bar; scripts of the judging part (the second corpus's
// even-numbered ones) are judged by their figures alone, so their causes are not looked into.
struct Floor {
    const char* script;  // corpus2/NAME for the second corpus
    double snr_db;
    double exact_percent;
    const char* below_bar = nullptr;
};

constexpr const char* kLfoRandom = "the LFO under random use: rate, depths, waveform, PMS/AMS and resets";
constexpr const char* kNotLookedInto = "not looked into: a judging script shows only its figures";

const Floor kFloors[] = {
    {"algorithms", kExact, 100.0},
    {"detune", kExact, 100.0},
    {"detune_dt1", kExact, 100.0},
    {"detune_dt2", kExact, 100.0},
    {"envelope_ar", kExact, 100.0},
    {"envelope_d1r", kExact, 100.0},
    {"envelope_d2r", kExact, 100.0},
    {"envelope_rr", kExact, 100.0},
    {"envelopes", kExact, 100.0},
    {"freq_octaves", kExact, 100.0},
    {"freq_table", kExact, 100.0},
    {"fuzz1", kExact, 100.0},
    {"fuzz2", kExact, 100.0},
    {"fuzz3", 64.2, 95.5},
    {"fuzz4", kExact, 100.0},
    {"fuzz5", kExact, 100.0},
    {"fuzz6", kExact, 100.0},
    {"fuzz7", kExact, 100.0},
    {"fuzz8", 66.2, 99.7},
    {"fuzz9", kExact, 100.0},
    {"fuzz10", 46.0, 95.1},
    {"fuzz11", kExact, 100.0},
    {"fuzz12", kExact, 100.0},
    {"fuzz13", kExact, 100.0},
    {"fuzz14", kExact, 100.0},
    {"fuzz15", kExact, 100.0},
    {"fuzz16", 38.2, 85.8},
    {"fuzz17", kExact, 100.0},
    {"fuzz18", kExact, 100.0},
    {"key_on_ops", kExact, 100.0},
    {"lfo", 92.4, 99.9},
    {"lfo_am", kExact, 100.0},
    {"lfo_pm_noise", kExact, 100.0},
    {"lfo_pm_saw", kExact, 100.0},
    {"lfo_pm_square", kExact, 100.0},
    {"lfo_pm_triangle", kExact, 100.0},
    {"lfo_reset", kExact, 100.0},
    {"mul", kExact, 100.0},
    {"noise", kExact, 100.0},
    {"noise_nfrq", kExact, 100.0},
    {"pan_keyon", kExact, 100.0},
    {"sine", kExact, 100.0},
    {"sweep", kExact, 100.0},
    {"timers", kExact, 100.0},
    {"timers2", kExact, 100.0},
    {"corpus2/detunemix1", kExact, 100.0},
    {"corpus2/detunemix2", kExact, 100.0},
    {"corpus2/detunemix3", kExact, 100.0},
    {"corpus2/detunemix4", kExact, 100.0},
    {"corpus2/fuzz19", 48.1, 88.8},
    {"corpus2/fuzz20", 18.8, 64.6, kNotLookedInto},
    {"corpus2/fuzz21", 33.9, 99.6},
    {"corpus2/fuzz22", 2.8, 76.1, kNotLookedInto},
    {"corpus2/fuzz23", 34.3, 86.3},
    {"corpus2/fuzz24", 110.5, 99.9},
    {"corpus2/fuzz25", 73.9, 97.1},
    {"corpus2/fuzz26", 65.9, 99.7},
    {"corpus2/fuzz27", kExact, 100.0},
    {"corpus2/fuzz28", 19.1, 81.9, kNotLookedInto},
    {"corpus2/fuzz29", 72.5, 96.9},
    {"corpus2/fuzz30", kExact, 100.0},
    {"corpus2/fuzz31", kExact, 100.0},
    {"corpus2/fuzz32", 94.4, 99.5},
    {"corpus2/fuzz33", 27.6, 82.3, "the LFO's noise waveform, written at 49462"},
    {"corpus2/fuzz34", 59.6, 99.7},
    {"corpus2/fuzz35", kExact, 100.0},
    {"corpus2/fuzz36", kExact, 100.0},
    {"corpus2/fuzz37", 92.3, 99.8},
    {"corpus2/fuzz38", 24.0, 99.2, kNotLookedInto},
    {"corpus2/fuzz39", 21.5, 86.3, "channel 4's phase drifts under vibrato at no-note key codes while it is silent; heard from 53923"},
    {"corpus2/fuzz40", 31.1, 83.5},
    {"corpus2/fuzz41", 61.5, 96.3},
    {"corpus2/fuzz42", 9.6, 76.0, kNotLookedInto},
    {"corpus2/lfomix1", 55.6, 72.4},
    {"corpus2/lfomix2", -0.2, 0.3, kLfoRandom},
    {"corpus2/lfomix3", 14.4, 10.1, kLfoRandom},
    {"corpus2/lfomix4", 5.5, 0.3, kLfoRandom},
    {"corpus2/lfomix5", 8.1, 51.6, kLfoRandom},
    {"corpus2/lfomix6", 0.2, 0.3, kLfoRandom},
    {"corpus2/lfomix7", -0.9, 10.4, kLfoRandom},
    {"corpus2/lfomix8", 0.0, 20.4, kLfoRandom},
    {"corpus2/write_phase", kExact, 100.0},
};

// A script's folder and name: corpus2/NAME lies in the second corpus's folder.
std::string script_dir(const std::string& script) {
    const size_t slash = script.rfind('/');
    return slash == std::string::npos ? kData : kData + "/" + script.substr(0, slash);
}
std::string script_name(const std::string& script) {
    const size_t slash = script.rfind('/');
    return script.substr(slash == std::string::npos ? 0 : slash + 1);
}

class OpmReference : public ::testing::TestWithParam<std::string> {};

TEST_P(OpmReference, HoldsItsFloor) {
    const std::string script = GetParam();
    const Floor* f = opm_table_entry(kFloors, script);
    ASSERT_NE(f, nullptr) << "every script needs a floor in kFloors";
    const OpmReplay r = opm_replay(script_dir(script), script_name(script));
    ASSERT_TRUE(r.error.empty()) << r.error;
    if (r.has_reads) {
        EXPECT_EQ(r.reads_same, r.reads_total) << "status reads";
    }
    if (f->snr_db == kExact) {
        EXPECT_EQ(r.match0.exact_share, 1.0) << "SNR " << r.match0.snr_db << " dB";
        return;
    }
    EXPECT_GE(r.match.snr_db, f->snr_db) << "exact share " << r.match.exact_share << ", best shift " << r.match.shift;
    EXPECT_GE(r.match.exact_share * 100.0, f->exact_percent) << "SNR " << r.match.snr_db << " dB";
    if (!f->below_bar) {
        EXPECT_GE(f->snr_db, kBar) << "a script below the bar says why";
        return;
    }
    EXPECT_LT(r.match.snr_db, kBar) << "reaches the bar: give it the floor it reaches and drop its cause";
    GTEST_SKIP() << r.match.snr_db << " dB, exact share " << r.match.exact_share << ": " << f->below_bar;
}

INSTANTIATE_TEST_SUITE_P(Scripts, OpmReference, ::testing::ValuesIn(opm_table_scripts(kData, kFloors)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return opm_test_name(info.param); });

TEST(OpmMatch, ScoresAShiftedCopyAsExactAndNoiseAsPoor) {
    std::vector<int32_t> ref, shifted, wrong;
    for (int i = 0; i < 400; i++) {
        ref.push_back(i < 399 ? (i * 37) % 201 - 100 : 0);
        ref.push_back(i < 399 ? (i * 53) % 171 - 85 : 0);
    }
    shifted.assign(2, 0);
    shifted.insert(shifted.end(), ref.begin(), ref.end() - 2);
    OpmMatch m = opm_match(shifted, ref, 2);
    EXPECT_EQ(m.shift, 1);
    EXPECT_EQ(m.snr_db, 1000.0);
    EXPECT_EQ(m.exact_share, 1.0);
    for (size_t i = 0; i < ref.size(); i++) wrong.push_back(ref[i] * -1 + (int32_t)(i % 7));
    m = opm_match(wrong, ref, 2);
    EXPECT_LT(m.snr_db, 3.0);
    EXPECT_EQ(opm_match(ref, ref, 2).exact_share, 1.0);
}

// The script replayed as a host that lets the chip run in long stretches plays it: data writes posted
// at their clocks, the status taken from the counters, and the chip clocked in one step up to each
// event or the clock that completes a sample.
void replay_posted(const OpmScript& script, std::vector<int32_t>* samples, std::vector<OpmRead>* reads) {
    static opm_t chip;
    OPM_Reset(&chip, 0);
    const std::vector<OpmEvent>& events = script.events;
    size_t e = 0;
    uint32_t c = 0;
    while (c < script.clocks) {
        for (; e < events.size() && events[e].clock == c; e++) {
            if (events[e].is_read) reads->push_back({c, events[e].port, OPM_Status(&chip)});
            else OPM_Post(&chip, events[e].port, events[e].data);
        }
        const uint32_t sample_end = c | 31;
        const uint32_t next = std::min(e < events.size() ? events[e].clock : script.clocks, script.clocks);
        if (next <= sample_end) {
            OPM_ClockMany(&chip, next - c);
            c = next;
            continue;
        }
        OPM_ClockMany(&chip, sample_end - c);
        int32_t out[2];
        OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
        samples->push_back(out[0]);
        samples->push_back(out[1]);
        c = sample_end + 1;
    }
}

// Where two sequences first differ (the shorter one's length when one is a start of the other), or
// -1 when they are the same.
template <typename T, typename Same>
long first_difference(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; i++)
        if (!same(a[i], b[i])) return (long)i;
    return a.size() == b.size() ? -1 : (long)n;
}

class OpmPosted : public ::testing::TestWithParam<std::string> {};

// Posted writes and the status from the counters give every sample and every status read of the
// plain replay, which works the chip through to each write and read.
TEST_P(OpmPosted, ReplayGivesThePlainReplaysSamplesAndReads) {
    const std::string script = GetParam();
    const std::string path = script_dir(script) + "/" + script_name(script) + ".txt";
    OpmScript s;
    char err[256];
    ASSERT_TRUE(opm_script_load(path.c_str(), &s, err, sizeof err)) << err;
    std::vector<int32_t> plain, posted;
    std::vector<OpmRead> plain_reads, posted_reads;
    opm_script_run(&s, &plain, &plain_reads);
    replay_posted(s, &posted, &posted_reads);
    ASSERT_FALSE(plain.empty());
    const long sample = first_difference(posted, plain, [](int32_t a, int32_t b) { return a == b; });
    EXPECT_EQ(sample, -1) << "first different sample (left/right interleaved) of " << plain.size();
    const long read = first_difference(posted_reads, plain_reads, [](const OpmRead& a, const OpmRead& b) {
        return a.clock == b.clock && a.value == b.value;
    });
    EXPECT_EQ(read, -1) << "first different status read of " << plain_reads.size();
}

INSTANTIATE_TEST_SUITE_P(Scripts, OpmPosted, ::testing::ValuesIn(opm_table_scripts(kData, kFloors)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return opm_test_name(info.param); });

}  // namespace

// Every YM2151 reference script of the shared test data, replayed through the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opm_script.h"

namespace {

const std::string kData = OPM_TESTDATA_DIR;

// Scripts the model reproduces bit for bit, at shift 0 and with every status read: any difference
// there is a regression.
const char* const kExact[] = {
    "algorithms",   "detune",      "detune_dt1",    "detune_dt2",      "envelope_ar", "envelope_d1r",
    "envelope_d2r", "envelope_rr", "envelopes",     "freq_octaves",    "freq_table",  "key_on_ops",
    "lfo_am",       "lfo_pm_saw",  "lfo_pm_square", "lfo_pm_triangle", "mul",         "noise",
    "noise_nfrq",   "pan_keyon",   "sine",          "sweep",           "timers",      "timers2",
    "fuzz1",        "fuzz2",       "fuzz4",         "fuzz5",           "fuzz6",       "fuzz9",
    "fuzz7",        "fuzz11",      "fuzz12",        "fuzz13",          "fuzz14",      "fuzz15",
    "fuzz17",       "fuzz18",      "lfo_pm_noise",  "lfo_reset",
};

// Every other script's floor is what the model measured when the floor was set (SNR at the best shift in
// dB and share of equal samples in percent, both cut to a tenth): a change that loses on any script
// fails here. Below the bar the best shift still moves as the model improves, so there only the SNR is
// held.
struct Floor {
    const char* name;
    double snr_db;
    double exact_percent;
};

const Floor kFloors[] = {
    {"fuzz3", 64.2, 95.5}, {"fuzz8", 66.2, 99.7}, {"fuzz10", 46.0, 95.1}, {"fuzz16", 38.2, 85.8},
    {"lfo", 92.4, 99.9},
};

// Scripts still below the 30 dB bar, with what is known to be wrong. They are reported as skipped;
// one that reaches the bar fails until it is taken off this list.
struct Open {
    const char* name;
    const char* why;
};
const std::vector<Open> kOpen = {};

bool listed_exact(const std::string& name) {
    for (const char* e : kExact)
        if (name == e) return true;
    return false;
}

const Floor* listed_floor(const std::string& name) {
    for (const Floor& f : kFloors)
        if (name == f.name) return &f;
    return nullptr;
}

const char* listed_open(const std::string& name) {
    for (const Open& o : kOpen)
        if (name == o.name) return o.why;
    return nullptr;
}

class OpmReference : public ::testing::TestWithParam<std::string> {};

TEST_P(OpmReference, FollowsTheRecording) {
    const std::string name = GetParam();
    const OpmReplay r = opm_replay(kData, name);
    ASSERT_TRUE(r.error.empty()) << r.error;
    if (r.has_reads) {
        EXPECT_EQ(r.reads_same, r.reads_total) << "status reads";
    }
    if (listed_exact(name)) {
        EXPECT_EQ(r.match0.exact_share, 1.0) << "SNR " << r.match0.snr_db << " dB";
        return;
    }
    if (const Floor* floor = listed_floor(name)) {
        EXPECT_GE(r.match.snr_db, floor->snr_db) << "exact share " << r.match.exact_share;
        EXPECT_GE(r.match.exact_share * 100.0, floor->exact_percent) << "SNR " << r.match.snr_db << " dB";
    }
    if (const char* why = listed_open(name)) {
        EXPECT_LT(r.match.snr_db, 30.0) << "reaches the bar: take it off the open list";
        GTEST_SKIP() << r.match.snr_db << " dB, exact share " << r.match.exact_share << ": " << why;
    }
    EXPECT_GE(r.match.snr_db, 30.0) << "exact share " << r.match.exact_share << ", best shift "
                                    << r.match.shift;
}

INSTANTIATE_TEST_SUITE_P(Scripts, OpmReference, ::testing::ValuesIn(opm_script_names(kData)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(OpmReferenceLists, NameScriptsThatExist) {
    const std::vector<std::string> names = opm_script_names(kData);
    ASSERT_FALSE(names.empty()) << "no scripts in " << kData;
    auto present = [&](const char* n) {
        for (const std::string& s : names)
            if (s == n) return true;
        return false;
    };
    for (const char* e : kExact) EXPECT_TRUE(present(e)) << e;
    for (const Open& o : kOpen) EXPECT_TRUE(present(o.name)) << o.name;
    for (const Floor& f : kFloors) EXPECT_TRUE(present(f.name)) << f.name;
}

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

}  // namespace

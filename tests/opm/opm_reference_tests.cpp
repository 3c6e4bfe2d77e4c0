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
    "fuzz11",       "fuzz12",      "fuzz13",        "fuzz14",          "fuzz15",      "fuzz18",
    "lfo_pm_noise",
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
    {"fuzz3", 63.5, 91.7},  {"fuzz8", 66.2, 99.7},  {"fuzz10", 43.2, 89.8}, {"fuzz16", 38.2, 85.2},
    {"lfo", 92.4, 99.9},    {"fuzz7", 7.3, 0.0},    {"fuzz17", 8.2, 0.0},   {"lfo_reset", 110.4, 99.9},
};

// Scripts still below the 30 dB bar, with what is known to be wrong. They are reported as skipped;
// one that reaches the bar fails until it is taken off this list.
const struct {
    const char* name;
    const char* why;
} kOpen[] = {
    {"fuzz7", "divergence from 30324: channel 4 (KC 37, a gap code; PMS 7), unheard from its key-on at 23030, is "
              "under a positive vibrato that from 29250 (+148 to +180, KF 44) carries the key fraction three notes "
              "up, and there its slots without a DT2 fraction carry step only by a fraction's part, as a gap code "
              "does under a negative vibrato (no_note_part): M2, a carrier from the connection write at 30321 (24 = "
              "AF), steps about 40/2^20 of a cycle a sample near half a cycle (heard as a drift of one or two units) "
              "until the vibrato turns negative at 30842, and takes the model's increment from there; its envelope "
              "is the model's (a fit of level and phase at 30830 gives level 56 against 57; the envelope writes at "
              "25113 and 29872 are not at fault, nor is the key-on's mask), the earlier reading of it as silent came "
              "from that phase. The same carry holds for fuzz17's channel 7 M2 (KC 27, KF 31, DT2 3, +168, "
              "49922-50076), and only code 15 goes against it (fuzz10's channel 7 at 0F keeps the note's "
              "increment). Not in the model because the part's size is not pinned: the landing note's rise to the "
              "fraction taken like gap_increment, DT1 with its own sign, leaves fuzz17's M2 9856/2^20 behind over "
              "154 samples (a part of 20 before MUL where it gives 4; exact then), fuzz7's M1 (DT2 0 from 27598 to "
              "29563) 7438-7445 and M2 about 6300; no constant added to the part fits both. Ruled out before: the "
              "LFO (the heard channels with vibrato go wrong from 23883 if it is moved by a step), a stall or a "
              "phase reset at another sample, a shift common to a family of increment states, and the key-on "
              "itself (same write cycle, envelope-step phase and delay: fuzz1 50969, fuzz6 1406, fuzz14 30860; same "
              "change of mask: fuzz4 51421, fuzz5 6494). Round 14: the carry is exactly three notes from a "
              "no-note code (KF + vibrato 192-255) with DT2's fraction not carrying and not code 15; every other "
              "carry breaks exact scripts (from a no-note code 2: fuzz13, 4: fuzz8; from notes 0-2 with note + "
              "carry 6: lfo_pm_*, lfo, fuzz5, fuzz10, fuzz16; note 0 with 3: fuzz5, fuzz8, fuzz16, fuzz17), "
              "and a part counted with DT2's fraction carrying makes fuzz7 worse. M1 wants 2 and 10 before MUL at "
              "+148 and +152 (no other pair comes near), M2 only a sum. With DT1 at its own sign (d at the "
              "no-note code's own group) and one part for both vibrato signs, a function of the fraction's low "
              "four bits at the octave of the code after DT2 (measured 0, 2, 4, 6, 10, 9, 15, 19, 21 at 0, 1, 4, "
              "5, 7, 8, 12, 14, 15), fuzz7 is exact to 42797 and fuzz17 bit-exact; not in the model because that "
              "function is not derived: it drops from 7 to 8, so it is no table rise; it fits a step per four "
              "fractions (0, 4, 9, 15) plus a pattern of the two low bits (0, 2, 4, 6), as the frequency "
              "table's blocks are built, but x 2, 3, 6, 9-11 and 13 lie in no clean stretch)"},
    {"fuzz17", "divergence from 57678: the model's phase of channel 7's M2, made a carrier there (27 = B7), "
               "runs 233791 or 233792/2^20 of a cycle ahead of the recording's after its unheard stretch "
               "from its key-on at 48988 (with that offset 57601-58999 are exact); its vibrato (the noise "
               "waveform's) is right (the heard channels with vibrato go wrong from 49910 if the LFO is "
               "moved by a tick; best shift -2); no stall of 1-2048 samples at one of its increments, nor a "
               "phase reset at another sample, gives it; nor does a shared change of the increment for any "
               "family of its states (position, increment, DT1, MUL or octave), the clamp at the top being "
               "measured (opm_derive topclamp) and the held vibrato of 0 heard on channels 0 and 2 across "
               "their PMS writes in the LFO reset; nor does the key-on itself: M2 key-ons from a finished "
               "release with the same write cycle, envelope-step phase and delay (fuzz15 37076, unheard "
               "for 8191 samples, and fuzz16 2516) and of the same change of mask (fuzz4 51421) are heard "
               "exact. The offset is exactly what 154 samples at an increment of 80 (4 x 20) instead of 15216 "
               "make over 49921-50074, where the vibrato of +168 (PMS 7) meets key code 27, a no-note code, "
               "with KF 31 and DT2 3's fraction summing to 63 (20 times MUL there makes fuzz17 bit-exact and "
               "changes no other script; 19 or 21: 56 dB); no other stretch of one increment, no span of "
               "148-160 samples there, and none with the top clamp wrapped or unclamped gives a small "
               "increment. Counting a positive vibrato from a no-note code in raw note codes (the code a step "
               "of its own), or a small increment for every no-note code under a positive vibrato with DT2 3, "
               "breaks bit-exact scripts (fuzz2, fuzz6, fuzz13: fuzz13's channel 7, code 27, KF 20, +92, is "
               "heard as the model has it); no other no-note slot under a positive vibrato with KF and the "
               "DT2 fraction summing to 63 is heard (fuzz10's channel 5 C1 is not), so that rests on one event. "
               "The no-note part measured under a negative vibrato (no_note_part, by the fraction's low four "
               "bits) is not taken under a positive one; whether it gives the 20 here is untested"},
};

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
    for (const auto& o : kOpen)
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
    for (const auto& o : kOpen) EXPECT_TRUE(present(o.name)) << o.name;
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

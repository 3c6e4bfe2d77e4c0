// opm_derive's steps for the envelope generator: the rates and key scaling of the systematic
// scripts, and the key-on and key-off, sustain and decay rules measured on the random ones.
#include <stdio.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"

// The envelope scripts' windows (see the test data's README): part 1 every rate pair at key-scale
// value 0, part 2 every KS at eight key-scale groups, part 3 of envelope_ar attacks from a mid level
// and of envelope_d2r D1L pairs.
bool derive_envelope() {
    static const char* const names[] = {"envelope_ar", "envelope_d1r", "envelope_d2r", "envelope_rr"};
    static const char* const rate_names[] = {"AR", "D1R", "D2R", "RR"};
    static const int groups[] = {0, 5, 9, 14, 18, 23, 27, 31};
    bool ok = true;
    for (int s = 0; s < 4; s++) {
        std::vector<Window> w;
        long at = 2048;
        auto add = [&](long len, const std::string& l, const std::string& r) {
            w.push_back({at, at + len, l, r});
            at += len;
        };
        const std::string rate = rate_names[s];
        const int top = s == 3 ? 15 : 31;
        const int slow = s == 3 ? 3 : 7;  // the last rate of the long windows
        for (int r = 0; r + 1 <= top; r += 2)
            add(s != 0 && r + 1 <= slow ? 16384 : 4096, rate + " " + std::to_string(r),
                rate + " " + std::to_string(r + 1));
        for (int ks = 0; ks < 4; ks++)
            for (int p = 0; p < 4; p++)
                add(4096, "KS " + std::to_string(ks) + " group " + std::to_string(groups[2 * p]),
                    "KS " + std::to_string(ks) + " group " + std::to_string(groups[2 * p + 1]));
        if (s == 0)
            for (int r = 1; r <= 11; r += 2)
                add(16384, "AR " + std::to_string(r) + " from mid level", "AR " + std::to_string(r + 1) + " from mid level");
        if (s == 2)
            for (int d = 0; d <= 14; d += 2)
                add(4096, "D1L " + std::to_string(d), "D1L " + std::to_string(d + 1));
        ok = windows_check(names[s], w, (std::string("envelope rates (") + names[s] + ")").c_str()) && ok;
    }
    return ok;
}

namespace {

// Whether the envelope pass that sees a key-off takes the step of the state it leaves, from the
// fuzz scripts: each is replayed by two chips in step, the model (key_off_step 1: the step, but not in
// an attack) and another (0: no step at all; 2: the step in an attack too). Each place where their
// envelope levels part (having been equal) decides, when both outputs matched the recording over the
// 16 samples before and differ in the 24 after, by which of them matches those 24. No deciding place
// may follow the other chip.
bool key_off_against(int other, int* model_fits, int* other_fits, int* neither,
                     std::string* report) {
    static opm_t chips[2];
    for (const Recording& sr : measured_recordings()) {
        if (sr.name.compare(0, 4, "fuzz")) continue;
        std::vector<int32_t> runs[2];
        // Each form of the rule replayed, with the slots' envelope levels after every sample.
        std::vector<std::array<uint16_t, OPM_SLOTS>> levels[2];
        for (int r = 0; r < 2; r++) {
            opm_trials.key_off_step = r ? 1 : other;
            replay(sr.script, &chips[r], [](const opm_t&) {}, [&](const opm_t& c) {
                runs[r].push_back(c.out_l);
                runs[r].push_back(c.out_r);
                levels[r].emplace_back();
                std::copy(c.eg_level, c.eg_level + OPM_SLOTS, levels[r].back().begin());
            });
        }
        opm_trials.key_off_step = 1;
        std::vector<long> parts;  // samples in which the levels part
        for (size_t t = 0; t < levels[0].size(); t++)
            if (levels[0][t] != levels[1][t] && (t == 0 || levels[0][t - 1] == levels[1][t - 1])) parts.push_back((long)t);
        const long n = (long)std::min(sr.rec.size(), runs[0].size()) / 2;
        for (const long p : parts) {
            if (p < 16 || p + 24 > n) continue;
            const bool before = exact(runs[0], sr.rec, p - 16, p) && exact(runs[1], sr.rec, p - 16, p);
            const bool differ = !exact(runs[0], runs[1], p, p + 24);
            const bool fit[2] = {exact(runs[0], sr.rec, p, p + 24), exact(runs[1], sr.rec, p, p + 24)};
            if (!before || !differ) continue;
            *model_fits += fit[1];
            *other_fits += fit[0];
            *neither += !fit[0] && !fit[1];
            const char* side = fit[0] ? "follows the other chip" : fit[1] ? "follows the model" : "follows neither";
            *report += "  " + sr.name + " sample " + std::to_string(p) + ": " + side + "\n";
        }
    }
    return true;
}

}  // namespace

bool derive_keyoff() {
    static const char* const kOther[] = {"without the step", "", "with the step in an attack too"};
    std::string report;
    bool ok = true;
    for (int other : {0, 2}) {
        int model = 0, against = 0, neither = 0;
        if (!key_off_against(other, &model, &against, &neither, &report)) return false;
        printf("key-offs deciding against the chip %s: %d follow the model, %d the other, %d neither\n",
               kOther[other], model, against, neither);
        ok = ok && against == 0 && model > 0;
    }
    return finish("key-off step (fuzz scripts)", ok, report,
                  {{&opm_trials.key_off_step, 0, kOther[0]}, {&opm_trials.key_off_step, 2, kOther[2]}});
}

// Where a decay meets its sustain level (sustain_reached in the model): every script replayed with the
// compare of the level's upper six bits at every pass of a decay (sustain_compare 1), with the compare
// only where a step carries the level's upper five bits into D1L's step, in the same pass (0), with
// the upper five bits compared at every pass (2), and with the model's compare plus the carry's in the
// same pass (3).
bool derive_sustain() {
    static const char* const kNames[] = {"the compare only at a carry", "1", "the upper five bits at every pass",
                                         "the carry's compare in the same pass too"};
    return model_against(&opm_trials.sustain_compare, {0, 2, 3}, kNames, "a decay's sustain level (all scripts)");
}

// Where a decay first compares its sustain level (decay_start_waits in the model): every script
// replayed with the compare one pass after the attack ends where the decay's rate gives no increment at
// the step counter's value then (decay_start_wait 1), in the pass where it ends at every D1R (0), one
// pass later at D1R 0 only (2), at every D1R (3) and below rate 48 whatever the counter (4), judged
// where the model and each other replay part (see partings).
bool derive_decaystart() {
    static const char* const kNames[] = {"the compare in the pass where the attack ends", "1",
                                         "the wait at D1R 0 only", "the wait at every D1R",
                                         "the wait below rate 48"};
    return model_against(&opm_trials.decay_start_wait, {0, 2, 3, 4}, kNames,
                         "a decay's first compare of its sustain level (all scripts)");
}

namespace {

}  // namespace

// When a key-on write joins its channel's envelope pass. Every key-on write of the fuzz scripts is
// replayed one cycle earlier and one later; where the three give different outputs over the 24 samples
// from the write, the recording says which pass the write joined. Counted by the write's cycle less the
// channel number (the channel's slots are that many cycles later in the sample): the last cycle from
// which a write still joins the pass that starts at the channel's M1 is where a write one cycle later
// is heard differently. The model must be right as written wherever a neighbour is right.
bool derive_keyon() {
    int joined[32] = {}, later_differs[32] = {}, earlier_differs[32] = {}, against[32] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        if (sr.name.rfind("fuzz", 0) != 0) continue;
        const std::vector<Write> writes = script_writes(sr.script);
        std::vector<size_t> key_ons;
        for (size_t i = 0; i < writes.size(); i++)
            if (writes[i].reg == 0x08) key_ons.push_back(i);
        for (const Moved& m : moved_writes(sr.script, sr.rec, writes, key_ons, 1, 24)) {
            if (!m.before) continue;
            const int rel = (int)((writes[m.write].clock - (writes[m.write].value & 7)) & 31);
            // Both sides together: the shift is right where both sides are.
            std::string both;
            for (int d = 0; d < 3; d++) both += m.matches[0][d] == '1' && m.matches[1][d] == '1' ? '1' : '0';
            if (m.matches[0].find('-') != std::string::npos) continue;
            if (both[1] == '1') joined[rel]++;
            if (both[1] != both[2]) later_differs[rel]++;
            if (both[1] != both[0]) earlier_differs[rel]++;
            if (both[1] == '0' && (both[0] == '1' || both[2] == '1')) {
                against[rel]++;
                char line[160];
                snprintf(line, sizeof line, "%s key-on %02X at %u.%02u: earlier/as written/later %s\n", sr.name.c_str(),
                         writes[m.write].value, writes[m.write].clock / 32, writes[m.write].clock % 32,
                         both.c_str());
                report += line;
            }
        }
    }
    printf("cycle - channel: right as written, outputs differing one cycle later / earlier, against\n");
    for (int rel = 0; rel < 32; rel++)
        printf("  %2d: %3d, %2d / %2d, %d\n", rel, joined[rel], later_differs[rel], earlier_differs[rel],
               against[rel]);
    return finish("key-on write timing (fuzz scripts)", report.empty(), report);
}


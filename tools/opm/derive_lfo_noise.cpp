// opm_derive's steps for the LFO's noise waveform: the byte it draws from the noise ring, its load,
// its vibrato and tremolo, and how the LFO reset and LFRQ and waveform writes meet them.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_measure.h"
#include "opm_tables.h"

// The noise waveform's tremolo after each LFO step, from the right (AMS 3) voice of lfo_reset: at every
// step in its noise stretches (no write or reset under way) the replay is restarted at the step's
// sample with each tremolo value held over the two deliveries that the next eight samples show, and
// the values that make them sample for sample are set against the model's (the rule: after a step
// of one count the byte gathered bit by bit, after one with an extra count the loaded byte) and
// against the other byte. A step decides when the two bytes give different values and some, not
// every, value fits. The rule is measured at LFRQ below F0; at F0 and above (a step every tick) the
// tally is printed but not held against it.
bool derive_noiseam() {
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(systematic("lfo_reset"), &script, &rec)) return false;
    const long samples = (long)rec.size() / 2;
    const std::vector<OpmAmdWrite> amd_writes = opm_amd_writes(script);
    const std::vector<Snapshot> steps = snapshots(script, [&](const opm_t& c, long sample) {
        const uint32_t mask = (1u << (15 - (c.lfo_freq >> 4))) - 1;
        const bool step = c.lfo_presc == 3 && ((c.lfo_cnt + 1) & mask) == 0;
        return step && c.lfo_wave == 3 && !c.lfo_wave_wait && !c.lfo_freq_wait && !(c.test & 2) && !c.lfo_reset_hist &&
               sample > 64 && sample + 16 < samples;
    }, [](const opm_t&) {});
    // [LFRQ F0 and up][step with an extra count][rule only, other byte only, both, neither]
    int tally[2][2][4] = {};
    std::string report;
    for (const Snapshot& st : steps) {
        // The model's tremolo, the loaded byte's, and whether the step takes an extra count and the byte
        // gathered by the sample after it.
        int model_am = -1, loaded_am = -1, gathered_am = -1, extra = 0;
        replay_from(script, st, st.sample + 2, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t*) {
            if ((clk & 31) != 31) return;
            OPM_Read(c, 0);
            const int amd = opm_amd_as_read(amd_writes, clk + 1);
            if ((long)(clk / 32) == st.sample) {
                model_am = c->lfo_am;
                loaded_am = (255 - c->lfo_noise_hist[(c->lfo_hist_pos - 1 - 3) & 15]) * amd >> 7;
            } else {
                extra = c->lfo_step_extra;
                gathered_am = (255 - c->lfo_noise_bits) * amd >> 7;
            }
        });
        const int fast = st.chip.lfo_freq >= 0xF0;
        // The other byte: the loaded one after a step of one count, the gathered one after an extra.
        const int other_am = extra ? gathered_am : loaded_am;
        if (model_am == other_am) continue;
        bool fit[256];
        int n = 0;
        for (int v = 0; v < 256; v++) {
            bool ok = true;
            // The delivery is at cycle am_cycle of a tick's sample (lfo_presc has moved on by then).
            replay_from(script, st, st.sample + 12, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t* out) {
                const long m = (long)(clk / 32);
                if ((clk & 31) == (uint32_t)opm::kLfoAmCycle + 1u && m < st.sample + 9) {
                    OPM_Read(c, 0);
                    if (c->lfo_presc == 4) c->lfo_am = (uint8_t)v;
                }
                if ((clk & 31) == 31 && m >= st.sample + 4 && out[1] != rec[(size_t)(2 * m + 1)]) ok = false;
            });
            n += fit[v] = ok;
        }
        if (n == 0 || n == 256) continue;
        const int k = fit[model_am] && fit[other_am] ? 2 : fit[model_am] ? 0 : fit[other_am] ? 1 : 3;
        tally[fast][extra][k]++;
        if (!fast && (k == 1 || k == 3))
            report += "step at sample " + std::to_string(st.sample) + ": the rule's tremolo " +
                      std::to_string(model_am) + " does not fit\n";
    }
    static const char* const kinds[4] = {"the rule only", "the other byte only", "both", "neither"};
    bool ok = true;
    int decided = 0;
    for (int fast = 0; fast < 2; fast++)
        for (int extra = 0; extra < 2; extra++) {
            printf("LFRQ %s, steps %s an extra count:", fast ? "F0 and up" : "below F0", extra ? "with" : "without");
            for (int k = 0; k < 4; k++) printf(" %s %d%s", kinds[k], tally[fast][extra][k], k < 3 ? "," : "\n");
            if (!fast) {
                decided += tally[0][extra][0] + tally[0][extra][1] + tally[0][extra][3];
                ok = ok && !tally[0][extra][1] && !tally[0][extra][3];
            }
        }
    return finish("noise waveform's tremolo byte (lfo_reset, AMS 3)", ok && decided > 0, report);
}

// The noise waveform's vibrato magnitude, from the PMS 6 and 7 channels of lfo_pm_noise (PMD 7F,
// where the recording pins the magnitude down to its byte): after every LFO step, the byte the
// steady vibrato shows is set against the noise ring's byte (the one the waveform loads) as the noise
// generator had it sample by sample around the step. A step of one count gathers the byte one bit per
// sample, bit i at the start of sample i - 6 from the step, and takes the bits gathered before the load
// (noise_gathered_bits; here the ring moves only before the load, so the others are the loaded byte's
// either way); a step with an extra count takes the byte loaded three samples before it. The noise
// generator's sequence is the model's, which the noise scripts check.
bool derive_noisepm() {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kSettle = 16;    // samples from a step to the steady vibrato, with margin
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(systematic("lfo_pm_noise"), &script, &rec)) return false;
    // The ring's byte at the start of each sample, and the samples in which the LFO stepped.
    static opm_t chip;
    std::vector<uint8_t> ring_byte, stepped, extra;
    replay(script, &chip, [&](const opm_t& c) {
        const uint32_t ring = (c.noise_lfsr >> 1) & 0xFFFF;
        ring_byte.push_back((uint8_t)~((ring >> 13) | (ring << 3)));
    }, [&](const opm_t& c) {
        stepped.push_back(c.lfo_step_hist & 1);
        extra.push_back(c.lfo_step_extra);
    });
    // Channels 6 (KC 41, KF 7) and 7 (KC 56, KF 33) are heard on the right in sub-windows j with
    // (j + j / 4) mod 4 = 2 or 3; the 240 sub-windows before the PMD sweep have PMD 7F.
    struct Case {
        int rule_ok, load_ok, total;
    } cases[2] = {};
    const uint8_t taken = opm::kLfoNoiseGathered;
    std::string report;
    for (long j = 0; j < 240; j++) {
        const long a = 2048 + j * 1024, p = (j + j / 4) % 4;
        if (p < 2) continue;
        const int pms = (int)p + 4;
        const int keypos = pms == 6 ? opm_key_position(0x41, 7) : opm_key_position(0x56, 33);
        std::vector<long> steps;
        for (long t = a - 1024; t < a + 1024; t++)
            if (t >= 8 && stepped[(size_t)t]) steps.push_back(t);
        for (size_t k = 0; k < steps.size(); k++) {
            const long s = steps[k];
            const long from = std::max(a + 48, s + kSettle + kOutputLag);
            const long to = k + 1 < steps.size() ? std::min(a + 1024, steps[k + 1] - 1) : a + 1024;
            if (to - from < 48) continue;
            const uint32_t lo = opm_position_increment(std::max(0, keypos - 512));
            const uint32_t hi = opm_position_increment(std::min(OPM_POSITIONS - 1, keypos + 512));
            const OpmIncrementFit fit = opm_fit_increment({&rec, 1, from, to, 0}, lo, hi);
            // The vibrato offsets that make a fitting increment; a magnitude of 0 leaves the byte open.
            std::vector<int> bytes;
            for (uint32_t inc : fit.all)
                for (int pm = -512; pm <= 512; pm++) {
                    const int pos = keypos + pm;
                    if (pos < 0 || pos >= OPM_POSITIONS || opm_position_increment(pos) != inc || pm == 0 ||
                        pm % (1 << (pms - 5)))
                        continue;
                    const int mag = (pm < 0 ? -pm : pm) >> (pms - 5);  // magnitude after PMD 7F
                    const int byte_mag = mag + 1;                         // m * 127 >> 7 = m - 1
                    if (byte_mag < 128) bytes.push_back(pm < 0 ? 0x80 | (~byte_mag & 127) : byte_mag);
                }
            if (bytes.size() != 1) continue;
            uint8_t gathered = 0;
            for (int i = 0; i < 8; i++) gathered |= (uint8_t)(ring_byte[(size_t)(s - 6 + i)] & (1u << i));
            const uint8_t loaded = ring_byte[(size_t)(s - 3)];
            gathered = (uint8_t)((gathered & taken) | (loaded & ~taken));
            Case& c = cases[extra[(size_t)s]];
            c.total++;
            const uint8_t rule = extra[(size_t)s] ? loaded : gathered;
            c.rule_ok += bytes[0] == rule;
            c.load_ok += bytes[0] == loaded;
            if (bytes[0] != rule) {
                char line[160];
                snprintf(line, sizeof line, "sub-window %ld, step at sample %ld%s: byte %02X, gathered %02X, loaded %02X\n",
                         j, s, extra[(size_t)s] ? " (extra count)" : "", bytes[0], gathered, loaded);
                report += line;
            }
        }
    }
    for (int x = 0; x < 2; x++)
        printf("steps %s an extra count: %d measured, %d match the rule, %d the loaded byte\n", x ? "with" : "without",
               cases[x].total, cases[x].rule_ok, cases[x].load_ok);
    const bool ok = cases[0].total && cases[1].total && cases[0].rule_ok == cases[0].total &&
                    cases[1].rule_ok == cases[1].total;
    return finish("noise waveform's vibrato byte (lfo_pm_noise, PMS 6 and 7)", ok, report);
}

// The noise waveform's load while the reset holds the phase (noise_held_sign in the model): every
// script replayed with the model's rule (1: the held vibrato takes the loaded byte's sign for the load,
// heard only with a PMD), without it (0) and with the sign heard under PMD 0 too (2).
bool derive_noiseheldsign() {
    static const char* const kNames[] = {"0 (no sign)", "1", "2 (a sign under PMD 0 too)"};
    return model_against(&opm_trials.noise_held_sign, {0, 2}, kNames,
                         "the noise waveform's sign while the reset holds (all scripts)");
}

// The phase the LFO carries on from when it leaves the noise waveform, from every waveform write of the
// recordings that leaves it: at each with the output right over the 16 samples before it, the replay is
// restarted at the write's sample as the model runs it (the phase register holding the byte the noise
// waveform's tremolo showed) and with the register, as the change takes effect, set to each other
// candidate (plus the step the LFO takes in that sample), and so too the phase the vibrato multiplier
// takes from the samples before it (kLfoPmLag late): the byte the noise waveform last loaded, and the
// count the phase register would have kept under the noise waveform. Judged over the 1024 samples
// after the change, on both sides; a write decides when the candidates do not all give the same
// output, and the model must fit every write that some fits.
bool derive_noiseleave() {
    constexpr long kBefore = 16, kShown = 1024 + 4;  // the change comes four samples after the write
    static const char* const kNames[] = {"the tremolo's byte", "the loaded byte", "the count"};
    int deciding = 0, fitted = 0, fits[3] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        const std::vector<long> leaves =
            write_samples(sr.script, 0x1B, [](int old, int now) { return (old & 3) == 3 && (now & 3) != 3; });
        if (leaves.empty()) continue;
        const std::vector<Snapshot> at = snapshots(
            sr.script,
            [&](const opm_t&, long sample) {
                return sample >= kBefore && sample + kShown <= samples &&
                       std::find(leaves.begin(), leaves.end(), sample) != leaves.end();
            },
            keep_output(&ours));
        auto same = [&](const std::vector<int32_t>& out, long out_from, long a, long b) {
            return sides_equal(out, out_from, sr.rec, a, b, false);
        };
        for (const Snapshot& w : at) {
            if (!same(ours, 0, w.sample - kBefore, w.sample)) continue;
            bool fit[3], differ = false;
            std::vector<int32_t> first;
            for (int k = 0; k < 3; k++) {
                std::vector<int32_t> out;
                int wave_before = 0;
                uint32_t cand[8][3] = {};  // over the last eight samples
                long sample = w.sample;
                replay_from(sr.script, w, w.sample + kShown, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t* o) {
                    if ((clk & 31) == 0) {
                        OPM_Read(c, 0);  // the chip works through the sample's LFO step
                        if (k && wave_before == 3 && c->lfo_wave != 3 && !(c->test & 2)) {
                            const uint32_t* was = cand[(sample - 1) & 7];
                            const uint32_t phase = (was[k] + c->lfo_div - was[0]) & 511;
                            const unsigned pos = (c->lfo_hist_pos - 1u) & 15;
                            c->lfo_div = c->am_div_prev = c->lfo_div_hist[pos & 7] = (uint16_t)phase;
                            c->lfo_noise = c->lfo_noise_hist[pos] = c->lfo_noise_mag_hist[pos] = (uint8_t)phase;
                            for (unsigned j = 1; j <= (unsigned)opm::kLfoPmLag; j++)
                                c->lfo_div_hist[(pos - j) & 7] = (uint16_t)cand[(sample - (long)j) & 7][k];
                        }
                    }
                    if ((clk & 31) != 31) return;
                    OPM_Read(c, 0);
                    wave_before = c->lfo_wave;
                    uint32_t* now = cand[sample & 7];
                    now[0] = 255u - c->lfo_am_noise;
                    now[1] = c->lfo_noise;
                    now[2] = c->lfo_div;
                    sample++;
                    out.push_back(o[0]);
                    out.push_back(o[1]);
                });
                if (k == 0) first = out;
                differ = differ || out != first;
                fit[k] = same(out, w.sample, w.sample, w.sample + kShown);
            }
            if (!differ) continue;
            deciding++;
            std::string which;
            for (int k = 0; k < 3; k++) {
                fits[k] += fit[k];
                if (fit[k]) which += std::string(" ") + kNames[k] + ";";
            }
            fitted += fit[0] || fit[1] || fit[2];
            printf("%-10s write at %6ld (grid %ld): fitted by%s\n", sr.name.c_str(), w.sample, w.sample & 7,
                   which.empty() ? " none" : which.c_str());
            if ((fit[1] || fit[2]) && !fit[0])
                report += sr.name + " write at " + std::to_string(w.sample) + ": the model's phase does not fit\n";
        }
    }
    printf("%d writes leaving the noise waveform decide, %d fitted by some phase; by phase:", deciding, fitted);
    for (int k = 0; k < 3; k++) printf(" %s %d;", kNames[k], fits[k]);
    printf("\n");
    return finish("the phase after the noise waveform (all scripts)", fitted > 0 && fits[0] == fitted, report);
}

// The tremolo under the noise waveform while the LFO reset holds, from every reset of the recordings
// written under the noise waveform: at each with the output right over the 16 samples before it
// (lfo_reset: its right voice, as noise_leave judges), the replay is restarted at the write's sample
// and the deliveries made three or more samples after the write take either the cleared phase in
// every depth bit (255, the model) or the noise byte the waveform showed before (the byte's own lag);
// judged over the 24 samples after the write. A reset decides when the two differ; the model must fit
// every reset that one of them fits.
bool derive_noisereset() {
    constexpr long kBefore = 16, kShown = 24;
    int written = 0, right_before = 0, deciding = 0, fits[2] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        const std::vector<long> resets = reset_writes(sr.script, false);
        if (resets.empty()) continue;
        const bool right_only = sr.name == "lfo_reset";
        const std::vector<OpmAmdWrite> amd_writes = opm_amd_writes(sr.script);
        const std::vector<Snapshot> at = snapshots(
            sr.script,
            [&](const opm_t& c, long sample) {
                return sample >= kBefore && sample + kShown <= samples && c.lfo_wave == 3 &&
                       std::find(resets.begin(), resets.end(), sample) != resets.end();
            },
            keep_output(&ours));
        auto same = [&](const std::vector<int32_t>& out, long out_from, long a, long b) {
            return sides_equal(out, out_from, sr.rec, a, b, right_only);
        };
        written += (int)at.size();
        for (const Snapshot& r : at) {
            if (!same(ours, 0, r.sample - kBefore, r.sample)) continue;
            right_before++;
            std::vector<int32_t> out[2];
            for (int k = 0; k < 2; k++)
                replay_from(sr.script, r, r.sample + kShown, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t* o) {
                    if (k == 1 && (clk & 31) == 15) {
                        OPM_Read(c, 0);  // past the delivery's cycle
                        if (c->lfo_presc == 4 && (c->test & 2) && c->am_cleared == 0x7F && c->am_wave[0] == 3)
                            c->lfo_am = (uint8_t)(c->am_noise_value * opm_amd_as_read(amd_writes, clk + 1) >> 7);
                    }
                    if ((clk & 31) != 31) return;
                    out[k].push_back(o[0]);
                    out[k].push_back(o[1]);
                });
            if (out[0] == out[1]) continue;
            deciding++;
            const bool fit[2] = {same(out[0], r.sample, r.sample, r.sample + kShown),
                                 same(out[1], r.sample, r.sample, r.sample + kShown)};
            fits[0] += fit[0];
            fits[1] += fit[1];
            printf("%-10s reset at %6ld (grid %ld): the cleared phase %s, the noise byte %s\n", sr.name.c_str(), r.sample,
                   r.sample & 7, fit[0] ? "fits" : "does not fit", fit[1] ? "fits" : "does not fit");
            if (fit[1] && !fit[0]) report += sr.name + " reset at " + std::to_string(r.sample) + ": the model does not fit\n";
        }
    }
    printf("%d resets under the noise waveform, %d with the output right before, %d decide; the cleared phase fits %d, "
           "the noise byte %d\n", written, right_before, deciding, fits[0], fits[1]);
    return finish("the tremolo under the noise waveform while the reset holds (all scripts)",
                  deciding > 0 && report.empty(), report);
}

// What of the noise waveform's byte the LFO reset holds, from every release of the reset (a write that
// clears the test register's bit 1) under the noise waveform: at each with the output right over the 16
// samples before it (lfo_reset: its right voice), the replay is restarted at the write that set the
// reset with noise_reset_hold 0 (the model: the byte is gathered bit by bit through the hold, and loads
// once the bit is clear though the hold lasts a sample more), 1 (the load waits for the hold's end) and
// 2 (the gathering too: the model before), judged over the 32 samples after the release. A release
// decides when they do not all give the same output; the model must fit every release that some value
// fits.
bool derive_noiserelease() {
    constexpr long kBefore = 16, kShown = 32;
    constexpr int kValues = 3;
    int written = 0, right_before = 0, deciding = 0, fits[kValues] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        const std::vector<long> sets = reset_writes(sr.script, false);
        const std::vector<long> releases = reset_writes(sr.script, true);
        if (releases.empty()) continue;
        const bool right_only = sr.name == "lfo_reset";
        // The release that ends the reset set in a sample (the first after it).
        auto release_of = [&](long set) {
            for (long r : releases)
                if (r >= set) return r;
            return samples;
        };
        std::vector<bool> noise_at((size_t)samples + 1);
        const std::vector<Snapshot> at = snapshots(
            sr.script,
            [&](const opm_t& c, long sample) {
                noise_at[(size_t)sample] = c.lfo_wave_next == 3;
                return sample >= kBefore && release_of(sample) + kShown <= samples &&
                       std::find(sets.begin(), sets.end(), sample) != sets.end();
            },
            keep_output(&ours));
        for (const Snapshot& set : at) {
            const long r = release_of(set.sample);
            if (!noise_at[(size_t)r]) continue;
            written++;
            if (!sides_equal(ours, 0, sr.rec, r - kBefore, r, right_only)) continue;
            right_before++;
            std::vector<int32_t> out[kValues];
            bool differ = false, fit[kValues];
            for (int k = 0; k < kValues; k++) {
                replay_from(sr.script, set, r + kShown, [k](opm_t*) { opm_trials.noise_reset_hold = k; },
                            [&](opm_t*, uint32_t clk, const int32_t* o) {
                                if ((clk & 31) != 31 || (long)(clk / 32) < r) return;
                                out[k].push_back(o[0]);
                                out[k].push_back(o[1]);
                            });
                opm_trials.noise_reset_hold = 0;
                differ = differ || out[k] != out[0];
                fit[k] = sides_equal(out[k], r, sr.rec, r, r + kShown, right_only);
            }
            if (!differ) continue;
            deciding++;
            std::string which;
            for (int k = 0; k < kValues; k++) {
                fits[k] += fit[k];
                if (fit[k]) which += " " + std::to_string(k);
            }
            printf("%-10s release at %6ld (grid %ld): values that fit:%s\n", sr.name.c_str(), r, r & 7,
                   which.empty() ? " none" : which.c_str());
            if (!which.empty() && !fit[0]) report += sr.name + " release at " + std::to_string(r) + ": the model does not fit\n";
        }
    }
    printf("%d releases under the noise waveform, %d with the output right before, %d decide; by value: 0 (the "
           "model) %d, 1 %d, 2 (nothing made through the hold) %d\n",
           written, right_before, deciding, fits[0], fits[1], fits[2]);
    return finish("the noise waveform's byte across the LFO reset's release (all scripts)",
                  deciding > 0 && report.empty(), report,
                  {{&opm_trials.noise_reset_hold, 1, "the load held"}, {&opm_trials.noise_reset_hold, 2, "the gathering held too"}});
}

// What the noise waveform's vibrato product of a negative byte rounds with between a load and its new
// magnitude (pm_noise_round). Every script is replayed once to count such loads (PMD bit 0 set, the
// old byte negative, every PMD bit on the noise waveform), those whose magnitude some value 0 to 127
// changes and those where the form kept before (the byte's two's complement times PMD's other bits,
// rounded down) differs. lfo_pm_noise is replayed with each value and every side of its sub-windows
// judged as in `vibrato`, and lfo (its noise segment) by its exact samples. The model's value must fit
// every side and give lfo its most exact samples.
bool derive_noisedepth() {
    constexpr long kOutputLag = 4, kSubWindows = 312;  // the LFRQ segments and the depth sweep
    constexpr int kValues = 128;
    static opm_t chip;
    long loads = 0, matter = 0, old = 0;
    std::string where;
    for (const Recording& sr : measured_recordings()) {
        long n = 0, m = 0, o = 0;
        replay(sr.script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
            // The end of the load's sample (grid sample 0), whose delivery took the depth.
            const int d = c.pm_depth, x = c.pm_raw_wave[3] * (d & 0x7E);
            if (((c.lfo_presc + 7) & 7) != 0 || c.pm_mode != 1 || !(d & 1) || !c.pm_raw_neg ||
                c.pm_waves != 3 * 0x1555)
                return;
            n++;
            m += x % 128 != 0;
            o += (x + (d & 0x7E)) >> 7 != (x + opm::kPmNoiseRound) >> 7;
        });
        loads += n;
        matter += m;
        old += o;
        if (n) where += " " + sr.name + " " + std::to_string(n) + "/" + std::to_string(m) + "/" + std::to_string(o);
    }
    printf("loads of a negative byte's product with PMD bit 0 between a load and its new magnitude: %ld, "
           "%ld where the value matters, %ld where the old byte's two's complement times PMD's other bits "
           "rounded down differs (by script, loads/matter/differs):%s\n",
           loads, matter, old, where.c_str());
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(systematic("lfo_pm_noise"), &script, &rec)) return false;
    const int model = opm::kPmNoiseRound;
    std::vector<std::vector<uint32_t>> model_inc;
    std::vector<bool> model_fit;
    std::vector<int> fits(kValues, 0);
    int total = 0;
    // The model's value first: a side whose increments are the model's needs no judging again.
    std::vector<int> order = {model};
    for (int v = 0; v < kValues; v++)
        if (v != model) order.push_back(v);
    for (const int v : order) {
        std::vector<std::vector<uint32_t>> inc(8);
        opm::kPmNoiseRound = v;
        replay(script, &chip, [](opm_t&) {}, [&](const opm_t& c) {
            for (int ch = 0; ch < 8; ch++) inc[(size_t)ch].push_back(c.inc[ch]);
        });
        opm::kPmNoiseRound = model;
        total = 0;
        for (long j = 0; j < kSubWindows; j++)
            for (int side = 0; side < 2; side++, total++) {
                const std::vector<uint32_t> incs = subwindow_incs(inc, j, side, kOutputLag);
                const long a = 2048 + j * 1024;
                // A side whose increments are the model's fits as the model's does.
                const bool fit = v != model && incs == subwindow_incs(model_inc, j, side, kOutputLag)
                                     ? (bool)model_fit[(size_t)total]
                                     : opm_fits_increments({&rec, side, a + 48, a + 1024, 0}, incs);
                if (v == model) model_fit.push_back(fit);
                fits[(size_t)v] += fit;
            }
        if (v == model) model_inc = inc;
    }
    // lfo's noise segment (PMD 7F) too: the exact samples by value.
    OpmScript lfo;
    std::vector<int32_t> lfo_rec;
    if (!load_script(systematic("lfo"), &lfo, &lfo_rec)) return false;
    std::vector<long> exact_lfo(kValues, 0);
    for (int v = 0; v < kValues; v++) {
        long t = 0;
        opm::kPmNoiseRound = v;
        replay(lfo, &chip, [](opm_t&) {}, [&](const opm_t& c) {
            exact_lfo[(size_t)v] += 2 * t + 1 < (long)lfo_rec.size() && c.out_l == lfo_rec[(size_t)(2 * t)] &&
                                    c.out_r == lfo_rec[(size_t)(2 * t + 1)];
            t++;
        });
        opm::kPmNoiseRound = model;
    }
    const long best_lfo = *std::max_element(exact_lfo.begin(), exact_lfo.end());
    printf("lfo: values with the most exact samples (%ld):", best_lfo);
    for (int v = 0; v < kValues; v++)
        if (exact_lfo[(size_t)v] == best_lfo) printf(" %d", v);
    printf(" (0: %ld)\n", exact_lfo[0]);
    printf("lfo_pm_noise: sides of %d that fit, by value:", total);
    for (int v = 0; v < kValues;) {
        int e = v;
        while (e + 1 < kValues && fits[(size_t)(e + 1)] == fits[(size_t)v]) e++;
        printf(e > v ? " %d-%d: %d" : " %d: %d", v, e, fits[(size_t)v]);
        v = e + 1;
    }
    printf("\n");
    return finish("the noise waveform's vibrato product of a negative byte (all scripts)",
                  old > 0 && fits[(size_t)model] == total && exact_lfo[(size_t)model] == best_lfo, "",
                  sweep(&opm::kPmNoiseRound, 0, kValues));
}

// The bits of the noise byte that a step of one count takes as gathered (noise_gathered_bits, from
// reset kLfoNoiseGathered: those gathered before the load). At every such step of every script whose
// byte gathered bit by bit (bit i from the ring at the start of sample i - 6 from the step, bit 7 of the
// tremolo's at the step) differs from the loaded byte in a bit gathered from the load on, the replay
// restarts at the step and gives the tremolo (which takes the byte at the step) or the vibrato's
// magnitude (the sample after) the byte as the model before gathered it (noise_gathered_bits 0: bits 0
// to 6 gathered), for that step only. Where the two replays part within 256 samples, each is judged
// over the 32 samples from the parting: exact or not, and clearly nearer where its error is under a
// quarter of the other's. The recordings where this happens are already a little off before most of
// these places (other mechanisms), so the places are counted whatever the output before them, and those
// with the output right over the 16 samples before are counted apart. The rule passes when the other
// byte is exact nowhere and the model is clearly nearer at more than one place and at ten times as many
// as the other.
bool derive_noisegather() {
    constexpr long kBefore = 16, kShown = 32, kRun = 256;
    static const char* const kKinds[] = {"tremolo", "vibrato"};
    // By kind: places, right before, exact with the model, with the other, clearly nearer each.
    struct Tally {
        int places, right_before, exact[2], nearer[2];
    } tally[2] = {};
    const int model = opm::kLfoNoiseGathered;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        std::vector<uint8_t> ring((size_t)samples + 1), loaded((size_t)samples + 1), one_count((size_t)samples + 1);
        const std::vector<Snapshot> at = snapshots(sr.script, [&](const opm_t& c, long n) {
            const uint32_t r = (c.noise_lfsr >> 1) & 0xFFFF;
            ring[(size_t)n] = (uint8_t)~((r >> 13) | (r << 3));
            loaded[(size_t)n] = c.lfo_noise;
            if (n > 0) one_count[(size_t)n - 1] = (c.lfo_step_hist & 1) && !c.lfo_step_extra && c.lfo_wave == 3;
            return n >= kBefore && n + kRun < samples && c.lfo_wave == 3 && c.lfo_presc == 3;
        }, keep_output(&ours));
        for (const Snapshot& s : at) {
            const long n = s.sample;
            if (!one_count[(size_t)n]) continue;
            for (int kind = 0; kind < 2; kind++) {
                uint8_t gathered = ring[(size_t)(n + kind)] & 0x80;
                for (int b = 0; b < 7; b++) gathered |= ring[(size_t)(n - 6 + b)] & (1u << b);
                if (!((gathered ^ loaded[(size_t)n]) & (uint8_t)~model)) continue;
                // The step's sample (the tremolo) or the next (the vibrato) takes the other byte.
                const uint32_t from = (uint32_t)(n + kind) * 32, to = from + 32;
                std::vector<int32_t> out[2];
                const auto other = [] { opm_trials.noise_gathered = 0; };
                for (int r = 0; r < 2; r++)
                    replay_from(sr.script, s, n + kRun, [&, r](opm_t*) { if (r && !kind) other(); },
                                [&, r](opm_t* c, uint32_t clk, const int32_t* o) {
                        if (clk + 1 == from || clk + 1 == to) {
                            OPM_Read(c, 0);  // the sample before is worked through with the value it was given
                            opm_trials.noise_gathered = 1;
                            if (r && clk + 1 == from) other();
                        }
                        if ((clk & 31) != 31) return;
                        out[r].push_back(o[0]);
                        out[r].push_back(o[1]);
                    });
                const long len = (long)out[0].size() / 2;
                long i = 0;
                while (i < len && out[0][2 * i] == out[1][2 * i] && out[0][2 * i + 1] == out[1][2 * i + 1]) i++;
                if (i == len) continue;
                bool right = true;
                for (long j = n + i - kBefore; j < n + i; j++) {
                    const int32_t* o = j < n ? &ours[(size_t)(2 * j)] : &out[0][(size_t)(2 * (j - n))];
                    right = right && o[0] == sr.rec[(size_t)(2 * j)] && o[1] == sr.rec[(size_t)(2 * j + 1)];
                }
                double err[2] = {0, 0};
                bool exact[2] = {true, true};
                for (int r = 0; r < 2; r++)
                    for (long j = i; j < i + kShown && j < len; j++)
                        for (int side = 0; side < 2; side++) {
                            const double d = out[r][(size_t)(2 * j + side)] - sr.rec[(size_t)(2 * (n + j) + side)];
                            err[r] += d * d;
                            exact[r] = exact[r] && d == 0;
                        }
                Tally& t = tally[kind];
                t.places++;
                t.right_before += right;
                for (int r = 0; r < 2; r++) {
                    t.exact[r] += exact[r];
                    t.nearer[r] += 4 * err[r] < err[1 - r];
                }
                printf("%-7s %6ld %s: loaded %02X, gathered %02X; parting at %ld%s; error %.0f%s, the other byte's %.0f%s\n",
                       sr.name.c_str(), n, kKinds[kind], loaded[(size_t)n], gathered, n + i, right ? " (right before)" : "",
                       err[0], exact[0] ? " (exact)" : "", err[1], exact[1] ? " (exact)" : "");
            }
        }
    }
    bool ok = true;
    int nearer[2] = {0, 0};
    for (int kind = 0; kind < 2; kind++) {
        const Tally& t = tally[kind];
        printf("%s: %d places, %d right before; exact with the model %d, with the other byte %d; clearly nearer %d, %d\n",
               kKinds[kind], t.places, t.right_before, t.exact[0], t.exact[1], t.nearer[0], t.nearer[1]);
        ok = ok && t.exact[1] == 0;
        for (int r = 0; r < 2; r++) nearer[r] += t.nearer[r];
    }
    ok = ok && nearer[0] > 1 && nearer[0] >= 10 * nearer[1];
    return finish("the noise byte's bits a step of one count takes as gathered (all scripts)", ok, "",
                  {{&opm_trials.noise_gathered, 0, "the byte gathered whole"}});
}

// The noise load that the test register's bit held at the start of its sample, when the bit is cleared
// later in that sample (noise_release_load; the other form: no load), from every such release of the
// recordings, over the 32 samples after it, which hold the next two vibrato loads.
bool derive_releaseload() {
    return forms_tally(
        &opm_trials.noise_release_load, 32, [](const OpmScript& script) { return reset_writes(script, true); },
        [](const opm_t& c) { return c.noise_held_load != 0; }, "releases in the sample of a noise load the bit held",
        "a noise load held by the test register's bit, released in its sample (all scripts)");
}

// The noise load across an LFRQ write (noise_load_restart; the other form: the load follows the old
// count), from every LFRQ write of the recordings made under the noise waveform, over the 64 samples
// after it, which hold the write's arrival, the tick it restarts and the next vibrato loads.
bool derive_lfrqload() {
    return forms_tally(
        &opm_trials.noise_load_restart, 64,
        [](const OpmScript& script) { return write_samples(script, 0x18, [](int, int) { return true; }); },
        [](const opm_t& c) { return c.lfo_wave == 3; }, "LFRQ writes under the noise waveform",
        "the noise load across an LFRQ write (all scripts)");
}

// How late a write that leaves the waveform register on noise reaches the depth reader (pm_noise_lead),
// over the 24 samples after every LFO reset and every waveform write of the recordings, which hold the
// next two vibrato loads; only resets under the noise waveform and writes of it depend on it.
bool derive_noiselead() {
    const bool resets = reset_tally(&opm::kPmNoiseLead, 32, 24, 0,
                                    "a reset under the noise waveform at the depth reader (LFO resets, all scripts)");
    return reset_tally(&opm::kPmNoiseLead, 32, 24, 0,
                       "the noise waveform written, at the depth reader (waveform writes, all scripts)", 0x1B) &&
           resets;
}

// The noise generator's load between a write of the noise waveform and the LFO's taking it
// (noise_load_register; the other form: no load until the LFO takes it), from every such write of the
// recordings, over the 24 samples after it, which hold the next two loads.
bool derive_noiseregload() {
    return forms_tally(
        &opm_trials.noise_load_register, 24,
        [](const OpmScript& script) {
            return write_samples(script, 0x1B, [](int old, int now) { return (now & 3) == 3 && (old & 3) != 3; });
        },
        [](const opm_t& c) { return c.lfo_wave != 3; }, "writes of the noise waveform",
        "the noise generator's load before the LFO takes the noise waveform (all scripts)", 1);
}


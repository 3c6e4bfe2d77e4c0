// opm_derive's steps for the noise generator and channel 7's noise in the mix: its periods and
// counter, its floor, and when the noise enable and the panning take it.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_measure.h"

bool derive_noise() {
    std::vector<int32_t> rec;
    if (!load_recording(systematic("noise_nfrq"), &rec)) return false;
    int periods[32];
    std::string report;
    const bool ok = opm_derive_noise_periods(rec, periods, &report);
    printf("half samples per noise step by NFRQ:");
    for (int p : periods) printf(" %d", p);
    printf("\n");
    return finish("noise (noise_nfrq)", ok, report);
}

namespace {

// The scripts that mix every kind of write (fuzz*) and the noise scripts: where the noise rules below
// are measured.
bool noise_script(const std::string& name) {
    return name.rfind("fuzz", 0) == 0 || name.rfind("noise", 0) == 0;
}

// The model's output for a script.
std::vector<int32_t> model_output(const OpmScript& script) {
    static opm_t chip;
    std::vector<int32_t> out;
    replay(script, &chip, [](const opm_t&) {}, keep_output(&out));
    return out;
}

}  // namespace

// The noise near its floor. Every noise sample the model makes in sample n is heard in the output of
// sample n + 4; where the model is exact around that output and the output is below the DAC's first
// rounding step, the recording gives the noise sample it heard exactly (recording minus the model's
// other carriers). Each such sample is classed by channel 7's C2 attenuation (envelope level, TL and
// tremolo, at most 3FF) and by whether its envelope level alone was at 3F0 or above in that sample and
// the one before: it sounds (the attenuation's complement, low three bits dropped, ones' complement
// when negative) or is switched off (0 or -8 by the sign). Only samples where the two differ count,
// and the model's noise sample must be the one heard in each.
bool derive_noisefloor() {
    constexpr int kHeard = 4;
    constexpr int kQuiet = 512;  // below this the DAC keeps every bit
    // Counts by class: attenuation 3F0..3FF, or 400 for a sum past 3FF; then the level history.
    int sounds[2][17] = {}, off[2][17] = {}, undecided = 0;
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        if (!noise_script(sr.name)) continue;
        const std::vector<int32_t> ours = model_output(sr.script);
        std::vector<int> att, level_floor, made, rl, enabled;
        static opm_t chip;
        replay(sr.script, &chip, [&](const opm_t&) {}, [&](const opm_t& c) {
            const int am = c.sl_am[31] ? c.lfo_am << (c.sl_am[31] - 1) : 0;
            const int sum = c.eg_level[31] + (c.sl_tl[31] << 3) + am;
            att.push_back(sum > 0x3FF ? 0x400 : sum);
            level_floor.push_back(c.eg_level[31] >= 0x3F0);
            made.push_back(c.noise_out[0]);
            rl.push_back(c.ch_rl[7]);
            enabled.push_back(c.noise_reg >> 7);
        });
        for (long n = 8; n + kHeard + 3 < (long)att.size(); n++) {
            const long m = n + kHeard;
            if (att[n] < 0x3F0 || !enabled[n + 1] || !enabled[n + 2] || !exact(ours, sr.rec, m - 8, m) ||
                !exact(ours, sr.rec, m + 1, m + 3))
                continue;
            const int mine = made[n + 1];
            const bool negative = mine < 0;
            const int amp = ((std::min(att[n], 0x3FF) ^ 0x3FF) << 1) & ~7;
            const int sounding = negative ? ~amp : amp, silent = negative ? -8 : 0;
            if (sounding == silent) continue;
            int heard = INT32_MIN;
            for (int side = 0; side < 2; side++) {
                if (!((rl[n + 1] >> side) & 1)) continue;
                const int32_t o = ours[2 * m + side], r = sr.rec[2 * m + side];
                if (std::abs(o) >= kQuiet || std::abs(r) >= kQuiet) continue;
                heard = r - o + mine;
            }
            if (heard == INT32_MIN) continue;
            const int cls = att[n] > 0x3FF ? 16 : att[n] - 0x3F0, hist = level_floor[n] && level_floor[n - 1];
            // Anything else is a difference of another carrier in that one sample: it decides nothing.
            if (heard == sounding) sounds[hist][cls]++;
            else if (heard == silent) off[hist][cls]++;
            else undecided++;
            if ((heard == sounding || heard == silent) && heard != mine) {
                char line[160];
                snprintf(line, sizeof line, "%s sample %ld: attenuation %03X, the recording has %d, the model %d\n",
                         sr.name.c_str(), n, att[n], heard, mine);
                report += line;
            }
        }
    }
    printf("samples with another difference besides the noise (undecided): %d\n", undecided);
    bool ok = report.empty();
    for (int hist = 0; hist < 2; hist++)
        for (int cls = 0; cls < 17; cls++) {
            if (!sounds[hist][cls] && !off[hist][cls]) continue;
            char att_text[16];
            if (cls == 16) snprintf(att_text, sizeof att_text, "past 3FF");
            else snprintf(att_text, sizeof att_text, "%03X", 0x3F0 + cls);
            printf("attenuation %s%s: %d sound, %d off\n", att_text, hist ? ", level at 3F0 or above" : "",
                   sounds[hist][cls], off[hist][cls]);
        }
    return finish("noise near its floor (fuzz and noise scripts)", ok, report);
}

// The noise enable's sample point. Each write that changes it is replayed moved by -32..32 cycles;
// the shifts with which the model's output equals the recording over the five samples from the write,
// on each side, show how far the model's sample point is from the chip's. The rule holds where the
// write as made (shift 0) is among them for every write whose shifts do not all agree.
bool derive_noisesel() {
    constexpr int kShift = 32;
    std::string report;
    int deciding[2] = {}, holding[2] = {};
    for (const Recording& sr : measured_recordings()) {
        if (!noise_script(sr.name)) continue;
        const std::vector<Write> writes = script_writes(sr.script);
        std::vector<size_t> changes;
        int enable = 0;
        for (size_t i = 0; i < writes.size(); i++)
            if (writes[i].reg == 0x0F && (writes[i].value >> 7) != enable) {
                enable = writes[i].value >> 7;
                changes.push_back(i);
            }
        for (const Moved& m : moved_writes(sr.script, sr.rec, writes, changes, kShift, 5)) {
            if (!m.before) continue;
            for (int side = 0; side < 2; side++) {
                if (!decides(m.matches[side])) continue;
                deciding[side]++;
                const bool holds = m.matches[side][kShift] == '1';
                holding[side] += holds;
                char line[200];
                snprintf(line, sizeof line, "%s write at %u.%02u, %s: shifts -32..32 %s%s\n", sr.name.c_str(),
                         writes[m.write].clock / 32, writes[m.write].clock % 32, side ? "right" : "left",
                         m.matches[side].c_str(), holds ? "" : "  (against the rule)");
                report += line;
            }
        }
    }
    printf("%s", report.c_str());
    for (int side = 0; side < 2; side++)
        printf("%s: %d changes decide the sample point, %d follow the model's\n", side ? "right" : "left",
               deciding[side], holding[side]);
    const bool ok = deciding[0] && deciding[1] && holding[0] == deciding[0] && holding[1] == deciding[1];
    return finish("noise enable's sample point (fuzz and noise scripts)", ok, "");
}

// The cycle at which the noise takes channel 7's panning. Every write that changes the panning is
// replayed twice from the chip as the model has it just before the write, with this sample's noise
// summed by the new panning and by the old one (set in the noise sums before the left side latches
// them, so writes up to cycle 18); where the two outputs differ over the 8 samples from the write and
// the model was exact over the 16 before, the recording says whether a write at that cycle reaches
// the sample's noise. The model must be right in every such write that one of the two fits.
bool derive_noisepan() {
    constexpr uint32_t kFlipCycle = 19;  // after the noise has joined its sums, before the left latch
    int last_new = -1, first_old = 32, deciding = 0, fitted = 0, model_right = 0;
    std::string report;
    static opm_t base, chip;
    for (const Recording& sr : measured_recordings()) {
        if (!noise_script(sr.name)) continue;
        const std::vector<int32_t> ours = model_output(sr.script);
        const std::vector<Write> writes = script_writes(sr.script);
        const std::vector<OpmEvent> events = write_events(writes);
        OPM_Reset(&base, 0);
        size_t base_next = 0;
        uint32_t base_clock = 0;
        int rl = 0;
        for (size_t i = 0; i < writes.size(); i++) {
            if (writes[i].reg != 0x27) continue;
            const int old_rl = rl;
            rl = writes[i].value >> 6;
            const uint32_t clock = writes[i].clock, cycle = clock & 31;
            const long s = (long)(clock / 32);
            if (rl == old_rl || cycle >= kFlipCycle || !exact(ours, sr.rec, s - 16, s)) continue;
            if ((uint32_t)(s + 8) * 32 > sr.script.clocks) continue;
            run_events(&base, events, &base_next, base_clock, clock, nullptr);
            base_clock = clock;
            std::vector<int32_t> out[2];  // this sample's noise by the old panning, by the new
            for (int taken = 0; taken < 2; taken++) {
                chip = base;
                size_t next = base_next;
                run_events(&chip, events, &next, clock, (uint32_t)s * 32 + kFlipCycle, &out[taken]);
                OPM_Read(&chip, 0);
                const int sides = taken ? rl : old_rl;
                for (int side = 0; side < 2; side++) chip.dac[side].acc_noise = (sides >> side) & 1 ? chip.noise_out[1] : 0;
                run_events(&chip, events, &next, (uint32_t)s * 32 + kFlipCycle, (uint32_t)(s + 8) * 32, &out[taken]);
            }
            if (out[0] == out[1]) continue;
            deciding++;
            const std::vector<int32_t> heard(sr.rec.begin() + 2 * s, sr.rec.begin() + 2 * (s + 8));
            const std::vector<int32_t> model(ours.begin() + 2 * s, ours.begin() + 2 * (s + 8));
            const bool takes_new = out[1] == heard, takes_old = out[0] == heard;
            fitted += takes_new || takes_old;
            model_right += (takes_new || takes_old) && model == heard;
            if (takes_new) last_new = std::max(last_new, (int)cycle);
            if (takes_old) first_old = std::min(first_old, (int)cycle);
            char line[160];
            snprintf(line, sizeof line, "%s 27=%02X at %ld.%02u: the sample's noise takes %s%s\n", sr.name.c_str(),
                     writes[i].value, s, cycle, takes_new ? "the new panning" : takes_old ? "the old panning" : "neither",
                     model == heard ? "" : "  (the model differs)");
            report += line;
        }
    }
    printf("%s", report.c_str());
    printf("%d writes decide, %d fitted by one panning; the new panning reaches the noise from writes up to "
           "cycle %d, not from cycle %d; the model is right in %d of them\n",
           deciding, fitted, last_new, first_old, model_right);
    const bool ok = fitted > 0 && last_new < first_old && model_right == fitted;
    return finish("noise panning's cycle (fuzz and noise scripts)", ok, "");
}

// The cycle at which the noise counter restarts or counts on (noise_count_cycle), from every NFRQ write
// of the recordings made off a half sample's tick (only those can tell the cycles apart). Write by
// write: its sample is replayed with the count taken before the write (the cycle just before it) and
// after it (the write's own cycle), the model's cycle elsewhere, to the end of the script; a write
// decides where the two outputs part, and the one equal to the recording on more of the 256 samples
// from there fits. The model's cycle must put every deciding write on the side that fits: after it
// where the count saw the write, before it where it did not. Script by script: every script is
// replayed from its first such write with each cycle throughout (writes decide together where one
// leaves the count where the next meets it), and no cycle may follow the recording on more samples
// than the model's; the cycles that do as well on every script are listed.
bool derive_noisecount() {
    constexpr long kJudged = 256;
    constexpr int kCycles = 16;
    const int model = opm::kNoiseCountCycle;
    int found = 0, deciding = 0, against = 0, lo = 0, hi = kCycles - 1;
    bool best_everywhere[kCycles];
    std::fill(best_everywhere, best_everywhere + kCycles, true);
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<uint32_t> clocks;
        for (const Write& w : script_writes(sr.script))
            if (w.reg == 0x0F && (w.clock & 15)) clocks.push_back(w.clock);
        if (clocks.empty()) continue;
        const long samples = (long)sr.rec.size() / 2;
        static opm_t chip, c;
        OPM_Reset(&chip, 0);
        size_t e = 0;
        long n = 0;
        int32_t out[2];
        // Runs sample k of *x from event *ev on, its output in o.
        auto run_sample = [&sr](opm_t* x, size_t* ev, long k, int32_t* o) {
            replay_clocks(sr.script.events, ev, x, (uint32_t)k * 32, (uint32_t)k * 32 + 32, apply_event,
                          [](opm_t*, uint32_t) {}, [o](opm_t*, uint32_t, const int32_t* out) {
                              o[0] = out[0];
                              o[1] = out[1];
                          });
            OPM_Read(x, 0);
        };
        long equal_by_cycle[kCycles] = {};
        for (const uint32_t clock : clocks) {
            const long s = clock / 32;
            const int offset = (int)(clock & 15);
            for (; n < s; n++) run_sample(&chip, &e, n, out);
            for (int v = 0; v < kCycles && clock == clocks.front(); v++) {
                c = chip;
                opm::kNoiseCountCycle = v;
                size_t ev = e;
                for (long k = s; k < samples; k++) {
                    run_sample(&c, &ev, k, out);
                    equal_by_cycle[v] += out[0] == sr.rec[(size_t)(2 * k)] && out[1] == sr.rec[(size_t)(2 * k + 1)];
                }
                opm::kNoiseCountCycle = model;
            }
            std::vector<int32_t> outs[2];
            for (int v = 0; v < 2; v++) {
                c = chip;
                size_t ev = e;
                opm::kNoiseCountCycle = offset - 1 + v;
                for (long k = s; k < samples; k++) {
                    run_sample(&c, &ev, k, out);
                    opm::kNoiseCountCycle = model;
                    outs[v].insert(outs[v].end(), out, out + 2);
                }
            }
            found++;
            long part = 0;
            while (2 * part < (long)outs[0].size() && outs[0][(size_t)(2 * part)] == outs[1][(size_t)(2 * part)] &&
                   outs[0][(size_t)(2 * part + 1)] == outs[1][(size_t)(2 * part + 1)])
                part++;
            if (2 * part >= (long)outs[0].size()) continue;
            long equal[2] = {};
            for (int v = 0; v < 2; v++)
                for (long k = part; k < part + kJudged && s + k < samples; k++)
                    equal[v] += outs[v][(size_t)(2 * k)] == sr.rec[(size_t)(2 * (s + k))] &&
                                outs[v][(size_t)(2 * k + 1)] == sr.rec[(size_t)(2 * (s + k) + 1)];
            if (equal[0] == equal[1]) continue;
            deciding++;
            const bool seen = equal[1] > equal[0];
            if (seen) lo = std::max(lo, offset);
            else hi = std::min(hi, offset - 1);
            const bool fits = seen == (offset <= model);
            against += !fits;
            char line[240];
            snprintf(line, sizeof line,
                     "%-10s write at %ld.%02u, %2d cycles after the tick: outputs part at %ld; equal to the recording "
                     "on %ld (count before the write) and %ld (after) of %ld%s\n",
                     sr.name.c_str(), s, clock & 31, offset, s + part, equal[0], equal[1], kJudged,
                     fits ? "" : "  (against the model)");
            printf("%s", line);
            if (!fits) report += line;
        }
        const long best = *std::max_element(equal_by_cycle, equal_by_cycle + kCycles);
        if (std::count(equal_by_cycle, equal_by_cycle + kCycles, best) == kCycles) continue;
        printf("%-10s samples equal to the recording by the counter's cycle 0-15:", sr.name.c_str());
        for (int v = 0; v < kCycles; v++) {
            printf(" %ld", equal_by_cycle[v]);
            best_everywhere[v] = best_everywhere[v] && equal_by_cycle[v] == best;
        }
        printf("\n");
        if (equal_by_cycle[model] != best) report += sr.name + ": another cycle follows the recording further\n";
    }
    std::string cycles;
    for (int v = 0; v < kCycles; v++)
        if (best_everywhere[v]) cycles += " " + std::to_string(v);
    printf("%d NFRQ writes off a tick, %d decide, %d against the model's cycle %d; the deciding writes put it at "
           "%d to %d; the cycles that follow every script furthest:%s\n",
           found, deciding, against, model, lo, hi, cycles.c_str());
    return finish("the noise counter's cycle (all scripts)", deciding > 1 && against == 0 && lo <= hi && report.empty(),
                  report, sweep(&opm::kNoiseCountCycle, 0, kCycles));
}


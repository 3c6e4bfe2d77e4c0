// Derives the YM2151 model's measured tables from the systematic reference scripts and checks the
// model's rules against them, printing what it measured: where each table in opm_tables.h comes
// from. Exits non-zero if a recording does not pin a table down or disagrees with the model.
//   opm_derive [--data DIR] freq|octaves|dt1|dt2|mul|vibrato|noise|timers|envelope|tremolo|noisepm|
//              reach|keyoff|noisefloor|noisesel|keyon|lfrq|noiseam|noisepan|amcycle|pmcycle|pmload|amreset|
//              depthbits|pmwave|lfrqlate|gapvib|noiseleave|amwave|noisereset|noiserelease|noiseheldsign|
//              noisedepth|topclamp|noisegather|releaseload|resetvib|lfrqload|resetmix|noiselead|noiseregload|
//              sustain|noisecount|nonotepart|amserial|amreach|gappos|gapfifteen|gapkeyscale|decaystart|all
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_measure.h"
#include "opm_script.h"
#include "opm_tables.h"
#include "opm_trials.h"

namespace {

bool load(const std::string& dir, const char* name, std::vector<int32_t>* rec) {
    char err[256];
    if (!opm_samples_load((dir + "/" + name + ".out").c_str(), rec, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    return true;
}

bool finish(const char* what, bool ok, const std::string& report) {
    printf("%s%s: %s\n\n", report.c_str(), what, ok ? "ok" : "FAILED");
    return ok;
}

// Loads a script and its recording.
bool load_script(const std::string& dir, const char* name, OpmScript* script, std::vector<int32_t>* rec) {
    char err[256];
    if (!opm_script_load((dir + "/" + name + ".txt").c_str(), script, err, sizeof err) ||
        !opm_samples_load((dir + "/" + name + ".out").c_str(), rec, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    return true;
}

// A sample hook for snapshots() that keeps the model's output, left and right interleaved.
auto keep_output(std::vector<int32_t>* out) {
    return [out](const opm_t& c) {
        out->push_back(c.out_l);
        out->push_back(c.out_r);
    };
}

// Replays a script's writes through a freshly reset chip; start(chip) runs at the start of every
// sample (after its writes) and end(chip) after its last clock, each with the clocked cycles worked
// through.
template <class Start, class End>
void replay(const OpmScript& script, opm_t* chip, Start start, End end) {
    OPM_Reset(chip, 0);
    size_t e = 0;
    int32_t out[2];
    for (uint32_t c = 0; c < script.clocks; c++) {
        while (e < script.events.size() && script.events[e].clock == c) {
            const OpmEvent& ev = script.events[e++];
            if (!ev.is_read) OPM_Write(chip, ev.port, ev.data);
        }
        if ((c & 31) == 0) {
            OPM_Read(chip, 0);  // the chip works through clocked cycles when it is read
            start(*chip);
        }
        OPM_Clock(chip, out, nullptr, nullptr, nullptr);
        if ((c & 31) == 31) {
            OPM_Read(chip, 0);
            end(*chip);
        }
    }
}

bool freq(const std::string& dir) {
    std::vector<int32_t> rec;
    if (!load(dir, "freq_table", &rec)) return false;
    uint16_t table[768];
    std::string report;
    bool ok = opm_derive_freq_table(rec, table, &report);
    if (ok) {
        printf("constexpr uint16_t opm_freq_table[768] = {\n");
        for (int i = 0; i < 768; i++) printf("%s%u%s", i % 16 ? " " : "    ", table[i], i % 16 == 15 ? ",\n" : ",");
        printf("};\n");
        for (int i = 0; i < 768; i++)
            if (table[i] != opm_freq_table[i]) {
                printf("entry %d: measured %u, the model has %u\n", i, table[i], opm_freq_table[i]);
                ok = false;
            }
    }
    return finish("frequency table (freq_table)", ok, report);
}

// A check of the model against one recording.
bool check(const std::string& dir, const char* script, bool (*fn)(const std::vector<int32_t>&, std::string*),
           const char* what) {
    std::vector<int32_t> rec;
    if (!load(dir, script, &rec)) return false;
    std::string report;
    const bool ok = fn(rec, &report);
    return finish(what, ok, report);
}

bool octaves(const std::string& dir) {
    return check(dir, "freq_octaves", opm_check_freq_octaves, "octaves (freq_octaves)");
}

bool dt1(const std::string& dir) {
    std::vector<int32_t> rec;
    if (!load(dir, "detune_dt1", &rec)) return false;
    uint8_t table[4][32] = {};
    std::string report;
    bool ok = opm_derive_dt1(rec, table, &report);
    printf("constexpr uint8_t opm_dt1_table[4][32] = {\n");
    for (auto& row : table) {
        printf("    {");
        for (int g = 0; g < 32; g++) printf("%s%u", g ? ", " : "", row[g]);
        printf("},\n");
    }
    printf("};\n");
    if (memcmp(table, opm_dt1_table, sizeof table) != 0) {
        printf("the model's DT1 table differs\n");
        ok = false;
    }
    return finish("DT1 (detune_dt1)", ok, report);
}

bool dt2(const std::string& dir) {
    std::vector<int32_t> rec;
    if (!load(dir, "detune_dt2", &rec)) return false;
    uint16_t table[4] = {};
    std::string report;
    bool ok = opm_derive_dt2(rec, table, &report);
    printf("constexpr uint16_t opm_dt2_offset[4] = {%u, %u, %u, %u};\n", table[0], table[1], table[2], table[3]);
    if (memcmp(table, opm_dt2_offset, sizeof table) != 0) {
        printf("the model's DT2 offsets differ\n");
        ok = false;
    }
    return finish("DT2 (detune_dt2)", ok, report);
}

bool mul(const std::string& dir) {
    return check(dir, "mul", opm_check_mul, "MUL (mul)");
}

// Where a sub-window of vibrato does not fit, its first wrong block: the shortest start of the
// sub-window that the model's increments no longer make, the block of samples over which the model
// holds the vibrato that goes wrong there, the model's vibrato (sign, magnitude after the depth) and
// every vibrato that, held over that block, makes the recording up to eight samples past it.
std::string first_wrong_block(const std::vector<int32_t>& rec, int side, long from, long to, int pms, int keypos,
                              std::vector<uint32_t> incs, const std::vector<int>& vib, long lag) {
    const auto fits_to = [&](const std::vector<uint32_t>& v, long end) {
        return opm_fits_increments({&rec, side, from, end, 0},
                                   std::vector<uint32_t>(v.begin(), v.begin() + (end - from - 1)));
    };
    long good = from + 2, bad = to;  // the start [from, good) fits, [from, bad) does not
    while (bad - good > 1) (fits_to(incs, (good + bad) / 2) ? good : bad) = (good + bad) / 2;
    // The step out of output sample bad - 2 went wrong: the model made it at sample bad - 1 - lag.
    const long s = bad - 1 - lag;
    const auto at = [&](long t) { return vib[(size_t)t]; };
    long b0 = s, b1 = s;
    while (b0 > from + 1 - lag && at(b0 - 1) == at(s)) b0--;
    while (b1 + 1 < to - lag && at(b1 + 1) == at(s)) b1++;
    const auto offset = [&](int v) {
        const int m = v < 0 ? -v : v, pm = pms >= 6 ? m << (pms - 5) : m >> (6 - pms);
        return opm_position_increment(keypos + (v < 0 ? -pm : pm));
    };
    std::string fit;
    int run_lo = 0, run_hi = -1;
    const auto flush = [&]() {
        if (run_hi < run_lo) return;
        char r[32];
        snprintf(r, sizeof r, run_hi > run_lo ? " %+d..%+d" : " %+d", run_lo, run_hi);
        fit += r;
        run_hi = run_lo - 1;
    };
    for (int v = -127; v <= 127; v++) {
        std::vector<uint32_t> w = incs;
        for (long t = b0; t <= b1; t++)
            if (t + lag - 1 >= from && t + lag - 1 - from < (long)w.size()) w[(size_t)(t + lag - 1 - from)] = offset(v);
        if (fits_to(w, std::min(to, b1 + lag + 8))) {
            if (run_hi != v - 1 || run_hi < run_lo) flush(), run_lo = v;
            run_hi = v;
        } else {
            flush();
        }
    }
    flush();
    char line[160];
    snprintf(line, sizeof line, "output sample %ld, block %ld..%ld: model %+d, fitting%s", bad - 1, b0, b1, at(s),
             fit.empty() ? " none" : fit.c_str());
    return line;
}

// The increments of sub-window j of the lfo_pm scripts that side (channel p on the left, p + 4 on the
// right) plays, from its 48th sample on, each output step lag samples after the phase generator made it.
std::vector<uint32_t> subwindow_incs(const std::vector<std::vector<uint32_t>>& inc, long j, int side, long lag) {
    const long a = 2048 + j * 1024, ch = (j + j / 4) % 4 + 4 * side;
    std::vector<uint32_t> incs;
    for (long t = a + 48; t < a + 1024; t++) incs.push_back(inc[(size_t)ch][(size_t)(t + 1 - lag)]);
    return incs;
}

// The vibrato rules, window by window: for every sub-window of the lfo_pm scripts, the increments
// the model gives each heard channel must make the recording from some start of the phase (so the
// check does not depend on the phase carried through windows in which the channel is not heard).
// Each sub-window that does not fit is listed with its first wrong block (first_wrong_block).
bool vibrato(const std::string& dir) {
    // The output shows a phase step this many samples after the phase generator makes it.
    constexpr long kOutputLag = 4;
    static const char* const scripts[] = {"lfo_pm_saw", "lfo_pm_square", "lfo_pm_triangle", "lfo_pm_noise"};
    static const struct {
        const char* lfrq;
        int windows;
    } segments[] = {{"00", 16}, {"01", 16}, {"4C", 16}, {"80", 16}, {"97", 16}, {"A3", 16}, {"B5", 24},
                    {"C0", 32}, {"CA", 24}, {"D2", 16}, {"DC", 16}, {"E0", 8},  {"E9", 8},  {"F0", 4},
                    {"F6", 4},  {"FB", 4},  {"FF", 4},  {"PMD", 72}};
    bool ok = true;
    for (const char* name : scripts) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name, &script, &rec)) return false;
        static opm_t chip;
        std::vector<std::vector<uint32_t>> inc(8);
        std::vector<int> vib;  // the vibrato after each sample, signed
        replay(script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
            for (int ch = 0; ch < 8; ch++) inc[(size_t)ch].push_back(c.inc[ch]);
            vib.push_back(c.lfo_pm_neg ? -c.lfo_pm_mag : c.lfo_pm_mag);
        });
        std::string wrong;
        printf("%s:", name);
        long j = 0;
        bool script_ok = true;
        for (const auto& seg : segments) {
            int good = 0, total = 0;
            for (int w = 0; w < seg.windows; w++, j++) {
                // Sub-window j: channel p left, channel p + 4 right.
                const long a = 2048 + j * 1024, p = (j + j / 4) % 4;
                for (int side = 0; side < 2; side++) {
                    const int ch = (int)p + 4 * side;
                    const std::vector<uint32_t> incs = subwindow_incs(inc, j, side, kOutputLag);
                    total++;
                    if (opm_fits_increments({&rec, side, a + 48, a + 1024, 0}, incs)) {
                        good++;
                    } else if (ch) {
                        static const int kc[8] = {0x4A, 0x45, 0x4E, 0x52, 0x49, 0x5C, 0x41, 0x56};
                        static const int kf[8] = {0, 13, 27, 40, 54, 63, 7, 33};
                        char head[64];
                        snprintf(head, sizeof head, "  %s sub-window %ld, PMS %d: ", seg.lfrq, j, ch);
                        wrong += head + first_wrong_block(rec, side, a + 48, a + 1024, ch,
                                                          opm_key_position(kc[ch], kf[ch]), incs, vib, kOutputLag) +
                                 "\n";
                    }
                }
            }
            printf(" %s %d/%d", seg.lfrq, good, total);
            if (good != total) script_ok = false;
        }
        printf("\n%s", wrong.c_str());
        ok = ok && script_ok;
    }
    return finish("vibrato rules (lfo_pm_*, every sub-window of every LFRQ and PMD)", ok, "");
}

// The chip at the start of a sample (before its first clock), to replay a script from.
struct Snapshot {
    long sample;
    opm_t chip;
    size_t next_event;  // the script's first event at or after the sample
};

// Replays a script and keeps a snapshot at the start of every sample for which keep(chip, sample)
// holds; end(chip) runs after every sample, as in replay.
template <class Keep, class End>
std::vector<Snapshot> snapshots(const OpmScript& script, Keep keep, End end) {
    std::vector<Snapshot> kept;
    static opm_t chip;
    long sample = 0;
    size_t next_event = 0;
    replay(script, &chip, [&](const opm_t& c) {
        while (next_event < script.events.size() && script.events[next_event].clock < (uint32_t)sample * 32)
            next_event++;
        if (keep(c, sample)) kept.push_back({sample, c, next_event});
        sample++;
    }, end);
    return kept;
}

// Replays a script from a snapshot, changed by start(chip), up to the start of sample end; at(chip,
// clock, out) runs after every clock with that clock's output.
template <class Start, class At>
void replay_from(const OpmScript& script, const Snapshot& from, long end, Start start, At at) {
    static opm_t c;
    c = from.chip;
    start(&c);
    size_t ev = from.next_event;
    int32_t out[2];
    for (uint32_t clk = (uint32_t)from.sample * 32; clk < (uint32_t)end * 32; clk++) {
        while (ev < script.events.size() && script.events[ev].clock == clk) {
            const OpmEvent& w = script.events[ev++];
            if (!w.is_read) OPM_Write(&c, w.port, w.data);
        }
        OPM_Clock(&c, out, nullptr, nullptr, nullptr);
        at(&c, clk, out);
    }
}

// The numbering of the LFO steps across an LFRQ write, from every LFRQ write of lfo_reset (left a PMS 7
// voice, right an AMS 3 voice). At the sample in which the new LFRQ takes effect the replay is restarted
// with each of the sixteen step numbers, and each is judged over the samples up to the next LFO event
// (LFRQ, waveform or test register write): the tremolo (right) sample for sample, the vibrato (left)
// through the increments it takes, from any phase. A write decides when the right side followed the
// recording over the 64 samples before it and not every number fits. The rule: the numbering runs on
// (the chip's count as it stands); against it, a count restarted with the tick count (step 1 first).
bool lfrq_writes(const std::string& dir) {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kBefore = 64;
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(dir, "lfo_reset", &script, &rec)) return false;
    // The samples at which the LFO registers are written, and the clocks of the LFRQ writes.
    std::vector<long> lfo_writes;
    std::vector<uint32_t> lfrq_clocks;
    uint8_t address = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read) continue;
        if (!(ev.port & 1)) address = ev.data;
        else if (address == 0x01 || address == 0x18 || address == 0x1B) lfo_writes.push_back((long)(ev.clock / 32));
        if ((ev.port & 1) && address == 0x18) lfrq_clocks.push_back(ev.clock);
    }
    // A snapshot at the start of every sample in which a new LFRQ takes effect.
    const std::vector<Snapshot> effects = snapshots(script, [](const opm_t& c, long) { return c.lfo_freq_wait == 1; },
                                                    [&](const opm_t& c) {
                                                        ours.push_back(c.out_l);
                                                        ours.push_back(c.out_r);
                                                    });
    int decided = 0, rule_ok = 0, restart_ok = 0;
    std::string report;
    printf("LFRQ write  old new  effect (grid)  count  numbers that fit   verdict\n");
    for (const Snapshot& e : effects) {
        if (e.sample < 2 * kBefore) continue;  // the first write, before the voices sound
        uint32_t write_clock = 0;
        for (uint32_t clk : lfrq_clocks)
            if (clk < (uint32_t)e.sample * 32) write_clock = clk;
        const long write = (long)(write_clock / 32);
        long end = e.sample + 2048;
        for (long w : lfo_writes)
            if (w > e.sample) {
                end = std::min(end, w);
                break;
            }
        end = std::min(end, (long)rec.size() / 2);
        bool right_before = true;
        for (long t = write - kBefore; t < write; t++) right_before = right_before && ours[2 * t + 1] == rec[2 * t + 1];
        uint32_t fit_mask = 0;
        for (int v = 0; v < 16; v++) {
            bool right = true;
            std::vector<uint32_t> inc;
            replay_from(script, e, end, [v](opm_t* c) { c->lfo_step_count = (uint8_t)v; },
                        [&](opm_t* c, uint32_t clk, const int32_t* out) {
                            if ((clk & 31) != 31) return;
                            OPM_Read(c, 0);
                            right = right && out[1] == rec[2 * (clk / 32) + 1];
                            inc.push_back(c->inc[0]);
                        });
            // The left voice from kOutputLag samples after the effect, when the first new increment shows.
            std::vector<uint32_t> steps;
            const long from = e.sample + kOutputLag;
            for (long t = from; t + 1 < end; t++) steps.push_back(inc[(size_t)(t + 1 - kOutputLag - e.sample)]);
            const bool left = end - from < 8 || opm_fits_increments({&rec, 0, from, end, 0}, steps);
            if (right && left) fit_mask |= 1u << v;
        }
        const unsigned count = e.chip.lfo_step_count & 15;
        const bool decides = right_before && fit_mask && fit_mask != 0xFFFF;
        const bool rule = (fit_mask >> count) & 1, restart = (fit_mask >> 1) & 1;
        std::string fits;
        for (int v = 0; v < 16; v++)
            if ((fit_mask >> v) & 1) fits += (fits.empty() ? "" : ",") + std::to_string(v);
        if (fit_mask == 0xFFFF) fits = "any";
        if (fits.empty()) fits = "none";
        const char* verdict = !right_before ? "undecided (the LFO was already off)"
                              : !decides    ? "undecided"
                              : rule        ? (restart ? "both" : "runs on")
                                            : (restart ? "RESTART" : "NEITHER");
        printf("%6ld.%-2u  %02X  %02X  %6ld (%ld)  %5u  %-17s %s\n", write, write_clock % 32, e.chip.lfo_freq,
               e.chip.lfo_freq_next, e.sample, e.sample & 7, count, fits.c_str(), verdict);
        if (decides) {
            decided++;
            rule_ok += rule;
            restart_ok += restart;
            if (!rule)
                report += "LFRQ write before sample " + std::to_string(e.sample) + ": the running count does not fit\n";
        }
    }
    printf("%d LFRQ writes decide: the running count fits %d, a count restarted with the tick count %d\n", decided,
           rule_ok, restart_ok);
    return finish("LFO step numbering across LFRQ writes (lfo_reset)", decided > 0 && rule_ok == decided, report);
}

// The noise waveform's tremolo after each LFO step, from the right (AMS 3) voice of lfo_reset: at every
// step in its noise stretches (no write or reset under way) the replay is restarted at the step's
// sample with each tremolo value held over the two deliveries that the next eight samples show, and
// the values that make them sample for sample are set against the model's (the rule: after a step
// of one count the byte gathered bit by bit, after one with an extra count the loaded byte) and
// against the other byte. A step decides when the two bytes give different values and some, not
// every, value fits. The rule is measured at LFRQ below F0; at F0 and above (a step every tick) the
// tally is printed but not held against it.
bool noise_tremolo(const std::string& dir) {
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(dir, "lfo_reset", &script, &rec)) return false;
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
bool noise_vibrato(const std::string& dir) {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kSettle = 16;    // samples from a step to the steady vibrato, with margin
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(dir, "lfo_pm_noise", &script, &rec)) return false;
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

bool noise(const std::string& dir) {
    std::vector<int32_t> rec;
    if (!load(dir, "noise_nfrq", &rec)) return false;
    int periods[32];
    std::string report;
    const bool ok = opm_derive_noise_periods(rec, periods, &report);
    printf("half samples per noise step by NFRQ:");
    for (int p : periods) printf(" %d", p);
    printf("\n");
    return finish("noise (noise_nfrq)", ok, report);
}

bool timers(const std::string& dir) {
    char err[256];
    OpmScript script;
    std::vector<OpmRead> reads;
    if (!opm_script_load((dir + "/timers2.txt").c_str(), &script, err, sizeof err) ||
        !opm_reads_load((dir + "/timers2.reads").c_str(), &reads, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    std::vector<std::pair<int, long>> a, b;
    std::string report;
    const bool ok = opm_derive_timer_periods(script, reads, &a, &b, &report);
    return finish("timers (timers2)", ok && !a.empty() && !b.empty(), report);
}

// One case of a windowed script: samples [from, to) and what the window shows on each side.
struct Window {
    long from, to;
    std::string left, right;
};

// Replays a script and reports, case by case, the sides the model does not follow sample for sample.
// Returns false if any side differs or the layout does not cover the recording.
bool windows_check(const std::string& dir, const char* name, const std::vector<Window>& windows,
                   const char* what) {
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(dir, name, &script, &rec)) return false;
    std::vector<OpmRead> reads;
    opm_script_run(&script, &ours, &reads);
    bool ok = true;
    std::string report;
    const long end = windows.empty() ? 0 : windows.back().to;
    if (ours.size() != rec.size() || (long)rec.size() != 2 * end) {
        report += std::string(name) + ": the layout covers " + std::to_string(end) + " samples, the recording has " +
                  std::to_string(rec.size() / 2) + "\n";
        ok = false;
    }
    int exact = 0, total = 0;
    for (const Window& w : windows) {
        for (int side = 0; side < 2 && 2 * w.to <= (long)rec.size(); side++) {
            long differ = 0;
            for (long t = w.from; t < w.to; t++) differ += ours[(size_t)(2 * t + side)] != rec[(size_t)(2 * t + side)];
            total++;
            if (!differ) {
                exact++;
                continue;
            }
            ok = false;
            report += std::string(name) + " samples " + std::to_string(w.from) + "..: " +
                      (side ? w.right : w.left) + ": " + std::to_string(differ) + " samples differ\n";
        }
    }
    printf("%s: %d of %d cases sample for sample\n", name, exact, total);
    return finish(what, ok, report);
}

// Whether two outputs (the model's and the recording, or two models') are equal in samples [from, to) on
// both sides.
bool exact(const std::vector<int32_t>& ours, const std::vector<int32_t>& rec, long from, long to) {
    if (from < 0 || 2 * to > (long)std::min(ours.size(), rec.size())) return false;
    return std::equal(ours.begin() + 2 * from, ours.begin() + 2 * to, rec.begin() + 2 * from);
}

// How far back a write of a channel's connection and feedback (0x20-0x27) or PMS/AMS (0x38-0x3F)
// reaches its operator passes, from every such write of the fuzz scripts: the write is replayed
// with each reach tried, the others keeping the model's, and it decides when the model is exact
// over the 16 samples before it and the 8 samples after it depend on the reach. The model's reach
// must fit every deciding write that any reach fits.
bool reach(const std::string& dir) {
    static const int reaches[] = {0, 8, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28, 31};
    constexpr int kReaches = sizeof reaches / sizeof reaches[0];
    static opm_t chip, snap;
    const int model_reach = opm::kChannelReach;
    // By kind (0: 0x20-0x27, 1: 0x38-0x3F): deciding writes, those some reach fits, those each fits.
    int deciding[2] = {}, fitted[2] = {}, fits[2][kReaches] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        if (name.compare(0, 4, "fuzz")) continue;
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        OPM_Reset(&chip, 0);
        ours.clear();
        const size_t n_events = script.events.size();
        size_t e = 0;
        uint8_t address = 0;
        // Clocks the chip up to clock end, writes included; the write at event index tried gets the
        // reach r.
        auto run_to = [&](uint32_t from, uint32_t end, size_t tried, int r) {
            int32_t out[2];
            for (uint32_t c = from; c < end; c++) {
                for (; e < n_events && script.events[e].clock == c; e++) {
                    const OpmEvent& ev = script.events[e];
                    if (ev.is_read) continue;
                    opm::kChannelReach = e == tried ? r : model_reach;
                    OPM_Write(&chip, ev.port, ev.data);
                    opm::kChannelReach = model_reach;
                    if (!(ev.port & 1)) address = ev.data;
                }
                OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
                if ((c & 31) == 31) {
                    ours.push_back(out[0]);
                    ours.push_back(out[1]);
                }
            }
        };
        uint32_t clock = 0;
        for (size_t i = 0; i < n_events; i++) {
            const OpmEvent& ev = script.events[i];
            if (ev.is_read || !(ev.port & 1)) continue;
            // The address in force for this data write is the last one written before it.
            uint8_t a = address;
            for (size_t j = e; j < i; j++)
                if (!script.events[j].is_read && !(script.events[j].port & 1)) a = script.events[j].data;
            const int kind = a >= 0x20 && a < 0x28 ? 0 : a >= 0x38 && a < 0x40 ? 1 : -1;
            if (kind < 0) continue;
            run_to(clock, ev.clock, n_events, 0);
            clock = ev.clock;
            const long n = ev.clock / 32;
            if (!exact(ours, rec, n - 16, n)) continue;
            snap = chip;
            const size_t e_snap = e, samples = ours.size();
            const uint8_t address_snap = address;
            std::vector<int32_t> first;
            bool fit[kReaches], differ = false;
            for (int k = 0; k < kReaches; k++) {
                chip = snap;
                e = e_snap;
                address = address_snap;
                ours.resize(samples);
                run_to(clock, (uint32_t)(n + 8) * 32, i, reaches[k]);
                const std::vector<int32_t> after(ours.begin() + (long)samples, ours.end());
                if (k == 0) first = after;
                differ = differ || after != first;
                fit[k] = exact(ours, rec, (long)samples / 2, (long)ours.size() / 2);
            }
            chip = snap;
            e = e_snap;
            address = address_snap;
            ours.resize(samples);
            if (!differ) continue;
            deciding[kind]++;
            bool any = false, model_fits = false;
            for (int k = 0; k < kReaches; k++) {
                fits[kind][k] += fit[k];
                any = any || fit[k];
                if (reaches[k] == model_reach) model_fits = fit[k];
            }
            fitted[kind] += any;
            if (any && !model_fits)
                report += name + " sample " + std::to_string(n) + ": fitted by another reach only\n";
        }
    }
    bool ok = true;
    static const char* const kinds[] = {"connection/feedback writes", "PMS/AMS writes"};
    for (int kind = 0; kind < 2; kind++) {
        printf("%s: %d deciding, %d fitted by some reach; by reach:", kinds[kind], deciding[kind], fitted[kind]);
        for (int k = 0; k < kReaches; k++) {
            printf(" %d:%d", reaches[k], fits[kind][k]);
            if (reaches[k] == model_reach) ok = ok && fits[kind][k] == fitted[kind] && fitted[kind] > 0;
        }
        printf("\n");
    }
    return finish("channel register reach (fuzz scripts)", ok, report);
}

// Whether the envelope pass that sees a key-off takes the step of the state it leaves, from the
// fuzz scripts: each is replayed by two chips in step, the model (key_off_step 1: the step, but not in
// an attack) and another (0: no step at all; 2: the step in an attack too). Each place where their
// envelope levels part (having been equal) decides, when both outputs matched the recording over the
// 16 samples before and differ in the 24 after, by which of them matches those 24. No deciding place
// may follow the other chip.
bool key_off_against(const std::string& dir, int other, int* model_fits, int* other_fits, int* neither,
                     std::string* report) {
    static opm_t chips[2];
    for (const std::string& name : opm_script_names(dir)) {
        if (name.compare(0, 4, "fuzz")) continue;
        OpmScript script;
        std::vector<int32_t> rec, runs[2];
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        std::vector<long> parts;  // samples in which the levels part
        bool apart = false;
        // The two chips take turns, each with its own form of the rule.
        const auto as = [other](int r) { opm_trials.key_off_step = r ? 1 : other; };
        for (int r = 0; r < 2; r++) OPM_Reset(&chips[r], 0);
        size_t e = 0;
        int32_t out[2];
        for (uint32_t c = 0; c < script.clocks; c++) {
            for (; e < script.events.size() && script.events[e].clock == c; e++)
                if (!script.events[e].is_read)
                    for (int r = 0; r < 2; r++) {
                        as(r);
                        OPM_Write(&chips[r], script.events[e].port, script.events[e].data);
                    }
            for (int r = 0; r < 2; r++) {
                as(r);
                OPM_Clock(&chips[r], out, nullptr, nullptr, nullptr);
                if ((c & 31) == 31) {
                    runs[r].push_back(out[0]);
                    runs[r].push_back(out[1]);
                }
            }
            if ((c & 31) == 31) {
                for (int r = 0; r < 2; r++) {
                    as(r);
                    OPM_Read(&chips[r], 0);  // works through the clocked cycles
                }
                const bool differ = memcmp(chips[0].eg_level, chips[1].eg_level, sizeof chips[0].eg_level) != 0;
                if (differ && !apart) parts.push_back(c / 32);
                apart = differ;
            }
        }
        opm_trials.key_off_step = 1;
        const long n = (long)std::min(rec.size(), runs[0].size()) / 2;
        for (const long p : parts) {
            if (p < 16 || p + 24 > n) continue;
            const bool before = exact(runs[0], rec, p - 16, p) && exact(runs[1], rec, p - 16, p);
            const bool differ = !exact(runs[0], runs[1], p, p + 24);
            const bool fit[2] = {exact(runs[0], rec, p, p + 24), exact(runs[1], rec, p, p + 24)};
            if (!before || !differ) continue;
            *model_fits += fit[1];
            *other_fits += fit[0];
            *neither += !fit[0] && !fit[1];
            const char* side = fit[0] ? "follows the other chip" : fit[1] ? "follows the model" : "follows neither";
            *report += "  " + name + " sample " + std::to_string(p) + ": " + side + "\n";
        }
    }
    return true;
}

bool key_off(const std::string& dir) {
    static const char* const kOther[] = {"without the step", "", "with the step in an attack too"};
    std::string report;
    bool ok = true;
    for (int other : {0, 2}) {
        int model = 0, against = 0, neither = 0;
        if (!key_off_against(dir, other, &model, &against, &neither, &report)) return false;
        printf("key-offs deciding against the chip %s: %d follow the model, %d the other, %d neither\n",
               kOther[other], model, against, neither);
        ok = ok && against == 0 && model > 0;
    }
    return finish("key-off step (fuzz scripts)", ok, report);
}

// The envelope scripts' windows (see the test data's README): part 1 every rate pair at key-scale
// value 0, part 2 every KS at eight key-scale groups, part 3 of envelope_ar attacks from a mid level
// and of envelope_d2r D1L pairs.
bool envelope(const std::string& dir) {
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
        ok = windows_check(dir, names[s], w, (std::string("envelope rates (") + names[s] + ")").c_str()) && ok;
    }
    return ok;
}

// The lfo_am windows: every waveform at ten depths, AMS 0 and 1, then 2 and 3.
bool tremolo(const std::string& dir) {
    static const char* const amd[] = {"7F", "40", "20", "10", "08", "04", "02", "01", "55", "2A"};
    std::vector<Window> w;
    for (int i = 0; i < 80; i++) {
        const std::string c = std::string("waveform ") + std::to_string(i / 20) + " AMD " + amd[(i / 2) % 10] + " AMS ";
        w.push_back({2048 + i * 4096L, 2048 + (i + 1) * 4096L, c + (i & 1 ? "2" : "0"), c + (i & 1 ? "3" : "1")});
    }
    return windows_check(dir, "lfo_am", w, "tremolo (lfo_am)");
}

// The scripts that mix every kind of write (fuzz*) and the noise scripts: where the noise rules below
// are measured.
std::vector<std::string> noise_scripts(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& n : opm_script_names(dir))
        if (n.rfind("fuzz", 0) == 0 || n.rfind("noise", 0) == 0) names.push_back(n);
    return names;
}

// Loads a script and its recording and replays the script through the model.
bool load_and_run(const std::string& dir, const std::string& name, OpmScript* script, std::vector<int32_t>* rec,
                  std::vector<int32_t>* ours) {
    if (!load_script(dir, name.c_str(), script, rec)) return false;
    std::vector<OpmRead> reads;
    opm_script_run(script, ours, &reads);
    return true;
}

// The noise near its floor. Every noise sample the model makes in sample n is heard in the output of
// sample n + 4; where the model is exact around that output and the output is below the DAC's first
// rounding step, the recording gives the noise sample it heard exactly (recording minus the model's
// other carriers). Each such sample is classed by channel 7's C2 attenuation (envelope level, TL and
// tremolo, at most 3FF) and by whether its envelope level alone was at 3F0 or above in that sample and
// the one before: it sounds (the attenuation's complement, low three bits dropped, ones' complement
// when negative) or is switched off (0 or -8 by the sign). Only samples where the two differ count,
// and the model's noise sample must be the one heard in each.
bool noise_floor(const std::string& dir) {
    constexpr int kHeard = 4;
    constexpr int kQuiet = 512;  // below this the DAC keeps every bit
    // Counts by class: attenuation 3F0..3FF, or 400 for a sum past 3FF; then the level history.
    int sounds[2][17] = {}, off[2][17] = {}, undecided = 0;
    std::string report;
    for (const std::string& name : noise_scripts(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_and_run(dir, name, &script, &rec, &ours)) return false;
        std::vector<int> att, level_floor, made, rl, enabled;
        static opm_t chip;
        replay(script, &chip, [&](const opm_t&) {}, [&](const opm_t& c) {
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
            if (att[n] < 0x3F0 || !enabled[n + 1] || !enabled[n + 2] || !exact(ours, rec, m - 8, m) ||
                !exact(ours, rec, m + 1, m + 3))
                continue;
            const int mine = made[n + 1];
            const bool negative = mine < 0;
            const int amp = ((std::min(att[n], 0x3FF) ^ 0x3FF) << 1) & ~7;
            const int sounding = negative ? ~amp : amp, silent = negative ? -8 : 0;
            if (sounding == silent) continue;
            int heard = INT32_MIN;
            for (int side = 0; side < 2; side++) {
                if (!((rl[n + 1] >> side) & 1)) continue;
                const int32_t o = ours[2 * m + side], r = rec[2 * m + side];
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
                         name.c_str(), n, att[n], heard, mine);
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

// A script's data writes as (clock, register, value), in order.
struct Write {
    uint32_t clock;
    uint8_t reg, value;
};

std::vector<Write> script_writes(const OpmScript& script) {
    std::vector<Write> writes;
    uint8_t reg = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read) continue;
        if (ev.port & 1) writes.push_back({ev.clock, reg, ev.data});
        else reg = ev.data;
    }
    return writes;
}

// Runs clocks [from, to) of *chip, making the writes of w due then (from index *next on), and adds
// the outputs of the samples that end in the range to *out.
void run_writes(opm_t* chip, const std::vector<Write>& w, size_t* next, uint32_t from, uint32_t to,
                std::vector<int32_t>* out) {
    int32_t o[2];
    for (uint32_t c = from; c < to; c++) {
        for (; *next < w.size() && w[*next].clock == c; ++*next) {
            OPM_Write(chip, 0, w[*next].reg);
            OPM_Write(chip, 1, w[*next].value);
        }
        OPM_Clock(chip, o, nullptr, nullptr, nullptr);
        if ((c & 31) == 31 && out) out->insert(out->end(), o, o + 2);
    }
}

// One write replayed moved by -shift..shift cycles: whether the output was exact in the four samples
// before it (as written), and for each side a character per shift: '1' where the output equals the
// recording over the `after` samples from the write, '0' where not, '-' where the shift is not tried.
struct Moved {
    size_t write;
    bool before;
    std::string matches[2];
};

// Moves each of the writes `which` (in script order) in turn. The chip is run once up to five samples
// before each; every shift starts from a copy of it.
std::vector<Moved> moved_writes(const OpmScript& script, const std::vector<int32_t>& rec,
                                const std::vector<Write>& writes, const std::vector<size_t>& which, int shift,
                                long after) {
    std::vector<Moved> result;
    static opm_t base, chip;
    OPM_Reset(&base, 0);
    size_t base_next = 0;
    uint32_t base_clock = 0;
    for (size_t index : which) {
        const long s = (long)(writes[index].clock / 32);
        const uint32_t from = (uint32_t)std::max(0L, s - 5) * 32, to = (uint32_t)(s + after) * 32;
        if (from < base_clock || to > script.clocks) continue;
        run_writes(&base, writes, &base_next, base_clock, from, nullptr);
        base_clock = from;
        Moved m{index, true, {}};
        for (int d = -shift; d <= shift; d++) {
            std::vector<Write> w(writes.begin() + (long)base_next, writes.end());
            Write& moved = w[index - base_next];
            if ((long)moved.clock + d < (long)from) {
                m.matches[0] += '-';
                m.matches[1] += '-';
                continue;
            }
            moved.clock += d;
            std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.clock < b.clock; });
            chip = base;
            size_t next = 0;
            std::vector<int32_t> ours;
            run_writes(&chip, w, &next, from, to, &ours);
            const long first = (long)from / 32;
            auto same = [&](long t, int side) { return ours[2 * (t - first) + side] == rec[2 * t + side]; };
            if (d == 0)
                for (long t = std::max(first, s - 4); t < s; t++) m.before = m.before && same(t, 0) && same(t, 1);
            for (int side = 0; side < 2; side++) {
                bool all = true;
                for (long t = s; t < s + after; t++) all = all && same(t, side);
                m.matches[side] += all ? '1' : '0';
            }
        }
        result.push_back(m);
    }
    return result;
}

// Whether a row of shifts decides anything: some shifts match and some do not.
bool decides(const std::string& m) {
    return m.find('0') != std::string::npos && m.find('1') != std::string::npos;
}

// The noise enable's sample point. Each write that changes it is replayed moved by -32..32 cycles;
// the shifts with which the model's output equals the recording over the five samples from the write,
// on each side, show how far the model's sample point is from the chip's. The rule holds where the
// write as made (shift 0) is among them for every write whose shifts do not all agree.
bool noise_select(const std::string& dir) {
    constexpr int kShift = 32;
    std::string report;
    int deciding[2] = {}, holding[2] = {};
    for (const std::string& name : noise_scripts(dir)) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const std::vector<Write> writes = script_writes(script);
        std::vector<size_t> changes;
        int enable = 0;
        for (size_t i = 0; i < writes.size(); i++)
            if (writes[i].reg == 0x0F && (writes[i].value >> 7) != enable) {
                enable = writes[i].value >> 7;
                changes.push_back(i);
            }
        for (const Moved& m : moved_writes(script, rec, writes, changes, kShift, 5)) {
            if (!m.before) continue;
            for (int side = 0; side < 2; side++) {
                if (!decides(m.matches[side])) continue;
                deciding[side]++;
                const bool holds = m.matches[side][kShift] == '1';
                holding[side] += holds;
                char line[200];
                snprintf(line, sizeof line, "%s write at %u.%02u, %s: shifts -32..32 %s%s\n", name.c_str(),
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
bool noise_panning(const std::string& dir) {
    constexpr uint32_t kFlipCycle = 19;  // after the noise has joined its sums, before the left latch
    int last_new = -1, first_old = 32, deciding = 0, fitted = 0, model_right = 0;
    std::string report;
    static opm_t base, chip;
    for (const std::string& name : noise_scripts(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_and_run(dir, name, &script, &rec, &ours)) return false;
        const std::vector<Write> writes = script_writes(script);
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
            if (rl == old_rl || cycle >= kFlipCycle || !exact(ours, rec, s - 16, s)) continue;
            if ((uint32_t)(s + 8) * 32 > script.clocks) continue;
            run_writes(&base, writes, &base_next, base_clock, clock, nullptr);
            base_clock = clock;
            std::vector<int32_t> out[2];  // this sample's noise by the old panning, by the new
            for (int taken = 0; taken < 2; taken++) {
                chip = base;
                size_t next = base_next;
                run_writes(&chip, writes, &next, clock, (uint32_t)s * 32 + kFlipCycle, &out[taken]);
                OPM_Read(&chip, 0);
                const int sides = taken ? rl : old_rl;
                for (int side = 0; side < 2; side++) chip.dac[side].acc_noise = (sides >> side) & 1 ? chip.noise_out[1] : 0;
                run_writes(&chip, writes, &next, (uint32_t)s * 32 + kFlipCycle, (uint32_t)(s + 8) * 32, &out[taken]);
            }
            if (out[0] == out[1]) continue;
            deciding++;
            const std::vector<int32_t> heard(rec.begin() + 2 * s, rec.begin() + 2 * (s + 8));
            const std::vector<int32_t> model(ours.begin() + 2 * s, ours.begin() + 2 * (s + 8));
            const bool takes_new = out[1] == heard, takes_old = out[0] == heard;
            fitted += takes_new || takes_old;
            model_right += (takes_new || takes_old) && model == heard;
            if (takes_new) last_new = std::max(last_new, (int)cycle);
            if (takes_old) first_old = std::min(first_old, (int)cycle);
            char line[160];
            snprintf(line, sizeof line, "%s 27=%02X at %ld.%02u: the sample's noise takes %s%s\n", name.c_str(),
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

// When a key-on write joins its channel's envelope pass. Every key-on write of the fuzz scripts is
// replayed one cycle earlier and one later; where the three give different outputs over the 24 samples
// from the write, the recording says which pass the write joined. Counted by the write's cycle less the
// channel number (the channel's slots are that many cycles later in the sample): the last cycle from
// which a write still joins the pass that starts at the channel's M1 is where a write one cycle later
// is heard differently. The model must be right as written wherever a neighbour is right.
bool key_on_timing(const std::string& dir) {
    int joined[32] = {}, later_differs[32] = {}, earlier_differs[32] = {}, against[32] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        if (name.rfind("fuzz", 0) != 0) continue;
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const std::vector<Write> writes = script_writes(script);
        std::vector<size_t> key_ons;
        for (size_t i = 0; i < writes.size(); i++)
            if (writes[i].reg == 0x08) key_ons.push_back(i);
        for (const Moved& m : moved_writes(script, rec, writes, key_ons, 1, 24)) {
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
                snprintf(line, sizeof line, "%s key-on %02X at %u.%02u: earlier/as written/later %s\n", name.c_str(),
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


// The cycle at which the depth reader takes each bit of AMD and PMD, from every register 19 write of
// every recording that changes a depth, with the output exact over the 16 samples before it. The
// replay is restarted from the write's sample once for every mix of old and new in the bits the write
// changes, the mix forced on the product the write can reach first: the tremolo's delivery in the
// first tick sample from the write's (with its two late bits, up to the last one's slot), judged over
// the samples from the write to 16 after that tick, or the vibrato's load in the first load sample
// from the write's, judged up to 136 after it. A write decides when the mixes do not all give the same
// output; the mixes that make the recording say, bit by bit, whether the bit was read after the write
// (new in every one) or before it (old in every one). Each write's time is counted in cycles from the
// start of the grid whose reads make that product (the tremolo's tick is its sample 3; PMD's bit 0
// comes in the next grid's sample 0), so a bit's reading time falls between the last write it was new
// for and the first it was old for: printed by bit against the model's slot (16 s + depth_cycle, see
// depth_read), then how many bits the slots fit with each cycle c in place of depth_cycle. The
// model's cycle must fit as many as the best. Also counted: the deciding writes the model follows,
// by kind and by whether the write falls in the product's own sample.
struct BitSeen {
    int t;  // cycle of the write in the grid
    bool now;  // the bit was read after it
    std::string where;
};

bool depth_bits(const std::string& dir) {
    constexpr long kBefore = 16;
    const int phase = opm::kDepthReadCycle, am_cycle = opm::kLfoAmCycle;
    std::vector<BitSeen> seen[2][7];  // [PMD][bit]
    // By kind (AMD, PMD) and whether the write falls in the sample of the product it may reach (the
    // tremolo's tick sample, the vibrato's load sample).
    int tried[2][2] = {}, deciding[2][2] = {}, fitted[2][2] = {}, model_right[2][2] = {}, fuzz[2][2][3] = {};
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        struct Change {
            uint32_t clock;
            bool pm;
            int old, now;
        };
        std::map<long, std::vector<Change>> changes;
        const std::vector<OpmAmdWrite> amd_writes = opm_amd_writes(script);
        int depth[2] = {};
        for (const Write& w : script_writes(script)) {
            if (w.reg != 0x19) continue;
            const bool pm = w.value & 0x80;
            if ((w.value & 0x7F) != depth[pm]) changes[(long)(w.clock / 32)].push_back({w.clock, pm, depth[pm], w.value & 0x7F});
            depth[pm] = w.value & 0x7F;
        }
        const std::vector<Snapshot> snaps = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return changes.count(sample) && sample >= kBefore && sample + 160 <= samples &&
                       exact(ours, rec, sample - kBefore, sample);
            },
            keep_output(&ours));
        for (const Snapshot& sn : snaps)
            for (const Change& w : changes[sn.sample]) {
                const int own = (sn.sample & 7) == (w.pm ? 0 : 3);
                tried[w.pm][own]++;
                const long ws = sn.sample;
                // The multiplier's next load or delivery, and the grid its reads are counted in: the
                // tremolo's tick is the grid's sample 3, PMD bits 6..1 come in samples 5 to 7 of the grid
                // before the vibrato's load.
                const long target = w.pm ? (ws + 7) & ~7L : ((ws + 4) & ~7L) + 3;
                const long grid = w.pm ? target - 8 : target - 3;
                const uint32_t from = (uint32_t)target * 32 + (w.pm ? (uint32_t)phase : (uint32_t)am_cycle);
                const uint32_t until = w.pm ? from + 1 : (uint32_t)(target + 1) * 32 + (uint32_t)phase + 1;
                const long end = w.pm ? target + 136 : target + 16;
                const int diff = w.old ^ w.now;
                std::vector<int> fits;
                std::vector<int32_t> first;
                bool differ = false;
                for (int sub = diff;; sub = (sub - 1) & diff) {
                    const int mix = (w.old & ~sub) | (w.now & sub);
                    std::vector<int32_t> got;
                    int reg = w.pm ? sn.chip.pmd : sn.chip.amd;
                    size_t ev = sn.next_event;
                    uint8_t addr = sn.chip.address;
                    static opm_t c;
                    c = sn.chip;
                    // The tremolo multiplier takes AMD per waveform bit (amserial); whole bits from the
                    // reader's slots are the model before, which the forced mix measures.
                    if (!w.pm) {
                        opm_trials.am_serial = 0;
                        opm_take_amd_whole(&c, opm_amd_as_read(amd_writes, (uint32_t)ws * 32));
                    }
                    int32_t out[2];
                    for (uint32_t clk = (uint32_t)ws * 32; clk < (uint32_t)end * 32; clk++) {
                        for (; ev < script.events.size() && script.events[ev].clock == clk; ev++) {
                            const OpmEvent& e = script.events[ev];
                            if (e.is_read) continue;
                            // While the mix is forced, a write of the same depth waits for its end.
                            const bool depth = (e.port & 1) && addr == 0x19 && (bool)(e.data & 0x80) == w.pm;
                            if (depth) reg = e.data & 0x7F;
                            if (!(e.port & 1)) addr = e.data;
                            if (!depth || clk < from || clk >= until) OPM_Write(&c, e.port, e.data);
                        }
                        if (clk >= from && clk < until) {
                            OPM_Read(&c, 0);
                            if (clk == from && w.pm) c.pmd_latched = (uint8_t)mix;
                            if (clk == from && !w.pm) opm_take_amd_whole(&c, (uint8_t)mix);
                            (w.pm ? c.pmd : c.amd) = (uint8_t)mix;
                        }
                        OPM_Clock(&c, out, nullptr, nullptr, nullptr);
                        if (clk + 1 == until) {
                            OPM_Read(&c, 0);
                            (w.pm ? c.pmd : c.amd) = (uint8_t)reg;
                        }
                        if ((clk & 31) == 31) got.insert(got.end(), out, out + 2);
                    }
                    opm_trials.am_serial = 1;
                    if (sub == diff) first = got;
                    differ = differ || got != first;
                    if (std::equal(got.begin(), got.end(), rec.begin() + 2 * ws)) fits.push_back(sub);
                    if (sub == 0) break;
                }
                if (!differ) continue;
                const bool mixed = name.compare(0, 4, "fuzz") == 0;
                deciding[w.pm][own]++;
                fitted[w.pm][own] += !fits.empty();
                fuzz[w.pm][own][0] += mixed;
                fuzz[w.pm][own][1] += mixed && !fits.empty();
                std::vector<int32_t> model;
                replay_from(script, sn, end, [](opm_t*) {}, [&](opm_t*, uint32_t clk, const int32_t* o) {
                    if ((clk & 31) == 31) model.insert(model.end(), o, o + 2);
                });
                const bool follows = std::equal(model.begin(), model.end(), rec.begin() + 2 * ws);
                model_right[w.pm][own] += follows;
                fuzz[w.pm][own][2] += mixed && follows;
                if (!follows && !fits.empty())
                    printf("  %s %s %02X->%02X at %ld.%02u: the model does not follow\n", name.c_str(),
                           w.pm ? "PMD" : "AMD", w.old, w.now, ws, w.clock & 31);
                if (fits.empty()) {
                    char line[160];
                    snprintf(line, sizeof line, "  %s %s %02X->%02X at %ld.%02u: no mix fits\n", name.c_str(),
                             w.pm ? "PMD" : "AMD", w.old, w.now, ws, w.clock & 31);
                    printf("%s", line);
                    continue;
                }
                const int t = (int)((long)w.clock - grid * 32);
                for (int b = 0; b < 7; b++) {
                    if (!((diff >> b) & 1)) continue;
                    bool all_new = true, all_old = true;
                    for (int f : fits) {
                        all_new = all_new && ((f >> b) & 1);
                        all_old = all_old && !((f >> b) & 1);
                    }
                    if (all_new || all_old)
                        seen[w.pm][b].push_back({t, all_new, name + " " + std::to_string(ws) + "." +
                                                                 std::to_string(w.clock & 31)});
                }
            }
    }
    int any_fitted = 0;
    for (int pm = 0; pm < 2; pm++)
        for (int own = 0; own < 2; own++) {
            printf("%s writes %s: %d with the output exact before, %d decide, %d fitted by a mix of old and new "
                   "bits; the model follows %d (in the fuzz scripts %d, %d, %d)\n",
                   pm ? "PMD" : "AMD", own ? "in the product's own sample" : "in other samples", tried[pm][own],
                   deciding[pm][own], fitted[pm][own], model_right[pm][own], fuzz[pm][own][0], fuzz[pm][own][1],
                   fuzz[pm][own][2]);
            any_fitted += fitted[pm][own];
        }
    // Each bit's reading time: read after every write it was new for, before every one it was old for.
    static const int slot_of[2][7] = {{8, 7, 6, 5, 4, 3, 2}, {0, 15, 14, 13, 12, 11, 10}};
    int fits[16] = {}, total = 0;
    std::string against;
    for (int pm = 0; pm < 2; pm++)
        for (int b = 6; b >= 0; b--) {
            int last_new = -1000, first_old = 1000, n = 0, o = 0;
            // PMD bit 0 comes in the load sample, the grid after the other PMD bits.
            const int slot_time = 16 * slot_of[pm][b] + (pm && b == 0 ? 256 : 0);
            for (const BitSeen& s : seen[pm][b]) {
                if (s.now) last_new = std::max(last_new, s.t), n++;
                else first_old = std::min(first_old, s.t), o++;
                total++;
                for (int c = 0; c < 16; c++) fits[c] += s.now == (s.t <= slot_time + c);
                if (s.now != (s.t <= slot_time + phase))
                    against += "  " + s.where + (pm ? " PMD" : " AMD") + " bit " + std::to_string(b) + " read " +
                               (s.now ? "after" : "before") + " the write at cycle " + std::to_string(s.t) + "\n";
            }
            const std::string up_to = n ? ", up to cycle " + std::to_string(last_new) : "";
            const std::string from = o ? ", from cycle " + std::to_string(first_old) : "";
            printf("%s bit %d: new after %d writes%s; old after %d%s; the model reads it at %d\n", pm ? "PMD" : "AMD",
                   b, n, up_to.c_str(), o, from.c_str(), slot_time + phase);
        }
    printf("%d bits seen; fitted with slot s read at 16 s + c, by c:", total);
    bool ok = any_fitted > 0;
    for (int c = 0; c < 16; c++) {
        printf(" %d:%d", c, fits[c]);
        ok = ok && fits[phase] >= fits[c];
    }
    printf("\n");
    return finish("depth reader's bit timing (all scripts)", ok, against);
}

}  // namespace

// Which cycle of its sample an LFO multiplier's delivery fits, counted over deliveries of two kinds.
// At each delivery that keep(name, chip, sample) picks at the start of its sample, with the output
// exact over the 16 samples before it, the replay is restarted with that one delivery moved to each
// cycle of the sample (the chip's field) and judged over the shown samples after it. A delivery
// decides when the cycles do not all give the same output; deliveries of the second kind must decide
// (see cycles_report).
struct CycleTally {
    int deciding[2] = {}, fitted[2] = {}, fits[2][32] = {};
    std::string report;
};

template <class Keep, class Kind>
bool tally_cycles(const std::string& dir, int* setting, long shown, Keep keep, Kind kind, CycleTally* t) {
    constexpr long kBefore = 16;
    const int model = *setting;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        const std::vector<Snapshot> deliveries = snapshots(
            script,
            [&](const opm_t& c, long sample) {
                return sample >= kBefore && sample + shown <= samples && keep(name, c, sample) &&
                       exact(ours, rec, sample - kBefore, sample);
            },
            keep_output(&ours));
        for (const Snapshot& d : deliveries) {
            const int k = kind(name, script, d);
            bool fit[32], differ = false;
            std::vector<int32_t> first;
            for (int x = 0; x < 32; x++) {
                std::vector<int32_t> out;
                replay_from(script, d, d.sample + shown, [&](opm_t*) { *setting = x; },
                            [&](opm_t* c, uint32_t clk, const int32_t* o) {
                                if ((clk & 31) != 31) return;
                                OPM_Read(c, 0);  // the chip works through the sample with the moved cycle
                                *setting = model;
                                out.push_back(o[0]);
                                out.push_back(o[1]);
                            });
                if (x == 0) first = out;
                differ = differ || out != first;
                fit[x] = std::equal(out.begin(), out.end(), rec.begin() + 2 * d.sample);
            }
            if (!differ) continue;
            t->deciding[k]++;
            bool any = false;
            for (int x = 0; x < 32; x++) {
                t->fits[k][x] += fit[x];
                any = any || fit[x];
            }
            t->fitted[k] += any;
            if (any && !fit[model]) {
                t->report += name + " sample " + std::to_string(d.sample) + ": fitted by other cycles only:";
                for (int x = 0; x < 32; x++)
                    if (fit[x]) t->report += " " + std::to_string(x);
                t->report += "\n";
            }
        }
    }
    return true;
}

// With every_fit the model's cycle must fit every deciding delivery that some cycle fits; without,
// it must fit as many as the best cycle does, in each kind.
bool cycles_report(const char* what, const CycleTally& t, const char* const kinds[2], int model, bool every_fit) {
    bool ok = t.fitted[1] > 0;
    for (int k = 0; k < 2; k++) {
        printf("%s: %d deciding, %d fitted by some cycle; by cycle:", kinds[k], t.deciding[k], t.fitted[k]);
        for (int x = 0; x < 32; x++) {
            printf(" %d:%d", x, t.fits[k][x]);
            ok = ok && t.fits[k][model] >= t.fits[k][x];
        }
        printf("\n");
        ok = ok && (!every_fit || t.fits[k][model] == t.fitted[k]);
    }
    return finish(what, ok, t.report);
}

// The cycle at which the tremolo multiplier delivers its product, from every delivery of every
// recording (in the prescaler's tick sample: lfo_presc 3 at its start), judged over the nine samples
// that show it; counted as one after an AMD write when AMD differs from the depth the last delivery
// took.
bool am_cycle(const std::string& dir) {
    CycleTally t;
    std::string writes_of;
    std::vector<OpmAmdWrite> writes;
    const auto new_amd = [&](const std::string& name, const OpmScript& script, const Snapshot& d) {
        if (writes_of != name) writes = opm_amd_writes(script);
        writes_of = name;
        return (int)(d.chip.amd != opm_amd_as_read(writes, (uint32_t)d.sample * 32));
    };
    if (!tally_cycles(dir, &opm::kLfoAmCycle, 9,
                      [](const std::string&, const opm_t& c, long) { return c.lfo_presc == 3; }, new_amd, &t))
        return false;
    static const char* const kinds[] = {"deliveries of a new waveform value", "deliveries of a new AMD"};
    return cycles_report("tremolo delivery cycle (all scripts)", t, kinds, opm::kLfoAmCycle, true);
}

// The cycle at which the phase generator takes the vibrato the LFO made at the sample's start, from
// every sample of every recording in which a channel's vibrato offset changes, judged over the 128
// samples after it (a phase left one increment off shows only where it moves a sine step); counted
// apart in the fuzz scripts.
bool pm_cycle(const std::string& dir) {
    // The samples in which some channel's vibrato offset changes, by script.
    std::map<std::string, std::vector<bool>> changes;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        std::vector<bool>& v = changes[name];
        static opm_t chip;
        int16_t before[OPM_CHANNELS] = {};
        replay(script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
            bool changed = false;
            for (int ch = 0; ch < OPM_CHANNELS; ch++) {
                changed = changed || c.ch_pm[ch] != before[ch];
                before[ch] = c.ch_pm[ch];
            }
            v.push_back(changed);
        });
    }
    CycleTally t;
    if (!tally_cycles(
            dir, &opm::kLfoPmCycle, 128,
            [&](const std::string& name, const opm_t&, long sample) { return (bool)changes[name][(size_t)sample]; },
            [](const std::string& name, const OpmScript&, const Snapshot&) { return (int)(name.compare(0, 4, "fuzz") == 0); },
            &t))
        return false;
    static const char* const kinds[] = {"vibrato changes in the LFO scripts", "vibrato changes in the fuzz scripts"};
    return cycles_report("vibrato delivery cycle (all scripts)", t, kinds, opm::kLfoPmCycle, false);
}

// The samples of a script's writes of register reg for which pick(the value before, the value written)
// holds (the register starts at 0).
template <class Pick>
std::vector<long> write_samples(const OpmScript& script, uint8_t reg, Pick pick) {
    std::vector<long> at;
    uint8_t address = 0, value = 0;
    for (const OpmEvent& e : script.events) {
        if (e.is_read) continue;
        if (!(e.port & 1)) {
            address = e.data;
        } else if (address == reg) {
            if (pick(value, e.data)) at.push_back((long)(e.clock / 32));
            value = e.data;
        }
    }
    return at;
}

// A value of the chip that only an LFO reset shows, measured on every reset of the recordings (a
// write that sets the test register's bit 1; with reg 0x1B, every waveform write instead): at each
// one with the output right over the 16
// samples before it, the replay is restarted at the write's sample with each value of the chip's
// field and judged over the shown samples after it. lfo_reset's left voice (PMS 7) carries on a
// phase that earlier errors move, so there it is judged through the increments it takes, from any
// phase, and the right voice (AMS 3) sample for sample; elsewhere both sides sample for sample;
// side picks what is judged in lfo_reset (0 left, 1 right). A reset decides when the values do not
// all give the same output; the model's value must fit every deciding reset that some value fits.
bool reset_tally(const std::string& dir, int* setting, int values, long shown, int side, const char* what,
                 uint8_t reg = 0x01) {
    constexpr long kBefore = 16, kIncLag = 3;  // an increment shows in the output 3 samples on
    const int model = *setting;
    int deciding = 0, fitted = 0;
    std::vector<int> fits((size_t)values, 0);
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const std::vector<long> resets = write_samples(script, reg, [reg](int old, int now) {
            return reg != 0x01 || ((now & 2) && !(old & 2));
        });
        if (resets.empty()) continue;
        const bool one_side = name == "lfo_reset";
        const long samples = (long)rec.size() / 2;
        std::vector<uint32_t> incs;
        const std::vector<Snapshot> at = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return sample >= 3 * kBefore && sample + shown <= samples &&
                       std::find(resets.begin(), resets.end(), sample) != resets.end();
            },
            [&](const opm_t& c) {
                ours.push_back(c.out_l);
                ours.push_back(c.out_r);
                incs.push_back(c.inc[0]);
            });
        // Whether the left voice fits the increments (replayed from sample from on) over [a, b).
        auto left_fits = [&](const std::vector<uint32_t>& replayed, long from, long a, long b) {
            std::vector<uint32_t> steps;
            for (long t = a; t + 1 < b; t++) {
                const long i = t - kIncLag;
                steps.push_back(i >= from ? replayed[(size_t)(i - from)] : incs[(size_t)i]);
            }
            return opm_fits_increments({&rec, 0, a, b, 0}, steps);
        };
        auto right_same = [&](const std::vector<int32_t>& out, long from, long a, long b) {
            for (long t = a; t < b; t++)
                if (out[(size_t)(2 * (t - from) + 1)] != rec[(size_t)(2 * t + 1)]) return false;
            return true;
        };
        for (const Snapshot& r : at) {
            const long s = r.sample;
            const bool before = !one_side ? exact(ours, rec, s - kBefore, s)
                                : side    ? right_same(ours, 0, s - kBefore, s)
                                          : left_fits({}, s, s - 3 * kBefore, s);
            if (!before) continue;
            std::vector<bool> fit((size_t)values);
            bool differ = false;
            std::vector<int32_t> first_out;
            std::vector<uint32_t> first_inc;
            for (int v = 0; v < values; v++) {
                std::vector<int32_t> out;
                std::vector<uint32_t> inc;
                replay_from(script, r, s + shown, [&](opm_t*) { *setting = v; },
                            [&](opm_t* c, uint32_t clk, const int32_t* o) {
                                if ((clk & 31) != 31) return;
                                OPM_Read(c, 0);
                                out.push_back(o[0]);
                                out.push_back(o[1]);
                                inc.push_back(c->inc[0]);
                            });
                *setting = model;
                if (v == 0) {
                    first_out = out;
                    first_inc = inc;
                }
                if (one_side && !side) {
                    differ = differ || inc != first_inc;
                    fit[(size_t)v] = left_fits(inc, s, s - 3 * kBefore, s + shown);
                } else if (one_side) {
                    differ = differ || out != first_out;
                    fit[(size_t)v] = right_same(out, s, s, s + shown);
                } else {
                    differ = differ || out != first_out;
                    fit[(size_t)v] = std::equal(out.begin(), out.end(), rec.begin() + 2 * s);
                }
            }
            if (!differ) continue;
            deciding++;
            bool any = false;
            std::string which;
            for (int v = 0; v < values; v++) {
                fits[(size_t)v] += fit[(size_t)v];
                any = any || fit[(size_t)v];
                if (fit[(size_t)v]) which += " " + std::to_string(v);
            }
            fitted += any;
            const char* kind = reg == 0x01 ? "reset" : "write";
            printf("%-10s %s at %6ld (grid %ld): values that fit:%s\n", name.c_str(), kind, s, s & 7,
                   any ? which.c_str() : " none");
            if (any && !fit[(size_t)model])
                report += name + " " + kind + " at " + std::to_string(s) + ": the model's value does not fit\n";
        }
    }
    printf("%d %s decide, %d fitted by some value; by value:", deciding, reg == 0x01 ? "resets" : "writes", fitted);
    for (int v = 0; v < values; v++) printf(" %d:%d", v, fits[(size_t)v]);
    printf("\n");
    return finish(what, fitted > 0 && fits[(size_t)model] == fitted, report);
}

// The lag of the phase the vibrato multiplier loads (pm_lag), over the 24 samples after each reset,
// which hold the next two loads.
bool pm_load(const std::string& dir) {
    return reset_tally(dir, &opm::kLfoPmLag, 8, 24, 0,
                       "the phase the vibrato multiplier loads (LFO resets, all scripts)");
}

// The cycle at which the tremolo multiplier's depth bits see an LFO reset (am_reset_cycle), over the 24
// samples after each reset, which hold the next two deliveries.
bool am_reset(const std::string& dir) {
    return reset_tally(dir, &opm::kLfoAmResetCycle, 32, 24, 1,
                       "the tremolo multiplier's depth bits across an LFO reset (LFO resets, all scripts)");
}

// The cycle at which the tremolo multiplier's depth bits take a written waveform (am_wave_cycle), from
// every waveform write, over the 24 samples after it, which hold the next two deliveries.
bool am_wave(const std::string& dir) {
    return reset_tally(dir, &opm::kLfoAmWaveCycle, 32, 24, 1,
                       "the tremolo multiplier's depth bits across a waveform write (all scripts)", 0x1B);
}

// Which waveform each PMD bit of the vibrato multiplier multiplies, from every write of the recordings
// that changes the waveform, with the output exact over the 16 samples before it: the replay is
// restarted at the write's sample with each mix of the old and the new waveform by PMD bit forced on
// the first load whose bit 0 the depth reader takes after the write (pm_waves, set once bit 0 is
// read; the sign follows bit 0's waveform), and judged up to 64 samples after that load. A write
// decides when the mixes do not all give the same output. A bit that every fitting mix takes new (or
// old) is read after (or before) the write; the model reads each at its depth reader slot
// (depth_read), a write of the noise waveform pm_noise_lead cycles late. Every write fitted by a mix
// must be fitted by the model's; the rule before this one
// (the load takes the written waveform for every bit once the LFO is a sample from taking it) is
// counted beside it.
bool pm_wave(const std::string& dir) {
    constexpr long kBefore = 16, kShown = 64, kLoadSample = 0;
    const int read_cycle = opm::kDepthReadCycle;
    const uint32_t noise_lead = (uint32_t)opm::kPmNoiseLead;
    int deciding = 0, fitted = 0, model_fits = 0, lead_fits = 0, bits_seen = 0, bits_agree = 0;
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        // The writes that change the waveform, one per sample at most (the last counts).
        struct Change {
            uint32_t clock;
            int from, to;
        };
        std::map<long, Change> changes;
        uint8_t address = 0;
        int wave = 0;
        for (const OpmEvent& e : script.events) {
            if (e.is_read) continue;
            if (!(e.port & 1)) {
                address = e.data;
            } else if (address == 0x1B) {
                if ((e.data & 3) != wave) changes[e.clock / 32] = {e.clock, wave, e.data & 3};
                wave = e.data & 3;
            }
        }
        const std::vector<Snapshot> writes = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return sample >= kBefore && sample + 8 + kShown <= samples && changes.count(sample) &&
                       exact(ours, rec, sample - kBefore, sample);
            },
            keep_output(&ours));
        for (const Snapshot& w : writes) {
            const Change& c = changes[w.sample];
            long load = w.sample + ((kLoadSample - w.chip.lfo_presc) & 7);
            if (c.clock > (uint32_t)(32 * load + read_cycle)) load += 8;
            const uint32_t bit0_read = (uint32_t)(32 * load + read_cycle);
            // The model's mix: bit b is read in slot 16 - b of the grid before the load (bit 0 in slot 0).
            int model_mask = 0;
            const uint32_t reaches = c.clock + (c.to == 3 ? noise_lead : 0);
            for (int b = 0; b < 7; b++) {
                const uint32_t read = b ? bit0_read - 16 * (uint32_t)b : bit0_read;
                if (reaches <= read) model_mask |= 1 << b;
            }
            const bool lead_new = load - w.sample >= (c.clock % 32 ? 3 : 2);
            const int lead_mask = lead_new ? 127 : 0;
            std::vector<bool> fit(128);
            bool differ = false;
            std::vector<int32_t> first;
            for (int mask = 0; mask < 128; mask++) {
                int waves = 0;
                for (int b = 0; b < 7; b++) waves |= ((mask >> b) & 1 ? c.to : c.from) << (2 * b);
                std::vector<int32_t> out;
                replay_from(script, w, load + kShown, [](opm_t*) {},
                            [&](opm_t* chip, uint32_t clk, const int32_t* o) {
                                if (clk == bit0_read) {
                                    OPM_Read(chip, 0);  // bit 0 read, the delivery still to come
                                    chip->pm_waves = (uint16_t)waves;
                                }
                                if ((clk & 31) != 31) return;
                                out.push_back(o[0]);
                                out.push_back(o[1]);
                            });
                if (mask == 0) first = out;
                differ = differ || out != first;
                fit[mask] = std::equal(out.begin(), out.end(), rec.begin() + 2 * w.sample);
            }
            if (!differ) continue;
            deciding++;
            int any = 0, all_new = 127, all_old = 127;
            for (int mask = 0; mask < 128; mask++)
                if (fit[mask]) {
                    any++;
                    all_new &= mask;
                    all_old &= ~mask;
                }
            fitted += any > 0;
            model_fits += fit[model_mask];
            lead_fits += fit[lead_mask];
            char line[200];
            snprintf(line, sizeof line, "%-12s write at %9.2f (grid %d), load %ld: %3d mixes fit, new %02x old %02x, model %s, lead rule %s\n",
                     name.c_str(), c.clock / 32.0, w.chip.lfo_presc, load, any, any ? all_new : 0, any ? all_old : 0,
                     fit[model_mask] ? "fits" : "does not fit", fit[lead_mask] ? "fits" : "does not fit");
            printf("%s", line);
            if (any && !fit[model_mask]) report += line;
            if (!any) continue;
            for (int b = 0; b < 7; b++) {
                const bool is_new = (all_new >> b) & 1, is_old = (all_old >> b) & 1;
                if (!is_new && !is_old) continue;
                bits_seen++;
                bits_agree += is_new == (((model_mask >> b) & 1) != 0);
            }
        }
    }
    printf("waveform changes: %d deciding, %d fitted by a mix, the model fits %d, the lead rule %d; %d bits seen read "
           "before or after the write, %d as the depth reader's slots put them\n",
           deciding, fitted, model_fits, lead_fits, bits_seen, bits_agree);
    return finish("vibrato multiplier's waveform by PMD bit (all scripts)",
                  deciding > 0 && model_fits == fitted && bits_agree == bits_seen, report);
}

// The cycle from which an LFRQ write arrives after the tick it meets (lfrq_late_cycle), from every LFRQ
// write of the recordings whose new rate reaches the LFO in the sample of a tick (written in the grid
// sample before the load, or at cycle 0 of the load's sample, which counts as the end of the one
// before). The replay is restarted at the write's sample with each cycle 1 to 33 (33: never after the
// tick) and judged, on the sides exact over the 16 samples before, by how long it follows the
// recording, up to the next LFRQ write (at most 4096 samples). A write decides when the cycles do not
// all follow it as long; those that follow longest fit, and the model's cycle must fit every write that
// decides.
bool lfrq_late(const std::string& dir) {
    constexpr long kBefore = 16, kLongest = 4096;
    constexpr long kWriteGrid = 7;  // four samples before the prescaler's tick (grid sample 3)
    constexpr int kValues = 34;
    const int model = opm::kLfoFreqLateCycle;
    int deciding = 0, fits[kValues] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        // The samples of the LFRQ writes, a write at cycle 0 taken as the end of the sample before.
        std::vector<long> writes;
        uint8_t address = 0;
        for (const OpmEvent& e : script.events) {
            if (e.is_read) continue;
            if (!(e.port & 1)) address = e.data;
            else if (address == 0x18) writes.push_back((long)(e.clock / 32) - (e.clock % 32 == 0));
        }
        const std::vector<Snapshot> at = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return (sample & 7) == kWriteGrid && sample >= kBefore &&
                       std::find(writes.begin(), writes.end(), sample) != writes.end();
            },
            keep_output(&ours));
        for (const Snapshot& w : at) {
            const long s = w.sample;
            long end = std::min(s + kLongest, samples);
            for (long x : writes)
                if (x > s) {
                    end = std::min(end, x);
                    break;
                }
            bool side_on[2];
            for (int side = 0; side < 2; side++) {
                side_on[side] = true;
                for (long t = s - kBefore; t < s; t++) side_on[side] = side_on[side] && ours[2 * t + side] == rec[2 * t + side];
            }
            if (!side_on[0] && !side_on[1]) continue;
            long followed[kValues];
            for (int v = 1; v < kValues; v++) {
                long first_wrong = end;
                replay_from(script, w, end, [v](opm_t*) { opm::kLfoFreqLateCycle = v; },
                            [&](opm_t*, uint32_t clk, const int32_t* o) {
                                const long t = (long)(clk / 32);
                                if ((clk & 31) != 31 || first_wrong < end) return;
                                for (int side = 0; side < 2; side++)
                                    if (side_on[side] && o[side] != rec[2 * t + side]) first_wrong = t;
                            });
                opm::kLfoFreqLateCycle = model;
                followed[v] = first_wrong;
            }
            long longest = 0, shortest = end;
            for (int v = 1; v < kValues; v++) {
                longest = std::max(longest, followed[v]);
                shortest = std::min(shortest, followed[v]);
            }
            if (longest == shortest) continue;
            deciding++;
            std::string which;
            for (int v = 1; v < kValues; v++)
                if (followed[v] == longest) {
                    fits[v]++;
                    which += " " + std::to_string(v);
                }
            printf("%-10s LFRQ write in %6ld: followed to %6ld by cycles%s\n", name.c_str(), s, longest, which.c_str());
            if (followed[model] != longest)
                report += name + " LFRQ write in " + std::to_string(s) + ": the model's cycle does not fit\n";
        }
    }
    printf("%d LFRQ writes decide; by cycle:", deciding);
    for (int v = 1; v < kValues; v++) printf(" %d:%d", v, fits[v]);
    printf("\n");
    return finish("LFRQ writes that arrive after a tick (all scripts)", deciding > 0 && fits[model] == deciding, report);
}

// Places where two replays of every script part: each script replayed with a chip field set to values[0]
// and to values[1] at the start of every sample. Each place where the two outputs part after 16 equal
// samples, with the recording equal to both over the 16 before, decides; over the next 32 samples each
// replay is exact or not, and the one with the smaller error is nearer. Each script whose two outputs
// differ is also judged whole (SNR and exact share at the best shift): a replay is worse there when it
// is below the other in either.
struct Partings {
    int deciding = 0;
    int exact[2] = {0, 0};
    int nearer[2] = {0, 0};
    int worse[2] = {0, 0};
    std::string report;
    std::string scripts;  // the whole-script figures of each script whose outputs differ
};

bool partings(const std::string& dir, int* setting, const int values[2], Partings* p) {
    constexpr long kBefore = 16, kAfter = 32;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, out[3];
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        static opm_t chip;
        const int model = *setting;
        for (int r = 0; r < 2; r++) {
            *setting = values[r];
            replay(script, &chip, [](opm_t&) {}, keep_output(&out[r]));
        }
        *setting = model;
        if (out[0] != out[1]) {
            const OpmMatch m[2] = {opm_match(out[0], rec, 2), opm_match(out[1], rec, 2)};
            for (int r = 0; r < 2; r++)
                p->worse[r] += m[r].snr_db < m[1 - r].snr_db || m[r].exact_share < m[1 - r].exact_share;
            char line[200];
            snprintf(line, sizeof line, "  %s whole: with %d %.2f dB / %.3f %%, with %d %.2f dB / %.3f %%\n",
                     name.c_str(), values[1], m[1].snr_db, 100 * m[1].exact_share, values[0], m[0].snr_db,
                     100 * m[0].exact_share);
            p->scripts += line;
        }
        const long n = (long)std::min(rec.size(), out[0].size()) / 2;
        auto same = [&](const std::vector<int32_t>& a, const std::vector<int32_t>& b, long i) {
            return a[2 * i] == b[2 * i] && a[2 * i + 1] == b[2 * i + 1];
        };
        long equal = 0;
        for (long i = 0; i < n; i++) {
            if (same(out[0], out[1], i)) {
                equal++;
                continue;
            }
            bool decides = equal >= kBefore;
            equal = 0;
            for (long j = i - kBefore; decides && j < i; j++) decides = same(out[0], rec, j);
            if (!decides) continue;
            p->deciding++;
            bool exact[2] = {true, true};
            double err[2] = {0, 0};
            for (int r = 0; r < 2; r++)
                for (long j = i; j < i + kAfter && j < n; j++) {
                    exact[r] = exact[r] && same(out[r], rec, j);
                    for (int side = 0; side < 2; side++) {
                        const double d = out[r][2 * j + side] - rec[2 * j + side];
                        err[r] += d * d;
                    }
                }
            for (int r = 0; r < 2; r++) {
                p->exact[r] += exact[r];
                p->nearer[r] += err[r] < err[1 - r];
            }
            char line[200];
            snprintf(line, sizeof line, "  %s %ld: with %d %s (error %.0f), with %d %s (error %.0f)\n", name.c_str(), i,
                     values[1], exact[1] ? "exact" : "not exact", err[1], values[0], exact[0] ? "exact" : "not exact",
                     err[0]);
            p->report += line;
        }
    }
    return true;
}

// Whether the model's value (values[1]) wins over the other where they part: the other is exact at no
// deciding place, and the model is exact at more than one or nearer at all but one of more than one.
bool model_wins(const Partings& p) {
    return p.exact[0] == 0 && (p.exact[1] > 1 || (p.deciding > 1 && p.nearer[0] <= 1 && p.nearer[1] > 1));
}

// The no-note part's 16 values (no_note_part in the model), each measured against its neighbours: every
// script replayed with the entry one less and one more (no_note_nudge), judged where the model and the
// other part (see partings). An entry is heard where a replay parts; a heard entry fits where neither
// neighbour is exact or nearer at more places than the model's value. The entries heard nowhere are
// named: the recordings do not measure them.
bool no_note_entries(const std::string& dir) {
    std::string report, unheard;
    bool ok = true;
    for (int x = 0; x < 16; x++) {
        bool heard = false, fits = true;
        for (int step : {-1, 1}) {
            const int values[2] = {2 * x + (step < 0 ? 1 : 2), 0};
            Partings p;
            if (!partings(dir, &opm_trials.no_note_nudge, values, &p)) return false;
            char line[200];
            snprintf(line, sizeof line, "entry %2d, against %+d: %d places decide; exact the model %d, it %d; nearer %d, %d\n",
                     x, step, p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0]);
            report += p.report + line;
            heard = heard || p.deciding > 0;
            fits = fits && p.exact[0] <= p.exact[1] && p.nearer[0] <= p.nearer[1];
        }
        if (!heard) unheard += " " + std::to_string(x);
        ok = ok && fits;
    }
    report += "entries heard nowhere:" + unheard + "\n";
    return finish("the no-note part's entries (all scripts)", ok, report);
}

// Every script replayed with the model's value of a chip field and with each other value, judged where
// the model and the other part (see partings); it passes as gap_vibrato does against each. names[v]
// says what value v is.
bool model_against(const std::string& dir, int* setting, std::initializer_list<int> others,
                   const char* const* names, const char* what) {
    const int model = *setting;
    std::string report;
    bool ok = true;
    for (int other : others) {
        const int values[2] = {other, model};
        Partings p;
        if (!partings(dir, setting, values, &p)) return false;
        char line[200];
        snprintf(line, sizeof line, "against %s: %d places decide; exact the model %d, it %d; nearer %d, %d\n",
                 names[other], p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0]);
        report += p.report + line;
        ok = ok && model_wins(p);
    }
    return finish(what, ok, report);
}

// No-note key codes under a negative vibrato (no_note_part and gap_increment in the model): every
// script replayed with the rule (gap_fraction 1), without it (0), with DT1's size at the position's key
// code (2), with the part at the key code's octave without DT2's carry (4), with DT1's sign opposite and
// no cut (5), with the rule the measured part replaced (6: the quarter of the next note's rise, DT1
// opposite), judged where the model and each other replay part (see partings). The positive side's part
// (positive_no_note) and code 15 moved by DT2 (fifteen_lands) are read the same way in each replay. (3,
// code 15's quarter rise with DT1 opposite, is no longer tried: since fifteen_lands no heard slot takes
// the quarter rise, and no place decides.)
bool gap_vibrato(const std::string& dir) {
    static const char* const kOther[] = {"the replay without the rule", "", "the replay with DT1's size at the position",
                                         "", "the replay with the part at the key code's octave",
                                         "the replay with DT1 opposite and uncut",
                                         "the replay with the quarter rise and DT1 opposite"};
    return model_against(dir, &opm_trials.gap_fraction, {0, 2, 4, 5, 6}, kOther,
                         "no-note key codes under a negative vibrato (all scripts)");
}

// The noise waveform's load while the reset holds the phase (noise_held_sign in the model): every
// script replayed with the model's rule (1: the held vibrato takes the loaded byte's sign for the load,
// heard only with a PMD), without it (0) and with the sign heard under PMD 0 too (2).
bool noise_held_sign(const std::string& dir) {
    static const char* const kNames[] = {"0 (no sign)", "1", "2 (a sign under PMD 0 too)"};
    return model_against(dir, &opm_trials.noise_held_sign, {0, 2}, kNames,
                         "the noise waveform's sign while the reset holds (all scripts)");
}

// Code 15 moved by DT2 under a negative vibrato (fifteen_lands in the model): every script replayed with
// the rule (no_note_fifteen 1: DT2 1 or 3 moves it onto another no-note code, whose part it takes),
// without it (0: code 15's quarter rise) and with the part at the key code's octave (2), judged where
// the model and each other replay part (see partings).
bool gap_fifteen(const std::string& dir) {
    static const char* const kNames[] = {"the quarter rise", "1", "the part at the key code's octave"};
    return model_against(dir, &opm_trials.no_note_fifteen, {0, 2}, kNames,
                         "code 15 moved by DT2 under a negative vibrato (all scripts)");
}

// Key scaling of a slot stepping by a no-note part (no_note_code in the model): every script replayed
// with the rule (no_note_key_scale 1: the key code the part and DT1 follow), with the position's key
// code (0), with the rule only where DT2 moves the code (2) and with the positive side's part
// (positive_no_note) taking it too (3), judged where the model and each other replay part (see
// partings).
bool gap_key_scale(const std::string& dir) {
    static const char* const kNames[] = {"the position's key code", "1",
                                         "the rule only where DT2 moves the code", "the positive side's part too"};
    return model_against(dir, &opm_trials.no_note_key_scale, {0, 2, 3}, kNames,
                         "key scaling of a slot stepping by a no-note part (all scripts)");
}

// A vibrato that takes a slot's position past the top of the table (slot_position in the model):
// every script replayed with the position clamped at the top (top_clamp 1), wrapped to octave 0 (0)
// and with the vibrato not taken (2).
bool top_clamp(const std::string& dir) {
    static const char* const kNames[] = {"the position wrapped to octave 0", "1", "the vibrato not taken"};
    return model_against(dir, &opm_trials.top_clamp, {0, 2}, kNames, "a vibrato past the top of the table (all scripts)");
}

// Where a decay meets its sustain level (sustain_reached in the model): every script replayed with the
// compare of the level's upper six bits at every pass of a decay (sustain_compare 1), with the compare
// only where a step carries the level's upper five bits into D1L's step, in the same pass (0), with
// the upper five bits compared at every pass (2), and with the model's compare plus the carry's in the
// same pass (3).
bool sustain(const std::string& dir) {
    static const char* const kNames[] = {"the compare only at a carry", "1", "the upper five bits at every pass",
                                         "the carry's compare in the same pass too"};
    return model_against(dir, &opm_trials.sustain_compare, {0, 2, 3}, kNames, "a decay's sustain level (all scripts)");
}

// Where a decay at D1R 0 first compares its sustain level (decay_start_waits in the model): every
// script replayed with the compare one pass after the attack ends (decay_start_wait 1) and in the pass
// where it ends, as at other D1Rs (0).
bool decay_start(const std::string& dir) {
    static const char* const kNames[] = {"the compare in the pass where the attack ends", "1"};
    return model_against(dir, &opm_trials.decay_start_wait, {0}, kNames, "a decay's first compare at D1R 0 (all scripts)");
}

// How the tremolo multiplier takes AMD (am_depth_write in the model): every script replayed with each
// AMD bit taken per waveform bit over its own cycles, 15 cycles apart (am_serial 1), with the bits read
// whole at the depth reader's slots and the two read after the delivery following the register into
// the product (0, the model before), and with the bits' cycles 16 apart (2).
bool am_serial(const std::string& dir) {
    static const char* const kNames[] = {"whole bits at the reader's slots", "1", "bits 16 cycles apart"};
    return model_against(dir, &opm_trials.am_serial, {0, 2}, kNames, "the tremolo's depth taken bit by bit (all scripts)");
}

// Whether a change of the tremolo product after its delivery (an AMD write, an LFO reset or a waveform
// write up to bit 0's cycles) reaches the operator passes made since the delivery (am_product_changed
// in the model, am_reach_back 1) or only those after it (0): every script replayed both ways.
bool am_reach(const std::string& dir) {
    static const char* const kNames[] = {"only the passes after the change", "1"};
    return model_against(dir, &opm_trials.am_reach_back, {0}, kNames,
                         "a tremolo change after the delivery (all scripts)");
}

// No-note key codes under a positive vibrato (positive_no_note in the model): every stretch in every
// script where a slot on note code 3, 7, 11 or 15 is under a positive vibrato, counted by the carry of
// its fraction (KF + vibrato) >> 6, for code 15 and for slots whose DT2 fraction carries the key
// fraction first; the stretches the rule takes listed; then every script replayed with the rule
// (no_note_carry 1), without it (0), with code 15 too (2), with DT2-carrying slots too (3) and with a
// carry c of 0, 1, 2 or 4 as well as three (8 + c), judged where the model and each other replay part
// and on each whole script where they differ (see partings).
bool gap_positive(const std::string& dir) {
    constexpr int kCarries = 8;
    static const char* const kOps[] = {"M1", "M2", "C1", "C2"};
    long stretches[3][kCarries] = {};  // the rule's kind, code 15, DT2 carrying; by carry
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        static opm_t chip;
        int kind[OPM_SLOTS];
        std::fill(kind, kind + OPM_SLOTS, -1);
        long t = 0;
        replay(script, &chip, [](opm_t&) {}, [&](opm_t& c) {
            for (int slot = 0; slot < OPM_SLOTS; slot++) {
                const int ch = slot & 7, kc = c.ch_kc[ch], pm = c.inc_pm[slot];
                int k = -1;
                if ((kc & 3) == 3 && !c.ch_pm_neg[ch] && pm > 0) {
                    const int carry = std::min((c.ch_kf[ch] + pm) >> 6, kCarries - 1);
                    const bool dt2_carries = c.ch_kf[ch] + (opm_dt2_offset[c.sl_dt2[slot]] & 63) >= 64;
                    k = ((kc & 15) == 15 ? 1 : dt2_carries ? 2 : 0) * kCarries + carry;
                }
                if (k >= 0 && k != kind[slot]) {
                    stretches[k / kCarries][k % kCarries]++;
                    if (k == 3)
                        printf("%-10s %6ld: channel %d %s, key code %02X, KF %d, vibrato +%d, DT2 %d, DT1 %d, "
                               "MUL %d, attenuation %d\n",
                               name.c_str(), t, ch, kOps[slot >> 3], kc, c.ch_kf[ch], pm, c.sl_dt2[slot],
                               c.sl_dt1[slot], c.sl_mul[slot], c.eg_level[slot] >> 4);
                }
                kind[slot] = k;
            }
            t++;
        });
    }
    static const char* const kKinds[] = {"codes 3, 7 and 11", "code 15", "DT2 carrying"};
    for (int k = 0; k < 3; k++) {
        printf("stretches of a no-note slot under a positive vibrato, %s, by carry 0-7:", kKinds[k]);
        for (int c = 0; c < kCarries; c++) printf(" %ld", stretches[k][c]);
        printf("\n");
    }
    // The rule holds against another replay when that one is exact at no place where they part and
    // worse in no script, and it is the worse in some script or the rule exact at some place: the
    // other carries and code 15 are heard in scripts that are not exact where they start.
    static const char* const kNames[] = {"the replay without the rule", "", "code 15 too", "DT2-carrying slots too"};
    const int model = opm_trials.no_note_carry;
    std::string report;
    bool ok = true;
    for (int other : {0, 2, 3, 8, 9, 10, 12}) {
        const int values[2] = {other, model};
        Partings p;
        if (!partings(dir, &opm_trials.no_note_carry, values, &p)) return false;
        const std::string what = other < 8 ? kNames[other] : "a carry of " + std::to_string(other - 8) + " too";
        char line[240];
        snprintf(line, sizeof line,
                 "against %s: %d places decide; exact the model %d, it %d; nearer %d, %d; scripts worse %d, %d\n",
                 what.c_str(), p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0], p.worse[1], p.worse[0]);
        report += p.report + p.scripts + line;
        ok = ok && p.exact[0] == 0 && p.worse[1] == 0 && (p.exact[1] > 0 || p.worse[0] > 0);
    }
    return finish("no-note key codes under a positive vibrato (all scripts)", ok, report);
}

// Whether out (the output from sample out_from on) equals the recording rec over samples [a, b), on both
// sides or (right_only) on the right alone.
bool sides_equal(const std::vector<int32_t>& out, long out_from, const std::vector<int32_t>& rec, long a, long b,
                 bool right_only) {
    for (long t = a; t < b; t++)
        for (int side = right_only; side < 2; side++)
            if (out[(size_t)(2 * (t - out_from) + side)] != rec[(size_t)(2 * t + side)]) return false;
    return true;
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
bool noise_leave(const std::string& dir) {
    constexpr long kBefore = 16, kShown = 1024 + 4;  // the change comes four samples after the write
    static const char* const kNames[] = {"the tremolo's byte", "the loaded byte", "the count"};
    int deciding = 0, fitted = 0, fits[3] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        const std::vector<long> leaves =
            write_samples(script, 0x1B, [](int old, int now) { return (old & 3) == 3 && (now & 3) != 3; });
        if (leaves.empty()) continue;
        const std::vector<Snapshot> at = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return sample >= kBefore && sample + kShown <= samples &&
                       std::find(leaves.begin(), leaves.end(), sample) != leaves.end();
            },
            keep_output(&ours));
        auto same = [&](const std::vector<int32_t>& out, long out_from, long a, long b) {
            return sides_equal(out, out_from, rec, a, b, false);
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
                replay_from(script, w, w.sample + kShown, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t* o) {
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
            printf("%-10s write at %6ld (grid %ld): fitted by%s\n", name.c_str(), w.sample, w.sample & 7,
                   which.empty() ? " none" : which.c_str());
            if ((fit[1] || fit[2]) && !fit[0])
                report += name + " write at " + std::to_string(w.sample) + ": the model's phase does not fit\n";
        }
    }
    printf("%d writes leaving the noise waveform decide, %d fitted by some phase; by phase:", deciding, fitted);
    for (int k = 0; k < 3; k++) printf(" %s %d;", kNames[k], fits[k]);
    printf("\n");
    return finish("the phase after the noise waveform (all scripts)", fitted > 0 && fits[0] == fitted, report);
}

// The samples of a script's writes that set the LFO reset (the test register's bit 1) and, with
// released set, that clear it.
std::vector<long> reset_writes(const OpmScript& script, bool released) {
    return write_samples(script, 0x01, [released](int old, int now) {
        return released ? (old & 2) && !(now & 2) : (now & 2) && !(old & 2);
    });
}

// The tremolo under the noise waveform while the LFO reset holds, from every reset of the recordings
// written under the noise waveform: at each with the output right over the 16 samples before it
// (lfo_reset: its right voice, as noise_leave judges), the replay is restarted at the write's sample
// and the deliveries made three or more samples after the write take either the cleared phase in
// every depth bit (255, the model) or the noise byte the waveform showed before (the byte's own lag);
// judged over the 24 samples after the write. A reset decides when the two differ; the model must fit
// every reset that one of them fits.
bool noise_reset(const std::string& dir) {
    constexpr long kBefore = 16, kShown = 24;
    int written = 0, right_before = 0, deciding = 0, fits[2] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        const std::vector<long> resets = reset_writes(script, false);
        if (resets.empty()) continue;
        const bool right_only = name == "lfo_reset";
        const std::vector<OpmAmdWrite> amd_writes = opm_amd_writes(script);
        const std::vector<Snapshot> at = snapshots(
            script,
            [&](const opm_t& c, long sample) {
                return sample >= kBefore && sample + kShown <= samples && c.lfo_wave == 3 &&
                       std::find(resets.begin(), resets.end(), sample) != resets.end();
            },
            keep_output(&ours));
        auto same = [&](const std::vector<int32_t>& out, long out_from, long a, long b) {
            return sides_equal(out, out_from, rec, a, b, right_only);
        };
        written += (int)at.size();
        for (const Snapshot& r : at) {
            if (!same(ours, 0, r.sample - kBefore, r.sample)) continue;
            right_before++;
            std::vector<int32_t> out[2];
            for (int k = 0; k < 2; k++)
                replay_from(script, r, r.sample + kShown, [](opm_t*) {}, [&](opm_t* c, uint32_t clk, const int32_t* o) {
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
            printf("%-10s reset at %6ld (grid %ld): the cleared phase %s, the noise byte %s\n", name.c_str(), r.sample,
                   r.sample & 7, fit[0] ? "fits" : "does not fit", fit[1] ? "fits" : "does not fit");
            if (fit[1] && !fit[0]) report += name + " reset at " + std::to_string(r.sample) + ": the model does not fit\n";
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
bool noise_release(const std::string& dir) {
    constexpr long kBefore = 16, kShown = 32;
    constexpr int kValues = 3;
    int written = 0, right_before = 0, deciding = 0, fits[kValues] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        const std::vector<long> sets = reset_writes(script, false);
        const std::vector<long> releases = reset_writes(script, true);
        if (releases.empty()) continue;
        const bool right_only = name == "lfo_reset";
        // The release that ends the reset set in a sample (the first after it).
        auto release_of = [&](long set) {
            for (long r : releases)
                if (r >= set) return r;
            return samples;
        };
        std::vector<bool> noise_at((size_t)samples + 1);
        const std::vector<Snapshot> at = snapshots(
            script,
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
            if (!sides_equal(ours, 0, rec, r - kBefore, r, right_only)) continue;
            right_before++;
            std::vector<int32_t> out[kValues];
            bool differ = false, fit[kValues];
            for (int k = 0; k < kValues; k++) {
                replay_from(script, set, r + kShown, [k](opm_t*) { opm_trials.noise_reset_hold = k; },
                            [&](opm_t*, uint32_t clk, const int32_t* o) {
                                if ((clk & 31) != 31 || (long)(clk / 32) < r) return;
                                out[k].push_back(o[0]);
                                out[k].push_back(o[1]);
                            });
                opm_trials.noise_reset_hold = 0;
                differ = differ || out[k] != out[0];
                fit[k] = sides_equal(out[k], r, rec, r, r + kShown, right_only);
            }
            if (!differ) continue;
            deciding++;
            std::string which;
            for (int k = 0; k < kValues; k++) {
                fits[k] += fit[k];
                if (fit[k]) which += " " + std::to_string(k);
            }
            printf("%-10s release at %6ld (grid %ld): values that fit:%s\n", name.c_str(), r, r & 7,
                   which.empty() ? " none" : which.c_str());
            if (!which.empty() && !fit[0]) report += name + " release at " + std::to_string(r) + ": the model does not fit\n";
        }
    }
    printf("%d releases under the noise waveform, %d with the output right before, %d decide; by value: 0 (the "
           "model) %d, 1 %d, 2 (nothing made through the hold) %d\n",
           written, right_before, deciding, fits[0], fits[1], fits[2]);
    return finish("the noise waveform's byte across the LFO reset's release (all scripts)",
                  deciding > 0 && report.empty(), report);
}

// What the noise waveform's vibrato product of a negative byte rounds with between a load and its new
// magnitude (pm_noise_round). Every script is replayed once to count such loads (PMD bit 0 set, the
// old byte negative, every PMD bit on the noise waveform), those whose magnitude some value 0 to 127
// changes and those where the form kept before (the byte's two's complement times PMD's other bits,
// rounded down) differs. lfo_pm_noise is replayed with each value and every side of its sub-windows
// judged as in `vibrato`, and lfo (its noise segment) by its exact samples. The model's value must fit
// every side and give lfo its most exact samples.
bool noise_depth(const std::string& dir) {
    constexpr long kOutputLag = 4, kSubWindows = 312;  // the LFRQ segments and the depth sweep
    constexpr int kValues = 128;
    static opm_t chip;
    long loads = 0, matter = 0, old = 0;
    std::string where;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        long n = 0, m = 0, o = 0;
        replay(script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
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
        if (n) where += " " + name + " " + std::to_string(n) + "/" + std::to_string(m) + "/" + std::to_string(o);
    }
    printf("loads of a negative byte's product with PMD bit 0 between a load and its new magnitude: %ld, "
           "%ld where the value matters, %ld where the old byte's two's complement times PMD's other bits "
           "rounded down differs (by script, loads/matter/differs):%s\n",
           loads, matter, old, where.c_str());
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(dir, "lfo_pm_noise", &script, &rec)) return false;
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
    if (!load_script(dir, "lfo", &lfo, &lfo_rec)) return false;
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
                  old > 0 && fits[(size_t)model] == total && exact_lfo[(size_t)model] == best_lfo, "");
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
bool noise_gathered_bits(const std::string& dir) {
    constexpr long kBefore = 16, kShown = 32, kRun = 256;
    static const char* const kKinds[] = {"tremolo", "vibrato"};
    // By kind: places, right before, exact with the model, with the other, clearly nearer each.
    struct Tally {
        int places, right_before, exact[2], nearer[2];
    } tally[2] = {};
    const int model = opm::kLfoNoiseGathered;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const long samples = (long)rec.size() / 2;
        std::vector<uint8_t> ring((size_t)samples + 1), loaded((size_t)samples + 1), one_count((size_t)samples + 1);
        const std::vector<Snapshot> at = snapshots(script, [&](const opm_t& c, long n) {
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
                    replay_from(script, s, n + kRun, [&, r](opm_t*) { if (r && !kind) other(); },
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
                    right = right && o[0] == rec[(size_t)(2 * j)] && o[1] == rec[(size_t)(2 * j + 1)];
                }
                double err[2] = {0, 0};
                bool exact[2] = {true, true};
                for (int r = 0; r < 2; r++)
                    for (long j = i; j < i + kShown && j < len; j++)
                        for (int side = 0; side < 2; side++) {
                            const double d = out[r][(size_t)(2 * j + side)] - rec[(size_t)(2 * (n + j) + side)];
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
                       name.c_str(), n, kKinds[kind], loaded[(size_t)n], gathered, n + i, right ? " (right before)" : "",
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
    return finish("the noise byte's bits a step of one count takes as gathered (all scripts)", ok, "");
}

// Two forms of a rule (a chip field 0 or 1, the model's from reset) told apart at events of the
// recordings: at each sample that pick(script) lists and kind(chip) accepts (the chip as the sample's
// first clock leaves it), the replay is restarted at the sample with each form and judged over the
// shown samples after it.
// lfo_reset's left voice (PMS 7) carries a phase that earlier errors move, so there it is judged through
// the increments it takes, from any phase, over the 48 samples before the event too; its right voice,
// and both sides elsewhere, sample for sample. An event decides when the two forms differ; the model's
// form must fit every event that one of them fits, and more than one must decide.
template <class Pick, class Kind>
bool forms_tally(const std::string& dir, int* setting, long shown, Pick pick, Kind kind, const char* events,
                 const char* what, int least = 2) {
    constexpr long kBefore = 48, kIncLag = 3;  // an increment shows in the output 3 samples on
    const int model = *setting != 0, other = !model;
    int found = 0, deciding = 0, fits[2] = {};
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, ours;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        const std::vector<long> listed = pick(script);
        if (listed.empty()) continue;
        const bool by_increments = name == "lfo_reset";
        const long samples = (long)rec.size() / 2;
        std::vector<uint32_t> incs;
        const std::vector<Snapshot> at = snapshots(
            script,
            [&](const opm_t&, long sample) {
                return sample >= kBefore && sample + shown <= samples &&
                       std::find(listed.begin(), listed.end(), sample) != listed.end();
            },
            [&](const opm_t& c) {
                ours.push_back(c.out_l);
                ours.push_back(c.out_r);
                incs.push_back(c.inc[0]);
            });
        for (const Snapshot& r : at) {
            const long s = r.sample;
            std::vector<int32_t> out[2];
            std::vector<uint32_t> inc[2];
            bool of_kind = false, fit[2];
            for (int v = 0; v < 2; v++) {
                replay_from(script, r, s + shown, [&](opm_t*) { *setting = v; },
                            [&](opm_t* c, uint32_t clk, const int32_t* o) {
                                if (clk == (uint32_t)s * 32) {
                                    OPM_Read(c, 0);  // the sample's start worked through, before its writes
                                    of_kind = of_kind || kind(*c);
                                }
                                if ((clk & 31) != 31) return;
                                OPM_Read(c, 0);
                                out[v].push_back(o[0]);
                                out[v].push_back(o[1]);
                                inc[v].push_back(c->inc[0]);
                            });
                *setting = model;
                if (!by_increments) {
                    fit[v] = sides_equal(out[v], s, rec, s, s + shown, false);
                    continue;
                }
                std::vector<uint32_t> steps;
                for (long t = s - kBefore; t + 1 < s + shown; t++)
                    steps.push_back(t - kIncLag >= s ? inc[v][(size_t)(t - kIncLag - s)] : incs[(size_t)(t - kIncLag)]);
                fit[v] = opm_fits_increments({&rec, 0, s - kBefore, s + shown, 0}, steps) &&
                         sides_equal(out[v], s, rec, s, s + shown, true);
            }
            if (!of_kind) continue;
            found++;
            if (out[0] == out[1]) continue;
            deciding++;
            fits[0] += fit[0];
            fits[1] += fit[1];
            printf("%-10s %6ld (grid %ld): the model %s, the other form %s\n", name.c_str(), s, s & 7,
                   fit[model] ? "fits" : "does not fit", fit[other] ? "fits" : "does not fit");
            if (fit[other] && !fit[model]) report += name + " " + std::to_string(s) + ": the model does not fit\n";
        }
    }
    printf("%d %s, %d decide; the model fits %d, the other form %d\n", found, events, deciding, fits[model],
           fits[other]);
    return finish(what, deciding >= least && report.empty(), report);
}

// The noise load that the test register's bit held at the start of its sample, when the bit is cleared
// later in that sample (noise_release_load; the other form: no load), from every such release of the
// recordings, over the 32 samples after it, which hold the next two vibrato loads.
bool release_load(const std::string& dir) {
    return forms_tally(
        dir, &opm_trials.noise_release_load, 32, [](const OpmScript& script) { return reset_writes(script, true); },
        [](const opm_t& c) { return c.noise_held_load != 0; }, "releases in the sample of a noise load the bit held",
        "a noise load held by the test register's bit, released in its sample (all scripts)");
}

// The noise load across an LFRQ write (noise_load_restart; the other form: the load follows the old
// count), from every LFRQ write of the recordings made under the noise waveform, over the 64 samples
// after it, which hold the write's arrival, the tick it restarts and the next vibrato loads.
bool lfrq_load(const std::string& dir) {
    return forms_tally(
        dir, &opm_trials.noise_load_restart, 64,
        [](const OpmScript& script) { return write_samples(script, 0x18, [](int, int) { return true; }); },
        [](const opm_t& c) { return c.lfo_wave == 3; }, "LFRQ writes under the noise waveform",
        "the noise load across an LFRQ write (all scripts)");
}

// The load after an LFO reset written while the depth reader goes through PMD (pm_reset_mix; the other
// form: the load the model made before), from every reset of the recordings written in grid samples 5 to
// 7 under a waveform other than noise, over the 24 samples after it, which hold the next two loads.
bool reset_mix(const std::string& dir) {
    return forms_tally(
        dir, &opm_trials.pm_reset_mix, 64,
        [](const OpmScript& script) {
            // A write at a sample's cycle 0 is replayed from the sample before, the write included.
            std::vector<long> in_pass;
            for (long s : reset_writes(script, false)) {
                bool at_start = false;
                for (const OpmEvent& e : script.events)
                    at_start = at_start || (!e.is_read && (e.port & 1) && e.clock == (uint32_t)s * 32);
                if ((s & 7) >= 5) in_pass.push_back(s - at_start);
            }
            return in_pass;
        },
        [](const opm_t& c) { return c.lfo_wave != 3; }, "resets written in grid samples 5 to 7",
        "the vibrato load after a reset written while the depth reader goes through PMD (all scripts)");
}

// How late a write that leaves the waveform register on noise reaches the depth reader (pm_noise_lead),
// over the 24 samples after every LFO reset and every waveform write of the recordings, which hold the
// next two vibrato loads; only resets under the noise waveform and writes of it depend on it.
bool noise_lead(const std::string& dir) {
    const bool resets = reset_tally(dir, &opm::kPmNoiseLead, 32, 24, 0,
                                    "a reset under the noise waveform at the depth reader (LFO resets, all scripts)");
    return reset_tally(dir, &opm::kPmNoiseLead, 32, 24, 0,
                       "the noise waveform written, at the depth reader (waveform writes, all scripts)", 0x1B) &&
           resets;
}

// The noise generator's load between a write of the noise waveform and the LFO's taking it
// (noise_load_register; the other form: no load until the LFO takes it), from every such write of the
// recordings, over the 24 samples after it, which hold the next two loads.
bool noise_register_load(const std::string& dir) {
    return forms_tally(
        dir, &opm_trials.noise_load_register, 24,
        [](const OpmScript& script) {
            return write_samples(script, 0x1B, [](int old, int now) { return (now & 3) == 3 && (old & 3) != 3; });
        },
        [](const opm_t& c) { return c.lfo_wave != 3; }, "writes of the noise waveform",
        "the noise generator's load before the LFO takes the noise waveform (all scripts)", 1);
}

// The vibrato across every LFO reset of lfo_reset, read from the recording: its left voice is a lone
// PMS 7 operator (KC 4A, KF 0, MUL 1, DT1 0) whose increment shows the vibrato of each load, so the
// recording's vibrato is decoded load by load (the eight samples a load holds), each value found
// that, after the values decoded before it, makes the recorded samples from some phase. For every
// write that sets or releases the reset it lists where it falls (sample of the prescaler's grid,
// cycle), the waveform, the phase before it, and the model's and the recording's vibrato at the two
// loads after it. A write decides when the model's vibrato was right over the six loads before it and
// is not at one of those two; the model must fit every deciding write. Every other load the model gets
// wrong is listed too, and there must be none.
bool reset_vibrato(const std::string& dir) {
    constexpr long kIncLag = 3, kBlock = 8, kFirst = 2048, kBack = 6;  // an increment shows 3 samples on
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(dir, "lfo_reset", &script, &rec)) return false;
    static opm_t chip;
    std::vector<int> vib, wave, phase;  // after each sample
    replay(script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
        vib.push_back(c.lfo_pm_neg ? -c.lfo_pm_mag : c.lfo_pm_mag);
        wave.push_back(c.lfo_wave);
        phase.push_back((int)c.lfo_div);
    });
    const long samples = (long)rec.size() / 2;
    const int key = opm_key_position(0x4A, 0);
    const auto inc_of = [key](int v) { return opm_position_increment(key + (v < 0 ? -(-v << 2) : v << 2)); };
    // The loads' values: the model's where they fit, else every value that fits (fits[block]), the
    // nearest to the model's carried on; a block nothing fits restarts the window after it.
    std::vector<int> dec(vib);
    std::vector<std::vector<int>> fits((size_t)(samples / kBlock));
    std::vector<bool> right((size_t)(samples / kBlock), false);
    long start = kFirst;
    for (long b = kFirst; b + kIncLag + kBlock + 1 < samples; b += kBlock) {
        const long from = std::max(start, b - kBack * kBlock), to = b + kIncLag + kBlock + 1;
        const auto fit = [&](int v) {
            std::vector<uint32_t> steps;
            for (long t = from; t + 1 < to; t++) {
                const long i = t - kIncLag;
                steps.push_back(inc_of(i >= b ? v : dec[(size_t)i]));
            }
            return opm_fits_increments({&rec, 0, from, to, 0}, steps);
        };
        std::vector<int>& f = fits[(size_t)(b / kBlock)];
        if (fit(vib[(size_t)b])) {
            f.push_back(vib[(size_t)b]);
            right[(size_t)(b / kBlock)] = true;
            continue;
        }
        int pick = vib[(size_t)b];
        for (int v = -127; v <= 127; v++)
            if (fit(v)) {
                f.push_back(v);
                if (abs(v - vib[(size_t)b]) < abs(pick - vib[(size_t)b]) || f.size() == 1) pick = v;
            }
        for (long i = b; i < b + kBlock; i++) dec[(size_t)i] = pick;
        if (f.empty()) start = b + kBlock + kIncLag;  // past the steps this block made
    }
    const auto shown = [&](long block) {
        std::string r;
        for (int v : fits[(size_t)block]) r += (r.empty() ? "" : ",") + std::to_string(v);
        return r.empty() ? std::string("none") : r;
    };
    // Every load the model gets wrong, whatever comes before it, for what is left to find.
    std::string loads;
    int wrong_loads = 0;
    for (long b = kFirst / kBlock; b < (long)right.size(); b++)
        if (b * kBlock + kIncLag + kBlock + 1 < samples && !right[(size_t)b]) {
            wrong_loads++;
            loads += " " + std::to_string(b * kBlock) + " (" + std::to_string(vib[(size_t)(b * kBlock)]) + ": " +
                     shown(b) + ")";
        }
    printf("%d loads of lfo_reset the model gets wrong (model: recorded):%s\n", wrong_loads, loads.c_str());
    static const char* const kWaves[] = {"saw", "square", "triangle", "noise"};
    int deciding = 0, fitted = 0;
    std::string report;
    for (int released = 0; released < 2; released++) {
        for (long s : reset_writes(script, released)) {
            const long load = (s | 7) + 1, block = load / kBlock;
            if (s < kFirst + kBack * kBlock || load + 2 * kBlock >= samples) continue;
            bool before = true;
            for (long k = block - kBack; k < block; k++) before = before && right[(size_t)k];
            const bool wrong = !right[(size_t)block] || !right[(size_t)block + 1];
            uint32_t clock = 0;
            for (const OpmEvent& e : script.events)
                if (!e.is_read && (e.port & 1) && e.clock / 32 == (uint32_t)s) clock = e.clock;
            printf("%-7s %6ld (grid %ld, cycle %2u) %-8s phase %3d: loads %ld, %ld: model %+4d, %+4d; recorded %s; %s%s\n",
                   released ? "release" : "reset", s, s & 7, clock & 31, kWaves[wave[(size_t)s - 1]], phase[(size_t)s - 1],
                   load, load + kBlock, vib[(size_t)load], vib[(size_t)load + kBlock], shown(block).c_str(),
                   shown(block + 1).c_str(), !before ? "  (wrong before)" : wrong ? "  DECIDES" : "");
            if (!before || !wrong) {
                fitted += before;
                continue;
            }
            deciding++;
            report += (released ? "release at " : "reset at ") + std::to_string(s) + ": the model does not fit\n";
        }
    }
    printf("%d writes with the vibrato right before them fitted by the model, %d not\n", fitted, deciding);
    return finish("the vibrato across the LFO reset's writes (lfo_reset, decoded from the recording)",
                  report.empty() && wrong_loads == 0, report);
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
bool noise_count(const std::string& dir) {
    constexpr long kJudged = 256;
    constexpr int kCycles = 16;
    const int model = opm::kNoiseCountCycle;
    int found = 0, deciding = 0, against = 0, lo = 0, hi = kCycles - 1;
    bool best_everywhere[kCycles];
    std::fill(best_everywhere, best_everywhere + kCycles, true);
    std::string report;
    for (const std::string& name : opm_script_names(dir)) {
        OpmScript script;
        std::vector<int32_t> rec;
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        std::vector<uint32_t> clocks;
        for (const Write& w : script_writes(script))
            if (w.reg == 0x0F && (w.clock & 15)) clocks.push_back(w.clock);
        if (clocks.empty()) continue;
        const long samples = (long)rec.size() / 2;
        static opm_t chip, c;
        OPM_Reset(&chip, 0);
        size_t e = 0;
        long n = 0;
        int32_t out[2];
        // Runs sample k of *x from event *ev on.
        auto run_sample = [&script](opm_t* x, size_t* ev, long k, int32_t* o) {
            for (uint32_t clk = (uint32_t)k * 32; clk < (uint32_t)k * 32 + 32; clk++) {
                for (; *ev < script.events.size() && script.events[*ev].clock == clk; ++*ev)
                    if (!script.events[*ev].is_read) OPM_Write(x, script.events[*ev].port, script.events[*ev].data);
                OPM_Clock(x, o, nullptr, nullptr, nullptr);
            }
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
                    equal_by_cycle[v] += out[0] == rec[(size_t)(2 * k)] && out[1] == rec[(size_t)(2 * k + 1)];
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
                    equal[v] += outs[v][(size_t)(2 * k)] == rec[(size_t)(2 * (s + k))] &&
                                outs[v][(size_t)(2 * k + 1)] == rec[(size_t)(2 * (s + k) + 1)];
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
                     name.c_str(), s, clock & 31, offset, s + part, equal[0], equal[1], kJudged,
                     fits ? "" : "  (against the model)");
            printf("%s", line);
            if (!fits) report += line;
        }
        const long best = *std::max_element(equal_by_cycle, equal_by_cycle + kCycles);
        if (std::count(equal_by_cycle, equal_by_cycle + kCycles, best) == kCycles) continue;
        printf("%-10s samples equal to the recording by the counter's cycle 0-15:", name.c_str());
        for (int v = 0; v < kCycles; v++) {
            printf(" %ld", equal_by_cycle[v]);
            best_everywhere[v] = best_everywhere[v] && equal_by_cycle[v] == best;
        }
        printf("\n");
        if (equal_by_cycle[model] != best) report += name + ": another cycle follows the recording further\n";
    }
    std::string cycles;
    for (int v = 0; v < kCycles; v++)
        if (best_everywhere[v]) cycles += " " + std::to_string(v);
    printf("%d NFRQ writes off a tick, %d decide, %d against the model's cycle %d; the deciding writes put it at "
           "%d to %d; the cycles that follow every script furthest:%s\n",
           found, deciding, against, model, lo, hi, cycles.c_str());
    return finish("the noise counter's cycle (all scripts)", deciding > 1 && against == 0 && lo <= hi && report.empty(),
                  report);
}

int main(int argc, char** argv) {
    std::string dir = OPM_TESTDATA_DIR;
    const char* what = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--data") && i + 1 < argc) dir = argv[++i];
        else what = argv[i];
    }
    static const struct {
        const char* name;
        bool (*run)(const std::string&);
    } steps[] = {{"freq", freq},       {"octaves", octaves}, {"dt1", dt1},     {"dt2", dt2},
                 {"mul", mul},         {"vibrato", vibrato}, {"noise", noise}, {"timers", timers},
                 {"envelope", envelope}, {"tremolo", tremolo}, {"noisepm", noise_vibrato}, {"reach", reach},
                 {"keyoff", key_off}, {"noisefloor", noise_floor}, {"noisesel", noise_select},
                 {"keyon", key_on_timing}, {"lfrq", lfrq_writes}, {"noiseam", noise_tremolo},
                 {"noisepan", noise_panning}, {"amcycle", am_cycle}, {"amserial", am_serial}, {"amreach", am_reach},
                 {"pmcycle", pm_cycle}, {"pmload", pm_load}, {"amreset", am_reset}, {"depthbits", depth_bits},
                 {"pmwave", pm_wave}, {"lfrqlate", lfrq_late}, {"gapvib", gap_vibrato},
                 {"noiseleave", noise_leave}, {"amwave", am_wave}, {"noisereset", noise_reset},
                 {"noiserelease", noise_release}, {"noiseheldsign", noise_held_sign},
                 {"noisedepth", noise_depth},
                 {"topclamp", top_clamp}, {"gappos", gap_positive}, {"gapfifteen", gap_fifteen},
                 {"gapkeyscale", gap_key_scale},
                 {"noisegather", noise_gathered_bits}, {"releaseload", release_load},
                 {"resetvib", reset_vibrato}, {"resetmix", reset_mix}, {"lfrqload", lfrq_load},
                 {"noiselead", noise_lead}, {"noiseregload", noise_register_load}, {"sustain", sustain},
                 {"noisecount", noise_count}, {"nonotepart", no_note_entries},
                 {"decaystart", decay_start}};
    bool ok = true, known = false;
    for (const auto& s : steps)
        if (what && (!strcmp(what, "all") || !strcmp(what, s.name))) {
            known = true;
            ok = s.run(dir) && ok;
        }
    if (!known) {
        fprintf(stderr, "usage: opm_derive [--data DIR] STEP|all, STEP one of:");
        for (const auto& s : steps) fprintf(stderr, " %s", s.name);
        fprintf(stderr, "\n");
        return 2;
    }
    return ok ? 0 : 1;
}

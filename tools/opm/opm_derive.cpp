// Derives the YM2151 model's measured tables from the systematic reference scripts and checks the
// model's rules against them, printing what it measured: where each table in opm_tables.h comes
// from. Exits non-zero if a recording does not pin a table down or disagrees with the model.
//   opm_derive [--data DIR] freq|octaves|dt1|dt2|mul|vibrato|noise|timers|envelope|tremolo|reach|keyoff|
//              noisefloor|noisesel|keyon|noisepan|gapvib|topclamp|gappos|gapfifteen|gapkeyscale|sustain|
//              noisecount|nonotepart|lfrq|lfowrites|writephase|all
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_measure.h"
#include "opm_script.h"
#include "opm_tables.h"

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

// The scripts of a folder rules may be measured on: every one of the first corpus; of the second
// (corpus2), write_phase and the odd-numbered ones, the even-numbered being kept to judge the rules.
std::vector<std::string> measuring_scripts(const std::string& dir) {
    const bool second = dir.size() >= 7 && dir.compare(dir.size() - 7, 7, "corpus2") == 0;
    std::vector<std::string> names;
    for (const std::string& name : opm_script_names(dir)) {
        const char last = name.back();
        if (!second || last < '0' || last > '9' || (last - '0') % 2 == 1) names.push_back(name);
    }
    return names;
}

// The value a field of the chip has after a reset: the model's own, which a step compares with the
// values it tries.
int reset_value(uint8_t opm_t::*field) {
    static opm_t chip;
    OPM_Reset(&chip, 0);
    return chip.*field;
}

// A sample hook for replay() that keeps the model's output, left and right interleaved.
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
// voice, right an AMS 3 voice). From the start of the write's sample the replay is restarted with each
// of the sixteen step numbers, and each is judged over the samples up to the next LFO event (LFRQ,
// waveform or test register write): the tremolo (right) sample for sample, the vibrato (left) through
// the increments it takes, from any phase. A write decides when the right side followed the recording
// over the 64 samples before it and not every number fits; writes in the tick's sample (grid 7), where
// a step may come between the sample's start and the new rate, are left out. The rule: the numbering
// runs on (the chip's count as it stands); against it, a count restarted with the tick count (the first
// step after the write numbered 1).
bool lfrq_writes(const std::string& dir) {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kBefore = 64;
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(dir, "lfo_reset", &script, &rec)) return false;
    // The samples at which the LFO registers are written, and the clocks of the LFRQ writes.
    std::vector<long> lfo_writes;
    std::vector<uint32_t> lfrq_clocks;
    std::vector<uint8_t> lfrq_values;
    uint8_t address = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read) continue;
        if (!(ev.port & 1)) address = ev.data;
        else if (address == 0x01 || address == 0x18 || address == 0x1B) lfo_writes.push_back((long)(ev.clock / 32));
        if ((ev.port & 1) && address == 0x18) {
            lfrq_clocks.push_back(ev.clock);
            lfrq_values.push_back(ev.data);
        }
    }
    // A snapshot at the start of every sample with an LFRQ write, but the tick's.
    const std::vector<Snapshot> effects = snapshots(
        script,
        [&](const opm_t&, long sample) {
            for (uint32_t clk : lfrq_clocks)
                if ((long)(clk / 32) == sample && (sample & 7) != 7) return true;
            return false;
        },
        keep_output(&ours));
    int decided = 0, rule_ok = 0, restart_ok = 0;
    std::string report;
    printf("LFRQ write  new  (grid)  count  numbers that fit   verdict\n");
    for (const Snapshot& e : effects) {
        if (e.sample < 2 * kBefore) continue;  // the first write, before the voices sound
        size_t n = 0;
        while ((long)(lfrq_clocks[n] / 32) != e.sample) n++;
        const uint32_t write_clock = lfrq_clocks[n];
        const long write = e.sample;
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
        const bool rule = (fit_mask >> count) & 1, restart = fit_mask & 1;
        std::string fits;
        for (int v = 0; v < 16; v++)
            if ((fit_mask >> v) & 1) fits += (fits.empty() ? "" : ",") + std::to_string(v);
        if (fit_mask == 0xFFFF) fits = "any";
        if (fits.empty()) fits = "none";
        const char* verdict = !right_before ? "undecided (the LFO was already off)"
                              : !decides    ? "undecided"
                              : rule        ? (restart ? "both" : "runs on")
                                            : (restart ? "RESTART" : "NEITHER");
        printf("%6ld.%-2u  %02X   (%ld)  %5u  %-17s %s\n", write, write_clock % 32, lfrq_values[n], write & 7, count,
               fits.c_str(), verdict);
        if (decides) {
            decided++;
            rule_ok += rule;
            restart_ok += restart;
            if (!rule)
                report += "LFRQ write in sample " + std::to_string(e.sample) + ": the running count does not fit\n";
        }
    }
    printf("%d LFRQ writes decide: the running count fits %d, a count restarted with the tick count %d\n", decided,
           rule_ok, restart_ok);
    return finish("LFO step numbering across LFRQ writes (lfo_reset)", decided > 0 && rule_ok == decided, report);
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
    OPM_Reset(&chip, 0);
    const int model_reach = chip.channel_reach;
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
                    chip.channel_reach = (uint8_t)(e == tried ? r : model_reach);
                    OPM_Write(&chip, ev.port, ev.data);
                    chip.channel_reach = (uint8_t)model_reach;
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
        for (int r = 0; r < 2; r++) {
            OPM_Reset(&chips[r], 0);
            chips[r].key_off_step = (uint8_t)(r ? 1 : other);
        }
        size_t e = 0;
        int32_t out[2];
        for (uint32_t c = 0; c < script.clocks; c++) {
            for (; e < script.events.size() && script.events[e].clock == c; e++)
                if (!script.events[e].is_read)
                    for (opm_t& chip : chips) OPM_Write(&chip, script.events[e].port, script.events[e].data);
            for (int r = 0; r < 2; r++) {
                OPM_Clock(&chips[r], out, nullptr, nullptr, nullptr);
                if ((c & 31) == 31) {
                    runs[r].push_back(out[0]);
                    runs[r].push_back(out[1]);
                }
            }
            if ((c & 31) == 31) {
                for (opm_t& chip : chips) OPM_Read(&chip, 0);  // works through the clocked cycles
                const bool differ = memcmp(chips[0].eg_level, chips[1].eg_level, sizeof chips[0].eg_level) != 0;
                if (differ && !apart) parts.push_back(c / 32);
                apart = differ;
            }
        }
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


// The kinds of LFO writes, each a change of what the LFO takes from the registers.
enum LfoWrite { kWriteLfrq, kWriteAmd, kWritePmd, kWriteWave, kWriteReset, kWriteRelease, kLfoWrites };
const char* const kLfoWriteNames[kLfoWrites] = {"LFRQ", "AMD", "PMD", "waveform", "LFO reset", "its release"};

// The writes of a script that change an LFO register, and their kinds.
void lfo_write_changes(const std::vector<Write>& writes, std::vector<size_t>* which, std::vector<int>* kinds) {
    int reg[4] = {0, 0, 0, 0};  // LFRQ, AMD, PMD, waveform as written so far
    int test = 0;
    for (size_t i = 0; i < writes.size(); i++) {
        const Write& w = writes[i];
        int kind = -1;
        if (w.reg == 0x18 && w.value != reg[0]) kind = kWriteLfrq, reg[0] = w.value;
        if (w.reg == 0x19 && !(w.value & 0x80) && w.value != reg[1]) kind = kWriteAmd, reg[1] = w.value;
        if (w.reg == 0x19 && (w.value & 0x80) && (w.value & 0x7F) != reg[2]) kind = kWritePmd, reg[2] = w.value & 0x7F;
        if (w.reg == 0x1B && (w.value & 3) != reg[3]) kind = kWriteWave, reg[3] = w.value & 3;
        if (w.reg == 0x01 && ((w.value ^ test) & 2)) kind = w.value & 2 ? kWriteReset : kWriteRelease;
        if (w.reg == 0x01) test = w.value;
        if (kind < 0) continue;
        which->push_back(i);
        kinds->push_back(kind);
    }
}

// When each kind of LFO write takes effect. Every write that changes what the LFO takes (LFRQ, AMD,
// PMD, the waveform, the test register's LFO reset and its release) in the measuring part of both
// corpora is replayed moved by -16..16 cycles, with the output exact over the four samples before it;
// where the shifts do not all give the same output over the 32 samples from the write, the recording
// says which fit, both sides together. Counted by kind: the writes that decide, and how many of them
// each shift fits. The model's timings (the cycles its multipliers take the depths' bits, the cycles
// after a write at which the LFO sees each input, the tick's and the counts' cycles, the cycle the
// reset clears the phase at, the cycle the vibrato multiplier takes bit 7 at) must fit as many as any
// shift of them: no kind's writes fit better earlier or later.
bool lfo_writes(const std::string& dir) {
    constexpr int kShift = 16;
    constexpr long kAfter = 32;
    int deciding[kLfoWrites] = {}, fits[kLfoWrites][2 * kShift + 1] = {};
    std::string against;
    for (const std::string& folder : {dir, dir + "/corpus2"}) {
        for (const std::string& name : measuring_scripts(folder)) {
            OpmScript script;
            std::vector<int32_t> rec;
            if (!load_script(folder, name.c_str(), &script, &rec)) return false;
            const std::vector<Write> writes = script_writes(script);
            std::vector<size_t> which;
            std::vector<int> kinds;
            lfo_write_changes(writes, &which, &kinds);
            size_t k = 0;
            for (const Moved& m : moved_writes(script, rec, writes, which, kShift, kAfter)) {
                while (which[k] != m.write) k++;
                std::string both;
                for (size_t d = 0; d < m.matches[0].size(); d++)
                    both += m.matches[0][d] == '-' ? '-' : m.matches[0][d] == '1' && m.matches[1][d] == '1' ? '1' : '0';
                if (!m.before || both.find('-') != std::string::npos || !decides(both)) continue;
                const int kind = kinds[k];
                deciding[kind]++;
                for (int d = 0; d <= 2 * kShift; d++) fits[kind][d] += both[(size_t)d] == '1';
                if (both[kShift] == '1') continue;
                char line[200];
                snprintf(line, sizeof line, "  %s %s %02X at %u.%02u: shifts -16..16 %s\n", name.c_str(),
                         kLfoWriteNames[kind], writes[m.write].value, writes[m.write].clock / 32,
                         writes[m.write].clock % 32, both.c_str());
                against += line;
            }
        }
    }
    bool ok = true;
    printf("writes the model's timing does not fit:\n%s", against.c_str());
    for (int kind = 0; kind < kLfoWrites; kind++) {
        int best = 0;
        for (int d = 0; d <= 2 * kShift; d++) best = std::max(best, fits[kind][d]);
        printf("%s: %d writes decide; fitting them, by shift -16..16:", kLfoWriteNames[kind], deciding[kind]);
        for (int d = 0; d <= 2 * kShift; d++) printf(" %d", fits[kind][d]);
        int lo = kShift, hi = kShift;
        while (lo > 0 && fits[kind][lo - 1] == best) lo--;
        while (hi < 2 * kShift && fits[kind][hi + 1] == best) hi++;
        printf("; as written %d, the best %d (shifts %d..%d)\n", fits[kind][kShift], best, lo - kShift, hi - kShift);
        ok = ok && deciding[kind] > 0 && fits[kind][kShift] == best;
    }
    return finish("when the LFO's writes take effect (measuring part)", ok, "");
}

// When each register kind of write_phase takes effect, at every clock of a sample. The script writes
// twelve kinds (key code, key fraction, DT1/MUL, TL, key-on, panning, PMS/AMS, LFRQ, PMD, AMD, waveform,
// LFO reset), each at every clock 0..31 of a sample and back, a window of 64 samples each. Every one
// of those writes is replayed moved by -8..8 cycles: the model must follow the recording over its
// window as written, and where shifts give other outputs, the recording says which fit.
bool write_phase(const std::string& dir) {
    constexpr int kShift = 8, kKinds = 12;
    constexpr long kFirst = 2048, kWindow = 64;
    static const char* const kKindNames[kKinds] = {"KC", "KF", "DT1/MUL", "TL", "key-on", "panning", "PMS/AMS",
                                                   "LFRQ", "PMD", "AMD", "waveform", "LFO reset"};
    OpmScript script;
    std::vector<int32_t> rec;
    const std::string folder = dir + "/corpus2";
    if (!load_script(folder, "write_phase", &script, &rec)) return false;
    const std::vector<Write> writes = script_writes(script);
    // Each window's write: the data write in the window's first sample.
    std::vector<size_t> which;
    for (size_t i = 0; i < writes.size(); i++) {
        const long s = (long)(writes[i].clock / 32);
        if (s >= kFirst && (s - kFirst) % kWindow == 0 && (s - kFirst) / kWindow < kKinds * 64) which.push_back(i);
    }
    int exact[kKinds] = {}, deciding[kKinds] = {}, windows[kKinds] = {};
    std::string against;
    for (const Moved& m : moved_writes(script, rec, writes, which, kShift, kWindow)) {
        const int kind = (int)(((long)(writes[m.write].clock / 32) - kFirst) / kWindow / 64);
        std::string both;
        for (size_t d = 0; d < m.matches[0].size(); d++)
            both += m.matches[0][d] == '1' && m.matches[1][d] == '1' ? '1' : '0';
        windows[kind]++;
        exact[kind] += both[kShift] == '1';
        deciding[kind] += decides(both);
        if (both[kShift] == '1') continue;
        char line[160];
        snprintf(line, sizeof line, "  %s %02X=%02X at %u.%02u: shifts -8..8 %s\n", kKindNames[kind], writes[m.write].reg,
                 writes[m.write].value, writes[m.write].clock / 32, writes[m.write].clock % 32, both.c_str());
        against += line;
    }
    printf("windows the model does not follow:\n%s", against.c_str());
    bool ok = true;
    for (int kind = 0; kind < kKinds; kind++) {
        printf("%-9s %2d windows, %2d where a shift of up to 8 cycles is heard, the model exact in %2d\n",
               kKindNames[kind], windows[kind], deciding[kind], exact[kind]);
        ok = ok && windows[kind] == 64 && exact[kind] == windows[kind];
    }
    return finish("when each register kind takes effect (write_phase)", ok, "");
}

}  // namespace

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

bool partings(const std::string& dir, uint8_t opm_t::*field, const int values[2], Partings* p) {
    constexpr long kBefore = 16, kAfter = 32;
    for (const std::string& name : measuring_scripts(dir)) {
        OpmScript script;
        std::vector<int32_t> rec, out[3];
        if (!load_script(dir, name.c_str(), &script, &rec)) return false;
        static opm_t chip;
        for (int r = 0; r < 2; r++) {
            const uint8_t v = (uint8_t)values[r];
            replay(script, &chip, [field, v](opm_t& c) { c.*field = v; }, keep_output(&out[r]));
        }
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
            if (!partings(dir, &opm_t::no_note_nudge, values, &p)) return false;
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
// says what value v is. With corpus2 the second corpus's measuring part counts too.
bool model_against(const std::string& dir, uint8_t opm_t::*field, std::initializer_list<int> others,
                   const char* const* names, const char* what, bool corpus2 = false) {
    const int model = reset_value(field);
    std::string report;
    bool ok = true;
    for (int other : others) {
        const int values[2] = {other, model};
        Partings p;
        if (!partings(dir, field, values, &p) || (corpus2 && !partings(dir + "/corpus2", field, values, &p)))
            return false;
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
    return model_against(dir, &opm_t::gap_fraction, {0, 2, 4, 5, 6}, kOther,
                         "no-note key codes under a negative vibrato (all scripts)");
}

// Code 15 under a negative vibrato (fifteen_lands in the model): every script of the measuring part of
// both corpora replayed with the rule (no_note_fifteen 1: at DT2 0 its own part, at DT2 1 or 3 that of
// the no-note code it is moved onto), without it (0: code 15's quarter rise), with the part at the key
// code's octave (2) and with the quarter rise at DT2 0 (3), judged where the model and each other
// replay part (see partings).
bool gap_fifteen(const std::string& dir) {
    static const char* const kNames[] = {"the quarter rise", "1", "the part at the key code's octave",
                                         "the quarter rise at DT2 0"};
    return model_against(dir, &opm_t::no_note_fifteen, {0, 2, 3}, kNames,
                         "code 15 under a negative vibrato (measuring part)", true);
}

// Key scaling of a slot stepping by a no-note part (no_note_code in the model): every script replayed
// with the rule (no_note_key_scale 1: the key code the part and DT1 follow), with the position's key
// code (0), with the rule only where DT2 moves the code (2) and with the positive side's part
// (positive_no_note) taking it too (3), judged where the model and each other replay part (see
// partings).
bool gap_key_scale(const std::string& dir) {
    static const char* const kNames[] = {"the position's key code", "1",
                                         "the rule only where DT2 moves the code", "the positive side's part too"};
    return model_against(dir, &opm_t::no_note_key_scale, {0, 2, 3}, kNames,
                         "key scaling of a slot stepping by a no-note part (all scripts)");
}

// A vibrato that takes a slot's position past the top of the table (slot_position in the model):
// every script replayed with the position clamped at the top (top_clamp 1), wrapped to octave 0 (0)
// and with the vibrato not taken (2).
bool top_clamp(const std::string& dir) {
    static const char* const kNames[] = {"the position wrapped to octave 0", "1", "the vibrato not taken"};
    return model_against(dir, &opm_t::top_clamp, {0, 2}, kNames, "a vibrato past the top of the table (all scripts)");
}

// Where a decay meets its sustain level (sustain_reached in the model): every script replayed with the
// compare of the level's upper six bits at every pass of a decay (sustain_compare 1), with the compare
// only where a step carries the level's upper five bits into D1L's step, in the same pass (0), with
// the upper five bits compared at every pass (2), and with the model's compare plus the carry's in the
// same pass (3).
bool sustain(const std::string& dir) {
    static const char* const kNames[] = {"the compare only at a carry", "1", "the upper five bits at every pass",
                                         "the carry's compare in the same pass too"};
    return model_against(dir, &opm_t::sustain_compare, {0, 2, 3}, kNames, "a decay's sustain level (all scripts)");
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
    const int model = reset_value(&opm_t::no_note_carry);
    std::string report;
    bool ok = true;
    for (int other : {0, 2, 3, 8, 9, 10, 12}) {
        const int values[2] = {other, model};
        Partings p;
        if (!partings(dir, &opm_t::no_note_carry, values, &p)) return false;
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
    const int model = reset_value(&opm_t::noise_count_cycle);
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
                c.noise_count_cycle = (uint8_t)v;
                size_t ev = e;
                for (long k = s; k < samples; k++) {
                    run_sample(&c, &ev, k, out);
                    equal_by_cycle[v] += out[0] == rec[(size_t)(2 * k)] && out[1] == rec[(size_t)(2 * k + 1)];
                }
            }
            std::vector<int32_t> outs[2];
            for (int v = 0; v < 2; v++) {
                c = chip;
                size_t ev = e;
                c.noise_count_cycle = (uint8_t)(offset - 1 + v);
                for (long k = s; k < samples; k++) {
                    run_sample(&c, &ev, k, out);
                    c.noise_count_cycle = (uint8_t)model;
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
    } steps[] = {{"freq", freq},         {"octaves", octaves},     {"dt1", dt1},
                 {"dt2", dt2},           {"mul", mul},             {"vibrato", vibrato},
                 {"noise", noise},       {"timers", timers},       {"envelope", envelope},
                 {"tremolo", tremolo},   {"reach", reach},         {"keyoff", key_off},
                 {"noisefloor", noise_floor}, {"noisesel", noise_select}, {"keyon", key_on_timing},
                 {"noisepan", noise_panning}, {"gapvib", gap_vibrato}, {"topclamp", top_clamp},
                 {"gappos", gap_positive}, {"gapfifteen", gap_fifteen}, {"gapkeyscale", gap_key_scale},
                 {"sustain", sustain},   {"noisecount", noise_count}, {"nonotepart", no_note_entries},
                 {"lfrq", lfrq_writes}, {"lfowrites", lfo_writes}, {"writephase", write_phase}};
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

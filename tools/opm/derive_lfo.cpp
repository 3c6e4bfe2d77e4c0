// opm_derive's steps for the LFO's vibrato and tremolo: the rate, the delivery cycles, the depth
// reader, the LFO reset and the tremolo multiplier's bits.
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "derive.h"
#include "derive_steps.h"
#include "opm_measure.h"
#include "opm_tables.h"

namespace {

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

}  // namespace

// The vibrato rules, window by window: for every sub-window of the lfo_pm scripts, the increments
// the model gives each heard channel must make the recording from some start of the phase (so the
// check does not depend on the phase carried through windows in which the channel is not heard).
// Each sub-window that does not fit is listed with its first wrong block (first_wrong_block).
bool derive_vibrato() {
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
        if (!load_script(systematic(name), &script, &rec)) return false;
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

// The lfo_am windows: every waveform at ten depths, AMS 0 and 1, then 2 and 3.
bool derive_tremolo() {
    static const char* const amd[] = {"7F", "40", "20", "10", "08", "04", "02", "01", "55", "2A"};
    std::vector<Window> w;
    for (int i = 0; i < 80; i++) {
        const std::string c = std::string("waveform ") + std::to_string(i / 20) + " AMD " + amd[(i / 2) % 10] + " AMS ";
        w.push_back({2048 + i * 4096L, 2048 + (i + 1) * 4096L, c + (i & 1 ? "2" : "0"), c + (i & 1 ? "3" : "1")});
    }
    return windows_check("lfo_am", w, "tremolo (lfo_am)");
}

// The numbering of the LFO steps across an LFRQ write, from every LFRQ write of lfo_reset (left a PMS 7
// voice, right an AMS 3 voice). At the sample in which the new LFRQ takes effect the replay is restarted
// with each of the sixteen step numbers, and each is judged over the samples up to the next LFO event
// (LFRQ, waveform or test register write): the tremolo (right) sample for sample, the vibrato (left)
// through the increments it takes, from any phase. A write decides when the right side followed the
// recording over the 64 samples before it and not every number fits. The rule: the numbering runs on
// (the chip's count as it stands); against it, a count restarted with the tick count (step 1 first).
bool derive_lfrq() {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kBefore = 64;
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(systematic("lfo_reset"), &script, &rec)) return false;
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

namespace {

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

}  // namespace

bool derive_depthbits() {
    constexpr long kBefore = 16;
    const int phase = opm::kDepthReadCycle, am_cycle = opm::kLfoAmCycle;
    std::vector<BitSeen> seen[2][7];  // [PMD][bit]
    // By kind (AMD, PMD) and whether the write falls in the sample of the product it may reach (the
    // tremolo's tick sample, the vibrato's load sample).
    int tried[2][2] = {}, deciding[2][2] = {}, fitted[2][2] = {}, model_right[2][2] = {}, fuzz[2][2][3] = {};
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        struct Change {
            uint32_t clock;
            bool pm;
            int old, now;
        };
        std::map<long, std::vector<Change>> changes;
        const std::vector<OpmAmdWrite> amd_writes = opm_amd_writes(sr.script);
        int depth[2] = {};
        for (const Write& w : script_writes(sr.script)) {
            if (w.reg != 0x19) continue;
            const bool pm = w.value & 0x80;
            if ((w.value & 0x7F) != depth[pm]) changes[(long)(w.clock / 32)].push_back({w.clock, pm, depth[pm], w.value & 0x7F});
            depth[pm] = w.value & 0x7F;
        }
        const std::vector<Snapshot> snaps = snapshots(
            sr.script,
            [&](const opm_t&, long sample) {
                return changes.count(sample) && sample >= kBefore && sample + 160 <= samples &&
                       exact(ours, sr.rec, sample - kBefore, sample);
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
                    replay_clocks(
                        sr.script.events, &ev, &c, (uint32_t)ws * 32, (uint32_t)end * 32,
                        [&](opm_t* x, const OpmEvent& e) {
                            if (e.is_read) return;
                            // While the mix is forced, a write of the same depth waits for its end.
                            const bool depth = (e.port & 1) && addr == 0x19 && (bool)(e.data & 0x80) == w.pm;
                            if (depth) reg = e.data & 0x7F;
                            if (!(e.port & 1)) addr = e.data;
                            if (!depth || e.clock < from || e.clock >= until) OPM_Write(x, e.port, e.data);
                        },
                        [&](opm_t* x, uint32_t clk) {
                            if (clk < from || clk >= until) return;
                            OPM_Read(x, 0);
                            if (clk == from && w.pm) x->pmd_latched = (uint8_t)mix;
                            if (clk == from && !w.pm) opm_take_amd_whole(x, (uint8_t)mix);
                            (w.pm ? x->pmd : x->amd) = (uint8_t)mix;
                        },
                        [&](opm_t* x, uint32_t clk, const int32_t* out) {
                            if (clk + 1 == until) {
                                OPM_Read(x, 0);
                                (w.pm ? x->pmd : x->amd) = (uint8_t)reg;
                            }
                            if ((clk & 31) == 31) got.insert(got.end(), out, out + 2);
                        });
                    opm_trials.am_serial = 1;
                    if (sub == diff) first = got;
                    differ = differ || got != first;
                    if (std::equal(got.begin(), got.end(), sr.rec.begin() + 2 * ws)) fits.push_back(sub);
                    if (sub == 0) break;
                }
                if (!differ) continue;
                const bool mixed = sr.name.compare(0, 4, "fuzz") == 0;
                deciding[w.pm][own]++;
                fitted[w.pm][own] += !fits.empty();
                fuzz[w.pm][own][0] += mixed;
                fuzz[w.pm][own][1] += mixed && !fits.empty();
                std::vector<int32_t> model;
                replay_from(sr.script, sn, end, [](opm_t*) {}, [&](opm_t*, uint32_t clk, const int32_t* o) {
                    if ((clk & 31) == 31) model.insert(model.end(), o, o + 2);
                });
                const bool follows = std::equal(model.begin(), model.end(), sr.rec.begin() + 2 * ws);
                model_right[w.pm][own] += follows;
                fuzz[w.pm][own][2] += mixed && follows;
                if (!follows && !fits.empty())
                    printf("  %s %s %02X->%02X at %ld.%02u: the model does not follow\n", sr.name.c_str(),
                           w.pm ? "PMD" : "AMD", w.old, w.now, ws, w.clock & 31);
                if (fits.empty()) {
                    char line[160];
                    snprintf(line, sizeof line, "  %s %s %02X->%02X at %ld.%02u: no mix fits\n", sr.name.c_str(),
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
                        seen[w.pm][b].push_back({t, all_new, sr.name + " " + std::to_string(ws) + "." +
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

namespace {

// Which cycle of its sample an LFO multiplier's delivery fits, counted over deliveries of two kinds.
// At each delivery that keep(name, chip, sample) picks at the start of its sample, with the output
// exact over the 16 samples before it, the replay is restarted with that one delivery moved to each
// cycle of the sample (the setting) and judged over the shown samples after it. A delivery
// decides when the cycles do not all give the same output; deliveries of the second kind must decide
// (see cycles_report).
struct CycleTally {
    int deciding[2] = {}, fitted[2] = {}, fits[2][32] = {};
    std::string report;
};

template <class Keep, class Kind>
bool tally_cycles(int* setting, long shown, Keep keep, Kind kind, CycleTally* t) {
    constexpr long kBefore = 16;
    const int model = *setting;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        const std::vector<Snapshot> deliveries = snapshots(
            sr.script,
            [&](const opm_t& c, long sample) {
                return sample >= kBefore && sample + shown <= samples && keep(sr.name, c, sample) &&
                       exact(ours, sr.rec, sample - kBefore, sample);
            },
            keep_output(&ours));
        for (const Snapshot& d : deliveries) {
            const int k = kind(sr.name, sr.script, d);
            bool fit[32], differ = false;
            std::vector<int32_t> first;
            for (int x = 0; x < 32; x++) {
                std::vector<int32_t> out;
                replay_from(sr.script, d, d.sample + shown, [&](opm_t*) { *setting = x; },
                            [&](opm_t* c, uint32_t clk, const int32_t* o) {
                                if ((clk & 31) != 31) return;
                                OPM_Read(c, 0);  // the chip works through the sample with the moved cycle
                                *setting = model;
                                out.push_back(o[0]);
                                out.push_back(o[1]);
                            });
                if (x == 0) first = out;
                differ = differ || out != first;
                fit[x] = std::equal(out.begin(), out.end(), sr.rec.begin() + 2 * d.sample);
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
                t->report += sr.name + " sample " + std::to_string(d.sample) + ": fitted by other cycles only:";
                for (int x = 0; x < 32; x++)
                    if (fit[x]) t->report += " " + std::to_string(x);
                t->report += "\n";
            }
        }
    }
    return true;
}

// With every_fit the model's cycle must fit every deciding delivery that some cycle fits; without,
// it must fit as many as the best cycle does, in each kind. The judging part is replayed with each
// cycle from least on.
bool cycles_report(const char* what, const CycleTally& t, const char* const kinds[2], int* setting, bool every_fit,
                   int least) {
    const int model = *setting;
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
    return finish(what, ok, t.report, sweep(setting, least, 32));
}

}  // namespace

// The cycle at which the tremolo multiplier delivers its product, from every delivery of every
// recording (in the prescaler's tick sample: lfo_presc 3 at its start), judged over the nine samples
// that show it; counted as one after an AMD write when AMD differs from the depth the last delivery
// took.
bool derive_amcycle() {
    CycleTally t;
    std::string writes_of;
    std::vector<OpmAmdWrite> writes;
    const auto new_amd = [&](const std::string& name, const OpmScript& script, const Snapshot& d) {
        if (writes_of != name) writes = opm_amd_writes(script);
        writes_of = name;
        return (int)(d.chip.amd != opm_amd_as_read(writes, (uint32_t)d.sample * 32));
    };
    if (!tally_cycles(&opm::kLfoAmCycle, 9,
                      [](const std::string&, const opm_t& c, long) { return c.lfo_presc == 3; }, new_amd, &t))
        return false;
    static const char* const kinds[] = {"deliveries of a new waveform value", "deliveries of a new AMD"};
    // Whole replays take no delivery before this cycle: the passes since it that an AMD write up to the
    // product's end reaches (bit 0's eight cycles from am_bit_start(0), see am_product_changed) would lie
    // more than kIncLead cycles back, beyond what the operator's one pass of history can make again.
    const int least = opm::am_bit_start(0) + 8 - 32 * opm::kLfoTickSample - opm::kIncLead;
    return cycles_report("tremolo delivery cycle (all scripts)", t, kinds, &opm::kLfoAmCycle, true, least);
}

// The cycle at which the phase generator takes the vibrato the LFO made at the sample's start, from
// every sample of every recording in which a channel's vibrato offset changes, judged over the 128
// samples after it (a phase left one increment off shows only where it moves a sine step); counted
// apart in the fuzz scripts.
bool derive_pmcycle() {
    // The samples in which some channel's vibrato offset changes, by script.
    std::map<std::string, std::vector<bool>> changes;
    for (const Recording& sr : measured_recordings()) {
        std::vector<bool>& v = changes[sr.name];
        static opm_t chip;
        int16_t before[OPM_CHANNELS] = {};
        replay(sr.script, &chip, [](const opm_t&) {}, [&](const opm_t& c) {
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
            &opm::kLfoPmCycle, 128,
            [&](const std::string& name, const opm_t&, long sample) { return (bool)changes[name][(size_t)sample]; },
            [](const std::string& name, const OpmScript&, const Snapshot&) { return (int)(name.compare(0, 4, "fuzz") == 0); },
            &t))
        return false;
    static const char* const kinds[] = {"vibrato changes in the LFO scripts", "vibrato changes in the fuzz scripts"};
    return cycles_report("vibrato delivery cycle (all scripts)", t, kinds, &opm::kLfoPmCycle, false, 0);
}

// The lag of the phase the vibrato multiplier loads (pm_lag), over the 24 samples after each reset,
// which hold the next two loads.
bool derive_pmload() {
    return reset_tally(&opm::kLfoPmLag, 8, 24, 0,
                       "the phase the vibrato multiplier loads (LFO resets, all scripts)");
}

// The cycle at which the tremolo multiplier's depth bits see an LFO reset (am_reset_cycle), over the 24
// samples after each reset, which hold the next two deliveries.
bool derive_amreset() {
    return reset_tally(&opm::kLfoAmResetCycle, 32, 24, 1,
                       "the tremolo multiplier's depth bits across an LFO reset (LFO resets, all scripts)");
}

// The cycle at which the tremolo multiplier's depth bits take a written waveform (am_wave_cycle), from
// every waveform write, over the 24 samples after it, which hold the next two deliveries.
bool derive_amwave() {
    return reset_tally(&opm::kLfoAmWaveCycle, 32, 24, 1,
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
bool derive_pmwave() {
    constexpr long kBefore = 16, kShown = 64, kLoadSample = 0;
    const int read_cycle = opm::kDepthReadCycle;
    const uint32_t noise_lead = (uint32_t)opm::kPmNoiseLead;
    int deciding = 0, fitted = 0, model_fits = 0, lead_fits = 0, bits_seen = 0, bits_agree = 0;
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        // The writes that change the waveform, one per sample at most (the last counts).
        struct Change {
            uint32_t clock;
            int from, to;
        };
        std::map<long, Change> changes;
        uint8_t address = 0;
        int wave = 0;
        for (const OpmEvent& e : sr.script.events) {
            if (e.is_read) continue;
            if (!(e.port & 1)) {
                address = e.data;
            } else if (address == 0x1B) {
                if ((e.data & 3) != wave) changes[e.clock / 32] = {e.clock, wave, e.data & 3};
                wave = e.data & 3;
            }
        }
        const std::vector<Snapshot> writes = snapshots(
            sr.script,
            [&](const opm_t&, long sample) {
                return sample >= kBefore && sample + 8 + kShown <= samples && changes.count(sample) &&
                       exact(ours, sr.rec, sample - kBefore, sample);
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
                replay_from(sr.script, w, load + kShown, [](opm_t*) {},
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
                fit[mask] = std::equal(out.begin(), out.end(), sr.rec.begin() + 2 * w.sample);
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
                     sr.name.c_str(), c.clock / 32.0, w.chip.lfo_presc, load, any, any ? all_new : 0, any ? all_old : 0,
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
bool derive_lfrqlate() {
    constexpr long kBefore = 16, kLongest = 4096;
    constexpr long kWriteGrid = 7;  // four samples before the prescaler's tick (grid sample 3)
    constexpr int kValues = 34;
    const int model = opm::kLfoFreqLateCycle;
    int deciding = 0, fits[kValues] = {};
    std::string report;
    for (const Recording& sr : measured_recordings()) {
        std::vector<int32_t> ours;
        const long samples = (long)sr.rec.size() / 2;
        // The samples of the LFRQ writes, a write at cycle 0 taken as the end of the sample before.
        std::vector<long> writes;
        uint8_t address = 0;
        for (const OpmEvent& e : sr.script.events) {
            if (e.is_read) continue;
            if (!(e.port & 1)) address = e.data;
            else if (address == 0x18) writes.push_back((long)(e.clock / 32) - (e.clock % 32 == 0));
        }
        const std::vector<Snapshot> at = snapshots(
            sr.script,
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
                for (long t = s - kBefore; t < s; t++) side_on[side] = side_on[side] && ours[2 * t + side] == sr.rec[2 * t + side];
            }
            if (!side_on[0] && !side_on[1]) continue;
            long followed[kValues];
            for (int v = 1; v < kValues; v++) {
                long first_wrong = end;
                replay_from(sr.script, w, end, [v](opm_t*) { opm::kLfoFreqLateCycle = v; },
                            [&](opm_t*, uint32_t clk, const int32_t* o) {
                                const long t = (long)(clk / 32);
                                if ((clk & 31) != 31 || first_wrong < end) return;
                                for (int side = 0; side < 2; side++)
                                    if (side_on[side] && o[side] != sr.rec[2 * t + side]) first_wrong = t;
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
            printf("%-10s LFRQ write in %6ld: followed to %6ld by cycles%s\n", sr.name.c_str(), s, longest, which.c_str());
            if (followed[model] != longest)
                report += sr.name + " LFRQ write in " + std::to_string(s) + ": the model's cycle does not fit\n";
        }
    }
    printf("%d LFRQ writes decide; by cycle:", deciding);
    for (int v = 1; v < kValues; v++) printf(" %d:%d", v, fits[v]);
    printf("\n");
    return finish("LFRQ writes that arrive after a tick (all scripts)", deciding > 0 && fits[model] == deciding, report,
                  sweep(&opm::kLfoFreqLateCycle, 1, kValues));
}

// How the tremolo multiplier takes AMD (am_depth_write in the model): every script replayed with each
// AMD bit taken per waveform bit over its own cycles, 15 cycles apart (am_serial 1), with the bits read
// whole at the depth reader's slots and the two read after the delivery following the register into
// the product (0, the model before), and with the bits' cycles 16 apart (2).
bool derive_amserial() {
    static const char* const kNames[] = {"whole bits at the reader's slots", "1", "bits 16 cycles apart"};
    return model_against(&opm_trials.am_serial, {0, 2}, kNames, "the tremolo's depth taken bit by bit (all scripts)");
}

// Whether a change of the tremolo product after its delivery (an AMD write, an LFO reset or a waveform
// write up to bit 0's cycles) reaches the operator passes made since the delivery (am_product_changed
// in the model, am_reach_back 1) or only those after it (0): every script replayed both ways.
bool derive_amreach() {
    static const char* const kNames[] = {"only the passes after the change", "1"};
    return model_against(&opm_trials.am_reach_back, {0}, kNames,
                         "a tremolo change after the delivery (all scripts)");
}

// The load after an LFO reset written while the depth reader goes through PMD (pm_reset_mix; the other
// form: the load the model made before), from every reset of the recordings written in grid samples 5 to
// 7 under a waveform other than noise, over the 24 samples after it, which hold the next two loads.
bool derive_resetmix() {
    return forms_tally(
        &opm_trials.pm_reset_mix, 64,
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

// The vibrato across every LFO reset of lfo_reset, read from the recording: its left voice is a lone
// PMS 7 operator (KC 4A, KF 0, MUL 1, DT1 0) whose increment shows the vibrato of each load, so the
// recording's vibrato is decoded load by load (the eight samples a load holds), each value found
// that, after the values decoded before it, makes the recorded samples from some phase. For every
// write that sets or releases the reset it lists where it falls (sample of the prescaler's grid,
// cycle), the waveform, the phase before it, and the model's and the recording's vibrato at the two
// loads after it. A write decides when the model's vibrato was right over the six loads before it and
// is not at one of those two; the model must fit every deciding write. Every other load the model gets
// wrong is listed too, and there must be none.
bool derive_resetvib() {
    constexpr long kIncLag = 3, kBlock = 8, kFirst = 2048, kBack = 6;  // an increment shows 3 samples on
    OpmScript script;
    std::vector<int32_t> rec;
    if (!load_script(systematic("lfo_reset"), &script, &rec)) return false;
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


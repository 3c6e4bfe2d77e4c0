// opm_derive's steps for the LFO's vibrato and tremolo: the waveforms and depths, the rate's step
// numbering, and when each of its register writes, and each register kind of write_phase, takes effect.
#include <stdio.h>

#include <algorithm>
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
// voice, right an AMS 3 voice). From the start of the write's sample the replay is restarted with each
// of the sixteen step numbers, and each is judged over the samples up to the next LFO event (LFRQ,
// waveform or test register write): the tremolo (right) sample for sample, the vibrato (left) through
// the increments it takes, from any phase. A write decides when the right side followed the recording
// over the 64 samples before it and not every number fits; writes in the tick's sample (grid 7), where
// a step may come between the sample's start and the new rate, are left out. The rule: the numbering
// runs on (the chip's count as it stands); against it, a count restarted with the tick count (the first
// step after the write numbered 1).
bool derive_lfrq() {
    constexpr long kOutputLag = 4;  // as in vibrato
    constexpr long kBefore = 64;
    OpmScript script;
    std::vector<int32_t> rec, ours;
    if (!load_script(systematic("lfo_reset"), &script, &rec)) return false;
    // The samples at which the LFO registers are written, and the LFRQ writes.
    std::vector<long> lfo_writes;
    std::vector<Write> lfrq;
    for (const Write& w : script_writes(script)) {
        if (w.reg == 0x01 || w.reg == 0x18 || w.reg == 0x1B) lfo_writes.push_back((long)(w.clock / 32));
        if (w.reg == 0x18) lfrq.push_back(w);
    }
    // A snapshot at the start of every sample with an LFRQ write, but the tick's.
    const std::vector<Snapshot> effects = snapshots(
        script,
        [&](const opm_t&, long sample) {
            for (const Write& w : lfrq)
                if ((long)(w.clock / 32) == sample && (sample & 7) != 7) return true;
            return false;
        },
        keep_output(&ours));
    int decided = 0, rule_ok = 0, restart_ok = 0;
    std::string report;
    printf("LFRQ write  new  (grid)  count  numbers that fit   verdict\n");
    for (const Snapshot& e : effects) {
        if (e.sample < 2 * kBefore) continue;  // the first write, before the voices sound
        size_t n = 0;
        while ((long)(lfrq[n].clock / 32) != e.sample) n++;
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
            // The left voice from kOutputLag samples after the write, when the first new increment shows.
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
        printf("%6ld.%-2u  %02X   (%ld)  %5u  %-17s %s\n", write, lfrq[n].clock % 32, lfrq[n].value, write & 7, count,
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

namespace {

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

// Both sides of a moved write together, a character per shift: '1' where both follow the recording,
// '-' where the shift was not tried.
std::string both_sides(const Moved& m) {
    std::string both;
    for (size_t d = 0; d < m.matches[0].size(); d++)
        both += m.matches[0][d] == '-' ? '-' : m.matches[0][d] == '1' && m.matches[1][d] == '1' ? '1' : '0';
    return both;
}

}  // namespace

// When each kind of LFO write takes effect. Every write that changes what the LFO takes (LFRQ, AMD,
// PMD, the waveform, the test register's LFO reset and its release) in the measuring part is replayed
// moved by -16..16 cycles, with the output exact over the four samples before it; where the shifts do
// not all give the same output over the 32 samples from the write, the recording says which fit, both
// sides together. Counted by kind: the writes that decide, and how many of them each shift fits. The
// model's timings (the cycles its multipliers take the depths' bits, the cycles after a write at which
// the LFO sees each input, the tick's and the counts' cycles, the cycle the reset clears the phase at,
// the cycle the vibrato multiplier takes bit 7 at) must fit as many as any shift of them: no kind's
// writes fit better earlier or later.
bool derive_lfowrites() {
    constexpr int kShift = 16;
    constexpr long kAfter = 32;
    int deciding[kLfoWrites] = {}, fits[kLfoWrites][2 * kShift + 1] = {};
    std::string against;
    for (const Recording& r : measured_recordings()) {
        const std::vector<Write> writes = script_writes(r.script);
        std::vector<size_t> which;
        std::vector<int> kinds;
        lfo_write_changes(writes, &which, &kinds);
        size_t k = 0;
        for (const Moved& m : moved_writes(r.script, r.rec, writes, which, kShift, kAfter)) {
            while (which[k] != m.write) k++;
            const std::string both = both_sides(m);
            if (!m.before || both.find('-') != std::string::npos || !decides(both)) continue;
            const int kind = kinds[k];
            deciding[kind]++;
            for (int d = 0; d <= 2 * kShift; d++) fits[kind][d] += both[(size_t)d] == '1';
            if (both[kShift] == '1') continue;
            char line[200];
            snprintf(line, sizeof line, "  %s %s %02X at %u.%02u: shifts -16..16 %s\n", r.name.c_str(),
                     kLfoWriteNames[kind], writes[m.write].value, writes[m.write].clock / 32,
                     writes[m.write].clock % 32, both.c_str());
            against += line;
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
// window as written, and where shifts give other outputs, the recording says which fit. The script
// is the second corpus's (--corpus2).
bool derive_writephase() {
    constexpr int kShift = 8, kKinds = 12;
    constexpr long kFirst = 2048, kWindow = 64;
    static const char* const kKindNames[kKinds] = {"KC", "KF", "DT1/MUL", "TL", "key-on", "panning", "PMS/AMS",
                                                   "LFRQ", "PMD", "AMD", "waveform", "LFO reset"};
    const Recording* r = nullptr;
    for (const Recording& m : measured_recordings())
        if (m.name == "write_phase") r = &m;
    if (!r) {
        fprintf(stderr, "writephase: write_phase is in the second corpus (--corpus2)\n");
        return false;
    }
    const std::vector<Write> writes = script_writes(r->script);
    // Each window's write: the data write in the window's first sample.
    std::vector<size_t> which;
    for (size_t i = 0; i < writes.size(); i++) {
        const long s = (long)(writes[i].clock / 32);
        if (s >= kFirst && (s - kFirst) % kWindow == 0 && (s - kFirst) / kWindow < kKinds * 64) which.push_back(i);
    }
    int exact[kKinds] = {}, deciding[kKinds] = {}, windows[kKinds] = {};
    std::string against;
    for (const Moved& m : moved_writes(r->script, r->rec, writes, which, kShift, kWindow)) {
        const int kind = (int)(((long)(writes[m.write].clock / 32) - kFirst) / kWindow / 64);
        const std::string both = both_sides(m);
        windows[kind]++;
        exact[kind] += both[kShift] == '1';
        deciding[kind] += decides(both);
        if (both[kShift] == '1') continue;
        char line[160];
        snprintf(line, sizeof line, "  %s %02X=%02X at %u.%02u: shifts -8..8 %s\n", kKindNames[kind],
                 writes[m.write].reg, writes[m.write].value, writes[m.write].clock / 32, writes[m.write].clock % 32,
                 both.c_str());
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

// The LFO's timings, each against the values around it: every script of the measuring part replayed
// with the model's timing and with another, judged where the two part (see partings). From the model's
// value outward on each side, up to four steps and within the bounds the chip's order of events leaves
// it (the tremolo's first bit and its delivery use the operator's reach back whole, see kIncLead, so
// they are tried only away from each other), the values that part nowhere give the same output as the
// model's; the first that parts must lose to it. At least one side must part.
bool derive_lfotiming() {
    using namespace opm;
    constexpr int kReach = 4;
    static const struct {
        int* timing;
        const char* name;
        int lo, hi;
    } timings[] = {
        {&kLfoTickCycle, "the tick", 224, 255},
        {&kStepCountCycle, "the step's count", 1, 13},
        {&kExtraCountCycle, "the extra count", 15, 31},
        {&kResetHoldCycle, "the reset's clear", 7, 18},
        {&kAmFirstCycle, "the tremolo product's first bit", 28, kAmFirstCycle},
        {&kPmFirstCycle, "the vibrato product's first bit", 156, 171},
        {&kAmDeliveryCycle, "the tremolo's delivery", kAmDeliveryCycle, 127},
        {&kLfoPmCycle, "the vibrato's delivery", 6, 20},
        {&kPmInvertCycle, "the vibrato's inversion bit", 146, 162},
        {&kInputLatency[kInWave], "the waveform's latency", 1, 15},
        {&kInputLatency[kInReset], "the reset's latency to the vibrato", 1, 15},
        {&kInputLatency[kInResetAm], "the reset's latency to the tremolo", 1, 15},
        {&kInputLatency[kInResetTri], "the reset's latency to the triangle's tremolo", 1, 15},
        {&kInputLatency[kInFreq], "LFRQ's latency", 1, 15},
        {&kNoiseWordTurn, "the noise word's turn", 0, 8},
        {&kNoiseGatherSample, "the noise bits' first sample", 1, 5},
    };
    bool ok = true;
    std::string report;
    std::vector<Reading> readings;
    for (const auto& t : timings) {
        const int model = *t.timing;
        int same[2] = {model, model}, parted = 0;
        for (int side = 0; side < 2; side++) {
            const int dir = side ? 1 : -1;
            for (int k = 1; k <= kReach; k++) {
                const int other = model + dir * k;
                if (other < t.lo || other > t.hi) break;
                const int values[2] = {other, model};
                Partings p;
                if (!partings(t.timing, values, &p)) return false;
                if (!p.deciding) {
                    same[side] = other;
                    continue;
                }
                parted++;
                readings.push_back({t.timing, other, std::string(t.name) + " at " + std::to_string(other)});
                const bool wins = model_wins(p);
                printf("%s at %d against %d: %d places decide; exact the model %d, it %d; nearer %d, %d%s\n%s", t.name,
                       model, other, p.deciding, p.exact[1], p.exact[0], p.nearer[1], p.nearer[0],
                       wins ? "" : " (not won)", p.scripts.c_str());
                if (!wins) report += p.report;
                ok = ok && wins;
                break;
            }
        }
        printf("%s at %d: the same output from %d to %d\n", t.name, model, same[0], same[1]);
        ok = ok && parted > 0;
    }
    return finish("the LFO's timings (measuring part)", ok, report, readings);
}

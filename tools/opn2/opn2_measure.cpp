// Measurements of the YM2612 reference recordings that the model's tables and rules come from.
//
//   envelope NAME [FROM [COUNT]]  attenuation of channel 1's OP1 (left) and channel 2's OP1 (right) as
//                                 the recording shows it, against the model's, sample by sample
//   increments NAME               phase increments of the same two operators as the recording shows
//                                 them, over each run of samples in which the model's increment holds
//   channels NAME FROM COUNT      each channel's DAC value and pan in the model next to the difference
//                                 between the recording and the model
//   profile NAME [BLOCK]          where the error lies: the blocks of samples holding most of it
//   first NAME [FROM [BACK [LEAST]]]  the first sample from FROM that differs by LEAST or more, the
//                                 channels that can explain it, their recent writes and their slots'
//                                 envelope states over the BACK samples before
//   moves NAME [REG [WINDOW]]     each data write to a register starting with the hex digits REG,
//                                 moved alone by -24..+24 cycles: the change of the error over the
//                                 WINDOW samples that follow, for the writes where a move changes
//                                 the output (where the model's timing of a register is wrong)
//   phase NAME SLOT SAMPLE [WINDOW [STEP]]  each phase offset (-512..511 steps of STEP units of the
//                                 20-bit phase, default 1024: 1024ths of a cycle) added to the slot at
//                                 the sample's start: the error over the WINDOW samples that follow,
//                                 the offsets that remove most of it and the run of offsets sharing the
//                                 least error (SLOT in the chip's order: OP1 of channels 1-6 are 0-5,
//                                 then OP3 6-11, OP2 12-17, OP4 18-23)
//   RULE | rules                  one of the model's rules (kRuleSteps), or all, judged one event at a
//                                 time on the measuring part (opn2_trial.h); exits non-zero when one is
//                                 not shown
//   judge RULE                    the judging part's figures with the rule and with it dropped
// They measure on the measuring part of the scripts only: asked of a script of the judging part
// (corpus2's even-numbered ones), each prints that script's figures instead.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "opn2.h"
#include "opn2_probe.h"
#include "opn2_rules.h"
#include "opn2_script.h"
#include "opn2_trial.h"
#include "script_part.h"

namespace {

// The channel outputs a side's 24-cycle sum allows for the one channel of interest, given the others'
// sum: -1000 when none.
int channel_value(int sum, int others) {
    const int x3 = sum - others;
    if (x3 % 3) return -1000;
    const int x = x3 / 3;
    if (x >= 4) return x - 4;
    if (x <= -4) return x + 3;
    return -1000;
}

// Attenuations that give output d at phase; lo > hi when none.
void att_range(uint32_t phase, int d, int* lo, int* hi) {
    *lo = 1024;
    *hi = -1;
    for (int a = 0; a < 1024; a++) {
        if ((opn2_operator(phase, a) >> 5) != d) continue;
        if (a < *lo) *lo = a;
        if (a > *hi) *hi = a;
    }
}

struct Trace {
    uint16_t phase[2], att[2];
    uint8_t state[2];
    uint16_t counter;
    uint8_t rate[2];
    uint8_t step;
};

// Replays the script on a fresh chip and calls on_sample(chip, n, left, right) after each sample's 24
// cycles, with the chip as it stands then and the sample's summed outputs; before_clock(chip, clock,
// event, left, right) comes before each clock's events (event: the index of the first not yet
// applied; left, right: the sample's sums so far).
template <typename OnSample, typename BeforeClock>
void replay(const OpmScript& script, OnSample on_sample, BeforeClock before_clock) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    size_t e = 0;
    int16_t o[2];
    int32_t l = 0, r = 0;
    for (uint32_t c = 0; c < script.clocks; c++) {
        before_clock(chip, c, e, l, r);
        while (e < script.events.size() && script.events[e].clock == c) {
            const OpmEvent& ev = script.events[e++];
            if (ev.is_read)
                OPN2_Read(&chip, ev.port);
            else
                OPN2_Write(&chip, ev.port, ev.data);
        }
        OPN2_Clock(&chip, o);
        l += o[0];
        r += o[1];
        if (c % 24 == 23) {
            on_sample(chip, c / 24, l, r);
            l = r = 0;
        }
    }
}

template <typename OnSample>
void replay(const OpmScript& script, OnSample on_sample) {
    replay(script, on_sample, [](const opn2_t&, uint32_t, size_t, int32_t, int32_t) {});
}

// Runs the script on the model, keeping each sample's output and the phase and attenuation that slots
// 0 and 1 (OP1 of channels 1 and 2) had in it.
void run_traced(const OpmScript& script, std::vector<int32_t>* out, std::vector<Trace>* trace) {
    replay(script, [&](const opn2_t& chip, uint32_t, int32_t l, int32_t r) {
        out->push_back(l);
        out->push_back(r);
        trace->push_back({{chip.op_phase[0], chip.op_phase[1]},
                          {chip.op_att[0], chip.op_att[1]},
                          {chip.eg_state[0], chip.eg_state[1]},
                          (uint16_t)chip.eg_counter,
                          {(uint8_t)opn2_rate_used(0), (uint8_t)opn2_rate_used(1)},
                          chip.eg_step});
    });
}

int envelope(const std::string& dir, const char* name, long from, long count) {
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<Trace> trace;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    run_traced(script, &ours, &trace);
    // The lag from a slot's computation to the DAC, per side: the one at which the model explains its
    // own output.
    int lag[2] = {-1, -1};
    for (int side = 0; side < 2; side++) {
        for (int k = 0; k < 5 && lag[side] < 0; k++) {
            long bad = 0;
            for (size_t n = 0; n + k < trace.size(); n++) {
                int ok = 0;
                for (int s = -12; s <= 12; s += 24) {
                    const int v = channel_value(ours[2 * (n + k) + side], 48 + s);
                    if (v == (opn2_operator(trace[n].phase[side], trace[n].att[side]) >> 5)) ok = 1;
                }
                bad += !ok;
            }
            if (bad == 0) lag[side] = k;
        }
        if (lag[side] < 0) {
            fprintf(stderr, "no lag explains the model's own output\n");
            return 1;
        }
    }
    const long n_max = (long)trace.size() - (lag[0] > lag[1] ? lag[0] : lag[1]);
    const bool all = count < 0;
    if (all) count = -count;
    long shown = 0;
    for (long n = from; n < n_max && shown < count; n++) {
        int lo[2], hi[2];
        bool differs = false;
        for (int side = 0; side < 2; side++) {
            lo[side] = 1024;
            hi[side] = -1;
            for (int s = -12; s <= 12; s += 24) {
                const int d = channel_value(ref[2 * (n + lag[side]) + side], 48 + s);
                if (d == -1000) continue;
                int a, b;
                att_range(trace[n].phase[side], d, &a, &b);
                if (a < lo[side]) lo[side] = a;
                if (b > hi[side]) hi[side] = b;
            }
            if (trace[n].att[side] < lo[side] || trace[n].att[side] > hi[side]) differs = true;
        }
        if (!all && !differs) continue;
        printf("%7ld  L ours %4d/%d ref %4d..%-4d  R ours %4d/%d ref %4d..%-4d  c%d r%d,%d t%d%s\n", n,
               trace[n].att[0], trace[n].state[0], lo[0], hi[0], trace[n].att[1], trace[n].state[1], lo[1],
               hi[1], trace[n].counter, trace[n].rate[0], trace[n].rate[1], trace[n].step, differs ? "  *" : "");
        shown++;
    }
    return 0;
}


struct PhaseTrace {
    uint32_t phase[2];
    uint16_t att[2];
    uint8_t lfo;
    uint16_t fnum[2];
    uint8_t block[2], pms[2];
};

// Each sample's phase (after the phase generator's step), attenuation and the registers that set
// the increment, for slots 0 and 1.
void run_phase_traced(const OpmScript& script, std::vector<int32_t>* out, std::vector<PhaseTrace>* trace) {
    replay(script, [&](const opn2_t& chip, uint32_t, int32_t l, int32_t r) {
        out->push_back(l);
        out->push_back(r);
        PhaseTrace t;
        for (int k = 0; k < 2; k++) {
            t.phase[k] = chip.phase[k];
            t.att[k] = chip.op_att[k];
            t.fnum[k] = chip.fnum[k];
            t.block[k] = chip.block[k];
            t.pms[k] = chip.pms[k];
        }
        t.lfo = chip.pm_cnt;
        trace->push_back(t);
    });
}

// Half-open intervals of the 20-bit phase, in ascending order and disjoint.
struct Interval {
    uint32_t lo, hi;
};

// The phases whose top ten bits give output d at attenuation att.
std::vector<Interval> allowed_phases(int d, int att) {
    std::vector<Interval> out;
    for (uint32_t p = 0; p < 1024; p++) {
        if ((opn2_operator(p, att) >> 5) != d) continue;
        if (!out.empty() && out.back().hi == p << 10)
            out.back().hi = (p + 1) << 10;
        else
            out.push_back({p << 10, (p + 1) << 10});
    }
    return out;
}

std::vector<Interval> unite(const std::vector<Interval>& a, const std::vector<Interval>& b) {
    std::vector<Interval> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end(), [](const Interval& x, const Interval& y) { return x.lo < y.lo; });
    std::vector<Interval> out;
    for (const Interval& iv : all) {
        if (!out.empty() && iv.lo <= out.back().hi)
            out.back().hi = std::max(out.back().hi, iv.hi);
        else
            out.push_back(iv);
    }
    return out;
}

// The set moved by d modulo 2^20.
std::vector<Interval> shifted(const std::vector<Interval>& in, uint32_t d) {
    std::vector<Interval> out;
    for (const Interval& iv : in) {
        const uint32_t lo = (iv.lo + d) & 0xFFFFF, len = iv.hi - iv.lo;
        if (lo + len <= 0x100000) {
            out.push_back({lo, lo + len});
        } else {
            out.push_back({lo, 0x100000});
            out.push_back({0, lo + len - 0x100000});
        }
    }
    std::sort(out.begin(), out.end(), [](const Interval& a, const Interval& b) { return a.lo < b.lo; });
    return out;
}

std::vector<Interval> intersect(const std::vector<Interval>& a, const std::vector<Interval>& b) {
    std::vector<Interval> out;
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t lo = std::max(a[i].lo, b[j].lo), hi = std::min(a[i].hi, b[j].hi);
        if (lo < hi) out.push_back({lo, hi});
        if (a[i].hi < b[j].hi)
            i++;
        else
            j++;
    }
    return out;
}

// Whether some start phase keeps rows a..b-1 inside their sets when the phase steps by inc.
bool fits(const std::vector<std::vector<Interval>>& rows, size_t a, size_t b, uint32_t inc) {
    std::vector<Interval> start = rows[a];
    for (size_t k = a + 1; k < b && !start.empty(); k++)
        start = intersect(start, shifted(rows[k], (uint32_t)(0x100000 - (inc * (k - a)) % 0x100000)));
    return !start.empty();
}

int increments(const std::string& dir, const char* name) {
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<PhaseTrace> trace;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    run_phase_traced(script, &ours, &trace);
    const long n_rows = (long)trace.size();
    printf("# side row_from row_to fnum block pms lfo model_inc recording_inc_range count"
           " (or none, and where it changed)\n");
    for (int side = 0; side < 2; side++) {
        // The lag (and which sample's attenuation) that explains the model's own output.
        int lag = -1, att_lag = 0;
        for (int k = 0; k < 5 && lag < 0; k++) {
            for (int a = 0; a < 2 && lag < 0; a++) {
                long bad = 0;
                for (long n = 1; n + k < n_rows && n + a < n_rows && bad == 0; n++) {
                    int ok = 0;
                    for (int s = -12; s <= 12; s += 24) {
                        const int v = channel_value(ours[2 * (n + k) + side], 48 + s);
                        const PhaseTrace& t = trace[(size_t)n];
                        if (v == (opn2_operator(t.phase[side] >> 10, trace[(size_t)(n + a)].att[side]) >> 5)) ok = 1;
                    }
                    bad += !ok;
                }
                if (bad == 0) {
                    lag = k;
                    att_lag = a;
                }
            }
        }
        if (lag < 0) {
            fprintf(stderr, "side %d: no lag explains the model's own output\n", side);
            continue;
        }
        struct Run {
            long from, to;  // rows from .. to-1, stepping by one increment in the model
            uint32_t inc;
            bool usable;
            std::vector<uint32_t> fits;
            std::vector<std::vector<Interval>> sets;
        };
        std::vector<Run> runs;
        for (long n = 1; n + lag + 1 < n_rows;) {
            const uint32_t inc = (trace[(size_t)n].phase[side] - trace[(size_t)n - 1].phase[side]) & 0xFFFFF;
            long end = n + 1;
            while (end + lag + 1 < n_rows &&
                   ((trace[(size_t)end].phase[side] - trace[(size_t)end - 1].phase[side]) & 0xFFFFF) == inc &&
                   trace[(size_t)end].lfo >> 2 == trace[(size_t)n].lfo >> 2)
                end++;
            runs.push_back({n, end, inc, end - n >= 16, {}, {}});
            n = end;
        }
        for (Run& run : runs) {
            if (!run.usable) continue;
            for (long k = run.from; k < run.to; k++) {
                std::vector<Interval> u;
                for (int s = -12; s <= 12; s += 24) {
                    const int d = channel_value(ref[2 * (k + lag) + side], 48 + s);
                    if (d != -1000) u = unite(u, allowed_phases(d, trace[(size_t)(k + att_lag)].att[side]));
                }
                run.sets.push_back(u);
            }
            for (long cand = (long)run.inc - 4096; cand <= (long)run.inc + 4096; cand++)
                if (fits(run.sets, 0, run.sets.size(), (uint32_t)cand & 0xFFFFF))
                    run.fits.push_back((uint32_t)cand & 0xFFFFF);
        }
        for (size_t r = 0; r < runs.size(); r++) {
            const Run& run = runs[r];
            const PhaseTrace& t = trace[(size_t)run.from];
            printf("%d %ld %ld %03x %d %d %d %u", side, run.from, run.to - 1, t.fnum[side], t.block[side], t.pms[side],
                   t.lfo, run.inc);
            if (!run.usable) {
                printf(" -\n");
                continue;
            }
            if (!run.fits.empty()) {
                printf(" %u..%u %zu\n", run.fits.front(), run.fits.back(), run.fits.size());
                continue;
            }
            // The recording's increment changed inside the run: find where, from the increments that fit
            // the runs on either side.
            printf(" none");
            if (r > 0 && r + 1 < runs.size() && runs[r - 1].fits.size() == 1 && runs[r + 1].fits.size() == 1) {
                const uint32_t before = runs[r - 1].fits[0], after = runs[r + 1].fits[0];
                for (size_t split = 1; split < run.sets.size(); split++)
                    if (fits(run.sets, 0, split, before) && fits(run.sets, split, run.sets.size(), after))
                        printf(" split+%zu", split);
            }
            printf("\n");
        }
    }
    return 0;
}


int channels(const std::string& dir, const char* name, long from, long count) {
    OpmScript script;
    std::vector<int32_t> ref;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    replay(script, [&](const opn2_t& chip, uint32_t n, int32_t l, int32_t r) {
        const long long i = n;  // long is 32 bits on Windows
        if (i < from || i >= from + count) return;
        printf("%7ld  dL %5d dR %5d ", (long)n, ref[2 * n] - l, ref[2 * n + 1] - r);
        for (int k = 0; k < OPN2_CHANNELS; k++)
            printf(" ch%d %4d%c%c", k + 1, chip.ch_out[k], chip.pan_dac[k] & 2 ? 'L' : '-', chip.pan_dac[k] & 1 ? 'R' : '-');
        printf("\n");
    });
    return 0;
}


// The DAC sum one channel adds to a side at level v under pan bit on (the chip's own rule).
int dac_sum(int v, bool on) {
    if (!on) v = v < 0 ? -1 : 0;
    return 3 * (v >= 0 ? v + 4 : v - 3);
}

// Where the model first leaves the recording: the sample, the channels whose level alone can explain
// the difference on both sides, the last writes that concern each of them, and their slots' envelope
// states over the samples before.
int first(const std::string& dir, const char* name, long from, long back, int32_t least) {
    OpmScript script;
    std::vector<int32_t> ref;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    std::vector<opn2_t> hist;
    long bad = -1;
    int32_t dl = 0, dr = 0;
    replay(script, [&](const opn2_t& chip, uint32_t n, int32_t l, int32_t r) {
        if (bad >= 0) return;
        hist.push_back(chip);
        if ((long)n >= from && (abs(ref[2 * n] - l) >= least || abs(ref[2 * n + 1] - r) >= least)) {
            bad = (long)n;
            dl = ref[2 * n] - l;
            dr = ref[2 * n + 1] - r;
        }
    });
    if (bad < 0) {
        printf("no difference\n");
        return 0;
    }
    const opn2_t& at = hist[(size_t)bad];
    printf("sample %ld (clock %ld): dL %d dR %d\n", bad, bad * 24, dl, dr);
    std::vector<int> cands;
    for (int k = 0; k < OPN2_CHANNELS; k++) {
        const int v0 = at.ch_out[k];
        for (int v = -256; v < 256; v++) {
            if (dac_sum(v, at.pan_dac[k] & 2) - dac_sum(v0, at.pan_dac[k] & 2) == dl &&
                dac_sum(v, at.pan_dac[k] & 1) - dac_sum(v0, at.pan_dac[k] & 1) == dr) {
                printf("  ch%d ours %d could be %d\n", k + 1, v0, v);
                cands.push_back(k);
                break;
            }
        }
    }
    // Writes, decoded to part and register, with the data byte's clock.
    uint16_t addr = 0;
    for (const OpmEvent& ev : script.events) {
        if (ev.is_read || (long)ev.clock > bad * 24 + 24) continue;
        if (!(ev.port & 1)) {
            addr = (uint16_t)(ev.data | ((ev.port & 2) << 7));
            continue;
        }
        const int part = addr >> 8, reg = addr & 0xFF;
        int ch = -1;
        if (reg >= 0x30 && (reg & 3) != 3) ch = part * 3 + (reg & 3);
        if (reg == 0x28 && (ev.data & 3) != 3) ch = (ev.data & 3) + ((ev.data >> 2) & 1) * 3;
        const bool global = reg == 0x22 || reg == 0x27 || reg == 0x2B;
        bool hit = global;
        for (int k : cands) hit = hit || k == ch;
        if (!hit || (long)ev.clock < (bad - back) * 24) continue;
        static const char* const op_name[4] = {"  op1", "  op3", "  op2", "  op4"};
        printf("  write s%ld+%-2ld %c%02x = %02x%s\n", (long)ev.clock / 24, (long)ev.clock % 24, part ? 'B' : 'A', reg,
               ev.data, reg >= 0x30 && reg < 0xA0 ? op_name[(reg >> 2) & 3] : "");
    }
    for (int k : cands) {
        printf("ch%d alg %d fb %d; per sample: level/state/out ssg inv for op1 op3 op2 op4, key\n", k + 1, at.alg[k],
               at.fb[k]);
        for (long n = bad - back < 0 ? 0 : bad - back; n <= bad; n++) {
            const opn2_t& c = hist[(size_t)n];
            bool same = n > 0 && n != bad - back && n != bad;
            for (int g = 0; g < 4 && same; g++) {
                const opn2_t& p = hist[(size_t)n - 1];
                const int s = g * 6 + k;
                same = p.eg_state[s] == c.eg_state[s] && p.ssg[s] == c.ssg[s] && p.ssg_inv[s] == c.ssg_inv[s] &&
                       p.key_latched[s] == c.key_latched[s] && (p.eg_level[s] >> 4) == (c.eg_level[s] >> 4);
            }
            if (same) continue;
            printf("  %7ld", n);
            for (int g = 0; g < 4; g++) {
                const int s = g * 6 + k;
                printf("  %3x/%d/%3x %x%d", c.eg_level[s], c.eg_state[s], c.op_att[s], c.ssg[s], c.ssg_inv[s]);
            }
            printf("  k%d%d%d%d c%d ch %d\n", c.key_latched[k], c.key_latched[6 + k], c.key_latched[12 + k],
                   c.key_latched[18 + k], c.eg_step ? (int)c.eg_counter : -1, c.ch_out[k]);
        }
    }
    return 0;
}


// The error's energy per block of samples, in order, for the blocks that hold most of it: where a
// script loses its SNR.
int profile(const std::string& dir, const char* name, long block) {
    OpmScript script;
    std::vector<int32_t> ref;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    std::vector<double> e, sig;
    std::vector<long> first_bad;
    replay(script, [&](const opn2_t&, uint32_t n, int32_t l, int32_t r) {
        const size_t b = n / (size_t)block;
        if (e.size() <= b) {
            e.push_back(0);
            sig.push_back(0);
            first_bad.push_back(-1);
        }
        const double a = ref[2 * n] - l, c = ref[2 * n + 1] - r;
        e[b] += a * a + c * c;
        sig[b] += (double)ref[2 * n] * ref[2 * n] + (double)ref[2 * n + 1] * ref[2 * n + 1];
        if ((a || c) && first_bad[b] < 0) first_bad[b] = (long)n;
    });
    double total = 0, total_sig = 0;
    for (size_t b = 0; b < e.size(); b++) {
        total += e[b];
        total_sig += sig[b];
    }
    printf("error %.4g signal %.4g\n", total, total_sig);
    for (size_t b = 0; b < e.size(); b++)
        if (e[b] > total / 50)
            printf("  block %6ld..: %5.1f%% of the error, first difference at %ld, error/signal %.3f\n",
                   (long)b * block, 100 * e[b] / total, first_bad[b], sig[b] > 0 ? e[b] / sig[b] : 0.0);
    return 0;
}

// The error from sample clock/24 on over window samples when the model runs from snap (taken at
// clock, before that clock's events, with the sample's sums so far) and the data write at index
// moved moves to clock + delta; the moved write keeps the address it was written to.
double moved_error(const OpmScript& script, const std::vector<int32_t>& ref, const std::vector<uint16_t>& addr,
                   const opn2_t& snap, uint32_t clock, int32_t l, int32_t r, size_t first, size_t moved, int delta,
                   long window) {
    static opn2_t chip;
    chip = snap;
    std::vector<std::pair<uint32_t, size_t>> order;
    for (size_t e = first; e < script.events.size() && script.events[e].clock < clock + 24 * (window + 2); e++)
        order.push_back({e == moved ? (uint32_t)((int64_t)script.events[e].clock + delta) : script.events[e].clock, e});
    std::stable_sort(order.begin(), order.end(),
                     [](const std::pair<uint32_t, size_t>& a, const std::pair<uint32_t, size_t>& b) {
                         return a.first < b.first;
                     });
    size_t k = 0;
    long samples = 0;
    double err = 0;
    int16_t o[2];
    for (uint32_t c = clock; c < script.clocks && samples < window; c++) {
        for (; k < order.size() && order[k].first == c; k++) {
            const OpmEvent& ev = script.events[order[k].second];
            if (ev.is_read) {
                OPN2_Read(&chip, ev.port);
            } else if (order[k].second == moved) {
                const uint16_t keep = chip.address;
                chip.address = addr[moved];
                OPN2_Write(&chip, ev.port, ev.data);
                chip.address = keep;
            } else {
                OPN2_Write(&chip, ev.port, ev.data);
            }
        }
        OPN2_Clock(&chip, o);
        l += o[0];
        r += o[1];
        if (c % 24 == 23) {
            const size_t n = c / 24;
            const double a = ref[2 * n] - l, b = ref[2 * n + 1] - r;
            err += a * a + b * b;
            samples++;
            l = r = 0;
        }
    }
    return err;
}

int moves(const std::string& dir, const char* name, const char* reg, long window) {
    static const int kDeltas[] = {-24, -12, -6, -3, -2, -1, 1, 2, 3, 6, 12, 24};
    OpmScript script;
    std::vector<int32_t> ref;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    // The register each data write goes to (the chip keeps one address for both parts).
    std::vector<uint16_t> addr(script.events.size());
    uint16_t cur = 0;
    for (size_t e = 0; e < script.events.size(); e++) {
        const OpmEvent& ev = script.events[e];
        if (!ev.is_read && !(ev.port & 1)) cur = (uint16_t)(ev.data | ((ev.port & 2) << 7));
        addr[e] = cur;
    }
    size_t next = 0;
    replay(script, [](const opn2_t&, uint32_t, int32_t, int32_t) {},
           [&](const opn2_t& chip, uint32_t c, size_t e, int32_t l, int32_t r) {
               // Writes 24 clocks ahead are tried from here, so that moves back a sample replay from
               // before them.
               for (; next < script.events.size() && script.events[next].clock <= c + 24; next++) {
                   const OpmEvent& ev = script.events[next];
                   if (ev.is_read || !(ev.port & 1) || ev.clock != c + 24) continue;
                   char hex[4];
                   snprintf(hex, sizeof hex, "%02x", addr[next] & 0xFF);
                   if (strncmp(hex, reg, strlen(reg))) continue;
                   const double base = moved_error(script, ref, addr, chip, c, l, r, e, next, 0, window);
                   double diff[sizeof kDeltas / sizeof kDeltas[0]];
                   bool changes = false;
                   for (size_t d = 0; d < sizeof kDeltas / sizeof kDeltas[0]; d++) {
                       diff[d] = moved_error(script, ref, addr, chip, c, l, r, e, next, kDeltas[d], window) - base;
                       changes = changes || diff[d] != 0;
                   }
                   if (!changes) continue;
                   printf("s%u+%-2u %c%s=%02x error %.0f, moved:", ev.clock / 24, ev.clock % 24,
                          addr[next] >> 8 ? 'B' : 'A', hex, ev.data, base);
                   for (size_t d = 0; d < sizeof kDeltas / sizeof kDeltas[0]; d++)
                       printf(" %+d:%+.0f", kDeltas[d], diff[d]);
                   printf("\n");
               }
           });
    return 0;
}

// Adds each phase offset (-512..511 steps of `step` units of the 20-bit phase; 1024 makes them the
// operator's 1024ths of a cycle) to one slot at the start of sample `at` and prints how the error over
// the window samples after it changes: a slot whose phase parts from the recording's shows one offset
// that removes most of the error, and its size (a whole increment, a vibrato step) points at the
// mechanism. It also prints the run of offsets around the best one that share the least error: over a
// stretch the model already gets exact, that run is the range of phases the recording allows, which
// says whether a candidate rule's change of the phase (e.g. one sample of vibrato) fits it.
int phase_fit(const std::string& dir, const char* name, int slot, long at, long window, long step) {
    OpmScript script;
    std::vector<int32_t> ref;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    if (slot < 0 || slot >= OPN2_SLOTS || at < 0 || (uint64_t)at * 24 >= script.clocks || step < 1 ||
        step > 2048) {
        fprintf(stderr, "%s: no slot %d or sample %ld, or step %ld outside 1..2048\n", name, slot, at, step);
        return 1;
    }
    const uint32_t clock = (uint32_t)at * 24;
    // No write is moved: the index past the last event names none.
    const size_t none = script.events.size();
    const std::vector<uint16_t> addr(none + 1);
    std::vector<std::pair<double, int>> errs;
    replay(script, [](const opn2_t&, uint32_t, int32_t, int32_t) {},
           [&](const opn2_t& chip, uint32_t c, size_t e, int32_t l, int32_t r) {
               if (c != clock) return;
               static opn2_t snap;
               for (int off = -512; off < 512; off++) {
                   snap = chip;
                   snap.phase[slot] = (snap.phase[slot] + (uint32_t)(off * step)) & 0xFFFFF;
                   errs.push_back({moved_error(script, ref, addr, snap, c, l, r, e, none, 0, window), off});
               }
           });
    if (errs.empty()) return 1;
    // errs holds the offsets in ascending order here: index = offset + 512.
    const double base = errs[512].first;
    size_t lo = 0;
    for (size_t k = 0; k < errs.size(); k++)
        if (errs[k].first < errs[lo].first ||
            (errs[k].first == errs[lo].first && std::abs(errs[k].second) < std::abs(errs[lo].second)))
            lo = k;
    size_t hi = lo;
    while (lo > 0 && errs[lo - 1].first == errs[hi].first) lo--;
    while (hi + 1 < errs.size() && errs[hi + 1].first == errs[lo].first) hi++;
    printf("%s slot %d from sample %ld over %ld samples, steps of %ld: error %.0f at offset 0; least %.0f at "
           "offsets %+d..%+d; best:",
           name, slot, at, window, step, base, errs[lo].first, errs[lo].second, errs[hi].second);
    std::sort(errs.begin(), errs.end());
    if (errs.front().first >= base) printf(" no offset lowers it");
    for (size_t k = 0; k < errs.size() && k < 5 && errs[k].first < base; k++)
        printf(" %+d:%.0f", errs[k].second, errs[k].first);
    printf("\n");
    return 0;
}

// The model's rules that the trial build can drop, by step name.
struct RuleStep {
    const char* step;
    int rule;
    const char* what;
};
constexpr RuleStep kRuleSteps[] = {
    {"ssgturn", OPN2_RULE_SSG_TURN, "SSG-EG A and E turn the direction over at every stage past the midpoint"},
    {"ssgset", OPN2_RULE_SSG_SET, "SSG-EG B and F set the direction past the midpoint"},
    {"ssgkeyoff", OPN2_RULE_SSG_KEY_OFF_CLEARS, "a key-off clears SSG-EG's direction"},
    {"ssgkeyed", OPN2_RULE_SSG_SHOWN_KEYED, "SSG-EG's inversion shows only while the key is on"},
    {"ssgshown", OPN2_RULE_SSG_SHOWN_AT_STAGE, "SSG-EG's stage shows the level it read with its inversion"},
    {"ssgrestart", OPN2_RULE_SSG_RESTART, "SSG-EG shapes without the hold bit restart past the midpoint"},
    {"ssgphase", OPN2_RULE_SSG_PHASE_RESET, "SSG-EG 8 and C reset the phase past the midpoint"},
    {"ssghold", OPN2_RULE_SSG_HOLD, "SSG-EG B and D keep the level past the midpoint"},
    {"egendssg", OPN2_RULE_EG_END_SSG, "past the midpoint under SSG-EG, outside the attack, the release from the top"},
    {"egend", OPN2_RULE_EG_END, "with the level's top six bits set, outside the attack, the release from the top"},
    {"keyoffinv", OPN2_RULE_KEY_OFF_INVERTED, "a key-off keeps SSG-EG's inverted level as the level"},
    {"attackkeyed", OPN2_RULE_ATTACK_KEYED, "the attack steps only while the key is on"},
    {"startnostep", OPN2_RULE_START_NO_STEP, "the pass that starts an attack steps only an attack under way"},
    {"d1r0end", OPN2_RULE_D1R0_END_WAITS, "at D1R 0 the attack's end compares SL a pass later"},
    {"restartend", OPN2_RULE_RESTART_END_WAITS, "after a restart's attack the attack's end compares SL a pass later"},
    {"panread", OPN2_RULE_PAN_READ, "the DAC takes a pan from the last read of the channel's registers"},
    {"lfooff", OPN2_RULE_LFO_OFF_AT_ONCE, "switching the LFO off clears its position at once"},
    {"tremolotake", OPN2_RULE_TREMOLO_TAKE, "an output takes the tremolo at the read six cycles after its own"},
    {"phaseread", OPN2_RULE_PHASE_READ, "the phase step takes F-number, block and PMS from the read before it"},
    {"lfoheld", OPN2_RULE_LFO_HELD_MATCH, "a written period that the held divider matches steps the LFO at once"},
    {"lfolate", OPN2_RULE_LFO_LATE_WRITE, "a period written in the sample's last cycles waits for the end's count"},
    {"vibratohold", OPN2_RULE_VIBRATO_FOLLOWS, "the vibrato follows the LFO from the sample event to the sample's end"},
    {"egregs", OPN2_RULE_EG_REGS_LATE, "rates, SL, KS and SSG-EG written 6 cycles before the pass wait for the next"},
    {"tlreach", OPN2_RULE_TL_REACH, "TL, AM enable and SSG-EG writes reach the output computed 1-4 cycles before"},
    {"modreach", OPN2_RULE_MOD_REACH, "feedback and algorithm writes reach the outputs computed 1-4 cycles before"},
    {"carrierlatch", OPN2_RULE_CARRIER_AFTER_LATCH, "carriers chosen after the DAC's latch change the latched sum"},
    {"csmstart", OPN2_RULE_CSM_START_KEYS, "starting timer A in CSM mode keys channel 3 at once"},
    {"csmtl", OPN2_RULE_CSM_TL_LATCHED, "the timer's share of TL is the TL at its last key-on"},
    {"ch3reselect", OPN2_RULE_CH3_RESELECT, "a mode write steps channel 3's OP1-OP3 stepped in the rotation again"},
};

// Judges one rule (or all, for "rules") over the measuring part; false when one is not shown.
int rule_steps(const std::string& dir, const char* step) {
    bool all_hold = true, found = false;
    for (const RuleStep& r : kRuleSteps) {
        if (strcmp(step, "rules") != 0 && strcmp(step, r.step) != 0) continue;
        found = true;
        Opn2RuleTally tally;
        if (!opn2_judge_rule(r.rule, opn2_measuring_part(dir), &tally)) return 1;
        const std::string what = std::string(r.step) + " (" + r.what + ")";
        all_hold = opn2_print_tally(what.c_str(), tally) && all_hold;
    }
    return found && all_hold ? 0 : 1;
}

// The judging part's figures with and without one rule.
int judge_figures(const std::string& dir, const char* step) {
    for (const RuleStep& r : kRuleSteps) {
        if (strcmp(step, r.step) != 0) continue;
        printf("%s (%s), the judging part:\n", r.step, r.what);
        return opn2_print_figures(r.rule, opn2_judging_part(dir)) ? 0 : 1;
    }
    fprintf(stderr, "no rule step %s\n", step);
    return 2;
}

bool is_rule_step(const char* step) {
    if (!strcmp(step, "rules")) return true;
    for (const RuleStep& r : kRuleSteps)
        if (!strcmp(step, r.step)) return true;
    return false;
}

// A script of the judging part, shown by its figures alone.
int judging_figures(const std::string& dir, const char* name) {
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> reads;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    opn2_script_run(&script, &ours, &reads);
    const OpmMatch m = opm_match(ours, ref, 2);
    printf("%s is in the judging part: %.2f dB, %.3f %% exact at shift %d (its samples are not shown)\n", name,
           m.snr_db, m.exact_share * 100.0, m.shift);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = OPN2_TESTDATA_DIR;
    int i = 1;
    if (i + 1 < argc && !strcmp(argv[i], "--data")) {
        dir = argv[i + 1];
        i += 2;
    }
    if (i < argc && is_rule_step(argv[i])) return rule_steps(dir, argv[i]);
    if (i + 1 < argc && !strcmp(argv[i], "judge")) return judge_figures(dir, argv[i + 1]);
    if (i + 1 < argc && ym_script_part(dir, argv[i + 1]) == kYmJudging) return judging_figures(dir, argv[i + 1]);
    if (i + 1 < argc && !strcmp(argv[i], "envelope")) {
        const long from = i + 2 < argc ? atol(argv[i + 2]) : 0;
        const long count = i + 3 < argc ? atol(argv[i + 3]) : 40;
        return envelope(dir, argv[i + 1], from, count);
    }
    if (i + 1 < argc && !strcmp(argv[i], "increments")) return increments(dir, argv[i + 1]);
    if (i + 3 < argc && !strcmp(argv[i], "channels"))
        return channels(dir, argv[i + 1], atol(argv[i + 2]), atol(argv[i + 3]));
    if (i + 1 < argc && !strcmp(argv[i], "profile"))
        return profile(dir, argv[i + 1], i + 2 < argc ? atol(argv[i + 2]) : 1024);
    if (i + 1 < argc && !strcmp(argv[i], "first")) {
        const long from = i + 2 < argc ? atol(argv[i + 2]) : 0;
        const long back = i + 3 < argc ? atol(argv[i + 3]) : 40;
        const int32_t least = i + 4 < argc ? atoi(argv[i + 4]) : 1;
        return first(dir, argv[i + 1], from, back, least);
    }
    if (i + 1 < argc && !strcmp(argv[i], "moves"))
        return moves(dir, argv[i + 1], i + 2 < argc ? argv[i + 2] : "", i + 3 < argc ? atol(argv[i + 3]) : 1024);
    if (i + 3 < argc && !strcmp(argv[i], "phase"))
        return phase_fit(dir, argv[i + 1], atoi(argv[i + 2]), atol(argv[i + 3]),
                         i + 4 < argc ? atol(argv[i + 4]) : 1024, i + 5 < argc ? atol(argv[i + 5]) : 1024);
    fprintf(stderr,
            "usage: opn2_measure [--data DIR] envelope NAME [FROM [COUNT]] | increments NAME"
            " | channels NAME FROM COUNT | profile NAME [BLOCK] | first NAME [FROM [BACK [LEAST]]]"
            " | moves NAME [REG [WINDOW]] | phase NAME SLOT SAMPLE [WINDOW [STEP]] | RULE | rules"
            " | judge RULE\n");
    return 2;
}

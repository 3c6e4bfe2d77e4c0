#include "opm_measure.h"

#include <stdio.h>

#include <algorithm>
#include <bitset>
#include <map>

#include "opm_tables.h"

namespace {

constexpr uint32_t kPhaseMask = 0xFFFFF;

struct Span {
    uint32_t lo, hi;  // inclusive, within one turn of the accumulator
};

// Adds the accumulator values whose top ten bits are p, shifted down by shift, to out.
void add_span(std::vector<Span>* out, uint32_t p, uint32_t shift) {
    const uint32_t lo = ((p << 10) - shift) & kPhaseMask;
    const uint32_t hi = lo + 1023;
    if (hi <= kPhaseMask) {
        out->push_back({lo, hi});
    } else {
        out->push_back({lo, kPhaseMask});
        out->push_back({0, hi & kPhaseMask});
    }
}

void intersect(std::vector<Span>* a, const std::vector<Span>& b) {
    std::vector<Span> r;
    for (const Span& x : *a)
        for (const Span& y : b) {
            const uint32_t lo = x.lo > y.lo ? x.lo : y.lo, hi = x.hi < y.hi ? x.hi : y.hi;
            if (lo <= hi) r.push_back({lo, hi});
        }
    a->swap(r);
}

// The 10-bit phases that could have made each sample of the tone; empty when a sample is no value
// the operator makes.
std::vector<std::vector<uint16_t>> tone_phases(const OpmTone& t) {
    std::map<int32_t, std::vector<uint16_t>> phases_of;
    for (uint16_t p = 0; p < 1024; p++) phases_of[opm_dac_quantise(opm_operator_output(p, t.att))].push_back(p);
    std::vector<std::vector<uint16_t>> cand;
    if (t.to - t.from < 2 || t.from < 0 || (size_t)(2 * t.to) > t.samples->size()) return cand;
    for (long i = t.from; i < t.to; i++) {
        auto it = phases_of.find((*t.samples)[(size_t)(2 * i + t.side)]);
        if (it == phases_of.end()) return {};
        cand.push_back(it->second);
    }
    return cand;
}

// Whether one start makes every sample, the accumulator having moved by shifts[k] at sample k.
bool fits(const std::vector<std::vector<uint16_t>>& cand, const std::vector<uint32_t>& shifts) {
    std::vector<Span> start, allowed;
    for (uint16_t p : cand[0]) add_span(&start, p, 0);
    for (size_t i = 1; i < cand.size() && !start.empty(); i++) {
        allowed.clear();
        for (uint16_t p : cand[i]) add_span(&allowed, p, shifts[i]);
        intersect(&start, allowed);
    }
    return !start.empty();
}

}  // namespace

OpmIncrementFit opm_fit_increment(const OpmTone& tone, uint32_t inc_lo, uint32_t inc_hi) {
    OpmIncrementFit fit = {0, 0, {}};
    const std::vector<std::vector<uint16_t>> cand = tone_phases(tone);
    const size_t n = cand.size();
    if (n < 2) return fit;
    // Necessary condition, cheap to test first: k samples apart the 10-bit phase moves by the top ten
    // bits of k times the increment, or one more.
    std::vector<std::pair<size_t, std::bitset<1024>>> gaps;
    for (size_t k = 1; k < n; k *= 2) {
        std::bitset<1024> ok;
        ok.set();
        for (size_t i = 0; i + k < n; i++) {
            std::bitset<1024> d;
            for (uint16_t a : cand[i])
                for (uint16_t b : cand[i + k]) {
                    d.set((b - a) & 1023);
                    d.set((b - a - 1) & 1023);
                }
            ok &= d;
        }
        gaps.push_back({k, ok});
    }
    std::vector<uint32_t> shifts(n);
    for (uint32_t inc = inc_lo; inc <= inc_hi && inc <= kPhaseMask; inc++) {
        bool pass = true;
        for (const auto& g : gaps)
            if (!g.second.test(((uint32_t)g.first * inc & kPhaseMask) >> 10)) {
                pass = false;
                break;
            }
        if (!pass) continue;
        for (size_t i = 0; i < n; i++) shifts[i] = (uint32_t)((uint64_t)i * inc & kPhaseMask);
        if (!fits(cand, shifts)) continue;
        if (fit.count++ == 0) fit.inc = inc;
        fit.all.push_back(inc);
    }
    return fit;
}

bool opm_fits_increments(const OpmTone& tone, const std::vector<uint32_t>& incs) {
    const std::vector<std::vector<uint16_t>> cand = tone_phases(tone);
    if (cand.size() < 2 || incs.size() + 1 < cand.size()) return false;
    std::vector<uint32_t> shifts(cand.size(), 0);
    for (size_t i = 1; i < cand.size(); i++) shifts[i] = (shifts[i - 1] + incs[i - 1]) & kPhaseMask;
    return fits(cand, shifts);
}

namespace {

// Layout shared by the systematic scripts: window i of length h starts at sample kFirstWindow + i h,
// and its register writes settle within kSettle samples.
constexpr long kFirstWindow = 2048;
constexpr long kSettle = 48;
// Largest increment a tone at MUL 1 has (octave 7's top, plus DT1); above it the fits would also find
// the mirror image 2^20 - inc of the true one.
constexpr uint32_t kMaxMul1Inc = 1u << 19;

void add_line(std::string* report, const char* fmt, long a = 0, long b = 0, long c = 0, long d = 0) {
    char line[256];
    snprintf(line, sizeof line, fmt, a, b, c, d);
    *report += line;
    *report += '\n';
}

OpmIncrementFit window_fit(const std::vector<int32_t>& rec, int side, long h, long i, uint32_t hi) {
    const long a = kFirstWindow + i * h;
    return opm_fit_increment({&rec, side, a + kSettle, a + h, 0}, 1, hi);
}

// Whether the tone of windows [first, last] fits with one accumulator running through all of them,
// window k at increment incs[k - first] from its first sample plus lag (when its register write
// reaches the phase generator and shows in the output), the phase carried over between windows.
bool windows_fit(const std::vector<int32_t>& rec, long h, long first, long last, const uint32_t* incs, long lag) {
    const long from = kFirstWindow + first * h + kSettle, to = kFirstWindow + (last + 1) * h;
    std::vector<uint32_t> steps;
    for (long t = from; t < to; t++) {
        long k = (t + 1 - kFirstWindow) / h;
        if (t + 1 - (kFirstWindow + k * h) < lag) k--;
        // The step out of the last sample (into the window after last) is never used.
        if (k > last) k = last;
        steps.push_back(incs[k < first ? 0 : k - first]);
    }
    return opm_fits_increments({&rec, 0, from, to, 0}, steps);
}

}  // namespace

bool opm_derive_freq_table(const std::vector<int32_t>& rec, uint16_t table[768], std::string* report) {
    // Window i: note code i / 64 at key fraction i % 64, octave 4; KC and KF are written at the
    // window's start and 6 samples later without key-off, so the phase runs on from window to window.
    constexpr long h = 384, n = 1024;
    std::vector<OpmIncrementFit> fit((size_t)n);
    for (long i = 0; i < n; i++) fit[(size_t)i] = window_fit(rec, 0, h, i, kMaxMul1Inc);
    // The sample from which a KF write shows: the one at which every pair of neighbouring windows
    // that both pin their increment down joins up.
    long lag = -1;
    for (long t = 0; t < 32 && lag < 0; t++) {
        bool all = true;
        long pairs = 0;
        for (long i = 0; i + 1 < n && all; i++) {
            if (fit[(size_t)i].count != 1 || fit[(size_t)i + 1].count != 1 || (i + 1) % 64 == 0) continue;
            const uint32_t incs[2] = {fit[(size_t)i].inc, fit[(size_t)i + 1].inc};
            all = windows_fit(rec, h, i, i + 1, incs, t);
            pairs++;
        }
        if (all && pairs) lag = t;
    }
    if (lag < 0) {
        add_line(report, "no single lag joins the windows");
        return false;
    }
    add_line(report, "a KF write shows %ld samples into its window", lag);
    // A window left open is narrowed by what it carries into and takes from neighbours that are
    // pinned down (within the note, where only KF changes), until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (long j = 0; j < n; j++) {
            OpmIncrementFit& f = fit[(size_t)j];
            if (f.count <= 1) continue;
            std::vector<uint32_t> keep;
            for (uint32_t c : f.all) {
                bool ok = true;
                const bool prev = j % 64 != 0 && fit[(size_t)j - 1].count == 1;
                const bool next = j % 64 != 63 && fit[(size_t)j + 1].count == 1;
                if (prev) {
                    const uint32_t incs[2] = {fit[(size_t)j - 1].inc, c};
                    ok = windows_fit(rec, h, j - 1, j, incs, lag);
                }
                if (ok && next) {
                    const uint32_t incs[2] = {c, fit[(size_t)j + 1].inc};
                    ok = windows_fit(rec, h, j, j + 1, incs, lag);
                }
                if (ok && prev && next) {
                    const uint32_t incs[3] = {fit[(size_t)j - 1].inc, c, fit[(size_t)j + 1].inc};
                    ok = windows_fit(rec, h, j - 1, j + 1, incs, lag);
                }
                if (ok) keep.push_back(c);
            }
            if (keep.size() < f.all.size()) {
                f.all = keep;
                f.count = (int)keep.size();
                if (!keep.empty()) f.inc = keep[0];
                changed = true;
            }
        }
    }
    bool ok = true;
    for (long i = 0; i < n; i++) {
        const OpmIncrementFit& f = fit[(size_t)i];
        if (f.count != 1 || f.inc % 4 != 0) {
            add_line(report, "note code %ld, KF %ld: %ld increments fit", i / 64, i % 64, f.count);
            ok = false;
        }
    }
    if (!ok) return false;
    // Octave 4's increment is four times the table's entry. The codes that are no note repeat the
    // next code (15: the next octave's 0, twice octave 4's value).
    for (long i = 0; i < n; i++) {
        const long note = i / 64, kf = i % 64;
        const uint32_t v = fit[(size_t)i].inc / 4;
        if ((note & 3) == 3) {
            const uint32_t next = note == 15 ? 2 * fit[(size_t)kf].inc / 4 : fit[(size_t)i + 64].inc / 4;
            if (v != next) {
                add_line(report, "note code %ld, KF %ld: %ld, not the next note's %ld", note, kf, (long)v, (long)next);
                ok = false;
            }
            continue;
        }
        table[(note - (note >> 2)) * 64 + kf] = (uint16_t)v;
    }
    add_line(report, "768 entries measured, note codes 3, 7, 11 and 15 sound as the next note");
    return ok;
}

bool opm_check_freq_octaves(const std::vector<int32_t>& rec, std::string* report) {
    // Point i: (octave 16 + note code) 6 + k, KF (0, 1, 31, 32, 62, 63)[k]; MUL 1 left, 15 right.
    static const int kfs[6] = {0, 1, 31, 32, 62, 63};
    constexpr long h = 384;
    bool ok = true;
    long checked = 0;
    for (long i = 0; i < 768; i++) {
        const int kc = (int)(i / 6), kf = kfs[i % 6];
        int k = opm_key_position(kc, kf);
        if (k > OPM_POSITIONS - 1) k = OPM_POSITIONS - 1;
        const uint32_t inc = opm_position_increment(k);
        const OpmIncrementFit left = window_fit(rec, 0, h, i, kMaxMul1Inc);
        const OpmIncrementFit right = window_fit(rec, 1, h, i, 0xFFFFF);
        bool l = false, r = false;
        for (uint32_t x : left.all) l = l || x == inc;
        for (uint32_t x : right.all) r = r || x == ((inc * 15) & 0xFFFFF);
        if (!l || !r) {
            add_line(report, "octave %ld note code %ld KF %ld: the table's increment does not fit", kc >> 4, kc & 15, kf);
            ok = false;
        }
        checked++;
    }
    add_line(report, "%ld points of eight octaves checked (MUL 1 and MUL 15)", checked);
    return ok;
}

bool opm_derive_dt1(const std::vector<int32_t>& rec, uint8_t dt1[4][32], std::string* report) {
    // Point i = g 8 + DT1: octave g / 4, note code 4 (g % 4) + DT1 % 3, KF (7 g + 19 DT1) % 64.
    constexpr long h = 1024;
    bool ok = true;
    int seen[4][32];
    for (auto& row : seen)
        for (int& v : row) v = -1;
    for (long i = 0; i < 256; i++) {
        const int g = (int)(i / 8), dt = (int)(i % 8);
        const int kc = ((g / 4) << 4) | (4 * (g % 4) + dt % 3), kf = (7 * g + 19 * dt) % 64;
        const uint32_t base = opm_position_increment(opm_key_position(kc, kf));
        const OpmIncrementFit f = window_fit(rec, 0, h, i, kMaxMul1Inc);
        if (f.count != 1) {
            add_line(report, "group %ld DT1 %ld: %ld increments fit", g, dt, f.count);
            ok = false;
            continue;
        }
        const long d = (dt & 4) ? (long)base - (long)f.inc : (long)f.inc - (long)base;
        int& v = seen[dt & 3][g];
        if (d < 0 || (v >= 0 && v != d) || ((dt & 3) == 0 && d != 0)) {
            add_line(report, "group %ld DT1 %ld: detune %ld disagrees", g, dt, d);
            ok = false;
        }
        v = (int)d;
        dt1[dt & 3][g] = (uint8_t)d;
    }
    add_line(report, "DT1 1-3 measured at all 32 key-scale groups, DT1 5-7 the same subtracted");
    return ok;
}

bool opm_derive_dt2(const std::vector<int32_t>& rec, uint16_t dt2[4], std::string* report) {
    // Point i = (DT2 16 + note code) 6 + k, KF (0, 31, 32, 43, 44, 63)[k]; octave 3 left, 7 right.
    static const int kfs[6] = {0, 31, 32, 43, 44, 63};
    constexpr long h = 384;
    bool ok = true;
    // The positions whose increments fit each window's tone (the table rises strictly, so a tone
    // pinned down to one increment gives one position), with the window's position without DT2.
    struct Point {
        int v, side, base;
        std::vector<int> positions;
    };
    std::vector<Point> points;
    long offset[4] = {-1, -1, -1, -1};
    for (long i = 0; i < 384; i++) {
        const int v = (int)(i / 96), note = (int)((i / 6) % 16), kf = kfs[i % 6];
        for (int side = 0; side < 2; side++) {
            Point pt = {v, side, opm_key_position((side ? 0x70 : 0x30) | note, kf), {}};
            const OpmIncrementFit f = window_fit(rec, side, h, i, kMaxMul1Inc);
            for (int k = 0; k < OPM_POSITIONS; k++)
                for (uint32_t x : f.all)
                    if (opm_position_increment(k) == x) pt.positions.push_back(k);
            // The left side (octave 3) never reaches the top: a window pinned to one position there
            // gives the offset.
            if (side == 0 && pt.positions.size() == 1 && offset[v] < 0) offset[v] = pt.positions[0] - pt.base;
            points.push_back(pt);
        }
    }
    // Every window's tone, on either side, fits its position plus the offset, stopping at the top.
    long pinned = 0;
    for (const Point& pt : points) {
        long expect = pt.base + offset[pt.v];
        if (expect > OPM_POSITIONS - 1) expect = OPM_POSITIONS - 1;
        bool hit = false;
        for (int k : pt.positions) hit = hit || k == expect;
        if (offset[pt.v] < 0 || !hit) {
            add_line(report, "DT2 %ld, side %ld, position %ld: does not fit", pt.v, pt.side, pt.base);
            ok = false;
        }
        if (pt.positions.size() == 1) pinned++;
    }
    for (int v = 0; v < 4; v++) dt2[v] = (uint16_t)(offset[v] < 0 ? 0 : offset[v]);
    add_line(report, "DT2 offsets %ld %ld %ld %ld (1/64 semitones), stopping at the top of octave 7",
             offset[0], offset[1], offset[2], offset[3]);
    add_line(report, "%ld of 768 tones pinned to one position, the rest consistent", pinned);
    return ok;
}

bool opm_check_mul(const std::vector<int32_t>& rec, std::string* report) {
    // Point i = p 16 + MUL at (KC, KF, DT1)[p].
    static const int cases[5][3] = {{0x0E, 0, 0}, {0x2A, 5, 0}, {0x4A, 33, 3}, {0x64, 63, 6}, {0x7E, 17, 1}};
    constexpr long h = 1024;
    bool ok = true;
    for (long i = 0; i < 80; i++) {
        const int* c = cases[i / 16];
        const int mul = (int)(i % 16), k = opm_key_position(c[0], c[1]);
        uint32_t inc = opm_position_increment(k);
        const uint32_t d = opm_dt1_table[c[2] & 3][opm_position_keycode(k)];
        inc = ((c[2] & 4) ? inc - d : inc + d) & 0x1FFFF;
        inc = (mul ? inc * (uint32_t)mul : inc >> 1) & 0xFFFFF;
        const OpmIncrementFit f = window_fit(rec, 0, h, i, 0xFFFFF);
        bool hit = false;
        for (uint32_t x : f.all) hit = hit || x == inc;
        if (!hit) {
            add_line(report, "KC %02lx MUL %ld: the model's increment %ld does not fit", c[0], mul, (long)inc);
            ok = false;
        }
    }
    add_line(report, "80 points: (increment plus DT1) times MUL, MUL 0 halving, in 20 bits");
    return ok;
}

bool opm_derive_noise_periods(const std::vector<int32_t>& rec, int half_samples[32], std::string* report) {
    // Window i: NFRQ i, channel 7's C2 as noise at full level; its sign changes only where the
    // generator steps.
    constexpr long h = 2048;
    bool ok = true;
    for (int nfrq = 0; nfrq < 32; nfrq++) {
        const long a = kFirstWindow + nfrq * h + kSettle, b = kFirstWindow + (nfrq + 1) * h;
        std::vector<long> changes;
        for (long t = a + 1; t < b; t++)
            if ((rec[(size_t)(2 * t)] < 0) != (rec[(size_t)(2 * t - 2)] < 0)) changes.push_back(t - a);
        // The longest period (in half samples) and a phase that put every change on a step.
        int found = 0;
        for (int p = 64; p >= 1 && !found; p--)
            for (int phase = 0; phase < p && !found; phase++) {
                bool all = true;
                for (long t : changes) {
                    // A change shows at the first sample on or after a step: some step lies in the
                    // half samples of t.
                    const long hs = 2 * t - phase;
                    all = all && (hs % p == 0 || (hs + 1) % p == 0);
                }
                if (all && changes.size() > 4) found = p;
            }
        // At NFRQ 31 the noise steps in every sample; whether once or twice the signs cannot tell.
        if (nfrq == 31 && found == 2) {
            add_line(report, "NFRQ 31: a step in every sample (one or two: the signs alone cannot tell)");
            found = 1;
        }
        half_samples[nfrq] = found;
        if (!found || found != 32 - nfrq) {
            add_line(report, "NFRQ %ld: %ld half samples per step", nfrq, found);
            ok = false;
        }
    }
    add_line(report, "every NFRQ: the noise steps once every 32 - NFRQ half samples");
    return ok;
}

bool opm_derive_timer_periods(const OpmScript& script, const std::vector<OpmRead>& reads,
                              std::vector<std::pair<int, long>>* a_periods,
                              std::vector<std::pair<int, long>>* b_periods, std::string* report) {
    // The timers2 plan: for each NA (then NB) the timer is loaded and its flag reset repeatedly by
    // writes of register 14; every read brackets the flag's rise. A period fits if the rises it puts
    // after the load (one period after it, and one period after each other) are all bracketed.
    bool ok = true;
    size_t e = 0, r = 0;
    uint8_t addr = 0;
    int na = 0, nb = 0;
    struct Section {
        bool a;
        int n;
        long load;  // sample of the load
        std::vector<std::pair<long, long>> rises;  // (last read clear, first read set), in samples
    };
    std::vector<Section> sections;
    Section* cur = nullptr;
    bool last_set = false;
    long last_clear = 0;
    for (uint32_t c = 0; c < script.clocks && e < script.events.size();) {
        const OpmEvent& ev = script.events[e];
        c = ev.clock;
        e++;
        if (!ev.is_read) {
            if (ev.port == 0) {
                addr = ev.data;
                continue;
            }
            if (addr == 0x10) na = (na & 3) | (ev.data << 2);
            if (addr == 0x11) na = (na & 0x3FC) | (ev.data & 3);
            if (addr == 0x12) nb = ev.data;
            if (addr == 0x14) {
                const bool load_a = (ev.data & 0x15) == 0x15 && !(ev.data & 0x2A);
                const bool load_b = (ev.data & 0x2A) == 0x2A && !(ev.data & 0x15);
                if ((load_a || load_b) && (!cur || cur->a != load_a || cur->n != (load_a ? na : nb))) {
                    sections.push_back({load_a, load_a ? na : nb, (long)c / 32, {}});
                    cur = &sections.back();
                } else if (!load_a && !load_b) {
                    cur = nullptr;
                }
                last_set = false;
                last_clear = (long)c / 32;
            }
            continue;
        }
        if (r >= reads.size() || reads[r].clock != c) break;
        const bool set = cur && (reads[r].value & (cur->a ? 1 : 2));
        if (cur && set && !last_set) cur->rises.push_back({last_clear, (long)c / 32});
        if (!set) last_clear = (long)c / 32;
        last_set = set;
        r++;
    }
    for (const Section& s : sections) {
        if (s.rises.empty()) continue;
        // Timer A counts once per sample, timer B once per 16 samples: a period of (top - N) counts.
        const long unit = s.a ? 1 : 16, top = s.a ? 1024 : 256;
        long lo = 1, hi = top * unit * 2;
        for (size_t k = 0; k < s.rises.size(); k++) {
            const long first = s.rises[k].first - s.load, last = s.rises[k].second - s.load;
            // The k-th rise (counting from one) lies in (first, last]: k+1 periods after the load,
            // or, for timer B, anywhere within its first count step.
            const long periods = (long)k + 1;
            const long slack = s.a ? 1 : unit;
            lo = std::max(lo, (first - slack) / periods);
            hi = std::min(hi, (last + slack) / periods + 1);
        }
        const long expect = (top - s.n) * unit;
        (s.a ? a_periods : b_periods)->push_back({s.n, expect});
        if (expect < lo || expect > hi) {
            add_line(report, "timer %s N %ld: period %ld outside what the reads allow", s.a ? (long)'A' : (long)'B', s.n, expect);
            ok = false;
        } else {
            char line[128];
            snprintf(line, sizeof line, "timer %c N %d: the reads allow %ld..%ld samples per period; (%ld - N) x %ld = %ld",
                     s.a ? 'A' : 'B', s.n, lo, hi, top, unit, expect);
            *report += line;
            *report += '\n';
        }
    }
    return ok;
}

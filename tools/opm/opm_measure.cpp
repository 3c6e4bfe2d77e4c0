#include "opm_measure.h"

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

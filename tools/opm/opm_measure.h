// Measurements on YM2151 recordings: what the derivation tool and the tests read out of the reference
// scripts.
#pragma once

#include <stdint.h>

#include <vector>

// A lone unmodulated operator heard on one side of a recording: samples [from, to) of side (0 left,
// 1 right) of the interleaved recording, made at attenuation att (envelope plus TL, 0 loudest).
struct OpmTone {
    const std::vector<int32_t>* samples;
    int side;
    long from, to;
    int att;
};

// The phase increments that fit a tone: every increment in [inc_lo, inc_hi] is tried whose phase
// accumulator, from some start, makes exactly the recorded samples.
struct OpmIncrementFit {
    int count;     // increments that fit: 1 when the recording pins it down, 0 when none does
    uint32_t inc;  // the smallest that fits
    std::vector<uint32_t> all;  // every increment that fits
};
OpmIncrementFit opm_fit_increment(const OpmTone& tone, uint32_t inc_lo, uint32_t inc_hi);

// Whether some start of the accumulator makes the tone with a changing increment: incs[k] is the step
// from sample from + k to from + k + 1.
bool opm_fits_increments(const OpmTone& tone, const std::vector<uint32_t>& incs);

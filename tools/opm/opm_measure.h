// Measurements on YM2151 recordings: what the derivation tool (opm_derive) and the tests read out of
// the reference scripts. Each derivation works from the recording alone (and, where it says so, from
// a table derived before it); the layouts of the systematic scripts are those of the test data's
// README.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "opm_script.h"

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
    int count;                  // increments that fit: 1 when the recording pins it down, 0 when none does
    uint32_t inc;               // the smallest that fits
    std::vector<uint32_t> all;  // every increment that fits
};
OpmIncrementFit opm_fit_increment(const OpmTone& tone, uint32_t inc_lo, uint32_t inc_hi);

// Whether some start of the accumulator makes the tone with a changing increment: incs[k] is the step
// from sample from + k to from + k + 1.
bool opm_fits_increments(const OpmTone& tone, const std::vector<uint32_t>& incs);

// Each derivation or check below writes what it measured, and any point it could not pin down or
// that disagrees, to *report, and returns false if there was any such point.

// The frequency table (increments at octave 2 by 1/64 semitone from C#, 768 entries) from the
// freq_table recording: octave 4, every note code and key fraction. Windows whose tone alone leaves
// the increment open are pinned by the phase they carry into their neighbours.
bool opm_derive_freq_table(const std::vector<int32_t>& rec, uint16_t table[768], std::string* report);

// The freq_octaves recording against the model's table: every note code of every octave at six key
// fractions, with MUL 1 on the left and MUL 15 on the right.
bool opm_check_freq_octaves(const std::vector<int32_t>& rec, std::string* report);

// DT1 by DT1 & 3 and key code from the detune_dt1 recording (every key-scale group at every DT1),
// measured against the model's frequency table.
bool opm_derive_dt1(const std::vector<int32_t>& rec, uint8_t dt1[4][32], std::string* report);

// DT2's position offsets from the detune_dt2 recording (every note code at six key fractions, octave
// 3 on the left and 7 on the right, where the position stops at the top of the table).
bool opm_derive_dt2(const std::vector<int32_t>& rec, uint16_t dt2[4], std::string* report);

// The mul recording against the model: every MUL at five key codes, fractions and DT1s.
bool opm_check_mul(const std::vector<int32_t>& rec, std::string* report);

// Half samples per noise step at every NFRQ, from the noise_nfrq recording.
bool opm_derive_noise_periods(const std::vector<int32_t>& rec, int half_samples[32], std::string* report);

// Samples per timer A overflow for every NA of the timers2 recording, from its status reads; and
// samples per timer B count step (NB's period divided by 256 - NB).
bool opm_derive_timer_periods(const OpmScript& script, const std::vector<OpmRead>& reads,
                              std::vector<std::pair<int, long>>* a_periods,
                              std::vector<std::pair<int, long>>* b_periods, std::string* report);

/*
 * Replays a register script on the YM2612 model from reset, one clock at a time, and collects the
 * summed stereo samples and the status bytes it reads. Events are applied before the chip's cycle
 * on the clock they name, so the script's events must be sorted by clock: an out-of-order event
 * stops the replay of every event after it.
 */
#include "opn2_script.h"

#include <stdio.h>

#include "opn2.h"

void opn2_script_run(const OpmScript* script, std::vector<int32_t>* samples, std::vector<OpmRead>* reads) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    samples->clear();
    // Two sums per 24 clocks: 240 clocks reserve 20 entries.
    samples->reserve(script->clocks / OPN2_SAMPLE_CLOCKS * 2);
    reads->clear();
    size_t e = 0;
    const size_t n_events = script->events.size();
    int16_t out[2];
    int32_t sum_l = 0, sum_r = 0;
    for (uint32_t c = 0; c < script->clocks; c++) {
        while (e < n_events && script->events[e].clock == c) {
            const OpmEvent& ev = script->events[e++];
            if (ev.is_read)
                reads->push_back({c, ev.port, OPN2_Read(&chip, ev.port)});
            else
                OPN2_Write(&chip, ev.port, ev.data);
        }
        OPN2_Clock(&chip, out);
        sum_l += out[0];
        sum_r += out[1];
        // Clocks 0 to 23 make sample 0, and so on. A tail of fewer than 24 clocks at the end is
        // never pushed.
        if (c % OPN2_SAMPLE_CLOCKS == OPN2_SAMPLE_CLOCKS - 1) {
            samples->push_back(sum_l);
            samples->push_back(sum_r);
            sum_l = sum_r = 0;
        }
    }
}

bool opn2_recording_load(const std::string& dir, const std::string& name, OpmScript* script,
                         std::vector<int32_t>* ref) {
    char err[256];
    const std::string base = dir + "/" + name;
    // The .out file is read only if the script loads, so err holds the message of whichever load
    // failed.
    if (!opm_script_load((base + ".txt").c_str(), script, err, sizeof err, OPN2_SCRIPT_PORTS) ||
        !opm_samples_load((base + ".out").c_str(), ref, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return false;
    }
    return true;
}

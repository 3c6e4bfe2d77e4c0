// Measurements of the YM2612 reference recordings that the model's tables and rules come from.
//
//   envelope NAME [FROM [COUNT]]  attenuation of channel 1's OP1 (left) and channel 2's OP1 (right) as
//                                 the recording shows it, against the model's, sample by sample
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "opn2.h"
#include "opn2_probe.h"
#include "opn2_script.h"

namespace {

constexpr int kPorts = 4;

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

// Runs the script on the model, keeping each sample's output and the phase and attenuation that slots
// 0 and 1 (OP1 of channels 1 and 2) had in it.
void run_traced(const OpmScript& script, std::vector<int32_t>* out, std::vector<Trace>* trace) {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    size_t e = 0;
    int16_t o[2];
    int32_t l = 0, r = 0;
    for (uint32_t c = 0; c < script.clocks; c++) {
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
            out->push_back(l);
            out->push_back(r);
            l = r = 0;
            trace->push_back({{chip.op_phase[0], chip.op_phase[1]},
                              {chip.op_att[0], chip.op_att[1]},
                              {chip.eg_state[0], chip.eg_state[1]},
                              (uint16_t)chip.eg_counter,
                              {chip.eg_rate_used[0], chip.eg_rate_used[1]},
                              chip.eg_step});
        }
    }
}

int envelope(const std::string& dir, const char* name, long from, long count) {
    char err[256];
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<Trace> trace;
    const std::string base = dir + "/" + name;
    if (!opm_script_load((base + ".txt").c_str(), &script, err, sizeof err, kPorts) ||
        !opm_samples_load((base + ".out").c_str(), &ref, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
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

}  // namespace

int main(int argc, char** argv) {
    std::string dir = OPN2_TESTDATA_DIR;
    int i = 1;
    if (i + 1 < argc && !strcmp(argv[i], "--data")) {
        dir = argv[i + 1];
        i += 2;
    }
    if (i + 1 < argc && !strcmp(argv[i], "envelope")) {
        const long from = i + 2 < argc ? atol(argv[i + 2]) : 0;
        const long count = i + 3 < argc ? atol(argv[i + 3]) : 40;
        return envelope(dir, argv[i + 1], from, count);
    }
    fprintf(stderr, "usage: opn2_measure [--data DIR] envelope NAME [FROM [COUNT]]\n");
    return 2;
}

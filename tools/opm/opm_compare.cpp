// Runs the YM2151 reference scripts through our model and prints how closely the output follows the
// recordings, with the part of the scripts each is in (--corpus2 adds the second corpus, DIR/corpus2);
// --bench times one emulated second; --diff NAME lists the first differing samples; --noise NAME reads
// the recording's noise signs and finds the noise generator states that give them. A script of the
// judging part shows only its figures.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_script.h"
#include "script_part.h"

namespace {

// One script's line; 1 where it is below the bar or its reads differ, or it cannot be read.
int compare_one(const std::string& dir, const std::string& name) {
    const OpmReplay r = opm_replay(dir, name);
    if (!r.error.empty()) {
        fprintf(stderr, "%s\n", r.error.c_str());
        return 1;
    }
    const OpmMatch& m = r.match;
    const OpmMatch& m0 = r.match0;
    int status = 0;
    char reads_text[64] = "-";
    if (r.has_reads) {
        snprintf(reads_text, sizeof reads_text, "%zu/%zu", r.reads_same, r.reads_total);
        if (r.reads_same != r.reads_total) status = 1;
    }
    printf("%-15s %-9s %9.2f %8.3f %6d %9.3f %s\n", name.c_str(), ym_part_name(ym_script_part(dir, name)), m.snr_db,
           m.exact_share * 100.0, m.shift, m0.exact_share * 100.0, reads_text);
    if (m.snr_db < 30.0) status = 1;
    return status;
}

int compare_all(const std::vector<std::string>& dirs, const char* only) {
    printf("%-15s %-9s %9s %8s %6s %9s %s\n", "script", "part", "SNR dB", "exact %", "shift", "exact@0 %", "reads");
    int status = 0;
    for (const std::string& dir : dirs) {
        const std::vector<std::string> names = opm_script_names(dir);
        if (names.empty()) {
            fprintf(stderr, "%s: no scripts (NAME.txt with NAME.out)\n", dir.c_str());
            return 1;
        }
        for (const std::string& name : names)
            if (!only || name == only) status |= compare_one(dir, name);
    }
    return status;
}

// Whether a script may be looked into sample by sample: not one of the judging part, whose figures
// alone are shown.
bool measurable(const std::string& dir, const char* name) {
    if (ym_script_part(dir, name) == kYmMeasuring) return true;
    fprintf(stderr, "%s is in the judging part: only its figures are shown (opm_compare --corpus2)\n", name);
    return false;
}

int diff(const std::string& dir, const char* name, long from, long count) {
    if (!measurable(dir, name)) return 2;
    char err[256];
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> reads;
    std::string base = dir + "/" + name;
    if (!opm_script_load((base + ".txt").c_str(), &script, err, sizeof err) ||
        !opm_samples_load((base + ".out").c_str(), &ref, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    opm_script_run(&script, &ours, &reads);
    long n = (long)(ref.size() < ours.size() ? ref.size() : ours.size()) / 2;
    // A negative count lists every sample of the range, equal or not.
    const bool all = count < 0;
    if (all) count = -count;
    long shown = 0;
    for (long i = from; i < n && shown < count; i++) {
        if (!all && ours[2 * i] == ref[2 * i] && ours[2 * i + 1] == ref[2 * i + 1]) continue;
        printf("%7ld clk %9ld  ours %7d %7d  ref %7d %7d\n", i, i * 32 + 31, ours[2 * i], ours[2 * i + 1],
               ref[2 * i], ref[2 * i + 1]);
        shown++;
    }
    return 0;
}

// The recording's noise signs from sample from to to, where channel 7's noise is selected and muted:
// its value is then 0 or -8 by the sign, and on a side that channel 7 feeds with the sum below 2048
// (no DAC rounding) the recording differs from our output by 8 exactly where the signs differ. The
// sign taken at the start of sample n - 1 is heard in sample n + 2. Every state of the generator (ring
// and counter) at from is tried; those that give all the signs read are printed.
int noise_signs(const std::string& dir, const char* name, long from, long to) {
    if (!measurable(dir, name)) return 2;
    char err[256];
    OpmScript script;
    std::vector<int32_t> ref;
    const std::string base = dir + "/" + name;
    if (!opm_script_load((base + ".txt").c_str(), &script, err, sizeof err) ||
        !opm_samples_load((base + ".out").c_str(), &ref, err, sizeof err)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    const long n_ref = (long)ref.size() / 2;
    if (from < 1 || to <= from || to + 3 > n_ref || (uint64_t)to * 32 > script.clocks) {
        fprintf(stderr, "--noise: samples %ld to %ld are not within the recording\n", from, to);
        return 2;
    }
    static opm_t chip, start;
    OPM_Reset(&chip, 0);
    size_t e = 0;
    // Runs sample n's clocks with their events, and catches the chip up (a status read changes nothing).
    auto run_sample = [&script](opm_t* c, size_t* ev, long n, int32_t* out) {
        for (uint32_t clock = (uint32_t)n * 32; clock < (uint32_t)n * 32 + 32; clock++) {
            while (*ev < script.events.size() && script.events[*ev].clock == clock) {
                const OpmEvent& x = script.events[(*ev)++];
                if (x.is_read) OPM_Read(c, x.port);
                else OPM_Write(c, x.port, x.data);
            }
            OPM_Clock(c, out, nullptr, nullptr, nullptr);
        }
        OPM_Read(c, 0);
    };
    int32_t out[2];
    for (long n = 0; n < from; n++) run_sample(&chip, &e, n, out);
    start = chip;
    const size_t e_start = e;
    // want[n - from]: the recorded sign at the start of sample n (-1: not heard).
    std::vector<int> want((size_t)(to - from), -1);
    std::vector<int> ours((size_t)(to - from + 3));
    std::vector<int32_t> out_ours((size_t)(to - from + 3) * 2);
    std::vector<uint8_t> muted((size_t)(to - from + 3)), side((size_t)(to - from + 3));
    for (long n = from; n < to + 3; n++) {
        const size_t i = (size_t)(n - from);
        ours[i] = chip.noise_negative;
        muted[i] = chip.noise_amp < 0 && (chip.noise_reg & 0x80);
        side[i] = chip.ch_rl[7];
        run_sample(&chip, &e, n, out);
        out_ours[2 * i] = out[0];
        out_ours[2 * i + 1] = out[1];
    }
    long heard = 0, same = 0;
    for (long n = from; n < to; n++) {
        const size_t i = (size_t)(n - from);
        if (!muted[i] || !muted[i + 1] || !side[i + 2]) continue;
        const int s = side[i + 2] & 1 ? 0 : 1;
        const int32_t o = out_ours[2 * (i + 2) + s], r = ref[2 * (n + 2) + s];
        if (o >= 2048 || o <= -2048 || r >= 2048 || r <= -2048 || (o != r && o - r != 8 && r - o != 8)) continue;
        want[i] = o == r ? ours[i] : !ours[i];
        heard++;
        if (o == r) same++;
    }
    printf("%s %ld-%ld: %ld noise signs read, %ld as our generator gives them\n", name, from, to, heard, same);
    if (!heard) return 0;
    long found = 0;
    for (uint32_t cnt = 0; cnt < 32; cnt++) {
        for (uint32_t lfsr = 0; lfsr < (1u << 17); lfsr++) {
            static opm_t c;
            c = start;
            c.noise_lfsr = lfsr;
            c.noise_cnt = cnt;
            c.noise_match = (cnt + 31) & 31;
            size_t ev = e_start;
            bool all = true;
            for (long n = from; n < to && all; n++) {
                const int w = want[(size_t)(n - from)];
                if (w >= 0 && c.noise_negative != w) all = false;
                else if (n + 1 < to) run_sample(&c, &ev, n, out);
            }
            if (all) {
                printf("  at %ld: ring and extra bit %05x, counter %u\n", from, lfsr, cnt);
                found++;
            }
        }
    }
    printf("  %ld states give every sign read (ours: %05x, counter %u)\n", found, start.noise_lfsr, start.noise_cnt);
    return 0;
}

int bench() {
    static opm_t chip;
    OPM_Reset(&chip, 0);
    // A busy patch: all eight channels sounding with feedback, LFO and noise running.
    const uint8_t regs[][2] = {{0x18, 0xC0}, {0x19, 0x40}, {0x19, 0xC0}, {0x1B, 0x02}, {0x0F, 0x85}};
    for (const auto& r : regs) {
        OPM_Write(&chip, 0, r[0]);
        OPM_Write(&chip, 1, r[1]);
        OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    }
    for (int ch = 0; ch < 8; ch++) {
        const uint8_t ch_regs[][2] = {{(uint8_t)(0x20 + ch), (uint8_t)(0xC0 | 0x38 | (ch & 7))},
                                      {(uint8_t)(0x28 + ch), (uint8_t)(0x30 + ch * 5)},
                                      {(uint8_t)(0x38 + ch), 0x33}};
        for (const auto& r : ch_regs) {
            OPM_Write(&chip, 0, r[0]);
            OPM_Write(&chip, 1, r[1]);
            OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
        }
        for (int op = 0; op < 4; op++) {
            const uint8_t s = (uint8_t)(op * 8 + ch);
            const uint8_t op_regs[][2] = {{(uint8_t)(0x40 + s), 0x31}, {(uint8_t)(0x60 + s), 0x10},
                                          {(uint8_t)(0x80 + s), 0x1C}, {(uint8_t)(0xA0 + s), 0x85},
                                          {(uint8_t)(0xC0 + s), 0x43}, {(uint8_t)(0xE0 + s), 0x37}};
            for (const auto& r : op_regs) {
                OPM_Write(&chip, 0, r[0]);
                OPM_Write(&chip, 1, r[1]);
                OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
            }
        }
        OPM_Write(&chip, 0, 0x08);
        OPM_Write(&chip, 1, (uint8_t)(0x78 | ch));
        OPM_Clock(&chip, nullptr, nullptr, nullptr, nullptr);
    }
    // One emulated second at a time, several in a row: the median is steadier than a single run on
    // a machine whose clock speed and load change.
    static int32_t samples[62500 * 2];
    int32_t out[2];
    constexpr int kRuns = 5;
    double secs[kRuns];
    for (double& t : secs) {
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t c = 0; c < 2000000; c++) {
            OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
            if ((c & 31) == 31) {
                samples[(c >> 5) * 2] = out[0];
                samples[(c >> 5) * 2 + 1] = out[1];
            }
        }
        t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    long long check = 0;
    for (int32_t v : samples) check += v < 0 ? -v : v;
    std::sort(secs, secs + kRuns);
    printf("%.4f s per emulated second, median of %d (fastest %.4f, slowest %.4f; 2000000 clocks; "
           "last second's output checksum %lld)\n",
           secs[kRuns / 2], kRuns, secs[0], secs[kRuns - 1], check);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = OPM_TESTDATA_DIR;
    const char* only = nullptr;
    bool corpus2 = false;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--data") && i + 1 < argc) {
            dir = argv[++i];
        } else if (!strcmp(argv[i], "--corpus2")) {
            corpus2 = true;
        } else if (!strcmp(argv[i], "--bench")) {
            return bench();
        } else if (!strcmp(argv[i], "--diff") && i + 1 < argc) {
            const char* name = argv[++i];
            long from = i + 1 < argc ? atol(argv[++i]) : 0;
            long count = i + 1 < argc ? atol(argv[++i]) : 40;
            return diff(dir, name, from, count);
        } else if (!strcmp(argv[i], "--noise") && i + 3 < argc) {
            const char* name = argv[i + 1];
            return noise_signs(dir, name, atol(argv[i + 2]), atol(argv[i + 3]));
        } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: opm_compare [--data DIR] [--corpus2] [--only NAME] | --bench | --diff NAME [FROM [COUNT]] | "
                    "--noise NAME FROM TO\n");
            return 2;
        }
    }
    std::vector<std::string> dirs = {dir};
    if (corpus2) dirs.push_back(dir + "/corpus2");
    return compare_all(dirs, only);
}

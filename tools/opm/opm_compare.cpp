// Runs the YM2151 reference scripts through our model and prints how closely the output follows the
// recordings; --bench times one emulated second; --diff NAME lists the first differing samples.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "opm.h"
#include "opm_script.h"

namespace {

int compare_all(const std::string& dir, const char* only) {
    int status = 0;
    printf("%-15s %9s %8s %6s %9s %s\n", "script", "SNR dB", "exact %", "shift", "exact@0 %", "reads");
    const std::vector<std::string> names = opm_script_names(dir);
    if (names.empty()) {
        fprintf(stderr, "%s: no scripts (NAME.txt with NAME.out)\n", dir.c_str());
        return 1;
    }
    for (const std::string& name : names) {
        if (only && name != only) continue;
        const OpmReplay r = opm_replay(dir, name);
        if (!r.error.empty()) {
            fprintf(stderr, "%s\n", r.error.c_str());
            status = 1;
            continue;
        }
        const OpmMatch& m = r.match;
        const OpmMatch& m0 = r.match0;
        char reads_text[64] = "-";
        if (r.has_reads) {
            snprintf(reads_text, sizeof reads_text, "%zu/%zu", r.reads_same, r.reads_total);
            if (r.reads_same != r.reads_total) status = 1;
        }
        printf("%-15s %9.2f %8.3f %6d %9.3f %s\n", name.c_str(), m.snr_db, m.exact_share * 100.0, m.shift,
               m0.exact_share * 100.0, reads_text);
        if (m.snr_db < 30.0) status = 1;
    }
    return status;
}

int diff(const std::string& dir, const char* name, long from, long count) {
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
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--data") && i + 1 < argc) {
            dir = argv[++i];
        } else if (!strcmp(argv[i], "--bench")) {
            return bench();
        } else if (!strcmp(argv[i], "--diff") && i + 1 < argc) {
            const char* name = argv[++i];
            long from = i + 1 < argc ? atol(argv[++i]) : 0;
            long count = i + 1 < argc ? atol(argv[++i]) : 40;
            return diff(dir, name, from, count);
        } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: opm_compare [--data DIR] [--only NAME] | --bench | --diff NAME [FROM [COUNT]]\n");
            return 2;
        }
    }
    return compare_all(dir, only);
}

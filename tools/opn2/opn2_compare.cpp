// Runs the YM2612 reference scripts through our model and prints how closely the output follows the
// recordings, with the part of the scripts each is in (--corpus2 adds the second corpus, DIR/corpus2);
// --bench times one emulated second; --diff NAME lists the first differing samples of a script of the
// measuring part.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "opn2.h"
#include "opn2_script.h"
#include "script_part.h"

namespace {

// One emulated second at the console's clock: 53267 samples of 24 cycles.
constexpr uint32_t kSecondClocks = 53267u * OPN2_SAMPLE_CLOCKS;

// Every NAME.txt in dir that has a NAME.out beside it, in name order.
std::vector<std::string> find_scripts(const std::string& dir) {
    // The error_code overloads make an unreadable or missing folder give no names instead of
    // throwing, and compare_all then reports it. Names sort by std::string comparison of their
    // stems.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::filesystem::path& p = entry.path();
        if (p.extension() != ".txt") continue;
        std::filesystem::path out = p;
        out.replace_extension(".out");
        if (std::filesystem::exists(out, ec)) names.push_back(p.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One script's line; 1 where it is below the bar or its reads differ, or it cannot be read.
int compare_one(const std::string& dir, const std::string& name) {
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> ref_reads, reads;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    char err[256];
    const std::string reads_path = dir + "/" + name + ".reads";
    // A missing NAME.reads only leaves the reads column as '-', but a file that is present and
    // fails to load fails the script.
    const bool has_reads = std::filesystem::exists(reads_path);
    if (has_reads && !opm_reads_load(reads_path.c_str(), &ref_reads, err, sizeof err, OPN2_SCRIPT_PORTS)) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    opn2_script_run(&script, &ours, &reads);
    // The alignment is searched two samples either way, and the printed shift is the best one
    // found.
    const OpmMatch m = opm_match(ours, ref, 2);
    int status = 0;
    char reads_text[64] = "-";
    if (has_reads) {
        size_t same = 0;
        // Reads are paired by index and must agree in both clock and value. With 10 recorded reads
        // and 11 of ours, all matching, the column shows 10/10, yet the differing count still
        // fails the script.
        for (size_t i = 0; i < ref_reads.size() && i < reads.size(); i++)
            if (reads[i].clock == ref_reads[i].clock && reads[i].value == ref_reads[i].value) same++;
        snprintf(reads_text, sizeof reads_text, "%zu/%zu", same, ref_reads.size());
        if (same != ref_reads.size() || reads.size() != ref_reads.size()) status = 1;
    }
    printf("%-13s %-9s %9.2f %8.3f %6d %s\n", name.c_str(), ym_part_name(ym_script_part(dir, name)), m.snr_db,
           m.exact_share * 100.0, m.shift, reads_text);
    // A result below 30 dB fails even when every read matches.
    if (m.snr_db < 30.0) status = 1;
    return status;
}

// A folder with no scripts ends the run at once with 1 and skips any later folder. --only may
// match a name in both folders, and each match is compared.
int compare_all(const std::vector<std::string>& dirs, const char* only) {
    printf("%-13s %-9s %9s %8s %6s %s\n", "script", "part", "SNR dB", "exact %", "shift", "reads");
    int status = 0;
    bool found = false;
    for (const std::string& dir : dirs) {
        const std::vector<std::string> names = find_scripts(dir);
        if (names.empty()) {
            fprintf(stderr, "%s: no scripts (NAME.txt with NAME.out)\n", dir.c_str());
            return 1;
        }
        for (const std::string& name : names) {
            if (only && name != only) continue;
            found = true;
            status |= compare_one(dir, name);
        }
    }
    // A name found in no folder fails only after every folder has been searched.
    if (only && !found) {
        fprintf(stderr, "no script %s\n", only);
        return 1;
    }
    return status;
}

int diff(const std::string& dir, const char* name, long from, long count) {
    // Judging scripts are refused with 2 before any file is read, so their samples are never
    // listed.
    if (ym_script_part(dir, name) == kYmJudging) {
        fprintf(stderr, "%s is in the judging part: only its figures are shown (opn2_compare --corpus2)\n", name);
        return 2;
    }
    OpmScript script;
    std::vector<int32_t> ref, ours;
    std::vector<OpmRead> reads;
    if (!opn2_recording_load(dir, name, &script, &ref)) return 1;
    opn2_script_run(&script, &ours, &reads);
    // A negative count lists every sample of the range, equal or not.
    const bool all = count < 0;
    if (all) count = -count;
    std::vector<OpmRead> ref_reads;
    char err[256];
    const std::string reads_path = dir + "/" + name + ".reads";
    if (std::filesystem::exists(reads_path)) {
        if (!opm_reads_load(reads_path.c_str(), &ref_reads, err, sizeof err, OPN2_SCRIPT_PORTS)) {
            fprintf(stderr, "%s\n", err);
            return 1;
        }
        // Read differences compare values only, not clocks, and each one is listed whatever FROM
        // and COUNT are.
        for (size_t i = 0; i < ref_reads.size() && i < reads.size(); i++)
            if (reads[i].value != ref_reads[i].value)
                printf("read %zu clk %u port %u  ours %02x  ref %02x\n", i, reads[i].clock, reads[i].port,
                       reads[i].value, ref_reads[i].value);
    }
    // Samples are compared at shift 0 up to the shorter stream, so 2000 values of ours against
    // 1990 recorded give 995 samples.
    const long n = (long)(ref.size() < ours.size() ? ref.size() : ours.size()) / 2;
    long shown = 0;
    for (long i = from; i < n && shown < count; i++) {
        if (!all && ours[2 * i] == ref[2 * i] && ours[2 * i + 1] == ref[2 * i + 1]) continue;
        // The clock printed is the sample's first, its index times OPN2_SAMPLE_CLOCKS.
        printf("%7ld clk %9ld  ours %7d %7d  ref %7d %7d\n", i, i * OPN2_SAMPLE_CLOCKS, ours[2 * i],
               ours[2 * i + 1], ref[2 * i], ref[2 * i + 1]);
        shown++;
    }
    return 0;
}

// Part 0 uses ports 0 and 1 and part 1 uses ports 2 and 3. One sample's clocks run after each
// address and data pair, so the next write comes a sample later.
void write_reg(opn2_t* chip, int part, uint8_t reg, uint8_t value) {
    int16_t out[2];
    OPN2_Write(chip, (uint32_t)part * 2, reg);
    OPN2_Write(chip, (uint32_t)part * 2 + 1, value);
    for (int c = 0; c < OPN2_SAMPLE_CLOCKS; c++) OPN2_Clock(chip, out);
}

int bench() {
    static opn2_t chip;
    OPN2_SetChipType(OPN2_TYPE_YM2612);
    OPN2_Reset(&chip);
    // A busy patch: all six channels sounding with feedback, LFO vibrato and tremolo running.
    write_reg(&chip, 0, 0x22, 0x0D);
    for (int ch = 0; ch < 6; ch++) {
        // Channels 0-2 go to part 0 and channels 3-5 to part 1, with register offsets 0-2; channel
        // 4, for example, is part 1, offset 1.
        const int part = ch / 3;
        const uint8_t c = (uint8_t)(ch % 3);
        write_reg(&chip, part, (uint8_t)(0xB0 + c), (uint8_t)(0x38 | ch));
        write_reg(&chip, part, (uint8_t)(0xB4 + c), 0xF3);
        for (int op = 0; op < 4; op++) {
            // Operator registers step by 4 per operator from the channel's offset.
            const uint8_t o = (uint8_t)(op * 4 + c);
            const uint8_t op_regs[][2] = {{(uint8_t)(0x30 + o), 0x31}, {(uint8_t)(0x40 + o), 0x10},
                                          {(uint8_t)(0x50 + o), 0x1C}, {(uint8_t)(0x60 + o), 0x85},
                                          {(uint8_t)(0x70 + o), 0x03}, {(uint8_t)(0x80 + o), 0x37}};
            for (const auto& r : op_regs) write_reg(&chip, part, r[0], r[1]);
        }
        write_reg(&chip, part, (uint8_t)(0xA4 + c), (uint8_t)(0x22 + ch * 3));
        write_reg(&chip, part, (uint8_t)(0xA0 + c), (uint8_t)(0x69 + ch * 17));
        // Key-on goes through part 0 for every channel. Channels 3-5 skip the value 3 in the low
        // bits, so channel 3 writes 4 there.
        write_reg(&chip, 0, 0x28, (uint8_t)(0xF0 | (ch < 3 ? ch : ch + 1)));
    }
    // One emulated second at a time, several in a row: the median is steadier than a single run on
    // a machine whose clock speed and load change.
    static int32_t samples[53267 * 2];
    int16_t out[2];
    constexpr int kRuns = 5;
    double secs[kRuns];
    for (double& t : secs) {
        const auto t0 = std::chrono::steady_clock::now();
        int32_t sum_l = 0, sum_r = 0;
        // Each sample is the sum, per side, of its OPN2_SAMPLE_CLOCKS outputs, stored interleaved.
        // Every run overwrites the array, so afterwards it holds the last second.
        for (uint32_t c = 0; c < kSecondClocks; c++) {
            OPN2_Clock(&chip, out);
            sum_l += out[0];
            sum_r += out[1];
            if (c % OPN2_SAMPLE_CLOCKS == OPN2_SAMPLE_CLOCKS - 1) {
                samples[c / OPN2_SAMPLE_CLOCKS * 2] = sum_l;
                samples[c / OPN2_SAMPLE_CLOCKS * 2 + 1] = sum_r;
                sum_l = sum_r = 0;
            }
        }
        t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    long long check = 0;
    // The checksum adds absolute values into a 64-bit total, so it depends on every stored sample
    // of the last run.
    for (int32_t v : samples) check += v < 0 ? -v : v;
    // After sorting, index kRuns / 2 holds the median of the five times.
    std::sort(secs, secs + kRuns);
    printf("%.4f s per emulated second, median of %d (fastest %.4f, slowest %.4f; %u clocks; "
           "last second's output checksum %lld)\n",
           secs[kRuns / 2], kRuns, secs[0], secs[kRuns - 1], kSecondClocks, check);
    return 0;
}

}  // namespace

// Options act in order, and --bench and --diff return at once, so --data must come before --diff
// to change its folder. An unknown option, or one missing its value, prints the usage and returns
// 2.
int main(int argc, char** argv) {
    std::string dir = OPN2_TESTDATA_DIR;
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
            // FROM and COUNT take the next arguments whenever any are present, whatever they are,
            // and atol gives 0 for text that is not a number.
            const long from = i + 1 < argc ? atol(argv[++i]) : 0;
            const long count = i + 1 < argc ? atol(argv[++i]) : 40;
            return diff(dir, name, from, count);
        } else if (!strcmp(argv[i], "--only") && i + 1 < argc) {
            only = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: opn2_compare [--data DIR] [--corpus2] [--only NAME] | --bench | --diff NAME [FROM [COUNT]]\n");
            return 2;
        }
    }
    std::vector<std::string> dirs = {dir};
    // With --corpus2 the second folder must hold scripts too, or compare_all fails.
    if (corpus2) dirs.push_back(dir + "/corpus2");
    return compare_all(dirs, only);
}

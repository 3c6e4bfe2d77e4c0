/*
 * Times the board's parts with time-stamp counter probes that the board calls through
 * vrc_part_probe. bench_parts_begin measures a probe's own cost once, zeroes the tallies and
 * installs on_part; bench_parts_end removes it and turns the tallied ticks into seconds. on_part
 * keeps a stack of open parts and charges each stretch to the innermost one. The file also reads
 * input files, loads a driver and synthetic PCM tones, and times the YM2151 on a copy.
 */
#include "bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../bench_clock.h"
#include "memory.h"
#include "seams.h"
#include "sound.h"

namespace {

constexpr size_t kDriverMax = 0x8000;
constexpr int kMaxDepth = 8;
constexpr int kCalibrationProbes = 200000;

volatile int64_t fm_sink;  // keeps the YM2151's outputs alive in the timed loop

// The probes read the processor's time-stamp counter, far cheaper than a clock call; its rate comes from
// the steady clock over the whole timed stretch.
using Clock = std::chrono::steady_clock;
uint64_t part_ticks[kPartCount + 1];
uint64_t part_stretches[kPartCount + 1];
int open_parts[kMaxDepth];
int depth;
uint64_t last_tick;
uint64_t probe_ticks;  // what one probe takes, charged to the stretch it ends
uint64_t start_tick;
Clock::time_point start_time;

void on_part(int part, int begin) {
    const uint64_t now = __builtin_ia32_rdtsc();
    // The stretch since the last probe belongs to the part open until now, so it is charged before
    // the stack changes; index kPartCount collects time with no part open.
    const int k = depth ? open_parts[depth - 1] : kPartCount;
    part_ticks[k] += now - last_tick;
    ++part_stretches[k];
    last_tick = now;
    if (begin && depth < kMaxDepth) {
        open_parts[depth++] = part;
    } else if (!begin && depth > 0) {
        --depth;
    }
}

void zero_parts() {
    std::fill(part_ticks, part_ticks + kPartCount + 1, 0);
    std::fill(part_stretches, part_stretches + kPartCount + 1, 0);
    depth = 0;
    last_tick = __builtin_ia32_rdtsc();
}

// The least a stretch between two probes takes when nothing runs between them, called as the board
// calls them: through the probe pointer.
uint64_t measure_probe() {
    // The volatile pointer keeps these calls from being inlined, so each costs what a call from
    // the board costs.
    void (*volatile probe)(int, int) = on_part;
    uint64_t least = UINT64_MAX;
    for (int round = 0; round < 5; ++round) {
        zero_parts();
        for (int i = 0; i < kCalibrationProbes / 2; ++i) {
            probe(0, 1);
            probe(0, 0);
        }
        uint64_t ticks = 0, stretches = 0;
        for (int k = 0; k <= kPartCount; ++k) {
            ticks += part_ticks[k];
            stretches += part_stretches[k];
        }
        // Each round averages 200000 stretches, so the divisor is never zero; the least round is
        // kept because other work only adds time.
        least = std::min(least, ticks / stretches);
    }
    return least;
}

}  // namespace

std::vector<uint8_t> bench_read_file(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    // A read error gives an empty result, the same as a missing file.
    if (std::ferror(f)) bytes.clear();
    std::fclose(f);
    return bytes;
}

bool bench_start_sound(const std::vector<uint8_t>& driver) {
    if (driver.empty() || driver.size() > kDriverMax) {
        std::fprintf(stderr, "a sound driver of 1 to %zu bytes is needed, not %zu\n", kDriverMax, driver.size());
        return false;
    }
    std::memcpy(M + mem::kSoundProgram, driver.data(), driver.size());
    for (uint32_t i = 0; i < 0x40000; ++i)
        M[mem::kPcmSamples + i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.05 + (i >> 16)));
    z_reset_held = 0;
    return true;
}

double bench_ym2151_alone(long clocks) {
    opm_t chip = OPM;
    int32_t out[2];
    int64_t sink = 0;
    const double start = bench_thread_seconds();
    for (long i = 0; i < clocks; ++i) {
        OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
        sink += out[0];
    }
    const double ms = bench_ms_since(start);
    // Storing the sum in a volatile keeps the loop from being optimised away.
    fm_sink = sink;
    return ms;
}

void bench_parts_begin() {
    // The probe cost is measured once per process and reused by later runs.
    if (!probe_ticks) probe_ticks = measure_probe();
    zero_parts();
    start_time = Clock::now();
    start_tick = __builtin_ia32_rdtsc();
    vrc_part_probe = on_part;
}

void bench_parts_end(double* seconds) {
    vrc_part_probe = nullptr;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_time).count();
    // Seconds per tick from the steady clock: for example, 2 s over 6e9 ticks gives about 0.33 ns.
    const double per_tick = elapsed / static_cast<double>(__builtin_ia32_rdtsc() - start_tick);
    for (int k = 0; k <= kPartCount; ++k) {
        const uint64_t own = part_stretches[k] * probe_ticks;
        // The probes' own cost comes off each part: 1000 stretches at 20 ticks each remove 20000
        // ticks, and a part that would go below zero is clamped to 0.
        seconds[k] = static_cast<double>(part_ticks[k] > own ? part_ticks[k] - own : 0) * per_tick;
    }
}

#include "bench_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "../bench_clock.h"
#include "memory.h"
#include "sound.h"

namespace {

constexpr uint32_t kZ80FrameCycles = 66606;
constexpr size_t kDriverMax = 0x8000;

volatile int64_t fm_sink;  // keeps the YM2151's outputs alive in the timed loop

}  // namespace

std::vector<uint8_t> bench_read_file(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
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
    fm_sink = sink;
    return ms;
}

double bench_pcm_alone(int frames) {
    const uint32_t base = z_clock;
    const double start = bench_thread_seconds();
    for (int f = 0; f < frames; ++f) {
        pc_n = 0;
        const uint32_t until = base + static_cast<uint32_t>(f + 1) * kZ80FrameCycles;
        opm_clock_t = until;
        sound_advance(until);
    }
    const double ms = bench_ms_since(start);
    // The YM2151 simply resumes from the PCM chip's time.
    z_clock = pcm_clock_t;
    opm_clock_t = pcm_clock_t;
    z_target = z_clock;
    return ms;
}

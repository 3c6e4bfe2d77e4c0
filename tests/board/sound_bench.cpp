// Benchmark of the sound board: one emulated second with a driver that keeps the Z80 busy writing the
// YM2151 and the PCM chip (busy_driver.asm), run as the frame scheduler runs it, line by line. Prints
// milliseconds per emulated second for the whole board, then for the YM2151 and the PCM chip alone
// (from the state the driver left), and the Z80's share as what remains.
//
//   board_sound_bench BUSY_DRIVER.bin [SECONDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board.h"
#include "memory.h"
#include "seams.h"
#include "sound.h"

namespace {

constexpr int kLines = 262;
constexpr double kZ80LineCycles = 254.2215845666957;
constexpr int kFramesPerSecond = 60;  // 60 frames of 66,606 cycles: 3,996,363 Z80 cycles
constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

volatile int64_t fm_sink;  // keeps the YM2151's outputs alive in the timed loop

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A 68000 image that idles: reset vectors, then BRA.S to itself.
std::vector<uint8_t> idle_image() {
    std::vector<uint8_t> image(0x1000, 0);
    const uint8_t vectors[8] = {0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::memcpy(image.data(), vectors, sizeof vectors);
    image[0x400] = 0x60;
    image[0x401] = 0xFE;
    return image;
}

void run_frames(int frames) {
    for (int f = 0; f < frames; ++f) {
        ym_n = 0;
        pc_n = 0;
        for (int line = 0; line < kLines; ++line) {
            z_target += kZ80LineCycles;
            z_run_until(z_target);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: board_sound_bench BUSY_DRIVER.bin [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::vector<uint8_t> driver;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) driver.insert(driver.end(), buf, buf + n);
        std::fclose(f);
    }
    if (driver.empty() || driver.size() > 0x8000) {
        std::fprintf(stderr, "cannot read the driver %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> image = idle_image();
    char msg[256];
    if (vrc_load_images(image.data(), image.size(), image.data(), image.size(), msg, sizeof msg) != 0) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    vrc_reset();
    std::memcpy(M + mem::kSoundProgram, driver.data(), driver.size());
    for (uint32_t i = 0; i < 0x40000; ++i)
        M[mem::kPcmSamples + i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.05 + (i >> 16)));
    z_reset_held = 0;
    run_frames(6);  // past the driver's set-up

    double whole = 1e30, fm = 1e30, pcm = 1e30;
    uint32_t opm_writes = 0, pcm_writes = 0;
    int voices_on = 0;
    for (int run = 0; run < kRuns; ++run) {
        const uint32_t opm_before = vrc_debug_opm_writes;
        const uint32_t pcm_before = vrc_debug_pcm_writes;
        auto start = Clock::now();
        run_frames(kFramesPerSecond * seconds);
        whole = std::min(whole, ms_since(start) / seconds);
        opm_writes = (vrc_debug_opm_writes - opm_before) / seconds;
        pcm_writes = (vrc_debug_pcm_writes - pcm_before) / seconds;
        voices_on = 0;
        for (const PcmVoice& v : voice) voices_on += !(v.ctrl & 1);

        // The YM2151 alone, on a copy of the chip as the driver left it: 2,000,000 clocks a second.
        opm_t chip = OPM;
        int32_t out[2];
        int64_t sink = 0;
        start = Clock::now();
        for (long i = 0; i < 2000000L * seconds; ++i) {
            OPM_Clock(&chip, out, nullptr, nullptr, nullptr);
            sink += out[0];
        }
        fm = std::min(fm, ms_since(start) / seconds);
        fm_sink = sink;

        // The PCM chip alone: its ticks with the YM2151's clock held back, frame by frame.
        const uint32_t base = z_clock;
        start = Clock::now();
        for (int f = 0; f < kFramesPerSecond * seconds; ++f) {
            pc_n = 0;
            const uint32_t until = base + static_cast<uint32_t>((f + 1) * 66606);
            opm_clock_t = until;
            sound_advance(until);
        }
        pcm = std::min(pcm, ms_since(start) / seconds);
        // Carry on from the PCM chip's time; the YM2151 was clocked on a copy, so it simply resumes.
        z_clock = pcm_clock_t;
        opm_clock_t = pcm_clock_t;
        z_target = z_clock;
    }
    const double z80 = whole - fm - pcm;
    std::printf("sound board, one emulated second with a busy driver (%u YM2151 writes, %u PCM writes, %d voices on)\n",
                opm_writes, pcm_writes, voices_on);
    std::printf("  whole board  %8.2f ms per emulated second (%.1fx real time)\n", whole, 1000.0 / whole);
    std::printf("  YM2151       %8.2f ms (2,000,000 clocks)\n", fm);
    std::printf("  PCM chip     %8.2f ms (31,250 ticks of 16 voices)\n", pcm);
    std::printf("  Z80 and bus  %8.2f ms (the rest)\n", z80);
    return 0;
}

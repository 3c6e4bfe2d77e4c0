// Benchmark of the sound board: one emulated second with a driver that keeps the Z80 busy writing the
// YM2151 and the PCM chip (busy_driver.asm), run as the frame scheduler runs it, line by line. Prints
// milliseconds per emulated second for the whole board, then in runs of their own each part's share
// timed as it runs inside the board (the Z80, its bus, the YM2151 and the PCM chip) and what timing the
// parts costs, and last the YM2151 alone on a copy of the state the driver left.
//
//   board_sound_bench BUSY_DRIVER.bin [SECONDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../bench_clock.h"
#include "bench_support.h"
#include "board.h"
#include "memory.h"
#include "seams.h"
#include "sound.h"

namespace {

constexpr int kLines = 262;
constexpr double kZ80LineCycles = 254.2215845666957;
constexpr int kFramesPerSecond = 60;  // 60 frames of 66,606 cycles: 3,996,363 Z80 cycles
constexpr int kRuns = 3;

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
    const std::vector<uint8_t> driver = bench_read_file(argv[1]);
    const std::vector<uint8_t> image = idle_image();
    char msg[256];
    if (vrc_load_images(image.data(), image.size(), image.data(), image.size(), msg, sizeof msg) != 0) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    vrc_reset();
    if (!bench_start_sound(driver)) return 1;
    run_frames(6);  // past the driver's set-up

    double whole = 1e30, fm_alone = 1e30;
    uint32_t opm_writes = 0, pcm_writes = 0;
    int voices_on = 0;
    for (int run = 0; run < kRuns; ++run) {
        const uint32_t opm_before = vrc_debug_opm_writes;
        const uint32_t pcm_before = vrc_debug_pcm_writes;
        const double start = bench_thread_seconds();
        run_frames(kFramesPerSecond * seconds);
        whole = std::min(whole, bench_ms_since(start) / seconds);
        opm_writes = (vrc_debug_opm_writes - opm_before) / seconds;
        pcm_writes = (vrc_debug_pcm_writes - pcm_before) / seconds;
        voices_on = 0;
        for (const PcmVoice& v : voice) voices_on += !(v.ctrl & 1);
        // The YM2151 alone, from the state the driver left: 2,000,000 clocks a second.
        fm_alone = std::min(fm_alone, bench_ym2151_alone(2000000L * seconds) / seconds);
    }
    // Each part's best of the runs: other work on the machine only ever adds time.
    double best[kPartCount + 1];
    std::fill(best, best + kPartCount + 1, 1e30);
    for (int run = 0; run < kRuns; ++run) {
        double part_seconds[kPartCount + 1];
        bench_parts_begin();
        run_frames(kFramesPerSecond * seconds);
        bench_parts_end(part_seconds);
        for (int k = 0; k <= kPartCount; ++k) best[k] = std::min(best[k], part_seconds[k] * 1000.0 / seconds);
    }
    const int parts[] = {kPartSound, kPartSoundBus, kPartYm2151, kPartPcm};
    double probed = 0;
    for (int k : parts) probed += best[k];
    std::printf("sound board, one emulated second with a busy driver (%u YM2151 writes, %u PCM writes, %d voices on)\n",
                opm_writes, pcm_writes, voices_on);
    std::printf("  whole board  %8.2f ms per emulated second (%.1fx real time)\n", whole, 1000.0 / whole);
    std::printf("  timed part by part inside the board (best of %d runs each): %.2f ms in all\n", kRuns, probed);
    const auto line = [&](const char* name, double ms) {
        std::printf("  %-12s %8.2f ms  %5.1f%%\n", name, ms, 100.0 * ms / probed);
    };
    line("Z80", best[kPartSound]);
    line("bus", best[kPartSoundBus]);
    line("YM2151", best[kPartYm2151]);
    line("PCM chip", best[kPartPcm]);
    std::printf("  the YM2151 alone on a copy of its state, without writes: %.2f ms (2,000,000 clocks)\n", fm_alone);
    return 0;
}

// The whole board at work, frame after frame as the host runs it: both 68000s busy in translated
// routines (the busy program, translated at build time), the sound board running a driver that keeps
// the Z80, the YM2151 and the PCM chip busy, and a race scene (both tile layers, both roads, text and
// 128 sprites) rendered every frame at the widescreen view. Prints frames per second and times real
// time (the median of five runs and the best, on the thread's processor time), then the share of each part of the frame, timed part by part in
// runs of their own: the main and the sub 68000's slices, the sound board (the Z80, its bus, the YM2151
// and the PCM chip, each timed as it runs inside the board), the video render and the frame loop's own
// work (bench_parts_begin tells how), beside the board's time untimed, and the YM2151 timed alone on its
// state of the moment.
// Last, the same board with both 68000s interpreted.
// Prints its figures; it never fails on them.
//
//   board_bench BUSY.bin BUSY_DRIVER.bin [FRAMES [WIDTH]]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../bench_clock.h"
#include "../video/support.h"
#include "bench_support.h"
#include "board.h"
#include "memory.h"
#include "seams.h"

namespace {

constexpr double kArcadeFps = 60.0546;
constexpr long kYmClocksPerFrame = 33303;  // 2 MHz / 60.0546
constexpr int kRuns = 3;

std::vector<uint8_t> program;
std::vector<uint8_t> driver;
std::vector<uint8_t> scene;  // the race scene's whole memory block
int width = 428;

// The board from power-on with the scene's graphics ROMs and video RAMs, a few frames in.
bool boot(int translated) {
    char msg[256];
    if (vrc_load_images(program.data(), program.size(), program.data(), program.size(), msg, sizeof msg) != 0) {
        std::fprintf(stderr, "%s\n", msg);
        return false;
    }
    std::memcpy(M + mem::kTileGfx, scene.data() + mem::kTileGfx, mem::kSoundProgram - mem::kTileGfx);
    vrc_recomp = translated;
    vrc_reset();
    std::memcpy(M + mem::kRoadRamSub, scene.data() + mem::kRoadRamSub, mem::kZ80Ram - mem::kRoadRamSub);
    std::memcpy(M + mem::kRoadControl, scene.data() + mem::kRoadControl, 4);
    if (!bench_start_sound(driver)) return false;
    vrc_set_view_width(width);
    for (int f = 0; f < 10; ++f) vrc_run_frame();
    return true;
}

double seconds_for(int frames) {
    const double start = bench_thread_seconds();
    for (int f = 0; f < frames; ++f) vrc_run_frame();
    return bench_thread_seconds() - start;
}

// Whatever runs outside every part is the frame loop's own.
constexpr int kLoop = kPartCount;

constexpr int kSpeedRuns = 5;

struct Speed {
    double median, best;  // frames per second
};

// The median is the figure to compare between builds (one busy moment of the machine moves it little);
// the best is what the machine gives when nothing else runs.
Speed measure_speed(int frames) {
    std::array<double, kSpeedRuns> fps{};
    for (double& f : fps) f = frames / seconds_for(frames);
    std::sort(fps.begin(), fps.end());
    return {fps[kSpeedRuns / 2], fps.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: board_bench BUSY.bin BUSY_DRIVER.bin [FRAMES [WIDTH]]\n");
        return 2;
    }
    program = bench_read_file(argv[1]);
    driver = bench_read_file(argv[2]);
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 600;
    if (argc > 4) width = std::atoi(argv[4]);
    if (program.empty() || program.size() > 0x40000) {
        std::fprintf(stderr, "cannot read a 68000 program of at most 256 KB from %s\n", argv[1]);
        return 1;
    }
    vt::build_race_scene(128);
    scene.assign(M, M + mem::kBlockSize);
    if (!boot(1)) return 1;

    const Speed speed = measure_speed(frames);
    std::printf("whole board, %d wide: both 68000s translated and busy, the sound driver busy, a race scene of "
                "128 sprites rendered\n",
                vrc_video_width());
    std::printf("  %.1f frames per second, %.2fx real time (median of %d runs of %d frames; the best %.2fx)\n",
                speed.median, speed.median / kArcadeFps, kSpeedRuns, frames, speed.best / kArcadeFps);

    // Each part's best of the runs: other work on the machine only ever adds time.
    double best[kPartCount + 1];
    std::fill(best, best + kPartCount + 1, 1e30);
    double ym_alone = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        double part_seconds[kPartCount + 1];
        bench_parts_begin();
        seconds_for(frames);
        bench_parts_end(part_seconds);
        for (int k = 0; k <= kPartCount; ++k) best[k] = std::min(best[k], part_seconds[k]);
    }
    for (int run = 0; run < kRuns; ++run)
        ym_alone = std::min(ym_alone, bench_ym2151_alone(kYmClocksPerFrame * frames) / 1000.0);
    double probed = 0;
    for (double s : best) probed += s;
    const double ym = best[kPartYm2151];
    const double sound = best[kPartSound] + best[kPartSoundBus] + ym + best[kPartPcm];
    const double ms_per_second = 1000.0 * kArcadeFps / frames;  // seconds of `frames` frames to ms a second
    std::printf("  shares of the frame, timed part by part inside the board (best of %d runs each; %.1f ms per "
                "emulated second in all, against %.1f untimed)\n",
                kRuns, probed * ms_per_second, frames / speed.best * ms_per_second);
    const auto line = [&](const char* name, double s) {
        std::printf("    %-30s %5.1f%%  %7.2f ms per emulated second\n", name, 100.0 * s / probed, s * ms_per_second);
    };
    line("main 68000", best[kPartMainCpu]);
    line("sub 68000", best[kPartSubCpu]);
    line("sound board", sound);
    line("  Z80", best[kPartSound]);
    line("  bus (the Z80's accesses)", best[kPartSoundBus]);
    line("  YM2151", ym);
    line("  PCM chip", best[kPartPcm]);
    line("video render", best[kPartVideo]);
    line("frame loop (the rest)", best[kLoop]);
    std::printf("  the YM2151 alone on a copy of its state, without writes: %.2f ms per emulated second\n",
                ym_alone * ms_per_second);
    const double without_ym = (probed - ym) * ms_per_second;
    std::printf("  without the YM2151: %.1f ms per emulated second; with the YM2151 at a cost of C ms per "
                "emulated second, 1000 / (%.1f + C) times real time\n",
                without_ym, without_ym);

    if (!boot(0)) return 1;
    const Speed interpreted = measure_speed(frames);
    std::printf("  both 68000s interpreted instead: %.1f frames per second, %.2fx real time (median)\n",
                interpreted.median, interpreted.median / kArcadeFps);
    return 0;
}

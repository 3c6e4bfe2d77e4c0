// Console frames per second with the busy program (every layer and 80 sprites on screen): frames
// that only run the CPU, frames drawn as well, and the line renderer alone on the last frame's video
// memory; each also as a multiple of the console's own 59.92 frames a second. Times are the process's
// CPU time, so that other work on a shared machine weighs less on the figures.
//   nd_bench BUSY.bin [--frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "novadeck/nd_internal.h"
#include "programs.h"
#include "support.h"

namespace {

constexpr double kConsoleRate = 59.92;

double seconds_since(std::clock_t t0) { return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC; }

void report(const char* what, int frames, double s)
{
    const double fps = frames / s;
    std::printf("%-34s %8.0f frames/s  %6.1fx real time  (%.3f ms a frame)\n", what, fps, fps / kConsoleRate,
                1000.0 * s / frames);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: nd_bench BUSY.bin [--frames N]\n");
        return 2;
    }
    int frames = 600;
    for (int i = 2; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    if (frames <= 0) frames = 600;
    const std::vector<uint8_t> image = read_binary(argv[1]);
    if (image.empty()) {
        std::fprintf(stderr, "nd_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    ndt::boot(image);
    for (int f = 0; f < 30; ++f) nd_run_frame(ND_RUN_ONLY);   // past the program's set-up

    std::clock_t t0 = std::clock();
    for (int f = 0; f < frames; ++f) nd_run_frame(ND_RUN_ONLY);
    const double cpu = seconds_since(t0);

    t0 = std::clock();
    for (int f = 0; f < frames; ++f) nd_run_frame(ND_DRAW);
    const double drawn = seconds_since(t0);

    t0 = std::clock();
    for (int f = 0; f < frames; ++f)
        for (int n = 0; n < kNdHeight; ++n) nd::draw_line(n, 0);
    const double render = seconds_since(t0);

    NdSprite list[kNdSpriteEntries];
    const int sprites = nd_sprites(list);
    int layers[5] = {};
    for (int y = 0; y < kNdHeight; ++y)
        for (int x = 0; x < kNdWidth; ++x) ++layers[nd_pix[y][x] ? nd_pix[y][x] >> 4 : 4];
    std::printf("busy program: %d sprites listed; pixels of sprites %d, plane B %d, plane A %d, window %d, backdrop %d\n",
                sprites, layers[0], layers[1], layers[2], layers[3], layers[4]);
    report("CPU only (frames not drawn)", frames, cpu);
    report("renderer alone (224 lines)", frames, render);
    report("CPU and renderer (frames drawn)", frames, drawn);
    ndt::stop();
    return sprites == kNdSpriteEntries ? 0 : 1;
}

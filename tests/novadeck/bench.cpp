// Console frames per second with the busy program (every layer and 80 sprites on screen): frames
// that only run the CPU, frames drawn as well, and the line renderer alone on the last frame's video
// memory; each also as a multiple of the console's own 59.92 frames a second.
//   nd_bench BUSY.bin [--frames N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "novadeck/nd_internal.h"
#include "support.h"

namespace {

constexpr double kConsoleRate = 59.92;

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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
    std::vector<uint8_t> image;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
        std::fclose(f);
    }
    if (image.empty()) {
        std::fprintf(stderr, "nd_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    ndt::boot(image);
    for (int f = 0; f < 30; ++f) nd_run_frame(ND_RUN_ONLY);   // past the program's set-up

    auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) nd_run_frame(ND_RUN_ONLY);
    const double cpu = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) nd_run_frame(ND_DRAW);
    const double drawn = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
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

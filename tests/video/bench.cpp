// Renders per second of a full frame: both tile layers, both roads, the race display's text and 128
// sprites, at the widest view (576) or the width given; then the time of each pass of the render, from a
// run of its own that times pass by pass. Prints its figures; it never fails on them.
//
//   video_bench [FRAMES [WIDTH]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "../bench_clock.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

double pass_seconds[vid::kRenderPasses];
int current_pass = -1;
Clock::time_point pass_start;

void on_pass(int which)
{
    const Clock::time_point now = Clock::now();
    if (current_pass >= 0) pass_seconds[current_pass] += std::chrono::duration<double>(now - pass_start).count();
    current_pass = which < vid::kRenderPasses ? which : -1;
    pass_start = now;
}

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int width = argc > 2 ? std::atoi(argv[2]) : kFrameMaxWidth;
    if (frames <= 0 || width < 320 || width > kFrameMaxWidth) {
        std::fprintf(stderr, "usage: video_bench [FRAMES > 0 [WIDTH 320..576]]\n");
        return 2;
    }
    vt::build_race_scene(128);
    vrc_video_init();
    vrc_video_set_margin((width - 320) / 2);
    std::vector<uint32_t> frame(kFrameMaxWidth * kFrameHeight);
    for (int i = 0; i < 50; i++) vrc_video_render(frame.data());
    const double t0 = bench_thread_seconds();
    for (int i = 0; i < frames; i++) vrc_video_render(frame.data());
    const double s = bench_thread_seconds() - t0;
    uint32_t sum = 0;
    for (uint32_t p : frame) sum = sum * 31 + p;
    std::printf("video render, width %d, 128 sprites, both roads, both tile layers, text\n", vrc_video_width());
    std::printf("frames %d  total %.3f s  %.3f ms/frame  %.0f renders/s  (picture checksum %08x, %u hardware threads)\n",
                frames, s, 1000.0 * s / frames, frames / s, sum, std::thread::hardware_concurrency());

    static const char* const kNames[vid::kRenderPasses] = {
        "palette and registers", "buffers cleared", "road background", "tile layers",
        "road pixels", "text layer", "sprites", "composition"};
    // Each pass's best of three runs: other work on the machine only ever adds time.
    double best[vid::kRenderPasses];
    std::fill(best, best + vid::kRenderPasses, 1e30);
    vid::pass_probe = on_pass;
    for (int run = 0; run < 3; run++) {
        std::fill(pass_seconds, pass_seconds + vid::kRenderPasses, 0.0);
        for (int i = 0; i < frames; i++) vrc_video_render(frame.data());
        for (int k = 0; k < vid::kRenderPasses; k++) best[k] = std::min(best[k], pass_seconds[k]);
    }
    vid::pass_probe = nullptr;
    double all = 0;
    for (double p : best) all += p;
    std::printf("passes, timed one by one (best of 3 runs):\n");
    for (int k = 0; k < vid::kRenderPasses; k++)
        std::printf("  %-22s %7.1f us/frame  %5.1f%%\n", kNames[k], 1e6 * best[k] / frames, 100.0 * best[k] / all);
    return 0;
}

// Renders per second of a full frame: both tile layers, both roads, the race display's text and 128
// sprites, at the widest view (576). Prints its figures; it never fails on them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support.h"

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: video_bench [frames > 0]\n");
        return 2;
    }
    vt::build_race_scene(128);
    vrc_video_init();
    vrc_video_set_margin(128);
    std::vector<uint32_t> frame(kFrameMaxWidth * kFrameHeight);
    for (int i = 0; i < 50; i++) vrc_video_render(frame.data());
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) vrc_video_render(frame.data());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint32_t sum = 0;
    for (uint32_t p : frame) sum = sum * 31 + p;
    std::printf("video render, width %d, 128 sprites, both roads, both tile layers, text\n", vrc_video_width());
    std::printf("frames %d  total %.3f s  %.3f ms/frame  %.0f renders/s  (picture checksum %08x, %u hardware threads)\n",
                frames, s, 1000.0 * s / frames, frames / s, sum, std::thread::hardware_concurrency());
    return 0;
}

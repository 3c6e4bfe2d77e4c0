// The live console game's speed with the toy console game (its main loop spinning on the V-interrupt
// count, as games do): live console frames per second, drawn as the live game draws them and only run,
// and the longest host frame of a race's hand-back at its longest (3000 frames waiting for the end of
// the console's race, 60 more, 3001 waiting for its menu), all at once and spread as the program does
// it. Host frames are timed whole (the idle arcade board's frame with the mode's steps), on the clock
// the window waits by and in CPU time; frames per second are the process's CPU time, so that other
// work on a shared machine weighs less.
//   live_bench [--frames N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "arcade.h"
#include "board.h"
#include "nd_host.h"
#include "nd_live_game.h"
#include "nd_state.h"
#include "novadeck/nd_live.h"
#include "support.h"

namespace {

constexpr double kConsoleRate = 59.92;

double seconds_since(std::clock_t t0) { return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC; }

void report(const char* what, int frames, double s) {
    const double fps = frames / s;
    std::printf("%-40s %8.0f frames/s  %6.1fx real time  (%.3f ms a frame)\n", what, fps, fps / kConsoleRate,
                1000.0 * s / frames);
}

bool open_live(const ToyTiming& timing) {
    if (!boot_idle_board() || !use_toy(timing)) return false;
    char msg[256];
    if (!vrc_nd_set_save_path(ORIGINAL_TEST_TMP "/live_bench.sav", msg, sizeof msg)) return false;
    vrc_nd_configure(1, 0);
    nd_live = 1;
    return live_open(0) == kPhaseLive;
}

// A race taken over and finished, then host frames until it is handed back: how many, and the longest.
bool hand_back(int pace, int* frames, double* longest_ms, double* longest_cpu_ms) {
    GameInput start{};
    start.start = 1;
    const GameInput none{};
    vrc_set_input(&start);
    vrc_run_frame();
    if (phase != kPhaseLaunch) return false;
    phase = kPhaseRace;
    racing = 1;
    race_frames = 5398;
    finish_race();
    nd_handback_frames = pace;
    *frames = 0;
    *longest_ms = *longest_cpu_ms = 0;
    for (int request = 0; request != 2 && *frames < 10000; ++*frames) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        vrc_set_input(&none);
        vrc_run_frame();
        request = vrc_nd_reset_requested();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const double cpu_ms = 1000.0 * seconds_since(c0);
        if (ms > *longest_ms) *longest_ms = ms;
        if (cpu_ms > *longest_cpu_ms) *longest_cpu_ms = cpu_ms;
    }
    return *frames < 10000;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 3000;
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--frames")) frames = std::atoi(argv[i + 1]);
    if (frames <= 0) frames = 3000;

    if (!open_live(ToyTiming())) {
        std::fprintf(stderr, "live_bench: the toy console game did not open\n");
        return 1;
    }
    std::vector<uint32_t> picture(320 * 224);
    std::clock_t t0 = std::clock();
    for (int f = 0; f < frames; ++f) ndlive_frame(0, picture.data());
    const double drawn = seconds_since(t0);
    t0 = std::clock();
    ndlive_frames(frames);
    const double run = seconds_since(t0);
    report("live frames, drawn", frames, drawn);
    report("live frames, only run", frames, run);

    // The longest hand-back the waits allow: the console's race never ends and it never answers.
    ToyTiming never;
    never.to_after = 0xFFFF;
    never.result = 0xFFFF;
    struct {
        const char* what;
        int pace;
    } ways[] = {{"all at once", -1}, {"spread (the program's way)", 0}};
    for (const auto& way : ways) {
        int host_frames = 0;
        double longest = 0, longest_cpu = 0;
        if (!open_live(never) || !hand_back(way.pace, &host_frames, &longest, &longest_cpu)) {
            std::fprintf(stderr, "live_bench: the race was not handed back\n");
            return 1;
        }
        std::printf("hand-back of 6061 console frames, %-27s %3d host frames, longest %6.1f ms (CPU %6.1f ms)\n",
                    way.what, host_frames, longest, longest_cpu);
    }
    vrc_nd_configure(0, 0);
    return 0;
}

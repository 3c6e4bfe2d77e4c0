// Decode speed of our Layer III decoder beside libmpg123 on the same file, as multiples of real time.
// Usage: mp3_bench [file.mp3] — without a file it encodes 30 s of test signal with lame first.
#include "mp3.h"
#include "mp3_tool_util.h"

#include <mpg123.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several runs, in seconds.
template <typename F> double best_time(F decode) {
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        decode();
        double t = seconds_since(start);
        if (t < best) best = t;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        std::string dir = VRC_MP3_BENCH_DIR;
        std::string wav = dir + "/bench.wav";
        path = dir + "/bench.mp3";
        Pcm music = mp3_make_signal(Signal::Bursts, 44100, 2, 30.0);
        if (!mp3_write_wav(wav, music) || !mp3_run_lame(VRC_LAME, "-V 2", wav, path)) {
            std::fprintf(stderr, "cannot make %s with lame\n", path.c_str());
            return 1;
        }
    }
    Pcm ours, ref;
    if (!mp3_decode_ours(path, &ours) || !mp3_decode_reference(path, &ref) || ours.rate == 0) {
        std::fprintf(stderr, "cannot decode %s\n", path.c_str());
        return 1;
    }
    double duration = static_cast<double>(ours.frames()) / ours.rate;
    double t_ours = best_time([&] { mp3_decode_ours(path, &ours); });
    double t_ref = best_time([&] { mp3_decode_reference(path, &ref); });
    std::printf("file: %s (%.1f s, %d Hz, %d channels)\n", path.c_str(), duration, ours.rate, ours.channels);
    std::printf("ours:      %8.1f x real time (%.4f s)\n", duration / t_ours, t_ours);
    std::printf("libmpg123: %8.1f x real time (%.4f s)\n", duration / t_ref, t_ref);
    std::printf("ours / libmpg123 speed: %.3f\n", t_ref / t_ours);
    return 0;
}

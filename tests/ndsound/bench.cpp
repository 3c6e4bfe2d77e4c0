// Benchmark of the console sound section: the synthetic driver playing its song through the PSG and a
// YM2612 tone, mixed at 48000 Hz in 800-frame requests as the board asks for it. Prints milliseconds
// per emulated second for the whole section (median of five runs) and for the YM2612 alone, clocked
// as often from the state the driver left.
//
//   ndsound_bench DRIVER.bin [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "novadeck/nd_sound.h"
#include "novadeck/nd_sound_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kRequest = 800;  // one arcade frame at 48000 Hz

volatile int32_t sink;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: ndsound_bench DRIVER.bin [SECONDS]\n");
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    const std::vector<uint8_t> driver((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (driver.empty() || driver.size() > static_cast<size_t>(ndsnd::kDriverSize)) {
        std::fprintf(stderr, "ndsound_bench: cannot use %s as a driver\n", argv[1]);
        return 1;
    }
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    // The song: silence the other channels, then a tone on channel 0 (driver.asm reads it from bank 13h).
    std::vector<uint8_t> image(0x100000, 0);
    std::copy(driver.begin(), driver.end(), image.begin() + ndsnd::kDriverOffset);
    const uint8_t song[] = {7, 0x9F, 0xBF, 0xDF, 0xFF, 0x8E, 0x0F, 0x90};
    std::copy(song, song + sizeof song, image.begin() + (0x13 << 15 | 0x1234));
    if (!ndsnd_boot(image.data(), static_cast<int>(image.size()))) return 1;
    ndsnd_command(0x81);
    ndsnd_command(0x82);
    std::vector<uint32_t> frames(kRequest);
    for (int k = 0; k < 60; k++) ndsnd_add(frames.data(), kRequest, 48000, 100);  // both commands in

    std::vector<double> whole;
    for (int run = 0; run < kRuns; run++) {
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < 60 * seconds; k++) ndsnd_add(frames.data(), kRequest, 48000, 100);
        whole.push_back(ms_since(start) / seconds);
    }
    std::vector<double> chip;
    for (int run = 0; run < kRuns; run++) {
        opn2_t ym = ndsnd::ym;
        int32_t sum = 0;
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < ndsnd::kChipRate * ndsnd::kClocksPerSample * seconds; k++) {
            int16_t out[2];
            OPN2_Clock(&ym, out);
            sum += out[0];
        }
        chip.push_back(ms_since(start) / seconds);
        sink = sum;
    }
    const double w = median(whole);
    const double c = median(chip);
    std::printf("console sound section: %.1f ms per emulated second (YM2612 %.1f ms, Z80, PSG and mix %.1f ms)\n",
                w, c, w - c);
    return 0;
}

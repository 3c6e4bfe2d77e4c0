/*
 * Builds the images and drivers the sound tests boot, produces chip samples and mixed frames, and
 * measures the results. SetUp and TearDown shut the section down and clear the hook. SetUp also
 * resets the resampling position, the interpolation pairs, the high-pass state and the last
 * command, so each test starts alike in any order. boot keeps the image in the fixture for the
 * whole test, because the section's rom pointer refers to it.
 */
#include "support.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace ndt {

std::vector<uint8_t> image_with(const std::vector<uint8_t>& driver, int size)
{
    std::vector<uint8_t> image(static_cast<size_t>(size));
    uint32_t s = 0x2545F491;
    for (uint8_t& b : image) {
        // The generator starts from a fixed seed, so every image gets the same filling. Each byte
        // takes the top bits of the state.
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    // Driver bytes that would fall past the image's end are dropped.
    for (size_t i = 0; i < driver.size() && ndsnd::kDriverOffset + i < image.size(); i++)
        image[ndsnd::kDriverOffset + i] = driver[i];
    return image;
}

std::vector<uint8_t> program(const std::string& name)
{
    std::ifstream f(std::string(NDSOUND_PROGRAM_DIR) + "/" + name + ".bin", std::ios::binary);
    // A missing file fails the test but still returns an empty vector.
    EXPECT_TRUE(f.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> idle_driver(void)
{
    return {0xF3, 0x18, 0xFE};  // DI; JR $
}

void run_samples(int n)
{
    for (int i = 0; i < n; i++) ndsnd::chip_sample();
}

void mix(int n, int rate, std::vector<float>* left, std::vector<float>* right)
{
    std::vector<uint32_t> frames(static_cast<size_t>(n), 0);
    ndsnd_add(frames.data(), n, rate, 100);
    left->clear();
    right->clear();
    for (uint32_t f : frames) {
        left->push_back(static_cast<int16_t>(f & 0xFFFF));
        right->push_back(static_cast<int16_t>(f >> 16));
    }
}

double frequency(const std::vector<float>& x, int rate)
{
    int rises = 0;
    for (size_t i = 1; i < x.size(); i++)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) rises++;
    // For example, 100 rises over 48000 samples at 48000 Hz give 100.
    return static_cast<double>(rises) * rate / static_cast<double>(x.size());
}

double rms(const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

void NdSound::SetUp()
{
    ndsnd_shutdown();
    ndsnd_command_hook = nullptr;
    // A position of 1.0 means the first ndsnd_add call produces a chip sample before its first
    // frame.
    ndsnd::add_pos = 1.0;
    ndsnd::add_pl = ndsnd::add_pr = ndsnd::add_nl = ndsnd::add_nr = 0.0f;
    ndsnd::hp_l = ndsnd::hp_r = 0.0f;
    ndsnd::last_cmd = 0;
}

void NdSound::TearDown()
{
    ndsnd_shutdown();
    ndsnd_command_hook = nullptr;
}

void NdSound::boot(const std::vector<uint8_t>& driver, int size)
{
    image = image_with(driver, size);
    // A failed ASSERT returns only from boot, and the calling test goes on.
    ASSERT_EQ(ndsnd_boot(image.data(), static_cast<int>(image.size())), 1);
}

}  // namespace ndt

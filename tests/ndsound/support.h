// Shared helpers of the console sound tests: synthetic console images with a driver at the driver's
// offset, a fixture that starts every test from a fresh sound section, and signal measurements.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "novadeck/nd_sound.h"
#include "novadeck/nd_sound_internal.h"

namespace ndt {

constexpr int kImageSize = 0x100000;  // 1 MB: 32 banks

// A console image of size bytes of a fixed pseudo-random filling, with driver placed at the offset the
// sound section loads its driver from.
std::vector<uint8_t> image_with(const std::vector<uint8_t>& driver, int size = kImageSize);
// An assembled test program from the build.
std::vector<uint8_t> program(const std::string& name);
// A driver that only spins with interrupts disabled: it never touches its mailbox.
std::vector<uint8_t> idle_driver(void);

// Produces n chip samples.
void run_samples(int n);
// n frames of the mixed output at rate Hz and level 100 into silence, left and right apart.
void mix(int n, int rate, std::vector<float>* left, std::vector<float>* right);
// Rising zero crossings a second.
double frequency(const std::vector<float>& x, int rate);
double rms(const std::vector<float>& x);

// Every test starts with the section shut down, its carried-over resampling and filter state at
// power-on, and no command hook.
class NdSound : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Boots the given driver in a fresh image; the image lives as long as the test.
    void boot(const std::vector<uint8_t>& driver, int size = kImageSize);
    std::vector<uint8_t> image;
};

}  // namespace ndt

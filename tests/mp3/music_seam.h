// Test access to the soundtrack player: installs a decoded track without decoding a file.
#pragma once

#include <cstdint>

// Copies frames x channels samples into the row's track; false when the record would be invalid.
bool vrc_music_test_inject(int row, const int16_t* samples, uint64_t frames, uint32_t channels, uint32_t rate);

// Test access to the soundtrack player: installs a decoded track without decoding a file, and tells
// what the loaded tracks hold in memory.
#pragma once

#include <cstdint>

// Copies frames x channels samples into the row's track; false when the record would be invalid.
bool vrc_music_test_inject(int row, const int16_t* samples, uint64_t frames, uint32_t channels, uint32_t rate);

// Bytes of sound the four tracks hold: their files as read, or the sound a test installed.
uint64_t vrc_music_test_bytes_held(void);

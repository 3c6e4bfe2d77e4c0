// One decode of arbitrary bytes, shared by the libFuzzer target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the whole stream; returns the PCM frames delivered (0 when it does not open).
uint64_t mp3_fuzz_decode(const uint8_t* data, size_t size);

// Seams for tests and tools: a console ROM checksum of their own, and a look at every frame the
// capture runs.
#pragma once

#include <cstdint>

// The checks accept the image with this CRC-32 instead of the configured one; null goes back to the
// configured value (or to none).
void ndgfx_crc_override(const uint32_t* crc);

// Called after each frame of the capture's runs with the run (0 the title and menu run, 1 the
// command menu run, 2 + r the run of race r, -1 the NDFLOW aid's run) and the frame's number in it.
extern void (*ndgfx_frame_probe)(int run, int frame);

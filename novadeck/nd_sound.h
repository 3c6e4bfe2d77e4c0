// The console sound driver's output as the board's mix takes it.
#pragma once

#include <cstdint>

// Adds n stereo frames of the console sound driver at rate Hz, scaled by level (0..100), to frames
// (16-bit left in the low half, right in the high half), saturating. Nothing while the driver is not booted.
void ndsnd_add(uint32_t* frames, int n, int rate, int level);

// What measurement tools may ask of the YM2612 model beyond the chip's own interface.
#pragma once

#include <stdint.h>

// The operator's 14-bit signed output at a 10-bit phase (modulation included) and 10-bit attenuation.
int opn2_operator(uint32_t phase, int att);

// The log-sine and exponent ROMs that the YM2151 and the YM2612 share: both chips' operators look up
// the same two 256-entry tables.
#pragma once

#include <stdint.h>

enum { FM_ROM_SIZE = 256 };

// Fills the quarter-wave log-sine ROM, the attenuation of the sine at the middle of each of the first
// quarter wave's 256 phase steps in 1/256 of a factor of two, and the exponent ROM, 2^(i/256) - 1 in
// 1/1024.
void fm_sine_exp_roms(uint16_t logsin[FM_ROM_SIZE], uint16_t exp[FM_ROM_SIZE]);

// The tables that the YM2151 and the YM2612 share: both chips' operators look up the same log-sine
// and exponent ROMs, and both envelope generators step below rate 48 by the same pattern.
#pragma once

#include <stdint.h>

enum { FM_ROM_SIZE = 256 };

// Fills the quarter-wave log-sine ROM, the attenuation of the sine at the middle of each of the first
// quarter wave's 256 phase steps in 1/256 of a factor of two, and the exponent ROM, 2^(i/256) - 1 in
// 1/1024.
void fm_sine_exp_roms(uint16_t logsin[FM_ROM_SIZE], uint16_t exp[FM_ROM_SIZE]);

// Envelope increments by rate & 3 and the step counter's three bits above the rate's shift: below rate
// 48 a slot steps only when the counter's low (11 - rate / 4) bits are zero, by this pattern's 0 or 1.
constexpr uint8_t fm_eg_pattern[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};

// The log-sine and exponent ROMs of the YM2151 and YM2612 operators.
#include "fm_rom.h"

#include <cmath>

void fm_sine_exp_roms(uint16_t logsin[FM_ROM_SIZE], uint16_t exp[FM_ROM_SIZE]) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < FM_ROM_SIZE; i++) {
        const double s = std::sin((2.0 * i + 1.0) * pi / 1024.0);
        logsin[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
        exp[i] = (uint16_t)std::lround((std::exp2(i / 256.0) - 1.0) * 1024.0);
    }
}

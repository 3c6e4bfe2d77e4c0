// libFuzzer target of the YM2612's bus interface: the input is a stream of bus operations (an address
// or data byte to any port, a status read, a run of clocks), run on both chip types.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "opn2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static opn2_t chip;
    for (uint32_t type : {(uint32_t)OPN2_TYPE_YM2612, (uint32_t)OPN2_TYPE_YM3438}) {
        OPN2_SetChipType(type);
        OPN2_Reset(&chip);
        int16_t out[2];
        for (size_t i = 0; i + 1 < size; i += 2) {
            const uint8_t op = data[i], value = data[i + 1];
            switch (op >> 6) {
                case 0:
                case 1: OPN2_Write(&chip, op, value); break;  // the port's bits above 1 are ignored
                case 2: OPN2_Read(&chip, op); break;
                default:
                    for (int c = 0; c < value * 4; c++) OPN2_Clock(&chip, out);
                    break;
            }
        }
        // Let every pending write and envelope pass run out.
        for (int c = 0; c < 48; c++) OPN2_Clock(&chip, out);
    }
    return 0;
}

// Garbage for the console machine from a byte string, shared by the random-write test and the
// libFuzzer target: accesses of every width to the video chip, the I/O block, the Z80 window, work
// RAM and anywhere else, drawn lines in between, and raw bytes over the whole machine state as a
// damaged snapshot would leave it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "novadeck/nd_internal.h"
#include "novadeck/nd_machine.h"

namespace storm {

// Six bytes an operation: kind, three address bytes, two value bytes.
inline void ports(const uint8_t* data, size_t n)
{
    static const uint32_t kBases[4] = {0xC00000, 0xA10000, 0xA00000, 0xFF0000};
    for (size_t i = 0; i + 6 <= n; i += 6) {
        const unsigned kind = data[i];
        const uint32_t low = static_cast<uint32_t>(data[i + 1]) << 16 | data[i + 2] << 8 | data[i + 3];
        const unsigned value = static_cast<unsigned>(data[i + 4] << 8 | data[i + 5]);
        // Mostly the I/O areas; sometimes any 32-bit address.
        const uint32_t address = (kind & 0x10) ? low | static_cast<uint32_t>(data[i + 4]) << 24
                                               : kBases[kind >> 2 & 3] + (low & 0x3F) + (kind & 0x20 ? 0x11100 : 0);
        nd_snd_live = kind >> 6 & 1;
        switch (kind & 3) {
        case 0: nd_bus.read8(address); break;
        case 1: nd_bus.read16(address); break;
        case 2: nd_bus.write8(address, value); break;
        default: nd_bus.write16(address, value); break;
        }
        if ((kind & 0xC0) == 0xC0) nd::draw_line(value % kNdHeight, value & 0x100);
    }
    nd_snd_live = 0;
}

// The bytes over the machine record (whatever fits), then every line drawn.
inline void state(const uint8_t* data, size_t n)
{
    std::memcpy(&nd_machine, data, n < sizeof nd_machine ? n : sizeof nd_machine);
    for (int line = 0; line < kNdHeight; ++line) nd::draw_line(line, line & 1);
}

}  // namespace storm

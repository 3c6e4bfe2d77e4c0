// One row of the ROM set table generated from romset.txt.
#pragma once

#include <cstdint>

struct RomRow {
    const char* role;  // what the file holds, for reports while no name is configured
    uint32_t size;
    const char* name;  // empty while not configured
    uint32_t crc;
};

// Members of a zip archive held in memory, found by base name and size. The archive is outside
// input: every offset and length in it is checked against the buffer before use.
#pragma once

#include <cstdint>

struct ZipWant {
    const char* name;  // base name to match, case-insensitively; null or empty never matches
    uint32_t size;     // the member's uncompressed size must equal this
    uint8_t* data;     // null until filled with a malloc'd buffer of size bytes
};

// Walks the central directory once; each entry fills every row still empty whose name and size it
// matches (stored or deflated members only). Returns 0, or -1 when a buffer could not be allocated,
// in which case the walk stopped there.
int zip_collect(const uint8_t* zip, uint64_t size, ZipWant* rows, int count);

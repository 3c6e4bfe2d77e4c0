// Constant tables of the Layer III decoder: Huffman code tables and the synthesis window.
#pragma once

#include <cstdint>

struct Mp3HuffTable {
    const uint16_t* codes;  // code word of each (x, y) pair, x major
    const uint8_t* lengths; // its length in bits, 0 where the table has no entry
    uint8_t size;           // x and y both run 0..size-1
    uint8_t linbits;        // extra bits that follow a value of 15
};

// Big-value tables 0..31; tables 0, 4 and 14 have no codes (size 0).
extern const Mp3HuffTable mp3_huff_tables[32];

// The two tables for quadruples (v, w, x, y), indexed by v*8 + w*4 + x*2 + y.
extern const uint16_t mp3_quad_codes[2][16];
extern const uint8_t mp3_quad_lengths[2][16];

// Synthesis window D[i] in units of 2^-16.
extern const int32_t mp3_synth_window[512];

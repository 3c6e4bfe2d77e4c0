// Raw DEFLATE (RFC 1951) decoding and the zip/zlib CRC-32, for zip archive members and PNG data.
#pragma once

#include <cstddef>
#include <cstdint>

// Inflates the raw DEFLATE stream at source (*sourcelen bytes) into dest (room for *destlen bytes).
// A null dest decodes without storing, to learn the output size. On return *destlen holds the bytes
// written and *sourcelen the bytes consumed. Result: 0 a complete stream was inflated; 1 the input
// ended before the stream did; 2 the output space ran out first; negative: the stream is invalid
// (-1 bad block type, -2 stored length mismatch, -3..-9 bad dynamic code description,
// -10 bad literal/length or distance code, -11 distance too far back).
int puff(unsigned char* dest, unsigned long* destlen, const unsigned char* source, unsigned long* sourcelen);

// Reflected CRC-32 with polynomial 0xEDB88320, start 0xFFFFFFFF and the result inverted; 0 for n = 0.
uint32_t crc32_buf(const uint8_t* data, size_t n);

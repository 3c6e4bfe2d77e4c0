// The built-in 5x7 upper-case font: the launcher's text where the arcade's tiles are missing, and the
// host's pause mark.
#pragma once

#include <array>
#include <cstdint>

// Each entry: a character code and seven row bytes, bit 4 the leftmost pixel.
constexpr int kLcBuiltinGlyphs = 64;
extern const std::array<std::array<uint8_t, 8>, kLcBuiltinGlyphs> lf_glyphs;

// The entry of a code; the '?' entry for a code the font lacks.
const uint8_t* lf_glyph(int code);

// The board's one memory block and the offsets of its regions. 68000 data in the block is big-endian.
#pragma once

#include <cstdint>

namespace mem {
constexpr uint32_t kBlockSize     = 0x25E808;
constexpr uint32_t kMainProgram   = 0x000000;  // 0x40000, main 0x000000-0x03FFFF
constexpr uint32_t kMainRomRest   = 0x040000;  // 0x20000, main 0x040000-0x05FFFF
constexpr uint32_t kSubProgram    = 0x060000;  // 0x40000, sub 0x000000-0x03FFFF
constexpr uint32_t kSubRomRest    = 0x0A0000;  // 0x20000, sub 0x040000-0x05FFFF
constexpr uint32_t kTileGfx       = 0x0C0000;  // 0x18000, three bit planes of 0x8000
constexpr uint32_t kSpriteGfx     = 0x0D8000;  // 0x100000
constexpr uint32_t kRoadGfx       = 0x1D8000;  // 0x10000
constexpr uint32_t kSoundProgram  = 0x1E8000;  // 0x10000, Z80 0x0000-0xEFFF
constexpr uint32_t kPcmSamples    = 0x1F8000;  // 0x40000, four banks of 0x10000
constexpr uint32_t kMainRam       = 0x238000;  // 0x8000, main 0x060000-0x07FFFF (non-volatile)
constexpr uint32_t kSubRam        = 0x240000;  // 0x8000, sub 0x060000-0x07FFFF
constexpr uint32_t kRoadRamSub    = 0x248000;  // 0x1000, the half the sub CPU uses
constexpr uint32_t kRoadRamVideo  = 0x249000;  // 0x1000, the half the road renderer reads
constexpr uint32_t kTileRam       = 0x24A000;  // 0x10000, main 0x100000-0x10FFFF
constexpr uint32_t kTextRam       = 0x25A000;  // 0x1000, main 0x110000-0x110FFF
constexpr uint32_t kPaletteRam    = 0x25B000;  // 0x2000, main 0x120000-0x121FFF
constexpr uint32_t kSpriteRam     = 0x25D000;  // 0x1000, main 0x130000-0x130FFF
constexpr uint32_t kZ80Ram        = 0x25E000;  // 0x800, Z80 0xF800-0xFFFF
constexpr uint32_t kRoadControl   = 0x25E800;  // int32, host byte order, 0..3
constexpr uint32_t kOutLatch0     = 0x25E804;  // last byte written to I/O 0x0000
constexpr uint32_t kOutLatch20    = 0x25E805;  // last byte written to I/O 0x0020
}  // namespace mem

// The block; null until the first ROM set load allocates it. Never freed or moved.
extern uint8_t* M;

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2); }
inline void put_be16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

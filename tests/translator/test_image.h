// Program images for translator tests: zero words but for the opcodes and control-flow operands put in.
#pragma once

#include <cstdint>
#include <vector>

struct TestImage {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x2000, 0);

    void word(uint32_t a, uint16_t w)
    {
        bytes[a] = static_cast<uint8_t>(w >> 8);
        bytes[a + 1] = static_cast<uint8_t>(w);
    }
    // A word-displacement branch, call or DBcc at a to target.
    void branch_w(uint32_t a, uint16_t opcode, uint32_t target)
    {
        word(a, opcode);
        word(a + 2, static_cast<uint16_t>(target - (a + 2)));
    }
    void jmp_l(uint32_t a, uint32_t target)
    {
        word(a, 0x4EF9);
        word(a + 2, static_cast<uint16_t>(target >> 16));
        word(a + 4, static_cast<uint16_t>(target));
    }
};

// The main program's exception-handling code at 0x400-0x6CC and its routine at 0x1000, rebuilt from
// their opcode words and control-flow targets alone.
TestImage skeleton_image();

// The entries of the routines the skeleton holds.
extern const std::vector<uint32_t> kSkeletonEntries;

// What the 68000 core does with each opcode word, for build-time tools that emit calls to its
// handlers: the handler's name, the instruction's length (on the 68000 it follows from the opcode
// word alone) and the base cycle count the caller charges after the handler.
#pragma once

#include <cstdint>

struct M68kOpInfo {
    const char* handler;  // "m68k_op_..." as declared in m68kops.h
    uint8_t length;       // bytes, opcode word included
    uint8_t cycles;       // base 68000 cycles (the core's m68ki_cycles[0] entry)
    bool illegal;         // runs the illegal-instruction, line A or line F exception
};

// Returns 1 and fills *out for opcode 0..0xFFFF; returns 0 otherwise.
int m68k_opinfo_lookup(uint32_t opcode, M68kOpInfo* out);

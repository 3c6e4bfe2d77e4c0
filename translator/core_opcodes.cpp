/*
 * Maps an opcode word to the core's handler, length and cycles; unknown or illegal words get a
 * null handler.
 */
#include "translator.h"

#include "m68k_opinfo.h"

OpcodeFacts tr_core_opcode(uint16_t opcode)
{
    M68kOpInfo info;
    if (!m68k_opinfo_lookup(opcode, &info) || info.illegal)
        return OpcodeFacts{nullptr, 2, 0};
    return OpcodeFacts{info.handler, info.length, info.cycles};
}

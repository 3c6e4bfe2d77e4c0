// The build-time translation step: forms the routines of a 68000 program image from its entry set and
// writes them, with the routine tables, as C++ source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the 68000 core says of one opcode word.
struct OpcodeFacts {
    const char* handler;  // handler function name; null when the opcode is no instruction
    int length;           // instruction length in bytes
    int cycles;           // base cycle charge
};
typedef OpcodeFacts (*OpcodeLookup)(uint16_t opcode);

// The facts of our 68000 core: its handler names, lengths and base charges. Opcodes that only raise the
// illegal-instruction or line A/F exceptions count as no instruction.
OpcodeFacts tr_core_opcode(uint16_t opcode);

// How control leaves an instruction, as read from the image alone.
enum class Flow : uint8_t {
    Plain,          // continues at the next instruction
    Branch,         // Bcc, DBcc: target or next
    Jump,           // BRA, JMP (xxx).L: target
    Call,           // BSR, JSR (xxx).L: target, then next
    Return,         // RTS, RTE, RTR
    DynamicJump,    // JMP (An), JMP d8(An,Xn)
    DynamicCall,    // JSR (An), JSR d8(An,Xn), then next
    ExceptionSite,  // may leave for an exception handler (or let an interrupt in), then next
};

// What an instruction does within the routine that holds it. A side (target or next) that reaches
// another routine's entry leaves the routine there by a nested jump.
enum class Kind : uint8_t {
    Plain,
    Jump,
    Branch,
    StaticCall,
    InlineCall,     // a call of a one-RTS routine whose RTS the caller holds
    Return,
    DynamicJump,
    DynamicCall,
    ExceptionSite,
};

struct HeldInsn {
    uint32_t address;
    uint16_t opcode;
    uint8_t length;
    uint8_t cycles;
    const char* handler;
    Flow flow;
    Kind kind;
    uint32_t target;        // branch, jump or call target
    bool target_nested;     // the target side is a nested jump into another routine's entry
    bool next_nested;       // the fall-through side is a nested jump into another routine's entry
    uint32_t inline_rts;    // for an inline call: the address of the RTS held inline
    const char* rts_handler;  // and that RTS's handler and charge
    uint8_t rts_cycles;
    std::string hook;         // native code spliced in at the start of the step, or empty
    bool hook_replaces_step;  // the hook does the instruction's work and charge itself
};

struct Routine {
    uint32_t entry;
    std::vector<HeldInsn> insns;   // ascending address order
    bool hooked;
};

// Native code spliced into a routine at one of its instructions. A hook runs however the instruction is
// reached; a replacing hook stands in for the handler call and the cycle charge, and finds PC and IR set
// as a handler would.
struct HookSite {
    uint32_t routine;
    uint32_t address;
    bool replaces_step;
    std::string function;
};

struct ProgramInput {
    char prefix;                         // 'M' or 'S'
    const uint8_t* image;                // the program's 68000 address space from 0
    uint32_t image_size;
    std::vector<uint32_t> entries;
    std::vector<std::pair<uint32_t, uint32_t>> inline_holdings;  // (routine entry, entry held inline)
    std::vector<uint32_t> hooked;        // entries of routines emitted last
    std::vector<HookSite> hooks;
};

struct Program {
    char prefix;
    std::vector<Routine> routines;       // ascending entry order
    std::vector<uint32_t> emission;      // entries in emission order, hooked ones excluded
};

// Forms every routine. On a form the routine format does not classify, or an entry set that does not fit
// the image, returns false with the reason in error.
bool tr_form_program(const ProgramInput* in, OpcodeLookup lookup, Program* out, std::string* error);

// Entries of a program found from its exception vectors and the targets of its calls, as far as its
// flow can be followed from them (computed transfers are not followed). For test programs without a
// catalogue.
bool tr_find_entries(const ProgramInput* in, OpcodeLookup lookup, std::vector<uint32_t>* entries,
                     std::string* error);

// The slot owners: for each even address below 0x40000, the index into routines, or -1.
std::vector<int> tr_owner_table(const Program* program);

// Routines the given routine calls or nest-jumps into, in order of their first site.
std::vector<uint32_t> tr_callees(const Routine* routine);

// C++ source: every routine of each program in emission order (hooked ones last), then both tables.
std::string tr_emit_source(const Program* main_program, const Program* sub_program);

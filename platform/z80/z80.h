// Our Z80 core: an interpreter that runs one instruction per z80_step, with every documented and
// undocumented instruction, the undocumented flag bits 3 and 5 (MEMPTR and Q included) and exact
// instruction timing in clock cycles.
//
// The system owns the state record and supplies four bus callbacks in it. Memory callbacks receive the
// record's user pointer; port callbacks receive the record itself, so a port handler can look at the
// registers (the program counter already points past the instruction's operands while it runs). Ports
// are given as the full 16-bit address the Z80 puts on the bus (for IN A,(n): A in the high byte).
//
// The system may also map pages of memory (kZ80PageSize bytes each) for reads, writes or both: an access
// in a mapped page goes straight to the page's bytes instead of through the callback. Map only memory
// whose callback would do just that.
//
// Interrupt requests are latched: z80_gen_int and z80_gen_nmi record a request that stays pending until
// the core accepts it at an instruction boundary (a maskable request waits while interrupts are
// disabled and during the instruction after EI). Accepting a request clears it; a second request before
// acceptance is merged into the first (for the maskable one, the newest data byte counts).
#pragma once

#include <cstdint>

struct Z80;

constexpr int kZ80PageBits = 10;
constexpr int kZ80PageSize = 1 << kZ80PageBits;
constexpr int kZ80Pages = 0x10000 >> kZ80PageBits;

typedef uint8_t (*z80_read_fn)(void* user, uint16_t address);
typedef void (*z80_write_fn)(void* user, uint16_t address, uint8_t value);
typedef uint8_t (*z80_in_fn)(Z80* z, uint16_t port);
typedef void (*z80_out_fn)(Z80* z, uint16_t port, uint8_t value);

// A register pair; the byte view assumes a little-endian host (x86-64, also under Windows).
union Z80Pair {
    uint16_t w;
    struct {
        uint8_t l, h;
    } b;
};

struct Z80 {
    z80_read_fn read;
    z80_write_fn write;
    z80_in_fn in;
    z80_out_fn out;
    void* user;
    uint32_t cycles;  // clock cycles executed, wrapping at 32 bits
    uint16_t pc;
    Z80Pair sp, af, bc, de, hl, ix, iy;
    Z80Pair af2, bc2, de2, hl2;  // the alternate set
    Z80Pair wz;                  // MEMPTR, the internal address latch
    uint8_t i, r;                // r: the low 7 bits count opcode fetches, bit 7 only changes by LD R,A
    uint8_t iff1, iff2, im;
    uint8_t q;            // the flags the last instruction wrote, 0 when it wrote none (seen by SCF/CCF)
    uint8_t halted;       // HALT executed: steps run as 4-cycle internal NOPs until an interrupt
    uint8_t int_blocked;  // set for one step after EI: the maskable interrupt is not taken there
    uint8_t nmi_pending;
    uint8_t int_pending;
    uint8_t int_data;
    const uint8_t* read_page[kZ80Pages];  // null: the page is read through the callback
    uint8_t* write_page[kZ80Pages];       // null: the page is written through the callback
};

// Power-on state: registers reset (AF and SP 0xFFFF, the rest 0, IM 0, interrupts disabled), no
// pending request, and the callbacks, pages, user pointer and cycle count cleared: install callbacks
// (and pages) after.
void z80_init(Z80* z);

// Executes one instruction, or accepts one pending interrupt, or spends one halted cycle (4 clocks),
// and adds the clock cycles to z->cycles.
void z80_step(Z80* z);

// Takes steps until at least `cycles` clock cycles have passed since the call; z->cycles is brought up
// to date after each step, so a callback sees the count at the start of its instruction.
void z80_run(Z80* z, uint32_t cycles);

// Requests the maskable interrupt. In IM 0 the data byte is executed as an instruction (0xFF is RST 38h;
// operand bytes, if any, come from memory at PC), IM 1 calls 0x0038, IM 2 calls through the vector at
// (I << 8) | data.
void z80_gen_int(Z80* z, uint8_t data);

// Requests the non-maskable interrupt (a call to 0x0066).
void z80_gen_nmi(Z80* z);

// Z80 interpreter. One switch per opcode page; instructions with the DD and FD prefixes share the
// unprefixed page through a template parameter that selects HL, IX or IY. Flags come from lookup
// tables. Timing is counted per instruction in clock cycles (T-states), wait states excluded.
#include "z80.h"

#include <array>
#include <cstring>

// Every register pair's .b.h and .b.l views stand for the high and low halves of its .w. That
// holds only when the low byte comes first in memory. A and F below depend on it, as do all the
// 8-bit register accesses.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Z80Pair's byte view needs a little-endian host");

namespace {

// Bit positions in F. XF and YF are the undocumented copies of bits 3 and 5, and VF is PF under
// its overflow name.
constexpr uint8_t CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20, ZF = 0x40, SF = 0x80;
constexpr uint8_t VF = PF;
constexpr uint8_t XYF = XF | YF;

// Tables built once at compile time: the first four are indexed by a result byte, the two q tables
// by an opcode.
struct FlagTables {
    std::array<uint8_t, 256> sz;      // S, Z and the copies of bits 5 and 3
    std::array<uint8_t, 256> szp;     // the same with parity
    std::array<uint8_t, 256> inc;     // INC r result flags without C
    std::array<uint8_t, 256> dec;     // DEC r result flags without C
    // z->q is set after each instruction to F masked by these tables, so it equals F when the
    // instruction wrote the flags and is 0 otherwise; SCF and CCF read it.
    std::array<uint8_t, 256> main_q;  // 0xFF where an unprefixed opcode writes the flags
    std::array<uint8_t, 256> ed_q;    // 0xFF where an ED opcode writes the flags
};

// The mask keeps bits 7, 6 and 2..0, so only 11xxx110 matches: 0xFE & 0xC7 = 0xC6, the eight
// ALU-immediate opcodes.
constexpr bool is_alu_immediate(int op) { return (op & 0xC7) == 0xC6; }

// Worked entries: v = 0x80 has one set bit, so szp[0x80] = SF with no PF. inc[0x80] adds VF,
// because 0x7F + 1 overflowed, and HF, because the low nibble wrapped to 0. dec[0x7F] adds NF, VF
// and HF.
constexpr FlagTables make_tables() {
    FlagTables t{};
    for (int v = 0; v < 256; v++) {
        uint8_t f = static_cast<uint8_t>((v & (SF | XYF)) | (v == 0 ? ZF : 0));
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (v >> b) & 1;
        t.sz[v] = f;
        t.szp[v] = static_cast<uint8_t>(f | ((bits & 1) ? 0 : PF));
        // inc and dec are indexed by the result, not the operand, so a zero low nibble after INC,
        // or 0x0F after DEC, means a carry or borrow crossed bit 4.
        t.inc[v] = static_cast<uint8_t>(f | (v == 0x80 ? VF : 0) | ((v & 0x0F) == 0 ? HF : 0));
        t.dec[v] = static_cast<uint8_t>(f | NF | (v == 0x7F ? VF : 0) | ((v & 0x0F) == 0x0F ? HF : 0));
    }
    for (int op = 0; op < 256; op++) {
        // Unprefixed flag writers: 0x80-0xBF ALU on registers, the ALU immediates, and INC, DEC
        // and the accumulator rotates, DAA, CPL, SCF and CCF in the 0x00-0x3F block. ADD HL,rr,
        // low nibble 9, also writes them.
        bool w = (op >= 0x80 && op <= 0xBF) || is_alu_immediate(op) ||
                 (op < 0x40 && ((op & 7) == 4 || (op & 7) == 5 || (op & 7) == 7)) ||  // INC, DEC, rotates, DAA..CCF
                 (op < 0x40 && (op & 0x0F) == 0x09);                                  // ADD HL,rr
        t.main_q[op] = w ? 0xFF : 0;
        // ED flag writers: IN r,(C), ADC/SBC HL and every NEG code in 0x40-0x7F. Also LD A,I, LD
        // A,R, RRD and RLD, and the block group LDI/CPI/INI/OUTI with their D and repeat forms,
        // whose low three bits are 0..3.
        bool e = (op >= 0x40 && op <= 0x7F && ((op & 7) == 0 || (op & 7) == 2 || (op & 7) == 4)) ||  // IN, ADC/SBC, NEG
                 op == 0x57 || op == 0x5F || op == 0x67 || op == 0x6F ||                             // LD A,I/R, RRD, RLD
                 (op >= 0xA0 && op <= 0xBB && (op & 7) <= 3);  // block group
        t.ed_q[op] = e ? 0xFF : 0;
    }
    return t;
}

// Being constexpr, kT holds no run-time state to initialise.
constexpr FlagTables kT = make_tables();

// ---- bus ----

inline uint8_t rd(Z80* z, uint16_t a) {
    // A non-null page entry maps that address range straight to host memory. A null entry sends
    // the access through the read callback, with the user pointer.
    const uint8_t* page = z->read_page[a >> kZ80PageBits];
    return page ? page[a & (kZ80PageSize - 1)] : z->read(z->user, a);
}
inline void wr(Z80* z, uint16_t a, uint8_t v) {
    uint8_t* page = z->write_page[a >> kZ80PageBits];
    if (page)
        page[a & (kZ80PageSize - 1)] = v;
    else
        z->write(z->user, a, v);
}
// Little-endian read, low byte first. The uint16_t cast wraps the second address, so a = 0xFFFF
// takes its high byte from 0x0000.
inline uint16_t rd16(Z80* z, uint16_t a) {
    uint8_t lo = rd(z, a);
    return static_cast<uint16_t>(lo | (rd(z, static_cast<uint16_t>(a + 1)) << 8));
}
// Low byte is written first; the second address wraps at 0xFFFF like rd16's.
inline void wr16(Z80* z, uint16_t a, uint16_t v) {
    wr(z, a, static_cast<uint8_t>(v));
    wr(z, static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
}
// R counts in its low seven bits only and keeps bit 7, which only LD R,A sets: 0x7F becomes 0x00
// and 0xFF becomes 0x80.
inline void bump_r(Z80* z) { z->r = static_cast<uint8_t>((z->r & 0x80) | ((z->r + 1) & 0x7F)); }
// An opcode fetch (M1 cycle): the refresh counter advances.
inline uint8_t fetch_op(Z80* z) {
    bump_r(z);
    return rd(z, z->pc++);
}
// Operand bytes are not M1 cycles, so R is left alone.
inline uint8_t fetch8(Z80* z) { return rd(z, z->pc++); }
inline uint16_t fetch16(Z80* z) {
    uint16_t v = rd16(z, z->pc);
    z->pc = static_cast<uint16_t>(z->pc + 2);
    return v;
}
// The high byte goes to SP-1 and the low byte to SP-2, leaving the pair little-endian at the new
// SP for pop's rd16.
inline __attribute__((always_inline)) void push(Z80* z, uint16_t v) {
    z->sp.w = static_cast<uint16_t>(z->sp.w - 1);
    wr(z, z->sp.w, static_cast<uint8_t>(v >> 8));
    z->sp.w = static_cast<uint16_t>(z->sp.w - 1);
    wr(z, z->sp.w, static_cast<uint8_t>(v));
}
inline uint16_t pop(Z80* z) {
    uint16_t v = rd16(z, z->sp.w);
    z->sp.w = static_cast<uint16_t>(z->sp.w + 2);
    return v;
}

// ---- arithmetic ----

#define A (z->af.b.h)
#define F (z->af.b.l)

// r holds the 9-bit sum: bit 8 is the carry, and (a ^ v ^ r) & HF is the carry into bit 4.
// Overflow is bit 7 of both operands differing from the result, moved down to bit 2. Example: 0x7F
// + 0x01 = 0x80 gives S, H and V, without Z or C.
inline void add8(Z80* z, uint8_t v, unsigned carry) {
    unsigned a = A, r = a + v + carry;
    F = static_cast<uint8_t>(kT.sz[r & 0xFF] | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) | (((a ^ r) & (v ^ r) & 0x80) >> 5));
    A = static_cast<uint8_t>(r);
}
// An unsigned difference below zero wraps to a large value, so bit 8 of r is the borrow: 0x00 -
// 0x01 gives r = 0xFFFFFFFF and CF. Overflow needs the operands' signs to differ and the result's
// sign to differ from A's.
inline unsigned sub_flags(Z80* z, uint8_t v, unsigned carry, uint8_t* flags) {
    unsigned a = A, r = a - v - carry;
    *flags = static_cast<uint8_t>(kT.sz[r & 0xFF] | NF | ((r >> 8) & CF) | ((a ^ v ^ r) & HF) | (((a ^ v) & (a ^ r) & 0x80) >> 5));
    return r;
}
inline void sub8(Z80* z, uint8_t v, unsigned carry) {
    uint8_t f;
    A = static_cast<uint8_t>(sub_flags(z, v, carry, &f));
    F = f;
}
// CP leaves A unchanged and takes bits 5 and 3 from the operand rather than from the difference.
inline void cp8(Z80* z, uint8_t v) {
    uint8_t f;
    sub_flags(z, v, 0, &f);
    F = static_cast<uint8_t>((f & ~XYF) | (v & XYF));
}
// AND always sets H; XOR and OR clear H, N and C because szp has none of those bits.
inline void and8(Z80* z, uint8_t v) { A &= v; F = kT.szp[A] | HF; }
inline void xor8(Z80* z, uint8_t v) { A ^= v; F = kT.szp[A]; }
inline void or8(Z80* z, uint8_t v) { A |= v; F = kT.szp[A]; }
// INC and DEC keep the carry, and take every other flag from the table entry of the result.
inline uint8_t inc8(Z80* z, uint8_t v) {
    v = static_cast<uint8_t>(v + 1);
    F = static_cast<uint8_t>((F & CF) | kT.inc[v]);
    return v;
}
inline uint8_t dec8(Z80* z, uint8_t v) {
    v = static_cast<uint8_t>(v - 1);
    F = static_cast<uint8_t>((F & CF) | kT.dec[v]);
    return v;
}
// The eight ALU operations in opcode order: ADD ADC SUB SBC AND XOR OR CP.
inline void alu(Z80* z, int kind, uint8_t v) {
    switch (kind) {
    case 0: add8(z, v, 0); break;
    case 1: add8(z, v, F & CF); break;
    case 2: sub8(z, v, 0); break;
    case 3: sub8(z, v, F & CF); break;
    case 4: and8(z, v); break;
    case 5: xor8(z, v); break;
    case 6: or8(z, v); break;
    default: cp8(z, v); break;
    }
}
// Keeps S, Z and P. HF is the carry out of bit 11: bit 12 of a ^ b ^ r shifted down 8. Bits 5 and
// 3 come from the result's high byte. Example: 0x0FFF + 0x0001 = 0x1000 sets HF. MEMPTR becomes
// the first operand plus 1.
inline uint16_t add16(Z80* z, uint16_t a, uint16_t b) {
    unsigned r = static_cast<unsigned>(a) + b;
    z->wz.w = static_cast<uint16_t>(a + 1);
    F = static_cast<uint8_t>((F & (SF | ZF | PF)) | ((r >> 16) & CF) | (((a ^ b ^ r) >> 8) & HF) | ((r >> 8) & XYF));
    return static_cast<uint16_t>(r);
}
// Unlike add16, Z covers all 16 bits of the result while S and bits 5 and 3 come from its high
// byte. Overflow is bit 15, shifted down 13 to bit 2.
inline void adc16(Z80* z, uint16_t b) {
    unsigned a = z->hl.w, r = a + b + (F & CF);
    z->wz.w = static_cast<uint16_t>(a + 1);
    F = static_cast<uint8_t>(((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | ((r >> 16) & CF) |
                             (((a ^ b ^ r) >> 8) & HF) | (((a ^ r) & (b ^ r) & 0x8000) >> 13));
    z->hl.w = static_cast<uint16_t>(r);
}
inline void sbc16(Z80* z, uint16_t b) {
    unsigned a = z->hl.w, r = a - b - (F & CF);
    z->wz.w = static_cast<uint16_t>(a + 1);
    F = static_cast<uint8_t>(NF | ((r >> 8) & (SF | XYF)) | ((r & 0xFFFF) ? 0 : ZF) | ((r >> 16) & CF) |
                             (((a ^ b ^ r) >> 8) & HF) | (((a ^ b) & (a ^ r) & 0x8000) >> 13));
    z->hl.w = static_cast<uint16_t>(r);
}
// The correction adds 0x06 for a bad low digit and 0x60 for a bad high digit or earlier carry.
// Example: 0x15 + 0x27 leaves 0x3C with N, H and C clear; the low nibble C exceeds 9, so 0x06 is
// added, giving 0x42 with HF.
inline void daa(Z80* z) {
    uint8_t a = A, f = F, corr = 0, carry = f & CF;
    if ((f & HF) || (a & 0x0F) > 9) corr |= 0x06;
    if (carry || a > 0x99) {
        corr |= 0x60;
        carry = CF;
    }
    uint8_t h;
    if (f & NF) {
        // After a subtraction, H survives only when it was set and the low nibble is below 6.
        h = ((f & HF) && (a & 0x0F) < 6) ? HF : 0;
        A = static_cast<uint8_t>(a - corr);
    } else {
        h = (a & 0x0F) > 9 ? HF : 0;
        A = static_cast<uint8_t>(a + corr);
    }
    F = static_cast<uint8_t>(kT.szp[A] | h | carry | (f & NF));
}
// The CB-page shifts and rotates in opcode order: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t rot(Z80* z, int kind, uint8_t v) {
    unsigned r, c;
    switch (kind) {
    case 0: c = v >> 7; r = (v << 1) | c; break;
    case 1: c = v & 1; r = (v >> 1) | (c << 7); break;
    case 2: c = v >> 7; r = (v << 1) | (F & CF); break;
    case 3: c = v & 1; r = (v >> 1) | ((F & CF) << 7); break;
    case 4: c = v >> 7; r = v << 1; break;
    case 5: c = v & 1; r = (v >> 1) | (v & 0x80); break;
    case 6: c = v >> 7; r = (v << 1) | 1; break;
    default: c = v & 1; r = v >> 1; break;
    }
    uint8_t res = static_cast<uint8_t>(r);
    F = static_cast<uint8_t>(kT.szp[res] | c);
    return res;
}
// BIT n: bits 5 and 3 come from `xy`, the operand for registers and MEMPTR's high byte for memory.
inline void bit(Z80* z, int n, uint8_t v, uint8_t xy) {
    // m is nonzero only when the tested bit is set, and S can come only from bit 7. A clear bit
    // sets both Z and P.
    uint8_t m = static_cast<uint8_t>(v & (1u << n));
    F = static_cast<uint8_t>((F & CF) | HF | (xy & XYF) | (m ? (m & SF) : (ZF | PF)));
}
// cc follows the opcode order NZ Z NC C PO PE P M: cc >> 1 picks the flag, and an odd cc wants it
// set. Example: cc = 5 (PE) is true when PF is set. JR cc passes only 0..3.
inline bool cond(Z80* z, int cc) {
    static constexpr uint8_t kMask[4] = {ZF, CF, PF, SF};
    bool set = (F & kMask[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
}

// Register by its 3-bit code (6, the memory operand, is handled by the callers).
inline uint8_t& reg8(Z80* z, int r) {
    switch (r) {
    case 0: return z->bc.b.h;
    case 1: return z->bc.b.l;
    case 2: return z->de.b.h;
    case 3: return z->de.b.l;
    case 4: return z->hl.b.h;
    case 5: return z->hl.b.l;
    default: return z->af.b.h;
    }
}

// ---- CB page ----

unsigned exec_cb(Z80* z) {
    uint8_t op = fetch_op(z);
    int r = op & 7, y = (op >> 3) & 7;
    if (r == 6) {
        uint16_t a = z->hl.w;
        uint8_t v = rd(z, a);
        switch (op >> 6) {
        case 0: wr(z, a, rot(z, y, v)); z->q = F; return 15;
        // BIT on (HL) has no operand address of its own to show, so bits 5 and 3 come from
        // MEMPTR's high byte.
        case 1: bit(z, y, v, z->wz.b.h); z->q = F; return 12;
        case 2: wr(z, a, static_cast<uint8_t>(v & ~(1u << y))); z->q = 0; return 15;
        default: wr(z, a, static_cast<uint8_t>(v | (1u << y))); z->q = 0; return 15;
        }
    }
    uint8_t& reg = reg8(z, r);
    switch (op >> 6) {
    case 0: reg = rot(z, y, reg); z->q = F; break;
    case 1: bit(z, y, reg, reg); z->q = F; break;
    case 2: reg = static_cast<uint8_t>(reg & ~(1u << y)); z->q = 0; break;
    default: reg = static_cast<uint8_t>(reg | (1u << y)); z->q = 0; break;
    }
    return 8;
}

// DD CB d op / FD CB d op: the operation on (IX+d) or (IY+d); except for BIT, the result is also copied
// into the register of the opcode's low three bits unless they name the memory operand. Returns the
// whole instruction's cycles, the prefix included.
unsigned exec_xycb(Z80* z, uint16_t base) {
    // The displacement and operation bytes are read with fetch8, so unlike exec_cb this page does
    // not advance R a second time. MEMPTR becomes the operand address, which BIT then shows in
    // bits 5 and 3.
    int8_t d = static_cast<int8_t>(fetch8(z));
    uint8_t op = fetch8(z);
    uint16_t a = static_cast<uint16_t>(base + d);
    z->wz.w = a;
    uint8_t v = rd(z, a);
    int r = op & 7, y = (op >> 3) & 7;
    switch (op >> 6) {
    case 0: v = rot(z, y, v); z->q = F; break;
    case 1: bit(z, y, v, z->wz.b.h); z->q = F; return 20;
    case 2: v = static_cast<uint8_t>(v & ~(1u << y)); z->q = 0; break;
    default: v = static_cast<uint8_t>(v | (1u << y)); z->q = 0; break;
    }
    wr(z, a, v);
    if (r != 6) reg8(z, r) = v;
    return 23;
}

// ---- ED page ----

inline uint8_t parity_flag(uint8_t v) { return kT.szp[v] & PF; }

// Flags after INI/IND/OUTI/OUTD and the repeated forms. `k` is the transferred byte plus the low byte
// the hardware adds to it (C +/- 1 for input, L after the step for output).
void io_block_flags(Z80* z, uint8_t value, unsigned k, bool repeat) {
    uint8_t b = z->bc.b.h;
    // N copies bit 7 of the transferred byte: value >> 6 moves bit 7 to bit 1.
    uint8_t f = static_cast<uint8_t>(kT.sz[b] | ((value >> 6) & NF));
    // P starts as the parity of k's low three bits XOR B, where B has already been decremented.
    uint8_t p = parity_flag(static_cast<uint8_t>((k & 7) ^ b));
    // k above 255 means the byte plus the added low byte carried out of 8 bits, and that sets both
    // H and C.
    if (k > 255) f |= HF | CF;
    if (repeat) {
        // The repeat cycle runs B through the ALU once more and leaves PC's high byte in bits 5 and 3.
        f = static_cast<uint8_t>((f & ~(XYF | HF)) | ((z->pc >> 8) & XYF));
        if (k > 255) {
            if (value & 0x80) {
                // When the carry case repeats, P and H are further adjusted from B - 1 or B + 1,
                // chosen by the byte's bit 7; otherwise only B's own low bits adjust P.
                p ^= parity_flag(static_cast<uint8_t>((b - 1) & 7)) ^ PF;
                if ((b & 0x0F) == 0x00) f |= HF;
            } else {
                p ^= parity_flag(static_cast<uint8_t>((b + 1) & 7)) ^ PF;
                if ((b & 0x0F) == 0x0F) f |= HF;
            }
        } else {
            p ^= parity_flag(static_cast<uint8_t>(b & 7)) ^ PF;
        }
    }
    F = static_cast<uint8_t>(f | p);
}

// One step of LDI/LDD (dir +1/-1); returns whether BC is still nonzero.
inline bool ld_block(Z80* z, int dir) {
    // One byte moves from (HL) to (DE) and both pointers step by dir. BC counts down through 0: a
    // BC of 0 at the start becomes 0xFFFF, so the repeated form makes 65536 transfers.
    uint8_t v = rd(z, z->hl.w);
    wr(z, z->de.w, v);
    z->hl.w = static_cast<uint16_t>(z->hl.w + dir);
    z->de.w = static_cast<uint16_t>(z->de.w + dir);
    z->bc.w = static_cast<uint16_t>(z->bc.w - 1);
    unsigned n = static_cast<unsigned>(A) + v;
    // Bits 5 and 3 come from A + byte, with bit 1 of the sum moved up to bit 5. Example: A = 0x01
    // and byte 0x01 give n = 2, so YF is set and XF clear. PF means BC is still nonzero.
    F = static_cast<uint8_t>((F & (SF | ZF | CF)) | (z->bc.w ? PF : 0) | (n & XF) | ((n & 0x02) << 4));
    return z->bc.w != 0;
}
// One step of CPI/CPD; returns whether the repeated form goes on (BC nonzero and no match).
inline bool cp_block(Z80* z, int dir) {
    uint8_t v = rd(z, z->hl.w);
    unsigned r = static_cast<unsigned>(A) - v;
    z->hl.w = static_cast<uint16_t>(z->hl.w + dir);
    z->wz.w = static_cast<uint16_t>(z->wz.w + dir);
    z->bc.w = static_cast<uint16_t>(z->bc.w - 1);
    uint8_t h = (A ^ v ^ r) & HF;
    // Bits 5 and 3 come from the difference less the half-borrow. S and Z come from the plain
    // difference, and C is kept.
    unsigned n = (r - (h ? 1 : 0)) & 0xFF;
    F = static_cast<uint8_t>((F & CF) | NF | (kT.sz[r & 0xFF] & ~XYF) | h | (z->bc.w ? PF : 0) | (n & XF) | ((n & 0x02) << 4));
    return z->bc.w != 0 && (r & 0xFF) != 0;
}
inline uint8_t in_block(Z80* z, int dir, bool repeat) {
    // The port address uses B before the decrement, and MEMPTR is that BC plus dir.
    uint8_t v = z->in(z, z->bc.w);
    z->wz.w = static_cast<uint16_t>(z->bc.w + dir);
    z->bc.b.h = static_cast<uint8_t>(z->bc.b.h - 1);
    wr(z, z->hl.w, v);
    z->hl.w = static_cast<uint16_t>(z->hl.w + dir);
    // k adds the byte to C + dir truncated to 8 bits. With C = 0xFF and dir = +1 that low byte is
    // 0x00, so k is the byte itself.
    unsigned k = v + static_cast<uint8_t>(z->bc.b.l + dir);
    if (repeat && z->bc.b.h) {
        z->pc = static_cast<uint16_t>(z->pc - 2);
        z->wz.w = static_cast<uint16_t>(z->pc + 1);
    }
    io_block_flags(z, v, k, repeat && z->bc.b.h);
    return z->bc.b.h;
}
inline uint8_t out_block(Z80* z, int dir, bool repeat) {
    uint8_t v = rd(z, z->hl.w);
    // Unlike input, B is decremented before the port write, so the port's high byte is the new B.
    // k uses L after HL has stepped.
    z->bc.b.h = static_cast<uint8_t>(z->bc.b.h - 1);
    z->wz.w = static_cast<uint16_t>(z->bc.w + dir);
    z->out(z, z->bc.w, v);
    z->hl.w = static_cast<uint16_t>(z->hl.w + dir);
    unsigned k = v + z->hl.b.l;
    // A repeat rewinds PC over the two-byte instruction so the next step runs it again, with
    // MEMPTR at its second byte.
    if (repeat && z->bc.b.h) {
        z->pc = static_cast<uint16_t>(z->pc - 2);
        z->wz.w = static_cast<uint16_t>(z->pc + 1);
    }
    io_block_flags(z, v, k, repeat && z->bc.b.h);
    return z->bc.b.h;
}
// A repeated block instruction that goes round again: back to its own first byte, and bits 5 and 3
// show that address's high byte.
inline unsigned repeat_block(Z80* z) {
    // PC - 2 is the ED byte of this instruction; 21 is the cycle count of a pass that goes round
    // again.
    z->pc = static_cast<uint16_t>(z->pc - 2);
    z->wz.w = static_cast<uint16_t>(z->pc + 1);
    F = static_cast<uint8_t>((F & ~XYF) | ((z->pc >> 8) & XYF));
    return 21;
}

// p is the opcode's bits 5 and 4; code 3 is SP here, not AF.
uint16_t& pair_sp(Z80* z, int p) {
    switch (p) {
    case 0: return z->bc.w;
    case 1: return z->de.w;
    case 2: return z->hl.w;
    default: return z->sp.w;
    }
}

// cyc starts at 8, the cost of the two opcode fetches, and it stays 8 for NEG, IM and the
// no-operation codes.
unsigned exec_ed(Z80* z) {
    uint8_t op = fetch_op(z);
    unsigned cyc = 8;
    // 0x40-0x7F decode by the low three bits, and y is bits 5..3; other opcodes are matched one by
    // one below.
    if (op >= 0x40 && op < 0x80) {
        int y = (op >> 3) & 7;
        switch (op & 7) {
        case 0: {  // IN r,(C); code 6 only sets the flags
            uint8_t v = z->in(z, z->bc.w);
            z->wz.w = static_cast<uint16_t>(z->bc.w + 1);
            if (y != 6) reg8(z, y) = v;
            F = static_cast<uint8_t>((F & CF) | kT.szp[v]);
            cyc = 12;
            break;
        }
        case 1:  // OUT (C),r; code 6 sends 0
            z->out(z, z->bc.w, y == 6 ? 0 : reg8(z, y));
            z->wz.w = static_cast<uint16_t>(z->bc.w + 1);
            cyc = 12;
            break;
        case 2:
            if (y & 1) adc16(z, pair_sp(z, y >> 1));
            else sbc16(z, pair_sp(z, y >> 1));
            cyc = 15;
            break;
        case 3: {
            // Odd y loads the pair from (nn); even y stores it there. MEMPTR is nn + 1 either way.
            uint16_t a = fetch16(z);
            if (y & 1) pair_sp(z, y >> 1) = rd16(z, a);
            else wr16(z, a, pair_sp(z, y >> 1));
            z->wz.w = static_cast<uint16_t>(a + 1);
            cyc = 20;
            break;
        }
        case 4: {  // NEG
            uint8_t v = A;
            A = 0;
            sub8(z, v, 0);
            break;
        }
        case 5:  // RETN, RETI: both restore IFF1 from IFF2
            z->iff1 = z->iff2;
            z->pc = pop(z);
            z->wz.w = z->pc;
            cyc = 14;
            break;
        case 6: {
            // y & 3 maps 0 and 1 to mode 0, 2 to mode 1 and 3 to mode 2, and codes 4..7 repeat
            // them. Example: ED 5E has y = 3, so it selects IM 2.
            static constexpr uint8_t kMode[4] = {0, 0, 1, 2};
            z->im = kMode[y & 3];
            break;
        }
        default:
            switch (y) {
            case 0: z->i = A; cyc = 9; break;
            // LD R,A writes all eight bits; bit 7 stays until the next such load, because bump_r
            // keeps it.
            case 1: z->r = A; cyc = 9; break;
            case 2:
                A = z->i;
                F = static_cast<uint8_t>((F & CF) | kT.sz[A] | (z->iff2 ? PF : 0));
                cyc = 9;
                break;
            case 3:
                A = z->r;
                F = static_cast<uint8_t>((F & CF) | kT.sz[A] | (z->iff2 ? PF : 0));
                cyc = 9;
                break;
            case 4: {  // RRD
                uint8_t v = rd(z, z->hl.w);
                // Example: A = 0x12 and (HL) = 0x34 leave (HL) = 0x23 and A = 0x14. The cast drops
                // the A nibble shifted past bit 7.
                wr(z, z->hl.w, static_cast<uint8_t>((A << 4) | (v >> 4)));
                A = static_cast<uint8_t>((A & 0xF0) | (v & 0x0F));
                F = static_cast<uint8_t>((F & CF) | kT.szp[A]);
                z->wz.w = static_cast<uint16_t>(z->hl.w + 1);
                cyc = 18;
                break;
            }
            case 5: {  // RLD
                uint8_t v = rd(z, z->hl.w);
                // Example: A = 0x12 and (HL) = 0x34 leave (HL) = 0x42 and A = 0x13.
                wr(z, z->hl.w, static_cast<uint8_t>((v << 4) | (A & 0x0F)));
                A = static_cast<uint8_t>((A & 0xF0) | (v >> 4));
                F = static_cast<uint8_t>((F & CF) | kT.szp[A]);
                z->wz.w = static_cast<uint16_t>(z->hl.w + 1);
                cyc = 18;
                break;
            }
            default: break;  // ED 77, ED 7F: no operation
            }
            break;
        }
    } else {
        switch (op) {
        case 0xA0: ld_block(z, 1); cyc = 16; break;
        case 0xA8: ld_block(z, -1); cyc = 16; break;
        case 0xB0: cyc = ld_block(z, 1) ? repeat_block(z) : 16; break;
        case 0xB8: cyc = ld_block(z, -1) ? repeat_block(z) : 16; break;
        case 0xA1: cp_block(z, 1); cyc = 16; break;
        case 0xA9: cp_block(z, -1); cyc = 16; break;
        case 0xB1: cyc = cp_block(z, 1) ? repeat_block(z) : 16; break;
        case 0xB9: cyc = cp_block(z, -1) ? repeat_block(z) : 16; break;
        case 0xA2: in_block(z, 1, false); cyc = 16; break;
        case 0xAA: in_block(z, -1, false); cyc = 16; break;
        // A repeated I/O form rewinds itself inside in_block or out_block, so only the cycle count
        // depends on B here.
        case 0xB2: cyc = in_block(z, 1, true) ? 21 : 16; break;
        case 0xBA: cyc = in_block(z, -1, true) ? 21 : 16; break;
        case 0xA3: out_block(z, 1, false); cyc = 16; break;
        case 0xAB: out_block(z, -1, false); cyc = 16; break;
        case 0xB3: cyc = out_block(z, 1, true) ? 21 : 16; break;
        case 0xBB: cyc = out_block(z, -1, true) ? 21 : 16; break;
        default: break;  // the rest of the page: 8-cycle no-operations
        }
    }
    // q is F when the table marks the opcode as writing the flags, and 0 otherwise.
    z->q = F & kT.ed_q[op];
    return cyc;
}

// ---- unprefixed page, and the DD/FD pages through X (0: HL, 1: IX, 2: IY) ----

template <int X>
inline unsigned exec_main(Z80* z, uint8_t op);

// A DD or FD prefix. When another DD or FD follows, this prefix is spent on its own as a 4-cycle step
// (the last prefix of a run wins), so that a run of prefixes never takes more than one step at a time.
template <int X>
unsigned exec_prefixed(Z80* z) {
    // The byte after the prefix is read without advancing PC or R. A further prefix is left for
    // the next step's own opcode fetch.
    uint8_t next = rd(z, z->pc);
    if (next == 0xDD || next == 0xFD) {
        // Setting int_blocked holds off interrupts in the next step, so none is accepted between
        // one prefix and the next.
        z->int_blocked = 1;
        z->q = 0;
        return 4;
    }
    // The prefixed opcode is an M1 fetch, so R advances for it as well as for the prefix.
    bump_r(z);  // the byte read is the opcode fetch
    z->pc++;
    return exec_main<X>(z, next);
}

template <int X>
inline __attribute__((always_inline)) unsigned exec_main(Z80* z, uint8_t op) {
    // X picks the pair that H_, L_ and the 16-bit HL forms use.
    Z80Pair& xy = X == 0 ? z->hl : X == 1 ? z->ix : z->iy;
    // Extra cycles of the (IX+d) form over (HL): the displacement fetch and the address addition.
    constexpr unsigned D = X ? 8 : 0;
    // The effective address of the memory operand: HL, or IX/IY plus a displacement read here.
    auto ea = [z, &xy]() __attribute__((always_inline)) -> uint16_t {
        if (X == 0) return z->hl.w;
        uint16_t a = static_cast<uint16_t>(xy.w + static_cast<int8_t>(fetch8(z)));
        z->wz.w = a;
        return a;
    };
    unsigned cyc;

#define B_ (z->bc.b.h)
#define C_ (z->bc.b.l)
#define D_ (z->de.b.h)
#define E_ (z->de.b.l)
// Under DD or FD, H_ and L_ are IX's or IY's halves, so LD H,B under DD writes IXH.
#define H_ (xy.b.h)
#define L_ (xy.b.l)
// Row offset 6, the memory operand, is left to its own cases, which use ea().
#define LD_ROW(base, dst)                                                 \
    case base + 0: dst = B_; cyc = 4; break;                              \
    case base + 1: dst = C_; cyc = 4; break;                              \
    case base + 2: dst = D_; cyc = 4; break;                              \
    case base + 3: dst = E_; cyc = 4; break;                              \
    case base + 4: dst = H_; cyc = 4; break;                              \
    case base + 5: dst = L_; cyc = 4; break;                              \
    case base + 7: dst = A; cyc = 4; break;
// Offset 6 calls ea(), which for IX and IY also fetches the displacement, hence the extra D
// cycles.
#define ALU_ROW(base, kind)                                               \
    case base + 0: alu(z, kind, B_); cyc = 4; break;                      \
    case base + 1: alu(z, kind, C_); cyc = 4; break;                      \
    case base + 2: alu(z, kind, D_); cyc = 4; break;                      \
    case base + 3: alu(z, kind, E_); cyc = 4; break;                      \
    case base + 4: alu(z, kind, H_); cyc = 4; break;                      \
    case base + 5: alu(z, kind, L_); cyc = 4; break;                      \
    case base + 6: alu(z, kind, rd(z, ea())); cyc = 7 + D; break;         \
    case base + 7: alu(z, kind, A); cyc = 4; break;

    switch (op) {
    case 0x00: cyc = 4; break;
    case 0x08: {  // EX AF,AF'
        uint16_t t = z->af.w;
        z->af.w = z->af2.w;
        z->af2.w = t;
        cyc = 4;
        break;
    }
    case 0x10: {  // DJNZ
        // DJNZ decrements B without touching flags. The offset is relative to the address after
        // the displacement byte: an offset of 0xFE jumps back to the DJNZ itself.
        int8_t e = static_cast<int8_t>(fetch8(z));
        if (--B_) {
            z->pc = static_cast<uint16_t>(z->pc + e);
            z->wz.w = z->pc;
            cyc = 13;
        } else {
            cyc = 8;
        }
        break;
    }
    case 0x18: {
        int8_t e = static_cast<int8_t>(fetch8(z));
        z->pc = static_cast<uint16_t>(z->pc + e);
        z->wz.w = z->pc;
        cyc = 12;
        break;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {
        int8_t e = static_cast<int8_t>(fetch8(z));
        // (op >> 3) & 3 picks NZ, Z, NC or C: 0x20 gives 0 (NZ) and 0x38 gives 3 (C).
        if (cond(z, (op >> 3) & 3)) {
            z->pc = static_cast<uint16_t>(z->pc + e);
            z->wz.w = z->pc;
            cyc = 12;
        } else {
            cyc = 7;
        }
        break;
    }
    case 0x01: z->bc.w = fetch16(z); cyc = 10; break;
    case 0x11: z->de.w = fetch16(z); cyc = 10; break;
    case 0x21: xy.w = fetch16(z); cyc = 10; break;
    case 0x31: z->sp.w = fetch16(z); cyc = 10; break;
    case 0x09: xy.w = add16(z, xy.w, z->bc.w); cyc = 11; break;
    case 0x19: xy.w = add16(z, xy.w, z->de.w); cyc = 11; break;
    case 0x29: xy.w = add16(z, xy.w, xy.w); cyc = 11; break;
    case 0x39: xy.w = add16(z, xy.w, z->sp.w); cyc = 11; break;
    case 0x02:
        wr(z, z->bc.w, A);
        // MEMPTR's low byte is the address plus 1 and its high byte is A. Example: BC = 0x12FF and
        // A = 0x56 give WZ = 0x5600.
        z->wz.w = static_cast<uint16_t>(((z->bc.w + 1) & 0xFF) | (A << 8));
        cyc = 7;
        break;
    case 0x12:
        wr(z, z->de.w, A);
        z->wz.w = static_cast<uint16_t>(((z->de.w + 1) & 0xFF) | (A << 8));
        cyc = 7;
        break;
    case 0x0A: A = rd(z, z->bc.w); z->wz.w = static_cast<uint16_t>(z->bc.w + 1); cyc = 7; break;
    case 0x1A: A = rd(z, z->de.w); z->wz.w = static_cast<uint16_t>(z->de.w + 1); cyc = 7; break;
    case 0x22: {
        uint16_t a = fetch16(z);
        wr16(z, a, xy.w);
        z->wz.w = static_cast<uint16_t>(a + 1);
        cyc = 16;
        break;
    }
    case 0x2A: {
        uint16_t a = fetch16(z);
        xy.w = rd16(z, a);
        z->wz.w = static_cast<uint16_t>(a + 1);
        cyc = 16;
        break;
    }
    case 0x32: {
        uint16_t a = fetch16(z);
        wr(z, a, A);
        z->wz.w = static_cast<uint16_t>(((a + 1) & 0xFF) | (A << 8));
        cyc = 13;
        break;
    }
    case 0x3A: {
        uint16_t a = fetch16(z);
        A = rd(z, a);
        z->wz.w = static_cast<uint16_t>(a + 1);
        cyc = 13;
        break;
    }
    // 16-bit INC and DEC leave the flags alone, and the table marks none of these opcodes.
    case 0x03: z->bc.w++; cyc = 6; break;
    case 0x13: z->de.w++; cyc = 6; break;
    case 0x23: xy.w++; cyc = 6; break;
    case 0x33: z->sp.w++; cyc = 6; break;
    case 0x0B: z->bc.w--; cyc = 6; break;
    case 0x1B: z->de.w--; cyc = 6; break;
    case 0x2B: xy.w--; cyc = 6; break;
    case 0x3B: z->sp.w--; cyc = 6; break;
    case 0x04: B_ = inc8(z, B_); cyc = 4; break;
    case 0x0C: C_ = inc8(z, C_); cyc = 4; break;
    case 0x14: D_ = inc8(z, D_); cyc = 4; break;
    case 0x1C: E_ = inc8(z, E_); cyc = 4; break;
    case 0x24: H_ = inc8(z, H_); cyc = 4; break;
    case 0x2C: L_ = inc8(z, L_); cyc = 4; break;
    case 0x3C: A = inc8(z, A); cyc = 4; break;
    case 0x34: {
        // ea() is called once, so the displacement is fetched once and the read and write use the
        // same address.
        uint16_t a = ea();
        wr(z, a, inc8(z, rd(z, a)));
        cyc = 11 + D;
        break;
    }
    case 0x05: B_ = dec8(z, B_); cyc = 4; break;
    case 0x0D: C_ = dec8(z, C_); cyc = 4; break;
    case 0x15: D_ = dec8(z, D_); cyc = 4; break;
    case 0x1D: E_ = dec8(z, E_); cyc = 4; break;
    case 0x25: H_ = dec8(z, H_); cyc = 4; break;
    case 0x2D: L_ = dec8(z, L_); cyc = 4; break;
    case 0x3D: A = dec8(z, A); cyc = 4; break;
    case 0x35: {
        uint16_t a = ea();
        wr(z, a, dec8(z, rd(z, a)));
        cyc = 11 + D;
        break;
    }
    case 0x06: B_ = fetch8(z); cyc = 7; break;
    case 0x0E: C_ = fetch8(z); cyc = 7; break;
    case 0x16: D_ = fetch8(z); cyc = 7; break;
    case 0x1E: E_ = fetch8(z); cyc = 7; break;
    case 0x26: H_ = fetch8(z); cyc = 7; break;
    case 0x2E: L_ = fetch8(z); cyc = 7; break;
    case 0x3E: A = fetch8(z); cyc = 7; break;
    case 0x36: {  // the operand fetch overlaps the address addition: 5 extra cycles, not 8
        uint16_t a = ea();
        wr(z, a, fetch8(z));
        cyc = X ? 15 : 10;
        break;
    }
    case 0x07:
        // After the rotate, bit 0 of A is the old bit 7, so a single mask takes C and bits 5 and 3
        // from the new A.
        A = static_cast<uint8_t>((A << 1) | (A >> 7));
        F = static_cast<uint8_t>((F & (SF | ZF | PF)) | (A & (XYF | CF)));
        cyc = 4;
        break;
    case 0x0F:
        // RRCA takes C from bit 0 before rotating, then bits 5 and 3 from the result.
        F = static_cast<uint8_t>((F & (SF | ZF | PF)) | (A & CF));
        A = static_cast<uint8_t>((A >> 1) | (A << 7));
        F |= A & XYF;
        cyc = 4;
        break;
    case 0x17: {
        uint8_t c = A >> 7;
        A = static_cast<uint8_t>((A << 1) | (F & CF));
        F = static_cast<uint8_t>((F & (SF | ZF | PF)) | (A & XYF) | c);
        cyc = 4;
        break;
    }
    case 0x1F: {
        uint8_t c = A & 1;
        // F << 7 moves the old carry from bit 0 to bit 7 once the result is cast to 8 bits.
        A = static_cast<uint8_t>((A >> 1) | (F << 7));
        F = static_cast<uint8_t>((F & (SF | ZF | PF)) | (A & XYF) | c);
        cyc = 4;
        break;
    }
    case 0x27: daa(z); cyc = 4; break;
    case 0x2F:
        A = static_cast<uint8_t>(~A);
        // CPL sets H and N, keeps S, Z, P and C, and copies bits 5 and 3 from the new A.
        F = static_cast<uint8_t>((F & (SF | ZF | PF | CF)) | HF | NF | (A & XYF));
        cyc = 4;
        break;
    // SCF and CCF: bits 5 and 3 are A's when the previous instruction wrote the flags, else A | F.
    case 0x37:
        // If the previous instruction wrote the flags, q equals F, so q ^ F is 0 and bits 5 and 3
        // come from A alone. If it did not, q is 0 and the bits come from A | F.
        F = static_cast<uint8_t>((F & (SF | ZF | PF)) | CF | (((z->q ^ F) | A) & XYF));
        cyc = 4;
        break;
    case 0x3F:
        // The old carry moves into H, then the final XOR flips C: F = 0x01 leaves H set and C
        // clear.
        F = static_cast<uint8_t>(((F & (SF | ZF | PF | CF)) | ((F & CF) << 4) | (((z->q ^ F) | A) & XYF)) ^ CF);
        cyc = 4;
        break;

    LD_ROW(0x40, B_)
    LD_ROW(0x48, C_)
    LD_ROW(0x50, D_)
    LD_ROW(0x58, E_)
    LD_ROW(0x60, H_)
    LD_ROW(0x68, L_)
    LD_ROW(0x78, A)
    // Loads between a register and memory use the real H and L even under a prefix.
    case 0x46: B_ = rd(z, ea()); cyc = 7 + D; break;
    case 0x4E: C_ = rd(z, ea()); cyc = 7 + D; break;
    case 0x56: D_ = rd(z, ea()); cyc = 7 + D; break;
    case 0x5E: E_ = rd(z, ea()); cyc = 7 + D; break;
    case 0x66: z->hl.b.h = rd(z, ea()); cyc = 7 + D; break;
    case 0x6E: z->hl.b.l = rd(z, ea()); cyc = 7 + D; break;
    case 0x7E: A = rd(z, ea()); cyc = 7 + D; break;
    case 0x70: wr(z, ea(), B_); cyc = 7 + D; break;
    case 0x71: wr(z, ea(), C_); cyc = 7 + D; break;
    case 0x72: wr(z, ea(), D_); cyc = 7 + D; break;
    case 0x73: wr(z, ea(), E_); cyc = 7 + D; break;
    case 0x74: wr(z, ea(), z->hl.b.h); cyc = 7 + D; break;
    case 0x75: wr(z, ea(), z->hl.b.l); cyc = 7 + D; break;
    case 0x77: wr(z, ea(), A); cyc = 7 + D; break;
    // PC has already passed the HALT. service then spends 4-cycle steps until an interrupt clears
    // halted.
    case 0x76: z->halted = 1; cyc = 4; break;

    ALU_ROW(0x80, 0)
    ALU_ROW(0x88, 1)
    ALU_ROW(0x90, 2)
    ALU_ROW(0x98, 3)
    ALU_ROW(0xA0, 4)
    ALU_ROW(0xA8, 5)
    ALU_ROW(0xB0, 6)
    ALU_ROW(0xB8, 7)

    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
        alu(z, (op >> 3) & 7, fetch8(z));
        cyc = 7;
        break;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        if (cond(z, (op >> 3) & 7)) {
            z->pc = pop(z);
            z->wz.w = z->pc;
            cyc = 11;
        } else {
            cyc = 5;
        }
        break;
    case 0xC9: z->pc = pop(z); z->wz.w = z->pc; cyc = 10; break;
    // MEMPTR gets the target whether or not the jump is taken, and both outcomes take 10 cycles.
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
        uint16_t a = fetch16(z);
        z->wz.w = a;
        if (cond(z, (op >> 3) & 7)) z->pc = a;
        cyc = 10;
        break;
    }
    case 0xC3: z->pc = fetch16(z); z->wz.w = z->pc; cyc = 10; break;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
        uint16_t a = fetch16(z);
        z->wz.w = a;
        if (cond(z, (op >> 3) & 7)) {
            push(z, z->pc);
            z->pc = a;
            cyc = 17;
        } else {
            cyc = 10;
        }
        break;
    }
    case 0xCD: {
        uint16_t a = fetch16(z);
        push(z, z->pc);
        z->pc = a;
        z->wz.w = a;
        cyc = 17;
        break;
    }
    // The target is the opcode's bits 5..3 times 8: 0xFF goes to 0x0038.
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        push(z, z->pc);
        z->pc = op & 0x38;
        z->wz.w = z->pc;
        cyc = 11;
        break;
    case 0xC1: z->bc.w = pop(z); cyc = 10; break;
    case 0xD1: z->de.w = pop(z); cyc = 10; break;
    case 0xE1: xy.w = pop(z); cyc = 10; break;
    // POP AF loads the flags directly from the stack.
    case 0xF1: z->af.w = pop(z); cyc = 10; break;
    case 0xC5: push(z, z->bc.w); cyc = 11; break;
    case 0xD5: push(z, z->de.w); cyc = 11; break;
    case 0xE5: push(z, xy.w); cyc = 11; break;
    case 0xF5: push(z, z->af.w); cyc = 11; break;
    case 0xD3: {
        uint8_t n = fetch8(z);
        // The port's high byte is A. MEMPTR's low byte is n + 1 without a carry into the high
        // byte, and its high byte is A.
        z->out(z, static_cast<uint16_t>(n | (A << 8)), A);
        z->wz.w = static_cast<uint16_t>(((n + 1) & 0xFF) | (A << 8));
        cyc = 11;
        break;
    }
    case 0xDB: {
        uint16_t port = static_cast<uint16_t>(fetch8(z) | (A << 8));
        A = z->in(z, port);
        // Unlike OUT (n),A, MEMPTR here is the full port + 1, so a carry can reach the high byte.
        z->wz.w = static_cast<uint16_t>(port + 1);
        cyc = 11;
        break;
    }
    case 0xD9: {  // EXX
        uint16_t t = z->bc.w; z->bc.w = z->bc2.w; z->bc2.w = t;
        t = z->de.w; z->de.w = z->de2.w; z->de2.w = t;
        t = z->hl.w; z->hl.w = z->hl2.w; z->hl2.w = t;
        cyc = 4;
        break;
    }
    case 0xE3: {  // EX (SP),HL/IX/IY
        uint16_t v = rd16(z, z->sp.w);
        wr16(z, z->sp.w, xy.w);
        xy.w = v;
        z->wz.w = v;
        cyc = 19;
        break;
    }
    // PC takes the pair's value itself; nothing is read from memory and MEMPTR is left alone.
    case 0xE9: z->pc = xy.w; cyc = 4; break;
    case 0xF9: z->sp.w = xy.w; cyc = 6; break;
    case 0xEB: {  // EX DE,HL: never IX/IY
        uint16_t t = z->de.w;
        z->de.w = z->hl.w;
        z->hl.w = t;
        cyc = 4;
        break;
    }
    case 0xF3: z->iff1 = z->iff2 = 0; cyc = 4; break;
    // int_blocked keeps an interrupt out of the next step, so the instruction after EI always runs
    // before one is accepted.
    case 0xFB: z->iff1 = z->iff2 = 1; z->int_blocked = 1; cyc = 4; break;
    case 0xCB:
        // These paths return the CB page's totals directly; exec_cb and exec_xycb set q
        // themselves.
        if (X == 0) return exec_cb(z);
        return exec_xycb(z, xy.w);
    // Under a prefix, ED runs as the unprefixed ED page, and the prefix only adds its 4 cycles.
    case 0xED: return (X ? 4 : 0) + exec_ed(z);
    case 0xDD: return (X ? 4 : 0) + exec_prefixed<1>(z);
    default: return (X ? 4 : 0) + exec_prefixed<2>(z);  // 0xFD
    }
#undef B_
#undef C_
#undef D_
#undef E_
#undef H_
#undef L_
#undef LD_ROW
#undef ALU_ROW
    // Only instructions that reach the end of the switch record q here; the early returns set it
    // on their own.
    z->q = F & kT.main_q[op];
    // The 4 cycles are for the DD or FD prefix byte, whose fetch advanced R in the previous call.
    return X ? cyc + 4 : cyc;
}

// Accepts a pending interrupt or spends a halted step; returns 0 when the step should run an
// instruction instead (also while a maskable request waits for interrupts to be enabled).
unsigned service(Z80* z) {
    // NMI comes before everything else, whatever IFF1 is. IFF2 is left as it was, so RETN can
    // restore IFF1 from it.
    if (z->nmi_pending) {
        z->nmi_pending = 0;
        z->halted = 0;
        z->int_blocked = 0;
        z->iff1 = 0;
        bump_r(z);
        push(z, z->pc);
        z->pc = 0x0066;
        z->wz.w = z->pc;
        z->q = 0;
        return 11;
    }
    // A maskable request needs IFF1 and a step that follows neither EI nor a prefix; otherwise it
    // stays pending.
    if (z->int_pending && z->iff1 && !z->int_blocked) {
        z->int_pending = 0;
        z->halted = 0;
        z->iff1 = z->iff2 = 0;
        switch (z->im) {
        case 0:
            // The acknowledge cycle takes two more cycles than an opcode fetch.
            bump_r(z);
            // In mode 0 the data byte runs as an unprefixed opcode, and any operands it has are
            // read from PC. Example: data 0xFF runs RST 38h for 11 + 2 = 13 cycles.
            return 2 + exec_main<0>(z, z->int_data);
        case 1:
            bump_r(z);
            push(z, z->pc);
            z->pc = 0x0038;
            z->wz.w = z->pc;
            z->q = 0;
            return 13;
        default: {
            bump_r(z);
            push(z, z->pc);
            uint16_t vector = static_cast<uint16_t>((z->i << 8) | z->int_data);
            z->pc = rd16(z, vector);
            z->wz.w = z->pc;
            z->q = 0;
            return 19;
        }
        }
    }
    // The block lasts exactly one step: it is cleared here whether or not a request was waiting.
    z->int_blocked = 0;
    if (z->halted) {
        // A halted CPU spends 4 cycles a step as if fetching, so R keeps counting.
        bump_r(z);
        z->q = 0;
        return 4;
    }
    return 0;
}

#undef A
#undef F

}  // namespace

void z80_init(Z80* z) {
    // Everything else, PC, IM, IFF1 and IFF2 included, starts at 0.
    std::memset(z, 0, sizeof *z);
    z->af.w = 0xFFFF;
    z->sp.w = 0xFFFF;
}

namespace {

// One step's cycles. Inlined into both entry points, so that neither a single step nor a run of
// steps pays for a call around the instruction switch.
inline __attribute__((always_inline)) unsigned step(Z80* z) {
    unsigned c = 0;
    // Bitwise ORs test all the conditions at once, so the common case of none of them skips the
    // call to service.
    if (z->nmi_pending | z->halted | z->int_blocked | (z->int_pending & z->iff1)) c = service(z);
    if (!c) c = exec_main<0>(z, fetch_op(z));
    return c;
}

}  // namespace

// Adds the cycles of exactly one step: an instruction, an accepted interrupt, a halted step or a
// lone prefix.
void z80_step(Z80* z) { z->cycles += step(z); }

// The loop stops at the first step that brings the elapsed count to at least cycles, so it can
// overrun by part of one instruction. A count of 0 runs nothing.
void z80_run(Z80* z, uint32_t cycles) {
    const uint32_t start = z->cycles;
    while (z->cycles - start < cycles) z->cycles += step(z);
}

// The request stays pending until service accepts it; a second call before then only replaces the
// data byte.
void z80_gen_int(Z80* z, uint8_t data) {
    z->int_pending = 1;
    z->int_data = data;
}

// The NMI is taken at the next step's start, before any maskable request.
void z80_gen_nmi(Z80* z) { z->nmi_pending = 1; }

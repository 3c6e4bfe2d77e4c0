// The 68000's operations as templates over size and addressing mode. The generated handlers in
// m68kops.h each instantiate one of them, so every handler is a straight-line function with its
// addressing mode and size resolved at compile time. Register numbers are read from the instruction
// register, as the opcode word encodes them.
//
// Cycle accounting: the caller charges the opcode's base count from m68ki_cycles after the handler;
// the operations here charge only what depends on the data (shift counts, register lists, branch
// outcomes, multiply and divide timing, exceptions).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "m68k.h"

namespace m68ki {

// Every bus access and program fetch masks with this, while the address registers and PC keep all
// 32 bits: A0 = 0xFF001234 reads the byte at 0x001234 and stays 0xFF001234.
constexpr uint32_t kAddressMask = 0x00FFFFFF;

// EA_PI7 and EA_PD7 are A7's postincrement and predecrement, which ea_addr steps by 2 whatever the
// size, so a byte access keeps the stack pointer even.
enum Ea { EA_D, EA_A, EA_AI, EA_PI, EA_PD, EA_DI, EA_IX, EA_AW, EA_AL, EA_PCDI, EA_PCIX, EA_I,
          EA_PI7, EA_PD7 };
// ALU_CMP sets flags only: alu returns the destination unchanged, and its callers skip the store.
enum Alu { ALU_OR, ALU_AND, ALU_SUB, ALU_ADD, ALU_EOR, ALU_CMP };
// Arithmetic shift, logical shift, rotate through X, and rotate without X.
enum Shift { SH_AS, SH_LS, SH_ROX, SH_RO };
enum BitOp { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// Exception vectors.
enum {
    // Vector numbers as passed to exception.
    VEC_ILLEGAL = 4, VEC_ZERO_DIVIDE = 5, VEC_CHK = 6, VEC_TRAPV = 7, VEC_PRIVILEGE = 8,
    VEC_LINE_A = 10, VEC_LINE_F = 11, VEC_TRAP_BASE = 32,
};

// Implemented in m68kcpu.cpp: the cold paths.
void exception(uint32_t vector, uint32_t stacked_pc, int cycles);
// Called by set_sr after a new mask is written.
void check_interrupts(void);
void reset_instruction(void);

// Translated code instantiates the operations in a namespace of its own (see early_rx): it may read
// register fields earlier than the interpreter's handlers do, and each keeps its own definitions.
#ifdef M68K_CONSTANT_OPCODE
inline namespace constant_opcode {
// Chooses which of the two register-field reads below (early or late) a handler uses; see
// early_rx.
constexpr bool kOpcodeConstant = true;
#else
constexpr bool kOpcodeConstant = false;
#endif

// SZ is the access size in bytes: 1, 2 or 4.
template<int SZ> constexpr uint32_t kMask = SZ == 1 ? 0xFFu : SZ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
// Also brings the carry out of an SZ-byte sum to bit 8: a word sum of 0x10000 shifted right by 8
// is 0x100, the C bit.
template<int SZ> constexpr int kMsbShift = SZ * 8 - 8;  // brings the sign bit to bit 7
template<int SZ> constexpr int kBits = SZ * 8;

// areg(7) is dar[15], whichever stack pointer is active; set_s swaps the other into it.
inline uint32_t& dreg(uint32_t n) { return m68ki_cpu.dar[n]; }
inline uint32_t& areg(uint32_t n) { return m68ki_cpu.dar[8 + n]; }
// ry is opcode bits 0-2 and rx bits 9-11.
inline uint32_t ry() { return m68ki_cpu.ir & 7; }
inline uint32_t rx() { return (m68ki_cpu.ir >> 9) & 7; }
// A negative count gives cycles back when the base count covers a longer path than the one taken.
inline void charge(int cycles) { m68ki_remaining_cycles -= cycles; }

// Register fields read before an operand, for use after it. Translated code (built with
// M68K_CONSTANT_OPCODE) stores a constant opcode just before each handler: there the early read names
// the register, where a read after a bus call would reload the opcode and index the register file.
// The interpreter reads the field after the operand, which costs it less than keeping it across the
// call. The opcode does not change in between, so the two are equal.
inline uint32_t early_rx() { return kOpcodeConstant ? rx() : 0; }
// Yields 0 in the interpreter build, where late_field discards it and rereads the field.
inline uint32_t early_ry() { return kOpcodeConstant ? ry() : 0; }
// Returns the field read before the operand when the opcode is constant, else the one read after
// it.
inline uint32_t late_field(uint32_t early, uint32_t again) { return kOpcodeConstant ? early : again; }

// ---- bus ----

// Where an access of SZ bytes at a 24-bit address lies wholly inside a page the system declared plain
// memory (see m68k_set_memory_pages), the offset of its first byte from the pages' base; else -1, for
// the bus. (An offset, not a pointer: a null pointer for "none" would cost a test of its own.)
template<int SZ> inline int64_t page_offset(const int32_t* pages, uint32_t a)
{
    // 32 KB pages: a 24-bit address selects one of 512 entries.
    const int32_t offset = pages[a >> kM68kPageShift];
    const uint32_t within = a & kM68kPageMask;
    // An access that would run past the page's end goes to the bus: a long word at within = 0x7FFD
    // exceeds 0x8000 - 4 = 0x7FFC and so straddles two pages.
    if (offset < 0 || within > kM68kPageMask + 1 - SZ)
        return -1;
    // Returned 64 bits wide, so that offset + within cannot wrap to a negative value that would
    // read as "bus".
    return offset + static_cast<int64_t>(within);
}

// Results are cut to the access size whatever the bus hands back: values index tables (the
// register file through an index word) and feed the flags. Both accesses are forced inline: past the
// compiler's growth limits a handler would otherwise pay a call for its plain-memory access.
template<int SZ> __attribute__((always_inline)) inline uint32_t rd(uint32_t a)
{
    // Masking before the lookup keeps the page index below 512, inside the table.
    a &= kAddressMask;
    if (const int64_t at = page_offset<SZ>(m68ki_read_pages, a); at >= 0) {
        const uint8_t* p = m68ki_page_base + at;
        if constexpr (SZ == 1) {
            return *p;
        } else if constexpr (SZ == 2) {
            uint16_t v;
            std::memcpy(&v, p, sizeof v);
            // Page bytes are stored most significant first; the unconditional swap assumes a
            // little-endian host.
            return __builtin_bswap16(v);
        } else {
            uint32_t v;
            std::memcpy(&v, p, sizeof v);
            return __builtin_bswap32(v);
        }
    }
    // Bus results are cut to the access size, since the bus may hand back more bits than asked
    // for.
    if constexpr (SZ == 1)
        return m68k_read_memory_8(a) & 0xFF;
    else if constexpr (SZ == 2)
        return m68k_read_memory_16(a) & 0xFFFF;
    else
        return m68k_read_memory_32(a);
}

// Mirrors rd: a store wholly inside a declared write page goes straight to its bytes, anything
// else to the bus with the value cut to size.
template<int SZ> __attribute__((always_inline)) inline void wr(uint32_t a, uint32_t v)
{
    a &= kAddressMask;
    if (const int64_t at = page_offset<SZ>(m68ki_write_pages, a); at >= 0) {
        uint8_t* p = m68ki_page_base + at;
        if constexpr (SZ == 1) {
            *p = static_cast<uint8_t>(v);
        } else if constexpr (SZ == 2) {
            // Stored most significant byte first, the order rd reads back.
            const uint16_t b = __builtin_bswap16(static_cast<uint16_t>(v));
            std::memcpy(p, &b, sizeof b);
        } else {
            const uint32_t b = __builtin_bswap32(v);
            std::memcpy(p, &b, sizeof b);
        }
        // A page store makes no bus call.
        return;
    }
    if constexpr (SZ == 1)
        m68k_write_memory_8(a, v & 0xFF);
    else if constexpr (SZ == 2)
        m68k_write_memory_16(a, v & 0xFFFF);
    else
        m68k_write_memory_32(a, v);
}

// PC moves past the word before it is read, so a handler that fetches again sees the next word.
inline uint32_t fetch16()
{
    uint32_t pc = m68ki_cpu.pc;
    m68ki_cpu.pc = pc + 2;
    return m68k_read_program_16(pc & kAddressMask);
}

inline uint32_t fetch32()
{
    uint32_t pc = m68ki_cpu.pc;
    m68ki_cpu.pc = pc + 4;
    return m68k_read_program_32(pc & kAddressMask);
}

// The extension word at the program counter, which stays where it is (a branch adds the displacement to
// it).
inline uint32_t peek16()
{
    // Used by branches, whose displacement counts from the extension word's own address; the
    // handler moves PC afterwards.
    return m68k_read_program_16(m68ki_cpu.pc & kAddressMask);
}

// A byte immediate still takes a whole extension word; only its low byte counts: word 0x00AB gives
// 0xAB.
template<int SZ> inline uint32_t fetch_imm()
{
    if constexpr (SZ == 4)
        return fetch32();
    else
        return fetch16() & kMask<SZ>;
}

// Decrement first, then store, as the 68000's -(A7); the stack used follows the supervisor bit,
// since A7 holds the active pointer.
inline void push16(uint32_t v) { areg(7) -= 2; wr<2>(areg(7), v); }
inline void push32(uint32_t v) { areg(7) -= 4; wr<4>(areg(7), v); }
inline uint32_t pop16() { uint32_t v = rd<2>(areg(7)); areg(7) += 2; return v; }
inline uint32_t pop32() { uint32_t v = rd<4>(areg(7)); areg(7) += 4; return v; }

// Widen to 32 bits by the sign: sext8(0x80) = 0xFFFFFF80, sext16(0x7FFF) = 0x00007FFF.
inline uint32_t sext8(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v & 0xFF))); }
inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v & 0xFFFF))); }

// ---- status register ----

inline uint32_t get_ccr()
{
    // Packs the split flags into CCR bits 4..0: x_flag 0x100 gives 0x10, n_flag bit 7 gives 0x08,
    // a zero not_z_flag gives 0x04, v_flag bit 7 gives 0x02 and c_flag bit 8 gives 0x01. Bits
    // outside those a flag field may hold are dropped.
    const m68ki_cpu_core& c = m68ki_cpu;
    return ((c.x_flag >> 4) & 0x10) | ((c.n_flag >> 4) & 0x08) | ((c.not_z_flag == 0) << 2) |
           ((c.v_flag >> 6) & 0x02) | ((c.c_flag >> 8) & 0x01);
}

inline uint32_t get_sr()
{
    // t1_flag and int_mask already sit at their SR positions; s_flag 4 shifted by 11 is bit 13
    // (0x2000).
    return m68ki_cpu.t1_flag | (m68ki_cpu.s_flag << 11) | m68ki_cpu.int_mask | get_ccr();
}

inline void set_ccr(uint32_t v)
{
    // Each CCR bit goes back to the position get_ccr reads it from; only bits 0-4 of v matter.
    m68ki_cpu.x_flag = (v << 4) & 0x100;
    m68ki_cpu.n_flag = (v << 4) & 0x80;
    m68ki_cpu.not_z_flag = (v & 4) ? 0 : 1;
    m68ki_cpu.v_flag = (v << 6) & 0x80;
    m68ki_cpu.c_flag = (v << 8) & 0x100;
}

// Switches the active stack pointer between USP and SSP; s is 4 (supervisor) or 0.
inline void set_s(uint32_t s)
{
    m68ki_cpu_core& c = m68ki_cpu;
    // Swapping only on a change matters: with s unchanged the swap would store the active A7 into
    // the inactive slot.
    if (s == c.s_flag)
        return;
    if (s) {
        c.usp = c.dar[15];
        c.dar[15] = c.isp;
    } else {
        c.isp = c.dar[15];
        c.dar[15] = c.usp;
    }
    c.s_flag = s;
}

inline void set_sr_noint(uint32_t v)
{
    // Keeps T (bit 15), S (bit 13), the mask (bits 8-10) and the CCR (bits 0-4); the S bit shifted
    // right by 11 becomes the 4 set_s expects.
    v &= 0xA71F;
    m68ki_cpu.t1_flag = v & 0x8000;
    m68ki_cpu.int_mask = v & 0x0700;
    set_ccr(v);
    set_s((v >> 11) & 4);
}

// A new mask may let a pending interrupt in at once, inside the instruction that wrote SR.
inline void set_sr(uint32_t v)
{
    set_sr_noint(v);
    check_interrupts();
}

// Privileged instructions test this before fetching any extension word, so the opcode's address
// is PC - 2 (translated routines do not keep the previous-PC register).
inline bool privileged()
{
    if (m68ki_cpu.s_flag)
        return true;
    // The caller still charges the opcode's base count after the handler, so the exception is
    // given 34 less that count; a base of 20 gives 14, 34 in all.
    exception(VEC_PRIVILEGE, m68ki_cpu.pc - 2, 34 - m68ki_cycles[0][m68ki_cpu.ir & 0xFFFF]);
    return false;
}

// CC is the 4-bit condition field: T, F, HI, LS, CC, CS, NE, EQ, VC, VS, PL, MI, GE, LT, GT, LE in
// order 0-15.
template<int CC> inline bool cond()
{
    const m68ki_cpu_core& c = m68ki_cpu;
    const bool C = c.c_flag & 0x100, Z = c.not_z_flag == 0, N = c.n_flag & 0x80, V = c.v_flag & 0x80;
    if constexpr (CC == 0) return true;
    else if constexpr (CC == 1) return false;
    else if constexpr (CC == 2) return !C && !Z;
    else if constexpr (CC == 3) return C || Z;
    else if constexpr (CC == 4) return !C;
    else if constexpr (CC == 5) return C;
    else if constexpr (CC == 6) return !Z;
    else if constexpr (CC == 7) return Z;
    else if constexpr (CC == 8) return !V;
    else if constexpr (CC == 9) return V;
    else if constexpr (CC == 10) return !N;
    else if constexpr (CC == 11) return N;
    else if constexpr (CC == 12) return N == V;
    else if constexpr (CC == 13) return N != V;
    else if constexpr (CC == 14) return N == V && !Z;
    else return N != V || Z;
}

// ---- effective addresses ----

inline uint32_t index_ea(uint32_t base)
{
    // Brief extension word: bits 12-15 name any of the 16 registers in dar (8-15 are A0-A7), bit
    // 11 picks long over sign-extended word, the low byte is a signed displacement. 0x9804 gives
    // A1, long, +4.
    uint32_t ext = fetch16();
    uint32_t xn = m68ki_cpu.dar[ext >> 12];
    if (!(ext & 0x800))
        xn = sext16(xn);
    // For the PC-relative form the base is PC before this fetch moved it, that is the extension
    // word's address.
    return base + xn + sext8(ext);
}

template<int M, int SZ> inline uint32_t ea_addr(uint32_t r)
{
    static_assert(M != EA_D && M != EA_A && M != EA_I, "register and immediate modes have no address");
    if constexpr (M == EA_AI) {
        return areg(r);
    } else if constexpr (M == EA_PI) {
        uint32_t a = areg(r);
        areg(r) = a + SZ;
        return a;
    } else if constexpr (M == EA_PI7) {
        // A7 steps by 2 even for bytes, keeping the stack pointer even.
        uint32_t a = areg(7);
        areg(7) = a + 2;
        return a;
    } else if constexpr (M == EA_PD) {
        uint32_t a = areg(r) - SZ;
        areg(r) = a;
        return a;
    } else if constexpr (M == EA_PD7) {
        uint32_t a = areg(7) - 2;
        areg(7) = a;
        return a;
    } else if constexpr (M == EA_DI) {
        uint32_t base = areg(r);
        return base + sext16(fetch16());
    } else if constexpr (M == EA_IX) {
        return index_ea(areg(r));
    } else if constexpr (M == EA_AW) {
        return sext16(fetch16());
    } else if constexpr (M == EA_AL) {
        return fetch32();
    } else if constexpr (M == EA_PCDI) {
        // Read before fetch16 moves PC, so the displacement counts from the extension word's
        // address.
        uint32_t base = m68ki_cpu.pc;
        return base + sext16(fetch16());
    } else {
        return index_ea(m68ki_cpu.pc);
    }
}

// Register forms cut to size; the immediate form fetches from the instruction stream.
template<int M, int SZ> inline uint32_t read_ea(uint32_t r)
{
    if constexpr (M == EA_D)
        return dreg(r) & kMask<SZ>;
    else if constexpr (M == EA_A)
        return areg(r) & kMask<SZ>;
    else if constexpr (M == EA_I)
        return fetch_imm<SZ>();
    else
        return rd<SZ>(ea_addr<M, SZ>(r));
}

// Byte and word writes keep the register's upper bits: D0 = 0x12345678 written with byte 0xAB
// becomes 0x123456AB; a long write replaces all.
template<int SZ> inline void set_dreg(uint32_t r, uint32_t v)
{
    if constexpr (SZ == 4)
        dreg(r) = v;
    else
        dreg(r) = (dreg(r) & ~kMask<SZ>) | (v & kMask<SZ>);
}

// Read-modify-write of a data-alterable operand in register field r: f maps the old value to the new one.
template<int M, int SZ, class F> inline void rmw(F f, uint32_t r = ry())
{
    // The address is formed once, so an increment or decrement and any extension words happen once
    // for both the read and the write.
    if constexpr (M == EA_D) {
        set_dreg<SZ>(r, f(dreg(r) & kMask<SZ>));
    } else {
        const uint32_t a = ea_addr<M, SZ>(r);
        wr<SZ>(a, f(rd<SZ>(a)));
    }
}

template<int M, int SZ> inline void write_ea(uint32_t r, uint32_t v)
{
    if constexpr (M == EA_D)
        set_dreg<SZ>(r, v);
    else
        wr<SZ>(ea_addr<M, SZ>(r), v);
}

// ---- flag computation ----

template<int SZ> inline void flags_logic(uint32_t res)
{
    // res must already be cut to size; bits above 7 of n_flag may be left set, since only bit 7 is
    // read.
    m68ki_cpu.n_flag = res >> kMsbShift<SZ>;
    m68ki_cpu.not_z_flag = res;
    m68ki_cpu.v_flag = 0;
    m68ki_cpu.c_flag = 0;
}

template<int SZ> inline uint32_t alu_add(uint32_t s, uint32_t d)
{
    // Summed in 64 bits so the long form keeps its carry out.
    const uint64_t r = static_cast<uint64_t>(s) + d;
    const uint32_t res = static_cast<uint32_t>(r) & kMask<SZ>;
    m68ki_cpu.n_flag = res >> kMsbShift<SZ>;
    m68ki_cpu.not_z_flag = res;
    // V when both operands' signs differ from the result's: byte 0x7F + 0x01 = 0x80 gives
    // (0x7F^0x80) & (0x01^0x80) = 0x81, bit 7 set.
    m68ki_cpu.v_flag = ((s ^ res) & (d ^ res)) >> kMsbShift<SZ>;
    m68ki_cpu.x_flag = m68ki_cpu.c_flag = static_cast<uint32_t>(r >> kMsbShift<SZ>);
    return res;
}

// CMP sets N, Z, V and C as SUB does, and leaves X.
template<int SZ> inline uint32_t alu_cmp(uint32_t s, uint32_t d)
{
    // A borrow wraps the 64-bit difference so that bit SZ*8 is set: byte 0x00 - 0x01 leaves r all
    // ones, and the 0x1FF mask keeps 9 bits with bit 8 as C.
    const uint64_t r = static_cast<uint64_t>(d) - s;
    const uint32_t res = static_cast<uint32_t>(r) & kMask<SZ>;
    m68ki_cpu.n_flag = res >> kMsbShift<SZ>;
    m68ki_cpu.not_z_flag = res;
    m68ki_cpu.v_flag = ((s ^ d) & (res ^ d)) >> kMsbShift<SZ>;
    // Masked to 9 bits so that c_flag does not carry the wrapped difference's upper bits.
    m68ki_cpu.c_flag = static_cast<uint32_t>(r >> kMsbShift<SZ>) & 0x1FF;
    return res;
}

template<int SZ> inline uint32_t alu_sub(uint32_t s, uint32_t d)
{
    const uint32_t res = alu_cmp<SZ>(s, d);
    // SUB sets X equal to C; CMP alone leaves X.
    m68ki_cpu.x_flag = m68ki_cpu.c_flag;
    return res;
}

template<int SZ> inline uint32_t alu_addx(uint32_t s, uint32_t d)
{
    const uint64_t r = static_cast<uint64_t>(s) + d + ((m68ki_cpu.x_flag >> 8) & 1);
    const uint32_t res = static_cast<uint32_t>(r) & kMask<SZ>;
    m68ki_cpu.n_flag = res >> kMsbShift<SZ>;
    // OR-ing means a zero result leaves Z as it was and only a nonzero one clears it, so over a
    // chain of ADDX or SUBX Z ends set only if every part was zero.
    m68ki_cpu.not_z_flag |= res;
    m68ki_cpu.v_flag = ((s ^ res) & (d ^ res)) >> kMsbShift<SZ>;
    m68ki_cpu.x_flag = m68ki_cpu.c_flag = static_cast<uint32_t>(r >> kMsbShift<SZ>);
    return res;
}

template<int SZ> inline uint32_t alu_subx(uint32_t s, uint32_t d)
{
    const uint64_t r = static_cast<uint64_t>(d) - s - ((m68ki_cpu.x_flag >> 8) & 1);
    const uint32_t res = static_cast<uint32_t>(r) & kMask<SZ>;
    m68ki_cpu.n_flag = res >> kMsbShift<SZ>;
    m68ki_cpu.not_z_flag |= res;
    m68ki_cpu.v_flag = ((s ^ d) & (res ^ d)) >> kMsbShift<SZ>;
    m68ki_cpu.x_flag = m68ki_cpu.c_flag = static_cast<uint32_t>(r >> kMsbShift<SZ>) & 0x1FF;
    return res;
}

template<int OP, int SZ> inline uint32_t alu(uint32_t s, uint32_t d)
{
    if constexpr (OP == ALU_ADD) {
        return alu_add<SZ>(s, d);
    } else if constexpr (OP == ALU_SUB) {
        return alu_sub<SZ>(s, d);
    } else if constexpr (OP == ALU_CMP) {
        alu_cmp<SZ>(s, d);
        // The destination comes back unchanged.
        return d;
    } else {
        const uint32_t res = OP == ALU_OR ? (s | d) : OP == ALU_AND ? (s & d) : (s ^ d);
        flags_logic<SZ>(res);
        return res;
    }
}

// ---- BCD ----

inline uint32_t bcd_add(uint32_t s, uint32_t d)
{
    // The low digits are added with X first, so the 6 correction is chosen from that digit alone;
    // the high digit is corrected by removing 0xA0, which is adding 0x60 modulo 0x100. 0x19 +
    // 0x28: 17 > 9, so 0x41 + 6 = 0x47. 0x99 + 0x01: 0x9A + 6 = 0xA0 > 0x9F, result 0x00 with
    // carry.
    uint32_t res = (s & 0x0F) + (d & 0x0F) + ((m68ki_cpu.x_flag >> 8) & 1);
    const uint32_t corf = res > 9 ? 6 : 0;
    res += (s & 0xF0) + (d & 0xF0);
    // V is set when the correction turns bit 7 from 0 to 1: ~res before it, ANDed with res after
    // it.
    uint32_t v = ~res;
    res += corf;
    const bool carry = res > 0x9F;
    if (carry)
        res -= 0xA0;
    v &= res;
    m68ki_cpu.x_flag = m68ki_cpu.c_flag = carry ? 0x100 : 0;
    m68ki_cpu.v_flag = v;
    res &= 0xFF;
    m68ki_cpu.n_flag = res;
    m68ki_cpu.not_z_flag |= res;
    return res;
}

// Works in wrapping unsigned arithmetic: 0x47 - 0x19 gives a low digit of -2, hence correction 6;
// the high digits bring res to 0x2E, and 0x2E - 6 = 0x28. 0x00 - 0x01 wraps past 0xFF, takes 0xA0
// and then 6 off, giving 0x99 with borrow.
inline uint32_t bcd_sub(uint32_t s, uint32_t d)
{
    uint32_t res = (d & 0x0F) - (s & 0x0F) - ((m68ki_cpu.x_flag >> 8) & 1);
    const uint32_t corf = res > 0x0F ? 6 : 0;
    res += (d & 0xF0) - (s & 0xF0);
    uint32_t v = res;
    bool carry;
    if (res > 0xFF) {
        res += 0xA0;
        carry = true;
    } else {
        // Without a wrap there is still a borrow if the low correction takes the result below
        // zero.
        carry = res < corf;
    }
    res = (res - corf) & 0xFF;
    v &= ~res;
    m68ki_cpu.x_flag = m68ki_cpu.c_flag = carry ? 0x100 : 0;
    m68ki_cpu.v_flag = v;
    m68ki_cpu.n_flag = res;
    m68ki_cpu.not_z_flag |= res;
    return res;
}

// ============================ instructions ============================

// The opcode's address is PC - 2: these words have no extension.
inline void op_illegal() { exception(VEC_ILLEGAL, m68ki_cpu.pc - 2, 30); }
inline void op_linea() { exception(VEC_LINE_A, m68ki_cpu.pc - 2, 30); }
inline void op_linef() { exception(VEC_LINE_F, m68ki_cpu.pc - 2, 30); }

// ---- immediate and register ALU forms ----

template<int OP, int SZ, int M> inline void op_imm()
{
    // The immediate precedes the destination's extension words in the instruction, so it is
    // fetched first.
    const uint32_t y = early_ry();
    const uint32_t src = fetch_imm<SZ>();
    const uint32_t r = late_field(y, ry());
    if constexpr (OP == ALU_CMP) {
        alu_cmp<SZ>(src, read_ea<M, SZ>(r));
    } else {
        rmw<M, SZ>([src](uint32_t d) { return alu<OP, SZ>(src, d); }, r);
    }
}

// ANDI, ORI or EORI to CCR: only the low five bits of the result reach the flags.
template<int OP> inline void op_ccr_imm()
{
    const uint32_t src = fetch16();
    const uint32_t ccr = get_ccr();
    set_ccr(OP == ALU_OR ? (ccr | src) : OP == ALU_AND ? (ccr & src) : (ccr ^ src));
}

// Privilege is tested before the immediate is fetched, so PC - 2 is still the opcode's address;
// set_sr may then take an interrupt at once.
template<int OP> inline void op_sr_imm()
{
    if (!privileged())
        return;
    const uint32_t src = fetch16();
    const uint32_t sr = get_sr();
    set_sr(OP == ALU_OR ? (sr | src) : OP == ALU_AND ? (sr & src) : (sr ^ src));
}

// The form with the effective address as source and Dn as destination; CMP writes nothing back.
template<int OP, int SZ, int M> inline void op_alu_er()
{
    const uint32_t x = early_rx();
    const uint32_t src = read_ea<M, SZ>(ry());
    const uint32_t r = late_field(x, rx());
    const uint32_t res = alu<OP, SZ>(src, dreg(r) & kMask<SZ>);
    if constexpr (OP != ALU_CMP)
        set_dreg<SZ>(r, res);
}

// Dn is the source and the effective address is read, combined and written back.
template<int OP, int SZ, int M> inline void op_alu_re()
{
    const uint32_t src = dreg(rx()) & kMask<SZ>;
    rmw<M, SZ>([src](uint32_t d) { return alu<OP, SZ>(src, d); });
}

// A word source is sign-extended, so ADDA.W with 0xFFFF subtracts 1 from all 32 bits.
template<int SZ, int M> inline uint32_t read_addr_operand()
{
    const uint32_t v = read_ea<M, SZ>(ry());
    return SZ == 2 ? sext16(v) : v;
}

// No flags change for ADDA, SUBA or MOVEA.
template<int SZ, int M> inline void op_adda()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_addr_operand<SZ, M>();
    areg(late_field(x, rx())) += s;
}
template<int SZ, int M> inline void op_suba()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_addr_operand<SZ, M>();
    areg(late_field(x, rx())) -= s;
}
// Compares all 32 bits whatever the source size, and leaves X.
template<int SZ, int M> inline void op_cmpa()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_addr_operand<SZ, M>();
    alu_cmp<4>(s, areg(late_field(x, rx())));
}

// The 3-bit field gives 1-8, with 0 meaning 8: ((0 - 1) & 7) + 1 = 8, and 3 gives 3.
inline uint32_t quick_data() { return ((rx() - 1) & 7) + 1; }

template<int SZ, int M> inline void op_addq()
{
    const uint32_t q = quick_data();
    // To an address register the whole register changes, whatever SZ, and no flag is touched.
    if constexpr (M == EA_A)
        areg(ry()) += q;
    else
        rmw<M, SZ>([q](uint32_t d) { return alu_add<SZ>(q, d); });
}

template<int SZ, int M> inline void op_subq()
{
    const uint32_t q = quick_data();
    if constexpr (M == EA_A)
        areg(ry()) -= q;
    else
        rmw<M, SZ>([q](uint32_t d) { return alu_sub<SZ>(q, d); });
}

template<int SZ> inline void op_addx_rr()
{
    const uint32_t r = rx();
    set_dreg<SZ>(r, alu_addx<SZ>(dreg(ry()) & kMask<SZ>, dreg(r) & kMask<SZ>));
}

template<int SZ> inline void op_subx_rr()
{
    const uint32_t r = rx();
    set_dreg<SZ>(r, alu_subx<SZ>(dreg(ry()) & kMask<SZ>, dreg(r) & kMask<SZ>));
}

// -(Ay) then -(Ax); A7 keeps word alignment for byte accesses.
template<int SZ, bool AX7, bool AY7> inline void predec_pair(uint32_t* src_addr, uint32_t* dst_addr)
{
    // The source register steps first, so with both fields naming A0 = 0x1002, ADDX.B -(A0),-(A0)
    // reads 0x1001 and 0x1000.
    const uint32_t y = ry(), x = rx();
    areg(y) -= AY7 ? 2 : SZ;
    *src_addr = areg(y);
    areg(x) -= AX7 ? 2 : SZ;
    *dst_addr = areg(x);
}

// Both operands are read before the result is written to the destination.
template<int SZ, bool AX7, bool AY7> inline void op_addx_mm()
{
    uint32_t sa, da;
    predec_pair<SZ, AX7, AY7>(&sa, &da);
    const uint32_t s = rd<SZ>(sa);
    const uint32_t d = rd<SZ>(da);
    wr<SZ>(da, alu_addx<SZ>(s, d));
}

template<int SZ, bool AX7, bool AY7> inline void op_subx_mm()
{
    uint32_t sa, da;
    predec_pair<SZ, AX7, AY7>(&sa, &da);
    const uint32_t s = rd<SZ>(sa);
    const uint32_t d = rd<SZ>(da);
    wr<SZ>(da, alu_subx<SZ>(s, d));
}

template<int SZ, bool AX7, bool AY7> inline void op_cmpm()
{
    const uint32_t y = ry(), x = rx();
    const uint32_t sa = areg(y);
    // The source register steps before the destination is even read, so CMPM (A0)+,(A0)+ compares
    // two consecutive items.
    areg(y) = sa + (AY7 ? 2 : SZ);
    const uint32_t s = rd<SZ>(sa);
    const uint32_t da = areg(x);
    areg(x) = da + (AX7 ? 2 : SZ);
    alu_cmp<SZ>(s, rd<SZ>(da));
}

inline void op_abcd_rr()
{
    const uint32_t r = rx();
    set_dreg<1>(r, bcd_add(dreg(ry()) & 0xFF, dreg(r) & 0xFF));
}

inline void op_sbcd_rr()
{
    const uint32_t r = rx();
    set_dreg<1>(r, bcd_sub(dreg(ry()) & 0xFF, dreg(r) & 0xFF));
}

template<bool AX7, bool AY7> inline void op_abcd_mm()
{
    uint32_t sa, da;
    predec_pair<1, AX7, AY7>(&sa, &da);
    const uint32_t s = rd<1>(sa);
    wr<1>(da, bcd_add(s, rd<1>(da)));
}

template<bool AX7, bool AY7> inline void op_sbcd_mm()
{
    uint32_t sa, da;
    predec_pair<1, AX7, AY7>(&sa, &da);
    const uint32_t s = rd<1>(sa);
    wr<1>(da, bcd_sub(s, rd<1>(da)));
}

template<int M> inline void op_nbcd()
{
    // Subtracts the operand and X from zero.
    rmw<M, 1>([](uint32_t d) { return bcd_sub(d, 0); });
}

// ---- single-operand ----

template<int SZ, int M> inline void op_negx() { rmw<M, SZ>([](uint32_t d) { return alu_subx<SZ>(d, 0); }); }
// Byte 0x80 negates to 0x80 with V and C set.
template<int SZ, int M> inline void op_neg() { rmw<M, SZ>([](uint32_t d) { return alu_sub<SZ>(d, 0); }); }

template<int SZ, int M> inline void op_not()
{
    rmw<M, SZ>([](uint32_t d) {
        const uint32_t res = ~d & kMask<SZ>;
        flags_logic<SZ>(res);
        return res;
    });
}

template<int SZ, int M> inline void op_clr()
{
    if constexpr (M == EA_D) {
        set_dreg<SZ>(ry(), 0);
    } else {
        // The 68000 reads the operand before clearing it.
        const uint32_t a = ea_addr<M, SZ>(ry());
        rd<SZ>(a);
        wr<SZ>(a, 0);
    }
    // Z set, N, V and C cleared, X unchanged.
    flags_logic<SZ>(0);
}

template<int SZ, int M> inline void op_tst() { flags_logic<SZ>(read_ea<M, SZ>(ry())); }

// The flags come from the value before bit 7 is set.
template<int M> inline void op_tas()
{
    rmw<M, 1>([](uint32_t d) {
        flags_logic<1>(d);
        return d | 0x80;
    });
}

// The register form costs 2 more when the condition holds; the memory form reads before writing,
// as CLR does.
template<int CC, int M> inline void op_scc()
{
    const bool t = cond<CC>();
    if constexpr (M == EA_D) {
        set_dreg<1>(ry(), t ? 0xFF : 0);
        if (t)
            charge(2);
    } else {
        const uint32_t a = ea_addr<M, 1>(ry());
        rd<1>(a);
        wr<1>(a, t ? 0xFF : 0);
    }
}

// Flags from all 32 bits of the swapped register.
inline void op_swap()
{
    uint32_t& d = dreg(ry());
    d = (d >> 16) | (d << 16);
    flags_logic<4>(d);
}

// SZ 2 is byte to word and keeps the upper word: 0x123400F0 becomes 0x1234FFF0. SZ 4 is word to
// long.
template<int SZ> inline void op_ext()
{
    uint32_t& d = dreg(ry());
    if constexpr (SZ == 2) {
        d = (d & 0xFFFF0000u) | (sext8(d) & 0xFFFF);
        flags_logic<2>(d & 0xFFFF);
    } else {
        d = sext16(d);
        flags_logic<4>(d);
    }
}

inline void op_moveq()
{
    // The opcode's low byte fills the whole register: 0x70FF sets D0 to 0xFFFFFFFF.
    const uint32_t v = sext8(m68ki_cpu.ir);
    dreg(rx()) = v;
    flags_logic<4>(v);
}

// ---- moves ----

template<int SZ, int MD, int MS> inline void op_move()
{
    // Source extension words precede the destination's, so the source is read first; X is
    // untouched.
    const uint32_t x = early_rx();
    const uint32_t v = read_ea<MS, SZ>(ry());
    flags_logic<SZ>(v);
    write_ea<MD, SZ>(late_field(x, rx()), v);
}

template<int SZ, int MS> inline void op_movea()
{
    const uint32_t x = early_rx();
    const uint32_t v = read_addr_operand<SZ, MS>();
    areg(late_field(x, rx())) = v;
}

// Not privileged here; the memory form reads before writing.
template<int M> inline void op_move_frs()
{
    const uint32_t sr = get_sr();
    if constexpr (M == EA_D) {
        set_dreg<2>(ry(), sr);
    } else {
        const uint32_t a = ea_addr<M, 2>(ry());
        rd<2>(a);
        wr<2>(a, sr);
    }
}

// Only the word's low five bits reach the flags.
template<int M> inline void op_move_toc() { set_ccr(read_ea<M, 2>(ry())); }

template<int M> inline void op_move_tos()
{
    if (!privileged())
        return;
    set_sr(read_ea<M, 2>(ry()));
}

// In supervisor mode usp holds the user stack pointer, the one this moves to or from An.
inline void op_move_tou()
{
    if (privileged())
        m68ki_cpu.usp = areg(ry());
}

inline void op_move_fru()
{
    if (privileged())
        areg(ry()) = m68ki_cpu.usp;
}

template<int SZ, bool TOREG> inline void op_movep()
{
    const uint32_t r = rx();
    // The displacement's extension word follows the opcode directly.
    uint32_t a = areg(ry()) + sext16(fetch16());
    if constexpr (TOREG) {
        uint32_t v = 0;
        // Alternate bytes, most significant first: a long at d(A0) uses d, d+2, d+4 and d+6 from
        // A0.
        for (int i = 0; i < SZ; i++, a += 2)
            v = (v << 8) | rd<1>(a);
        set_dreg<SZ>(r, v);
    } else {
        const uint32_t v = dreg(r);
        for (int i = SZ - 1; i >= 0; i--, a += 2)
            wr<1>(a, v >> (8 * i));
    }
}

template<int SZ, int M> inline void op_movem_re()
{
    const uint32_t list = fetch16();
    int n = 0;
    // For predecrement the list runs reversed: bit 0 is A7 and bit 15 is D0, so the lowest
    // register ends up at the lowest address.
    if constexpr (M == EA_PD) {
        const uint32_t r = ry();
        uint32_t a = areg(r);
        for (int i = 0; i < 16; i++) {
            if (list & (1u << i)) {
                a -= SZ;
                wr<SZ>(a, m68ki_cpu.dar[15 - i]);
                n++;
            }
        }
        // The register is written only after all stores, so if it is in the list its stored value
        // is the one before the instruction.
        areg(r) = a;
    } else {
        uint32_t a = ea_addr<M, SZ>(ry());
        for (int i = 0; i < 16; i++) {
            if (list & (1u << i)) {
                wr<SZ>(a, m68ki_cpu.dar[i]);
                a += SZ;
                n++;
            }
        }
    }
    // 4 cycles for each word moved, 8 for each long.
    charge(n * (SZ == 4 ? 8 : 4));
}

template<int SZ, int M> inline void op_movem_er()
{
    const uint32_t list = fetch16();
    const uint32_t r = ry();
    uint32_t a;
    // Postincrement steps by the whole list, so the register is read directly rather than through
    // ea_addr, which would step it once.
    if constexpr (M == EA_PI)
        a = areg(r);
    else
        a = ea_addr<M, SZ>(r);
    int n = 0;
    for (int i = 0; i < 16; i++) {
        if (list & (1u << i)) {
            const uint32_t v = rd<SZ>(a);
            // Word loads are sign-extended into all 32 bits, data registers too.
            m68ki_cpu.dar[i] = SZ == 2 ? sext16(v) : v;
            a += SZ;
            n++;
        }
    }
    // The 68000 reads one word beyond the list; its time is in the base count.
    rd<2>(a);
    // Written after the loop, so for postincrement the final address replaces a value loaded into
    // the same register.
    if constexpr (M == EA_PI)
        areg(r) = a;
    charge(n * (SZ == 4 ? 8 : 4));
}

template<int M> inline void op_lea()
{
    const uint32_t x = early_rx();
    const uint32_t a = ea_addr<M, 4>(ry());
    areg(late_field(x, rx())) = a;
}
template<int M> inline void op_pea() { push32(ea_addr<M, 4>(ry())); }

// rx names the first register, ry the second; in EXG Dx,Ay the data register is rx.
inline void op_exg_dd() { uint32_t t = dreg(rx()); dreg(rx()) = dreg(ry()); dreg(ry()) = t; }
inline void op_exg_aa() { uint32_t t = areg(rx()); areg(rx()) = areg(ry()); areg(ry()) = t; }
inline void op_exg_da() { uint32_t t = dreg(rx()); dreg(rx()) = areg(ry()); areg(ry()) = t; }

// ---- program control ----

template<int M> inline void op_jmp() { m68ki_cpu.pc = ea_addr<M, 4>(ry()); }

template<int M> inline void op_jsr()
{
    // Formed before the push, so extension words are past and PC is the return address, and an
    // A7-based target uses A7 before the push.
    const uint32_t target = ea_addr<M, 4>(ry());
    push32(m68ki_cpu.pc);
    m68ki_cpu.pc = target;
}

// PC is already past the opcode, so the displacement counts from the opcode's address plus 2.
inline void op_bra8() { m68ki_cpu.pc += sext8(m68ki_cpu.ir); }
inline void op_bra16() { m68ki_cpu.pc += sext16(peek16()); }

inline void op_bsr8()
{
    // The return address is the word after the opcode.
    push32(m68ki_cpu.pc);
    m68ki_cpu.pc += sext8(m68ki_cpu.ir);
}

inline void op_bsr16()
{
    // The displacement counts from the extension word's address; the return address lies past it.
    const uint32_t base = m68ki_cpu.pc;
    const uint32_t disp = sext16(fetch16());
    push32(m68ki_cpu.pc);
    m68ki_cpu.pc = base + disp;
}

template<int CC> inline void op_bcc8()
{
    // A branch not taken gives back 2 cycles.
    if (cond<CC>())
        m68ki_cpu.pc += sext8(m68ki_cpu.ir);
    else
        charge(-2);
}

template<int CC> inline void op_bcc16()
{
    if (cond<CC>()) {
        m68ki_cpu.pc += sext16(peek16());
    } else {
        // Not taken, PC skips the displacement word.
        m68ki_cpu.pc += 2;
        charge(2);
    }
}

template<int CC> inline void op_dbcc()
{
    // A true condition ends the loop at once, with no decrement.
    if (cond<CC>()) {
        m68ki_cpu.pc += 2;
        return;
    }
    uint32_t& d = dreg(ry());
    // Only the low word counts down; the branch falls through when it wraps to 0xFFFF: a count of
    // 3 becomes 2 and branches, one of 0 becomes 0xFFFF and falls through.
    const uint32_t count = (d - 1) & 0xFFFF;
    d = (d & 0xFFFF0000u) | count;
    if (count != 0xFFFF) {
        m68ki_cpu.pc += sext16(peek16());
        charge(-2);
    } else {
        m68ki_cpu.pc += 2;
        charge(2);
    }
}

inline void op_rts() { m68ki_cpu.pc = pop32(); }

// The popped word's low five bits replace the CCR; the rest of SR stays.
inline void op_rtr()
{
    set_ccr(pop16());
    m68ki_cpu.pc = pop32();
}

inline void op_rte()
{
    if (!privileged())
        return;
    // Both pops come from the supervisor stack before set_sr may switch to the user stack, and PC
    // is set first, so an interrupt taken by set_sr stacks the return address.
    const uint32_t sr = pop16();
    m68ki_cpu.pc = pop32();
    set_sr(sr);
}

template<bool A7> inline void op_link()
{
    const uint32_t r = ry();
    if constexpr (A7) {
        // LINK A7 stores the stack pointer's value from before its own push.
        const uint32_t old = areg(7);
        areg(7) = old - 4;
        wr<4>(areg(7), old);
    } else {
        push32(areg(r));
        areg(r) = areg(7);
    }
    // The displacement is fetched after the push and added to A7: LINK A6,#-8 pushes A6, copies A7
    // to A6, then takes 8 from A7.
    areg(7) += sext16(fetch16());
}

template<bool A7> inline void op_unlk()
{
    if constexpr (A7) {
        // The long at A7 replaces A7 itself, so no pop step remains.
        areg(7) = rd<4>(areg(7));
    } else {
        const uint32_t r = ry();
        areg(7) = areg(r);
        areg(r) = pop32();
    }
}

inline void op_nop() {}

// Vectors 32 to 47 from the opcode's low four bits; the stacked PC is the next instruction's.
inline void op_trap() { exception(VEC_TRAP_BASE + (m68ki_cpu.ir & 15), m68ki_cpu.pc, 30); }

// The stacked PC is the next instruction's.
inline void op_trapv()
{
    if (m68ki_cpu.v_flag & 0x80)
        exception(VEC_TRAPV, m68ki_cpu.pc, 30);
}

inline void op_reset()
{
    if (!privileged())
        return;
    reset_instruction();
    // On top of the base count.
    charge(132);
}

inline void op_stop()
{
    if (!privileged())
        return;
    // The immediate word becomes SR.
    const uint32_t sr = fetch16();
    m68ki_cpu.stopped |= M68K_STOP_LEVEL_STOP;
    set_sr(sr);
    // Stopped, the CPU idles through the rest of the slice: leave nothing after the base charge.
    const int base = m68ki_cycles[0][m68ki_cpu.ir & 0xFFFF];
    // An interrupt let in by set_sr may have cleared the stop already; then the slice goes on.
    if (m68ki_cpu.stopped && m68ki_remaining_cycles > base)
        m68ki_remaining_cycles = base;
}

template<int M> inline void op_chk()
{
    const uint32_t x = early_rx();
    // Both the bound and Dn are compared as signed words.
    const int32_t bound = static_cast<int16_t>(read_ea<M, 2>(ry()));
    const int32_t v = static_cast<int16_t>(dreg(late_field(x, rx())));
    // N follows Dn's sign and Z its low word; V and C are cleared.
    m68ki_cpu.n_flag = v < 0 ? 0x80 : 0;
    m68ki_cpu.not_z_flag = v & 0xFFFF;
    m68ki_cpu.v_flag = 0;
    m68ki_cpu.c_flag = 0;
    if (v < 0 || v > bound) {
        // Above the bound the trap is taken two cycles sooner; so it is for a negative Dn whose
        // difference bound - Dn overflows the word (the microcode looks at that word's sign).
        const bool above = v > bound || ((bound - v) & 0x8000);
        exception(VEC_CHK, m68ki_cpu.pc, above ? 28 : 30);
    }
}

// ---- multiply and divide ----

// Counted a byte at a time from a table: the builtin is a library call on targets without the
// instruction, and counting in parallel takes three times the instructions.
constexpr std::array<uint8_t, 256> kByteBits = [] {
    // bits[i] is i's low bit plus the count of i shifted right once: bits[6] = 0 + bits[3] = 0 + 1
    // + bits[1] = 2.
    std::array<uint8_t, 256> bits{};
    for (int i = 1; i < 256; ++i)
        bits[i] = static_cast<uint8_t>((i & 1) + bits[i >> 1]);
    return bits;
}();

// Counts the low 16 bits only.
inline int popcount16(uint32_t v)
{
    return kByteBits[v & 0xFF] + kByteBits[(v >> 8) & 0xFF];
}

template<int M> inline void op_mulu()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_ea<M, 2>(ry());
    uint32_t& d = dreg(late_field(x, rx()));
    // 16 by 16 to 32 bits, unsigned: the whole register takes the product.
    d = (d & 0xFFFF) * s;
    flags_logic<4>(d);
    // 2 cycles for each 1 bit of the source: 0x00FF adds 16.
    charge(2 * popcount16(s));
}

template<int M> inline void op_muls()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_ea<M, 2>(ry());
    uint32_t& d = dreg(late_field(x, rx()));
    d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d)) * static_cast<int16_t>(s));
    flags_logic<4>(d);
    // Counts places where a source bit differs from the one below it, with 0 below bit 0: s =
    // 0x0001 gives 0x0003, two bits, 4 cycles. Bit 16 of s << 1 is outside popcount16's reach.
    charge(2 * popcount16(s ^ (s << 1)));
}

// Exact 68000 division timing: the microcode's shift-and-subtract loop takes a data-dependent
// number of cycles per quotient bit.
inline int divu_cycles(uint32_t dividend, uint32_t divisor)
{
    // A quotient that would not fit in 16 bits is found at once and costs 10.
    if ((dividend >> 16) >= divisor)
        return 10;
    int mcycles = 38;
    const uint32_t hdivisor = divisor << 16;
    // Fifteen quotient steps: a set top bit forces the subtraction at no extra cost; otherwise a
    // step costs 2 more, less 1 if the subtraction succeeds.
    for (int i = 0; i < 15; i++) {
        const uint32_t temp = dividend;
        dividend <<= 1;
        if (static_cast<int32_t>(temp) < 0) {
            dividend -= hdivisor;
        } else {
            mcycles += 2;
            if (dividend >= hdivisor) {
                dividend -= hdivisor;
                mcycles--;
            }
        }
    }
    // The count is kept in units of two cycles.
    return mcycles * 2;
}

inline int divs_cycles(int32_t dividend, int16_t divisor)
{
    // Magnitudes decide overflow and the quotient's bits; the operands' signs add or remove single
    // units.
    int mcycles = 6;
    if (dividend < 0)
        mcycles++;
    const uint32_t adividend = dividend < 0 ? 0u - static_cast<uint32_t>(dividend) : static_cast<uint32_t>(dividend);
    const uint32_t adivisor = divisor < 0 ? static_cast<uint32_t>(-divisor) : static_cast<uint32_t>(divisor);
    // Overflow is detected on magnitudes before any quotient step.
    if ((adividend >> 16) >= adivisor)
        return (mcycles + 2) * 2;
    uint32_t aquot = adividend / adivisor;
    mcycles += 55;
    if (divisor >= 0) {
        if (dividend >= 0)
            mcycles--;
        else
            mcycles++;
    }
    // One unit more for each zero among the magnitude quotient's bits 15 down to 1.
    for (int i = 0; i < 15; i++) {
        if (!(aquot & 0x8000))
            mcycles++;
        aquot <<= 1;
    }
    return mcycles * 2;
}

template<int M> inline void op_divu()
{
    const uint32_t x = early_rx();
    const uint32_t s = read_ea<M, 2>(ry());
    uint32_t& d = dreg(late_field(x, rx()));
    // Division by zero clears N, Z, V and C before the trap.
    if (s == 0) {
        m68ki_cpu.n_flag = 0;
        m68ki_cpu.not_z_flag = 1;
        m68ki_cpu.v_flag = 0;
        m68ki_cpu.c_flag = 0;
        exception(VEC_ZERO_DIVIDE, m68ki_cpu.pc, 38 - 140);
        return;
    }
    // The data-dependent count is charged as its difference from 140.
    charge(divu_cycles(d, s) - 140);
    const uint32_t q = d / s;
    // On overflow V and N are set, Z cleared, and the register is left as it was: 0x10000 / 1
    // overflows.
    if (q > 0xFFFF) {
        m68ki_cpu.v_flag = 0x80;
        m68ki_cpu.n_flag = 0x80;
        m68ki_cpu.not_z_flag = 1;
        m68ki_cpu.c_flag = 0;
        return;
    }
    // Remainder in the upper word, quotient in the lower: 100000 / 7 gives quotient 0x37CD,
    // remainder 5, so 0x000537CD.
    d = ((d % s) << 16) | q;
    m68ki_cpu.n_flag = q >> 8;
    m68ki_cpu.not_z_flag = q;
    m68ki_cpu.v_flag = 0;
    m68ki_cpu.c_flag = 0;
}

template<int M> inline void op_divs()
{
    const uint32_t x = early_rx();
    const int16_t s = static_cast<int16_t>(read_ea<M, 2>(ry()));
    uint32_t& d = dreg(late_field(x, rx()));
    if (s == 0) {
        m68ki_cpu.n_flag = 0;
        m68ki_cpu.not_z_flag = 1;
        m68ki_cpu.v_flag = 0;
        m68ki_cpu.c_flag = 0;
        exception(VEC_ZERO_DIVIDE, m68ki_cpu.pc, 38 - 158);
        return;
    }
    const int32_t dividend = static_cast<int32_t>(d);
    charge(divs_cycles(dividend, s) - 158);
    // Divided in 64 bits, so 0x80000000 / -1 yields 2147483648 and takes the overflow path rather
    // than failing in 32-bit arithmetic.
    const int64_t q = static_cast<int64_t>(dividend) / s;
    const int64_t rem = static_cast<int64_t>(dividend) % s;
    if (q < -32768 || q > 32767) {
        m68ki_cpu.v_flag = 0x80;
        m68ki_cpu.n_flag = 0x80;
        m68ki_cpu.not_z_flag = 1;
        m68ki_cpu.c_flag = 0;
        return;
    }
    const uint32_t uq = static_cast<uint32_t>(q) & 0xFFFF;
    // The remainder has the dividend's sign: -7 / 2 gives quotient -3, remainder -1, register
    // 0xFFFFFFFD.
    d = ((static_cast<uint32_t>(rem) & 0xFFFF) << 16) | uq;
    m68ki_cpu.n_flag = uq >> 8;
    m68ki_cpu.not_z_flag = uq;
    m68ki_cpu.v_flag = 0;
    m68ki_cpu.c_flag = 0;
}

// ---- bit operations ----

template<int OP> inline uint32_t bit_apply(uint32_t v, uint32_t bit)
{
    const uint32_t m = 1u << bit;
    // Z reflects the bit's value before the change.
    m68ki_cpu.not_z_flag = v & m;
    if constexpr (OP == BIT_CHG)
        return v ^ m;
    else if constexpr (OP == BIT_CLR)
        return v & ~m;
    else
        return v | m;
}

template<int OP, int M> inline void bit_op(uint32_t bit)
{
    if constexpr (M == EA_D) {
        // On a data register the bit number is taken modulo 32; in memory it is modulo 8 and the
        // access is one byte.
        bit &= 31;
        uint32_t& d = dreg(ry());
        if constexpr (OP == BIT_TST) {
            m68ki_cpu.not_z_flag = d & (1u << bit);
        } else {
            d = bit_apply<OP>(d, bit);
            // Changing a bit among 0-15 of a register gives back 2 cycles.
            if (bit < 16)
                charge(-2);
        }
    } else if constexpr (OP == BIT_TST) {
        m68ki_cpu.not_z_flag = read_ea<M, 1>(ry()) & (1u << (bit & 7));
    } else {
        rmw<M, 1>([bit](uint32_t v) { return bit_apply<OP>(v, bit & 7); });
    }
}

template<int OP, int M> inline void op_bit_dyn() { bit_op<OP, M>(dreg(rx())); }
// The bit number's extension word comes before the operand's, so it is fetched first.
template<int OP, int M> inline void op_bit_st() { bit_op<OP, M>(fetch16()); }

// ---- shifts and rotates ----

template<int KIND, bool LEFT, int SZ> inline uint32_t shift(uint32_t v, uint32_t count)
{
    constexpr uint32_t bits = kBits<SZ>;
    constexpr uint32_t mask = kMask<SZ>;
    constexpr uint32_t msb = 1u << (bits - 1);
    m68ki_cpu_core& c = m68ki_cpu;
    uint32_t res;
    c.v_flag = 0;
    // A zero count leaves the value and X, clears C (ROX copies X into it) and still sets N and Z.
    if (count == 0) {
        res = v;
        c.c_flag = KIND == SH_ROX ? c.x_flag : 0;
    } else if constexpr (KIND == SH_AS || KIND == SH_LS) {
        uint32_t carry;
        if constexpr (LEFT) {
            // The last bit out is bit (bits - count) of v, found through a 64-bit shift; at count
            // == bits it is bit 0, above that nothing is left.
            carry = count <= bits ? (static_cast<uint64_t>(v) << count) >> bits & 1 : 0;
            res = count < bits ? (v << count) & mask : 0;
            if constexpr (KIND == SH_AS) {
                // V: the sign bit changed at any point of the shift.
                if (count >= bits) {
                    c.v_flag = v ? 0x80 : 0;
                } else {
                    // The top count+1 bits all pass through the sign; V is set unless they are all
                    // alike. Byte 0x40 shifted 1: top = 0xC0, t = 0x40, so V.
                    const uint32_t top = mask & ~((mask >> 1) >> count);
                    const uint32_t t = v & top;
                    c.v_flag = (t != 0 && t != top) ? 0x80 : 0;
                }
            }
        } else if constexpr (KIND == SH_AS) {
            const bool neg = v & msb;
            // The sign fills the vacated bits: word 0x8000 shifted 3 gives 0xF000; from bits
            // places on, every bit and C are the sign.
            if (count >= bits) {
                res = neg ? mask : 0;
                carry = neg;
            } else {
                carry = (v >> (count - 1)) & 1;
                res = v >> count;
                if (neg)
                    res |= mask & ~(mask >> count);
            }
        } else {
            // At count == bits the carry is the old top bit; beyond that it is 0.
            carry = count <= bits ? (v >> (count - 1)) & 1 : 0;
            res = count < bits ? v >> count : 0;
        }
        c.x_flag = c.c_flag = carry << 8;
    } else if constexpr (KIND == SH_RO) {
        // Only count modulo the width moves bits; C is the last bit moved round, so a nonzero
        // multiple of the width leaves v but still sets C from it. X is untouched.
        const uint32_t k = count & (bits - 1);
        if constexpr (LEFT) {
            res = k ? ((v << k) | (v >> (bits - k))) & mask : v;
            c.c_flag = (res & 1) << 8;
        } else {
            res = k ? ((v >> k) | (v << (bits - k))) & mask : v;
            c.c_flag = (res & msb) ? 0x100 : 0;
        }
    } else {
        // X and the operand rotate together as bits+1 bits: byte 0x00 with X = 1 rotated left 1
        // gives 0x01 and X = 0.
        const uint32_t k = count % (bits + 1);
        const uint64_t x = (c.x_flag >> 8) & 1;
        const uint64_t wide = (x << bits) | v;  // bits+1 wide, X on top
        uint64_t rot = wide;
        if (k) {
            if constexpr (LEFT)
                rot = (wide << k) | (wide >> (bits + 1 - k));
            else
                rot = (wide >> k) | (wide << (bits + 1 - k));
        }
        res = static_cast<uint32_t>(rot) & mask;
        c.x_flag = c.c_flag = static_cast<uint32_t>((rot >> bits) & 1) << 8;
    }
    c.n_flag = res >> kMsbShift<SZ>;
    c.not_z_flag = res;
    return res;
}

template<int KIND, bool LEFT, int SZ, bool BYREG> inline void op_shift_reg()
{
    // A register count is taken modulo 64, so a long shifted by 40 loses every bit; an immediate
    // count is 1-8.
    const uint32_t count = BYREG ? dreg(rx()) & 63 : quick_data();
    const uint32_t r = ry();
    // 2 cycles for each bit position: LSL.L #8 adds 16.
    charge(2 * static_cast<int>(count));
    set_dreg<SZ>(r, shift<KIND, LEFT, SZ>(dreg(r) & kMask<SZ>, count));
}

template<int KIND, bool LEFT, int M> inline void op_shift_mem()
{
    // Memory shifts act on one word by exactly one bit.
    rmw<M, 2>([](uint32_t v) { return shift<KIND, LEFT, 2>(v, 1); });
}

#ifdef M68K_CONSTANT_OPCODE
}  // namespace constant_opcode
#endif
}  // namespace m68ki

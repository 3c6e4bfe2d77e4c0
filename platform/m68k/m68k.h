// Our 68000 core: one global register file shared by every emulated 68000 through saved contexts.
//
// The system supplies the six bus functions below; the core makes every operand access and vector
// read through them outside the memory pages the system declares, and every instruction fetch outside
// the fetch window. Translated routines call the opcode handlers directly by name
// (declared in the generated header m68kops.h) and charge the cycle table's base count themselves.
#pragma once

#include <cstdint>
#include <cstring>

enum {
    M68K_CPU_TYPE_68000 = 1,
};

// Register ids of m68k_get_reg / m68k_set_reg.
enum m68k_register_t {
    M68K_REG_D0 = 0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3,
    M68K_REG_D4, M68K_REG_D5, M68K_REG_D6, M68K_REG_D7,
    M68K_REG_A0 = 8, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3,
    M68K_REG_A4, M68K_REG_A5, M68K_REG_A6, M68K_REG_A7,
    M68K_REG_PC = 16,
    M68K_REG_SR = 17,
    M68K_REG_SP = 18,   // the active stack pointer (A7)
    M68K_REG_USP = 19,
    M68K_REG_ISP = 20,
    M68K_REG_PPC = 21,  // address of the last instruction begun
    M68K_REG_IR = 22,
};

// Values of m68ki_cpu.stopped.
enum {
    M68K_STOP_LEVEL_STOP = 1,  // STOP executed; an interrupt resumes
    M68K_STOP_LEVEL_HALT = 2,  // halted; nothing resumes but a reset
};

// The register file. A7 lives in dar[15]; the inactive stack pointer is kept in usp or isp.
// Flags are split so that instructions store results without packing:
//   X: bit 8 of x_flag   N: bit 7 of n_flag   Z: set when not_z_flag == 0
//   V: bit 7 of v_flag   C: bit 8 of c_flag
// int_mask and int_level are kept multiplied by 256 (as in the SR layout), so they compare directly.
struct m68ki_cpu_core {
    uint32_t dar[16];      // D0-D7, A0-A7
    // PC and IR side by side, PC 8-byte aligned: a translated step sets both to constants, which the
    // compiler then writes with one store.
    uint32_t pc;
    uint32_t ir;           // instruction register: the opcode word being executed
    uint32_t ppc;          // previous program counter: the address of the instruction being executed
    uint32_t usp;          // user stack pointer while in supervisor mode
    uint32_t isp;          // supervisor stack pointer while in user mode
    uint32_t t1_flag;      // trace bit (bit 15 of SR), kept but no trace exception is taken
    uint32_t s_flag;       // 4 in supervisor mode, 0 in user mode
    uint32_t x_flag;
    uint32_t n_flag;
    uint32_t not_z_flag;
    uint32_t v_flag;
    uint32_t c_flag;
    uint32_t int_mask;     // SR interrupt mask x 256
    uint32_t int_level;    // pending interrupt level x 256
    uint32_t nmi_pending;  // level 7 is edge-triggered: set when the level rises to 7
    uint32_t stopped;      // M68K_STOP_LEVEL_* bits; 0 while running
    uint32_t address_mask; // 0x00FFFFFF: the 68000's 24-bit bus
    uint32_t pmmu_enabled; // always 0 on the 68000
    uint32_t reset_cycles; // cycles of a reset still to be charged to the next slice
    uint32_t cpu_type;
};

extern m68ki_cpu_core m68ki_cpu;

// Cycle counters of the running slice; not part of a saved context.
extern int m68ki_remaining_cycles;
extern int m68ki_initial_cycles;

// Opcode dispatch and base cycle tables. Row 0 of m68ki_cycles is the 68000's.
typedef void (*m68ki_handler)(void);
extern m68ki_handler m68ki_instruction_jump_table[0x10000];
extern uint8_t m68ki_cycles[1][0x10000];

// Core set-up and control.
void m68k_init(void);  // fills the opcode and cycle tables; leaves the registers alone
void m68k_set_cpu_type(unsigned int cpu_type);
// Supervisor mode, mask 7, A7 and PC from the long words at 0 and 4 (read through the bus); the
// reset's own time is left in reset_cycles for the next slice to charge.
void m68k_pulse_reset(void);
// Takes a pending interrupt, then runs whole instructions until the cycles are spent or STOP;
// returns the cycles used (the last instruction may overshoot). A stopped CPU uses them all.
int m68k_execute(int num_cycles);
int m68k_cycles_run(void);  // during a slice: initial - remaining
// Autovectored request: a level stays pending while masked, until set back to 0 or taken (taking
// it acknowledges it). Level 7 is taken on each rise to 7, whatever the mask.
void m68k_set_irq(unsigned int int_level);
void m68k_set_reset_instr_callback(void (*callback)(void));  // called by the RESET instruction

unsigned int m68k_get_reg(void* context, int reg);
void m68k_set_reg(int reg, unsigned int value);

unsigned int m68k_context_size(void);
unsigned int m68k_get_context(void* dst);
void m68k_set_context(void* src);

// Takes an interrupt as the interpreter does: leaves STOP (nothing while halted), stacks PC and SR,
// sets the mask, loads the autovector, charges the exception's cycles and clears the pending level.
void m68ki_exception_interrupt(unsigned int int_level);

// The 68000 has no PMMU: addresses pass unchanged.
unsigned int pmmu_translate_addr(unsigned int address);

// The fetch window: the system declares that the program words at addresses below size are the bytes
// at base, in 68000 byte order, and that the bus reads them from exactly there with no side effect.
// Opcode and extension words inside it are then read without a bus call; the results are the same
// either way, and a byte changed at base is seen by the next fetch. A null base (or size 0) sends every
// fetch through the bus; that is the state after start-up.
void m68k_set_fetch_window(const uint8_t* base, uint32_t size);

extern const uint8_t* m68ki_fetch_base;
// A word at an address below this lies wholly inside the window (the size less one, or 0): kept in
// that form because the opcode fetch then compares the address as it is.
extern uint32_t m68ki_fetch_word_end;

// Memory pages: the system may declare 32 KB pages of the 24-bit bus plain memory for operand reads or
// writes: page p's bytes, in 68000 byte order, are at base + offsets[p], and the bus functions read or
// write exactly those bytes there with no other effect. Reads (writes) wholly inside such a page are
// then made without a bus call; an offset below 0 leaves its page to the bus, and so does a null table
// (the state after start-up). Each table has kM68kPages entries.
constexpr int kM68kPageShift = 15;
constexpr uint32_t kM68kPageMask = (1u << kM68kPageShift) - 1;
constexpr int kM68kPages = 1 << (24 - kM68kPageShift);
void m68k_set_memory_pages(uint8_t* base, const int32_t* read_offsets, const int32_t* write_offsets);

extern uint8_t* m68ki_page_base;
extern const int32_t* m68ki_read_pages;   // never null: a table of -1 stands for none
extern const int32_t* m68ki_write_pages;

// A program word or long word at a 24-bit address: from the fetch window, else through the bus. The
// interpreter, the handlers' extension words and the translated-code runtime all fetch through these.
inline unsigned int m68k_read_program_16(unsigned int address);
inline unsigned int m68k_read_program_32(unsigned int address);

// Bus functions, supplied by the system that embeds the core.
unsigned int m68k_read_memory_8(unsigned int address);
unsigned int m68k_read_memory_16(unsigned int address);
unsigned int m68k_read_memory_32(unsigned int address);
void m68k_write_memory_8(unsigned int address, unsigned int value);
void m68k_write_memory_16(unsigned int address, unsigned int value);
void m68k_write_memory_32(unsigned int address, unsigned int value);

// Forced inline: the compiler's growth limits otherwise leave a call in the last handlers it reaches,
// among them the branches, whose displacement fetch is on every loop's path.
__attribute__((always_inline)) inline unsigned int m68k_read_program_16(unsigned int address)
{
    if (address < m68ki_fetch_word_end) {
        uint16_t word;
        std::memcpy(&word, m68ki_fetch_base + address, sizeof word);
        return __builtin_bswap16(word);
    }
    return m68k_read_memory_16(address) & 0xFFFF;
}

inline unsigned int m68k_read_program_32(unsigned int address)
{
    if (address + 2 < m68ki_fetch_word_end) {
        uint32_t word;
        std::memcpy(&word, m68ki_fetch_base + address, sizeof word);
        return __builtin_bswap32(word);
    }
    return m68k_read_memory_32(address);
}

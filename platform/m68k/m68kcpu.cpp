// The 68000 core's state, execution loop, exceptions, interrupts, reset and register access.
#include <array>
#include <cstring>

#include "m68k.h"
#include "m68k_ops_impl.h"
#include "m68k_tables.h"

// The one live core: m68k_get_reg reads it when given no context, and m68k_get_context and
// m68k_set_context copy it whole.
m68ki_cpu_core m68ki_cpu;
int m68ki_remaining_cycles;
// m68k_execute sets both to the slice budget, and m68k_cycles_run reports their difference.
int m68ki_initial_cycles;
const uint8_t* m68ki_fetch_base;
// Set by m68k_set_fetch_window to size - 1, the last offset where a 16-bit read still fits (size
// 0x8000 gives 0x7FFF). It is 0 when there is no base or the size is below 2.
uint32_t m68ki_fetch_word_end;
// Indexed by the whole 16-bit opcode word and filled by m68ki_build_tables, so m68k_init must run
// before m68k_execute.
m68ki_handler m68ki_instruction_jump_table[0x10000];
uint8_t m68ki_cycles[1][0x10000];

namespace {

// Every entry is -1; the page pointers use this table until m68k_set_memory_pages is given both a
// base and offsets.
constexpr std::array<int32_t, kM68kPages> kNoPages = [] {
    std::array<int32_t, kM68kPages> t{};
    for (int32_t& offset : t)
        offset = -1;
    return t;
}();

}  // namespace

uint8_t* m68ki_page_base;
const int32_t* m68ki_read_pages = kNoPages.data();
const int32_t* m68ki_write_pages = kNoPages.data();

namespace {

constexpr int kInterruptCycles = 44;
constexpr int kResetCycles = 40;
constexpr uint32_t kAutovectorBase = 24;

void (*reset_instr_callback)(void);

// Packs the flags of any core, not only the live one, so a saved context can report its SR. With
// s_flag 4, int_mask 0x0700, not_z_flag 0 and the rest 0, the result is 0x2000 | 0x0700 | 0x04 =
// 0x2704.
uint32_t sr_of(const m68ki_cpu_core* c)
{
    return c->t1_flag | (c->s_flag << 11) | c->int_mask | ((c->x_flag >> 4) & 0x10) |
           ((c->n_flag >> 4) & 0x08) | ((c->not_z_flag == 0) << 2) | ((c->v_flag >> 6) & 0x02) |
           ((c->c_flag >> 8) & 0x01);
}

}  // namespace

namespace m68ki {

// Group 1 and 2 exceptions: the 68000's six-byte frame (SR, then the PC above it) on the
// supervisor stack, trace off, and the handler's address from the vector table.
void exception(uint32_t vector, uint32_t stacked_pc, int cycles)
{
    // Read before trace and supervisor change, so the frame holds the interrupted state.
    const uint32_t sr = get_sr();
    m68ki_cpu.t1_flag = 0;
    set_s(4);
    push32(stacked_pc);
    push16(sr);
    // The vector's table entry is at vector * 4, so vector 4 reads address 16.
    m68ki_cpu.pc = rd<4>(vector * 4);
    charge(cycles);
}

void check_interrupts(void)
{
    // The level-7 edge latch comes first and ignores the mask. Other levels compare in 0x0100
    // units: level 5 (0x0500) is taken under mask 0x0400 but not 0x0500.
    if (m68ki_cpu.nmi_pending) {
        m68ki_cpu.nmi_pending = 0;
        m68ki_exception_interrupt(7);
    } else if (m68ki_cpu.int_level > m68ki_cpu.int_mask) {
        m68ki_exception_interrupt(m68ki_cpu.int_level >> 8);
    }
}

void reset_instruction(void)
{
    if (reset_instr_callback)
        reset_instr_callback();
}

}  // namespace m68ki

void m68ki_exception_interrupt(unsigned int int_level)
{
    using namespace m68ki;
    // Only the STOP bit is cleared; if any other stop bit remains set, the request stays pending.
    m68ki_cpu.stopped &= ~static_cast<uint32_t>(M68K_STOP_LEVEL_STOP);
    if (m68ki_cpu.stopped)
        return;
    int_level &= 7;
    // The autovector acknowledge consumes the request.
    m68ki_cpu.int_level = 0;
    const uint32_t sr = get_sr();
    m68ki_cpu.t1_flag = 0;
    set_s(4);
    // The mask rises to the taken level, so requests at that level wait until the handler lowers
    // it.
    m68ki_cpu.int_mask = int_level << 8;
    push32(m68ki_cpu.pc);
    push16(sr);
    // For level 3 this reads vector 27 at address 108.
    m68ki_cpu.pc = rd<4>((kAutovectorBase + int_level) * 4);
    charge(kInterruptCycles);
}

unsigned int pmmu_translate_addr(unsigned int address)
{
    return address;
}

void m68k_init(void)
{
    m68ki_build_tables();
    m68ki_cpu.address_mask = m68ki::kAddressMask;
    m68ki_cpu.cpu_type = M68K_CPU_TYPE_68000;
}

void m68k_set_cpu_type(unsigned int cpu_type)
{
    m68ki_cpu.cpu_type = cpu_type;
    m68ki_cpu.address_mask = m68ki::kAddressMask;
    m68ki_cpu.pmmu_enabled = 0;
}

void m68k_set_fetch_window(const uint8_t* base, uint32_t size)
{
    m68ki_fetch_base = base;
    m68ki_fetch_word_end = base && size >= 2 ? size - 1 : 0;
}

void m68k_set_memory_pages(uint8_t* base, const int32_t* read_offsets, const int32_t* write_offsets)
{
    m68ki_page_base = base;
    m68ki_read_pages = base && read_offsets ? read_offsets : kNoPages.data();
    m68ki_write_pages = base && write_offsets ? write_offsets : kNoPages.data();
}

void m68k_set_reset_instr_callback(void (*callback)(void))
{
    reset_instr_callback = callback;
}

void m68k_pulse_reset(void)
{
    using namespace m68ki;
    m68ki_cpu.stopped = 0;
    m68ki_cpu.t1_flag = 0;
    // Reset masks all levels, enters supervisor mode, and loads the stack pointer from address 0
    // and the PC from address 4.
    m68ki_cpu.int_mask = 0x0700;
    set_s(4);
    m68ki_cpu.address_mask = kAddressMask;
    m68ki_cpu.pmmu_enabled = 0;
    m68ki_cpu.dar[15] = rd<4>(0);
    m68ki_cpu.pc = rd<4>(4);
    m68ki_cpu.ppc = m68ki_cpu.pc;
    // Not charged here; the next m68k_execute deducts it.
    m68ki_cpu.reset_cycles = kResetCycles;
}

int m68k_execute(int num_cycles)
{
    // With a budget of 100 and 40 reset cycles, 60 are run and the 40 are counted in the return
    // value. A budget of 30 returns 40 without running anything.
    int reset = static_cast<int>(m68ki_cpu.reset_cycles);
    if (reset) {
        m68ki_cpu.reset_cycles = 0;
        num_cycles -= reset;
        if (num_cycles <= 0)
            return reset;
    }
    m68ki_remaining_cycles = m68ki_initial_cycles = num_cycles;
    // Checked once per slice, not between instructions.
    m68ki::check_interrupts();
    if (m68ki_cpu.stopped) {
        // A stopped CPU consumes the whole budget.
        m68ki_remaining_cycles = 0;
    } else {
        do {
            const uint32_t pc = m68ki_cpu.pc;
            m68ki_cpu.ppc = pc;
            const uint32_t ir = m68k_read_program_16(pc & m68ki::kAddressMask);
            m68ki_cpu.ir = ir;
            m68ki_cpu.pc = pc + 2;
            m68ki_instruction_jump_table[ir]();
            // The base count is subtracted after the handler, so the slice can overshoot and the
            // return value can exceed num_cycles.
            m68ki_remaining_cycles -= m68ki_cycles[0][ir];
        } while (m68ki_remaining_cycles > 0 && !m68ki_cpu.stopped);
    }
    return m68ki_initial_cycles - m68ki_remaining_cycles + reset;
}

int m68k_cycles_run(void)
{
    return m68ki_initial_cycles - m68ki_remaining_cycles;
}

void m68k_set_irq(unsigned int int_level)
{
    const uint32_t old = m68ki_cpu.int_level;
    // Stored in the same 0x0100 units as int_mask. The latch is set only on a change to 7, so
    // setting 7 twice in a row latches once.
    m68ki_cpu.int_level = (int_level & 7) << 8;
    // Level 7 cannot be masked: it is taken once on each rising edge.
    if (old != 0x0700 && m68ki_cpu.int_level == 0x0700)
        m68ki_cpu.nmi_pending = 1;
}

unsigned int m68k_get_reg(void* context, int reg)
{
    const m68ki_cpu_core* c = context ? static_cast<const m68ki_cpu_core*>(context) : &m68ki_cpu;
    if (reg >= M68K_REG_D0 && reg <= M68K_REG_A7)
        return c->dar[reg];
    switch (reg) {
    case M68K_REG_PC: return c->pc;
    case M68K_REG_SR: return sr_of(c);
    case M68K_REG_SP: return c->dar[15];
    // In supervisor mode A7 holds the supervisor stack and usp holds the user pointer; in user
    // mode the roles swap, and ISP mirrors this.
    case M68K_REG_USP: return c->s_flag ? c->usp : c->dar[15];
    case M68K_REG_ISP: return c->s_flag ? c->dar[15] : c->isp;
    case M68K_REG_PPC: return c->ppc;
    case M68K_REG_IR: return c->ir;
    // Unknown registers read as 0.
    default: return 0;
    }
}

void m68k_set_reg(int reg, unsigned int value)
{
    if (reg >= M68K_REG_D0 && reg <= M68K_REG_A7) {
        m68ki_cpu.dar[reg] = value;
        return;
    }
    switch (reg) {
    case M68K_REG_PC: m68ki_cpu.pc = value; break;
    // Interrupts the new mask allows are taken when the CPU next runs.
    case M68K_REG_SR: m68ki::set_sr_noint(value); break;
    case M68K_REG_SP: m68ki_cpu.dar[15] = value; break;
    // The write goes to whichever slot the current mode does not keep in A7.
    case M68K_REG_USP:
        if (m68ki_cpu.s_flag)
            m68ki_cpu.usp = value;
        else
            m68ki_cpu.dar[15] = value;
        break;
    case M68K_REG_ISP:
        if (m68ki_cpu.s_flag)
            m68ki_cpu.dar[15] = value;
        else
            m68ki_cpu.isp = value;
        break;
    case M68K_REG_PPC: m68ki_cpu.ppc = value; break;
    // Masked to 16 bits, the range of an opcode word.
    case M68K_REG_IR: m68ki_cpu.ir = value & 0xFFFF; break;
    default: break;
    }
}

unsigned int m68k_context_size(void)
{
    return sizeof(m68ki_cpu_core);
}

unsigned int m68k_get_context(void* dst)
{
    // A null destination only queries the size.
    if (dst)
        std::memcpy(dst, &m68ki_cpu, sizeof(m68ki_cpu_core));
    return sizeof(m68ki_cpu_core);
}

void m68k_set_context(void* src)
{
    // A null source is ignored; otherwise the whole core is replaced, including stop and
    // pending-interrupt state.
    if (src)
        std::memcpy(&m68ki_cpu, src, sizeof(m68ki_cpu_core));
}

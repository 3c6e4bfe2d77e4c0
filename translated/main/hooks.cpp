#include "hooks.h"

#include "board.h"
#include "m68k.h"

namespace {

constexpr int kCompareCycles = 8;  // CMP.W #imm,Dn

uint32_t& d0() { return m68ki_cpu.dar[0]; }

void set_low_word(uint32_t* reg, uint32_t word)
{
    *reg = (*reg & 0xFFFF0000u) | (word & 0xFFFFu);
}

// CMP.W src,dst into the split flag words, in the same normalised form the core's own CMP.W stores
// (each word cut to the bits that carry its flag), so nothing after it can tell the two apart.
// X stays as it is.
void compare_word(uint32_t src, uint32_t dst)
{
    uint32_t borrow = dst - src;
    uint32_t res = borrow & 0xFFFF;
    m68ki_cpu.n_flag = res >> 8;
    m68ki_cpu.not_z_flag = res;
    m68ki_cpu.v_flag = ((src ^ dst) & (res ^ dst)) >> 8;
    m68ki_cpu.c_flag = (borrow >> 8) & 0x1FF;
}

void wide_bounds(uint32_t address, uint32_t src, uint32_t dst)
{
    compare_word(src & 0xFFFF, dst & 0xFFFF);
    m68ki_cpu.pc = address + 4;
    m68ki_remaining_cycles -= kCompareCycles;
}

// One pending move, toward zero.
int32_t consume(int32_t step)
{
    return step > 0 ? step - 1 : step + 1;
}

}  // namespace

void hook_wide_bounds_2AC8(void)
{
    wide_bounds(0x2AC8, 0x200u + static_cast<uint32_t>(vrc_wide_xo), m68ki_cpu.dar[0]);
}

void hook_wide_bounds_2AD6(void)
{
    wide_bounds(0x2AD6, 0xC0u - static_cast<uint32_t>(vrc_wide_xo), m68ki_cpu.dar[1]);
}

void hook_menu_step(void)
{
    vrc_menu_last_frame = vrc_frame_no;
    if (vrc_menu_step == 0)
        return;
    m68k_write_memory_16(m68ki_cpu.dar[10] + 2, vrc_menu_step > 0 ? 0x0001 : 0xFFFF);
    vrc_menu_step = consume(vrc_menu_step);
}

void hook_entry_step(void)
{
    vrc_entry_last_frame = vrc_frame_no;
    if (vrc_entry_step != 0) {
        set_low_word(&d0(), vrc_entry_step > 0 ? 0x0001 : 0xFFFF);
        vrc_entry_step = consume(vrc_entry_step);
    } else if (vrc_entry_select != 0) {
        m68k_write_memory_16(m68ki_cpu.dar[10] + 6, 0xFFFF);
        vrc_entry_select = 0;
    }
}

void hook_grip_scale(int32_t grip_q8)
{
    if (grip_q8 == 256)
        return;
    int32_t value = static_cast<int16_t>(d0() & 0xFFFF);
    // In 64 bits, so that no factor can overflow the product before the clamp.
    int64_t p = static_cast<int64_t>(value) * grip_q8;
    int64_t q = (p < 0 ? p + 255 : p) >> 8;
    if (q < -32768)
        q = -32768;
    if (q > 32767)
        q = 32767;
    set_low_word(&d0(), static_cast<uint32_t>(q));
}

void hook_obj_kind_tag(int32_t active, uint8_t kinds[256])
{
    if (!active)
        return;
    uint32_t a5 = m68ki_cpu.dar[13];
    uint32_t list = m68k_read_memory_32(a5 + 0x20);
    uint32_t offset = m68k_read_memory_16(a5 + 0x24) & 0xFFFF;
    uint32_t kind = m68k_read_memory_8(list + offset - 5);
    uint32_t sprite_word = m68k_read_memory_16(m68ki_cpu.dar[8] + (d0() & 0xFFFF) + 8);
    kinds[(sprite_word + 0x34) & 0x3F] = static_cast<uint8_t>(kind + 1);
}

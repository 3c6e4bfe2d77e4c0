// The two 68000 address maps over the memory block, the I/O registers, the main CPU's mapper and the
// sub CPU's road-RAM double buffer; the six bus functions of the 68000 core.
#include <algorithm>
#include <array>
#include <cstring>

#include "board.h"
#include "board_internal.h"
#include "m68k.h"
#include "memory.h"
#include "sound.h"

int cur;
const AltBus* vrc_alt_bus;

uint8_t in_unknown = 0xFF;
uint8_t adc[4] = {0x80, 0, 0, 0};
uint8_t in_coinage = 0xFF;
uint8_t in_dsw = 0xFE;
uint8_t adc_sel;

uint8_t mapregs[32];
int main_halted;
uint8_t pending_sub_reset;

uint32_t vrc_debug_tile_writes;
uint32_t vrc_debug_last_tile;
uint32_t vrc_debug_latch_writes;

namespace {

constexpr double kZ80PerMain = 0.4;  // 4 MHz Z80 cycles per 10 MHz 68000 cycle
// Both CPUs see their program ROM region, program then the rest, from address 0 up to here.
constexpr uint32_t kRomEnd = 0x60000;

void swap_road_halves() {
    std::swap_ranges(M + mem::kRoadRamSub, M + mem::kRoadRamSub + 0x1000, M + mem::kRoadRamVideo);
}

uint8_t io_read8(uint32_t a) {
    if (!(a & 1)) return 0xFF;
    switch (a & 0x303E) {
    case 0x1002: return in_unknown;
    case 0x1004: return in_coinage;
    case 0x1006: return in_dsw;
    case 0x3020: return adc[adc_sel & 3];
    default: return 0xFF;
    }
}

void io_write8(uint32_t a, uint8_t v) {
    if (!(a & 1)) return;
    switch (a & 0x303E) {
    case 0x0000:
        M[mem::kOutLatch0] = v;
        adc_sel = static_cast<uint8_t>(v >> 6);
        break;
    case 0x0020:
        M[mem::kOutLatch20] = v;
        z_reset_held = (v & 1) ? 0 : 1;
        break;
    default: break;
    }
}

uint8_t mapper_read(unsigned r) {
    switch (r) {
    case 0:
    case 1: return mapregs[r];
    case 2: return (mapregs[2] & 3) == 3 ? 0x00 : 0x0F;
    case 3: return 0x00;
    default: return 0xFF;
    }
}

void mapper_write(unsigned r, uint8_t v) {
    mapregs[r] = v;
    if (r == 3) {
        ++vrc_debug_latch_writes;
        // Catch the sound board up to this instant of the main CPU's line before the command lands.
        z_run_until((m68k_cycles_run() + main_line_done) * kZ80PerMain + z_line_start);
        sound_latch_write(v);
    } else if (r == 2) {
        main_halted = (v & 3) == 3;
    }
}

uint8_t sub_read8(uint32_t s) {
    s &= 0xFFFFF;
    if (s < kRomEnd) return M[mem::kSubProgram + s];
    if (s < 0x80000) return M[mem::kSubRam + (s & 0x7FFF)];
    if (s < 0x90000) return M[mem::kRoadRamSub + (s & 0xFFF)];
    if (s < 0xA0000) swap_road_halves();
    return 0xFF;
}

void sub_write8(uint32_t s, uint8_t v) {
    s &= 0xFFFFF;
    if (s < kRomEnd) return;
    if (s < 0x80000) {
        M[mem::kSubRam + (s & 0x7FFF)] = v;
    } else if (s < 0x90000) {
        M[mem::kRoadRamSub + (s & 0xFFF)] = v;
    } else if (s < 0xA0000 && (s & 1)) {
        const int32_t control = v & 3;
        std::memcpy(M + mem::kRoadControl, &control, sizeof control);
    }
}

uint8_t main_read8(uint32_t a) {
    a &= 0xFFFFFF;
    if (a < kRomEnd) return M[mem::kMainProgram + a];
    if (a < 0x80000) return M[mem::kMainRam + (a & 0x7FFF)];
    switch (a >> 16) {
    case 0x10: return M[mem::kTileRam + (a & 0xFFFF)];
    case 0x11: return M[mem::kTextRam + (a & 0xFFF)];
    case 0x12: return M[mem::kPaletteRam + (a & 0x1FFF)];
    case 0x13: return M[mem::kSpriteRam + (a & 0xFFF)];
    case 0x14: return io_read8(a);
    default: break;
    }
    if ((a >> 20) == 2) return sub_read8(a);
    if (!(a & 1)) return 0xFF;
    return mapper_read((a >> 1) & 31);
}

void main_write8(uint32_t a, uint8_t v) {
    a &= 0xFFFFFF;
    if (a < kRomEnd) return;
    if (a < 0x80000) {
        M[mem::kMainRam + (a & 0x7FFF)] = v;
        return;
    }
    switch (a >> 16) {
    case 0x10:
        M[mem::kTileRam + (a & 0xFFFF)] = v;
        ++vrc_debug_tile_writes;
        vrc_debug_last_tile = a;
        return;
    case 0x11: M[mem::kTextRam + (a & 0xFFF)] = v; return;
    case 0x12: M[mem::kPaletteRam + (a & 0x1FFF)] = v; return;
    case 0x13: M[mem::kSpriteRam + (a & 0xFFF)] = v; return;
    case 0x14: io_write8(a, v); return;
    default: break;
    }
    if ((a >> 20) == 2) {
        sub_write8(a, v);
    } else if (a & 1) {
        mapper_write((a >> 1) & 31, v);
    }
}

uint8_t read8(uint32_t address) { return cur ? sub_read8(address) : main_read8(address); }

void write8(uint32_t address, uint8_t v) {
    if (cur) {
        sub_write8(address, v);
    } else {
        main_write8(address, v);
    }
}

// Program ROM and work RAM, where most accesses go, are found through a table of the core's 32 KB pages
// instead of the map's chain of compares; the core reads the same tables during a slice (bus_set_windows).
// A page's entry is the block offset of its first byte where the page is plain memory for the access (ROM
// is read only, both are mirrored as the maps mirror them), else -1 for the map. Offsets, not pointers,
// so that the tables hold for any block.
constexpr int kWorkRamPage = kRomEnd >> kM68kPageShift;  // work RAM fills pages 12 to 15 of each map
constexpr int kMapEndPage = 0x80000 >> kM68kPageShift;
constexpr int kSubPages = 0x100000 >> kM68kPageShift;  // the sub CPU decodes 20 address bits

using PageTable = std::array<int32_t, kM68kPages>;

constexpr PageTable page_table(uint32_t program, uint32_t ram, int page_wrap, bool writes) {
    PageTable t{};
    for (int page = 0; page < kM68kPages; ++page) {
        const int p = page % page_wrap;
        if (p < kWorkRamPage)
            t[page] = writes ? -1 : static_cast<int32_t>(program + (static_cast<uint32_t>(p) << kM68kPageShift));
        else if (p < kMapEndPage)
            t[page] = static_cast<int32_t>(ram);
        else
            t[page] = -1;
    }
    return t;
}

constexpr PageTable kReadPages[2] = {page_table(mem::kMainProgram, mem::kMainRam, kM68kPages, false),
                                     page_table(mem::kSubProgram, mem::kSubRam, kSubPages, false)};
constexpr PageTable kWritePages[2] = {page_table(mem::kMainProgram, mem::kMainRam, kM68kPages, true),
                                      page_table(mem::kSubProgram, mem::kSubRam, kSubPages, true)};

inline int32_t page_offset(const PageTable* tables, uint32_t address) {
    return tables[cur][(address >> kM68kPageShift) & (kM68kPages - 1)];
}

// A word's bytes are contiguous in the block even at a page's last odd byte, as they were in the map's
// own word reads; a word to an odd address is written a byte at a time through the map (its second byte
// may lie past the RAM).
void write16(uint32_t address, unsigned value) {
    const int32_t page = page_offset(kWritePages, address);
    if (page >= 0 && !(address & 1)) {
        put_be16(M + page + (address & kM68kPageMask), value);
        return;
    }
    write8(address, static_cast<uint8_t>(value >> 8));
    write8(address + 1, static_cast<uint8_t>(value));
}

unsigned read16(uint32_t address) {
    const int32_t page = page_offset(kReadPages, address);
    if (page >= 0) return be16(M + page + (address & kM68kPageMask));
    if (cur) {
        const uint32_t s = address & 0xFFFFF;
        return static_cast<unsigned>(sub_read8(s) << 8 | sub_read8(s + 1));
    }
    const uint32_t a = address & 0xFFFFFF;
    return static_cast<unsigned>(main_read8(a) << 8 | main_read8(a + 1));
}

// A long word within one page of plain memory is read or written at once.
unsigned read32(uint32_t address) {
    const int32_t page = page_offset(kReadPages, address);
    const uint32_t within = address & kM68kPageMask;
    if (page >= 0 && within <= kM68kPageMask - 3) return be32(M + page + within);
    const unsigned high = read16(address);
    return high << 16 | read16(address + 2);
}

void write32(uint32_t address, unsigned value) {
    const int32_t page = page_offset(kWritePages, address);
    const uint32_t within = address & kM68kPageMask;
    if (page >= 0 && !(address & 1) && within <= kM68kPageMask - 3) {
        put_be16(M + page + within, value >> 16);
        put_be16(M + page + within + 2, value);
        return;
    }
    write16(address, value >> 16);
    write16(address + 2, value & 0xFFFF);
}

}  // namespace

unsigned int m68k_read_memory_8(unsigned int address) {
    if (vrc_alt_bus) return vrc_alt_bus->read8(address);
    return read8(address);
}

unsigned int m68k_read_memory_16(unsigned int address) {
    if (vrc_alt_bus) return vrc_alt_bus->read16(address);
    return read16(address);
}

unsigned int m68k_read_memory_32(unsigned int address) {
    if (vrc_alt_bus) {
        const unsigned high = vrc_alt_bus->read16(address);
        return high << 16 | vrc_alt_bus->read16(address + 2);
    }
    return read32(address);
}

void m68k_write_memory_8(unsigned int address, unsigned int value) {
    if (vrc_alt_bus) {
        vrc_alt_bus->write8(address, value & 0xFF);
        return;
    }
    write8(address, static_cast<uint8_t>(value));
}

void m68k_write_memory_16(unsigned int address, unsigned int value) {
    if (vrc_alt_bus) {
        vrc_alt_bus->write16(address, value & 0xFFFF);
        return;
    }
    write16(address, value & 0xFFFF);
}

void m68k_write_memory_32(unsigned int address, unsigned int value) {
    if (vrc_alt_bus) {
        vrc_alt_bus->write16(address, value >> 16);
        if (vrc_alt_bus) vrc_alt_bus->write16(address + 2, value & 0xFFFF);
        return;
    }
    write32(address, value);
}

// Below kRomEnd both maps read the CPU's ROM region as plain memory with no side effect, so fetching
// from the block there returns exactly what the bus functions would; the pages are the bus's own. The
// console's bus has neither.
void bus_set_windows(int cpu) {
    if (vrc_alt_bus) {
        bus_clear_windows();
        return;
    }
    m68k_set_fetch_window(M + (cpu ? mem::kSubProgram : mem::kMainProgram), kRomEnd);
    m68k_set_memory_pages(M, kReadPages[cpu].data(), kWritePages[cpu].data());
}

void bus_clear_windows(void) {
    m68k_set_fetch_window(nullptr, 0);
    m68k_set_memory_pages(nullptr, nullptr, nullptr);
}

void your_reset_handler_function(void) {
    if (!vrc_alt_bus && cur == 0) pending_sub_reset = 1;
}

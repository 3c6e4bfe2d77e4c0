// The video chip's ports: register writes and two-word commands on the control port, VRAM, CRAM and
// VSRAM through the data port with auto-increment, the three kinds of DMA, the status word and the HV
// counter. Accesses take effect at once; there is no timing inside the chip.
#include "novadeck/nd_internal.h"
#include "novadeck/nd_machine.h"

namespace nd {

int line;
int in_vblank;

namespace {

NdMachine& m = nd_machine;

constexpr int kRegisters = 24;
constexpr unsigned kVsramWords = 40;

unsigned increment(void) { return m.reg[15]; }

// Registers 19 and 20: the DMA length in words (memory) or bytes (fill, copy); 0 means 65,536.
uint32_t dma_length(void)
{
    const uint32_t n = static_cast<uint32_t>(m.reg[20]) << 8 | m.reg[19];
    return n ? n : 0x10000;
}

// Stores a word at the access address by the access code, without advancing.
void store(unsigned w)
{
    const unsigned a = m.cmd_addr;
    switch (m.cmd_code & 0xF) {
    case 1:
        // An odd address writes the aligned word with its bytes swapped.
        if (a & 1) {
            m.vram[a - 1] = static_cast<uint8_t>(w);
            m.vram[a] = static_cast<uint8_t>(w >> 8);
        } else {
            m.vram[a] = static_cast<uint8_t>(w >> 8);
            m.vram[a + 1] = static_cast<uint8_t>(w);
        }
        break;
    case 3: m.cram[(a >> 1) & 0x3F] = static_cast<uint16_t>(w); break;
    case 5:
        if ((a >> 1 & 0x3F) < kVsramWords) m.vsram[a >> 1 & 0x3F] = static_cast<uint16_t>(w);
        break;
    default: break;
    }
}

void advance(void) { m.cmd_addr = static_cast<uint16_t>(m.cmd_addr + increment()); }

// Memory to the video chip: words read through the console's bus (ROM, RAM and I/O alike) and stored
// as data-port writes would store them. The source registers keep their values; the length is spent.
void dma_from_bus(void)
{
    uint32_t src = static_cast<uint32_t>(m.reg[23] & 0x7F) * 0x20000 +
                   (static_cast<uint32_t>(m.reg[22]) << 8 | m.reg[21]) * 2;
    for (uint32_t n = dma_length(); n; --n) {
        const unsigned hi = nd_bus.read8(src) & 0xFF;
        const unsigned lo = nd_bus.read8(src + 1) & 0xFF;
        store(hi << 8 | lo);
        advance();
        src += 2;
    }
    m.reg[19] = 0;
    m.reg[20] = 0;
}

// VRAM to VRAM, byte by byte: the source advances by one, the destination by the increment; the
// access address is left after the last byte written. The length registers keep their values.
void dma_copy(void)
{
    uint16_t src = static_cast<uint16_t>(m.reg[22] << 8 | m.reg[21]);
    for (uint32_t n = dma_length(); n; --n) {
        m.vram[m.cmd_addr] = m.vram[src];
        ++src;
        advance();
    }
}

}  // namespace

void vdp_ctrl_write(unsigned word)
{
    const unsigned w = word & 0xFFFF;
    if (!m.cmd_pending) {
        if ((w & 0xC000) == 0x8000) {
            const unsigned r = (w >> 8) & 0x1F;
            if (r < kRegisters) m.reg[r] = static_cast<uint8_t>(w);
            m.cmd_code = 0;
            return;
        }
        m.cmd_addr = static_cast<uint16_t>((m.cmd_addr & 0xC000) | (w & 0x3FFF));
        m.cmd_code = static_cast<uint16_t>((m.cmd_code & 0x3C) | (w >> 14));
        m.cmd_pending = 1;
        return;
    }
    m.cmd_pending = 0;
    m.cmd_addr = static_cast<uint16_t>((m.cmd_addr & 0x3FFF) | (w & 3) << 14);
    m.cmd_code = static_cast<uint16_t>((m.cmd_code & 3) | ((w >> 4) & 0xF) << 2);
    if (!(w & 0x80) || !(m.reg[1] & 0x10)) return;
    switch (m.reg[23] >> 6) {
    case 2: m.dma_fill_pending = 1; break;
    case 3: dma_copy(); break;
    default: dma_from_bus(); break;
    }
}

void vdp_data_port_write(unsigned word)
{
    const unsigned w = word & 0xFFFF;
    m.cmd_pending = 0;
    store(w);
    advance();
    if (!m.dma_fill_pending) return;
    // A fill stores the word as any data-port write does and advances past it; its bytes (the word's
    // high byte, whatever the access code) then go to the advanced address and on by the increment,
    // and the access address is left after the last of them. So the first fill byte lands one
    // increment after the word, and the word's own advance is not repeated.
    m.dma_fill_pending = 0;
    for (uint32_t n = dma_length(); n; --n) {
        m.vram[m.cmd_addr] = static_cast<uint8_t>(w >> 8);
        advance();
    }
}

unsigned vdp_data_read(void)
{
    const unsigned a = m.cmd_addr;
    unsigned w = 0;
    switch (m.cmd_code & 0xF) {
    case 0: w = static_cast<unsigned>(m.vram[a & ~1u] << 8 | m.vram[a | 1]); break;
    case 4: w = m.vsram[(a >> 1) % kVsramWords]; break;
    case 8: w = m.cram[(a >> 1) & 0x3F]; break;
    default: break;
    }
    advance();
    return w;
}

unsigned vdp_status(void)
{
    m.cmd_pending = 0;
    unsigned s = (in_vblank || !(m.reg[1] & 0x40)) ? 0x3608 : 0x3600;
    if (m.vint_pending) s |= 0x80;
    return s;
}

// The V counter runs 0-234 and then jumps back to 229 for the last 27 lines; H is fixed.
unsigned vdp_hv(void)
{
    const int v = line <= 234 ? line : line - 6;
    return static_cast<unsigned>(v & 0xFF) << 8 | 0x80;
}

}  // namespace nd

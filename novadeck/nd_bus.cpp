// The console's 68000 memory map: ROM, work RAM, the window onto the sound Z80's RAM, the I/O block
// with one 3-button pad, and the video chip's ports; power-on; the bounded ROM reader.
#include <cstring>

#include "m68k.h"
#include "novadeck/nd_internal.h"
#include "novadeck/nd_machine.h"
#include "novadeck/nd_sound.h"

// The console's memory and video-chip state, cleared by nd_power_on and read and written through
// the bus functions below.
NdMachine nd_machine;
// Held buttons, one bit each and set when pressed: bit 0 Up, 1 Down, 2 Left, 3 Right, 4 A, 5 B, 6
// C, 7 Start.
uint8_t nd_buttons;
// While nonzero, the Z80 window and the Z80 reset line go to the sound core. Otherwise only the
// zram copy is used.
int nd_snd_live;

namespace nd {

const uint8_t* rom;
uint32_t romsz;

}  // namespace nd

namespace {

using nd::rom;
using nd::romsz;

constexpr uint32_t kRomEnd = 0x400000;
constexpr uint32_t kRamStart = 0xE00000;
constexpr uint32_t kZ80Start = 0xA00000;
constexpr uint32_t kZ80End = 0xA10000;
constexpr uint32_t kIoStart = 0xA10000;
constexpr uint32_t kIoEnd = 0xA10020;
constexpr uint32_t kVdpStart = 0xC00000;
constexpr uint32_t kVdpEnd = 0xC00020;

// The pad's data port, active low. With TH high it shows the directions, B and C; with TH low Up,
// Down, A and Start.
uint8_t pad_data(void)
{
    const unsigned b = nd_buttons;
    const unsigned up = b & 1, down = (b >> 1) & 1, left = (b >> 2) & 1, right = (b >> 3) & 1;
    const unsigned a = (b >> 4) & 1, bb = (b >> 5) & 1, c = (b >> 6) & 1, start = (b >> 7) & 1;
    // pad_th holds bit 6 as last written to the data port; nd_power_on starts it high.
    if (nd_machine.pad_th & 0x40)
        return static_cast<uint8_t>((up ^ 1) | (down ^ 1) << 1 | (left ^ 1) << 2 | (right ^ 1) << 3 |
                                    (bb ^ 1) << 4 | (c ^ 1) << 5 | 0x40);
    // In the TH-low half, bits 2 and 3 read 0 and bit 6 stays clear.
    return static_cast<uint8_t>((up ^ 1) | (down ^ 1) << 1 | (a ^ 1) << 4 | (start ^ 1) << 5);
}

unsigned io_read8(uint32_t a)
{
    switch (a) {
    case 0xA10001: return 0xA0;   // version register
    case 0xA10003: return pad_data();
    case 0xA10005: return 0x7F;   // second port: nothing connected
    case 0xA10009: return nd_machine.pad_ctrl;
    default: return 0;
    }
}

unsigned nd_r8(unsigned address)
{
    const uint32_t a = address & 0xFFFFFF;
    // Reads past the end of the image, or with no image set, return 0xFF.
    if (a < kRomEnd) return a < romsz ? rom[a] : 0xFF;
    // Work RAM is 64 KiB, repeated through every address from 0xE00000 up.
    if (a >= kRamStart) return nd_machine.ram[a & 0xFFFF];
    if (a >= kZ80Start && a < kZ80End) {
        // Only 8 KiB of the 64 KiB window exist; a & 0x1FFF repeats it.
        if (nd_snd_live && ndsnd_ready()) return static_cast<unsigned>(ndsnd_zread(static_cast<int>(a & 0x1FFF))) & 0xFF;
        return nd_machine.zram[a & 0x1FFF];
    }
    if (a >= kIoStart && a < kIoEnd) return io_read8(a);
    if (a == 0xA11100 || a == 0xA11101) return 0;   // the Z80 bus is always granted
    if (a >= kVdpStart && a < kVdpEnd) {
        unsigned word;
        if (a < 0xC00004) word = nd::vdp_data_read();
        else if (a < 0xC00008) word = nd::vdp_status();
        else if (a < 0xC00010) word = nd::vdp_hv();
        else return 0xFF;
        // An even address gives the port word's high byte, an odd one its low byte.
        return (a & 1) ? (word & 0xFF) : (word >> 8);
    }
    return 0xFF;
}

unsigned nd_r16(unsigned address)
{
    const uint32_t a = address & 0xFFFFFF;
    // A word is read from ROM only when both of its bytes lie inside the image.
    if (a < kRomEnd) return a + 1 < romsz ? nd::be16(rom + a) : 0xFFFF;
    if (a >= kRamStart) return static_cast<unsigned>(nd_machine.ram[a & 0xFFFF] << 8 | nd_machine.ram[(a + 1) & 0xFFFF]);
    if (a >= kVdpStart && a < kVdpEnd) {
        if (a < 0xC00004) return nd::vdp_data_read();
        if (a < 0xC00008) return nd::vdp_status();
        return nd::vdp_hv();
    }
    // Any other word read is two byte reads, high byte first, so I/O and the Z80 window keep the
    // byte rules.
    return nd_r8(a) << 8 | nd_r8(a + 1);
}

void nd_w8(unsigned address, unsigned value)
{
    const uint32_t a = address & 0xFFFFFF;
    const uint8_t v = static_cast<uint8_t>(value);
    if (a >= kRamStart) {
        nd_machine.ram[a & 0xFFFF] = v;
    } else if (a >= kZ80Start && a < kZ80End) {
        // The zram copy is written even while the sound core is live, so reads stay consistent if
        // the core is turned off.
        nd_machine.zram[a & 0x1FFF] = v;
        if (nd_snd_live) ndsnd_zwrite(static_cast<int>(a & 0x1FFF), v);
    } else if (a == 0xA11200) {
        if (nd_snd_live) ndsnd_zreset(v & 1);
    } else if (a >= kVdpStart && a < 0xC00004) {
        // A byte written to a video port is doubled into both halves of a word: 0x12 becomes
        // 0x1212.
        nd::vdp_data_port_write(v * 0x101u);
    } else if (a >= 0xC00004 && a < 0xC00008) {
        nd::vdp_ctrl_write(v * 0x101u);
    } else if (a == 0xA10003) {
        // Only the TH bit of a data-port write is kept; pad_data chooses which half of the pad to
        // show by it.
        nd_machine.pad_th = v & 0x40;
    } else if (a == 0xA10009) {
        nd_machine.pad_ctrl = v;
    }
}

void nd_w16(unsigned address, unsigned value)
{
    const uint32_t a = address & 0xFFFFFF;
    const unsigned w = value & 0xFFFF;
    if (a >= kRamStart) {
        nd_machine.ram[a & 0xFFFF] = static_cast<uint8_t>(w >> 8);
        nd_machine.ram[(a + 1) & 0xFFFF] = static_cast<uint8_t>(w);
    } else if (a >= kVdpStart && a < kVdpEnd) {
        if (a < 0xC00004) nd::vdp_data_port_write(w);
        else if (a < 0xC00008) nd::vdp_ctrl_write(w);
    } else {
        // Word writes outside RAM and the video ports are split into two byte writes, so the Z80
        // window, reset line and pad ports see them.
        nd_w8(a, w >> 8);
        nd_w8(a + 1, w & 0xFF);
    }
}

}  // namespace

// The handler table that ndgfx_capture installs as vrc_alt_bus for the length of a capture.
const AltBus nd_bus = {nd_r8, nd_r16, nd_w8, nd_w16};

void nd_set_rom(const uint8_t* image, uint32_t size)
{
    nd::rom = image;
    // Without an image the size is forced to 0, so every ROM read returns 0xFF or 0xFFFF.
    nd::romsz = image ? size : 0;
}

void nd_power_on(void)
{
    std::memset(nd_machine.ram, 0, sizeof nd_machine.ram);
    std::memset(nd_machine.zram, 0, sizeof nd_machine.zram);
    std::memset(nd_machine.vram, 0, sizeof nd_machine.vram);
    std::memset(nd_machine.cram, 0, sizeof nd_machine.cram);
    std::memset(nd_machine.vsram, 0, sizeof nd_machine.vsram);
    std::memset(nd_machine.reg, 0, sizeof nd_machine.reg);
    nd_machine.cmd_addr = 0;
    nd_machine.cmd_code = 0;
    nd_machine.vint_pending = 0;
    nd_machine.dma_fill_pending = 0;
    nd_machine.cmd_pending = 0;
    nd_machine.pad_ctrl = 0;
    nd_machine.pad_th = 0x40;
    nd_machine.cur_frame = 0;
    nd_buttons = 0;
    nd::line = 0;
    nd::in_vblank = 0;

    // The core is shared with the arcade CPUs: start from a cleared register file so that nothing of
    // whatever it ran last (a pending interrupt, a stopped state) carries over into the console.
    m68ki_cpu = m68ki_cpu_core{};
    // The image must be set by nd_set_rom before this: a 68000 reset reads its starting stack
    // pointer and program counter from the first eight bytes of address space, which this bus maps
    // to ROM.
    m68k_init();
    m68k_set_cpu_type(M68K_CPU_TYPE_68000);
    m68k_pulse_reset();
}

int nd_rom_read(const uint8_t* image, uint32_t size, uint64_t offset, int bytes, uint32_t* value)
{
    *value = 0;
    // The bound is written as size - offset so it cannot overflow. With size 10, offset 8 and 4
    // bytes, 2 < 4 refuses the read.
    if (!image || (bytes != 1 && bytes != 2 && bytes != 4) || offset > size || size - offset < static_cast<uint64_t>(bytes))
        return 0;
    uint32_t v = 0;
    // Big-endian: bytes 0x12 0x34 give 0x1234.
    for (int i = 0; i < bytes; ++i) v = v << 8 | image[offset + static_cast<uint64_t>(i)];
    *value = v;
    return 1;
}

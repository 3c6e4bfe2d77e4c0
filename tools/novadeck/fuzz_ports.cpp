// libFuzzer target of the console machine. The first byte picks what the rest is: accesses to its ports
// and memories, the machine state as a damaged snapshot would leave it, or a console ROM image run for
// two drawn frames (random 68000 programs writing garbage everywhere).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "m68k.h"
#include "port_storm.h"

const AltBus* vrc_alt_bus = &nd_bus;

// The 68000 core's bus, as the board's forwards it while the console runs.
unsigned int m68k_read_memory_8(unsigned int a) { return nd_bus.read8(a); }
unsigned int m68k_read_memory_16(unsigned int a) { return nd_bus.read16(a); }
unsigned int m68k_read_memory_32(unsigned int a) { return nd_bus.read16(a) << 16 | nd_bus.read16(a + 2); }
void m68k_write_memory_8(unsigned int a, unsigned int v) { nd_bus.write8(a, v & 0xFF); }
void m68k_write_memory_16(unsigned int a, unsigned int v) { nd_bus.write16(a, v & 0xFFFF); }
void m68k_write_memory_32(unsigned int a, unsigned int v)
{
    nd_bus.write16(a, v >> 16);
    nd_bus.write16(a + 2, v & 0xFFFF);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const uint8_t vectors[8] = {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x08};   // SP and PC; past them all reads 0xFF
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 2) {
        const std::vector<uint8_t> image(data, data + size);
        nd_set_rom(image.data(), static_cast<uint32_t>(image.size()));
        nd_power_on();
        nd_run_frame(ND_DRAW);
        nd_run_frame(ND_DRAW_NO_WINDOW);
        nd_set_rom(nullptr, 0);
        return 0;
    }
    nd_set_rom(vectors, sizeof vectors);
    nd_power_on();
    if (mode == 0) storm::ports(data, size);
    else storm::state(data, size);
    nd_run_frame(ND_DRAW);
    nd_set_rom(nullptr, 0);
    return 0;
}

#include "bench_bus.h"

#include <cstdio>
#include <cstring>

#include "m68k.h"

namespace {

constexpr uint32_t kSpace = 0x1000000;
constexpr uint32_t kRamStart = 0x100000;
constexpr uint32_t kRamSize = 0x10000;

// The whole 24-bit space, with room for a long read at the last address; the core masks
// addresses to 24 bits, so the bus indexes directly. Only the RAM and the checksum port keep
// what is written.
uint8_t memory[kSpace + 4];

inline bool writable(uint32_t address)
{
    return address - kRamStart < kRamSize || (address & ~3u) == kBenchChecksumAddress;
}

}  // namespace

// Big-endian loads and stores as single host accesses.
unsigned int m68k_read_memory_8(unsigned int address)
{
    return memory[address];
}

unsigned int m68k_read_memory_16(unsigned int address)
{
    uint16_t v;
    std::memcpy(&v, memory + address, 2);
    return __builtin_bswap16(v);
}

unsigned int m68k_read_memory_32(unsigned int address)
{
    uint32_t v;
    std::memcpy(&v, memory + address, 4);
    return __builtin_bswap32(v);
}

void m68k_write_memory_8(unsigned int address, unsigned int value)
{
    if (writable(address))
        memory[address] = static_cast<uint8_t>(value);
}

void m68k_write_memory_16(unsigned int address, unsigned int value)
{
    if (!writable(address))
        return;
    const uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
    std::memcpy(memory + address, &v, 2);
}

void m68k_write_memory_32(unsigned int address, unsigned int value)
{
    if (!writable(address))
        return;
    const uint32_t v = __builtin_bswap32(value);
    std::memcpy(memory + address, &v, 4);
}

bool bench_read_image(const char* path, std::vector<uint8_t>* image)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return false;
    }
    uint8_t buf[4096];
    size_t n;
    image->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && image->size() < kRamStart)
        image->insert(image->end(), buf, buf + n);
    std::fclose(f);
    if (image->empty() || image->size() > kRamStart) {
        std::fprintf(stderr, "%s: not a workload image (size %zu)\n", path, image->size());
        return false;
    }
    return true;
}

void bench_load(const std::vector<uint8_t>& image)
{
    std::memset(memory, 0, sizeof memory);
    std::memcpy(memory, image.data(), image.size());
    // The image's region below the RAM only ever reads as the memory array: the core may fetch there
    // without the bus, as the board lets it fetch from its program ROMs.
    m68k_set_fetch_window(memory, kRamStart);
}

uint32_t bench_checksum(void)
{
    return m68k_read_memory_32(kBenchChecksumAddress);
}

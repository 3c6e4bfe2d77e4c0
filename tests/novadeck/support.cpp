/*
 * Helpers shared by the console tests: they load assembled programs, build a minimal idle ROM,
 * lend a ROM image to the machine and power it on, drive the video chip's ports through the 68000
 * bus functions, and compare drawn pictures with golden PNG files. boot copies the image into a
 * file-level vector, so the pointer handed to nd_set_rom stays valid until the next boot replaces
 * it. stop withdraws that ROM and unhooks nd_bus. The port helpers assume a machine booted in
 * between.
 */
#include "support.h"

#include <zlib.h>

#include <cstdio>

#include "board.h"
#include "m68k.h"
#include "png.h"
#include "programs.h"

namespace ndt {

namespace {

// The machine reads the ROM through this buffer's data pointer, so only boot may reassign it, and
// it calls nd_set_rom straight after.
std::vector<uint8_t> lent;

// Stores v most significant byte first, as the 68000 reads it: 0x102 at offset 8 gives bytes 00 00
// 01 02. The image must already hold at + 4 bytes.
void put32(std::vector<uint8_t>* image, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) (*image)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

std::vector<uint8_t> program(const std::string& name) { return read_binary(std::string(ND_PROGRAM_DIR) + "/" + name + ".bin"); }

std::vector<uint8_t> console_game(void) { return program("capture_game"); }

uint32_t crc_of(const std::vector<uint8_t>& image)
{
    return static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
}

std::string temp_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = std::string(ND_OUT_DIR) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (f) {
        // An empty vector's data() need not point anywhere, so nothing is written and the count of
        // 0 still matches, leaving an empty file.
        const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
        EXPECT_EQ(written, bytes.size());
        std::fclose(f);
    }
    return path;
}

std::vector<uint8_t> idle_program(void)
{
    // 64 vectors of 4 bytes end at 0x100, followed by the two 2-byte instructions.
    std::vector<uint8_t> image(0x104, 0);
    // Vector 0 is the 68000's initial stack pointer and vector 1 its reset PC, here the branch at
    // 0x100.
    put32(&image, 0, 0x00FFFF00);
    put32(&image, 4, 0x100);
    for (size_t v = 2; v < 64; ++v) put32(&image, v * 4, 0x102);
    image[0x100] = 0x60;   // bra.s to itself
    image[0x101] = 0xFE;
    image[0x102] = 0x4E;   // rte
    image[0x103] = 0x73;
    return image;
}

void boot(const std::vector<uint8_t>& image)
{
    lent = image;
    nd_set_rom(lent.data(), static_cast<uint32_t>(lent.size()));
    vrc_alt_bus = &nd_bus;
    nd_snd_live = 0;
    nd_power_on();
}

void stop(void)
{
    vrc_alt_bus = nullptr;
    nd_snd_live = 0;
    nd_set_rom(nullptr, 0);
}

void ctrl(unsigned word) { m68k_write_memory_16(0xC00004, word); }
void data(unsigned word) { m68k_write_memory_16(0xC00000, word); }
unsigned read_data(void) { return m68k_read_memory_16(0xC00000); }
unsigned status(void) { return m68k_read_memory_16(0xC00004); }
void set_reg(int number, int value) { ctrl(0x8000u | static_cast<unsigned>(number) << 8 | (static_cast<unsigned>(value) & 0xFF)); }

// The first word carries the write code and address bits 0-13, and the second carries bits 14-15:
// 0xFFFF gives 0x7FFF then 0x0003.
void vram_write(unsigned address) { m68k_write_memory_32(0xC00004, (0x4000u | (address & 0x3FFF)) << 16 | (address >> 14 & 3)); }
void cram_write(unsigned address) { m68k_write_memory_32(0xC00004, (0xC000u | (address & 0x3FFF)) << 16); }
void vsram_write(unsigned address) { m68k_write_memory_32(0xC00004, (0x4000u | (address & 0x3FFF)) << 16 | 0x10); }
void vram_read(unsigned address) { m68k_write_memory_32(0xC00004, (address & 0x3FFF) << 16 | (address >> 14 & 3)); }

std::vector<uint32_t> picture(void)
{
    std::vector<uint32_t> out(static_cast<size_t>(kNdWidth) * kNdHeight);
    nd_picture(out.data());
    return out;
}

::testing::AssertionResult matches_golden(const std::string& name, const std::vector<uint32_t>& pixels)
{
    std::string msg;
    const std::string out = std::string(ND_OUT_DIR) + "/" + name + ".png";
    // The new picture is written before any comparison, so it exists to inspect even when the
    // golden file is missing or differs.
    if (!vt::write_png(out, pixels.data(), kNdWidth, kNdHeight, &msg)) return ::testing::AssertionFailure() << msg;
    std::vector<uint32_t> golden;
    int w = 0, h = 0;
    if (!vt::read_png(std::string(ND_GOLDEN_DIR) + "/" + name + ".png", &golden, &w, &h, &msg))
        return ::testing::AssertionFailure() << msg << "; the new picture is " << out;
    // The size check comes first so that indexing golden by the picture's indexes stays inside it.
    if (w != kNdWidth || h != kNdHeight) return ::testing::AssertionFailure() << "golden " << name << " is " << w << "x" << h;
    int differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i) differ += golden[i] != pixels[i];
    if (differ) return ::testing::AssertionFailure() << differ << " pixels differ from golden/" << name << ".png; the new picture is " << out;
    return ::testing::AssertionSuccess();
}

}  // namespace ndt

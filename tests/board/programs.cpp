/*
 * Reads the assembled test programs from BOARD_PROGRAM_DIR, loads a main and a sub program into
 * the board and resets it, and reads words and longs from the two work RAMs. Files are read in
 * 4096-byte chunks, and a missing file gives an empty image.
 */
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "board.h"
#include "memory.h"
#include "seams.h"

std::vector<uint8_t> read_binary(const std::string& path) {
    std::vector<uint8_t> image;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return image;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) image.insert(image.end(), buf, buf + n);
    std::fclose(f);
    return image;
}

std::vector<uint8_t> program_image(const std::string& name) {
    return read_binary(std::string(BOARD_PROGRAM_DIR) + "/" + name + ".bin");
}

bool boot_programs(const std::string& main_name, const std::string& sub_name) {
    const auto main_image = program_image(main_name);
    const auto sub_image = program_image(sub_name);
    EXPECT_FALSE(main_image.empty()) << main_name;
    EXPECT_FALSE(sub_image.empty()) << sub_name;
    char msg[256] = "";
    const int rc = vrc_load_images(main_image.data(), main_image.size(), sub_image.data(), sub_image.size(), msg,
                                   sizeof msg);
    EXPECT_EQ(rc, 0) << msg;
    // Failures are recorded by the EXPECTs above, and the board is reset only after a successful
    // load.
    if (main_image.empty() || sub_image.empty() || rc != 0) return false;
    vrc_reset();
    return true;
}

// The address is masked to 15 bits, so any address maps into the 32 KiB window; 0x8002 reads
// offset 2.
uint16_t main_word(uint32_t address) { return be16(M + mem::kMainRam + (address & 0x7FFF)); }
uint32_t main_long(uint32_t address) { return be32(M + mem::kMainRam + (address & 0x7FFF)); }
uint16_t sub_word(uint32_t address) { return be16(M + mem::kSubRam + (address & 0x7FFF)); }
uint32_t sub_long(uint32_t address) { return be32(M + mem::kSubRam + (address & 0x7FFF)); }

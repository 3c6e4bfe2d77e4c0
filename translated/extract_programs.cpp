// vrc_extract_programs SET OUTDIR: loads and verifies the ROM set as the board does and writes the two
// 68000 program images (main.bin, sub.bin: each CPU's address space 0x000000-0x03FFFF) for translation.
#include "board.h"
#include "memory.h"

#include <cstdio>
#include <string>

static bool write_image(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vrc_extract_programs SET OUTDIR\n");
        return 2;
    }
    char msg[2048];
    if (vrc_load_roms(argv[1], msg, sizeof msg) != 0) {
        std::fprintf(stderr, "%s\n", msg);
        return 1;
    }
    std::string dir = argv[2];
    if (!write_image(dir + "/main.bin", M + mem::kMainProgram, 0x40000) ||
        !write_image(dir + "/sub.bin", M + mem::kSubProgram, 0x40000)) {
        std::fprintf(stderr, "vrc_extract_programs: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}

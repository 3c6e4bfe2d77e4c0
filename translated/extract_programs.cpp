// vrc_extract_programs SET OUTDIR: loads and verifies the ROM set as the board does and writes the two
// 68000 program images (main.bin, sub.bin: each CPU's address space 0x000000-0x03FFFF) for translation.
// An image is rewritten only when it changed, so a set changed elsewhere is verified again without
// translating again; OUTDIR/set.verified is written last, at every run that passes.
#include "board.h"
#include "memory.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static bool read_whole(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

// Written through a temporary file and renamed, so that a failed write leaves no image the build
// would take for a whole one.
static bool write_file(const std::string& path, const void* data, size_t size)
{
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(tmp.c_str());
    return false;
}

static bool write_if_changed(const std::string& path, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> old;
    if (read_whole(path, &old) && old.size() == size && std::memcmp(old.data(), data, size) == 0)
        return true;
    return write_file(path, data, size);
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
    const std::string dir = argv[2];
    if (!write_if_changed(dir + "/main.bin", M + mem::kMainProgram, 0x40000) ||
        !write_if_changed(dir + "/sub.bin", M + mem::kSubProgram, 0x40000) ||
        !write_file(dir + "/set.verified", "", 0)) {
        std::fprintf(stderr, "vrc_extract_programs: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}

// vrc_extract_programs SET OUTDIR: loads and verifies the ROM set as the board does and writes the two
// 68000 program images (main.bin, sub.bin: each CPU's address space 0x000000-0x03FFFF) for translation.
// An image is rewritten only when it changed, so a set changed elsewhere is verified again without
// translating again. OUTDIR/set.d names the files the set was read from (the archive, or the folder and
// every file in it) for the build, so that a changed set is verified again; OUTDIR/set.verified is
// written last, at every run that passes.
#include "board.h"
#include "memory.h"

#include <dirent.h>
#include <sys/stat.h>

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

// A path as a dependency file writes it: blanks, '#' and '$' escaped. A line feed cannot be written.
static bool depfile_path(std::string* out, const std::string& path)
{
    for (char c : path) {
        if (c == '\n' || c == '\r')
            return false;
        if (c == ' ' || c == '\t' || c == '#')
            out->push_back('\\');
        if (c == '$')
            out->push_back('$');
        out->push_back(c);
    }
    return true;
}

// The files the set was read from: the archive, or the folder (for files added or removed) and each
// file in it.
static bool set_files(const std::string& set, std::vector<std::string>* files)
{
    files->push_back(set);
    struct stat st;
    if (stat(set.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    DIR* dir = opendir(set.c_str());
    if (!dir)
        return false;
    while (const dirent* e = readdir(dir)) {
        const std::string path = set + "/" + e->d_name;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files->push_back(path);
    }
    return closedir(dir) == 0;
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
        !write_if_changed(dir + "/sub.bin", M + mem::kSubProgram, 0x40000)) {
        std::fprintf(stderr, "vrc_extract_programs: cannot write into %s\n", argv[2]);
        return 1;
    }
    std::vector<std::string> files;
    std::string deps;
    bool listed = set_files(argv[1], &files) && depfile_path(&deps, dir + "/set.verified");
    deps += ":";
    for (const std::string& f : files) {
        deps += " ";
        listed = listed && depfile_path(&deps, f);
    }
    deps += "\n";
    if (!listed) {
        std::fprintf(stderr, "vrc_extract_programs: cannot list the files of %s for the build (a line feed in a name?)\n",
                     argv[1]);
        return 1;
    }
    if (!write_file(dir + "/set.d", deps.data(), deps.size()) || !write_file(dir + "/set.verified", "", 0)) {
        std::fprintf(stderr, "vrc_extract_programs: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}

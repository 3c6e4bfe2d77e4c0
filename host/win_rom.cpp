// Finding and loading the ROM sets, and the non-volatile RAM file.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "nd_capture.h"
#include "nd_host.h"
#include "nvram.h"
#include "romcheck.h"
#include "win_host.h"

namespace {

constexpr DWORD kNdRomLargest = 0x800000;

int path_exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int load_set(const char* path, char* report, int size, RomProblems* problems) {
    int result = vrc_load_roms(path, report, size);
    vrc_rom_problems(problems);
    return result;
}

void rom_note(const char* text) { vrc_diag("rom: %s", text); }

// Copies a path into a 260-byte buffer; 0 when it does not fit.
int copy_path(char* out, const char* path) {
    size_t n = strlen(path);
    if (n >= 260) return 0;
    memcpy(out, path, n + 1);
    return 1;
}

}  // namespace

int rom_check(char* line1, int size1, char* line2, int size2) {
    static constexpr RomCheckIo io = {path_exists, load_set, rom_note};
    return host_rom_check(&io, g_dir, g_cmd_rom, line1, size1, line2, size2, g_rom_err, sizeof g_rom_err);
}

int find_nd_rom(char* out) {
    char msg[128];
    char rom[260];
    // A path that did not fit is not tried cut short.
    if (ini_get_str("novadeck", "rom", "", rom, sizeof rom) && rom[0]) {
        char path[260];
        bool absolute = rom[0] == '\\' || strchr(rom, ':');
        if ((absolute ? copy_path(path, rom) : host_join_path(path, sizeof path, g_dir, rom)) &&
            ndgfx_check(path, msg, sizeof msg))
            return copy_path(out, path);
    }
    static constexpr const char* kPatterns[] = {"*.nd", "*.ndk", "*.bin", "*.zip"};
    for (const char* pattern : kPatterns) {
        char glob[260];
        if (!host_join_path(glob, sizeof glob, g_dir, pattern)) continue;
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(glob, &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        int found = 0;
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (_stricmp(fd.cFileName, "velocrest.zip") == 0) continue;
            if (fd.nFileSizeHigh || fd.nFileSizeLow > kNdRomLargest) continue;
            char path[260];
            if (host_join_path(path, sizeof path, g_dir, fd.cFileName) && ndgfx_check(path, msg, sizeof msg))
                found = copy_path(out, path);
        } while (!found && FindNextFileA(h, &fd));
        FindClose(h);
        if (found) return 1;
    }
    return 0;
}

void load_nvram(void) {
    int got = host_nvram_load(g_nv, vrc_nvram(), vrc_nvram_size());
    if (got >= 0) vrc_diag("nvram: loaded %d bytes from %s", got, g_nv);
}

void save_nvram(void) {
    char msg[400];
    if (!host_nvram_save(g_nv, vrc_nvram(), vrc_nvram_size(), msg, sizeof msg)) vrc_diag("nvram: %s", msg);
}

void reset_to_title(void) {
    vrc_nd_before_reset();
    save_nvram();
    vrc_reset();
    load_nvram();
    apply_game_settings();
    int enh = ini_get_int("novadeck", "enhancements", 0) != 0;
    int ctl = ini_get_int("novadeck", "controls", 0) != 0;
    vrc_nd_configure(g_nd_present && enh, g_nd_present && ctl);
}

// Finding and loading the ROM sets, and the non-volatile RAM file.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "board.h"
#include "nd_capture.h"
#include "nd_host.h"
#include "notices.h"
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

// The console ROM named in the settings, made absolute; 0 when none is named or the path does not fit
// (a path that did not fit is not tried cut short).
int nd_setting_path(char* path) {
    char rom[260];
    if (!ini_get_str("novadeck", "rom", "", rom, sizeof rom) || !rom[0]) return 0;
    bool absolute = rom[0] == '\\' || strchr(rom, ':');
    return absolute ? copy_path(path, rom) : host_join_path(path, 260, g_dir, rom);
}

constexpr const char* kNdPatterns[] = {"*.nd", "*.ndk", "*.bin", "*.zip"};

int watch_stat(const char* path, FileFacts* out) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &a)) return 0;
    out->is_dir = (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->size = static_cast<uint64_t>(a.nFileSizeHigh) << 32 | a.nFileSizeLow;
    out->mtime = static_cast<uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32 | a.ftLastWriteTime.dwLowDateTime;
    return 1;
}

void watch_list(const char* dir, const char* pattern, FileVisit visit, void* ctx) {
    char glob[260];
    if (!host_join_path(glob, sizeof glob, dir, pattern)) return;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(glob, &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (strcmp(fd.cFileName, ".") == 0 || strcmp(fd.cFileName, "..") == 0) continue;
        FileFacts f = {(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                       static_cast<uint64_t>(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow,
                       static_cast<uint64_t>(fd.ftLastWriteTime.dwHighDateTime) << 32 | fd.ftLastWriteTime.dwLowDateTime};
        visit(ctx, fd.cFileName, &f);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

constexpr FileWatchIo kWatchIo = {watch_stat, watch_list};

}  // namespace

int rom_check(char* line1, int size1, char* line2, int size2) {
    static constexpr RomCheckIo io = {path_exists, load_set, rom_note};
    return host_rom_check(&io, g_dir, g_cmd_rom, line1, size1, line2, size2, g_rom_err, sizeof g_rom_err);
}

int find_nd_rom(char* out) {
    // Without the expected checksum no file can pass: nothing is read.
    if (!ndgfx_rom_configured()) return 0;
    char msg[128];
    char path[260];
    if (nd_setting_path(path) && ndgfx_check(path, msg, sizeof msg)) return copy_path(out, path);
    for (const char* pattern : kNdPatterns) {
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

int nd_rom_check(char* line1, int size1, char* line2, int size2) {
    char path[260];
    if (!ndgfx_rom_configured()) {
        snprintf(line1, static_cast<size_t>(size1), "Novadeck ROM not configured");
        snprintf(line2, static_cast<size_t>(size2), "This build has no checksum for it: see novadeck/ndrom.txt");
        return 0;
    }
    if (!find_nd_rom(path)) {
        snprintf(line1, static_cast<size_t>(size1), "No Novadeck ROM found");
        snprintf(line2, static_cast<size_t>(size2), "Add Velocrest (World) Novadeck ROM to enable its options");
        return 0;
    }
    char msg[128];
    ndgfx_check(path, msg, sizeof msg);
    snprintf(line1, static_cast<size_t>(size1), "Novadeck ROM OK: %s verified", host_path_last_component(path));
    snprintf(line2, static_cast<size_t>(size2), "Velocrest (World) - Novadeck options available");
    return 1;
}

// The launcher re-checks a missing ROM every 2.5 s; reading and verifying a whole set each time would
// stall its screen, so a check runs again only when the files it reads changed.
int launcher_rom_check(char* line1, int size1, char* line2, int size2) {
    static CheckCache cache;
    char candidates[kRomCandidatesMax][260];
    const char* paths[kRomCandidatesMax];
    int n = host_rom_candidates(g_dir, g_cmd_rom, candidates);
    for (int i = 0; i < n; ++i) paths[i] = candidates[i];
    uint64_t print = host_files_print(&kWatchIo, paths, n, nullptr, nullptr, 0);
    return host_cached_check(&cache, print, rom_check, line1, size1, line2, size2);
}

int launcher_nd_rom_check(char* line1, int size1, char* line2, int size2) {
    static CheckCache cache;
    char named[260];
    const char* paths[1] = {named};
    int n = nd_setting_path(named);
    uint64_t print = host_files_print(&kWatchIo, paths, n, g_dir, kNdPatterns, static_cast<int>(std::size(kNdPatterns)));
    return host_cached_check(&cache, print, nd_rom_check, line1, size1, line2, size2);
}

void load_nvram(void) {
    int got = host_nvram_load(g_nv, vrc_nvram(), vrc_nvram_size());
    if (got >= 0) vrc_diag("nvram: loaded %d bytes from %s", got, g_nv);
}

void save_nvram(void) {
    char msg[400];
    if (host_nvram_save(g_nv, vrc_nvram(), vrc_nvram_size(), msg, sizeof msg)) return;
    vrc_diag("nvram: %s", msg);
    host_save_failed("your high scores", g_nv, msg);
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

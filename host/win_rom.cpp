// Finding and loading the ROM sets, and the non-volatile RAM file.
#include <cstdio>
#include <cstring>

#include "board.h"
#include "files.h"
#include "nd_capture.h"
#include "nd_host.h"
#include "ndrom.h"
#include "notices.h"
#include "nvram.h"
#include "romcheck.h"
#include "win_host.h"

namespace {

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

void nd_note(const char* text) { vrc_diag("novadeck: %s", text); }

// The console ROM search with the check's reasons: each outcome is logged once, when it changes.
int search_nd_rom(char* out, char* line1, int size1, char* line2, int size2) {
    static constexpr NdRomIo io = {path_exists, ndgfx_check, watch_list, nd_note};
    static char logged[520];
    char named[260];
    if (!nd_setting_path(named)) named[0] = 0;
    const int ok = host_find_nd_rom(&io, g_dir, named, out, line1, size1, line2, size2);
    char text[sizeof logged];
    snprintf(text, sizeof text, "%s; %s", line1, line2);
    if (strcmp(text, logged) != 0) {
        memcpy(logged, text, sizeof logged);
        nd_note(text);
    }
    return ok;
}

constexpr const char* kScores = "your high scores";  // the NVRAM file, as the player is told of it

// 1 while the NVRAM file holds an image that was cut short and could not be moved aside: it is not
// written over.
bool g_nv_held;

// The program writes the image whole, so a shorter file was cut short: it is moved aside before the
// next save would write over it, and the player is told.
void keep_short_nvram(int got, int size) {
    char reason[96], kept[300], why[400];
    snprintf(reason, sizeof reason, "it is cut short: %d of its %d bytes", got, size);
    if (vrc_file_keep_aside(g_nv, kept, sizeof kept, why, sizeof why)) {
        vrc_diag("nvram: %s: %s; kept as %s", g_nv, reason, kept);
        host_read_failed(kScores, g_nv, reason, kept, nullptr);
        return;
    }
    vrc_diag("nvram: %s: %s, and %s: it is not written over", g_nv, reason, why);
    g_nv_held = true;
    host_read_failed(kScores, g_nv, reason, nullptr, why);
}

}  // namespace

int rom_check(char* line1, int size1, char* line2, int size2) {
    static constexpr RomCheckIo io = {path_exists, load_set, rom_note};
    return host_rom_check(&io, g_dir, g_cmd_rom, line1, size1, line2, size2, g_rom_err, sizeof g_rom_err);
}

int find_nd_rom(char* out) {
    // Without the expected checksum no file can pass: nothing is read.
    if (!ndgfx_rom_configured()) return 0;
    char line1[256], line2[256];
    return search_nd_rom(out, line1, sizeof line1, line2, sizeof line2);
}

int nd_rom_check(char* line1, int size1, char* line2, int size2) {
    if (!ndgfx_rom_configured()) {
        snprintf(line1, static_cast<size_t>(size1), "Novadeck ROM not configured");
        snprintf(line2, static_cast<size_t>(size2), "This build has no checksum for it: see novadeck/ndrom.txt");
        return 0;
    }
    char path[260];
    return search_nd_rom(path, line1, size1, line2, size2);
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
    uint64_t print = host_files_print(&kWatchIo, paths, n, g_dir, kNdPatterns, kNdPatternCount);
    return host_cached_check(&cache, print, nd_rom_check, line1, size1, line2, size2);
}

void load_nvram(void) {
    const int size = vrc_nvram_size();
    const int got = host_nvram_load(g_nv, vrc_nvram(), size);
    if (got < 0) return;
    vrc_diag("nvram: loaded %d bytes from %s", got, g_nv);
    if (got < size && !g_nv_held) keep_short_nvram(got, size);
}

void save_nvram(void) {
    char msg[400];
    if (g_nv_held) return;
    if (host_nvram_save(g_nv, vrc_nvram(), vrc_nvram_size(), msg, sizeof msg)) return;
    vrc_diag("nvram: %s", msg);
    host_save_failed(kScores, g_nv, msg);
}

int reset_board(void) {
    static long resets;
    if (++resets != g_test_reset_fail && vrc_reset() == 0) return 1;
    host_message("Velocrest could not reset the arcade board, so the game cannot go on (velocrest.log says why).");
    g_exit_code = 1;
    g_running = 1;
    PostMessageA(g_hwnd, WM_CLOSE, 0, 0);
    return 0;
}

void reset_to_title(void) {
    vrc_nd_before_reset();
    save_nvram();
    if (!reset_board()) return;
    load_nvram();
    apply_game_settings();
    int enh = ini_get_int("novadeck", "enhancements", 0) != 0;
    int ctl = ini_get_int("novadeck", "controls", 0) != 0;
    vrc_nd_configure(g_nd_present && enh, g_nd_present && ctl);
}

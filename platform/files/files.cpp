/*
 * Saves a file by writing a temporary copy beside it, forcing that copy to the disk and only then
 * renaming it over the target; a file that could not be read is moved aside to the first free
 * numbered name. vrc_file_replace goes through flush_to_disk and then replace_file in that order,
 * and vrc_file_keep_aside tries names through move_to_free_name. Every failure goes through fail,
 * which fills the caller's message buffer.
 */
#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Always returns 0, so a caller can return its result directly; the message is skipped when there
// is no buffer or its size is not positive.
int fail(char* msg, int msg_size, const char* what, const std::string& path, const char* reason) {
    if (msg && msg_size > 0)
        std::snprintf(msg, static_cast<size_t>(msg_size), "%s %s: %s", what, path.c_str(), reason);
    return 0;
}

// Puts tmp in place of path; false with the system's reason in why.
bool replace_file(const char* tmp, const char* path, char* why, size_t why_size) {
#ifdef _WIN32
    if (MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    // The move reports through the thread's last error, not errno.
    vrc_system_reason(GetLastError(), why, why_size);
    return false;
#else
    if (std::rename(tmp, path) == 0) return true;
    std::snprintf(why, why_size, "%s", std::strerror(errno));
    return false;
#endif
}

// Moves path to kept when no file has that name: 1 moved, 0 the name is taken, -1 failed with the
// system's reason in why.
int move_to_free_name(const char* path, const char* kept, char* why, size_t why_size) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that is taken.
    if (MoveFileExA(path, kept, MOVEFILE_WRITE_THROUGH)) return 1;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return 0;
    vrc_system_reason(error, why, why_size);
    return -1;
#else
    // rename on POSIX replaces an existing target, so the name is checked first to keep an earlier
    // kept copy.
    if (access(kept, F_OK) == 0) return 0;
    if (std::rename(path, kept) == 0) return 1;
    std::snprintf(why, why_size, "%s", std::strerror(errno));
    return -1;
#endif
}

bool flush_to_disk(FILE* f) {
    // fflush only hands the C library's buffer to the system; fsync or _commit then forces it onto
    // the disk, so the rename never puts in place data still held in a cache.
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

#ifdef _WIN32
void vrc_system_reason(unsigned long error, char* why, size_t why_size) {
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, why,
                             static_cast<DWORD>(why_size), nullptr);
    while (n > 0 && (why[n - 1] == '\n' || why[n - 1] == '\r' || why[n - 1] == ' ' || why[n - 1] == '.')) why[--n] = 0;
    if (n == 0) std::snprintf(why, why_size, "error %lu", error);
}
#endif

int vrc_file_replace(const char* path, const void* data, size_t size, int text, char* msg, int msg_size) {
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), text ? "w" : "wb");
    if (!f) return fail(msg, msg_size, "Cannot create", tmp, std::strerror(errno));
    // A short write and a failed flush both fail the save; fclose is checked as well, since it can
    // report a write error too.
    bool ok = std::fwrite(data, 1, size, f) == size && flush_to_disk(f);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        fail(msg, msg_size, "Cannot write", tmp, std::strerror(errno));
        std::remove(tmp.c_str());
        return 0;
    }
    char why[256];
    // The target is touched only here, after the temporary file is complete on the disk.
    if (!replace_file(tmp.c_str(), path, why, sizeof why)) {
        fail(msg, msg_size, "Cannot replace", path, why);
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

int vrc_file_keep_aside(const char* path, char* kept, int kept_size, char* msg, int msg_size) {
    constexpr int kNamesMax = 99;
    for (int n = 1; n <= kNamesMax; ++n) {
        // For example, n = 1 tries path + ".unreadable" and n = 3 tries path + ".unreadable3".
        std::string name = std::string(path) + ".unreadable";
        if (n > 1) name += std::to_string(n);
        // Using >= leaves room for the terminating null that the memcpy below copies.
        if (name.size() >= static_cast<size_t>(kept_size))
            return fail(msg, msg_size, "Cannot rename", path, "the new name is too long");
        char why[256];
        const int moved = move_to_free_name(path, name.c_str(), why, sizeof why);
        // A failure other than a taken name ends the search, since other names would fail the same
        // way.
        if (moved < 0) return fail(msg, msg_size, "Cannot rename", path, why);
        if (moved == 0) continue;
        std::memcpy(kept, name.c_str(), name.size() + 1);
        return 1;
    }
    return fail(msg, msg_size, "Cannot rename", path, "every name for a kept copy beside it is taken");
}

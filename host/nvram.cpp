#include "nvram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kClearedFrom = 0x6052;

int fail(char* msg, int msg_size, const char* what, const char* path) {
    if (msg_size > 0) snprintf(msg, static_cast<size_t>(msg_size), "%s %s: %s", what, path, strerror(errno));
    return 0;
}

// Puts the finished temporary file in place of the target, replacing it.
bool replace_file(const char* tmp, const char* path) {
#ifdef _WIN32
    return MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return rename(tmp, path) == 0;
#endif
}

bool flush_to_disk(FILE* f) {
    if (fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

int host_nvram_load(const char* path, unsigned char* data, int size) {
    FILE* f = fopen(path, "rb");
    if (!f) return -1;
    size_t got = fread(data, 1, static_cast<size_t>(size), f);
    fclose(f);
    for (int i = kClearedFrom; i < kClearedFrom + 2 && i < size; ++i) data[i] = 0;
    return static_cast<int>(got);
}

int host_nvram_save(const char* path, const unsigned char* data, int size, char* msg, int msg_size) {
    char tmp[300];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || n >= static_cast<int>(sizeof tmp)) {
        if (msg_size > 0) snprintf(msg, static_cast<size_t>(msg_size), "NVRAM path too long: %s", path);
        return 0;
    }
    FILE* f = fopen(tmp, "wb");
    if (!f) return fail(msg, msg_size, "Cannot create", tmp);
    bool ok = fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size) && flush_to_disk(f);
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        fail(msg, msg_size, "Cannot write", tmp);
        remove(tmp);
        return 0;
    }
    if (!replace_file(tmp, path)) {
        fail(msg, msg_size, "Cannot replace", path);
        remove(tmp);
        return 0;
    }
    return 1;
}

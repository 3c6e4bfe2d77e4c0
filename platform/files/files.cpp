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

int fail(char* msg, int msg_size, const char* what, const std::string& path) {
    if (msg && msg_size > 0)
        std::snprintf(msg, static_cast<size_t>(msg_size), "%s %s: %s", what, path.c_str(), std::strerror(errno));
    return 0;
}

bool replace_file(const char* tmp, const char* path) {
#ifdef _WIN32
    return MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(tmp, path) == 0;
#endif
}

bool flush_to_disk(FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

int vrc_file_replace(const char* path, const void* data, size_t size, int text, char* msg, int msg_size) {
    const std::string tmp = std::string(path) + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), text ? "w" : "wb");
    if (!f) return fail(msg, msg_size, "Cannot create", tmp);
    bool ok = std::fwrite(data, 1, size, f) == size && flush_to_disk(f);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        fail(msg, msg_size, "Cannot write", tmp);
        std::remove(tmp.c_str());
        return 0;
    }
    if (!replace_file(tmp.c_str(), path)) {
        fail(msg, msg_size, "Cannot replace", path);
        std::remove(tmp.c_str());
        return 0;
    }
    return 1;
}

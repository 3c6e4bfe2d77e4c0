#include "notices.h"

#include <cstdio>
#include <cstring>

namespace {

// One entry per file: the program writes two kinds (the NVRAM image and the settings file).
constexpr int kFiles = 4;

struct Failed {
    char path[260];
    char message[640];
    bool told;
};
Failed failed[kFiles];
int count;

}  // namespace

void host_save_failed(const char* what, const char* path, const char* reason) {
    for (int i = 0; i < count; ++i)
        if (strcmp(failed[i].path, path) == 0) return;
    if (count == kFiles) return;
    Failed& f = failed[count++];
    snprintf(f.path, sizeof f.path, "%s", path);
    snprintf(f.message, sizeof f.message,
             "Velocrest could not save %s to\n%s\n(%s).\n\nCheck that the program's folder can be written to "
             "and has room.",
             what, path, reason);
    f.told = false;
}

const char* host_save_notice(void) {
    for (int i = 0; i < count; ++i) {
        if (failed[i].told) continue;
        failed[i].told = true;
        return failed[i].message;
    }
    return nullptr;
}
